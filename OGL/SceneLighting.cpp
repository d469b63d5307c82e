// The light state shared with the light elements and the light set-up of a scene walk.
#include "SceneLighting.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

// Both walk functions reach the light elements only through the object in g_lighting, one setting
// OpenGL lights and the other just gathering elements, so SetSceneLighting has to run before
// either gives a result.
float LightMarkerSize = 1.0f;
bool HideLights = false;
uint32_t LightMarkersDrawn = 0;

float LightMarkerSizeForUnits(int32_t units)
{
  return units > 1 ? 50.0f : 5.0f;
}

namespace {
cSceneLighting *g_lighting = nullptr;
constexpr int32_t kFixedLights = 8; // GL_LIGHT0 to GL_LIGHT7
} // namespace

cSceneLighting *SetSceneLighting(cSceneLighting *lighting)
{
  return std::exchange(g_lighting, lighting);
}

cSceneLighting *SceneLighting()
{
  return g_lighting;
}

int32_t SetupWalkLights(const std::vector<cAtom *> &walk, const cMatrix3D &view, int32_t maxLights)
{
  cSceneLighting *lighting = g_lighting;
  if (!lighting)
    return 0;
  const int32_t limit = std::clamp(maxLights, 0, kFixedLights);
  int32_t used = 0;
  bool anyLight = false;
  for (cAtom *element : walk) {
    if (!element || !lighting->IsLight(*element))
      continue;
    // Set before the limit test, so a walk with a light and maxLights 0 ends with no lights rather
    // than the defaults.
    anyLight = true;
    if (used >= limit)
      break;
    // A refused light leaves its number free for the next one, keeping the used numbers contiguous
    // from 0.
    if (lighting->SetupLight(*element, used))
      ++used;
  }
  if (!anyLight)
    used = std::min(lighting->SetupDefaultLights(view), limit);
  // Also trims surplus defaults: with maxLights 1 three are set, used becomes 1, and lights 1 to 7
  // go off here.
  for (int32_t n = used; n < kFixedLights; ++n)
    glDisable(GLenum(GL_LIGHT0 + n));
  return used;
}

std::vector<cAtom *> CollectWalkLights(const std::vector<cAtom *> &walk, const cMatrix3D &view, int32_t maxLights)
{
  std::vector<cAtom *> lights;
  cSceneLighting *lighting = g_lighting;
  if (!lighting || maxLights <= 0)
    return lights;
  for (cAtom *element : walk)
    if (element && lighting->IsLight(*element))
      lights.push_back(element);
  if (lights.empty())
    lights = lighting->DefaultLightElements(view);
  if (lights.size() > size_t(maxLights))
    lights.resize(size_t(maxLights));
  return lights;
}

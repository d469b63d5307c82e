// libFuzzer entry over the template camera of generated camera paths ("ANIMATION_CAMERA0"): any
// bytes of the setting. A camera taken from them is whole and finite, so the path built from it
// through a few points is finite too.
#include "CameraPathPlay.h"

#include "cVertex.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::optional<cVIEW_PARAM3D> camera = ReadTemplateCamera(data, size);
  if (!camera)
    return 0;
  const cVertex3D points[] = {{0, 0, 0, 0, 0}, {10, 0, 5, 0, 0}, {10, 0, 5, 0, 0}, {-3, 1, 5, 0, 0}};
  for (const cVIEW_PARAM3D &key : PathThroughPoints(*camera, points, 4))
    for (double v : key.rotation.m)
      if (!std::isfinite(v))
        std::abort();
  return 0;
}

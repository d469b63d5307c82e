// A small scene drawn the same way in the window peer and in the headless tests: a red square in
// front of a blue one, seen by a perspective camera, and the pixels compared between the two.
#pragma once

#include "OffscreenRender.h"
#include "RenderPasses.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <array>
#include <utility>
#include <vector>

class cPeerSquare : public cAtom3D {
public:
  cPeerSquare(float x0, float y0, float x1, float y1, float z, uint8_t r, uint8_t g, uint8_t b)
      : corners{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}}
  {
    material.r = r, material.g = g, material.b = b, material.a = 255;
    material.SetShininess(0.5f);
  }
  int32_t TypeId() const override { return 1002; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    const float n[3] = {0, 0, 1};
    trap->Normal(n);
    trap->BeginPolygon();
    for (const auto &p : corners)
      trap->Vertex3d(p[0], p[1], p[2], false);
    trap->End();
  }
  void ExtentPoints(const cMatrix3D *, cBoundBox3D &box) override
  {
    for (const auto &p : corners)
      box.Add(p[0], p[1], p[2]);
  }
  std::array<std::array<float, 3>, 4> corners;
  cColor3D material;
};

inline void BuildPeerScene(cAtomList &main)
{
  main.Append(new cPeerSquare(-2, -2, 1, 1, 0, 220, 40, 40));
  main.Append(new cPeerSquare(-1, -1, 2.5f, 2.5f, -1, 40, 60, 220));
}

inline cVIEW_PARAM3D PeerCamera()
{
  cVIEW_PARAM3D camera;
  camera.kind = kViewPerspective;
  camera.target[0] = camera.target[1] = camera.target[2] = 0;
  camera.distance = 10;
  camera.zoom = 0.03f;
  return camera;
}

// The pixels compared (x, y from the bottom of a 160 x 120 picture), away from edges: inside each
// square, on the overlap and on the background.
inline std::vector<std::pair<int, int>> PeerProbes()
{
  return {{50, 30}, {110, 100}, {80, 60}, {10, 10}, {150, 110}, {70, 95}};
}

// The pictures compared: a name and the drawing of each (flags as the render passes take them).
struct cPeerPicture {
  const char *name;
  // 0 hidden-line, 1 shaded; the first square fitted: 2 and 3 as RenderViewInto's styles 1 and 0
  // draw it, 4 as RenderViewToDIB draws it.
  int kind;
  int flags;
};
inline std::vector<cPeerPicture> PeerPictures()
{
  return {{"hidden", 0, 0x4}, {"hiddenjittered", 0, 0x2 | 0x4 | 0x100}, {"shaded", 1, 0}, {"shadedjittered", 1, 0x1FF},
          {"fittedhidden", 2, 0},  {"fittedshaded", 3, 0}, {"fitteddib", 4, 0}};
}

// Pixels of a 160 x 120 picture darker than mid grey (red + green + blue below 384), from rows of
// `step` bytes a pixel whose first three bytes are the colour in either order: what a line picture
// shows, where the probes fall on white.
inline int DarkPixelCount(const uint8_t *pixels, int step, int rowBytes)
{
  int n = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const uint8_t *p = pixels + size_t(y) * size_t(rowBytes) + size_t(x) * size_t(step);
      n += p[0] + p[1] + p[2] < 384;
    }
  return n;
}

// Draws one of the pictures of the scene into the current 160 x 120 target.
inline void DrawPeerPicture(const cPeerPicture &p, cAtomList &scene, cAtomList &aux)
{
  glViewport(0, 0, 160, 120);
  cVIEW_PARAM3D camera = PeerCamera();
  if (p.kind == 4)
    DrawElementFitted3D(scene.First(), 0);
  else if (p.kind >= 2)
    RenderViewInto(true, scene.First(), 160, 120, p.kind == 2 ? 1 : 0);
  else if (p.kind == 0)
    DrawHiddenLineScene(&scene, &aux, camera, p.flags, nullptr);
  else
    RenderJitteredPasses(&scene, &aux, nullptr, camera, p.flags, nullptr);
  glFinish();
}

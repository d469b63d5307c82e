// The small scene of the 3D page's pictures: a box and a sphere on the ground under the sky, one
// light and linear fog, seen in perspective a little from the side and from above. Shared by the
// headless pictures and the studio's end-to-end pictures.
#pragma once

#include "WinGl.h"
#include "cAtomBox.h"
#include "cAtomGround3D.h"
#include "cAtomSphere.h"
#include "cAtomSpot3D.h"
#include "cView3D.h"

#include <epoxy/gl.h>

namespace scenetest {

// A matrix scaling by (sx, sy, sz), then moving by (tx, ty, tz).
inline cMatrix3D Placement(double sx, double sy, double sz, double tx, double ty, double tz)
{
  cMatrix3D m;
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[10] = sz;
  m.m[12] = tx;
  m.m[13] = ty;
  m.m[14] = tz;
  return m;
}

inline void BuildDemoScene(cView3D &view)
{
  auto *box = new cAtomBox;
  box->m_matrix = Placement(300, 200, 300, -350, 0, -150);
  box->material.r = 200, box->material.g = 60, box->material.b = 40;
  view.MainList().Append(box);
  auto *sphere = new cAtomSphere;
  sphere->m_matrix = Placement(150, 150, 150, 150, 150, 0);
  sphere->material.r = 40, sphere->material.g = 90, sphere->material.b = 210;
  view.MainList().Append(sphere);
  auto *light = new cAtomSpot3D;
  light->points.push_back({-200, 900, 600});
  light->colour[0] = light->colour[1] = light->colour[2] = 0.6f;
  view.MainList().Append(light);
  view.AuxList().Append(new cAtomGround3D);
  view.AuxList().Append(new cAtomSky3D);
  view.fog.mode = GL_LINEAR;
  view.fog.start = 1500;
  view.fog.end = 6000;
  view.fog.colour[0] = view.fog.colour[1] = view.fog.colour[2] = 230;
  const float extent[6] = {-400, 0, -400, 400, 400, 400};
  view.FitCamera(extent, false);
  view.camera.kind = kViewPerspective;
  view.camera.zNear = 400;
  view.camera.zoom = 200;
  for (int key : {4, 4, 2, 2}) // a little from the side and from above
    view.OnViewAltKey(mdlt::win::VK_NUMPAD0 + key);
}

} // namespace scenetest

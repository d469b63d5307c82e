// Benchmarks of the 3D view (not run by ctest), each a ratio of two timings made in the same run:
// the overlay paint against a full render of a 10,000-element scene (goal: a tenth or less), the
// culled drawing against drawing every group when nine groups in ten lie outside the view
// (goal: 3x or more), and the right-click snap over 100,000 and 1,000,000 box corners against one
// plain enumeration of the same points into a context that only counts them (goal: plain / snap
// of 0.5 or more).
#include "DrawModes.h"
#include "Elements3D.h"
#include "PickContext.h"
#include "PickHost.h"
#include "cAtomBox.h"
#include "cGlContext.h"
#include "cView3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Best(int rounds, const std::function<void()> &run)
{
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    run();
    glFinish();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

cAtomBox *BoxAt(float x, float y, float z)
{
  const cVector3D v[2] = {{x, y, z}, {x + 8, y + 8, z + 8}};
  return cAtomBox::Create(2, v, 0.0f);
}

// `groups` groups of `perGroup` boxes in a row along x, 1000 units apart.
void FillGroups(cView3D &view, int groups, int perGroup)
{
  for (int g = 0; g < groups; ++g) {
    auto *group = new cAtomList;
    for (int i = 0; i < perGroup; ++i)
      group->Append(BoxAt(float(g * 1000 + (i % 10) * 10), float((i / 10) * 10), 0));
    view.MainList().Append(group);
  }
}

uint64_t counted = 0;
bool CountPoint(float, float, float, uint32_t)
{
  ++counted;
  return true;
}

// `boxes` boxes on the floor, 400 to a row, in groups of 100.
void FillFloor(cView3D &view, int boxes)
{
  view.MainList().DeleteAll();
  for (int made = 0; made < boxes;) {
    auto *group = new cAtomList;
    for (int i = 0; i < 100 && made < boxes; ++i, ++made)
      group->Append(BoxAt(float((made % 400) * 10), 0, float((made / 400) * 10)));
    view.MainList().Append(group);
  }
}

} // namespace

int main()
{
  RegisterElements3D();
  RegisterOglDrawModes();
  std::string error;
  cView3D view;
  view.glContext = CreateBitmapGlContext(640, 480, &error);
  if (!view.glContext || !view.MakeCurrent()) {
    std::fprintf(stderr, "no off-screen OpenGL context: %s\n", error.c_str());
    return 1;
  }
  glViewport(0, 0, 640, 480);

  // Overlay paint against a full render: 100 groups of 100 boxes, all in view, one selected.
  FillGroups(view, 100, 100);
  view.MainList().First()->Select(true);
  view.renderStyle = 0;
  view.flat = false;
  view.ZoomExtents();
  view.ActivateGL();
  const double render = Best(5, [&] { view.Redraw(); });
  const double paint = Best(5, [&] { view.OnPaint(nullptr); });
  std::printf("10,000 boxes in hidden lines: full render %.2f ms, overlay paint %.2f ms, ratio paint/render %.3f "
              "(goal <= 0.1)\n",
              render * 1e3, paint * 1e3, paint / render);

  // Culling: the camera sees the first of ten groups only.
  view.MainList().DeleteAll();
  FillGroups(view, 10, 1000);
  const float firstGroup[6] = {0, 0, 0, 100, 1000, 10};
  view.FitCamera(firstGroup, false);
  view.ApplyView();
  SetDrawMode(0);
  view.DrawElements(0); // the group boxes settle once
  const double culled = Best(5, [&] { view.DrawElements(0); });
  const double all = Best(5, [&] {
    for (cAtom *e = view.MainList().First(); e; e = e->next)
      e->Draw(0);
  });
  std::printf("10 groups of 1,000 boxes, 9 outside the view: culled %.2f ms, all drawn %.2f ms, ratio %.1fx "
              "(goal >= 3)\n",
              culled * 1e3, all * 1e3, all / culled);

  // The right-click snap against one plain enumeration of the same points.
  uint32_t now = 0;
  view.clock = [&now] { return now += 100; };
  for (int boxes : {12500, 125000}) {
    FillFloor(view, boxes);
    view.ZoomExtents();
    view.ApplyView();
    const double plain = Best(3, [&] {
      counted = 0;
      cPickScope scope(320, 240, CountPoint);
      for (cAtom *e = view.MainList().First(); e; e = e->next) {
        SetPickElement(e);
        e->EnumPoints();
      }
      SetPickElement(nullptr);
    });
    const uint64_t points = counted;
    const double snap = Best(3, [&] {
      view.points.count = 0;
      view.OnRButtonUp(0, 320, 240);
    });
    std::printf("%llu corners: right-click snap %.2f ms, plain enumeration %.2f ms, ratio plain/snap %.2f "
                "(goal >= 0.5)\n",
                static_cast<unsigned long long>(points), snap * 1e3, plain * 1e3, plain / snap);
  }
  return 0;
}

// Benchmark of the 3D view's right-click snap (not run by ctest): a right click over scenes of
// 100,000 and 1,000,000 box corners, against one plain enumeration of the same points into a
// context whose callback only counts them. Each figure is a ratio of two timings made in the same
// run; goal: plain / snap of 0.5 or more (the snap costs at most twice the enumeration).
#include "DrawModes.h"
#include "Elements3D.h"
#include "PickContext.h"
#include "PickHost.h"
#include "cAtomBox.h"
#include "cAtomList.h"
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
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

uint64_t counted = 0;
bool CountPoint(float, float, float, uint32_t)
{
  ++counted;
  return true;
}

// `boxes` boxes on a square grid of the floor, in groups of 100.
void Fill(cView3D &view, int boxes)
{
  view.MainList().DeleteAll();
  int made = 0;
  while (made < boxes) {
    auto *group = new cAtomList;
    for (int i = 0; i < 100 && made < boxes; ++i, ++made) {
      const cVector3D v[2] = {{float((made % 400) * 10), 0, float((made / 400) * 10)}, {8, 8, 8}};
      group->Append(cAtomBox::Create(2, v, 0.0f));
    }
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
  uint32_t now = 0;
  view.clock = [&now] { return now += 100; };

  for (int boxes : {12500, 125000}) {
    Fill(view, boxes);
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

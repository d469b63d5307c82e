// Benchmark of the hidden-line drawing (not run by ctest), a ratio of two timings made in the same
// run: the polylines of 10,000 random boxes seen isometrically against the 3D page's own
// hidden-line picture of the same scene at 1920 x 1080 in an off-screen context (goal: 2x or less).
// Both are timed in turn several times and the median of the ratios is the figure: the software
// GL driver's picture alone swings twofold from one run to the next on a shared machine.
#include "DrawModes.h"
#include "Elements3D.h"
#include "HiddenLines.h"
#include "cAtomBox.h"
#include "cAtomLine2D.h"
#include "cGlContext.h"
#include "cView3D.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>
#include <memory>
#include <random>
#include <string>

#include <sys/resource.h>

// The processor time of the whole process so far (every thread), in seconds: beside the elapsed
// times, it tells a change of the work from a change of the machine's load.
static double ProcessorSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

int main(int argc, char **argv)
{
  const int boxes = argc > 1 ? std::atoi(argv[1]) : 10000; // another count for a quick look
  const char *strokesFile = argc > 2 ? argv[2] : nullptr;  // the strokes written there, one x y pen line a point (exact hex floats)
  RegisterElements3D();
  RegisterOglDrawModes();
  std::string error;
  cView3D view;
  view.glContext = CreateBitmapGlContext(1920, 1080, &error);
  if (!view.glContext || !view.MakeCurrent()) {
    std::fprintf(stderr, "no off-screen OpenGL context: %s\n", error.c_str());
    return 1;
  }
  glViewport(0, 0, 1920, 1080);
  std::mt19937 random(20261219);
  std::uniform_real_distribution<float> place(0, 2000), size(5, 40);
  for (int i = 0; i < boxes; ++i) {
    const cVector3D at{place(random), place(random) / 4, place(random)};
    const cVector3D cornerAndSize[2] = {at, {size(random), size(random), size(random)}};
    cAtomBox *box = cAtomBox::Create(2, cornerAndSize, 0.0f);
    view.MainList().Append(box);
    box->Select(true);
  }
  view.renderStyle = 0;
  view.flat = false;
  view.camera.kind = kViewObliqueLeft;
  view.ZoomExtents();
  view.ActivateGL();

  using Clock = std::chrono::steady_clock;
  HlrRun.SetUnits(2);
  HlrJob job{view.MainList().First(), {}};
  Matrix3DRotateY(job.matrix, -0.7853981633974483);
  Matrix3DRotateX(job.matrix, 0.6154797086703873);
  constexpr int kRuns = 5;
  std::vector<double> ratios;
  double bestGl = 1e30, bestHidden = 1e30;
  std::unique_ptr<cAtomLine2D> line;
  size_t points = 0;
  double length = 0;
  bool same = true;
  for (int run = 0; run < kRuns; ++run) {
    const auto g0 = Clock::now();
    const double gp0 = ProcessorSeconds();
    view.Redraw();
    glFinish();
    const double gl = std::chrono::duration<double>(Clock::now() - g0).count();
    const double glProcessor = ProcessorSeconds() - gp0;

    const auto h0 = Clock::now();
    const double hp0 = ProcessorSeconds();
    line.reset(HlrComputeVisibility(job));
    const double hidden = std::chrono::duration<double>(Clock::now() - h0).count();
    const double hiddenProcessor = ProcessorSeconds() - hp0;
    // The total length of the strokes tells a change of the drawing from a change of its points;
    // every run must draw the same.
    double runLength = 0;
    if (line)
      for (size_t i = 1; i < line->vertices.size(); ++i)
        if (!(line->vertices[i].flags & 0x8000))
          runLength += std::hypot(double(line->vertices[i].x) - line->vertices[i - 1].x,
                                  double(line->vertices[i].y) - line->vertices[i - 1].y);
    const size_t runPoints = line ? line->vertices.size() : size_t(0);
    if (run > 0 && (runPoints != points || runLength != length))
      same = false;
    points = runPoints;
    length = runLength;
    ratios.push_back(hidden / gl);
    bestGl = std::min(bestGl, gl);
    bestHidden = std::min(bestHidden, hidden);
    std::printf("run %d: OpenGL hidden-line picture %.1f ms (processor %.1f ms), hidden-line polylines %.1f ms "
                "(processor %.1f ms)\n",
                run + 1, gl * 1e3, glProcessor * 1e3, hidden * 1e3, hiddenProcessor * 1e3);
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%d boxes, %d runs: hidden-line polylines (%zu points, strokes %.2f long%s) against the OpenGL "
              "hidden-line picture, median ratio %.2f (goal <= 2); lowest %.2f, highest %.2f\n",
              boxes, kRuns, points, length, same ? "" : ", NOT THE SAME IN EVERY RUN", sorted[kRuns / 2],
              sorted.front(), sorted.back());
  // The fastest run of each side, the other usual reading of noisy timings.
  std::printf("fastest runs: OpenGL %.1f ms, hidden lines %.1f ms, their quotient %.2f\n", bestGl * 1e3,
              bestHidden * 1e3, bestHidden / bestGl);
  if (strokesFile && line)
    if (FILE *out = std::fopen(strokesFile, "w")) {
      for (const cVertex2D &v : line->vertices)
        std::fprintf(out, "%a %a %d\n", double(v.x), double(v.y), (v.flags & 0x8000) ? 1 : 0);
      std::fclose(out);
    }
  return 0;
}

// Benchmark of the global-illumination tracer (not run by ctest), ratios of timings made in the
// same run:
//  1. a scene of 1,000,000 captured triangles (random boxes over a floor, one point light) at
//     800 x 600, each lighting method: our rays per second against a bare Embree loop casting as
//     many rays per pixel of the same kinds (one camera ray, then alternately occlusion rays and
//     diffuse bounce rays from its hit) on one geometry of the same triangles (goal: 0.8 or more);
//  2. the Cornell-like box at 320 x 240: the time of method 2 against POV-Ray 3.7 radiosity at the
//     cheapest of a few settings whose noise (RMS against its own finest setting) is no larger
//     than ours (RMS of method 2 against our full antialiasing), both over the pixels where the
//     reference is flat (goal: the peer's time over ours above 1).
//   render_tracer_bench [boxes [methods of part 1, e.g. 02 [- to skip part 2]]]
#include "EmbreeRT.h"

#include "DrawModes.h"
#include "ProgramSettings.h"
#include "TracerScene.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cDIBDC.h"
#include "cGlTrapTriangle.h"

#include <QImage>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct cCamera {
  double mv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double pr[16] = {};
  cVIEW_PARAM3D view;
  cCamera(double x, double y, double z)
  {
    mv[12] = -x;
    mv[13] = -y;
    mv[14] = -z;
    pr[0] = 1 / 0.4;
    pr[5] = 1 / 0.3;
    pr[10] = -(100000.0 + 1) / (100000.0 - 1);
    pr[11] = -1;
    pr[14] = -2 * 100000.0 / (100000.0 - 1);
    view.eye[0] = float(x);
    view.eye[1] = float(y);
    view.eye[2] = float(z);
  }
};

cAtomBox *AddBox(cAtomList &list, cVector3D a, cVector3D b, uint8_t r, uint8_t g, uint8_t bl)
{
  const cVector3D v[2] = {a, {b.x - a.x, b.y - a.y, b.z - a.z}};
  cAtomBox *box = cAtomBox::Create(2, v, 0);
  box->material.r = r;
  box->material.g = g;
  box->material.b = bl;
  box->material.SetSpecular(0);
  box->material.SetShininess(0);
  list.Append(box);
  return box;
}

void AddLight(cAtomList &list, cVector3D at, float grey)
{
  auto *l = new cAtomSpot3D;
  l->points = {at};
  l->colour[0] = l->colour[1] = l->colour[2] = grey;
  l->flags = 0;
  l->radius = 0;
  list.Append(l);
}

void Clear(cAtomList &list)
{
  while (cAtom *e = list.First()) {
    list.Unlink(e);
    delete e;
  }
}

// Our render: seconds (the best of `repeats` renders of one set-up) and rays.
double Render(cAtomList &main, cAtomList &aux, const cCamera &cam, int w, int h, uint32_t options, cHdrImage &image,
              uint32_t &rays, int repeats = 1)
{
  cEmbreeRT rt;
  const int size[2] = {w, h};
  RenderBusy = false;
  if (!rt.SetupWithMatrices(nullptr, &main, &aux, cam.view, size, &image, options, 1.0f, 1.0f, cam.mv, cam.pr)) {
    std::fprintf(stderr, "set-up failed\n");
    std::exit(1);
  }
  double s = 1e30;
  for (int k = 0; k < repeats; ++k) {
    RayCounter = 0;
    const auto t = Clock::now();
    rt.Render();
    s = std::min(s, Since(t));
  }
  RenderBusy = false;
  rays = RayCounter.load();
  return s;
}

// The bare loop: one geometry of the captured triangles, `perPixel` rays a pixel; the best of
// `repeats` runs.
double BareLoop(cAtomList &main, cAtomList &aux, const cCamera &cam, int w, int h, const float light[3],
                double perPixel, uint64_t &rays, int repeats = 1)
{
  const cDrawModeState saved = SaveDrawModeState();
  std::vector<CapturedTriangle *> triangles;
  int total = 0;
  unsigned dropped = 0;
  CaptureSceneTriangles(&main, &aux, 1e-4f, triangles, total, dropped);
  RTCDevice device = rtcNewDevice("ignore_config_files=1");
  RTCScene scene = rtcNewScene(device);
  rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const size_t n = triangles.size();
  auto *v = static_cast<float *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, 3 * n));
  auto *ix = static_cast<uint32_t *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, n));
  for (size_t k = 0; k < n; ++k)
    for (int j = 0; j < 3; ++j) {
      std::copy(triangles[k]->p[j], triangles[k]->p[j] + 3, v + 9 * k + 3 * j);
      ix[3 * k + j] = uint32_t(3 * k + j);
    }
  rtcCommitGeometry(g);
  rtcAttachGeometry(scene, g);
  rtcReleaseGeometry(g);
  rtcCommitScene(scene);
  RestoreDrawModeState(saved);
  cScreenRay screen;
  screen.Set(cam.mv, cam.pr, w, h);
  const int secondary = std::max(0, int(std::lround(perPixel)) - 1);
  uint64_t count = 0;
  double s = 1e30;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    count = 0;
    const auto t = Clock::now();
#pragma omp parallel reduction(+ : count)
    {
      FlushDenormalsToZero();
      std::mt19937 random(1234u + unsigned(omp_get_thread_num()));
      std::uniform_real_distribution<float> u01(0, 1);
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
#pragma omp for schedule(dynamic, 1)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          double p[3], d[3];
          screen.FromScreen(x, y, p, d);
          const float o[3] = {float(p[0]), float(p[1]), float(p[2])}, dir[3] = {float(d[0]), float(d[1]), float(d[2])};
          RTCRayHit rh;
          FillRayHit(rh, o, dir, 0, 1e32f);
          rtcIntersect1(scene, &context, &rh);
          ++count;
          if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
            continue;
          float hp[3], nrm[3] = {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
          const float nl = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
          float facing = 0;
          for (int i = 0; i < 3; ++i) {
            hp[i] = o[i] + rh.ray.tfar * dir[i];
            nrm[i] /= nl;
            facing += nrm[i] * dir[i];
          }
          if (facing > 0)
            for (float &c : nrm)
              c = -c;
          for (int k = 0; k < secondary; ++k) {
            if (k % 2 == 0) {
              float L[3] = {light[0] - hp[0], light[1] - hp[1], light[2] - hp[2]};
              const float dl = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
              for (float &c : L)
                c /= dl;
              RTCRay s;
              FillRay(s, hp, L, 1, dl);
              rtcOccluded1(scene, &context, &s);
            } else {
              const float a = 2 * 3.14159265f * u01(random), r2 = u01(random);
              const float ax = std::fabs(nrm[0]) < 0.9f ? 1.f : 0.f, ay = 1 - ax;
              float b1[3] = {nrm[1] * 0 - nrm[2] * ay, nrm[2] * ax - nrm[0] * 0, nrm[0] * ay - nrm[1] * ax};
              const float bl = std::sqrt(b1[0] * b1[0] + b1[1] * b1[1] + b1[2] * b1[2]);
              for (float &c : b1)
                c /= bl;
              const float b2[3] = {nrm[1] * b1[2] - nrm[2] * b1[1], nrm[2] * b1[0] - nrm[0] * b1[2],
                                   nrm[0] * b1[1] - nrm[1] * b1[0]};
              const float st = std::sqrt(r2), ct = std::sqrt(1 - r2);
              float bd[3];
              for (int i = 0; i < 3; ++i)
                bd[i] = ct * nrm[i] + st * (std::cos(a) * b1[i] + std::sin(a) * b2[i]);
              RTCRayHit b;
              FillRayHit(b, hp, bd, 1, 1e32f);
              rtcIntersect1(scene, &context, &b);
            }
            ++count;
          }
        }
    }
    s = std::min(s, Since(t));
  }
  rays = count;
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  return s;
}

std::vector<float> Pixels(const cHdrImage &image)
{
  cDIBDC dib;
  image.ToDIB(dib, false);
  std::vector<float> out;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < 3 * dib.Width(); ++x)
      out.push_back(dib.Row(y)[x] / 255.0f);
  return out;
}

std::vector<float> Pixels(const QImage &image)
{
  std::vector<float> out;
  for (int y = image.height() - 1; y >= 0; --y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      out.push_back(qBlue(p) / 255.0f);
      out.push_back(qGreen(p) / 255.0f);
      out.push_back(qRed(p) / 255.0f);
    }
  return out;
}

// Noise: the RMS difference against a reference over the pixels where the reference is flat (its
// 3 x 3 neighbourhood within 0.03 in every channel), so that edges, whose antialiasing differs
// between the two, do not count.
double Rms(const std::vector<float> &a, const std::vector<float> &reference, int w, int h)
{
  double s = 0;
  size_t n = 0;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c);
        float lo = reference[i], hi = reference[i];
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const float v = reference[(size_t(y + dy) * size_t(w) + size_t(x + dx)) * 3 + size_t(c)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        if (hi - lo > 0.03f || i >= a.size())
          continue;
        s += double(a[i] - reference[i]) * (a[i] - reference[i]);
        ++n;
      }
  return std::sqrt(s / double(std::max<size_t>(1, n)));
}

struct cWall {
  float x0, y0, z0, x1, y1, z1;
  uint8_t r, g, b;
};
constexpr cWall kCornell[] = {
    {-10, -10, 0, 1010, 0, 1000, 200, 200, 200},   {-10, 1000, 0, 1010, 1010, 1000, 200, 200, 200},
    {-10, -10, -10, 1010, 1010, 0, 200, 200, 200}, {-10, -10, 0, 0, 1010, 1000, 200, 30, 30},
    {1000, -10, 0, 1010, 1010, 1000, 30, 200, 30}, {550, 0, 300, 800, 450, 550, 180, 180, 120},
};
constexpr float kLamp[3] = {500, 900, 500};

// POV-Ray 3.7 radiosity of the box: seconds, and its picture.
double Povray(int w, int h, int count, double errorBound, QImage &out)
{
  const auto dir = std::filesystem::temp_directory_path() / ("tracer-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream pov(dir / "box.pov");
    pov << "#version 3.7;\nglobal_settings { assumed_gamma 1.0 radiosity { count " << count << " error_bound "
        << errorBound << " recursion_limit 1 nearest_count 10 pretrace_start 0.08 pretrace_end 0.01 } }\n"
        << "background { rgb 1 }\ncamera { perspective location <500,500,2600> direction <0,0,-1> right <0.8,0,0> "
           "up <0,0.6,0> }\nlight_source { <"
        << kLamp[0] << "," << kLamp[1] << "," << kLamp[2] << "> color rgb 0.9 }\n";
    for (const cWall &b : kCornell)
      pov << "box { <" << b.x0 << "," << b.y0 << "," << b.z0 << ">, <" << b.x1 << "," << b.y1 << "," << b.z1
          << "> pigment { rgb <" << b.r / 255.0 << "," << b.g / 255.0 << "," << b.b / 255.0
          << "> } finish { ambient 0 diffuse 1 } }\n";
  }
  const std::string command = "/usr/bin/povray +I" + (dir / "box.pov").string() + " +O" + (dir / "box.png").string() +
                              " +W" + std::to_string(w) + " +H" + std::to_string(h) +
                              " -D +FN8 File_Gamma=1.0 Display_Gamma=1.0 -A +Q9 -GA >/dev/null 2>&1";
  const auto t = Clock::now();
  const int rc = std::system(command.c_str());
  const double s = Since(t);
  out = QImage(QString::fromStdString((dir / "box.png").string()));
  std::filesystem::remove_all(dir);
  if (rc != 0 || out.isNull())
    return -1;
  return s;
}

} // namespace

int main(int argc, char **argv)
{
  const int boxes = argc > 1 ? std::atoi(argv[1]) : 83334; // 12 triangles each: 1,000,008
  // The methods of part 1 (digits, "0123" by default); "-" skips part 2.
  const std::string methods = argc > 2 ? argv[2] : "0123";
  const bool peer = argc <= 3 || std::string(argv[3]) != "-";
  RegisterOglDrawModes();
  ProgramSettings().units = 2;
  std::printf("threads: %d\n", omp_get_max_threads());

  // 1. Rays per second against the bare loop (a count of 0 boxes skips it).
  if (boxes > 0) {
    cAtomList main, aux;
    AddBox(main, {-3000, -10, -3000}, {3000, 0, 3000}, 200, 200, 200);
    std::mt19937 random(20261219);
    std::uniform_real_distribution<float> place(-2000, 2000), size(5, 60);
    for (int i = 0; i < boxes; ++i) {
      const cVector3D at{place(random), std::fabs(place(random)) / 4, place(random)};
      AddBox(main, at, {at.x + size(random), at.y + size(random), at.z + size(random)}, 180, 160, 140);
    }
    const float light[3] = {0, 2500, 1000};
    AddLight(main, {light[0], light[1], light[2]}, 0.9f);
    const cCamera cam(0, 1200, 4500);
    const int w = 800, h = 600;
    for (int method = 0; method < 4; ++method) {
      if (methods.find(char('0' + method)) == std::string::npos)
        continue;
      cHdrImage image(w, h);
      uint32_t ours = 0;
      // Method 0 takes a tenth of a second: the best of a few runs on each side, so that a
      // moment of load on the machine does not make the ratio.
      const int repeats = method == 0 ? 5 : 1;
      const double t = Render(main, aux, cam, w, h, uint32_t(method), image, ours, repeats);
      uint64_t bare = 0;
      const double tb = BareLoop(main, aux, cam, w, h, light, double(ours) / (double(w) * h), bare, repeats);
      const double mrps = ours / t / 1e6, bareMrps = double(bare) / tb / 1e6;
      std::printf("method %d, %d triangles: ours %.2f Mrps (%.3g s, %.1f rays a pixel), bare Embree %.2f Mrps: "
                  "ratio %.2f (goal >= 0.8)\n",
                  method, boxes * 12 + 12, mrps, t, double(ours) / (double(w) * h), bareMrps, mrps / bareMrps);
      std::fflush(stdout);
    }
    Clear(main);
  }

  // 2. Method 2 against POV-Ray radiosity at a matched noise.
  if (peer) {
    cAtomList main, aux;
    for (const cWall &b : kCornell)
      AddBox(main, {b.x0, b.y0, b.z0}, {b.x1, b.y1, b.z1}, b.r, b.g, b.b);
    AddLight(main, {kLamp[0], kLamp[1], kLamp[2]}, 0.9f);
    const cCamera cam(500, 500, 2600);
    const int w = 320, h = 240;
    cHdrImage fine(w, h), plain(w, h);
    uint32_t rays = 0;
    const double tFine = Render(main, aux, cam, w, h, 2 | kRtAntialias | kRtFullAntialias, fine, rays);
    const double ours = Render(main, aux, cam, w, h, 2, plain, rays);
    const double noise = Rms(Pixels(plain), Pixels(fine), w, h);
    std::printf("ours, method 2: %.3g s, noise %.4f (full antialiasing %.3g s)\n", ours, noise, tFine);
    QImage reference;
    const double tRef = Povray(w, h, 1600, 0.05, reference);
    if (tRef < 0) {
      std::printf("POV-Ray could not run\n");
      return 0;
    }
    const auto refPixels = Pixels(reference);
    double matched = -1;
    for (const auto &[count, bound] : std::vector<std::pair<int, double>>{
             {20, 1.8}, {35, 1.0}, {50, 0.6}, {100, 0.4}, {200, 0.2}, {400, 0.1}, {1600, 0.05}}) {
      QImage picture;
      const double t = Povray(w, h, count, bound, picture);
      const double n = Rms(Pixels(picture), refPixels, w, h);
      std::printf("POV-Ray radiosity count %d error_bound %.2f: %.3g s, noise %.4f\n", count, bound, t, n);
      if (n <= noise) {
        matched = t;
        break;
      }
    }
    if (matched < 0)
      matched = tRef;
    std::printf("method 2 against POV-Ray 3.7 radiosity at noise %.4f: peer time over ours ratio %.2f (goal > 1)\n",
                noise, matched / ours);
    std::printf("Blender Cycles: not measured (the package is not installed)\n");
    Clear(main);
  }
  return 0;
}

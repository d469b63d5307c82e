// Benchmark of the global-illumination tracer (not run by ctest), ratios of timings made in the
// same run:
//  1. a scene of 1,000,000 captured triangles (random boxes over a floor, one point light) at
//     800 x 600, each lighting method: our rays per second against a bare Embree loop casting as
//     many rays per pixel of the same kinds (one camera ray, then alternately occlusion rays and
//     diffuse bounce rays from its hit, each occlusion ray after the first from the hit of the
//     bounce before it, as method 2 lights the points its bounces meet) on one geometry of the
//     same triangles, both sides on 1, 2, 8
//     and all the processor's threads in turn (goal: 0.85 or more);
//  2. the Cornell-like box at 320 x 240: the time of method 2 against POV-Ray 3.7 radiosity and
//     against Blender's Cycles (background mode, one diffuse bounce, no denoising, the lamp without
//     fall-off as ours), each at the cheapest of a few settings whose noise (RMS against its own
//     finest setting) is no larger than ours (RMS of method 2 against our full antialiasing), all
//     over the pixels where the reference is flat, every side on the same number of threads (goal:
//     the peer's time over ours above 1). The peers' times are wall times of their processes,
//     start-up included; Cycles' own render time is printed too. tools/bench_peers.sh installs them.
//   render_tracer_bench [boxes [methods of part 1, e.g. 02 [- to skip part 2, + to run it
//                       [thread counts of part 1, e.g. 1,2,8 (all: the processor's threads)]]]]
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t)
{
  return std::chrono::duration<double>(Clock::now() - t).count();
}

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

// Our render of one set-up, timed one render at a time.
class cOurRender {
public:
  cOurRender(cAtomList &main, cAtomList &aux, const cCamera &cam, int w, int h, uint32_t options, cHdrImage &image)
  {
    const int size[2] = {w, h};
    RenderBusy = false;
    if (!rt.SetupWithMatrices(nullptr, &main, &aux, cam.view, size, &image, options, 1.0f, 1.0f, cam.mv, cam.pr)) {
      std::fprintf(stderr, "set-up failed\n");
      std::exit(1);
    }
  }
  ~cOurRender() { RenderBusy = false; }
  // Seconds of one render, and its rays.
  double Once(uint32_t &rays)
  {
    RayCounter = 0;
    const auto t = Clock::now();
    rt.Render();
    const double s = Since(t);
    rays = RayCounter.load();
    return s;
  }

private:
  cEmbreeRT rt;
};

// Our render: seconds (the best of `repeats` renders of one set-up) and rays.
double Render(cAtomList &main, cAtomList &aux, const cCamera &cam, int w, int h, uint32_t options, cHdrImage &image,
              uint32_t &rays, int repeats = 1)
{
  cOurRender ours(main, aux, cam, w, h, options, image);
  double s = 1e30;
  for (int k = 0; k < repeats; ++k)
    s = std::min(s, ours.Once(rays));
  return s;
}

// The bare loop: one geometry of the captured triangles, `perPixel` rays a pixel, timed one run
// at a time.
class cBareLoop {
public:
  cBareLoop(cAtomList &main, cAtomList &aux, const cCamera &cam, int w, int h, const float lightAt[3], double perPixel)
      : w(w), h(h), perPixel(perPixel)
  {
    std::copy(lightAt, lightAt + 3, light);
    const cDrawModeState saved = SaveDrawModeState();
    std::vector<CapturedTriangle *> triangles;
    int total = 0;
    unsigned dropped = 0;
    CaptureSceneTriangles(&main, &aux, 1e-4f, triangles, total, dropped);
    device = rtcNewDevice("ignore_config_files=1");
    scene = rtcNewScene(device);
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
    screen.Set(cam.mv, cam.pr, w, h);
  }
  ~cBareLoop()
  {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  // Seconds of one run, and its rays.
  double Once(uint64_t &rays)
  {
    // The rays after the camera ray spread over the pixels so that their count matches ours (1.2 a
    // pixel is one more ray every fifth pixel, not none).
    const double extra = std::max(0.0, perPixel - 1);
    uint64_t count = 0;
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
          const double pixel = double(y) * w + x;
          const int secondary = int(std::floor((pixel + 1) * extra) - std::floor(pixel * extra));
          // The occlusion rays start where ours do: the first at the camera ray's hit (its direct
          // light), each later one at the hit of the bounce ray before it (the light that point
          // receives), or at the camera ray's hit again when that bounce left the scene.
          float from[3] = {hp[0], hp[1], hp[2]};
          for (int k = 0; k < secondary; ++k) {
            if (k % 2 == 0) {
              float L[3] = {light[0] - from[0], light[1] - from[1], light[2] - from[2]};
              const float dl = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
              for (float &c : L)
                c /= dl;
              RTCRay s;
              FillRay(s, from, L, 1, dl);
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
              const bool met = b.hit.geomID != RTC_INVALID_GEOMETRY_ID;
              for (int i = 0; i < 3; ++i)
                from[i] = met ? hp[i] + b.ray.tfar * bd[i] : hp[i];
            }
            ++count;
          }
        }
    }
    rays = count;
    return Since(t);
  }

private:
  int w, h;
  double perPixel;
  float light[3];
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  cScreenRay screen;
};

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

// The pixels (channel indices) where the reference is flat: its 3 x 3 neighbourhood within 0.03 in
// every channel, so that edges, whose antialiasing differs between the renderers, do not count.
std::vector<size_t> FlatPixels(const std::vector<float> &reference, int w, int h)
{
  std::vector<size_t> out;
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
        if (hi - lo <= 0.03f)
          out.push_back(i);
      }
  return out;
}

// Noise: the RMS difference against a reference over its flat pixels.
double Rms(const std::vector<float> &a, const std::vector<float> &reference, int w, int h)
{
  double s = 0;
  size_t n = 0;
  for (const size_t i : FlatPixels(reference, w, h))
    if (i < a.size()) {
      s += double(a[i] - reference[i]) * (a[i] - reference[i]);
      ++n;
    }
  return std::sqrt(s / double(std::max<size_t>(1, n)));
}

// The mean level over the reference's flat pixels (to see that the renderers light the box alike).
double FlatMean(const std::vector<float> &a, const std::vector<float> &reference, int w, int h)
{
  double s = 0;
  size_t n = 0;
  for (const size_t i : FlatPixels(reference, w, h))
    if (i < a.size()) {
      s += a[i];
      ++n;
    }
  return s / double(std::max<size_t>(1, n));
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

// POV-Ray 3.7 radiosity of the box on `threads` threads: seconds, and its picture.
double Povray(int w, int h, int count, double errorBound, int threads, QImage &out)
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
                              " +W" + std::to_string(w) + " +H" + std::to_string(h) + " +WT" + std::to_string(threads) +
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

// The box for Cycles: the tracer's frame (y up) turned into Blender's (z up), diffuse walls, a
// point lamp whose Constant fall-off output gives the light without distance attenuation (a
// strength of 4 x ours gives our irradiance), the white world as our background, linear output.
constexpr const char *kCyclesScript = R"(import bpy, sys
a = sys.argv[sys.argv.index("--") + 1:]
W, H, samples, strength, out, walls, lamp = int(a[0]), int(a[1]), int(a[2]), float(a[3]), a[4], eval(a[5]), eval(a[6])
def B(x, y, z): return (x, -z, y)
bpy.ops.wm.read_factory_settings(use_empty=True)
sc = bpy.context.scene
sc.render.engine = 'CYCLES'
cy = sc.cycles
cy.device = 'CPU'; cy.samples = samples; cy.use_adaptive_sampling = False; cy.use_denoising = False
cy.max_bounces = 1; cy.diffuse_bounces = 1; cy.glossy_bounces = 0; cy.transmission_bounces = 0
cy.transparent_max_bounces = 0; cy.volume_bounces = 0; cy.seed = 1; cy.filter_width = 1.0
sc.render.resolution_x = W; sc.render.resolution_y = H; sc.render.resolution_percentage = 100
sc.display_settings.display_device = 'None'
sc.render.image_settings.file_format = 'PNG'; sc.render.image_settings.color_depth = '8'
world = bpy.data.worlds.new("w"); sc.world = world; world.use_nodes = True
world.node_tree.nodes["Background"].inputs[0].default_value = (1, 1, 1, 1)
for k, (x0, y0, z0, x1, y1, z1, r, g, b) in enumerate(walls):
    p, q = B(x0, y0, z0), B(x1, y1, z1)
    lo = [min(p[i], q[i]) for i in range(3)]; hi = [max(p[i], q[i]) for i in range(3)]
    bpy.ops.mesh.primitive_cube_add(size=1, location=[(lo[i] + hi[i]) / 2 for i in range(3)])
    o = bpy.context.object; o.scale = [hi[i] - lo[i] for i in range(3)]
    m = bpy.data.materials.new("m%d" % k); m.use_nodes = True
    nt = m.node_tree; nt.nodes.clear()
    d = nt.nodes.new("ShaderNodeBsdfDiffuse"); d.inputs[0].default_value = (r / 255, g / 255, b / 255, 1)
    nt.links.new(d.outputs[0], nt.nodes.new("ShaderNodeOutputMaterial").inputs[0])
    o.data.materials.append(m)
ld = bpy.data.lights.new("lamp", 'POINT'); ld.shadow_soft_size = 0; ld.use_nodes = True
nt = ld.node_tree
fo = nt.nodes.new("ShaderNodeLightFalloff"); fo.inputs[0].default_value = strength
nt.links.new(fo.outputs["Constant"], nt.nodes["Emission"].inputs["Strength"])
lo = bpy.data.objects.new("lamp", ld); lo.location = B(*lamp); sc.collection.objects.link(lo)
cd = bpy.data.cameras.new("cam"); cd.sensor_fit = 'HORIZONTAL'; cd.sensor_width = 36; cd.lens = 45
cd.clip_start = 1; cd.clip_end = 100000
co = bpy.data.objects.new("cam", cd); co.location = B(500, 500, 2600); co.rotation_euler = (1.5707963, 0, 0)
sc.collection.objects.link(co); sc.camera = co
sc.render.filepath = out
bpy.ops.render.render(write_still=True)
)";

// Cycles on `threads` threads: wall seconds (-1 when it cannot run), its own render time, its picture.
double Cycles(int w, int h, int samples, int threads, QImage &out, double &renderSeconds)
{
  const auto dir = std::filesystem::temp_directory_path() / ("tracer-bench-cycles-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string walls = "[";
  for (const cWall &b : kCornell)
    walls += "(" + std::to_string(b.x0) + "," + std::to_string(b.y0) + "," + std::to_string(b.z0) + "," +
             std::to_string(b.x1) + "," + std::to_string(b.y1) + "," + std::to_string(b.z1) + "," +
             std::to_string(b.r) + "," + std::to_string(b.g) + "," + std::to_string(b.b) + "),";
  walls += "]";
  const std::string lamp =
      "(" + std::to_string(kLamp[0]) + "," + std::to_string(kLamp[1]) + "," + std::to_string(kLamp[2]) + ")";
  std::ofstream(dir / "box.py") << kCyclesScript;
  const std::string command = "/usr/bin/blender -b --factory-startup -noaudio -t " + std::to_string(threads) +
                              " --python " + (dir / "box.py").string() + " -- " + std::to_string(w) + " " +
                              std::to_string(h) + " " + std::to_string(samples) + " " + std::to_string(4 * 0.9) + " " +
                              (dir / "box.png").string() + " '" + walls + "' '" + lamp + "' > " +
                              (dir / "log.txt").string() + " 2>&1";
  const auto t = Clock::now();
  const int rc = std::system(command.c_str());
  const double s = Since(t);
  renderSeconds = -1;
  std::ifstream log(dir / "log.txt");
  for (std::string line; std::getline(log, line);) {
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(line.c_str(), " Time: %d:%lf", &minutes, &seconds) == 2)
      renderSeconds = minutes * 60 + seconds;
  }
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
  const int all = std::max(1, omp_get_max_threads());
  std::vector<int> threadCounts;
  if (argc > 4) {
    for (const char *p = argv[4]; *p;) {
      const int n = std::strncmp(p, "all", 3) == 0 ? all : std::atoi(p);
      if (n > 0)
        threadCounts.push_back(n);
      p += std::strcspn(p, ",");
      p += *p == ',';
    }
  } else {
    for (int n : {1, 2, 8})
      if (n < all)
        threadCounts.push_back(n);
    threadCounts.push_back(all);
  }
  RegisterOglDrawModes();
  ProgramSettings().units = 2;
  std::printf("threads: %d\n", all);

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
    for (const int threads : threadCounts)
      for (int method = 0; method < 4; ++method) {
        if (methods.find(char('0' + method)) == std::string::npos)
          continue;
        // Both sides size their teams by the threads' setting (the tracer at its set-up).
        omp_set_num_threads(threads);
        cHdrImage image(w, h);
        uint32_t ours = 0;
        // Method 0 takes a few hundredths of a second on all threads: the best of many runs on
        // each side, the two sides taking turns, so that a moment of load on the machine does
        // not make the ratio. The slower methods and fewer threads take fewer.
        const int repeats = method == 0 ? (threads >= 8 ? 15 : 5) : (threads >= 8 ? 3 : 1);
        cOurRender render(main, aux, cam, w, h, uint32_t(method), image);
        double t = render.Once(ours);
        uint64_t bare = 0;
        cBareLoop loop(main, aux, cam, w, h, light, double(ours) / (double(w) * h));
        double tb = loop.Once(bare);
        for (int k = 1; k < repeats; ++k) {
          t = std::min(t, render.Once(ours));
          tb = std::min(tb, loop.Once(bare));
        }
        const double mrps = ours / t / 1e6, bareMrps = double(bare) / tb / 1e6;
        std::printf("method %d, %d threads, %d triangles: ours %.2f Mrps (%.3g s, %.1f rays a pixel), bare Embree "
                    "%.2f Mrps: ratio %.2f (goal >= 0.85)\n",
                    method, threads, boxes * 12 + 12, mrps, t, double(ours) / (double(w) * h), bareMrps,
                    mrps / bareMrps);
        std::fflush(stdout);
      }
    omp_set_num_threads(all);
    Clear(main);
  }

  // 2. Method 2 against POV-Ray radiosity and Cycles at a matched noise, on as many threads as ours.
  if (peer) {
    cAtomList main, aux;
    for (const cWall &b : kCornell)
      AddBox(main, {b.x0, b.y0, b.z0}, {b.x1, b.y1, b.z1}, b.r, b.g, b.b);
    AddLight(main, {kLamp[0], kLamp[1], kLamp[2]}, 0.9f);
    const cCamera cam(500, 500, 2600);
    const int w = 320, h = 240, threads = omp_get_max_threads();
    cHdrImage fine(w, h), plain(w, h);
    uint32_t rays = 0;
    const double tFine = Render(main, aux, cam, w, h, 2 | kRtAntialias | kRtFullAntialias, fine, rays);
    const double ours = Render(main, aux, cam, w, h, 2, plain, rays, 3);
    const auto finePixels = Pixels(fine);
    const double noise = Rms(Pixels(plain), finePixels, w, h);
    std::printf("ours, method 2: %.3g s (best of 3), noise %.4f (full antialiasing %.3g s), mean level %.3f\n", ours,
                noise, tFine, FlatMean(finePixels, finePixels, w, h));
    // The cheapest setting of a peer whose noise against its own finest is no larger than ours; its
    // time the best of 3 runs of that setting. `own` is the peer's own render time of its last run
    // (without its start-up), when it reports one.
    double own = -1;
    auto match = [&](const char *name, const std::vector<float> &refPixels, int settings,
                     const std::function<double(int, QImage &)> &run, const std::function<std::string(int)> &label) {
      std::printf("%s finest: mean level %.3f\n", name, FlatMean(refPixels, finePixels, w, h));
      for (int k = 0; k < settings; ++k) {
        QImage picture;
        const double t = run(k, picture);
        if (t < 0)
          break;
        const double n = Rms(Pixels(picture), refPixels, w, h);
        std::printf("%s %s: %.3g s, noise %.4f", name, label(k).c_str(), t, n);
        if (own >= 0)
          std::printf(" (its own render time %.3g s)", own);
        std::printf("\n");
        if (n <= noise) {
          double best = t, bestOwn = own;
          for (int r = 0; r < 2; ++r) {
            best = std::min(best, run(k, picture));
            bestOwn = std::min(bestOwn, own);
          }
          std::printf("method 2 against %s (%s) at noise %.4f, %d threads each: peer time over ours ratio %.2f (goal > "
                      "1)\n",
                      name, label(k).c_str(), noise, threads, best / ours);
          if (bestOwn >= 0)
            std::printf("  against %s's own render time, start-up left out: ratio %.2f\n", name, bestOwn / ours);
          return;
        }
      }
      std::printf("method 2 against %s: no setting reached noise %.4f\n", name, noise);
    };
    QImage reference;
    if (Povray(w, h, 1600, 0.05, threads, reference) < 0) {
      std::printf("POV-Ray could not run\n");
    } else {
      static const std::pair<int, double> settings[] = {{20, 1.8},  {35, 1.0},  {50, 0.6},   {100, 0.4},
                                                        {200, 0.2}, {400, 0.1}, {1600, 0.05}};
      match(
          "POV-Ray 3.7 radiosity", Pixels(reference), int(std::size(settings)),
          [&](int k, QImage &out) { return Povray(w, h, settings[k].first, settings[k].second, threads, out); },
          [&](int k) {
            char text[64];
            std::snprintf(text, sizeof text, "count %d error_bound %.2f", settings[k].first, settings[k].second);
            return std::string(text);
          });
    }
    if (Cycles(w, h, 2048, threads, reference, own) < 0) {
      std::printf("Blender Cycles could not run (tools/bench_peers.sh installs it)\n");
    } else {
      static const int samples[] = {1, 4, 16, 32, 64, 128, 192, 256, 320, 384, 448, 512};
      match(
          "Blender Cycles", Pixels(reference), int(std::size(samples)),
          [&](int k, QImage &out) { return Cycles(w, h, samples[k], threads, out, own); },
          [&](int k) { return std::to_string(samples[k]) + " samples"; });
    }
    Clear(main);
  }
  return 0;
}

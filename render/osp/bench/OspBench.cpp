// The path tracer's cost per ray against bare Embree: one scene (a floor, a 40k-triangle sphere
// and a box under a sphere light and an ambient light), 320 x 240, one sample per pixel a frame,
// on 1, 2, 8 and all the processor's threads (the benchmark's argument). The engine's rays per
// second (its own count: intersections and shadow tests) against rtcIntersect1 over the same scene
// with camera rays and their cosine bounces on as many threads; the counter "ratio" is engine
// rays per wall second over bare rays per wall second, "cpu_ratio" the same per second of
// processor time (the process's, both sides alike), which a loaded machine disturbs less (goal
// of both: at least 0.85).
#include "OspEngine.h"
#include "OspObjects.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

namespace {

// Both benchmarks use these sizes, so a pass of either one starts 320 x 240 = 76,800 camera rays
// or samples.
constexpr int kW = 320, kH = 240;

struct Mesh {
  std::vector<float> xyz;
  std::vector<int> index;
  // Appends to whatever the mesh already holds: b is the number of vertices before the insert, and
  // the new indices count from it. The winding makes both triangles' normals point up (+y).
  void quad(float half, float y)
  {
    const int b = int(xyz.size() / 3);
    xyz.insert(xyz.end(), {-half, y, -half, half, y, -half, half, y, half, -half, y, half});
    index.insert(index.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
  }
  // Lays nv + 1 rings of nu vertices from the top pole down, then two triangles for each cell
  // between rings. Each pole is nu coincident vertices, so one triangle of each cell touching a
  // pole has practically no area. With 200 and 100 this gives 2 x 200 x 100 = 40,000 triangles.
  void sphere(float cx, float cy, float cz, float r, int nu, int nv)
  {
    const int b = int(xyz.size() / 3);
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i < nu; ++i) {
        const float th = 3.14159265f * j / nv, ph = 6.2831853f * i / nu;
        xyz.insert(xyz.end(), {cx + r * std::sin(th) * std::cos(ph), cy + r * std::cos(th), cz + r * std::sin(th) * std::sin(ph)});
      }
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        // The modulo closes the ring: with nu = 200, the cell at i = 199 joins back to vertex 0 of
        // its ring, so no seam vertices are stored twice.
        const int a = b + j * nu + i, c = b + j * nu + (i + 1) % nu;
        index.insert(index.end(), {a, c, c + nu, a, c + nu, a + nu});
      }
  }
};

Mesh Scene()
{
  Mesh m;
  m.quad(20.f, 0.f);
  m.sphere(0.f, 1.f, 0.f, 1.f, 200, 100);
  m.sphere(2.5f, 0.5f, 0.f, 0.5f, 8, 4);
  return m;
}

double ProcessSeconds()
{
  // This clock adds up the time of all the process's threads, so eight busy threads gain about
  // eight seconds per wall second.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The engine's rays per wall second and per processor second, by thread count.
struct Rates {
  double wall = 0, cpu = 0;
};
// Filled by BM_EnginePathTracer and read by BM_BareEmbree under the same thread count. A benchmark
// function may be called several times while the library settles the iteration count; the last
// call's rates stay.
std::map<int, Rates> g_engine;

std::vector<int> ThreadCounts()
{
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. The counts
  // come out ascending and without duplicates: 4 threads give 1, 2, 4 and 8 give 1, 2, 8.
  const int all = int(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> counts;
  for (int n : {1, 2, 8})
    if (n < all)
      counts.push_back(n);
  counts.push_back(all);
  return counts;
}

void BM_EnginePathTracer(benchmark::State &state)
{
  const int threads = int(state.range(0));
  OSPDevice device = ospNewDevice("default");
  ospDeviceSet1i(device, "numThreads", threads);
  ospDeviceCommit(device);
  ospSetCurrentDevice(device);
  const Mesh mesh = Scene();
  OSPModel model = ospNewModel();
  OSPGeometry g = ospNewGeometry("triangles");
  // Counts are in elements, not floats: three floats make one OSP_FLOAT3, three ints one triangle.
  OSPData v = ospNewData(mesh.xyz.size() / 3, OSP_FLOAT3, mesh.xyz.data());
  OSPData i = ospNewData(mesh.index.size() / 3, OSP_INT3, mesh.index.data());
  ospSetData(g, "vertex", v);
  ospSetData(g, "index", i);
  OSPMaterial mat = ospNewMaterial2("pathtracer", "OBJMaterial");
  ospSet3f(mat, "Kd", 0.7f, 0.7f, 0.7f);
  ospCommit(mat);
  ospSetMaterial(g, mat);
  ospCommit(g);
  ospAddGeometry(model, g);
  ospCommit(model);
  OSPLight lights[2] = {ospNewLight3("sphere"), ospNewLight3("ambient")};
  ospSet3f(lights[0], "position", 3, 5, 2);
  ospSet1f(lights[0], "radius", 0.5f);
  ospSet1f(lights[0], "intensity", 30.f);
  ospSet1f(lights[1], "intensity", 0.4f);
  ospCommit(lights[0]);
  ospCommit(lights[1]);
  OSPData ld = ospNewData(2, OSP_LIGHT, lights);
  OSPCamera cam = ospNewCamera("perspective");
  ospSet3f(cam, "pos", 0, 3, 7);
  ospSet3f(cam, "dir", 0, -0.35f, -1);
  ospSet1f(cam, "aspect", float(kW) / kH);
  ospCommit(cam);
  OSPRenderer r = ospNewRenderer("pathtracer");
  ospSetObject(r, "model", model);
  ospSetObject(r, "camera", cam);
  ospSetData(r, "lights", ld);
  ospSet1f(r, "epsilon", 1e-4f);
  ospCommit(r);
  OSPFrameBuffer fb = ospNewFrameBuffer({kW, kH}, OSP_FB_SRGBA, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
  uint64_t rays = 0;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    // The engine's count is read before and after the frame and only the difference is added, so
    // rays from earlier runs don't matter.
    const uint64_t before = osp::RaysTraced();
    const double c0 = ProcessSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ospRenderFrame(fb, r, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessSeconds() - c0;
    rays += osp::RaysTraced() - before;
  }
  g_engine[threads] = {double(rays) / seconds, double(rays) / cpu};
  state.counters["rays_per_sample"] = double(rays) / (double(state.iterations()) * kW * kH);
  state.counters["samples_per_s"] = double(state.iterations()) * kW * kH / seconds;
  state.counters["rays_per_s"] = double(rays) / seconds;
  state.counters["rays_per_cpu_s"] = double(rays) / cpu;
  for (OSPObject o : {fb, r, cam, ld, lights[0], lights[1], mat, i, v, g, model})
    ospRelease(o);
  ospSetCurrentDevice(nullptr);
  ospRelease(device);
}

void BM_BareEmbree(benchmark::State &state)
{
  const int threads = int(state.range(0));
  const Mesh mesh = Scene();
  // This setting concerns Embree's own threads, which build the scene before timing starts. The
  // rays run on the threads that call rtcIntersect1, started below.
  RTCDevice device = rtcNewDevice("threads=4");
  RTCScene scene = rtcNewScene(device);
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  // Embree allocates these buffers, 12 bytes an element, and they must be filled before the
  // geometry is committed.
  auto *v = static_cast<float *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, mesh.xyz.size() / 3));
  auto *ix = static_cast<int *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, mesh.index.size() / 3));
  std::copy(mesh.xyz.begin(), mesh.xyz.end(), v);
  std::copy(mesh.index.begin(), mesh.index.end(), ix);
  rtcCommitGeometry(g);
  rtcAttachGeometry(scene, g);
  // The scene holds its own reference once the geometry is attached.
  rtcReleaseGeometry(g);
  rtcCommitScene(scene);
  uint64_t rays = 0;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    // Threads draw rows from this shared counter, so one that gets cheap rows simply takes more.
    // Each leaves when it draws a number of 240 or above.
    std::atomic<int> nextRow{0};
    std::atomic<uint64_t> count{0};
    const double c0 = ProcessSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    auto work = [&] {
      uint64_t local = 0;
      for (int y; (y = nextRow.fetch_add(1)) < kH;)
        for (int x = 0; x < kW; ++x) {
          // The seed is the pixel alone, so every iteration traces the same paths.
          osp::Random rng{uint32_t(x), uint32_t(y), 0};
          float ox = 0, oy = 3, oz = 7;
          // The vertical extent 0.75 is 240 / 320, which keeps pixels square around the direction
          // (0, -0.35, -1).
          osp::vec3f d = osp::normalize({(x + 0.5f) / kW - 0.5f, -0.35f + ((y + 0.5f) / kH - 0.5f) * 0.75f, -1});
          for (int bounce = 0; bounce < 3; ++bounce) {
            RTCIntersectContext ctx;
            rtcInitIntersectContext(&ctx);
            RTCRayHit rh{};
            rh.ray.org_x = ox, rh.ray.org_y = oy, rh.ray.org_z = oz;
            rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
            // The struct starts zeroed, so the far end and mask must be set or the ray could find
            // nothing. The small tnear keeps a bounce from hitting the surface it leaves.
            rh.ray.tnear = 1e-4f, rh.ray.tfar = INFINITY, rh.ray.mask = ~0u;
            // A miss leaves the hit fields untouched, so this value must be set beforehand for the
            // test below to recognise one.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &ctx, &rh);
            ++local;
            if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
              break;
            // After a hit tfar holds the distance, and d has unit length. The origin must move
            // before d is replaced by the bounce direction.
            ox += d.x * rh.ray.tfar, oy += d.y * rh.ray.tfar, oz += d.z * rh.ray.tfar;
            osp::vec3f n = osp::normalize({rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z});
            if (osp::dot(n, d) > 0)
              n = -n;
            // The square root spreads points evenly over the unit disc; lifting them onto the
            // hemisphere gives the cosine distribution. A draw of 0.25 gives r = 0.5 and a height
            // along n of sqrt(0.75), about 0.87.
            const float a = 6.2831853f * rng.uniform(), r = std::sqrt(rng.uniform());
            // Picks an axis well away from n, since the cross product with a parallel one is zero
            // and can't be normalised: n = (1, 0, 0) takes the y axis.
            osp::vec3f t = osp::normalize(std::fabs(n.x) > 0.5f ? osp::cross(n, {0, 1, 0}) : osp::cross(n, {1, 0, 0}));
            d = osp::normalize(t * (r * std::cos(a)) + osp::cross(n, t) * (r * std::sin(a)) + n * std::sqrt(1 - r * r));
          }
        }
      count += local;
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share too.
    for (int k = 1; k < threads; ++k)
      pool.emplace_back(work);
    work();
    // The joins must precede both clock readings and the reading of count, and the workers refer
    // to locals of this iteration.
    for (auto &t : pool)
      t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessSeconds() - c0;
    rays += count;
  }
  const double bare = double(rays) / seconds, bareCpu = double(rays) / cpu;
  state.counters["rays_per_s"] = bare;
  state.counters["rays_per_cpu_s"] = bareCpu;
  // Without an engine run at this thread count, as when a filter leaves it out, the two ratios are
  // omitted.
  if (const auto e = g_engine.find(threads); e != g_engine.end()) {
    state.counters["ratio"] = e->second.wall / bare;
    state.counters["cpu_ratio"] = e->second.cpu / bareCpu;
  }
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
}

} // namespace

// Each thread count's pair runs side by side (engine, then bare), so that both meet the same load.
int main(int argc, char **argv)
{
  // Registration order matters: the bare run can only form its ratios from an engine run that came
  // before it.
  for (const int n : ThreadCounts()) {
    benchmark::RegisterBenchmark("BM_EnginePathTracer", BM_EnginePathTracer)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_BareEmbree", BM_BareEmbree)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

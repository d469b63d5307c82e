// The photon renderer's receiver, render loop and settings file: the error latch and the size
// checks, materials, lights, records during a render, frame limits, pause and stop, the saved
// picture, and RT.INI's defaults, ranges and write-back.
#include "PhotonRenderer.h"
#include "PhotonRecords.h"

#include "OspObjects.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace photon;

namespace {

// The nice value of the calling thread alone.
int ThreadNice() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }

class cFakeHost : public cRenderHost {
public:
  void Progress(const std::string &text) override
  {
    std::lock_guard<std::mutex> lock(m);
    progress.push_back(text);
  }
  void RenderStarted() override
  {
    renderNice = ThreadNice(); // called on the render thread
    ++started;
  }
  void RenderEnded() override { ++ended; }
  void InvalidateImage() override {}
  void Trace(const std::string &line) override
  {
    std::lock_guard<std::mutex> lock(m);
    traces.push_back(line);
  }
  bool Traced(const std::string &line)
  {
    std::lock_guard<std::mutex> lock(m);
    return std::find(traces.begin(), traces.end(), line) != traces.end();
  }
  std::mutex m;
  std::vector<std::string> progress, traces;
  std::atomic<int> started{0}, ended{0};
  std::atomic<int> renderNice{-100};
};

std::string F32s(std::initializer_list<float> values)
{
  std::string out(values.size() * 4, '\0');
  size_t i = 0;
  for (float v : values)
    PutF32(out, 4 * i++, v);
  return out;
}

std::string Viewport(int w, int h)
{
  std::string r(8, '\0');
  PutU32(r, 0, uint32_t(w));
  PutU32(r, 4, uint32_t(h));
  return r;
}

std::string Camera() { return F32s({0, 1, 5, 0, 0, -1, 0, 1, 0, 1, 0.1f, 40}); }

std::string Material(float r, float g, float b, float spec, float transmit, float reflect, std::string file = {})
{
  std::string m(308, '\0');
  PutF32(m, 0, r);
  PutF32(m, 4, g);
  PutF32(m, 8, b);
  PutF32(m, 12, spec);
  PutF32(m, 16, 0.5f);
  PutF32(m, 20, transmit);
  PutF32(m, 24, reflect);
  m.replace(48, file.size(), file);
  return m;
}

std::string Light(float b, float g, float r, bool spot = false, size_t size = 48)
{
  std::string l = F32s({0, 3, 0, b, g, r, 0.1f, spot ? 1.f : 0.f, 0, 0, -1, 0});
  l.resize(size, '\0');
  return l;
}

// Triangle records of the given corners, normals up.
std::string UpFacingTriangles(std::initializer_list<std::array<float, 3>> corners)
{
  std::string t;
  for (const auto &p : corners) {
    std::string v(16, '\0');
    PutF32(v, 0, p[0]);
    PutF32(v, 4, p[1]);
    PutF32(v, 8, p[2]);
    PutU32(v, 12, PackNormal(0, 1, 0));
    t += v;
  }
  return t;
}

// A floor quad as two triangles.
std::string Floor() { return UpFacingTriangles({{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, -2}, {2, 0, 2}, {-2, 0, 2}}); }

class PhotonReceiver : public ::testing::Test {
protected:
  void SetUp() override
  {
    dir = mdlt::testing::MakeTempDir("photon-rt");
    iniPath = (dir / "RT.INI").string();
    Write("[renderer]\ntrace_mode=1\nvp_use=0\nrenderer=0\npass_ao=3\nmax_frame=4\n");
  }
  void Write(const std::string &text)
  {
    std::ofstream(iniPath) << text;
    ini = std::make_unique<cRtIni>(iniPath);
    rt.reset();
    rt = std::make_unique<cPhotonRenderer>(host, *ini, (dir / "rndr.jpg").string());
  }
  std::string IniText()
  {
    std::ifstream in(iniPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Send(uint32_t code, const std::string &data = {}) { rt->OnCopyDataScene(code, data); }
  void Scene()
  {
    Send(kInit, F32s({0, 1, 0}));
    Send(kViewport, Viewport(24, 16));
    Send(kCamera, Camera());
    Send(kMaterial, Material(1, 1, 1, 0, 0, 0));
    Send(kTriangles, Floor());
    Send(kLight, Light(0.001f, 0.001f, 0.001f));
  }
  std::filesystem::path dir;
  std::string iniPath;
  cFakeHost host;
  std::unique_ptr<cRtIni> ini;
  std::unique_ptr<cPhotonRenderer> rt;
};

TEST_F(PhotonReceiver, SizeErrorsAndUnknownCodesLatchUntilTheNextInit)
{
  struct Case {
    uint32_t code;
    std::string data;
    bool latches;
  } cases[] = {
      {113, "", true},
      {kMaterial, std::string(300, '\0'), true},
      {kViewport, Viewport(0, 100), true},    // outside 1..8192
      {kViewport, Viewport(9000, 100), true},
      {kViewport, "1234567", true},
      {kCamera, std::string(44, '\0'), true},
      {kLight, Light(1, 1, 1, false, 44), true},
      {kLight, Light(1, 1, 1, false, 60), true},
      {kLight, Light(1, 1, 1, false, 52), false},
      {kTriangles, std::string(40, '\0'), false}, // traced, the scene goes on
      {kTexCoords, std::string(20, '\0'), false},
      {kBackplate, std::string(100, '\0'), true},
      {kMeshVertices, std::string(12, '\0'), false}, // indexed meshes are not built: accepted, ignored
      {kMeshIndices, std::string(12, '\0'), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    Send(kInit, F32s({0, 1, 0}));
    Send(kViewport, Viewport(32, 32));
    ASSERT_FALSE(rt->Latched());
    Send(c.code, c.data);
    EXPECT_EQ(rt->Latched(), c.latches);
  }
  // Latched: 101..111 are dropped, 100 clears.
  Send(113);
  const size_t lights = rt->LightCount();
  Send(kLight, Light(1, 1, 1));
  EXPECT_EQ(rt->LightCount(), lights);
  Send(kInit, F32s({0, 2, 0}));
  EXPECT_FALSE(rt->Latched());
  EXPECT_EQ(rt->Units(), 2);
  Send(kInit, F32s({0, 4.2e32f, 0})); // no int holds it
  EXPECT_EQ(rt->Units(), 1);
  Send(kInit, F32s({0, NAN, 0}));
  EXPECT_EQ(rt->Units(), 1);
  EXPECT_TRUE(host.Traced("Invalid export code\n"));
  EXPECT_TRUE(host.Traced("Error size triangles data\n"));
  EXPECT_TRUE(host.Traced("Mesh index\n"));
}

TEST_F(PhotonReceiver, GlassFromFivePercentWithThePathTracerAndBlackStaysBlack)
{
  struct Case {
    int renderer;
    float transmit;
    osp::Material::Kind kind;
  } cases[] = {{0, 0.05f, osp::Material::ThinGlass}, {0, 0.049f, osp::Material::Obj}, {1, 0.5f, osp::Material::Obj}};
  for (const Case &c : cases) {
    Write("[renderer]\ntrace_mode=1\nvp_use=0\nrenderer=" + std::to_string(c.renderer) + "\n");
    Send(kInit, F32s({0, 1, 0}));
    Send(kViewport, Viewport(32, 32));
    Send(kMaterial, Material(0, 0, 0, 0, c.transmit, 0)); // black: |c| = 0
    auto *m = dynamic_cast<osp::Material *>(rt->CurrentMaterial());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, c.kind) << c.transmit;
    if (m->kind == osp::Material::ThinGlass) {
      EXPECT_EQ(m->attenuationColor.x, 0.f);
      EXPECT_FALSE(std::isnan(m->attenuationColor.y));
    }
  }
  // White, specular 0.2: Kd 1/1.2, Ks 0.2/1.2; the colour reaches the engine reversed.
  Send(kMaterial, Material(1, 0.5f, 0.25f, 0.2f, 0, 0));
  auto *m = dynamic_cast<osp::Material *>(rt->CurrentMaterial());
  EXPECT_NEAR(m->kd.x, 0.25f / 1.2f, 1e-5);
  EXPECT_NEAR(m->kd.z, 1.f / 1.2f, 1e-5);
  EXPECT_NEAR(m->ks.z, 0.2f / 1.2f, 1e-5);
  // A name filling its 260 bytes without an end is not used.
  std::string bad = Material(1, 1, 1, 0, 0, 0);
  std::fill(bad.begin() + 48, bad.end(), 'x');
  Send(kMaterial, bad);
  EXPECT_TRUE(host.Traced("Error material texture name without its end\n"));
  EXPECT_FALSE(rt->Latched());
}

TEST_F(PhotonReceiver, LightsScaleByKLightAndUnits)
{
  Write("[renderer]\nvp_use=0\nkLight=100\n");
  for (int units : {1, 2}) {
    Send(kInit, F32s({0, float(units), 0}));
    Send(kViewport, Viewport(32, 32));
    Send(kLight, Light(0.3f, 0.4f, 0, true));
    Send(kLight, Light(0, 0, 0));
    ASSERT_EQ(rt->LightCount(), 2u);
    auto *spot = dynamic_cast<osp::Light *>(rt->LightAt(0));
    auto *black = dynamic_cast<osp::Light *>(rt->LightAt(1));
    EXPECT_EQ(spot->kind, osp::Light::Spot);
    const float k = units > 1 ? 1000.f : 100.f;
    EXPECT_NEAR(spot->radiance.x, 0.3f * k, 1e-3); // blue first, as received
    EXPECT_NEAR(spot->radiance.y, 0.4f * k, 1e-3);
    EXPECT_EQ(black->radiance.x, 0.f); // intensity 0, no NaN
    EXPECT_FALSE(std::isnan(black->radiance.y));
  }
}

TEST_F(PhotonReceiver, RenderRunsToItsFrameLimitSavesThePictureAndReleasesTheScene)
{
  struct Case {
    int renderer;
    const char *limit;
  } cases[] = {{1, "/ 3"}, {0, "/ 4"}};
  for (const Case &c : cases) {
    Write("[renderer]\ntrace_mode=1\nvp_use=0\npass_ao=3\nmax_frame=4\nvariance_min=0\nrenderer=" +
          std::to_string(c.renderer) + "\n");
    std::filesystem::remove(dir / "rndr.jpg");
    Scene();
    Send(kRender);
    EXPECT_TRUE(rt->Latched());
    rt->Join();
    EXPECT_EQ(rt->FramesRendered(), c.renderer ? 3 : 4);
    ASSERT_FALSE(host.progress.empty());
    EXPECT_NE(host.progress.back().find(c.limit), std::string::npos) << host.progress.back();
    EXPECT_NE(host.progress.back().find(", COMPLETED - saved file RNDR.JPG"), std::string::npos);
    EXPECT_EQ(rt->Model(), nullptr);
    DibImage saved;
    ASSERT_TRUE(saved.Load((dir / "rndr.jpg").string()));
    EXPECT_EQ(saved.width, 24);
    EXPECT_EQ(saved.height, 16);
    for (const auto &e : std::filesystem::directory_iterator(dir)) // no temporary left beside it
      EXPECT_TRUE(e.path().filename() == "rndr.jpg" || e.path().filename().string().find("RT.INI") != std::string::npos)
          << e.path();
  }
}

// The studio's lit render's scene by hand: a grey floor (0.8) under one light 2.66 above it, in
// millimetres (kLight × 10). The radiance at the light's foot is Kd·I/(π·h²) = 0.8 × 5 /
// (π × 2.66²) = 0.18, the tone curve's fixed point, shown as sRGB(0.18) = 118 like the lit render.
TEST_F(PhotonReceiver, TheLightsFootShowsTheHandComputedRadiance)
{
  for (const char *renderer : {"0", "1"}) { // the path tracer and Fast AO
    SCOPED_TRACE(renderer);
    Write(std::string("[renderer]\nvp_use=0\nrenderer=") + renderer +
          "\npass_ao=1\nmax_frame=1\nkLight=1\nambient=0\nambient_ao=0\nnToneMapper=3\n");
    Send(kInit, F32s({0, 2, 0}));
    Send(kViewport, Viewport(24, 16));
    Send(kCamera, F32s({0, 5, 0, 0, -1, 0, 0, 0, -1, 1.5f, 0.1f, 20}));
    Send(kMaterial, Material(0.8f, 0.8f, 0.8f, 0, 0, 0));
    Send(kTriangles, Floor());
    Send(kLight, F32s({0, 2.66f, 0, 0.5f, 0.5f, 0.5f, 0.001f, 0, 0, 0, -1, 0}));
    Send(kRender);
    rt->Join();
    std::lock_guard<std::mutex> lock(rt->imageMutex);
    ASSERT_EQ(rt->image.width, 24);
    const uint8_t *foot = &rt->image.pixels[(size_t(8) * 24 + 12) * 4];
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(foot[c], 118, 4) << c;
  }
}

TEST_F(PhotonReceiver, RecordsDuringARenderAreDroppedAndPauseHoldsBetweenFrames)
{
  Write("[renderer]\ntrace_mode=1\nvp_use=0\nrenderer=1\npass_ao=100000\nvariance_min=0\n");
  Scene();
  Send(kRender);
  ASSERT_TRUE(rt->Busy());
  EXPECT_TRUE(rt->TogglePause());
  {
    // Holding the picture's lock keeps the thread from finishing: it copies the picture last.
    std::lock_guard<std::mutex> lock(rt->imageMutex);
    Send(kInit, F32s({0, 1, 0})); // obeyed: clears the latch, stops and wakes the paused thread
    EXPECT_FALSE(rt->Paused());
    Send(kViewport, Viewport(32, 32)); // the thread still uses the scene
    EXPECT_TRUE(host.Traced("Record 101 dropped: a render is running\n"));
    EXPECT_TRUE(rt->Busy());
  }
  rt->Join();
  EXPECT_FALSE(rt->Busy());
  EXPECT_LT(rt->FramesRendered(), 100000);
  EXPECT_TRUE(std::filesystem::exists(dir / "rndr.jpg"));
  EXPECT_EQ(host.started.load(), host.ended.load());
  // No render: Pause only clears the flag.
  EXPECT_FALSE(rt->TogglePause());
}

TEST_F(PhotonReceiver, TheRenderThreadRunsTwoStepsBelowTheProgram)
{
  const int base = ThreadNice();
  if (base > 17)
    GTEST_SKIP() << "already at nice " << base;
  Write("[renderer]\nvp_use=0\nrenderer=1\npass_ao=1\n");
  Scene();
  Send(kRender);
  rt->Join();
  EXPECT_EQ(host.renderNice.load(), base + 2);
  EXPECT_EQ(ThreadNice(), base); // the user-interface thread keeps its own
}

TEST_F(PhotonReceiver, AVarianceLimitNoIntHoldsRendersToItsEnd)
{
  struct Case {
    const char *value, *shown;
  } cases[] = {{"1e30", "/ 21474836.47"}, {"-1e30", "/ -21474836.48"}, {"nan", "/ 0.00"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    Write(std::string("[renderer]\nvp_use=0\nrenderer=1\npass_ao=2\nvariance_min=") + c.value + "\n");
    host.progress.clear();
    Scene();
    Send(kRender);
    rt->Join();
    ASSERT_FALSE(host.progress.empty());
    EXPECT_NE(host.progress.back().find(c.shown), std::string::npos) << host.progress.back();
    EXPECT_NE(host.progress.back().find(", COMPLETED - saved file RNDR.JPG"), std::string::npos);
  }
}

TEST_F(PhotonReceiver, AFailedWriteEndsCompletedWithTheFailureAndLeavesNoTemporary)
{
  // A folder that does not exist, and a folder where the picture should be (the temporary file
  // could be written but not renamed over it).
  std::filesystem::create_directories(dir / "taken" / "rndr.jpg");
  for (const std::filesystem::path &target : {dir / "missing" / "rndr.jpg", dir / "taken" / "rndr.jpg"}) {
    SCOPED_TRACE(target.string());
    Write("[renderer]\nvp_use=0\nrenderer=1\npass_ao=1\n");
    rt.reset();
    rt = std::make_unique<cPhotonRenderer>(host, *ini, target.string());
    host.progress.clear();
    Scene();
    Send(kRender);
    rt->Join();
    ASSERT_FALSE(host.progress.empty());
    EXPECT_NE(host.progress.back().find(", COMPLETED - cannot write RNDR.JPG"), std::string::npos)
        << host.progress.back();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::vector<std::string> left;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir / "taken"))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"rndr.jpg"});
}

TEST_F(PhotonReceiver, SettingsDefaultsRangesAndWriteBack)
{
  std::filesystem::remove(iniPath);
  cRtIni fresh(iniPath);
  cRenderSettings s = LoadRenderSettings(fresh, 2);
  EXPECT_EQ(s.aoDistance, 1000.f);
  EXPECT_TRUE(s.forcedSize);
  const std::string text = IniText();
  for (const char *line : {"trace_mode=0", "ambient=0.5", "maxContribution=1.1", "maxDuration(Minutes)=180",
                           "kLight=50000", "nToneMapper=2", "variance_min=2.5", "max_frame=5000", "pass_ao=8",
                           "renderer=1", "vp_cx=712", "vp_cy=400", "vp_use=1", "disableSleepMode=1"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("aoDistance"), std::string::npos); // not written back
  EXPECT_EQ(text.find("rouletteDepth"), std::string::npos);
  struct Case {
    std::string ini;
    std::function<void(const cRenderSettings &)> check;
  } cases[] = {
      {"maxDuration(Minutes)=0", [](auto &s) { EXPECT_EQ(s.maxDurationMinutes, 180); }},
      {"maxDuration(Minutes)=720", [](auto &s) { EXPECT_EQ(s.maxDurationMinutes, 180); }},
      {"maxDuration(Minutes)=719", [](auto &s) { EXPECT_EQ(s.maxDurationMinutes, 719); }},
      {"vp_cx=32", [](auto &s) { EXPECT_FALSE(s.forcedSize); }},
      {"vp_cx=8191\nvp_cy=33", [](auto &s) { EXPECT_TRUE(s.forcedSize); }},
      {"vp_use=0", [](auto &s) { EXPECT_FALSE(s.forcedSize); }},
      {"ambient=abc", [](auto &s) { EXPECT_EQ(s.ambient, 0.f); }},
      {"kLight=  12.5e2xyz", [](auto &s) { EXPECT_EQ(s.kLight, 1250.f); }},
      {"aoDistance=7", [](auto &s) { EXPECT_EQ(s.aoDistance, 7.f); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ini);
    std::ofstream(iniPath) << "[renderer]\n" << c.ini << "\n";
    cRtIni one(iniPath);
    c.check(LoadRenderSettings(one, 1));
  }
}

TEST_F(PhotonReceiver, PresetNinetyNineReadsAndWritesTheToneMapperSection)
{
  Write("[renderer]\nvp_use=0\nrenderer=1\npass_ao=1\nnToneMapper=99\n[tone_mapper]\ncontrast=3\n");
  Scene();
  Send(kRender);
  rt->Join();
  const std::string text = IniText();
  for (const char *line : {"contrast=3", "shoulder=0.9746", "midIn=0.18", "midOut=0.18", "hdrMax=6.3704", "acesColor=1"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The current section came back: a later key still goes to [renderer].
  EXPECT_EQ(ini->Section(), "renderer");
}

TEST_F(PhotonReceiver, TrianglesTexturesAndTheirCounts)
{
  Write("[renderer]\ntrace_mode=1\nvp_use=0\nrenderer=0\n");
  Send(kInit, F32s({0, 1, 0}));
  Send(kViewport, Viewport(32, 32));
  // A texture file read once and kept; a missing one remembered as missing.
  DibImage tex;
  tex.Create(2, 2);
  ASSERT_TRUE(tex.Save((dir / "t.png").string()));
  Send(kMaterial, Material(1, 1, 1, 0, 0, 0, (dir / "t.png").string()));
  auto *m = dynamic_cast<osp::Material *>(rt->CurrentMaterial());
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->mapKd, nullptr);
  EXPECT_EQ(m->mapKd->width, 2);
  Send(kMaterial, Material(1, 1, 1, 0, 0, 0, (dir / "none.png").string()));
  EXPECT_EQ(dynamic_cast<osp::Material *>(rt->CurrentMaterial())->mapKd, nullptr);
  // 7 vertices: two triangles, the seventh unused; 6 pairs before 9 vertices: no coordinates.
  std::string seven = Floor() + Floor().substr(0, 16);
  Send(kTriangles, seven);
  EXPECT_TRUE(host.Traced("Triangles (7 vertex)\n"));
  Send(kTexCoords, F32s({0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}));
  Send(kTriangles, Floor() + Floor().substr(0, 48));
  EXPECT_TRUE(host.Traced("ERROR: Vertex count != TexCoord count !\n"));
  auto *model = dynamic_cast<osp::Model *>(rt->Model());
  ASSERT_EQ(model->geometries.size(), 2u);
  EXPECT_EQ(model->geometries[0]->indices.size(), 6u);
  EXPECT_TRUE(model->geometries[1]->texcoords.empty());
  EXPECT_NEAR(model->geometries[0]->normals[0].y, 1.f, 0.002f);
  // A fan of 5 vertices: three triangles around the first.
  Send(kTriangleFan, Floor().substr(0, 80));
  ASSERT_EQ(model->geometries.size(), 3u);
  EXPECT_EQ(model->geometries[2]->indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
}

TEST_F(PhotonReceiver, RenderStartClampsRouletteAndContribution)
{
  Write("[renderer]\nvp_use=0\nrenderer=0\nmax_frame=1\nrouletteDepth=12\nmaxContribution=0.5\n");
  Scene();
  Send(kRender);
  rt->Join();
  EXPECT_EQ(rt->Settings().rouletteDepth, 8);
  EXPECT_EQ(rt->Settings().maxContribution, 1.f);
  Write("[renderer]\nvp_use=0\nrenderer=0\nmax_frame=1\nrouletteDepth=0\n");
  Scene();
  Send(kRender);
  rt->Join();
  EXPECT_EQ(rt->Settings().rouletteDepth, 1);
}

} // namespace

#include "GlTestFixture.h"

#include <epoxy/gl.h>

namespace {

// The inverse of a 4x4 matrix (Gauss-Jordan with the largest pivot); false when singular.
bool InvertViewMatrix(const double in[16], double out[16])
{
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c)
      a[r][c] = c < 4 ? in[4 * r + c] : (c - 4 == r ? 1 : 0);
  for (int c = 0; c < 4; ++c) {
    int best = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[best][c]))
        best = r;
    if (std::fabs(a[best][c]) < 1e-12)
      return false;
    std::swap(a[c], a[best]);
    const double p = a[c][c];
    for (double &v : a[c])
      v /= p;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k)
          a[r][k] -= f * a[c][k];
      }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[4 * r + c] = a[r][c + 4];
  return true;
}

struct SquareExtent {
  int left = 1 << 20, right = -1, bottom = 1 << 20, top = -1;
};

// The photon renderer against OpenGL itself: the same matrices, the same floor square, red on
// white in OpenGL and red on black in the renderer, in a 64 x 64 view.
class PhotonView : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    dir = mdlt::testing::MakeTempDir("photon-view");
    // The image writers loaded on this thread, not first by the render thread: a plugin whose
    // objects belong to an ended thread is freed twice when the test program exits.
    DibImage warm;
    ASSERT_TRUE(warm.Create(1, 1));
    ASSERT_TRUE(warm.Save((dir / "warm.jpg").string()));
    iniPath = (dir / "RT.INI").string();
    std::ofstream(iniPath) << "[renderer]\nvp_use=0\nrenderer=1\npass_ao=1\nmax_frame=1\nambient=1\nambient_ao=1\n";
    ini = std::make_unique<cRtIni>(iniPath);
    rt = std::make_unique<cPhotonRenderer>(host, *ini, (dir / "rndr.jpg").string());
  }
  void TearDown() override
  {
    rt.reset();
    GlTestFixture::TearDown();
  }
  // The square from (-1, 0, -1) to (1, 0, 1) drawn by OpenGL through the current matrices.
  SquareExtent OpenGlSquare(int width = 64, int height = 64)
  {
    glViewport(0, 0, width, height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(-1, 0, -1), glVertex3f(1, 0, -1), glVertex3f(1, 0, 1), glVertex3f(-1, 0, 1);
    glEnd();
    glFinish();
    Capture();
    SquareExtent e;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const auto p = Pixel(x, y);
        if (p[0] > p[1] + 80)
          Grow(e, x, y);
      }
    return e;
  }
  // The view record of the current matrices: the inverse of model-view x projection.
  std::string ViewRecord()
  {
    float mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    double clip[16] = {}, inverse[16];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
          clip[4 * r + c] += double(mv[4 * r + k]) * pr[4 * k + c];
    EXPECT_TRUE(InvertViewMatrix(clip, inverse));
    float f[16];
    for (int i = 0; i < 16; ++i)
      f[i] = float(inverse[i]);
    return ViewInverseRecord(f);
  }
  // One scene: (the view record,) init, viewport, `camera`, the square in red, render; the
  // extent of its red pixels.
  SquareExtent RenderedSquare(const std::string &view, const std::string &camera)
  {
    if (!view.empty())
      Send(kViewInverse, view);
    Send(kInit, F32s({0, 1, 0}));
    Send(kViewport, Viewport(64, 64));
    Send(kCamera, camera);
    Send(kMaterial, Material(1, 0, 0, 0, 0, 0));
    Send(kTriangles, UpFacingTriangles({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}));
    Send(kRender);
    rt->Join();
    SquareExtent e;
    std::lock_guard<std::mutex> lock(rt->imageMutex);
    EXPECT_EQ(rt->image.width, rt->Width());
    for (int row = 0; row < rt->image.height; ++row)
      for (int x = 0; x < rt->image.width; ++x) {
        const uint8_t *p = &rt->image.pixels[(size_t(row) * rt->image.width + x) * 4]; // blue, green, red
        if (p[2] > p[1] + 80)
          Grow(e, x, rt->image.height - 1 - row);
      }
    return e;
  }
  static void Grow(SquareExtent &e, int x, int y)
  {
    e.left = std::min(e.left, x), e.right = std::max(e.right, x);
    e.bottom = std::min(e.bottom, y), e.top = std::max(e.top, y);
  }
  void Send(uint32_t code, const std::string &data = {}) { rt->OnCopyDataScene(code, data); }
  std::filesystem::path dir;
  std::string iniPath;
  cFakeHost host;
  std::unique_ptr<cRtIni> ini;
  std::unique_ptr<cPhotonRenderer> rt;
};

::testing::AssertionResult Within2Px(const SquareExtent &a, const SquareExtent &b)
{
  if (std::abs(a.left - b.left) <= 2 && std::abs(a.right - b.right) <= 2 && std::abs(a.bottom - b.bottom) <= 2 &&
      std::abs(a.top - b.top) <= 2)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "x " << a.left << ".." << a.right << ", y " << a.bottom << ".." << a.top
                                       << " against x " << b.left << ".." << b.right << ", y " << b.bottom << ".."
                                       << b.top;
}

// The eye at (0, 3, 4) looking at the origin, the frustum of fovy 40 at near 0.1: the camera
// record of the unpanned view.
const std::string kViewCameraRecord = F32s({0, 3, 4, 0, -0.6f, -0.8f, 0, 0.8f, -0.6f, 1, 0.1f, 40});

void LookAtTheSquare()
{
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotated(36.869897645844, 1, 0, 0); // atan(3/4): the view direction (0, -0.6, -0.8) becomes -z
  glTranslated(0, -3, -4);
}

TEST_F(PhotonView, TheViewRecordShowsTheSquareWhereOpenGlDrawsIt)
{
  const double t = 0.1 * std::tan(20 * 3.14159265358979 / 180);
  struct Case {
    const char *name;
    bool orthographic;
    double panX, panY, zoom; // the pan in half-sizes of the view, after the projection
  } const cases[] = {
      {"perspective", false, 0, 0, 1},
      {"perspective panned", false, 0.45, -0.35, 1},
      {"perspective panned and zoomed", false, -0.3, 0.25, 0.6},
      {"orthographic panned", true, 0.3, 0.4, 1},
      {"orthographic panned and zoomed", true, -0.25, -0.2, 1.6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslated(c.panX, c.panY, 0);
    if (c.orthographic)
      glOrtho(-2.5 * c.zoom, 2.5 * c.zoom, -2.5 * c.zoom, 2.5 * c.zoom, 0.1, 100);
    else
      glFrustum(-t * c.zoom, t * c.zoom, -t * c.zoom, t * c.zoom, 0.1, 100);
    LookAtTheSquare();
    const SquareExtent gl = OpenGlSquare();
    ASSERT_GT(gl.right - gl.left, 8);
    ASSERT_GT(gl.top - gl.bottom, 4);
    const SquareExtent photon = RenderedSquare(ViewRecord(), kViewCameraRecord);
    EXPECT_TRUE(rt->CameraTakesTheView());
    EXPECT_TRUE(Within2Px(photon, gl));
  }
}

// A stream without the view record renders through the camera record as it always did, also after
// a scene that had one; a view record that does not come right before its init is not taken.
TEST_F(PhotonView, WithoutTheViewRecordTheCameraRecordAloneAsBefore)
{
  const double t = 0.1 * std::tan(20 * 3.14159265358979 / 180);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-t, t, -t, t, 0.1, 100);
  LookAtTheSquare();
  const SquareExtent straight = OpenGlSquare();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glTranslated(0.5, 0.3, 0);
  glFrustum(-t, t, -t, t, 0.1, 100);
  const std::string panned = ViewRecord();
  const SquareExtent pannedGl = OpenGlSquare();
  ASSERT_FALSE(Within2Px(straight, pannedGl));

  EXPECT_TRUE(Within2Px(RenderedSquare({}, kViewCameraRecord), straight));
  EXPECT_FALSE(rt->CameraTakesTheView());
  EXPECT_TRUE(Within2Px(RenderedSquare(panned, kViewCameraRecord), pannedGl));
  EXPECT_TRUE(Within2Px(RenderedSquare({}, kViewCameraRecord), straight));
  EXPECT_FALSE(rt->CameraTakesTheView());
  Send(kViewInverse, panned);
  Send(kStop);
  EXPECT_TRUE(Within2Px(RenderedSquare({}, kViewCameraRecord), straight));
  // A record of another size or holding no number is dropped, and the scene goes on.
  std::string broken = panned;
  PutF32(broken, 20, NAN);
  for (const std::string &bad : {panned.substr(0, 60), broken}) {
    EXPECT_TRUE(Within2Px(RenderedSquare(bad, kViewCameraRecord), straight));
    EXPECT_FALSE(rt->CameraTakesTheView());
  }
}

// A forced frame of another shape keeps the view's height and widens it, as the camera record's
// field of view does: the panned view's record in a frame twice as wide shows the square where a
// frustum twice as wide puts it.
TEST_F(PhotonView, AForcedFrameKeepsTheViewsHeight)
{
  std::ofstream(iniPath) << "[renderer]\nvp_use=1\nvp_cx=128\nvp_cy=64\nrenderer=1\npass_ao=1\nmax_frame=1\n"
                            "ambient=1\nambient_ao=1\n";
  ini = std::make_unique<cRtIni>(iniPath);
  rt = std::make_unique<cPhotonRenderer>(host, *ini, (dir / "rndr.jpg").string());
  const double t = 0.1 * std::tan(20 * 3.14159265358979 / 180);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glTranslated(0.3, 0.2, 0);
  glFrustum(-t, t, -t, t, 0.1, 100);
  LookAtTheSquare();
  const std::string view = ViewRecord();
  // The same view in 128 x 64: the pan is in half-sizes of the width, so half of it.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glTranslated(0.15, 0.2, 0);
  glFrustum(-2 * t, 2 * t, -t, t, 0.1, 100);
  LookAtTheSquare();
  const SquareExtent gl = OpenGlSquare(128, 64);
  ASSERT_GT(gl.right - gl.left, 8);
  const SquareExtent photon = RenderedSquare(view, kViewCameraRecord);
  EXPECT_EQ(rt->Width(), 128);
  EXPECT_TRUE(Within2Px(photon, gl));
}

TEST(PhotonProgress, StatusLineFormat)
{
  EXPECT_EQ(FormatProgress(3, 8, 1000, 250, 3723000, ", running..."),
            " Frame 3 / 8, Variance 10.00 / 2.50, Chrono 1:02:03, running... \n");
}

} // namespace

#include "ParametersDialog.h"

namespace {

TEST(RtParameters, RowsReadShownDefaultsAndWriteByKind)
{
  const auto dir = mdlt::testing::MakeTempDir("rt-params");
  const std::string path = (dir / "RT.INI").string();
  std::ofstream(path) << "[renderer]\nambient=-0.25\nmax_frame=-300\ntrace_mode=7\n";
  cRtIni ini(path);
  std::vector<std::string> f = ReadParameterFields(ini);
  ASSERT_EQ(f.size(), 14u);
  EXPECT_EQ(f[0], "0.25");   // absolute value, two decimals
  EXPECT_EQ(f[2], "1.00");   // the shown default of a missing key
  EXPECT_EQ(f[7], "300");    // U: absolute value
  EXPECT_EQ(f[11], "1");     // vp_use's shown default
  EXPECT_EQ(f[12], "1");     // trace_mode 7: checked
  EXPECT_EQ(cRtIni(path).Get("maxContribution"), ""); // opening writes nothing
  f[0] = "abc";              // F not starting with a number: 0
  f[1] = "0.75xyz";
  f[3] = "12 minutes";       // U not a number: the key keeps its value
  f[7] = "4000";
  f[12] = "0";
  WriteParameterFields(ini, f);
  cRtIni back(path);
  EXPECT_EQ(back.Get("ambient"), "0");
  EXPECT_EQ(back.Get("ambient_ao"), "0.75");
  EXPECT_EQ(back.Get("maxDuration(Minutes)"), "");
  EXPECT_EQ(back.Get("max_frame"), "4000");
  EXPECT_EQ(back.Get("trace_mode"), "0");
  EXPECT_EQ(back.Get("vp_use"), "1");
}

} // namespace

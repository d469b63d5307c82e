// The render engine against closed forms: a furnace, a plane under a sphere light, ambient
// occlusion, where each camera puts the corners of the picture, texels, the tone curve, sRGB
// output and the variance estimate.
#include "OspEngine.h"
#include "OspObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

struct Scene {
  OSPModel model = ospNewModel();
  std::vector<OSPLight> lights;
  ~Scene() {
    ospRelease(model);
    for (OSPLight l : lights) ospRelease(l);
  }
  // Triangles with flat normals (no vertex.normal) and optional texture coordinates.
  void add(const std::vector<float>& xyz, const std::vector<int>& index, OSPMaterial material,
           const std::vector<float>& uv = {}) {
    OSPGeometry g = ospNewGeometry("triangles");
    OSPData v = ospNewData(xyz.size() / 3, OSP_FLOAT3, xyz.data());
    OSPData i = ospNewData(index.size() / 3, OSP_INT3, index.data());
    ospSetData(g, "vertex", v);
    ospSetData(g, "index", i);
    if (!uv.empty()) {
      OSPData t = ospNewData(uv.size() / 2, OSP_FLOAT2, uv.data());
      ospSetData(g, "vertex.texcoord", t);
      ospRelease(t);
    }
    if (material) ospSetMaterial(g, material);
    ospCommit(g);
    ospAddGeometry(model, g);
    ospRelease(v);
    ospRelease(i);
    ospRelease(g);
  }
  // The square of side 2·half in the plane y = height, facing up.
  void floor(float half, float height, OSPMaterial material) {
    add({-half, height, -half, half, height, -half, half, height, half, -half, height, half}, {0, 2, 1, 0, 3, 2}, material);
  }
  // A convex sphere with flat facets: no ray leaving it meets it again.
  void sphere(osp::vec3f c, float r, OSPMaterial material) {
    std::vector<float> xyz;
    std::vector<int> index;
    const int nu = 24, nv = 12;
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i < nu; ++i) {
        float th = kPi * j / nv, ph = 2 * kPi * i / nu;
        xyz.insert(xyz.end(), {c.x + r * std::sin(th) * std::cos(ph), c.y + r * std::cos(th), c.z + r * std::sin(th) * std::sin(ph)});
      }
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        int a = j * nu + i, b = j * nu + (i + 1) % nu, d = a + nu, e = b + nu;
        index.insert(index.end(), {a, b, e, a, e, d});
      }
    add(xyz, index, material);
  }
  OSPLight light(const char* type) {
    OSPLight l = ospNewLight3(type);
    lights.push_back(l);
    return l;
  }
  void commit() { ospCommit(model); }
  // A path-traced ball of colour kd on a floor of the same, committed.
  void ballOnFloor(osp::vec3f kd, osp::vec3f centre, float radius);
  // A sphere light and an ambient light.
  void sphereAndAmbient(osp::vec3f at, float radius, float intensity, float ambient) {
    OSPLight l = light("sphere");
    ospSetVec3f(l, "position", at);
    ospSet1f(l, "radius", radius);
    ospSet1f(l, "intensity", intensity);
    ospCommit(l);
    OSPLight a = light("ambient");
    ospSet1f(a, "intensity", ambient);
    ospCommit(a);
  }
};

OSPMaterial Lambert(const char* renderer, osp::vec3f kd) {
  OSPMaterial m = ospNewMaterial2(renderer, "OBJMaterial");
  ospSetVec3f(m, "Kd", kd);
  ospCommit(m);
  return m;
}

void Scene::ballOnFloor(osp::vec3f kd, osp::vec3f centre, float radius) {
  OSPMaterial m = Lambert("pathtracer", kd);
  floor(20.f, 0.f, m);
  sphere(centre, radius, m);
  ospRelease(m);
  commit();
}

struct Render {
  OSPRenderer renderer;
  OSPCamera camera;
  OSPFrameBuffer fb;
  int w, h;
  Render(const char* type, Scene& scene, OSPCamera cam, int width, int height,
         OSPFrameBufferFormat format = OSP_FB_RGBA32F)
      : renderer(ospNewRenderer(type)), camera(cam), w(width), h(height) {
    OSPData lights = ospNewData(scene.lights.size(), OSP_LIGHT, scene.lights.data());
    ospSetData(renderer, "lights", lights);
    ospRelease(lights);
    ospSetObject(renderer, "model", scene.model);
    ospSetObject(renderer, "camera", camera);
    ospSet1f(renderer, "epsilon", 1e-4f);
    ospSet1f(renderer, "minContribution", 0.f);
    ospSet1i(renderer, "rouletteDepth", 20);
    fb = ospNewFrameBuffer({w, h}, format, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
  }
  ~Render() {
    ospRelease(renderer);
    ospRelease(camera);
    ospRelease(fb);
  }
  float frames(int n) {
    ospCommit(renderer);
    float e = 0;
    for (int i = 0; i < n; ++i) e = ospRenderFrame(fb, renderer, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
    return e;
  }
  osp::vec4f at(int x, int y) {
    auto* p = static_cast<const osp::vec4f*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
    osp::vec4f v = p[size_t(y) * w + x];
    ospUnmapFrameBuffer(p, fb);
    return v;
  }
};

OSPCamera Camera(const char* type, osp::vec3f pos, osp::vec3f dir, osp::vec3f up, float aspect) {
  OSPCamera c = ospNewCamera(type);
  ospSetVec3f(c, "pos", pos);
  ospSetVec3f(c, "dir", dir);
  ospSetVec3f(c, "up", up);
  ospSet1f(c, "aspect", aspect);
  return c;
}

// Looks straight down on the floor y = 0, showing x and z in [-half, half].
OSPCamera TopView(float half) {
  OSPCamera c = Camera("orthographic", {0, 10, 0}, {0, -1, 0}, {0, 0, -1}, 1.f);
  ospSet1f(c, "height", 2 * half);
  ospCommit(c);
  return c;
}

TEST(OspEngineFurnace, ConvexSphereInAmbientShowsAlbedoTimesRadiance) {
  for (const char* type : {"pathtracer", "scivis"}) {
    SCOPED_TRACE(type);
    Scene scene;
    const float rho = 0.6f, L = 0.7f;
    OSPMaterial m = Lambert(type, {rho, rho * 0.5f, rho * 0.25f});
    scene.sphere({0, 0, 0}, 1.f, m);
    ospRelease(m);
    scene.commit();
    OSPLight amb = scene.light("ambient");
    ospSet3f(amb, "color", 1, 1, 1);
    ospSet1f(amb, "intensity", L);
    ospCommit(amb);
    OSPCamera cam = Camera("perspective", {0, 0, 5}, {0, 0, -1}, {0, 1, 0}, 1.f);
    ospSet1f(cam, "fovy", 40.f);
    ospCommit(cam);
    Render r(type, scene, cam, 32, 32);
    ospSet1i(r.renderer, "aoSamples", 4);
    ospSet3f(r.renderer, "bgColor", L, L, L); // scivis shows bgColor, the path tracer the visible ambient
    r.frames(4);
    osp::vec4f centre = r.at(16, 16), corner = r.at(0, 0);
    EXPECT_NEAR(centre.x, rho * L, 1e-4);
    EXPECT_NEAR(centre.y, rho * 0.5f * L, 1e-4);
    EXPECT_NEAR(centre.z, rho * 0.25f * L, 1e-4); // channels stay where they were
    EXPECT_FLOAT_EQ(centre.w, 1.f);
    EXPECT_NEAR(corner.x, L, 1e-5);
    EXPECT_FLOAT_EQ(corner.w, 0.f);
  }
}

// A deep white recess (a square tube three times as deep as wide, open towards the camera) in a
// uniform environment: every path that leaves it brings L back, however many bounces it took,
// so the recess shows L all over, its far end as its mouth.
TEST(OspEngineFurnace, DeepWhiteRecessShowsTheEnvironmentEverywhere) {
  Scene scene;
  const float L = 0.5f, depth = 3.f;
  OSPMaterial white = Lambert("pathtracer", {1.f, 1.f, 1.f});
  const float h = 0.5f, z = -depth;
  scene.add({-h, -h, z, h, -h, z, h, h, z, -h, h, z}, {0, 1, 2, 0, 2, 3}, white);       // far end
  scene.add({-h, -h, 0, -h, -h, z, -h, h, z, -h, h, 0}, {0, 1, 2, 0, 2, 3}, white);     // left
  scene.add({h, -h, 0, h, -h, z, h, h, z, h, h, 0}, {0, 1, 2, 0, 2, 3}, white);         // right
  scene.add({-h, -h, 0, h, -h, 0, h, -h, z, -h, -h, z}, {0, 1, 2, 0, 2, 3}, white);     // floor
  scene.add({-h, h, 0, h, h, 0, h, h, z, -h, h, z}, {0, 1, 2, 0, 2, 3}, white);         // roof
  ospRelease(white);
  scene.commit();
  OSPLight amb = scene.light("ambient");
  ospSet3f(amb, "color", 1, 1, 1);
  ospSet1f(amb, "intensity", L);
  ospSet1i(amb, "isVisible", 1);
  ospCommit(amb);
  OSPCamera cam = Camera("orthographic", {0, 0, 10}, {0, 0, -1}, {0, 1, 0}, 1.f);
  ospSet1f(cam, "height", 0.9f);
  ospCommit(cam);
  const int n = 12;
  Render r("pathtracer", scene, cam, n, n);
  ospSet1i(r.renderer, "rouletteDepth", 5);
  r.frames(64);
  double sum = 0, lowest = 1e9;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float v = r.at(x, y).x;
      sum += v;
      lowest = std::min(lowest, double(v));
    }
  EXPECT_NEAR(sum / (n * n), L, 0.01f * L);
  EXPECT_GT(lowest, 0.9 * L) << "the far end is as bright as the mouth";
}

TEST(OspEngineSphereLight, PlaneIrradianceFollowsTheInverseCubeLaw) {
  for (const char* type : {"pathtracer", "scivis"}) {
    SCOPED_TRACE(type);
    Scene scene;
    const float rho = 0.8f, I = 20.f, h = 2.f;
    OSPMaterial m = Lambert(type, {rho, rho, rho});
    scene.floor(50.f, 0.f, m);
    ospRelease(m);
    scene.commit();
    OSPLight l = scene.light("sphere");
    ospSet3f(l, "position", 0, h, 0);
    ospSet1f(l, "radius", 0.05f);
    ospSet1f(l, "intensity", I);
    ospSet3f(l, "color", 1, 1, 1);
    ospSet1i(l, "isVisible", 0);
    ospCommit(l);
    const int n = 64;
    const float half = 3.f;
    Render r(type, scene, TopView(half), n, n);
    ospSet1i(r.renderer, "shadowsEnabled", 1);
    r.frames(16);
    for (auto [px, py] : {std::pair{32, 32}, {40, 32}, {50, 40}, {60, 60}, {3, 10}}) {
      float x = -half + 2 * half * (px + 0.5f) / n, z = half - 2 * half * (py + 0.5f) / n;
      float r2 = x * x + z * z;
      float expected = rho * I * h / (kPi * std::pow(h * h + r2, 1.5f));
      EXPECT_NEAR(r.at(px, py).x, expected, 0.02f * expected) << px << "," << py;
    }
  }
}

// A small sphere far away fills a cone a thousandth wide: its samples fill the cone (not a few
// rings, as 1 - z² rounded in floats gave), half of them within α/√2 of its centre, each
// carries I/d² to the point and ends on the sphere's near side.
TEST(OspEngineSphereLight, ASmallFarSphereIsSampledAllOverItsCone) {
  OSPLight l = ospNewLight3("sphere");
  ospSet3f(l, "position", 0, 1000, 0);
  ospSet1f(l, "radius", 1.f);
  ospSet1f(l, "intensity", 5.f);
  ospCommit(l);
  const auto* light = dynamic_cast<const osp::Light*>(l);
  ASSERT_NE(light, nullptr);
  osp::Random rng{3, 4, 5};
  const double alpha = std::asin(1.0 / 1000.0);
  std::vector<float> sines;
  int inner = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    osp::vec3f wi, weight;
    float distance;
    ASSERT_TRUE(light->sample({0, 0, 0}, rng, wi, distance, weight));
    const float sine = osp::length(osp::cross(wi, {0, 1, 0}));
    ASSERT_LE(sine, alpha * 1.001);
    EXPECT_NEAR(weight.x, 5.0 / 1e6, 5e-9);
    EXPECT_GE(distance, 998.99f); // the sphere's near side, 999 on its axis, up to 1000 at its rim
    EXPECT_LE(distance, 1000.01f);
    sines.push_back(sine);
    inner += sine < alpha / std::sqrt(2.0);
  }
  std::sort(sines.begin(), sines.end());
  const auto distinct = std::unique(sines.begin(), sines.end()) - sines.begin();
  EXPECT_GT(distinct, n / 4);
  EXPECT_NEAR(double(inner) / n, 0.5, 0.02);
  ospRelease(l);
}

// A studio material's terms: the diffuse term is its colour, scaled down only when diffuse,
// specular and transmission together pass 1; a grey floor under a sphere light then shows
// Kd·I/(π·h²) at the light's foot, also for a light far smaller than its distance.
TEST(OspEngineMaterial, StudioColourIsTheDiffuseAlbedo) {
  struct Case {
    float c[3], specular, reflection, transmission;
    float kd[3], ks[3];
  } const cases[] = {
      {{0.8f, 0.8f, 0.8f}, 0, 0, 0, {0.8f, 0.8f, 0.8f}, {0, 0, 0}},
      {{0.9f, 0.1f, 0.2f}, 0.1f, 0, 0, {0.9f, 0.1f, 0.2f}, {0.09f, 0.01f, 0.02f}},
      {{1, 1, 1}, 0.2f, 0, 0, {1 / 1.2f, 1 / 1.2f, 1 / 1.2f}, {0.2f / 1.2f, 0.2f / 1.2f, 0.2f / 1.2f}},
      {{0.8f, 0.4f, 0.2f}, 0.3f, 0.2f, 0, {0.8f / 1.3f, 0.4f / 1.3f, 0.2f / 1.3f}, {0.4f / 1.3f, 0.2f / 1.3f, 0.1f / 1.3f}},
      {{0.6f, 0.6f, 0.3f}, 0, 0, 0.6f, {0.5f, 0.5f, 0.25f}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c[0] << " " << c.specular << " " << c.transmission);
    OSPMaterial m = ospNewMaterial2("pathtracer", "OBJMaterial");
    osp::FillObjMaterialTerms(m, c.c, c.specular, 0.5f, c.transmission, c.reflection, nullptr);
    ospCommit(m);
    auto* obj = dynamic_cast<osp::Material*>(m);
    ASSERT_NE(obj, nullptr);
    EXPECT_NEAR(obj->kd.x, c.kd[0], 1e-5);
    EXPECT_NEAR(obj->kd.y, c.kd[1], 1e-5);
    EXPECT_NEAR(obj->kd.z, c.kd[2], 1e-5);
    EXPECT_NEAR(obj->ks.x, c.ks[0], 1e-5);
    EXPECT_NEAR(obj->ks.z, c.ks[2], 1e-5);
    ospRelease(m);
  }
  for (const char* type : {"pathtracer", "scivis"}) {
    SCOPED_TRACE(type);
    Scene scene;
    OSPMaterial m = ospNewMaterial2(type, "OBJMaterial");
    const float grey[3] = {0.8f, 0.8f, 0.8f};
    osp::FillObjMaterialTerms(m, grey, 0, 0, 0, 0, nullptr);
    ospCommit(m);
    scene.floor(50.f, 0.f, m);
    ospRelease(m);
    scene.commit();
    const float I = 10.f, h = 2.f;
    OSPLight l = scene.light("sphere");
    ospSet3f(l, "position", 0, h, 0);
    ospSet1f(l, "radius", 0.001f); // small against its height: its solid angle 2.5e-7 of a sphere's
    ospSet1f(l, "intensity", I);
    ospSet1i(l, "isVisible", 0);
    ospCommit(l);
    Render r(type, scene, TopView(0.5f), 16, 16);
    r.frames(8);
    EXPECT_NEAR(r.at(8, 8).x, 0.8f * I / (kPi * h * h), 0.01f) << "0.199 by hand; 0.159 for a squared colour";
  }
}

TEST(OspEngineSciVis, AmbientOcclusionCountsBlockersWithinTheDistance) {
  // An open plane shows Kd·L; a wide roof 0.5 above it blocks every occlusion ray that reaches it
  // (aoDistance 100) and none that stops short (aoDistance 0.4); a clear roof blocks only when
  // transparency is not taken into account.
  struct Case {
    bool roof;
    float distance;
    bool transparency;
    float open;
  } cases[] = {{false, 10.f, false, 1.f}, {true, 0.4f, false, 1.f}, {true, 100.f, false, 0.f}, {true, 100.f, true, 1.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roof << " " << c.distance << " " << c.transparency);
    Scene scene;
    const float rho = 0.5f, L = 0.8f;
    OSPMaterial m = Lambert("scivis", {rho, rho, rho});
    scene.floor(10.f, 0.f, m);
    ospRelease(m);
    if (c.roof) {
      OSPMaterial clear = ospNewMaterial2("scivis", "OBJMaterial");
      ospSet1f(clear, "d", 0.f);
      ospSet3f(clear, "Tf", 1, 1, 1);
      ospCommit(clear);
      scene.floor(1000.f, 0.5f, clear);
      ospRelease(clear);
    }
    scene.commit();
    OSPLight amb = scene.light("ambient");
    ospSet1f(amb, "intensity", L);
    ospCommit(amb);
    Render r("scivis", scene, TopView(1.f), 8, 8);
    ospSet1i(r.renderer, "aoSamples", 16);
    ospSet1f(r.renderer, "aoDistance", c.distance);
    ospSet1i(r.renderer, "aoTransparencyEnabled", c.transparency);
    r.frames(2);
    EXPECT_NEAR(r.at(4, 4).x, rho * L * c.open, 1e-3);
  }
}

osp::Param V3(float x, float y, float z) {
  osp::Param p;
  p.kind = osp::Param::Vec3f;
  p.f[0] = x, p.f[1] = y, p.f[2] = z;
  return p;
}
osp::Param F1(float v) {
  osp::Param p;
  p.kind = osp::Param::Float;
  p.f[0] = v;
  return p;
}
osp::Param I1(int v) {
  osp::Param p;
  p.kind = osp::Param::Int;
  p.i[0] = v;
  return p;
}

TEST(OspEngineCamera, CornersLieWhereEachCameraPutsThem) {
  auto check = [](osp::vec3f a, osp::vec3f b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
  };
  osp::vec3f o, d;
  float tn;
  // Perspective, fovy 90, aspect 2, looking down -z: the lower-left corner is dir - 2·right - up.
  osp::Camera p;
  p.kind = osp::Camera::Perspective;
  p.setParam("dir", V3(0, 0, -1));
  p.setParam("fovy", F1(90.f));
  p.setParam("aspect", F1(2.f));
  p.setParam("pos", V3(1, 2, 3));
  p.commit();
  p.ray(0, 0, o, d, tn);
  check(o, {1, 2, 3});
  check(d, osp::normalize({-2, -1, -1}));
  p.ray(1, 1, o, d, tn);
  check(d, osp::normalize({2, 1, -1}));
  // Architectural with a tilted up: the image plane stays parallel to up.
  p.setParam("up", V3(0, 1, 1));
  p.setParam("architectural", I1(1));
  p.commit();
  p.ray(0.5f, 1.f, o, d, tn);
  check(d, osp::normalize(osp::vec3f{0, 0, -1} + osp::normalize({0, 1, 1})));
  // Orthographic, height 4, aspect 2: origins spread 8 × 4 about pos, all looking along dir.
  osp::Camera q;
  q.kind = osp::Camera::Orthographic;
  q.setParam("height", F1(4.f));
  q.setParam("aspect", F1(2.f));
  q.commit();
  q.ray(0, 0, o, d, tn);
  check(o, {-4, -2, 0});
  check(d, {0, 0, -1});
  q.ray(1, 1, o, d, tn);
  check(o, {4, 2, 0});
  // Panoramic: the centre looks along dir, the right quarter to the right, the top straight up,
  // the side edges behind.
  osp::Camera r;
  r.kind = osp::Camera::Panoramic;
  r.commit();
  r.ray(0.5f, 0.5f, o, d, tn);
  check(d, {0, 0, -1});
  r.ray(0.75f, 0.5f, o, d, tn);
  check(d, {1, 0, 0});
  r.ray(0.f, 0.5f, o, d, tn);
  check(d, {0, 0, 1});
  r.ray(0.3f, 1.f, o, d, tn);
  check(d, {0, 1, 0});
}

TEST(OspEngineCamera, UnitSquareFillsTheMiddleOfEachPicture) {
  // A square of side 1 at distance 1 fills the central half of a 90° perspective picture and of an
  // orthographic picture of height 2; pixel (0, 0) is the lower-left corner.
  for (const char* type : {"perspective", "orthographic"}) {
    SCOPED_TRACE(type);
    Scene scene;
    scene.add({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}, {0, 1, 2, 0, 2, 3}, nullptr);
    scene.commit();
    OSPCamera c = Camera(type, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 1.f);
    ospSet1f(c, "fovy", 90.f);
    ospSet1f(c, "height", 2.f);
    ospCommit(c);
    Render r("scivis", scene, c, 64, 64);
    r.frames(1);
    EXPECT_EQ(r.at(15, 15).w, 0.f);
    EXPECT_EQ(r.at(16, 16).w, 1.f);
    EXPECT_EQ(r.at(47, 47).w, 1.f);
    EXPECT_EQ(r.at(48, 48).w, 0.f);
    EXPECT_EQ(r.at(16, 47).w, 1.f);
  }
}

// With "clipInverse" a camera shows what that projection shows: an orthographic window from x 0
// to 2 (off the camera's axis) puts the square of side 1 around the origin in the left quarter of
// the picture; a matrix that maps nothing leaves the camera's own rays.
TEST(OspEngineCamera, TheInverseOfAViewsProjectionPlacesTheRays) {
  // Row vectors, OpenGL's order: world = x·m[0..3] + y·m[4..7] + z·m[8..11] + m[12..15] for the
  // normalised point (x, y, z); glOrtho(0, 2, -1, 1, 0.5, 10) after a step of 1 back along z.
  const float offAxis[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -4.75f, 0, 1, 0, -4.25f, 1};
  const float nothing[16] = {};
  struct Case {
    const float* m;
    int inside, outside; // a column inside the square, one outside it (row 32)
  } const cases[] = {{offAxis, 8, 20}, {nothing, 40, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inside);
    Scene scene;
    scene.add({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}, {0, 1, 2, 0, 2, 3}, nullptr);
    scene.commit();
    OSPCamera cam = Camera("orthographic", {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 1.f);
    ospSet1f(cam, "height", 2.f);
    OSPData m = ospNewData(16, OSP_FLOAT, c.m);
    ospCommit(m);
    ospSetData(cam, "clipInverse", m);
    ospRelease(m);
    ospCommit(cam);
    Render r("scivis", scene, cam, 64, 64);
    r.frames(1);
    EXPECT_EQ(r.at(c.inside, 32).w, 1.f);
    EXPECT_EQ(r.at(c.outside, 32).w, 0.f);
    EXPECT_EQ(r.at(c.inside, 8).w, 0.f); // below the square
  }
}

TEST(OspEngineTexture, NearestAndBilinearTexels) {
  const unsigned char px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  OSPData data = ospNewData(sizeof px, OSP_UCHAR, px);
  OSPTexture t = ospNewTexture("texture2d");
  ospSet2i(t, "size", 2, 2);
  ospSet1i(t, "type", OSP_TEXTURE_RGBA8);
  ospSetData(t, "data", data);
  ospSet1i(t, "flags", OSP_TEXTURE_FILTER_NEAREST);
  ospCommit(t);
  auto* tex = dynamic_cast<osp::Texture*>(t);
  ASSERT_NE(tex, nullptr);
  osp::vec4f a = tex->sample(0.1f, 0.1f), b = tex->sample(0.9f, 0.2f), c = tex->sample(0.2f, 0.7f), d = tex->sample(1.6f, -0.3f);
  EXPECT_EQ(a.x, 1.f);
  EXPECT_EQ(b.y, 1.f);
  EXPECT_EQ(c.z, 1.f);
  EXPECT_EQ(d.x + d.y + d.z, 3.f); // wraps to (0.6, 0.7): white
  ospSet1i(t, "flags", OSP_TEXTURE_FILTER_BILINEAR);
  ospCommit(t);
  osp::vec4f m = tex->sample(0.5f, 0.5f); // all four texel centres equally
  EXPECT_NEAR(m.x, 0.5f, 1e-6);
  EXPECT_NEAR(m.y, 0.5f, 1e-6);
  EXPECT_NEAR(m.z, 0.5f, 1e-6);
  osp::vec4f e = tex->sample(0.5f, 0.25f); // halfway between the two texels of row 0
  EXPECT_NEAR(e.x, 0.5f, 1e-6);
  EXPECT_NEAR(e.y, 0.5f, 1e-6);
  EXPECT_NEAR(e.z, 0.f, 1e-6);
  ospRelease(data);

  // Through a render: a textured square under ambient 1 shows its texels, channels unchanged.
  Scene scene;
  OSPMaterial mat = ospNewMaterial2("scivis", "OBJMaterial");
  ospSet3f(mat, "Kd", 1, 1, 1);
  ospSetObject(mat, "map_Kd", t);
  ospSet1i(t, "flags", OSP_TEXTURE_FILTER_NEAREST);
  ospCommit(t);
  ospCommit(mat);
  scene.add({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, {0, 1, 2, 0, 2, 3}, mat, {0, 0, 1, 0, 1, 1, 0, 1});
  ospRelease(mat);
  ospRelease(t);
  scene.commit();
  OSPLight amb = scene.light("ambient");
  ospCommit(amb);
  OSPCamera c2 = Camera("orthographic", {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 1.f);
  ospSet1f(c2, "height", 2.f);
  ospCommit(c2);
  Render r("scivis", scene, c2, 4, 4);
  ospSet1i(r.renderer, "aoSamples", 0);
  r.frames(1);
  osp::vec4f ll = r.at(0, 0), lr = r.at(3, 0), ul = r.at(0, 3);
  EXPECT_FLOAT_EQ(ll.x, 1.f);
  EXPECT_FLOAT_EQ(ll.y + ll.z, 0.f);
  EXPECT_FLOAT_EQ(lr.y, 1.f);
  EXPECT_FLOAT_EQ(ul.z, 1.f);
}

TEST(OspEngineToneMapper, CurvePassesItsPointsAndOutputIsSrgb) {
  struct Preset {
    float contrast;
    bool aces;
  } presets[] = {{1.1759f, false}, {1.8f, true}, {3.0f, false}};
  for (const Preset& p : presets) {
    SCOPED_TRACE(p.contrast);
    OSPPixelOp op = ospNewPixelOp("tonemapper");
    ospSet1f(op, "contrast", p.contrast);
    ospSet1f(op, "shoulder", 0.9746f);
    ospSet1f(op, "midIn", 0.18f);
    ospSet1f(op, "midOut", 0.18f);
    ospSet1f(op, "hdrMax", 6.3704f);
    ospSet1i(op, "acesColor", p.aces);
    ospCommit(op);
    auto* tm = dynamic_cast<osp::PixelOp*>(op);
    EXPECT_NEAR(tm->curve(0.18f), 0.18f, 1e-5);
    EXPECT_NEAR(tm->curve(6.3704f), 1.f, 1e-5);
    EXPECT_EQ(tm->curve(0.f), 0.f);
    float last = 0.f;
    for (float x = 0.01f; x < 6.3f; x *= 1.3f) {
      EXPECT_GT(tm->curve(x), last) << x;
      last = tm->curve(x);
    }
    osp::vec3f grey = tm->apply({0.18f, 0.18f, 0.18f});
    EXPECT_NEAR(grey.x, 0.18f, 1e-4); // the ACES transforms leave grey grey
    EXPECT_NEAR(grey.z, 0.18f, 1e-4);
    ospRelease(op);
  }
  // sRGB output: a background of radiance 0.5 gives byte 188, 0.0031308 the end of the linear
  // segment (byte 10).
  for (auto [L, byte] : {std::pair{0.5f, 188}, {0.0031308f, 10}, {1.0f, 255}, {2.0f, 255}}) {
    Scene scene;
    scene.commit();
    OSPLight amb = scene.light("ambient");
    ospSet1f(amb, "intensity", L);
    ospCommit(amb);
    OSPCamera c = Camera("perspective", {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1.f);
    ospCommit(c);
    Render r("pathtracer", scene, c, 2, 2, OSP_FB_SRGBA);
    r.frames(1);
    auto* bytes = static_cast<const unsigned char*>(ospMapFrameBuffer(r.fb, OSP_FB_COLOR));
    EXPECT_EQ(bytes[0], byte) << L;
    EXPECT_EQ(bytes[3], 0); // background: alpha 0
    ospUnmapFrameBuffer(bytes, r.fb);
  }
}

// The table gives the byte the power gives: at a million values across [0, 1], at every byte's
// first value and the one below it, and outside the range.
TEST(OspEngineToneMapper, SrgbBytesByTableAreThoseOfTheFormula) {
  auto formula = [](float v) { return uint8_t(osp::srgbEncode(v) * 255.f + 0.5f); };
  for (int i = 0; i <= 1000000; ++i) {
    const float v = float(i) / 1000000.f;
    ASSERT_EQ(osp::srgbByte(v), formula(v)) << v;
  }
  for (float v = 1.f; v > 1e-8f; v = std::nextafter(v * 0.999f, 0.f)) {
    ASSERT_EQ(osp::srgbByte(v), formula(v)) << v;
    const float below = std::nextafter(v, 0.f);
    ASSERT_EQ(osp::srgbByte(below), formula(below)) << below;
  }
  for (int k = 1; k < 256; ++k) { // each byte is reached
    float lo = 0.f, hi = 1.f;
    for (int step = 0; step < 40; ++step) {
      const float mid = 0.5f * (lo + hi);
      (formula(mid) >= k ? hi : lo) = mid;
    }
    EXPECT_EQ(osp::srgbByte(hi), formula(hi)) << k;
    EXPECT_EQ(osp::srgbByte(lo), formula(lo)) << k;
  }
  EXPECT_EQ(osp::srgbByte(-0.5f), 0);
  EXPECT_EQ(osp::srgbByte(NAN), 0);
  EXPECT_EQ(osp::srgbByte(0.f), 0);
  EXPECT_EQ(osp::srgbByte(1.f), 255);
  EXPECT_EQ(osp::srgbByte(7.f), 255);
}

TEST(OspEngineVariance, EstimateIsInfiniteFirstFallsWithFramesAndIsZeroWithoutNoise) {
  Scene scene;
  OSPMaterial m = Lambert("pathtracer", {0.7f, 0.7f, 0.7f});
  scene.floor(20.f, 0.f, m);
  ospRelease(m);
  scene.commit();
  scene.sphereAndAmbient({0, 1, 0}, 0.8f, 0.5f, 0.3f);
  Render r("pathtracer", scene, TopView(2.f), 32, 32, OSP_FB_SRGBA);
  ospCommit(r.renderer);
  std::vector<float> e;
  for (int i = 0; i < 64; ++i) e.push_back(ospRenderFrame(r.fb, r.renderer, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE));
  EXPECT_TRUE(std::isinf(e[0]));
  EXPECT_TRUE(std::isnormal(e[1]));
  EXPECT_LT(e[63], e[3] * 0.5f); // ~ 1/√n: 16 times the frames, a quarter of the estimate
  EXPECT_GT(e[63], e[3] * 0.1f);
  // Clearing the accumulation starts the estimate again.
  ospFrameBufferClear(r.fb, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
  EXPECT_TRUE(std::isinf(ospRenderFrame(r.fb, r.renderer, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE)));

  // A picture without noise (a furnace with nothing in it) has estimate 0.
  Scene empty;
  empty.commit();
  OSPLight a2 = empty.light("ambient");
  ospCommit(a2);
  OSPCamera c = Camera("perspective", {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1.f);
  ospCommit(c);
  Render q("pathtracer", empty, c, 4, 4, OSP_FB_SRGBA);
  EXPECT_EQ(q.frames(3), 0.f);
}

// Each pixel draws its own samples: a frame is the same, byte for byte, on one thread, on the
// default count and on a count that does not divide the rows; a device's "numThreads" sets it.
TEST(OspEngineThreads, AFrameIsTheSameOnAnyNumberOfThreads) {
  Scene scene;
  scene.ballOnFloor({0.6f, 0.5f, 0.4f}, {0.f, 0.6f, 0.f}, 0.6f);
  scene.sphereAndAmbient({1, 3, 1}, 0.3f, 8.f, 0.3f);
  std::vector<std::vector<uint8_t>> pictures;
  for (int threads : {1, 0, 5}) {
    OSPDevice dev = ospNewDevice("default");
    ospDeviceSet1i(dev, "numThreads", threads);
    ospDeviceCommit(dev);
    ospSetCurrentDevice(dev);
    ospRelease(dev);
    if (threads > 0) EXPECT_EQ(osp::RenderThreads(), unsigned(threads));
    else EXPECT_GE(osp::RenderThreads(), 1u);
    OSPCamera cam = Camera("perspective", {0, 2, 4}, {0, -0.4f, -1}, {0, 1, 0}, 1.f);
    ospCommit(cam);
    Render r("pathtracer", scene, cam, 37, 29, OSP_FB_SRGBA);
    r.frames(3);
    auto* p = static_cast<const uint8_t*>(ospMapFrameBuffer(r.fb, OSP_FB_COLOR));
    pictures.emplace_back(p, p + 37 * 29 * 4);
    ospUnmapFrameBuffer(p, r.fb);
  }
  ospSetCurrentDevice(nullptr);
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0], pictures[2]);
  int lit = 0;
  for (size_t i = 0; i < pictures[0].size(); i += 4) lit += pictures[0][i] > 40;
  EXPECT_GT(lit, 37 * 29 / 4) << "the picture shows the lit floor";
}

// A frame of one sample a pixel traces its camera rays together: each pixel still shows its own
// sample, the one the renderer gives for that pixel's camera ray and generator alone.
TEST(OspEngineThreads, CameraRaysTracedTogetherGiveEachPixelsOwnSample) {
  Scene scene;
  scene.ballOnFloor({0.2f, 0.7f, 0.3f}, {0.3f, 0.5f, 0.f}, 0.5f);
  scene.sphereAndAmbient({-1, 3, 1}, 0.2f, 6.f, 0.4f);
  OSPCamera cam = Camera("perspective", {0, 1.5f, 3}, {0, -0.4f, -1}, {0, 1, 0}, 1.5f);
  ospCommit(cam);
  const int w = 90, h = 60; // a row longer than one stretch of rays, and not a multiple of it
  Render r("pathtracer", scene, cam, w, h);
  r.frames(1);
  const auto* renderer = dynamic_cast<const osp::Renderer*>(r.renderer);
  ASSERT_NE(renderer, nullptr);
  int differ = 0, hits = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      osp::Random rng{uint32_t(x), uint32_t(y), 0u};
      const float s = (x + rng.uniform()) / float(w), t = (y + rng.uniform()) / float(h);
      const osp::vec4f alone = renderer->sample(s, t, rng), shown = r.at(x, y);
      hits += alone.w > 0.5f;
      const float d = std::max({std::fabs(alone.x - shown.x), std::fabs(alone.y - shown.y),
                                std::fabs(alone.z - shown.z), std::fabs(alone.w - shown.w)});
      differ += !(d <= 1e-4f * std::max(1.f, std::fabs(alone.y)));
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(hits, w * h / 2) << "most camera rays meet the floor or the sphere";
}

// The sampling frame about a unit normal is orthonormal and right-handed everywhere, also at and
// near the pole where its closed form divides by 1 + n.z.
TEST(OspEngineSampling, TheFrameAboutANormalIsOrthonormal) {
  const osp::vec3f normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {1e-4f, 0, -1}, {0, 3e-4f, -1},
                                {0.6f, 0, -0.8f}, {-0.48f, 0.6f, 0.64f}, {0.3f, -0.2f, -0.9f}, {-0.f, 0.f, -1.f}};
  for (osp::vec3f n : normals) {
    n = osp::normalize(n);
    osp::vec3f t, b;
    osp::orthonormalFrame(n, t, b);
    SCOPED_TRACE(std::to_string(n.x) + " " + std::to_string(n.y) + " " + std::to_string(n.z));
    EXPECT_NEAR(osp::length(t), 1.f, 1e-5f);
    EXPECT_NEAR(osp::length(b), 1.f, 1e-5f);
    EXPECT_NEAR(osp::dot(t, n), 0.f, 1e-5f);
    EXPECT_NEAR(osp::dot(b, n), 0.f, 1e-5f);
    EXPECT_NEAR(osp::dot(t, b), 0.f, 1e-5f);
    const osp::vec3f c = osp::cross(t, b);
    EXPECT_NEAR(osp::dot(c, n), 1.f, 1e-5f);
  }
}

// The sampling's cosine and sine of a turn against the library's in double precision, over the
// whole turn and at the quarter turns where its reduction switches.
TEST(OspEngineSampling, CosineAndSineOfATurnAreTheLibrarysWithin2e7) {
  std::vector<float> turns{0.f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0.99999994f};
  for (int i = 0; i < 200000; ++i) turns.push_back(float(i) / 200000.f);
  double worst = 0;
  for (float u : turns) {
    float c, s;
    osp::cosSinOfTurn(u, c, s);
    const double a = 2 * 3.14159265358979323846 * double(u);
    worst = std::max({worst, std::fabs(c - std::cos(a)), std::fabs(s - std::sin(a))});
  }
  EXPECT_LT(worst, 2e-7);
}

std::vector<std::string> g_errors;
void RecordError(OSPError, const char* message) { g_errors.push_back(message); }

TEST(OspEngineDevice, UnknownTypesAndBadDataFailThroughTheErrorFunction) {
  ASSERT_EQ(ospLoadModule("ispc"), 0);
  EXPECT_NE(ospLoadModule("cuda"), 0);
  EXPECT_EQ(ospNewDevice("mpi"), nullptr);
  OSPDevice dev = ospNewDevice("default");
  ASSERT_NE(dev, nullptr);
  ospDeviceSetErrorFunc(dev, RecordError);
  ospDeviceCommit(dev);
  ospSetCurrentDevice(dev);
  EXPECT_EQ(ospDeviceGetLastErrorCode(dev), OSP_NO_ERROR);
  g_errors.clear();
  EXPECT_EQ(ospNewRenderer("raycast"), nullptr);
  EXPECT_EQ(ospNewMaterial2("scivis", "ThinGlass"), nullptr); // glass belongs to the path tracer
  EXPECT_EQ(ospNewCamera("fisheye"), nullptr);
  EXPECT_EQ(ospNewFrameBuffer({0, 10}, OSP_FB_SRGBA, OSP_FB_COLOR), nullptr);
  EXPECT_EQ(g_errors.size(), 4u);
  EXPECT_EQ(ospDeviceGetLastErrorCode(dev), OSP_INVALID_ARGUMENT);
  // Triangle indices beyond the vertices leave the geometry empty instead of reading past them.
  const float xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int idx[] = {0, 1, 7};
  OSPGeometry g = ospNewGeometry("triangles");
  OSPData v = ospNewData(3, OSP_FLOAT3, xyz), i = ospNewData(1, OSP_INT3, idx);
  ospSetData(g, "vertex", v);
  ospSetData(g, "index", i);
  ospCommit(g);
  EXPECT_TRUE(dynamic_cast<osp::Geometry*>(g)->indices.empty());
  EXPECT_EQ(g_errors.size(), 5u);
  ospRelease(v);
  ospRelease(i);
  ospRelease(g);
  // A texture larger than the cap is refused before its texels are made, whatever data it has;
  // one just inside the cap is judged by its data as before.
  const unsigned char px[16] = {};
  OSPData d = ospNewData(sizeof px, OSP_UCHAR, px);
  OSPTexture t = ospNewTexture("texture2d");
  ospSetData(t, "data", d);
  ospSet2i(t, "size", 1 << 14, 1 << 13); // 2^27 texels
  ospCommit(t);
  ASSERT_EQ(g_errors.size(), 6u);
  EXPECT_NE(g_errors.back().find("16384 x 8192 texels exceed the limit"), std::string::npos) << g_errors.back();
  EXPECT_TRUE(dynamic_cast<osp::Texture*>(t)->texels.empty());
  ospSet2i(t, "size", 1 << 13, 1 << 13); // 2^26: at the cap, refused only for its short data
  ospCommit(t);
  ASSERT_EQ(g_errors.size(), 7u);
  EXPECT_NE(g_errors.back().find("size, type or data unusable"), std::string::npos) << g_errors.back();
  ospSet2i(t, "size", 2, 2);
  ospCommit(t);
  EXPECT_EQ(g_errors.size(), 7u);
  EXPECT_EQ(dynamic_cast<osp::Texture*>(t)->texels.size(), 4u);
  ospRelease(t);
  ospRelease(d);
  ospRelease(dev);
  ospShutdown();
}

} // namespace

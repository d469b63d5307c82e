// The photo picture: reflection strength and side codes, shadows present or absent by the light's
// flag, soft shadows that repeat, ground reflection, mirrors (1, 18, the 80/81 limit), stop on Esc
// in any step, render-mix weights, and the state given back after a stop or a throwing draw.
#include "PhotoRender.h"

#include "PictureFixture.h"

#include "AtomTypes.h"
#include "DrawModes.h"
#include "GlBackend.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cFogParam.h"
#include "cColor3D.h"
#include "cGlTrapLit.h"
#include "cIteratorListAux.h"
#include "cVIEW_PARAM3D.h"

#include <QImage>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

cColor3D Material(uint8_t r, uint8_t g, uint8_t b, float reflect = 0, float transmit = 0)
{
  cColor3D m;
  m.r = r, m.g = g, m.b = b, m.a = 255;
  m.SetShininess(0.5f);
  m.SetReflect(reflect);
  m.SetTransmit(transmit);
  return m;
}

// A flat quad with its normal and material, of any element type (polygon, ground).
class cFace : public cAtom3D {
public:
  cFace(int32_t type, std::vector<cVector3D> corners, cVector3D normal, cColor3D material)
      : type(type), corners(std::move(corners)), normal(normal), material(material)
  {
  }
  int32_t TypeId() const override { return type; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  cColor3D *GetColor() override { return &material; }
  void Draw(uint32_t) override
  {
    ++draws;
    if (throwInMode >= 0 && CurrentDrawMode == throwInMode)
      throw std::runtime_error("draw failed");
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this) || corners.size() < 3)
      return;
    trap->SetMaterial(&material, false);
    const float n[3] = {normal.x, normal.y, normal.z};
    trap->Normal(n);
    trap->BeginPolygon();
    for (const cVector3D &p : corners)
      trap->Vertex3d(p.x, p.y, p.z, false);
    trap->End();
  }
  void ExtentPoints(const cMatrix3D *, cBoundBox3D &box) override
  {
    for (const cVector3D &p : corners)
      box.Add(p);
  }
  int32_t type;
  std::vector<cVector3D> corners;
  cVector3D normal;
  cColor3D material;
  int draws = 0;
  int throwInMode = -1;
};

// A light element for the double below.
class cTestLight : public cAtom3D {
public:
  cTestLight(cVector3D position, int32_t flags, float radius) : position(position), flags(flags), radius(radius) {}
  int32_t TypeId() const override { return ATOM_SPOT3D; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  cVector3D position;
  int32_t flags;
  float radius;
};

// Lights, sky, ground and polygons as the solids folder offers them, over the test elements.
class cPhotoLighting : public cSceneLighting {
public:
  bool IsLight(const cAtom &e) const override { return e.TypeId() == ATOM_SPOT3D; }
  bool SetupLight(cAtom &e, int32_t n) override
  {
    auto *light = dynamic_cast<cTestLight *>(&e);
    if (!light)
      return false;
    const float position[4] = {light->position.x, light->position.y, light->position.z, 1};
    const float diffuse[4] = {0.7f, 0.7f, 0.7f, 1};
    glLightfv(GLenum(GL_LIGHT0 + n), GL_POSITION, position);
    glLightfv(GLenum(GL_LIGHT0 + n), GL_DIFFUSE, diffuse);
    glEnable(GLenum(GL_LIGHT0 + n));
    return true;
  }
  int32_t SetupDefaultLights(const cMatrix3D &) override { return 0; }
  bool DrawSky(cAtom &, const cVIEW_PARAM3D &) override { return false; }
  bool PlaceScenery(cAtom &, float, float, float) override { return false; }
  std::vector<cAtom *> DefaultLightElements(const cMatrix3D &) override { return {&defaultLight}; }
  bool LightPosition(const cAtom &e, float out[3]) const override
  {
    auto *light = dynamic_cast<const cTestLight *>(&e);
    if (!light)
      return false;
    out[0] = light->position.x, out[1] = light->position.y, out[2] = light->position.z;
    return true;
  }
  bool LightShadowSource(const cAtom &e, int32_t &flags, float &radius) const override
  {
    auto *light = dynamic_cast<const cTestLight *>(&e);
    if (!light)
      return false;
    flags = light->flags;
    radius = light->radius;
    return true;
  }
  bool MirrorFace(const cAtom &e, int32_t &count, float normal[3], float first[3]) const override
  {
    auto *face = dynamic_cast<const cFace *>(&e);
    if (!face || face->type != ATOM_POLYG3D)
      return false;
    ++faceQueries;
    count = int32_t(face->corners.size());
    normal[0] = face->normal.x, normal[1] = face->normal.y, normal[2] = face->normal.z;
    if (count > 0)
      first[0] = face->corners[0].x, first[1] = face->corners[0].y, first[2] = face->corners[0].z;
    return true;
  }
  bool HidePolygonVertices(cAtom &e) override
  {
    auto *face = dynamic_cast<cFace *>(&e);
    if (!face || hidden.count(face))
      return false;
    hiddenCorners[face].swap(face->corners);
    hidden.insert(face);
    ++hides;
    return true;
  }
  void ShowPolygonVertices(cAtom &e) override
  {
    auto *face = dynamic_cast<cFace *>(&e);
    if (!face || !hidden.count(face))
      return;
    face->corners.swap(hiddenCorners[face]);
    hidden.erase(face);
  }
  cTestLight defaultLight{{0, 5, 10}, 4, 0};
  mutable int faceQueries = 0;
  int hides = 0;
  std::set<cFace *> hidden;
  std::map<cFace *, std::vector<cVector3D>> hiddenCorners;
};

// Stops at the `stopAt`-th Esc poll.
class cStopAt : public cRenderProgress {
public:
  void PassText(RenderWindow, int32_t, int32_t) override { ++texts; }
  void Notify(RenderWindow, mdlt::win::UINT message) override { messages.push_back(message); }
  bool StopRequested() override { return ++polls == stopAt; }
  void WaitCursor(bool on) override { cursorDepth += on ? 1 : -1; }
  int polls = 0, stopAt = -1, texts = 0, cursorDepth = 0;
  std::vector<mdlt::win::UINT> messages;
};

TEST(PhotoRenderTables, ReflectionStrengthAndSideCodes)
{
  struct Case {
    float reflect, transmit, strength;
  };
  // r' = r x max(r, t) / (r + t); k = r' / (r' + 1); the bytes hold multiples of 1/255.
  const Case cases[] = {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, 1.0f / 3}, {0.5f, 0, 0.33245f}, {0.2f, 0.8f, 0.13793f}};
  for (const Case &c : cases) {
    const cColor3D m = Material(0, 0, 0, c.reflect, c.transmit);
    EXPECT_NEAR(ReflectionStrength(&m), c.strength, 2e-4) << c.reflect << " " << c.transmit;
  }
  EXPECT_EQ(ReflectionStrength(nullptr), 0);
  const cColor3D faint = Material(0, 0, 0, 4.0f / 255); // k = 0.0154..., just below 1/64
  EXPECT_LT(ReflectionStrength(&faint), kMinReflection);
  const cColor3D enough = Material(0, 0, 0, 5.0f / 255);
  EXPECT_GE(ReflectionStrength(&enough), kMinReflection);

  cVIEW_PARAM3D camera; // left x > -1, right x < 1, top y < 1, bottom y > -1
  const float planes[4][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}};
  for (int i = 0; i < 4; ++i)
    std::copy(planes[i], planes[i] + 4, camera.planes[i]);
  struct Side {
    float x, y, radius;
    int32_t code;
  };
  const Side sides[] = {{0, 0, 0, 15}, {-3, 0, 0, 14}, {-3, 0, 2.5f, 15}, {-2, 0, 1, 14}, {5, 5, 0, 9}, {0, 0, -1.5f, 0}};
  for (const Side &s : sides) {
    const float p[3] = {s.x, s.y, 0};
    EXPECT_EQ(FrustumSideCode(camera, p, s.radius), s.code) << s.x << "," << s.y << " r " << s.radius;
  }
}

class PhotoRenderTest : public cScenePictureFixture<cPhotoLighting, cStopAt> {
protected:
  void SetUp() override
  {
    cScenePictureFixture::SetUp();
    camera.target[1] = 0.5f;
    camera.distance = 12;
    camera.zoom = 0.028f;
    Matrix3DRotateX(camera.rotation, 0.45);
  }

  // A floor (the ground element), a raised red plate that casts a shadow, and a light above.
  cTestLight *Scene(int32_t lightFlags, float radius, float groundReflect = 0)
  {
    aux->Append(new cFace(ATOM_GROUND3D, {{-6, 0, -6}, {-6, 0, 6}, {6, 0, 6}, {6, 0, -6}}, {0, 1, 0},
                          Material(200, 200, 200, groundReflect)));
    main->Append(new cFace(1000, {{-1, 1.5f, -1}, {-1, 1.5f, 1}, {1, 1.5f, 1}, {1, 1.5f, -1}}, {0, 1, 0},
                           Material(220, 40, 40)));
    main->Append(new cFace(1000, {{-1, 1.5f, 1}, {-1, 0.2f, 1}, {1, 0.2f, 1}, {1, 1.5f, 1}}, {0, 0, 1},
                           Material(40, 160, 40)));
    auto *light = new cTestLight({-2, 6, -1.5f}, lightFlags, radius);
    main->Append(light);
    return light;
  }
  // A vertical mirror polygon at x = `x` facing -x (towards the plate), `size` high.
  cFace *Mirror(float x, float z0, float z1, float reflect = 0.8f)
  {
    auto *m = new cFace(ATOM_POLYG3D, {{x, 0, z0}, {x, 3, z0}, {x, 3, z1}, {x, 0, z1}}, {-1, 0, 0},
                        Material(30, 30, 60, reflect));
    main->Append(m);
    return m;
  }

  // A mirror wall behind the plate from x0 to x1, facing the camera.
  cFace *Wall(float x0, float x1)
  {
    auto *m = new cFace(ATOM_POLYG3D, {{x0, 0, -2.5f}, {x1, 0, -2.5f}, {x1, 3, -2.5f}, {x0, 3, -2.5f}}, {0, 0, 1},
                        Material(30, 30, 60, 0.8f));
    main->Append(m);
    return m;
  }
  static int RedPixels(const std::vector<uint8_t> &p)
  {
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4)
      n += p[i] > p[i + 1] + 50 && p[i] > p[i + 2] + 50;
    return n;
  }

  static bool Grey(const std::array<int, 3> &c) { return std::abs(c[0] - c[1]) < 6 && std::abs(c[1] - c[2]) < 6; }
  // Grey pixels (the floor) darker than `level`: the shadow.
  static int DarkPixels(const std::vector<uint8_t> &p, int level)
  {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        n += Grey(At(p, x, y)) && At(p, x, y)[0] < level;
    return n;
  }
  // The grey levels of the floor.
  static size_t GreyLevels(const std::vector<uint8_t> &p)
  {
    std::set<int> seen;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Grey(At(p, x, y)))
          seen.insert(At(p, x, y)[0]);
    return seen.size();
  }

};

TEST_F(PhotoRenderTest, SceneLightsFromTheWalkOrTheDefaultLights)
{
  ProgramSettings().ambientIntensity = 0.25f;
  auto *a = new cTestLight({1, 2, 3}, 0, 0);
  auto *b = new cTestLight({4, 5, 6}, 4, 0);
  auto *group = new cAtomList;
  group->Append(new cTestLight({0, 0, 0}, 0, 0)); // inside a group: not a light of the walk
  main->Append(a);
  main->Append(group);
  main->Append(b);
  cIteratorListAux walk(main.get(), aux.get());
  glDisable(GL_LIGHTING);
  glEnable(GL_LIGHT5);
  EXPECT_EQ(SetupSceneLights(walk), 2);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(bool(glIsEnabled(GLenum(GL_LIGHT0 + n))), n < 2) << n;
  float ambient[4] = {0, 0, 0, 0};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_FLOAT_EQ(ambient[0], 0.25f);
  EXPECT_FLOAT_EQ(ambient[3], 1.0f);
  // The photo render's list: the same lights in walk order, every OpenGL light off.
  EXPECT_EQ(CollectSceneLights(walk), (std::vector<cAtom *>{a, b}));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  // Without light elements: the default lights.
  cAtomList empty;
  cIteratorListAux none(&empty, nullptr);
  EXPECT_EQ(CollectSceneLights(none), (std::vector<cAtom *>{&lighting.defaultLight}));
}

TEST_F(PhotoRenderTest, ShadowPresentOrAbsentByTheLightsFlag)
{
  cTestLight *light = Scene(0, 0);
  EXPECT_EQ(RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr), 1);
  ExpectPicture("photo_shadow");
  const int shadowed = DarkPixels(Read(), 80);
  light->flags = 4; // lights the base and highlight passes only: no shadow
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  ExpectPicture("photo_no_shadow");
  EXPECT_GT(shadowed, 300);
  EXPECT_LT(DarkPixels(Read(), 80), shadowed / 10);
}

TEST_F(PhotoRenderTest, FogColourCountsOnceOverTheAddedLights)
{
  // A fog so thick that everything drawn takes its colour: the added light passes (a shadowed
  // light, the highlights) must not add that colour again. The background stays white.
  Scene(0, 0);
  cFogParam fog;
  fog.mode = GL_LINEAR;
  fog.start = 0;
  fog.end = 0.001f;
  const std::array<int, 3> colour = {60, 30, 10};
  for (int k = 0; k < 3; ++k)
    fog.colour[k] = uint8_t(colour[k]);
  EXPECT_EQ(RenderMultiPass(main.get(), aux.get(), &fog, camera, 0, nullptr), 1);
  const std::vector<uint8_t> pixels = Read();
  int drawn = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::array<int, 3> c = At(pixels, x, y);
      if (c == std::array<int, 3>{255, 255, 255})
        continue;
      ++drawn;
      for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(c[k], colour[k], 4) << "at " << x << "," << y;
    }
  EXPECT_GT(drawn, kWidth * kHeight / 4);
}

TEST_F(PhotoRenderTest, SoftShadowsRepeatFromRenderToRender)
{
  Scene(0, 0.8f);
  ProgramSettings().renderingQualityMask = 0;
  ProgramSettings().animationAAPasses = 5;
  const int seedBefore = (srand(7), rand());
  EXPECT_EQ(RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0x101, nullptr), 5);
  ExpectPicture("photo_soft");
  const std::vector<uint8_t> first = Read();
  // The process's generator is left alone.
  srand(7);
  EXPECT_EQ(rand(), seedBefore);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0x101, nullptr);
  EXPECT_EQ(Read(), first);
  EXPECT_EQ(AccumPassFraction, 0);
  // A hard shadow differs: the soft one has a penumbra of grey levels.
  main.reset(new cAtomList);
  aux.reset(new cAtomList);
  Scene(0, 0);
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0x101, nullptr);
  EXPECT_GT(GreyLevels(first), GreyLevels(Read()) + 4);
}

TEST_F(PhotoRenderTest, GroundReflectionAndMirrors)
{
  Scene(0, 0, 0.5f);
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  ExpectPicture("photo_ground_reflection");
  // A mirror behind the plate, still off: the quality bit is clear.
  cFace *mirror = Wall(-3, 3);
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  const int redWithout = RedPixels(Read());
  EXPECT_EQ(lighting.hides, 0);

  ProgramSettings().renderingQualityMask = 0x10;
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  ExpectPicture("photo_mirror");
  const int redWith = RedPixels(Read());
  EXPECT_GT(redWith, redWithout + 60); // the plate's reflection
  EXPECT_EQ(lighting.hides, 1);
  EXPECT_TRUE(lighting.hidden.empty());
  EXPECT_EQ(mirror->corners.size(), 4u);

  // 18 mirrors: 16 small ones in a far corner, then the two halves of the wall; those two draw
  // without occlusion queries and still show the plate.
  main.reset(new cAtomList);
  aux.reset(new cAtomList);
  Scene(0, 0, 0.5f);
  for (int i = 0; i < 16; ++i)
    main->Append(new cFace(ATOM_POLYG3D, {{-5.9f, 0, -5.9f + 0.2f * i}, {-5.9f, 0.2f, -5.9f + 0.2f * i},
                                          {-5.9f, 0.2f, -5.7f + 0.2f * i}}, {1, 0, 0}, Material(30, 30, 60, 0.8f)));
  Wall(-3, 0);
  Wall(0, 3);
  lighting.hides = 0;
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  ExpectPicture("photo_18_mirrors");
  EXPECT_EQ(lighting.hides, 18);
  EXPECT_TRUE(lighting.hidden.empty());
  EXPECT_GT(RedPixels(Read()), redWithout + 60);
}

TEST_F(PhotoRenderTest, EightyReflectivePolygonsAreMirrorsEightyOneAreNot)
{
  ProgramSettings().renderingQualityMask = 0x10;
  for (int i = 0; i < 80; ++i)
    Mirror(3, -3 + i * 0.05f, -3 + (i + 1) * 0.05f);
  // Polygons inside a group are neither counted nor mirrored.
  auto *group = new cAtomList;
  for (int i = 0; i < 5; ++i)
    group->Append(new cFace(ATOM_POLYG3D, {{-3, 0, 0}, {-3, 1, 0}, {-3, 1, 1}}, {1, 0, 0}, Material(0, 0, 0, 1)));
  main->Append(group);
  // Nor are polygons that do not reflect.
  main->Append(new cFace(ATOM_POLYG3D, {{-3, 0, 0}, {-3, 1, 0}, {-3, 1, 1}}, {1, 0, 0}, Material(0, 0, 0, 0)));
  cIteratorListAux walk(main.get(), aux.get());
  EXPECT_EQ(CountReflectivePolygons(walk), 80);
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  EXPECT_EQ(lighting.hides, 80);
  Mirror(3, 1, 2);
  lighting.hides = 0;
  lighting.faceQueries = 0;
  RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  EXPECT_EQ(lighting.faceQueries, 0);
  EXPECT_EQ(lighting.hides, 0);
}

TEST_F(PhotoRenderTest, EscInAnyStepStopsTheRenderAndGivesTheStateBack)
{
  Scene(0, 0);
  ProgramSettings().renderingQualityMask = 0x10 | 2; // mirrors, 7 passes
  cFace *mirror = Mirror(2.5f, -2, 2);
  // Polls of one pass: base opaque, base transparent, the light's shadow, the mirror; then one
  // after the accumulation.
  struct Case {
    int stopAt;
    int32_t passes;
  };
  const Case cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {9, 1}, {10, 2}};
  for (const Case &c : cases) {
    progress.polls = 0;
    progress.stopAt = c.stopAt;
    ASSERT_TRUE(SetDrawMode(13, 0));
    EXPECT_EQ(RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0x101, nullptr), c.passes) << c.stopAt;
    EXPECT_EQ(RenderAbortFlag, c.stopAt % 5 != 0) << c.stopAt;
    EXPECT_EQ(CurrentDrawMode, 13);
    EXPECT_EQ(AccumPassFraction, 0);
    EXPECT_TRUE(lighting.hidden.empty());
    EXPECT_EQ(mirror->corners.size(), 4u);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_EQ(progress.cursorDepth, 0);
  }
  progress.stopAt = -1;
}

TEST_F(PhotoRenderTest, AThrowingDrawInTheMirrorPassGivesEverythingBack)
{
  Scene(0, 0);
  ProgramSettings().renderingQualityMask = 0x10 | 2;
  cFace *mirror = Mirror(2.5f, -2, 2);
  auto *bad = new cFace(1000, {{0, 0.1f, 3}, {0, 0.1f, 3.5f}, {0.5f, 0.1f, 3.5f}}, {0, 1, 0}, Material(9, 9, 9));
  bad->throwInMode = 6; // only the mirrored colour pass draws in mode 6
  main->Append(bad);
  ASSERT_TRUE(SetDrawMode(13, 0));
  EXPECT_THROW(RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0x101, nullptr), std::runtime_error);
  EXPECT_EQ(CurrentDrawMode, 13);
  EXPECT_EQ(AccumPassFraction, 0);
  EXPECT_TRUE(lighting.hidden.empty());
  EXPECT_EQ(mirror->corners.size(), 4u);
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
  EXPECT_FALSE(DrawModeObject(6)->fixedAlpha);
  EXPECT_EQ(progress.cursorDepth, 0);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  // The occlusion query the element threw inside is ended: left active, the driver's threads go
  // on counting into it after it is deleted with the context.
  GLint activeQuery = -1;
  glGetQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &activeQuery);
  EXPECT_EQ(activeQuery, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The next render in the context begins and ends its queries without an error.
  bad->throwInMode = -1;
  EXPECT_EQ(RenderMultiPass(main.get(), aux.get(), nullptr, camera, 0x101, nullptr), 7);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PhotoRenderTest, RenderMixWeightsAndTheWindowMessage)
{
  // An empty scene is the white clear colour; with the mix on, one pass is loaded with the rate.
  auto *window = reinterpret_cast<RenderWindow>(uintptr_t(0x99));
  struct Case {
    int32_t active;
    float rate;
    int32_t flags;
    int level;
  };
  const Case cases[] = {{0, 0.5f, 0, 255}, {1, 0.5f, 0, 128}, {1, 0.25f, 0, 64}, {1, 0.5f, 0x101, 128}};
  for (const Case &c : cases) {
    RenderMixSettings().mixActive = c.active;
    RenderMixSettings().shadeRate = c.rate;
    progress.messages.clear();
    RenderMultiPass(nullptr, nullptr, nullptr, camera, c.flags, window);
    const auto pixel = At(Read(), 80, 60);
    EXPECT_NEAR(pixel[0], c.level, 1) << c.active << " " << c.rate << " " << c.flags;
    EXPECT_EQ(progress.messages, std::vector<mdlt::win::UINT>{kRenderTextMessage});
  }
}

} // namespace

// Multi-pass pictures of 3D views: pass counts, jitter tables, the culled drawing and group
// refresh, progress and Esc, the state left behind, and pictures against references.
#include "RenderPasses.h"

#include "AtomTypes.h"
#include "DrawModes.h"
#include "GlAccumBuffer.h"
#include "GlBackend.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "PictureFixture.h"
#include "TrapTestElements.h"
#include "cAtomList.h"
#include "cFogParam.h"
#include "cIteratorListAux.h"
#include "cVIEW_PARAM3D.h"

#include <QImage>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- tables -----------------------------------------------------------------------------------------

TEST(RenderPassCount, JitteredAndArtisticCountsByQualityBits)
{
  struct Case {
    int32_t quality, animation, jittered, artistic;
  };
  const Case cases[] = {
      {0, 4, 4, 4}, {1, 4, 4, 4}, {2, 4, 7, 5}, {3, 4, 9, 9},     // the two low bits
      {0, 6, 6, 4}, {1, 9, 9, 4}, {0x12, 8, 7, 5}, {0x13, 8, 9, 9}, // higher bits do not count
      {0, 0, 4, 4}, {0, 12, 9, 4}, {1, -5, 4, 4}, {0, 10, 9, 4},    // out of range: clamped to 4..9
  };
  for (const Case &c : cases) {
    EXPECT_EQ(JitteredPassCount(c.quality, c.animation), c.jittered) << c.quality << " " << c.animation;
    EXPECT_EQ(ArtisticPassCount(c.quality), c.artistic) << c.quality;
  }
  // From the settings.
  const cProgramSettings saved = ProgramSettings();
  ProgramSettings().renderingQualityMask = 1;
  ProgramSettings().animationAAPasses = 100;
  EXPECT_EQ(JitteredPassCount(), 9);
  ProgramSettings() = saved;
}

TEST(RenderPassCount, JitterEntriesAreThePublishedTables)
{
  // Typed from the published accumulation-buffer examples (tables j2 ... j9).
  const std::vector<std::vector<cJitterOffset>> published = {
      {{0.5f, 0.5f}},
      {{0.5f, 0.5f}},
      {{0.246490f, 0.249999f}, {-0.246490f, -0.249999f}},
      {{-0.373411f, -0.250550f}, {0.256263f, 0.368119f}, {0.117148f, -0.117570f}},
      {{-0.208147f, 0.353730f}, {0.203849f, -0.353780f}, {-0.292626f, -0.149945f}, {0.296924f, 0.149994f}},
      {{0.5f, 0.5f}, {0.3f, 0.1f}, {0.7f, 0.9f}, {0.9f, 0.3f}, {0.1f, 0.7f}},
      {{0.4646464646f, 0.4646464646f}, {0.1313131313f, 0.7979797979f}, {0.5353535353f, 0.8686868686f},
       {0.8686868686f, 0.5353535353f}, {0.7979797979f, 0.1313131313f}, {0.2020202020f, 0.2020202020f}},
      {},
      {{-0.334818f, 0.435331f}, {0.286438f, -0.393495f}, {0.459462f, 0.141540f}, {-0.414498f, -0.192829f},
       {-0.183790f, 0.082102f}, {-0.079263f, -0.317383f}, {0.102254f, 0.299133f}, {0.164216f, -0.054399f}},
      {{0.5f, 0.5f}, {0.1666666666f, 0.9444444444f}, {0.5f, 0.1666666666f}, {0.5f, 0.8333333333f},
       {0.1666666666f, 0.2777777777f}, {0.8333333333f, 0.3888888888f}, {0.1666666666f, 0.6111111111f},
       {0.8333333333f, 0.7222222222f}, {0.8333333333f, 0.0555555555f}},
  };
  for (int n = 0; n <= 9; ++n) {
    std::vector<cJitterOffset> want = published[size_t(n)];
    if (n == 7) { // the six of the 6-pass table, then (0, 0)
      want = published[6];
      want.push_back({0, 0});
    }
    const auto entry = JitterTable(n);
    ASSERT_EQ(entry.size(), want.size()) << n;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_FLOAT_EQ(entry[i].x, want[i].x) << n << ":" << i;
      EXPECT_FLOAT_EQ(entry[i].y, want[i].y) << n << ":" << i;
    }
  }
  // A count outside the table reads entry 0, never past it.
  for (int n : {-1, 10, 1000})
    EXPECT_EQ(JitterTable(n).data(), JitterTable(0).data()) << n;
}

TEST(RenderPassCount, JitteredCameraMovesThePanBySubPixels)
{
  cVIEW_PARAM3D camera;
  camera.panX = 0.25f;
  camera.panY = -0.5f;
  camera.distance = 33;
  cVIEW_PARAM3D out;
  JitterCamera(camera, 4, 1, 160, 120, out);
  EXPECT_FLOAT_EQ(out.panX, 0.25f + 2 * 0.203849f / 160);
  EXPECT_FLOAT_EQ(out.panY, -0.5f + 2 * -0.353780f / 120);
  EXPECT_EQ(out.distance, 33);
  EXPECT_FLOAT_EQ(camera.panX, 0.25f); // the caller's camera stays
  // Quality 2: 7 passes, the last without jitter.
  JitterCamera(camera, 7, 6, 160, 120, out);
  EXPECT_FLOAT_EQ(out.panX, 0.25f);
  EXPECT_FLOAT_EQ(out.panY, -0.5f);
}

// ---- culled drawing and group refresh -----------------------------------------------------------------

// An element that records the flags it was drawn with and reports a box as its extent.
class cRecordingAtom : public cAtom3D {
public:
  explicit cRecordingAtom(cBoundBox3D box = {}) : box(box) {}
  int32_t TypeId() const override { return 1001; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t flags) override
  {
    drawn.push_back(flags);
    if (throwOnDraw)
      throw std::runtime_error("draw failed");
  }
  void ExtentPoints(const cMatrix3D *, cBoundBox3D &out) override
  {
    if (!box.empty) {
      out.Add(box.minX, box.minY, box.minZ);
      out.Add(box.maxX, box.maxY, box.maxZ);
    }
  }
  cBoundBox3D box;
  std::vector<uint32_t> drawn;
  bool throwOnDraw = false;
};

cBoundBox3D Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
  cBoundBox3D b;
  b.Add(x0, y0, z0);
  b.Add(x1, y1, z1);
  return b;
}

// A group holding one recording element with `box`, its cached box already `box`.
cAtomList *GroupWith(cRecordingAtom *&child, cBoundBox3D box)
{
  auto *group = new cAtomList;
  child = new cRecordingAtom(box);
  group->Append(child);
  group->cachedBox = box;
  group->modified = false;
  return group;
}

TEST(CulledDrawing, GroupsOutsideOrTouchingAPlaneAreCulledOtherElementsAlwaysDraw)
{
  cVIEW_PARAM3D camera;
  // Only the left plane limits: x >= 0 (the others accept everything).
  const float left[4] = {1, 0, 0, 0};
  std::copy(left, left + 4, camera.planes[0]);
  cAtomList main, aux;
  struct Case {
    float maxX;
    bool drawn;
  };
  const Case cases[] = {{-1.0f, false}, {0.0f, false}, {0.001f, true}, {5.0f, true}};
  std::vector<cRecordingAtom *> children;
  for (const Case &c : cases) {
    cRecordingAtom *child = nullptr;
    main.Append(GroupWith(child, Box(-3, 0, 0, c.maxX, 1, 1)));
    children.push_back(child);
  }
  auto *loose = new cRecordingAtom(Box(-9, -9, -9, -8, -8, -8)); // not a group: never culled
  main.Append(loose);
  cIteratorListAux walk(&main, &aux);
  DrawCulledLists(camera, walk);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(children[i]->drawn.size(), cases[i].drawn ? 1u : 0u) << cases[i].maxX;
  EXPECT_EQ(loose->drawn, (std::vector<uint32_t>{0}));
  // In the plan view every element gets flag 16.
  PlanViewDrawFlag = true;
  DrawCulledLists(camera, walk);
  PlanViewDrawFlag = false;
  EXPECT_EQ(loose->drawn, (std::vector<uint32_t>{0, 16}));
  EXPECT_EQ(children[3]->drawn, (std::vector<uint32_t>{0, 16}));
}

TEST(CulledDrawing, GroupRefreshRecomputesOnlyModifiedGroupsAndNullListsWalkNothing)
{
  cAtomList main;
  cRecordingAtom *a = nullptr, *b = nullptr;
  cAtomList *stale = GroupWith(a, Box(0, 0, 0, 1, 1, 1));
  cAtomList *fresh = GroupWith(b, Box(0, 0, 0, 1, 1, 1));
  main.Append(stale);
  main.Append(fresh);
  a->box = Box(-2, -3, -4, 5, 6, 7); // changed since the box was cached
  b->box = Box(10, 10, 10, 11, 11, 11);
  stale->modified = true;
  cIteratorListAux walk(&main, nullptr);
  RefreshGroupBoxes(walk);
  EXPECT_FALSE(stale->modified);
  EXPECT_EQ(stale->cachedBox.minX, -2);
  EXPECT_EQ(stale->cachedBox.maxZ, 7);
  EXPECT_EQ(fresh->cachedBox.maxX, 1); // not marked: kept as it was

  cIteratorListAux none(nullptr, nullptr);
  EXPECT_EQ(none.First(), nullptr);
  cVIEW_PARAM3D camera;
  DrawCulledLists(camera, none); // nothing to draw, no failure
}

// ---- headless pictures ------------------------------------------------------------------------------

// One directional light from the eye's side; no light elements.
class cTestLighting : public cSceneLighting {
public:
  bool IsLight(const cAtom &) const override { return false; }
  bool SetupLight(cAtom &, int32_t) override { return false; }
  int32_t SetupDefaultLights(const cMatrix3D &) override
  {
    glPushMatrix();
    glLoadIdentity();
    const float position[4] = {0.3f, 0.5f, 1, 0};
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glEnable(GL_LIGHT0);
    glPopMatrix();
    return 1;
  }
  bool DrawSky(cAtom &, const cVIEW_PARAM3D &) override { return false; }
  bool PlaceScenery(cAtom &, float, float, float) override { return false; }
  std::vector<cAtom *> DefaultLightElements(const cMatrix3D &) override { return {}; }
  bool LightPosition(const cAtom &, float[3]) const override { return false; }
};

// Scripted progress: records texts and messages, asks to stop at the `stopAt`-th poll.
class cScriptedProgress : public cRenderProgress {
public:
  void PassText(RenderWindow window, int32_t pass, int32_t count) override
  {
    EXPECT_EQ(window, expectedWindow);
    texts.push_back(std::to_string(pass) + "/" + std::to_string(count));
  }
  void Notify(RenderWindow, mdlt::win::UINT message) override { messages.push_back(message); }
  bool StopRequested() override { return ++polls == stopAt; }
  void WaitCursor(bool) override {}
  RenderWindow expectedWindow = nullptr;
  std::vector<std::string> texts;
  std::vector<mdlt::win::UINT> messages;
  int polls = 0, stopAt = -1;
};

cTestPolygon *Square(float x0, float y0, float x1, float y1, float z, uint8_t r, uint8_t g, uint8_t b,
                     float transmit = 0)
{
  auto *p = new cTestPolygon({Rect(x0, y0, x1, y1, z)});
  p->material.r = r, p->material.g = g, p->material.b = b, p->material.a = 255;
  p->material.SetShininess(0.5f);
  p->material.SetTransmit(transmit);
  return p;
}

class RenderPassesTest : public cScenePictureFixture<cTestLighting, cScriptedProgress> {
protected:
  // Red square in front of a blue one that it partly hides.
  void TwoSquares()
  {
    main->Append(Square(-2, -2, 1, 1, 0, 220, 40, 40));
    main->Append(Square(-1, -1, 2.5f, 2.5f, -1, 40, 60, 220));
  }

};

TEST_F(RenderPassesTest, HiddenLinePictures)
{
  TwoSquares();
  struct Case {
    int32_t flags;
    const char *name;
  };
  const Case cases[] = {{0, "hidden_line"}, {0x1, "hidden_line_grey"}, {0x4, "hidden_line_filled"},
                        {0x20, "hidden_line_keep_clear"}, {0x2 | 0x100, "hidden_line_jittered"}};
  for (const Case &c : cases) {
    glClearColor(0.2f, 0.6f, 0.2f, 1);
    DrawHiddenLineScene(main.get(), aux.get(), camera, c.flags, nullptr);
    ExpectPicture(c.name);
    EXPECT_EQ(CurrentDrawMode, 0) << c.name;
  }
}

TEST_F(RenderPassesTest, ShadedPicturesWithTransparencyAndFog)
{
  TwoSquares();
  main->Append(Square(-0.5f, -2.5f, 3, 0.5f, 1, 30, 200, 60, 0.5f)); // glass in front
  RenderJitteredPasses(main.get(), aux.get(), nullptr, camera, 0, nullptr);
  ExpectPicture("shaded");
  cFogParam fog;
  fog.mode = GL_LINEAR;
  fog.start = 8;
  fog.end = 13;
  fog.colour[0] = fog.colour[1] = fog.colour[2] = 160;
  RenderJitteredPasses(main.get(), aux.get(), &fog, camera, 0x100, nullptr);
  glDisable(GL_FOG);
  ExpectPicture("shaded_fog_jittered");
}

TEST_F(RenderPassesTest, NPassesOfOneFlatColourGiveThatColourExactly)
{
  // A face larger than the view, filled in its own colour without lighting.
  main->Append(Square(-50, -50, 50, 50, 0, 200, 101, 37));
  for (int32_t quality : {0, 2, 3}) {
    ProgramSettings().renderingQualityMask = quality;
    ProgramSettings().animationAAPasses = 5;
    DrawHiddenLineScene(main.get(), aux.get(), camera, 0x2 | 0x4 | 0x100, nullptr);
    const std::vector<uint8_t> p = Read();
    for (auto [x, y] : {std::pair{0, 0}, {80, 60}, {159, 119}, {13, 101}})
      EXPECT_EQ(At(p, x, y), (std::array<int, 3>{200, 101, 37})) << quality << " " << x << "," << y;
  }
  // With both lists null every picture is the cleared picture.
  ProgramSettings().renderingQualityMask = 3;
  RenderJitteredPasses(nullptr, nullptr, nullptr, camera, 0xFF, nullptr);
  EXPECT_EQ(At(Read(), 80, 60), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(RenderPassesTest, ProgressMessagesAndStopAfterPassK)
{
  TwoSquares();
  auto *window = reinterpret_cast<RenderWindow>(uintptr_t(0x1234));
  progress.expectedWindow = window;
  ProgramSettings().renderingQualityMask = 2; // 7 passes
  constexpr auto kShown = kRenderShownMessage, kEnd = kRenderTextMessage;
  struct Case {
    int32_t flags;
    int stopAt; // -1: never
    int passes;
    std::vector<mdlt::win::UINT> messages;
  };
  const std::vector<Case> cases = {
      {0x161, -1, 7, {kShown, kEnd}},
      {0x001, 3, 3, {kShown, kShown, kShown, kEnd}},
      {0x101, 1, 1, {kEnd}},
      {0x001, -1, 7, {kShown, kShown, kShown, kShown, kShown, kShown, kShown, kEnd}},
  };
  for (const Case &c : cases) {
    progress.texts.clear();
    progress.messages.clear();
    progress.polls = 0;
    progress.stopAt = c.stopAt;
    EXPECT_EQ(RenderJitteredPasses(main.get(), aux.get(), nullptr, camera, c.flags, window), c.passes) << c.flags;
    ASSERT_EQ(progress.texts.size(), size_t(c.passes));
    EXPECT_EQ(progress.texts.front(), "1/7");
    EXPECT_EQ(progress.texts.back(), std::to_string(c.passes) + "/7");
    EXPECT_EQ(progress.messages, c.messages) << c.flags << " stop " << c.stopAt;
  }
  // The jittered hidden-line form reports every shown result, polls no key and sends no end message.
  progress.messages.clear();
  progress.polls = 0;
  progress.texts.clear();
  DrawHiddenLineScene(main.get(), aux.get(), camera, 0x2, window);
  EXPECT_EQ(progress.texts.size(), 7u);
  EXPECT_EQ(progress.messages, std::vector<mdlt::win::UINT>(7, kShown));
  EXPECT_EQ(progress.polls, 0);
}

TEST_F(RenderPassesTest, DrawingModeAndPlanViewFlagComeBackAfterAThrowingDraw)
{
  auto *bad = new cRecordingAtom;
  bad->throwOnDraw = true;
  main->Append(bad);
  ASSERT_TRUE(SetDrawMode(13, 0));
  camera.kind = kViewTop;
  EXPECT_THROW(DrawHiddenLineScene(main.get(), aux.get(), camera, 0, nullptr), std::runtime_error);
  EXPECT_EQ(CurrentDrawMode, 13);
  EXPECT_FALSE(PlanViewDrawFlag);
  EXPECT_EQ(bad->drawn, (std::vector<uint32_t>{16})); // drawn in the plan view
  // The shaded series: the mode comes back and multisampling is on again.
  ProgramSettings().technoMask &= ~kTechnoNoAntialiasing;
  glDisable(GL_MULTISAMPLE);
  EXPECT_THROW(RenderJitteredPasses(main.get(), aux.get(), nullptr, camera, 0xFF, nullptr), std::runtime_error);
  EXPECT_EQ(CurrentDrawMode, 13);
  EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
  // Normal ends: mode back, multisampling left alone with "NO ANTIALIASING".
  bad->throwOnDraw = false;
  ProgramSettings().technoMask |= kTechnoNoAntialiasing;
  glDisable(GL_MULTISAMPLE);
  RenderJitteredPasses(main.get(), aux.get(), nullptr, camera, 0xFF, nullptr);
  EXPECT_EQ(CurrentDrawMode, 13);
  EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
}

} // namespace

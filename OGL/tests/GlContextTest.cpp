// Contexts: objects shared across contexts, the guard, the multisample probe and its fallback,
// extension checks and the bounded GL error report.
#include "ForwardingGlBackend.h"
#include "GlTestFixture.h"
#include "OglTestSupport.h"
#include "ProgramSettings.h"
#include "UserMessages.h"
#include "GlAccumBuffer.h"
#include "SharedGlContext.h"
#include "cGlContext.h"
#include "cGlTrapLit.h"
#include "cLogFont.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A drawing mode that touches no OpenGL state, so it can be selected with no context current.
class cQuietMode : public cGlTrapCall {
public:
  void BeginMode() override {}
  void EndMode() override {}
};

// Records error boxes while it lives.
class cBoxRecorder {
public:
  cBoxRecorder()
  {
    previous = SetErrorBoxHandler([this](std::string_view text, std::string_view caption) {
      texts.emplace_back(text);
      captions.emplace_back(caption);
    });
  }
  ~cBoxRecorder() { SetErrorBoxHandler(previous); }
  std::vector<std::string> texts, captions;

private:
  ErrorBoxHandler previous;
};

// Restores the technical switches after a test changed them.
class cTechnoGuard {
public:
  cTechnoGuard() : saved(ProgramSettings().technoMask) {}
  ~cTechnoGuard() { ProgramSettings().technoMask = saved; }

private:
  uint32_t saved;
};

class GlContextTest : public mdlt::testing::GlTestFixture {};

TEST_F(GlContextTest, ObjectsAreSharedByEveryContext)
{
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glEnd();
  glEndList();

  auto page = CreateWindowGlContext(nullptr, 64, 64);
  auto bitmap = CreateBitmapGlContext(32, 16);
  ASSERT_TRUE(page && bitmap);
  for (mdlt::cGlRenderContext *other : {page.get(), bitmap.get()}) {
    ASSERT_TRUE(other->MakeCurrent());
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsList(list));
  }
  EXPECT_EQ(bitmap->Width(), 32);
  EXPECT_EQ(bitmap->Format().samples, 0);
  EXPECT_TRUE(bitmap->Format().offscreen);
  // A list made in another context is seen here.
  const GLuint other = glGenLists(1);
  ASSERT_TRUE(gl->MakeCurrent());
  EXPECT_TRUE(glIsList(other));
  glDeleteLists(list, 1);
  glDeleteLists(other, 1);
  glDeleteTextures(1, &texture);
}

TEST_F(GlContextTest, CreatingAContextKeepsTheCallersCurrent)
{
  const mdlt::GlBinding before = mdlt::GlBackend().Current();
  auto bitmap = CreateBitmapGlContext(8, 8);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(mdlt::GlBackend().Current().context, before.context);
}

TEST_F(GlContextTest, GuardRestoresContextModeAndAttributes)
{
  cQuietMode quiet;
  cModeSlotGuard slot(11, &quiet);
  ASSERT_TRUE(SetDrawMode(0));
  glDisable(GL_BLEND);
  glLineWidth(1);
  const mdlt::GlBinding mine = mdlt::GlBackend().Current();
  auto other = CreateBitmapGlContext(16, 16);
  ASSERT_TRUE(other);
  {
    cGlContext guard;
    EXPECT_TRUE(guard.Saved());
    glEnable(GL_BLEND); // changed in the saved context: undone by the guard
    glLineWidth(3);
    ASSERT_TRUE(other->MakeCurrent());
    ASSERT_TRUE(SetDrawMode(11));
  }
  EXPECT_EQ(mdlt::GlBackend().Current().context, mine.context);
  EXPECT_EQ(CurrentDrawMode, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
}

// Fonts build their lists in the shared context under the guard, also in the middle of a pass.
// The guard used to select the saved mode again without its flags: the glass mode's opaque pass
// came back as its transparent pass (blending on, depth writes off, TransparencyPass 2).
TEST_F(GlContextTest, GuardKeepsTheGlassOpaquePass)
{
  RegisterShadedDrawModes();
  auto shared = CreateBitmapGlContext(16, 16);
  auto other = CreateBitmapGlContext(16, 16);
  ASSERT_TRUE(shared && other);
  mdlt::cGlRenderContext *previousShared = SetSharedGlContext(shared.get());
  ASSERT_TRUE(SetDrawMode(10, 2));
  ASSERT_EQ(TransparencyPass, 1);
  auto expectOpaquePass = [](const char *when) {
    EXPECT_EQ(CurrentDrawMode, 10) << when;
    EXPECT_EQ(CurrentTrap, static_cast<cGlTrapCall *>(&LitGlassTrap())) << when;
    EXPECT_EQ(TransparencyPass, 1) << when;
    EXPECT_TRUE(LitGlassTrap().opaquePass) << when;
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << when;
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites) << when;
  };

  cLogFont font;
  std::strncpy(font.lfFaceName, "DejaVu Sans", 31);
  ASSERT_NE(font.OutlineLists(), 0u);
  expectOpaquePass("after a font built its lists");

  // A scope that selects other modes: the mode comes back with its flags and what the pass set
  // on the mode's object after selecting it.
  LitGlassTrap().SetGrayLevel(77);
  LitGlassTrap().fixedAlpha = true;
  LitGlassTrap().alpha = 0.25f;
  {
    cGlContext guard;
    ASSERT_TRUE(other->MakeCurrent());
    ASSERT_TRUE(SetDrawMode(6));
    ASSERT_TRUE(SetDrawMode(10, 0)); // the transparent pass, elsewhere
  }
  expectOpaquePass("after a scope selected other modes");
  EXPECT_EQ(LitGlassTrap().grayLevel, 77);
  EXPECT_TRUE(LitGlassTrap().fixedAlpha);
  EXPECT_EQ(LitGlassTrap().alpha, 0.25f);

  // A scope that selects nothing does not restart the mode: its object keeps its state.
  const uint64_t selections = DrawModeSelections();
  LitGlassTrap().ringIndex = 5;
  {
    cGlContext guard;
    ASSERT_TRUE(other->MakeCurrent());
  }
  EXPECT_EQ(DrawModeSelections(), selections);
  EXPECT_EQ(LitGlassTrap().ringIndex, 5);
  expectOpaquePass("after a scope that drew nothing");

  font.DeleteLists();
  SetSharedGlContext(previousShared);
  SetDrawMode(0);
}

TEST_F(GlContextTest, GuardWithoutContextRestoresNothing)
{
  cQuietMode first, second;
  cModeSlotGuard slot11(11, &first);
  cModeSlotGuard slot12(12, &second);
  ASSERT_TRUE(SetDrawMode(11));
  gl->DoneCurrent();
  {
    cGlContext guard;
    EXPECT_FALSE(guard.Saved());
    ASSERT_TRUE(SetDrawMode(12));
  }
  EXPECT_EQ(CurrentDrawMode, 12); // the mode is left as the scope left it
  EXPECT_FALSE(mdlt::GlContextIsCurrent());
  ASSERT_TRUE(gl->MakeCurrent());
  SetDrawMode(0);
}

TEST_F(GlContextTest, ProbeTriesSixteenDownToOne)
{
  std::vector<int> asked;
  int32_t samples = -1;
  const int probes = MultisampleProbeCount();
  // A driver without 16 and 8 but with 4 samples.
  ChooseMultisampleFormat(samples, true, [&](int n, bool stencil) {
    EXPECT_TRUE(stencil);
    asked.push_back(n);
    return n <= 4;
  });
  EXPECT_EQ(samples, 4);
  EXPECT_EQ(MultisampleModeName(), "4x MSAA");
  EXPECT_EQ(asked, (std::vector<int>{16, 8, 4}));
  EXPECT_EQ(MultisampleProbeCount(), probes + 1);

  ChooseMultisampleFormat(samples, false, [](int, bool) { return false; });
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(MultisampleModeName(), "");
}

TEST_F(GlContextTest, ProbeOfTheDriverLeavesTheCallersContext)
{
  const mdlt::GlBinding mine = mdlt::GlBackend().Current();
  glEnable(GL_BLEND);
  int32_t samples = -1;
  ChooseMultisampleFormat(samples, true);
  EXPECT_TRUE(samples == 0 || samples == 1 || samples == 2 || samples == 4 || samples == 8 || samples == 16);
  if (samples > 0) {
    EXPECT_EQ(MultisampleModeName(), std::to_string(samples) + "x MSAA");
  }
  EXPECT_EQ(mdlt::GlBackend().Current().context, mine.context);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glDisable(GL_BLEND);

  // A page context gets what the probe found (or falls back to one sample).
  cTechnoGuard techno;
  ProgramSettings().technoMask &= ~kTechnoNoAntialiasing;
  auto page = CreateWindowGlContext(nullptr, 32, 32);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Format().samples, samples);
  EXPECT_EQ(page->Format().stencilBits, 8);
  EXPECT_EQ(page->Format().depthBits, 24);
}

// Window and bitmap contexts ask for an accumulation buffer and one auxiliary buffer; the
// "FORCE_GENERIC_ACC" switch makes the accumulation generic (done by the processor).
TEST_F(GlContextTest, ContextsHaveAccumulationAndAuxiliaryBuffers)
{
  cTechnoGuard techno;
  ProgramSettings().technoMask |= kTechnoNoAntialiasing;
  for (bool generic : {false, true}) {
    if (generic)
      ProgramSettings().technoMask |= kTechnoForceGenericAcc;
    auto page = CreateWindowGlContext(nullptr, 16, 16);
    auto bitmap = CreateBitmapGlContext(16, 16);
    ASSERT_TRUE(page && bitmap);
    for (mdlt::cGlRenderContext *c : {page.get(), bitmap.get()}) {
      EXPECT_GE(c->Format().accumBits, 64);
      EXPECT_EQ(c->Format().auxBuffers, 1);
      EXPECT_EQ(c->Format().stencilBits, 8);
      ASSERT_TRUE(c->MakeCurrent());
      mdlt::cGlAccumBuffer *accum = mdlt::CurrentAccumBuffer();
      ASSERT_NE(accum, nullptr);
      EXPECT_EQ(accum->Generic(), generic);
      EXPECT_NE(mdlt::GlAuxBuffer(0), 0u);
    }
  }
  ASSERT_TRUE(gl->MakeCurrent());
  EXPECT_EQ(mdlt::CurrentAccumBuffer(), nullptr); // the fixture's context asked for none
}

TEST_F(GlContextTest, NoAntialiasingSkipsTheProbe)
{
  cTechnoGuard techno;
  ProgramSettings().technoMask |= kTechnoNoAntialiasing;
  const int probes = MultisampleProbeCount();
  auto page = CreateWindowGlContext(nullptr, 32, 32);
  ASSERT_TRUE(page);
  EXPECT_EQ(MultisampleProbeCount(), probes);
  EXPECT_EQ(page->Format().samples, 0);
}

// A back end whose platform refuses every multisample format at creation, though the probe
// found one: the page context must still come, single-sampled.
class cNoMultisampleBackend : public mdlt::testing::cForwardingGlBackend {
public:
  const char *Name() const override { return "no multisampling"; }
  std::unique_ptr<mdlt::cGlRenderContext> CreateContext(const mdlt::GlContextRequest &r, std::string *error) override
  {
    requests.push_back(r.samples);
    if (r.samples > 0) {
      if (error)
        *error = "no multisample format";
      return nullptr;
    }
    return real.CreateContext(r, error);
  }
  std::vector<int> requests;
};

TEST_F(GlContextTest, RefusedMultisampleFormatFallsBackToOneSample)
{
  cTechnoGuard techno;
  ProgramSettings().technoMask &= ~kTechnoNoAntialiasing; // set in a fresh install's switches
  int32_t offered = 0;
  ChooseMultisampleFormat(offered, true);
  cNoMultisampleBackend backend;
  mdlt::cGlBackend *previous = mdlt::SetGlBackend(&backend);
  auto page = CreateWindowGlContext(nullptr, 32, 32);
  mdlt::SetGlBackend(previous == &backend.real ? nullptr : previous);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Format().samples, 0);
  // The probe's context, then (when the driver offers multisampling) the refused request, then
  // the single-sampled one.
  if (offered > 0) {
    EXPECT_EQ(backend.requests, (std::vector<int>{0, offered, 0}));
  }
  else
    EXPECT_EQ(backend.requests, (std::vector<int>{0, 0}));
}

TEST_F(GlContextTest, WithoutADisplayAWindowContextPresentsEachSwappedPicture)
{
  class cFakeWindow : public mdlt::cGlWindowSurface {
  public:
    void *NativeWindow() const override { return nullptr; }
    int Width() const override { return 10; }
    int Height() const override { return 8; }
    void Present(const std::vector<uint8_t> &rgba, int width, int height) override
    {
      pictures.push_back(rgba);
      size = {width, height};
    }
    std::vector<std::vector<uint8_t>> pictures;
    std::pair<int, int> size;
  } window;
  std::string error;
  std::unique_ptr<mdlt::cGlRenderContext> context = CreateWindowGlContext(&window, 0, 0, &error);
  ASSERT_TRUE(context) << error;
  EXPECT_TRUE(context->Format().window);
  {
    cGlContext keep; // the test's own context is current again afterwards
    ASSERT_TRUE(context->MakeCurrent());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(context->SwapBuffers());
  }
  ASSERT_EQ(window.pictures.size(), 1u);
  EXPECT_EQ(window.size, std::make_pair(10, 8));
  ASSERT_EQ(window.pictures[0].size(), 10u * 8u * 4u);
  EXPECT_EQ(window.pictures[0][1], 255); // green
  EXPECT_EQ(window.pictures[0][0], 0);
}

TEST_F(GlContextTest, ExtensionsMatchWholeNames)
{
  const std::string all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  std::istringstream names(all);
  std::string first;
  names >> first;
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(IsGlExtensionSupported(first.c_str()));
  EXPECT_FALSE(IsGlExtensionSupported(first.substr(0, first.size() - 1).c_str())); // a prefix is no name
  EXPECT_FALSE(IsGlExtensionSupported(""));
  EXPECT_FALSE(IsGlExtensionSupported("GL_NO_SUCH_extension"));
  std::istringstream platform(mdlt::GlBackend().PlatformExtensions());
  std::string egl;
  if (platform >> egl) {
    EXPECT_TRUE(IsGlExtensionSupported(egl.c_str())) << egl;
  }
}

// ---- errors --------------------------------------------------------------------------------------

TEST_F(GlContextTest, ErrorsAreShownInOneBox)
{
  cBoxRecorder boxes;
  ReportGlErrors();
  EXPECT_TRUE(boxes.texts.empty());
  glEnable(0x7FFF); // not a capability: invalid enumerant
  ReportGlErrors();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "\n * invalid enumerant");
  EXPECT_EQ(boxes.captions[0], "GL Error");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlContextTest, ErrorsWaitWhileNoContextIsCurrent)
{
  cBoxRecorder boxes;
  glEnable(0x7FFF);
  gl->DoneCurrent();
  ReportGlErrors(); // nothing is read without a context
  EXPECT_TRUE(boxes.texts.empty());
  ASSERT_TRUE(gl->MakeCurrent());
  ReportGlErrors();
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST(GlErrorReport, EndlessErrorsAreBounded)
{
  // Without a current context some drivers answer an error for ever: the reading loop used to
  // spin on it.
  cBoxRecorder boxes;
  int reads = 0;
  const std::string text = ReportGlErrorsFrom([&] {
    ++reads;
    return unsigned(GL_INVALID_ENUM);
  });
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(text, boxes.texts[0]);
  const std::string line = "\n * invalid enumerant";
  const size_t lines = 255 / line.size() + 1; // collecting stops once the text passes 255
  EXPECT_EQ(size_t(reads), lines);             // the rest stay queued
  EXPECT_EQ(text.size(), lines * line.size() + std::string("\n--TOO LONG--").size());
  EXPECT_EQ(text.substr(text.size() - 13), "\n--TOO LONG--");

  cTechnoGuard techno;
  ProgramSettings().technoMask |= kTechnoDisableCheckError;
  reads = 0;
  EXPECT_EQ(ReportGlErrorsFrom([&] {
              ++reads;
              return unsigned(GL_INVALID_VALUE);
            }),
            "");
  EXPECT_EQ(reads, kMaxGlErrorReads); // drained, bounded, silent
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST(GlErrorReport, FewErrorsEachGetALine)
{
  cBoxRecorder boxes;
  std::vector<unsigned> queue = {GL_INVALID_VALUE, GL_OUT_OF_MEMORY, 0x9999, GL_NO_ERROR, GL_INVALID_ENUM};
  size_t next = 0;
  const std::string text = ReportGlErrorsFrom([&] { return queue[next++]; });
  EXPECT_EQ(text, "\n * invalid value\n * out of memory\n * error 0x9999");
  EXPECT_EQ(next, 4u); // stops at the first "no error"
}

} // namespace

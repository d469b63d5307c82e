// The headless GL fixture draws and reads back the right pixels.
#include "GlTestFixture.h"
#include "GlSwapControl.h"
#include "GlBackend.h"
#include "GlCurrentContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace mdlt::testing {
namespace {

class HeadlessGlTest : public GlTestFixture {};

TEST_F(HeadlessGlTest, IsACompatibilityProfileContext)
{
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << cHeadlessGl::Describe();
  // Fixed-function calls must work: they are what the drawing layer issues.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HeadlessGlTest, SwapControlIsRefusedWithoutAWindowSurface)
{
  // The headless context draws into framebuffer objects: there is no swap to control.
  ASSERT_TRUE(GlContextIsCurrent());
  EXPECT_FALSE(SetCurrentSwapInterval(0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const GlBinding current = GlBackend().Current();
  GlBackend().Restore(GlBinding{});
  EXPECT_FALSE(SetCurrentSwapInterval(0)) << "nothing current";
  GlBackend().Restore(current);
  EXPECT_TRUE(GlContextIsCurrent());
}

TEST_F(HeadlessGlTest, DrawsATriangleAndReadsItBack)
{
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 256, 0, 256, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 0, 0);
  glBegin(GL_TRIANGLES); // lower-left half of the square
  glVertex2f(0, 0);
  glVertex2f(256, 0);
  glVertex2f(0, 256);
  glEnd();
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(20, 20), 255, 0, 0));    // inside
  EXPECT_TRUE(RgbNear(Pixel(235, 235), 0, 0, 255));  // outside: the clear colour
  EXPECT_TRUE(RgbNear(Pixel(100, 50), 255, 0, 0));
  EXPECT_TRUE(RgbNear(Pixel(200, 150), 0, 0, 255));
}

class MultisampleGlTest : public GlTestFixture {
protected:
  HeadlessGlOptions Options() const override { return {64, 64, 4}; }
};

TEST_F(MultisampleGlTest, ResolvesMultisampledEdges)
{
  EXPECT_GT(gl->Samples(), 0) << "Mesa offers multisampling: " << cHeadlessGl::Describe();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glColor3f(1, 1, 1);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0);
  glVertex2f(64, 0);
  glVertex2f(0, 64);
  glEnd();
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(5, 5), 255, 255, 255));
  EXPECT_TRUE(RgbNear(Pixel(60, 60), 0, 0, 0));
  // A pixel the diagonal edge cuts is blended, not all-or-nothing.
  const auto edge = Pixel(31, 32);
  EXPECT_GT(edge[0], 10);
  EXPECT_LT(edge[0], 245);
}

// A context made current with a texture of its own, made and bound, for the others to see.
std::unique_ptr<cHeadlessGl> ContextWithATexture(GLuint &tex, std::string &error)
{
  auto gl = cHeadlessGl::Create({16, 16, 0}, &error);
  if (gl) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
  }
  return gl;
}

TEST(HeadlessGl, ContextsShareObjects)
{
  std::string error;
  GLuint tex = 0;
  auto a = ContextWithATexture(tex, error);
  ASSERT_TRUE(a) << error;
  auto b = cHeadlessGl::Create({16, 16, 0}, &error);
  ASSERT_TRUE(b) << error;
  ASSERT_TRUE(b->MakeCurrent());
  EXPECT_TRUE(glIsTexture(tex)) << "a texture of one context is seen by the other";
}

// Contexts made ahead on other threads (one each) serve Create as those it makes: compatibility
// profile, sharing the process's objects, with the framebuffer of the size asked for; all of them
// are waiting once the wait returns.
TEST(HeadlessGl, ContextsMadeAheadAreLikeTheOthers)
{
  std::string error;
  GLuint tex = 0;
  auto first = ContextWithATexture(tex, error);
  ASSERT_TRUE(first) << error;
  cHeadlessGl::MakeContextsAhead(3);
  cHeadlessGl::WaitForContextsAhead();
  ASSERT_EQ(cHeadlessGl::ContextsWaiting(), 3);
  std::vector<std::unique_ptr<cHeadlessGl>> made;
  for (const auto &[width, height] :
       {std::pair{32, 24}, std::pair{8, 8}, std::pair{20, 10}, std::pair{12, 6}}) {
    const int waiting = cHeadlessGl::ContextsWaiting();
    auto gl = cHeadlessGl::Create({width, height, 0}, &error);
    ASSERT_TRUE(gl) << error;
    EXPECT_EQ(cHeadlessGl::ContextsWaiting(), std::max(0, waiting - 1));
    for (const auto &other : made)
      EXPECT_NE(gl->Context(), other->Context());
    ASSERT_TRUE(gl->MakeCurrent());
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << cHeadlessGl::Describe();
    EXPECT_TRUE(glIsTexture(tex)) << "the objects of the other contexts are seen";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    made.push_back(std::move(gl));
  }
  // A second round while one is asked for: the waiting ones are topped up, not doubled.
  cHeadlessGl::MakeContextsAhead(1);
  cHeadlessGl::MakeContextsAhead(1);
  cHeadlessGl::WaitForContextsAhead();
  EXPECT_EQ(cHeadlessGl::ContextsWaiting(), 1);
}

// What a context draws with depth, stencil and (when there are several) samples: its viewport and
// buffer sizes, then the pixels of two overlapping triangles, the nearer one red, cut by a stencil
// mask, read back.
std::vector<int> DrawnWithEveryBuffer(cHeadlessGl &gl)
{
  std::vector<int> seen;
  if (!gl.MakeCurrent())
    return seen;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  seen.insert(seen.end(), viewport, viewport + 4);
  for (GLenum bits : {GL_RED_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS, GL_SAMPLES}) {
    GLint v = 0;
    glGetIntegerv(bits, &v);
    seen.push_back(v);
  }
  seen.push_back(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
  glClearColor(0, 0, 1, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, gl.Width(), 0, gl.Height(), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float w = float(gl.Width()), h = float(gl.Height());
  // The mask: the left half of the picture.
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glRectf(0, 0, w / 2, h);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glEnable(GL_DEPTH_TEST);
  glColor3f(1, 0, 0);
  glBegin(GL_TRIANGLES); // near
  glVertex3f(0, 0, 0.5f);
  glVertex3f(w, 0, 0.5f);
  glVertex3f(0, h, 0.5f);
  glEnd();
  glColor3f(0, 1, 0);
  glBegin(GL_TRIANGLES); // far, drawn after
  glVertex3f(0, 0, -0.5f);
  glVertex3f(w, h, -0.5f);
  glVertex3f(0, h, -0.5f);
  glEnd();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  for (uint8_t byte : gl.ReadPixelsRGBA())
    seen.push_back(byte);
  seen.push_back(int(glGetError()));
  return seen;
}

// A context made ahead with its framebuffer serves the Create of the same options as the one
// Create makes itself: same sizes and buffers, the same picture; a Create of other options leaves
// it waiting, and a Create while it is being made takes it once made.
TEST(HeadlessGl, AContextMadeAheadWithItsFramebufferIsLikeOneCreateMakes)
{
  std::string error;
  GLuint tex = 0;
  auto first = ContextWithATexture(tex, error);
  ASSERT_TRUE(first) << error;
  const HeadlessGlOptions cases[] = {
      {48, 32, 0, true, 0},
      {40, 24, 4, true, 1},
      {30, 20, 0, false, 2},
  };
  for (const HeadlessGlOptions &options : cases) {
    SCOPED_TRACE(::testing::Message() << options.width << "x" << options.height << ", " << options.samples
                                    << " samples, stencil " << options.stencil << ", " << options.auxBuffers
                                    << " aux");
    cHeadlessGl::MakeContextsAhead(0, options);
    cHeadlessGl::WaitForContextsAhead();
    ASSERT_TRUE(cHeadlessGl::FramebufferWaiting(options));
    HeadlessGlOptions other = options;
    other.height += 1;
    EXPECT_FALSE(cHeadlessGl::FramebufferWaiting(other));
    {
      auto unrelated = cHeadlessGl::Create(other, &error);
      ASSERT_TRUE(unrelated) << error;
    }
    ASSERT_TRUE(cHeadlessGl::FramebufferWaiting(options)) << "a Create of other options leaves it";
    auto ahead = cHeadlessGl::Create(options, &error);
    ASSERT_TRUE(ahead) << error;
    EXPECT_FALSE(cHeadlessGl::FramebufferWaiting(options)) << "taken";
    EXPECT_EQ(eglGetCurrentContext(), ahead->Context()) << "left current, as Create leaves its own";
    const std::vector<int> aheadSeen = DrawnWithEveryBuffer(*ahead);
    EXPECT_TRUE(glIsTexture(tex)) << "the objects of the other contexts are seen";
    auto made = cHeadlessGl::Create(options, &error);
    ASSERT_TRUE(made) << error;
    EXPECT_NE(made->Context(), ahead->Context());
    EXPECT_EQ(ahead->Width(), made->Width());
    EXPECT_EQ(ahead->Height(), made->Height());
    EXPECT_EQ(ahead->Samples(), made->Samples());
    EXPECT_EQ(ahead->HasStencil(), made->HasStencil());
    EXPECT_EQ(ahead->AuxBuffers(), made->AuxBuffers());
    const std::vector<int> madeSeen = DrawnWithEveryBuffer(*made);
    EXPECT_EQ(aheadSeen, madeSeen);
    EXPECT_EQ(aheadSeen.back(), int(GL_NO_ERROR));
    // Asked for while it is being made: the Create waits for it rather than making another.
    cHeadlessGl::MakeContextsAhead(0, options);
    auto waited = cHeadlessGl::Create(options, &error);
    ASSERT_TRUE(waited) << error;
    cHeadlessGl::WaitForContextsAhead();
    EXPECT_FALSE(cHeadlessGl::FramebufferWaiting(options));
    EXPECT_EQ(DrawnWithEveryBuffer(*waited), madeSeen);
  }
  // A context waiting is the one the framebuffer is made for (it is readied already).
  cHeadlessGl::MakeContextsAhead(1);
  cHeadlessGl::WaitForContextsAhead();
  ASSERT_EQ(cHeadlessGl::ContextsWaiting(), 1);
  cHeadlessGl::MakeContextsAhead(0, cases[2]);
  cHeadlessGl::WaitForContextsAhead();
  EXPECT_EQ(cHeadlessGl::ContextsWaiting(), 0);
  ASSERT_TRUE(cHeadlessGl::FramebufferWaiting(cases[2]));
  auto spare = cHeadlessGl::Create(cases[2], &error);
  ASSERT_TRUE(spare) << error;
  EXPECT_EQ(DrawnWithEveryBuffer(*spare), DrawnWithEveryBuffer(*cHeadlessGl::Create(cases[2], &error)));
  // One waits at most: a request for other options lets the waiting one go.
  cHeadlessGl::MakeContextsAhead(0, cases[0]);
  cHeadlessGl::MakeContextsAhead(0, cases[1]);
  cHeadlessGl::WaitForContextsAhead();
  EXPECT_FALSE(cHeadlessGl::FramebufferWaiting(cases[0]));
  ASSERT_TRUE(cHeadlessGl::FramebufferWaiting(cases[1]));
  auto last = cHeadlessGl::Create(cases[1], &error);
  ASSERT_TRUE(last) << error;
  EXPECT_FALSE(cHeadlessGl::FramebufferWaiting(cases[1]));
}

TEST(HeadlessGl, AFramebufferTheDriverRefusesFailsTheCreation)
{
  // Larger than any renderbuffer the driver makes: the creation fails and says why (it used to
  // wait for ever on its own lock while throwing the half-made context away).
  std::string error;
  auto gl = cHeadlessGl::Create({1 << 20, 1 << 20, 0}, &error);
  EXPECT_FALSE(gl);
  EXPECT_FALSE(error.empty());
  auto after = cHeadlessGl::Create({16, 16, 0}, &error);
  EXPECT_TRUE(after) << "the failure leaves the display usable: " << error;
}

} // namespace
} // namespace mdlt::testing

// The drawing layer asks which context is current (to size and cache textures). It used to ask
// EGL whatever the back end, so under the window layer's contexts it saw none and refused every
// picture texture: the answer is the installed back end's.
TEST(HeadlessGl, TheCurrentContextIsTheInstalledBackEndsOne)
{
  class cReportingBackend : public mdlt::cGlBackend {
  public:
    const char *Name() const override { return "reporting"; }
    std::unique_ptr<mdlt::cGlRenderContext> CreateContext(const mdlt::GlContextRequest &, std::string *) override
    {
      return nullptr;
    }
    mdlt::GlBinding Current() const override { return current; }
    bool Restore(const mdlt::GlBinding &b) override { return current = b, true; }
    std::string PlatformExtensions() const override { return {}; }
    std::vector<mdlt::GlPixelFormat> PixelFormats() const override { return {}; }
    bool CurrentPixelFormat(mdlt::GlPixelFormat &) const override { return false; }
    mdlt::GlBinding current;
  } backend;
  int windowContext = 0;
  mdlt::cGlBackend *previous = mdlt::SetGlBackend(&backend);
  EXPECT_EQ(mdlt::CurrentGlContext(), nullptr);
  backend.current.context = &windowContext;
  EXPECT_EQ(mdlt::CurrentGlContext(), &windowContext);
  backend.current.context = nullptr;
  mdlt::SetGlBackend(previous);
}

// A program that ends while a context is being made ahead ends as any other: the thread making it
// is waited for before the driver's own exit handlers free what it uses (a use after free under
// the address sanitizer, or a crash, when it is not).
TEST(HeadlessGlDeathTest, AProgramEndingWhileAContextIsMadeAheadEndsCleanly)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int round = 0; round < 6; ++round) {
    EXPECT_EXIT(
        {
          std::string error;
          auto first = mdlt::cHeadlessGl::Create({16, 16, 0}, &error);
          mdlt::cHeadlessGl::MakeContextsAhead(2, mdlt::HeadlessGlOptions{640, 480, 4, true, 1});
          std::exit(first ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "")
        << "round " << round;
  }
}

// Contexts of the EGL back end: destruction keeps the caller's context, the stencil request, the
// emulated accumulation buffer against sums computed here, and auxiliary buffers.
#include "GlAccumBuffer.h"
#include "GlBackend.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace mdlt {
namespace {

std::unique_ptr<cGlRenderContext> MakeContext(int w, int h, bool stencil = true, int accumBits = 0,
                                              bool generic = false, int aux = 0)
{
  GlContextRequest request;
  request.width = w;
  request.height = h;
  request.stencil = stencil;
  request.accumBits = accumBits;
  request.generic = generic;
  request.auxBuffers = aux;
  std::string error;
  auto context = GlBackend().CreateContext(request, &error);
  EXPECT_TRUE(context) << error;
  return context;
}

TEST(GlContextLifetime, DestroyingAnotherContextKeepsTheCallersCurrent)
{
  auto mine = MakeContext(8, 8);
  auto other = MakeContext(8, 8, true, 64); // with an accumulation buffer: its own clean-up path too
  auto third = MakeContext(8, 8);
  ASSERT_TRUE(mine && other && third);
  ASSERT_TRUE(mine->MakeCurrent());
  other.reset();
  EXPECT_EQ(GlBackend().Current().context, mine->Binding().context);
  third.reset();
  EXPECT_EQ(GlBackend().Current().context, mine->Binding().context);
  // The framebuffer of the caller's context is still the one drawn into.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(mine->ReadPixelsRGBA()[1], 255);
  // Destroying the current context leaves nothing current.
  mine.reset();
  EXPECT_FALSE(GlContextIsCurrent());
}

TEST(GlContextRequest, StencilBitsAreHonoured)
{
  auto with = MakeContext(8, 8, true);
  auto without = MakeContext(8, 8, false);
  ASSERT_TRUE(with && without);
  EXPECT_EQ(with->Format().stencilBits, 8);
  EXPECT_EQ(without->Format().stencilBits, 0);
  EXPECT_EQ(without->Format().depthBits, 24);
  ASSERT_TRUE(without->MakeCurrent());
  GLint bits = -1;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_EQ(bits, 0);
  without->DoneCurrent();
}

// ---- accumulation ------------------------------------------------------------------------------

constexpr int kSize = 32;
// The 4-pass sub-pixel jitter of anti-aliased series, in pixels.
constexpr float kJitter[4][2] = {{0.375f, 0.25f}, {0.125f, 0.75f}, {0.875f, 0.25f}, {0.625f, 0.75f}};

// A known scene: two overlapping triangles of different colours on a grey background, shifted by
// a sub-pixel jitter, so edge pixels differ from pass to pass.
void DrawScene(float jx, float jy)
{
  glClearColor(0.25f, 0.25f, 0.25f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-jx, kSize - jx, -jy, kSize - jy, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0.5f, 0);
  glVertex2f(2, 3);
  glVertex2f(29.3f, 7.1f);
  glVertex2f(9.7f, 28.2f);
  glColor3f(0, 0.2f, 1);
  glVertex2f(12.4f, 1.2f);
  glVertex2f(30.6f, 22.9f);
  glVertex2f(5.1f, 17.3f);
  glEnd();
}

class AccumulationTest : public ::testing::TestWithParam<bool> {}; // generic or not

TEST_P(AccumulationTest, JitteredPassesAverageAsComputedHere)
{
  const bool generic = GetParam();
  auto context = MakeContext(kSize, kSize, true, 64, generic);
  ASSERT_TRUE(context);
  ASSERT_TRUE(context->MakeCurrent());
  EXPECT_GE(context->Format().accumBits, 64);
  EXPECT_EQ(context->Format().generic || !generic, true);
  cGlAccumBuffer *accum = CurrentAccumBuffer();
  ASSERT_NE(accum, nullptr);
  EXPECT_EQ(accum->Generic(), generic);

  constexpr int n = 4;
  const float w = 1.0f / n;
  std::vector<double> expected(size_t(kSize) * kSize * 4, 0.0);
  std::vector<uint8_t> first;
  for (int i = 0; i < n; ++i) {
    DrawScene(kJitter[i][0], kJitter[i][1]);
    const std::vector<uint8_t> pass = context->ReadPixelsRGBA();
    if (i == 0)
      first = pass;
    for (size_t k = 0; k < pass.size(); ++k)
      expected[k] += pass[k] / 255.0 * w;
    ASSERT_TRUE(GlAccum(i == 0 ? GL_LOAD : GL_ACCUM, w));
  }
  // The store holds the weighted sum.
  const std::vector<float> values = accum->Values();
  ASSERT_EQ(values.size(), expected.size());
  int differing = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    ASSERT_NEAR(values[k], expected[k], 1e-5) << "value " << k;
  }
  // Return: the average in the colour buffer, edge pixels between the passes' colours.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(GlAccum(GL_RETURN, 1.0f));
  const std::vector<uint8_t> result = context->ReadPixelsRGBA();
  for (size_t k = 0; k < result.size(); ++k) {
    ASSERT_NEAR(result[k], expected[k] * 255, 1.0) << "byte " << k;
    if (k % 4 != 3 && result[k] != first[k])
      ++differing;
  }
  EXPECT_GT(differing, 20) << "the jitter must change edge pixels";

  // Multiply and add act on the store only; return with a value scales.
  ASSERT_TRUE(GlAccum(GL_MULT, 0.5f));
  ASSERT_TRUE(GlAccum(GL_ADD, 0.125f));
  const std::vector<float> scaled = accum->Values();
  for (size_t k = 0; k < scaled.size(); ++k)
    ASSERT_NEAR(scaled[k], expected[k] * 0.5 + 0.125, 1e-5);
  ASSERT_TRUE(GlAccum(GL_RETURN, 2.0f));
  const std::vector<uint8_t> doubled = context->ReadPixelsRGBA();
  for (size_t k = 0; k < doubled.size(); ++k)
    ASSERT_NEAR(doubled[k], std::min(1.0, expected[k] + 0.25) * 255, 1.0);
  EXPECT_FALSE(GlAccum(0x9999, 1.0f)); // not an operation
  context->DoneCurrent();
}

TEST_P(AccumulationTest, ScissorBoxAndColourMaskLimitTheOperations)
{
  auto context = MakeContext(16, 16, true, 64, GetParam());
  ASSERT_TRUE(context && context->MakeCurrent());
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(GlAccum(GL_LOAD, 1.0f));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(4, 4, 4, 4);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); // green is not written
  ASSERT_TRUE(GlAccum(GL_RETURN, 1.0f));
  // The caller's state is as it was.
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[1]);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const std::vector<uint8_t> p = context->ReadPixelsRGBA();
  auto at = [&](int x, int y) { return p.data() + (y * 16 + x) * 4; };
  EXPECT_EQ(at(5, 5)[0], 255);
  EXPECT_EQ(at(5, 5)[1], 0);
  EXPECT_EQ(at(5, 5)[2], 255);
  EXPECT_EQ(at(1, 1)[0], 0); // outside the box
  EXPECT_EQ(at(12, 9)[2], 0);
  context->DoneCurrent();
}

INSTANTIATE_TEST_SUITE_P(Stores, AccumulationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Generic" : "FloatFramebuffer"; });

TEST(GlAccumBuffer, ContextsWithoutOneRefuse)
{
  auto context = MakeContext(8, 8);
  ASSERT_TRUE(context && context->MakeCurrent());
  EXPECT_EQ(context->Format().accumBits, 0);
  EXPECT_EQ(CurrentAccumBuffer(), nullptr);
  EXPECT_FALSE(GlAccum(GL_LOAD, 1.0f));
  context->DoneCurrent();
  EXPECT_FALSE(GlAccum(GL_LOAD, 1.0f)); // nothing current
}

// A context sized again draws and reads back at its new size with every attachment (multisampled
// colour, depth and stencil, an extra colour buffer), keeps its objects and its state, and its
// accumulation store follows the size.
TEST(GlContextResize, DrawsAtTheNewSizeAndKeepsObjectsStateAndAccumulation)
{
  GlContextRequest request;
  request.width = 16;
  request.height = 8;
  request.stencil = true;
  request.samples = 4;
  request.accumBits = 64;
  request.auxBuffers = 1;
  std::string error;
  auto context = GlBackend().CreateContext(request, &error);
  ASSERT_TRUE(context) << error;
  ASSERT_TRUE(context->MakeCurrent());
  const int samples = context->Format().samples;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_CULL_FACE);
  ASSERT_TRUE(GlAccum(GL_LOAD, 1.0f)); // the store made at 16 x 8

  GlBackend().Restore({});
  ASSERT_TRUE(context->Resize(40, 30));
  EXPECT_EQ(GlBackend().Current().context, context->Binding().context) << "left current";
  EXPECT_EQ(context->Width(), 40);
  EXPECT_EQ(context->Height(), 30);
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "the state stays";
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 40);
  EXPECT_EQ(viewport[3], 30);
  GLint got = -1;
  glGetIntegerv(GL_SAMPLES, &got);
  EXPECT_EQ(got, samples);
  glGetIntegerv(GL_STENCIL_BITS, &got);
  EXPECT_EQ(got, 8);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

  // The corner pixel beyond the old size is drawn and read back.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  const std::vector<uint8_t> pixels = context->ReadPixelsRGBA();
  ASSERT_EQ(pixels.size(), size_t(40) * 30 * 4);
  const size_t corner = (size_t(29) * 40 + 39) * 4;
  EXPECT_EQ(pixels[corner + 0], 0);
  EXPECT_EQ(pixels[corner + 1], 255);
  EXPECT_EQ(pixels[corner + 2], 0);

  ASSERT_TRUE(GlAccum(GL_LOAD, 0.5f));
  cGlAccumBuffer *accum = CurrentAccumBuffer();
  ASSERT_NE(accum, nullptr);
  EXPECT_EQ(accum->Width(), 40);
  const std::vector<float> values = accum->Values();
  ASSERT_EQ(values.size(), size_t(40) * 30 * 4);
  EXPECT_NEAR(values[corner + 1], 0.5f, 1e-6);
  EXPECT_FALSE(context->Resize(0, 30));
  glDeleteTextures(1, &texture);
  context->DoneCurrent();
}

TEST(GlAuxBuffers, AreExtraColourBuffersOfTheFramebuffer)
{
  auto context = MakeContext(8, 8, true, 0, false, 1);
  ASSERT_TRUE(context && context->MakeCurrent());
  EXPECT_EQ(context->Format().auxBuffers, 1);
  GlPixelFormat current;
  ASSERT_TRUE(GlBackend().CurrentPixelFormat(current)); // what the driver report prints
  EXPECT_EQ(current.auxBuffers, 1);
  const unsigned aux = GlAuxBuffer(0);
  ASSERT_NE(aux, 0u);
  EXPECT_EQ(GlAuxBuffer(1), 0u);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawBuffer(aux);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  uint8_t pixel[4] = {};
  glReadBuffer(aux);
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[2], 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  const std::vector<uint8_t> main = context->ReadPixelsRGBA();
  EXPECT_EQ(main[0], 0);
  EXPECT_EQ(main[2], 255);
  context->DoneCurrent();
}

} // namespace
} // namespace mdlt

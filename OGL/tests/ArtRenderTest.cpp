// The artistic picture: the program text split and built, the depth marks on synthetic arrays (the
// same for 1 and 4 threads), pictures with and without the colour overlay, a missing resource, and
// the state given back.
#include "ArtRender.h"

#include "PictureFixture.h"

#include "DrawModes.h"
#include "GlBackend.h"
#include "GlTestFixture.h"
#include "ProgramSettings.h"
#include "TraceCapture.h"
#include "TrapTestElements.h"
#include "cAtomList.h"
#include "cVIEW_PARAM3D.h"

#include <QImage>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ArtRenderMath, PowersOfTwoOfTheCaptureTexture)
{
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {160, 256}, {600, 1024}, {800, 1024}, {1024, 1024}, {1025, 2048}};
  for (auto [n, want] : cases)
    EXPECT_EQ(PowerOfTwoAtLeast(n), want) << n;
}

// A 6 x 7 area in rows 8 apart: a plane at depth 0.75 with a nearer pixel, a slightly farther
// one, and a pixel of the plane surrounded by background (depth 1).
struct cSynthetic {
  static constexpr int W = 6, H = 7, S = 8;
  std::vector<float> depth = std::vector<float>(S * H, 0.75f);
  std::vector<uint8_t> bgra = std::vector<uint8_t>(4 * S * H, 77);
  cSynthetic()
  {
    depth[0] = 1.0f;          // background: eye depth -1
    depth[2 * S + 2] = 0.25f; // nearer than its neighbours
    depth[2 * S + 4] = 0.80f; // a little farther
    for (int y = 4; y <= 6; ++y)
      for (int x = 1; x <= 3; ++x)
        if (x != 2 || y != 5)
          depth[y * S + x] = 1.0f;
  }
};

TEST(ArtRenderMath, EyeDepthsAndDepthMarks)
{
  cSynthetic a;
  EyeDepths(a.depth.data(), a.W, a.H, a.S, cMatrix3D{}); // identity: z = 2d - 1
  EXPECT_EQ(a.depth[0], -1.0f);
  EXPECT_FLOAT_EQ(a.depth[1], 0.5f);
  EXPECT_FLOAT_EQ(a.depth[2 * a.S + 2], -0.5f);
  EXPECT_EQ(a.depth[a.W], 0.75f); // past the area: untouched
  DepthMarks(a.depth.data(), a.bgra.data(), a.W, a.H, a.S);
  auto alpha = [&](int x, int y) { return int(a.bgra[4 * size_t(y * a.S + x) + 3]); };
  EXPECT_EQ(alpha(2, 2), 0);   // nearer than the mean: negative
  EXPECT_EQ(alpha(4, 2), 25);  // (0.6 - 0.5) x 255, truncated
  EXPECT_EQ(alpha(2, 5), 200); // (0.5 + 1) x 255 is above 255: 200, not 255
  EXPECT_EQ(alpha(0, 0), 77);  // border rows and columns keep what was read
  EXPECT_EQ(alpha(5, 3), 77);
  EXPECT_EQ(a.bgra[4 * size_t(2 * a.S + 4)], 77); // colour bytes untouched

  // The same arrays on 1 and on 4 threads.
  const int threads = omp_get_max_threads();
  std::vector<uint8_t> results[2];
  for (int i = 0; i < 2; ++i) {
    omp_set_num_threads(i == 0 ? 1 : 4);
    cSynthetic s;
    cMatrix3D perspective; // a frustum's projection inverse: z and w both vary
    perspective.m[10] = 0;
    perspective.m[11] = -4.95;
    perspective.m[14] = -1;
    perspective.m[15] = 5.05;
    EyeDepths(s.depth.data(), s.W, s.H, s.S, perspective);
    DepthMarks(s.depth.data(), s.bgra.data(), s.W, s.H, s.S);
    results[i] = s.bgra;
  }
  omp_set_num_threads(threads);
  EXPECT_EQ(results[0], results[1]);
}

// ---- pictures ------------------------------------------------------------------------------------

class cMissingResources : public cTextResources {
public:
  std::optional<std::string> Find(const std::string &, const std::string &) const override { return std::nullopt; }
};
class cTextOf : public cTextResources {
public:
  explicit cTextOf(std::string text) : text(std::move(text)) {}
  std::optional<std::string> Find(const std::string &, const std::string &) const override { return text; }
  std::string text;
};

class ArtRenderTest : public cPictureFixture {
protected:
  void SetUp() override
  {
    cPictureFixture::SetUp();
    camera.kind = kViewPerspective;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.distance = 10;
    camera.zoom = 0.03f;
    Matrix3DRotateX(camera.rotation, 0.5);
    Matrix3DRotateY(camera.rotation, -0.6);
    // A tilted box of three faces: creases between them, silhouettes against the background.
    auto face = [this](std::vector<cVector3D> c, cVector3D normal, uint8_t r, uint8_t g, uint8_t b) {
      auto *p = new cTestPolygon({std::move(c)});
      p->faceNormal = normal;
      p->material.r = r, p->material.g = g, p->material.b = b, p->material.a = 255;
      main->Append(p);
    };
    face({{-1.5f, -1.5f, 1.5f}, {1.5f, -1.5f, 1.5f}, {1.5f, 1.5f, 1.5f}, {-1.5f, 1.5f, 1.5f}}, {0, 0, 1}, 220, 60, 60);
    face({{-1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, -1.5f}, {-1.5f, 1.5f, -1.5f}}, {0, 1, 0}, 60, 200, 60);
    face({{1.5f, -1.5f, 1.5f}, {1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}}, {1, 0, 0}, 60, 60, 220);
  }
  void TearDown() override
  {
    main.reset();
    cPictureFixture::TearDown();
  }
  // Pixels whose channels differ by more than 40: the colour overlay.
  static int Coloured(const std::vector<uint8_t> &p)
  {
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) {
      const int lo = std::min({p[i], p[i + 1], p[i + 2]}), hi = std::max({p[i], p[i + 1], p[i + 2]});
      n += hi - lo > 40;
    }
    return n;
  }
  static int Dark(const std::vector<uint8_t> &p)
  {
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4)
      n += p[i] < 128 && p[i + 1] < 128 && p[i + 2] < 128;
    return n;
  }

  cVIEW_PARAM3D camera;
  std::unique_ptr<cAtomList> main = std::make_unique<cAtomList>();
};

TEST_F(ArtRenderTest, LinesWithAndWithoutTheColourOverlay)
{
  struct Case {
    int32_t mix;
    bool pure;
    const char *name;
    bool coloured;
  };
  const Case cases[] = {{0, false, "artistic_coloured", true}, {1, false, "artistic_lines", false},
                        {1, true, "artistic_mix_pure", true}};
  GLuint before = 0; // made after the first picture (the accumulation store makes its own then)
  for (const Case &c : cases) {
    RenderMixSettings().mixActive = c.mix;
    RenderMixSettings().pureColours = c.pure;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(RenderArtView(ProgramResources(), main.get(), nullptr, camera, nullptr), 4) << c.name;
    ExpectPicture(c.name);
    const std::vector<uint8_t> p = Read();
    EXPECT_EQ(Coloured(p) > 2000, c.coloured) << c.name;
    EXPECT_GT(Dark(p), 100) << c.name; // the outlines
    // The state given back: program 0, no texture left bound or enabled, depth writes on.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(CurrentDrawMode, 0);
    if (!before)
      glGenTextures(1, &before);
  }
  // No texture object is left behind: every name made meanwhile is free again.
  GLuint after = 0;
  glGenTextures(1, &after);
  ASSERT_GT(after, before + 1);
  for (GLuint name = before + 1; name < after; ++name)
    EXPECT_FALSE(glIsTexture(name)) << name;
  glDeleteTextures(1, &before);
  glDeleteTextures(1, &after);
}

TEST_F(ArtRenderTest, MissingOrBrokenProgramDrawsNothing)
{
  const std::string good(ProgramResources().Find("SILHOUETTE", "TEXTE").value());
  const cMissingResources missing;
  const cTextOf broken("void main() { this is not a shader }!FRAGMENTvoid main() { gl_FragColor = vec4(1.0); }");
  for (const cTextResources *module : {static_cast<const cTextResources *>(&missing), static_cast<const cTextResources *>(&broken)}) {
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(RenderArtView(*module, main.get(), nullptr, camera, nullptr), 0);
    const std::vector<uint8_t> p = Read();
    EXPECT_EQ(p[4 * (60 * kWidth + 80)], 51); // untouched
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
  }
  EXPECT_FALSE(good.empty());
}

TEST_F(ArtRenderTest, ProgramTextSplitAtTheMarker)
{
  const std::string fragment = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
  const std::string vertex = "void main() { gl_Position = ftransform(); }";
  struct Case {
    std::string text;
    int32_t result;
    std::vector<std::string> progress; // the build's "OK - " trace lines, in order
  };
  const std::string vertexStep = "OK - compile vertex prog", fragmentStep = "OK - compile fragment prog";
  const std::vector<std::string> used = {"OK - compiled", "OK - Use program in context",
                                         "OK - Use uniform vars in program in context"};
  auto with = [](std::vector<std::string> first, const std::vector<std::string> &rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const std::vector<Case> cases = {
      {vertex + "!FRAGMENT" + fragment, 1, with({vertexStep, fragmentStep}, used)},
      {"!FRAGMENT" + fragment, 1, with({fragmentStep}, used)}, // no vertex part: the fixed-function one
      {vertex, 1, with({vertexStep}, used)},                   // no marker: a vertex part only
      {"short!FRAGMENTshort", 0, {}}, // both parts below 16 characters: nothing to build
      {vertex + "!FRAGMENTvoid main() { broken; }", 0, {vertexStep, fragmentStep}}, // what follows: not looked at
  };
  for (const Case &c : cases) {
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back('\0');
    cShader shader;
    mdlt::testing::cTraceCapture trace;
    EXPECT_EQ(shader.Build(text.data()), c.result) << c.text;
    std::vector<std::string> progress;
    for (const std::string &line : trace.Lines())
      if (line.rfind("OK - ", 0) == 0)
        progress.push_back(line);
    if (c.result == 0 && progress.size() > c.progress.size())
      progress.resize(c.progress.size());
    EXPECT_EQ(progress, c.progress) << c.text << "\n" << trace.Text();
    const size_t marker = c.text.find("!FRAGMENT");
    if (marker != std::string::npos) {
      EXPECT_EQ(text[marker], '\0') << c.text; // cut in place
    }
    if (c.result) {
      GLint program = 0;
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      EXPECT_EQ(GLuint(program), shader.program);
    }
  }
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0); // each shader's destructor made program 0 current
}

} // namespace

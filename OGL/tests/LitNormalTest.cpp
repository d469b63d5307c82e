// Normals of the lit modes: a normal given outside a primitive travels with the next vertex, yet
// every vertex is lit as with the normal sent at once, and OpenGL holds it when the element ends.
#include "OglTestSupport.h"
#include "TrapTestElements.h"

#include "cGlTrapLit.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// One directional light and the vertex colour as ambient and diffuse material, so that the colour
// of every vertex in feedback depends on the normal it was drawn with.
class LitNormals : public cDrawModeFixture {
protected:
  void SetUp() override
  {
    cDrawModeFixture::SetUp();
    const float position[] = {0.3f, 0.5f, 1, 0}, diffuse[] = {0.8f, 0.8f, 0.8f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
  }
  void TearDown() override
  {
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    cDrawModeFixture::TearDown();
  }

  // Feedback with the lit colour of every vertex.
  template <typename F> static std::vector<float> ColourFeedback(F &&draw)
  {
    std::vector<float> buffer(1 << 18);
    glFeedbackBuffer(int(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    buffer.resize(n > 0 ? n : 0);
    return buffer;
  }
};

// One step of an element's drawing, replayed through the mode and as plain OpenGL calls.
struct Step {
  enum Kind { kNormal, kBegin, kVertex, kEnd, kPush, kPop } kind;
  float v[3];
  int primitive; // 0 polygon, 1 triangles, 2 triangle strip, 3 quads
};

void ThroughMode(const std::vector<Step> &steps)
{
  cGlTrapCall *trap = CurrentTrap;
  for (const Step &s : steps) {
    switch (s.kind) {
    case Step::kNormal:
      trap->Normal(s.v);
      break;
    case Step::kBegin:
      if (s.primitive == 0)
        trap->BeginPolygon();
      else if (s.primitive == 1)
        trap->BeginTriangles();
      else if (s.primitive == 2)
        trap->BeginTriangleStrip();
      else
        trap->BeginQuads();
      break;
    case Step::kVertex:
      trap->Vertex3fv(s.v);
      break;
    case Step::kEnd:
      trap->End();
      break;
    case Step::kPush:
      trap->PushMatrix();
      break;
    case Step::kPop:
      trap->PopMatrix();
      break;
    }
  }
}

// What the lit mode sent before normals were held back: every normal at once.
void Directly(const std::vector<Step> &steps)
{
  const GLenum kinds[] = {GL_POLYGON, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS};
  for (const Step &s : steps) {
    switch (s.kind) {
    case Step::kNormal:
      glNormal3fv(s.v);
      break;
    case Step::kBegin:
      glBegin(kinds[s.primitive]);
      break;
    case Step::kVertex:
      glVertex3fv(s.v);
      break;
    case Step::kEnd:
      glEnd();
      break;
    case Step::kPush:
      glPushMatrix();
      break;
    case Step::kPop:
      glPopMatrix();
      break;
    }
  }
}

// Elements of random primitives, with normals before primitives (as the box gives them), before
// vertices (as the sphere does) and after the last vertex.
std::vector<Step> RandomElements(std::mt19937 &random, bool polygons)
{
  std::uniform_real_distribution<float> coordinate(10, 50), direction(-1, 1);
  const auto normal = [&] { return Step{Step::kNormal, {direction(random), direction(random), 1}, 0}; };
  std::vector<Step> steps;
  for (int element = 0; element < 40; ++element) {
    steps.push_back({Step::kPush, {}, 0});
    const int primitives = 1 + int(random() % 6);
    for (int p = 0; p < primitives; ++p) {
      if (random() % 3 != 0)
        steps.push_back(normal());
      const int kind = polygons ? int(random() % 4) : 1 + int(random() % 3);
      const int vertices = kind == 1 ? 3 : 4;
      steps.push_back({Step::kBegin, {}, kind});
      for (int v = 0; v < vertices; ++v) {
        if (random() % 4 == 0)
          steps.push_back(normal());
        steps.push_back({Step::kVertex, {coordinate(random), coordinate(random), 0}, 0});
      }
      steps.push_back({Step::kEnd, {}, 0});
      if (random() % 5 == 0)
        steps.push_back(normal()); // given after the primitive: must still reach OpenGL
    }
    steps.push_back({Step::kPop, {}, 0});
  }
  return steps;
}

// Mode 7 draws convex polygons as fans of its own, so it is given the other primitives only.
class LitNormalModes : public LitNormals, public ::testing::WithParamInterface<int32_t> {};

// Every vertex is lit with the normal last given before it, whether that normal was given inside
// or outside its primitive: the feedback colours are those of the normals sent at once.
TEST_P(LitNormalModes, EveryVertexIsLitWithTheNormalGivenBeforeIt)
{
  std::mt19937 random(2718);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Step> steps = RandomElements(random, GetParam() != 7);
    DrawModeObject(GetParam())->SetGrayLevel(180); // mode 13 draws in this grey, lit
    ASSERT_TRUE(SetDrawMode(GetParam()));
    const std::vector<float> viaMode = ColourFeedback([&] {
      glNormal3f(0, 0, 1);
      ThroughMode(steps);
    });
    const std::vector<float> direct = ColourFeedback([&] {
      glNormal3f(0, 0, 1);
      Directly(steps);
    });
    ASSERT_FALSE(direct.empty());
    ASSERT_EQ(viaMode.size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i)
      ASSERT_EQ(viaMode[i], direct[i]) << "feedback value " << i;
    SetDrawMode(0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LitNormalModes, ::testing::Values(6, 7, 13),
                         [](const auto &info) { return "Mode" + std::to_string(info.param); });

struct FlushCase {
  const char *name;
  std::function<void(cGlTrapCall &)> after; // what follows a normal given outside a primitive
};

class PendingNormal : public LitNormals, public ::testing::WithParamInterface<FlushCase> {};

// A normal given last, outside any primitive, is OpenGL's current normal once the element's
// drawing ends, the pass ends or the mode is left, as when it was sent at once.
TEST_P(PendingNormal, ReachesOpenGlWhenTheDrawingEnds)
{
  ASSERT_TRUE(SetDrawMode(6));
  glNormal3f(0, 0, 1);
  const float n[3] = {0.6f, 0, 0.8f};
  CurrentTrap->PushMatrix();
  CurrentTrap->Normal(n);
  GetParam().after(*CurrentTrap);
  float current[4] = {0, 0, 0, 0};
  glGetFloatv(GL_CURRENT_NORMAL, current);
  EXPECT_FLOAT_EQ(current[0], n[0]);
  EXPECT_FLOAT_EQ(current[1], n[1]);
  EXPECT_FLOAT_EQ(current[2], n[2]);
}

INSTANTIATE_TEST_SUITE_P(FlushPoints, PendingNormal,
                         ::testing::Values(FlushCase{"PopMatrix", [](cGlTrapCall &trap) { trap.PopMatrix(); }},
                                           FlushCase{"EndPass",
                                                     [](cGlTrapCall &trap) {
                                                       trap.EndPass();
                                                       glPopMatrix();
                                                     }},
                                           FlushCase{"LeavingTheMode",
                                                     [](cGlTrapCall &) {
                                                       glPopMatrix();
                                                       SetDrawMode(0);
                                                     }},
                                           FlushCase{"AGeneralPolygon",
                                                     [](cGlTrapCall &trap) {
                                                       trap.BeginContour();
                                                       const float a[3] = {1, 1, 0}, b[3] = {9, 1, 0}, c[3] = {5, 9, 0};
                                                       trap.Vertex3fv(a);
                                                       trap.Vertex3fv(b);
                                                       trap.Vertex3fv(c);
                                                       trap.End();
                                                       glPopMatrix();
                                                     }}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

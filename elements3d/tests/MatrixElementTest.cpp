// The matrix element base: screen size, unit-cube drawing, transform, pick points, extent and script methods.
#include "PrimitiveTestSupport.h"

#include "ScriptHost.h"

#include <cmath>
#include <limits>
#include <map>

using namespace primtest;

namespace {

// A kind that keeps every base operation.
class cUnitCubeAtom : public cAtomMat3D {
public:
  int32_t TypeId() const override { return ATOM_LUA3D; }
  cAtom *Clone() const override
  {
    auto *copy = new cUnitCubeAtom;
    copy->CopyFrom(*this);
    return copy;
  }
};

// Perspective-like clip matrix: W is the z coordinate, X and Y pass through.
cMatrix3D DepthDivideClip()
{
  cMatrix3D clip;
  clip.m[3] = 0;
  clip.m[7] = 0;
  clip.m[11] = 1;
  clip.m[15] = 0;
  return clip;
}

} // namespace

TEST(MatrixElement, ScreenSizeIsTheNdcSpreadOfTheSixAxisPoints)
{
  cRecordingTrap trap;
  cUnitCubeAtom element;
  {
    // Orthographic identity clip: the points +-s on each axis spread 2 s in x and y.
    cModeScope scope(6, trap);
    Matrix3DScale(element.m_matrix, 0.25, 0.1, 3);
    element.m_matrix(3, 0) = 40; // translation does not matter without a depth divide
    EXPECT_FLOAT_EQ(element.ScreenSize(), 0.5f);
  }
  {
    // With a depth divide a unit element at depth 10 spreads 2 / 10 (points (+-1, 0, 10)).
    cModeScope scope(6, trap, DepthDivideClip());
    element.m_matrix = MakeMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 10);
    EXPECT_NEAR(element.ScreenSize(), 0.2f, 1e-6);
    // One of the six points in the eye plane (W exactly 0): the element counts as huge.
    element.m_matrix = MakeMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 1);
    EXPECT_EQ(element.ScreenSize(), 1e12f);
  }
}

TEST(MatrixElement, TessellationCountTruncatesAndClamps)
{
  struct Case {
    float product;
    int expected;
  } cases[] = {{1.5f, 3}, {3.99f, 3}, {4.0f, 4}, {35.9f, 35}, {36.0f, 36}, {1e12f, 36}, {-5.0f, 3},
               {std::numeric_limits<float>::quiet_NaN(), 3}, {std::numeric_limits<float>::infinity(), 36}};
  for (const Case &c : cases)
    EXPECT_EQ(TessellationCount(c.product, 3, 36), c.expected) << c.product;
}

TEST(MatrixElement, BaseDrawIsTheUnitCubeWireInTheGreyMaterial)
{
  cRecordingTrap trap;
  cModeScope scope(6, trap);
  cUnitCubeAtom element;
  EXPECT_EQ(element.material.r, 128);
  EXPECT_EQ(element.material.a, 255);
  EXPECT_EQ(element.material.Param(cColor3D::kSpecular), 0x42);
  EXPECT_EQ(element.material.Param(cColor3D::kShininess), 0x42);
  element.m_matrix = MakeMatrix({2, 0, 0, 0, 3, 0, 0, 0, 4}, 1, 1, 1);
  element.Draw(0);
  ASSERT_EQ(trap.primitives.size(), 3u);
  EXPECT_EQ(trap.Count("LineLoop"), 2);
  EXPECT_EQ(trap.Count("Lines"), 1);
  EXPECT_EQ(trap.VertexTotal(), 16u);
  EXPECT_EQ(trap.log.front(), "Material");
  // Twelve distinct edges of the unit cube: every vertex is a corner.
  for (const auto &p : trap.primitives)
    for (const auto &v : p.vertices) {
      EXPECT_TRUE((v.x == 0 || v.x == 1) && (v.y == 0 || v.y == 1) && (v.z == 0 || v.z == 1));
      EXPECT_DOUBLE_EQ(v.wx, 1 + 2 * v.x); // drawn under the element matrix
    }
  EXPECT_EQ(trap.StackDepth(), 0);
  // An element the mode refuses draws nothing.
  trap.Clear();
  trap.accept = false;
  element.Draw(0);
  EXPECT_TRUE(trap.primitives.empty());
}

TEST(MatrixElement, TransformMultipliesAndTurnsRotyWhenAsked)
{
  cUnitCubeAtom element;
  element.roty = 6.0;
  // A turn whose angle about Y, atan2(-m2, m0), is 1.0.
  const cMatrix3D turn = MakeMatrix({std::cos(1.0), 0, -std::sin(1.0), 0, 1, 0, std::sin(1.0), 0, std::cos(1.0)});
  ASSERT_NEAR(Matrix3DAngleY(turn), 1.0, 1e-12);
  RotateWithTransform = false;
  element.Transform3D(turn);
  EXPECT_DOUBLE_EQ(element.roty, 6.0);
  EXPECT_EQ(element.m_matrix, turn);
  RotateWithTransform = true;
  element.Transform3D(turn);
  EXPECT_NEAR(element.roty, 0.71681469282, 1e-9);
  cMatrix3D twice = turn;
  Matrix3DMultiply(twice, turn);
  EXPECT_EQ(element.m_matrix, twice);
}

TEST(MatrixElement, PicksAndBoundsTheEightCornersUnderTheMatrix)
{
  cUnitCubeAtom element;
  element.m_matrix = MakeMatrix({1, 0, 0, 0.5, 2, 0, 0, 0, -1}, 3, 4, 5); // sheared, mirrored
  cPickCollector picks;
  element.EnumPoints();
  ASSERT_EQ(cPickCollector::points().size(), 8u);
  EXPECT_EQ(cPickCollector::points()[0], (cVector3D{3, 4, 5}));
  EXPECT_EQ(cPickCollector::points()[7], (cVector3D{4.5f, 6, 4}));
  cBoundBox3D box;
  cMatrix3D outer;
  Matrix3DTranslate(outer, 10, 0, 0);
  element.ExtentPoints(&outer, box);
  EXPECT_FLOAT_EQ(box.minX, 13);
  EXPECT_FLOAT_EQ(box.maxX, 14.5f);
  EXPECT_FLOAT_EQ(box.minY, 4);
  EXPECT_FLOAT_EQ(box.maxY, 6);
  EXPECT_FLOAT_EQ(box.minZ, 4);
  EXPECT_FLOAT_EQ(box.maxZ, 5);
}

TEST(MatrixElement, CloneCopiesHeaderMaterialAndMatrixButNotTheSerial)
{
  cUnitCubeAtom element;
  element.SetName("cube", true);
  element.classWord = 7;
  element.material.r = 9;
  element.m_matrix = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 2, 3);
  std::unique_ptr<cAtom> copy(element.Clone());
  auto *c = static_cast<cUnitCubeAtom *>(copy.get());
  EXPECT_STREQ(c->Name(), "CUBE");
  EXPECT_EQ(c->classWord, 7u);
  EXPECT_EQ(c->material.r, 9);
  EXPECT_EQ(c->m_matrix, element.m_matrix);
  EXPECT_NE(c->serialNumber, element.serialNumber);
}

// ---- script methods ----------------------------------------------------------------------------------

namespace {

class cFakeCall : public elemtest::cScriptCallStub, public cMatrixScriptValues {
public:
  int Top() override { return top; }
  void PushVec3(float x, float y, float z, uint32_t word) override
  {
    pushed.push_back("Vec3 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                     std::to_string(word));
  }
  void PushMat3(const cMatrix3D &matrix) override { matrices.push_back(matrix); }
  void PushBool(bool value) override { pushed.push_back(value ? "true" : "false"); }
  std::optional<cMatrix3D> ArgMat3(int position) override
  {
    if (position != top || !argument) {
      error = "bad argument #" + std::to_string(position) + " (matrix3_metatable expected)";
      return std::nullopt;
    }
    return argument;
  }

  int top = 1;
  std::optional<cMatrix3D> argument;
  std::vector<std::string> pushed;
  std::vector<cMatrix3D> matrices;
};

using MatrixElementScript = elemtest::ScriptHostTest;

} // namespace

TEST_F(MatrixElementScript, MatrixMethodsReadAndReplaceThePlacement)
{
  cUnitCubeAtom element;
  element.m_matrix = MakeMatrix({3, 4, 0, 0, 0, 0, 0, 0, 2}, 1, 2, 3);
  cFakeCall call;
  EXPECT_EQ(Call(element, "getMatrixScale", call), 1);
  // Row lengths 5, 0 (read as 1) and 2.
  EXPECT_EQ(call.pushed.back(), "Vec3 5.000000 1.000000 2.000000 0");
  EXPECT_EQ(Call(element, "getMatrix", call), 1);
  ASSERT_EQ(call.matrices.size(), 1u);
  EXPECT_EQ(call.matrices[0], element.m_matrix);
  call.matrices[0].m[12] = 99; // the script's copy; the element stays put
  EXPECT_EQ(element.m_matrix.m[12], 1);

  cFakeCall set;
  set.top = 2;
  set.argument = MakeMatrix({0, 1, 0, -1, 0, 0, 0, 0, 1}, 7, 8, 9);
  EXPECT_EQ(Call(element, "setMatrix", set), 1);
  EXPECT_EQ(set.pushed.back(), "true");
  EXPECT_EQ(element.m_matrix, *set.argument);

  // A setMatrix argument that is no matrix leaves the element alone.
  cFakeCall wrong;
  wrong.top = 2;
  EXPECT_EQ(Call(element, "setMatrix", wrong), cScriptCall::kScriptError);
  EXPECT_NE(wrong.error.find("matrix3_metatable"), std::string::npos);
  EXPECT_EQ(element.m_matrix, *set.argument);
}

TEST_F(MatrixElementScript, OtherNamesGoToTheCommonMethodsAndBadCodesFail)
{
  cUnitCubeAtom element;
  EXPECT_EQ(element.LuaMethod(nullptr, "getName"), 1);
  EXPECT_EQ(host.defaultNames, std::vector<std::string>{"getName"});
  ASSERT_EQ(element.LuaMethod(nullptr, "getMatrix"), 1);
  cFakeCall call;
  EXPECT_EQ(host.function(element, call, 4), cScriptCall::kScriptError);
  EXPECT_EQ(call.error, "class internal error");
}

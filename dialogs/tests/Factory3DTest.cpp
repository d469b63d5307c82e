// The 3D creation factory and its shape forms, headless: the forms are answered by a double.
#include "Create3D.h"
#include "CreationDialogs.h"
#include "ElementEditDialogs.h"
#include "Elements3D.h"
#include "FormsDouble.h"
#include "ProgramSettings.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kPi = 3.14159265f;

// Answers every generated form with OK, leaving its fields as they are.
bool KeepFields(const std::string &, const std::string &, const std::vector<DialogTarget> &) { return true; }

// Points are row vectors, so rows 0 to 2 are the images of the local axes with their scale and row
// 3 is the position of the local origin.
cVector3D Row(const cMatrix3D &m, int r) { return {float(m(r, 0)), float(m(r, 1)), float(m(r, 2))}; }

// The image of a local point under an element matrix.
cVector3D Image(const cMatrix3D &m, cVector3D p)
{
  // The transform works in place; p is a copy, so the caller's point is untouched.
  Matrix3DTransformPoint(m, p);
  return p;
}

void ExpectNear(const cVector3D &a, const cVector3D &b, float tolerance = 1e-4f)
{
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectMatrixNear(const cMatrix3D &a, const cMatrix3D &b)
{
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(a.m[i], b.m[i], 1e-4) << "element " << i << "\n" << ToString(a) << "\n" << ToString(b);
}

// A marker element the pending-kind doubles hand back.
class cMarker : public cAtomSphere {};

// Creation in 3D depends on process-wide values: the shape defaults, the last box height and the
// table of builders. The fixture resets them, so a test can rely on what a form offers when it
// first opens.
class Factory3D : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterElements3D();
    InstallCreationDialogs();
    mdlt::ClearMessageBoxLog();
    ShapeDefaults() = {};
    BoxFactoryHeight = 0;
    // The table is emptied after saving, so only the builders a test installs itself can be
    // reached and a missing one shows as a null element.
    savedKinds = PendingKinds();
    PendingKinds() = {};
  }
  // The builders capture locals of the test by reference and would dangle once its body has ended.
  // TearDown also runs after a failed ASSERT, so the table is put back in that case too.
  void TearDown() override { PendingKinds() = savedKinds; }

  // Takes over the raw pointer from the factory. The object is the view or the selection that a
  // few kinds need besides the points.
  std::unique_ptr<cAtom> Make(int32_t id, int32_t kind = 0, void *object = nullptr)
  {
    return std::unique_ptr<cAtom>(CreateAtom3DFromPoints(set, parent, id, kind, object));
  }
  // Works out a frame in a separate construct and copies it over, so the points for the element
  // can be set before or after. A failed ASSERT leaves only this helper, not the test that called
  // it.
  void Orient(std::initializer_list<cVertex3D> points)
  {
    cConstruct3D axes;
    SetPoints(axes, points);
    ASSERT_TRUE(OrientAxes3D(axes));
    set.frameSet = true;
    set.axes = axes.axes;
    set.placement = axes.placement;
  }

  cConstruct3D set;
  void *parent = nullptr; // the calling view's window
  cFormsDouble forms;
  cPendingKinds savedKinds;
};

// ---- dispatch ---------------------------------------------------------------------------------------

TEST_F(Factory3D, IdsWithoutACreationPathGiveNothingSilently)
{
  // Three distinct points are supplied so that the refusal comes from the id and not from a lack
  // of points.
  SetPoints(set, {{0, 0, 0}, {1, 1, 1}, {2, 0, 1}});
  for (int32_t id : {-1, 0, 9, 10, 22, 30, 33, 35, 37, 38, 39, 40, 44, 45, 46, 49, 50, 1010}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Make(id), nullptr);
  }
  EXPECT_TRUE(forms.asked.empty());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Factory3D, TheGroupIdShowsTheInternalErrorBox)
{
  SetPoints(set, {{0, 0, 0}});
  // In contrast to the ids above, this one is reported in a message box, and still yields no
  // element.
  EXPECT_EQ(Make(ATOM_MULTI3D), nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"cAtom::ATOM_MULTI3D - internal error (please contact distributor)"});
}

// The kinds whose classes come later reach their builders with the points as the factory has them.
TEST_F(Factory3D, KindsBuiltElsewhereReachTheirBuilders)
{
  SetPoints(set, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  std::string called;
  int32_t seenCount = -1;
  // Makes a builder that records its name and the count it was given. The name is captured by
  // value because it is a parameter of this helper and is gone when the builder runs; the
  // recording variables belong to the test and are captured by reference.
  auto points = [&](const char *name) {
    return [&, name](int32_t n, const cVertex3D *p) -> cAtom * {
      called = name;
      seenCount = n;
      // The third point is (7, 8, 9), so this shows that the points arrive in order and unchanged.
      EXPECT_EQ(p[2].z, 9);
      return new cMarker;
    };
  };
  cPendingKinds &k = PendingKinds();
  k.walls = points("walls");
  k.gridRows = points("rows");
  k.gridSweep = points("sweep");
  k.bezierSurface = points("bezier surface");
  k.bezierLine = points("bezier line");
  k.profiledSlab = points("slab");
  // Only the addresses matter: they show that the object given to the factory is the one handed to
  // the builder.
  int view = 0, selection = 0;
  k.light = [&](void *, int32_t n, const cVertex3D *, void *v) -> cAtom * {
    called = "light";
    seenCount = n;
    EXPECT_EQ(v, &view);
    return new cMarker;
  };
  // This builder gets the selection and no points, so it sets the count to 3 itself to satisfy the
  // check shared by the rows below.
  k.splineSurface = [&](void *s) -> cAtom * {
    called = "spline surface";
    seenCount = 3;
    EXPECT_EQ(s, &selection);
    return new cMarker;
  };
  struct cRow {
    int32_t id, kind;
    void *object;
    const char *builder;
  };
  // The grid appears twice because its kind picks the builder: 0 for the rows and 0x21 for the
  // sweep.
  for (const cRow &row : {cRow{ATOM_SPOT3D, 0, &view, "light"}, cRow{ATOM_WALLS3D, 0, nullptr, "walls"},
                          cRow{ATOM_GRID3D, 0, nullptr, "rows"}, cRow{ATOM_GRID3D, 0x21, nullptr, "sweep"},
                          cRow{ATOM_SBEZIER3D, 0, nullptr, "bezier surface"},
                          cRow{ATOM_SSPLINE3D, 0, &selection, "spline surface"},
                          cRow{ATOM_LBEZIER3D, 0, nullptr, "bezier line"}, cRow{ATOM_VOLOFFSET3D, 0, nullptr, "slab"}}) {
    SCOPED_TRACE(row.builder);
    // Without clearing, a builder that is not reached could pass on what the previous row left
    // behind.
    called.clear();
    seenCount = -1;
    auto element = Make(row.id, row.kind, row.object);
    EXPECT_NE(dynamic_cast<cMarker *>(element.get()), nullptr);
    EXPECT_EQ(called, row.builder);
    EXPECT_EQ(seenCount, 3);
  }
  called.clear();
  EXPECT_EQ(Make(ATOM_GRID3D, 2), nullptr) << "a grid kind other than rows and sweep";
  EXPECT_EQ(called, "");
  // With the table empty the factory must return null rather than call an empty function.
  PendingKinds() = {};
  EXPECT_EQ(Make(ATOM_WALLS3D), nullptr) << "no builder, no element";
}

// Kinds of this and the element folders built from three points: each row against its class.
TEST_F(Factory3D, PointKindsBuildTheirClasses)
{
  SetPoints(set, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}});
  // The temporary pointer lives until the end of the statement, so the cast looks at an element
  // that still exists and is deleted right after.
  EXPECT_NE(dynamic_cast<cAtomPolyg3D *>(Make(ATOM_POLYG3D).get()), nullptr);
  EXPECT_NE(dynamic_cast<cAtomLine3D *>(Make(ATOM_LINE3D).get()), nullptr);
  EXPECT_NE(dynamic_cast<cAtomPolyh3D *>(Make(ATOM_POLYH3D).get()), nullptr);
  EXPECT_NE(dynamic_cast<cAtomDim3D *>(Make(ATOM_DIM3D).get()), nullptr);
  EXPECT_EQ(Make(ATOM_PRISM3D, 2), nullptr) << "a prism kind other than points and outline";
  SetPoints(set, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {4, 3, 2}}); // an outline and the extrusion point
  EXPECT_NE(dynamic_cast<cAtomPrism3D *>(Make(ATOM_PRISM3D, 1).get()), nullptr);
  EXPECT_EQ(Make(ATOM_PRISM3D, 0), nullptr) << "a vertex list needs both halves";
  EXPECT_NE(dynamic_cast<cAtomIndex3D *>(Make(ATOM_INDEXED3D).get()), nullptr);
  // Kind 0 takes the lower face followed by the upper one: six points make two triangles, while
  // the four points before were refused.
  SetPoints(set, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 0, 1}, {4, 0, 1}, {4, 3, 1}});
  EXPECT_NE(dynamic_cast<cAtomPrism3D *>(Make(ATOM_PRISM3D, 0).get()), nullptr);
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(Make(ATOM_POLYH3D), nullptr) << "a face needs three points";
  // The two points stay in the records; lowering the count is enough to make one of them
  // unavailable.
  set.count = 1;
  EXPECT_EQ(Make(ATOM_CUT3D), nullptr) << "a cut needs two points";
}

// ---- sphere and cylinder ----------------------------------------------------------------------------

TEST_F(Factory3D, SphereRadiusFromTheBoxOrTheSecondPoint)
{
  SetPoints(set, {{1, 2, 3}});
  forms.number = [](double &r) {
    EXPECT_EQ(r, 0.0) << "the box starts at 0";
    r = 2.5;
    return true;
  };
  auto sphere = Make(ATOM_SPHERE3D);
  ASSERT_NE(dynamic_cast<cAtomSphere *>(sphere.get()), nullptr);
  const cMatrix3D &m = static_cast<cAtomSphere *>(sphere.get())->m_matrix;
  // The radius sits in the matrix as a uniform scale of the unit sphere, and the last row holds
  // the centre.
  ExpectNear(Row(m, 0), {2.5f, 0, 0});
  ExpectNear(Row(m, 1), {0, 2.5f, 0});
  ExpectNear(Row(m, 2), {0, 0, 2.5f});
  ExpectNear(Row(m, 3), {1, 2, 3});
  EXPECT_EQ(forms.asked.at(0).title, "Sphere");
  EXPECT_EQ(forms.asked.at(0).format, "Rayon");

  // Accepting the box on 0 gives nothing, just as cancelling does, because a sphere of radius 0 is
  // not built.
  forms.number = [](double &) { return true; }; // OK on 0
  EXPECT_EQ(Make(ATOM_SPHERE3D), nullptr);
  forms.number = nullptr; // Cancel
  EXPECT_EQ(Make(ATOM_SPHERE3D), nullptr);

  SetPoints(set, {{1, 2, 3}, {1, 6, 3}});
  auto two = Make(ATOM_SPHERE3D);
  ASSERT_NE(two, nullptr);
  // The points are 4 apart in y, so the unit point on local x lands at 1 + 4 = 5. The radius comes
  // from the distance, while the axes are not turned towards the second point.
  ExpectNear(Image(static_cast<cAtomSphere *>(two.get())->m_matrix, {1, 0, 0}), {5, 2, 3});
  SetPoints(set, {{1, 2, 3}, {1, 2, 3}});
  EXPECT_EQ(Make(ATOM_SPHERE3D), nullptr) << "coincident points";
  // A sphere takes one or two points; a third is refused, not ignored.
  SetPoints(set, {{1, 2, 3}, {1, 6, 3}, {0, 0, 0}});
  EXPECT_EQ(Make(ATOM_SPHERE3D), nullptr);
}

TEST_F(Factory3D, CylinderStandsOnTheFirstPointTowardsTheSecond)
{
  SetPoints(set, {{1, 2, 3}, {1, 2, 7}});
  forms.form = [](const std::string &title, const std::string &format, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(title, "Cylindre");
    // The minus after a field disables it. The length is fixed by the two points, so only the
    // diameter can be entered.
    EXPECT_EQ(format, "&Longueur %9f-; &Diamètre %9f;");
    EXPECT_FLOAT_EQ(*FloatTarget(t, 0), 4.0f) << "the length comes from the points";
    *FloatTarget(t, 1) = 2.0f;
    return true;
  };
  auto element = Make(ATOM_CYLINDER3D);
  ASSERT_NE(dynamic_cast<cAtomCylinder *>(element.get()), nullptr);
  const cMatrix3D &m = static_cast<cAtomCylinder *>(element.get())->m_matrix;
  // The unit cylinder runs along local y from -1 to 1, so its two ends must fall on the two
  // points. The diameter of 2 shows below as cross axes of length 1.
  ExpectNear(Image(m, {0, -1, 0}), {1, 2, 3});
  ExpectNear(Image(m, {0, 1, 0}), {1, 2, 7});
  EXPECT_NEAR(Row(m, 0).Length(), 1.0f, 1e-5f);
  EXPECT_NEAR(Row(m, 2).Length(), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(ShapeDefaults().cylinderLength, 4.0f);
  EXPECT_FLOAT_EQ(ShapeDefaults().cylinderDiameter, 2.0f);

  // The third point lies 1 from the axis along z, which gives a diameter of 2, so the points fix
  // both values and the form only asks for confirmation.
  SetPoints(set, {{0, 0, 0}, {0, 0, 2}, {1, 0, 1}});
  forms.form = [](const std::string &, const std::string &format, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(format, "&Longueur %9f-; &Diamètre %9f-;") << "both fields disabled";
    EXPECT_FLOAT_EQ(*FloatTarget(t, 1), 2.0f);
    return true;
  };
  EXPECT_NE(Make(ATOM_CYLINDER3D), nullptr);

  // The forms of the earlier cylinders are dropped from the record so that the check below sees
  // the last call alone.
  forms.asked.clear();
  SetPoints(set, {{0, 0, 0}, {0, 0, 2}, {1, 0, 1}, {3, 3, 3}});
  EXPECT_EQ(Make(ATOM_CYLINDER3D), nullptr);
  EXPECT_TRUE(forms.asked.empty()) << "four points give nothing before any form";
}

// ---- box -------------------------------------------------------------------------------------------

TEST_F(Factory3D, BoxFromTwoPointsAndItsRefusals)
{
  // Both points have y = 1, so one side would be 0; this refusal is explained to the user in a
  // message box.
  SetPoints(set, {{1, 1, 1}, {3, 1, 4}});
  EXPECT_EQ(Make(ATOM_BOX3D), nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Une dimension est trop petite pour réaliser la construction"});

  // The sides are -2, 1 and 3. A negative side is allowed: the box is marked as mirrored, its unit
  // corner still lands on the second point, and the signed size is kept as the default.
  SetPoints(set, {{1, 1, 1}, {-1, 2, 4}});
  auto box = Make(ATOM_BOX3D);
  auto *b = dynamic_cast<cAtomBox *>(box.get());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->m_mirrored) << "p1 below p0 in x";
  ExpectNear(Image(b->m_matrix, {1, 1, 1}), {-1, 2, 4});
  ExpectNear(Image(b->m_matrix, {0, 0, 0}), {1, 1, 1});
  EXPECT_FLOAT_EQ(ShapeDefaults().box[0], -2.0f);

  // The log stays untouched from here to the check after the high box, so it also covers the
  // coplanar points: they are refused without a message.
  mdlt::ClearMessageBoxLog();
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  EXPECT_EQ(Make(ATOM_BOX3D), nullptr) << "four coplanar points";
  // The first three points span the base and the fourth gives the height, here 2 above it. The
  // remembered height may have either sign, hence the absolute value.
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}});
  auto high = Make(ATOM_BOX3D);
  ASSERT_NE(high, nullptr);
  EXPECT_NEAR(std::fabs(BoxFactoryHeight), 2.0f, 1e-5f);
  EXPECT_TRUE(BoxTexts().empty());
  // Five points are one too many, although the first four would make the box just built.
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}, {5, 5, 5}});
  EXPECT_EQ(Make(ATOM_BOX3D), nullptr);
}

TEST_F(Factory3D, BoxFormsForOneAndThreePoints)
{
  SetPoints(set, {{1, 2, 3}});
  forms.form = [](const std::string &title, const std::string &format, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(title, "Parallélépipède");
    EXPECT_EQ(format, "&X dim. %9f; &Y dim. %9f; &Z dim. %9f;");
    *FloatTarget(t, 0) = 2;
    *FloatTarget(t, 1) = 3;
    *FloatTarget(t, 2) = 4;
    return true;
  };
  auto box = Make(ATOM_BOX3D);
  ASSERT_NE(box, nullptr);
  // The sizes 2, 3 and 4 are added to the point (1, 2, 3), which puts the opposite corner at (3,
  // 5, 7).
  ExpectNear(Image(static_cast<cAtomBox *>(box.get())->m_matrix, {1, 1, 1}), {3, 5, 7});

  // The three points fix the base and the form asks for the missing height, which becomes the
  // length of the local z axis.
  SetPoints(set, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}});
  forms.form = [](const std::string &, const std::string &format, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(format, "Dimension %10f");
    *FloatTarget(t, 0) = 0.5f;
    return true;
  };
  auto standing = Make(ATOM_BOX3D);
  ASSERT_NE(standing, nullptr);
  EXPECT_NEAR(Row(static_cast<cAtomBox *>(standing.get())->m_matrix, 2).Length(), 0.5f, 1e-5f);
  forms.form = KeepFields;
  // Reset because the form opens on the remembered height. An earlier height left here would be
  // accepted by KeepFields and give a box that is not flat.
  BoxFactoryHeight = 0;
  EXPECT_EQ(Make(ATOM_BOX3D), nullptr) << "a flat box from three points, without a message";
  forms.form = nullptr;
  EXPECT_EQ(Make(ATOM_BOX3D), nullptr) << "cancelled";
  EXPECT_TRUE(BoxTexts().empty());

  // The sizes of one point are asked over the view, the height of three over the main window.
  int view = 0;
  parent = &view;
  // The form still answers with Cancel from above. The double records a form even then, so the
  // owners can be checked without building anything.
  forms.asked.clear();
  SetPoints(set, {{1, 2, 3}});
  Make(ATOM_BOX3D);
  SetPoints(set, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}});
  Make(ATOM_BOX3D);
  ASSERT_EQ(forms.asked.size(), 2u);
  EXPECT_EQ(forms.asked[0].owner, &view);
  EXPECT_EQ(forms.asked[1].owner, nullptr);
}

TEST_F(Factory3D, BoxFromTwoPointsUnderAnOrientationTakesLocalSizes)
{
  Orient({{0, 0, 0}, {0, 0, 2}}); // local x along world z, local z along world -x
  SetPoints(set, {{1, 0, 1}, {0, 2, 4}});
  // From the first point to the second is (-1, 2, 3) in world axes. Along world z, y and -x this
  // reads 3, 2 and 1, which are the local sizes expected below.
  auto box = Make(ATOM_BOX3D);
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(ShapeDefaults().box[0], 3.0f);
  EXPECT_FLOAT_EQ(ShapeDefaults().box[1], 2.0f);
  EXPECT_FLOAT_EQ(ShapeDefaults().box[2], 1.0f);
  ExpectNear(Image(static_cast<cAtomBox *>(box.get())->m_matrix, {1, 1, 1}), {0, 2, 4});
  // The end of local x lies 3 along world z from the first point (1, 0, 1). The opposite corner
  // alone would not show which size belongs to which axis.
  ExpectNear(Image(static_cast<cAtomBox *>(box.get())->m_matrix, {1, 0, 0}), {1, 0, 4});
}

// The chamfer typed into the form and whether the box keeps it switched on.
struct cChamferCase {
  float chamfer;
  bool kept;
};
class BoxChamfer : public Factory3D, public ::testing::WithParamInterface<cChamferCase> {};

TEST_P(BoxChamfer, AChamferAboveHalfTheSmallestSideIsSwitchedOff)
{
  const cChamferCase c = GetParam();
  cAtomBox box;
  // The sides are 1, 2 and 3, so half the smallest is 0.5, the upper limit tried by the cases
  // below.
  Matrix3DScale(box.m_matrix, 1, 2, 3);
  // A value that no case uses, so that a refused chamfer can be seen to leave the default alone.
  BoxChamferDefault = 0.2f;
  forms.form = [&](const std::string &title, const std::string &, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(title, "Modification Parallélépipède");
    EXPECT_TRUE(*BoolTarget(t, 0)) << "standard mapping checked";
    *BoolTarget(t, 0) = false;
    *BoolTarget(t, 2) = true; // fitted on each face
    *BoolTarget(t, 4) = true;
    *FloatTarget(t, 5) = c.chamfer;
    return true;
  };
  EXPECT_EQ(box.Edit(nullptr, nullptr), 1);
  // The fitted mapping must survive in both cases: refusing the chamfer clears its own flag and
  // nothing else.
  EXPECT_EQ(box.m_flags, cAtomBox::kFlagFitted | (c.kept ? cAtomBox::kFlagChamfer : 0));
  EXPECT_FLOAT_EQ(box.m_chamfer, c.chamfer) << "the size stays as typed";
  EXPECT_FLOAT_EQ(BoxChamferDefault, c.kept ? c.chamfer : 0.2f);
  if (c.kept) {
    // The chamfer is also kept as a fraction of each side. The y side is 2 long, so a chamfer of
    // 0.5 gives 0.25.
    EXPECT_NEAR(box.m_chamferUnit.y, c.chamfer / 2, 1e-6f);
  }
  forms.form = nullptr;
  // Cancel returns 0, an accepted form 1, which tells the caller whether the element was edited.
  EXPECT_EQ(box.Edit(nullptr, nullptr), 0);
}
// Both limits belong to the allowed range: 0.5 and 0.009 are kept, while 0.6 and 0.0089 are
// switched off.
INSTANTIATE_TEST_SUITE_P(Sizes, BoxChamfer,
                         ::testing::Values(cChamferCase{0.6f, false}, cChamferCase{0.5f, true},
                                           cChamferCase{0.0089f, false}, cChamferCase{0.009f, true}));

// ---- boolean primitives --------------------------------------------------------------------------

TEST_F(Factory3D, BooleanPrimitivesPlaceTheMeshes)
{
  // A log of the meshes requested, in order. A refused construction must leave no entry, which the
  // comparison near the end relies on.
  std::vector<std::string> built;
  // The builders return a marker with an untouched matrix, so whatever placement is found on it
  // later was done by the factory.
  PendingKinds().boolPrimitive = [&](int32_t kind) -> cAtom * {
    built.push_back("primitive " + std::to_string(kind));
    return new cMarker;
  };
  PendingKinds().boolTorus = [&](int32_t, int32_t, float ring, float tube) -> cAtom * {
    built.push_back("torus " + std::to_string(ring) + " " + std::to_string(tube));
    return new cMarker;
  };
  PendingKinds().boolSphere = [&](int32_t a, int32_t b, float r) -> cAtom * {
    built.push_back("sphere " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(r));
    return new cMarker;
  };
  // Ticks one choice and clears the others; the last target is left as it is. The index is
  // captured by value because the form is called after this helper has returned. What a choice
  // means depends on the points: the first is a box for two points and a cylinder for three.
  auto choose = [&](size_t which) {
    forms.form = [which](const std::string &title, const std::string &, const std::vector<DialogTarget> &t) {
      EXPECT_EQ(title, "Primitive Booléenne");
      for (size_t i = 0; i + 1 < t.size(); ++i)
        *BoolTarget(t, i) = i == which;
      return true;
    };
  };
  SetPoints(set, {{1, 1, 1}, {3, 4, 5}});
  choose(0);
  auto box = Make(ATOM_BOOL3D);
  ASSERT_NE(box, nullptr);
  // The sides are 2, 3 and 4 from (1, 1, 1), so the unit corner lands on the second point.
  ExpectNear(Image(static_cast<cMarker *>(box.get())->m_matrix, {1, 1, 1}), {3, 4, 5});
  // The second choice for two points is a sphere, with their distance, the root of 4 + 9 + 16 =
  // 29, as its radius.
  choose(1);
  EXPECT_NE(Make(ATOM_BOOL3D), nullptr);
  SetPoints(set, {{0, 0, 0}, {0, 0, 2}, {1, 0, 1}});
  choose(0);
  auto cylinder = Make(ATOM_BOOL3D);
  ASSERT_NE(cylinder, nullptr);
  // The top of the unit cylinder, 1 along local z, is stretched to the second point.
  ExpectNear(Image(static_cast<cMarker *>(cylinder.get())->m_matrix, {0, 0, 1}), {0, 0, 2});
  choose(2);
  // The distance from p0 to p1 is the ring radius, 2 here, and the distance to p2 less that radius
  // is the tube. This third point is only about 1.41 away, which would make the tube negative.
  EXPECT_EQ(Make(ATOM_BOOL3D), nullptr) << "a torus whose third point lies inside the ring has no tube";
  // Now the third point is 3 away, so the tube is 3 - 2 = 1. The ring and the tube are given to
  // the builder, and the matrix only turns the result without scaling it.
  SetPoints(set, {{0, 0, 0}, {0, 0, 2}, {3, 0, 0}});
  auto torus = Make(ATOM_BOOL3D);
  ASSERT_NE(torus, nullptr);
  ExpectNear(Image(static_cast<cMarker *>(torus.get())->m_matrix, {1, 0, 0}), {0, 0, 1}); // local x along the axis
  // The third point at distance 4 gives a tube of 4 - 2 = 2. A tube must stay thinner than the
  // ring, so this is refused.
  SetPoints(set, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
  EXPECT_EQ(Make(ATOM_BOOL3D), nullptr) << "a tube as thick as the ring";
  // Four entries for six calls: the two refused toruses never reached their builder. The numbers
  // are printed by to_string, with six decimals.
  EXPECT_EQ(built, (std::vector<std::string>{"primitive 1", "sphere 31 31 " + std::to_string(std::sqrt(29.0f)),
                                             "primitive 2", "torus 2.000000 1.000000"}));
  SetPoints(set, {{0, 0, 0}, {0, 0, 0.005f}, {1, 0, 1}});
  EXPECT_EQ(Make(ATOM_BOOL3D), nullptr) << "an axis shorter than 0.01";
}

// Under an orientation the boolean box takes its sizes in the local axes and stands on the first
// point itself.
TEST_F(Factory3D, BooleanBoxUnderAnOrientationStandsOnTheFirstPoint)
{
  PendingKinds().boolPrimitive = [](int32_t) -> cAtom * { return new cMarker; };
  forms.form = KeepFields; // the box is chosen at start
  Orient({{0, 0, 0}, {0, 0, 2}}); // local x along world z, local z along world -x
  SetPoints(set, {{1, 0, 1}, {0, 2, 4}}); // local sizes (3, 2, 1)
  auto box = Make(ATOM_BOOL3D);
  ASSERT_NE(box, nullptr);
  const cMatrix3D &m = static_cast<cMarker *>(box.get())->m_matrix;
  ExpectNear(Image(m, {0, 0, 0}), {1, 0, 1});
  ExpectNear(Image(m, {1, 1, 1}), {0, 2, 4});
  // Local x has length 3 and points along world z, which confirms that the size was measured in
  // the turned frame.
  ExpectNear(Row(m, 0), {0, 0, 3});
}

TEST_F(Factory3D, BooleanOutlinesRefuseMergedPoints)
{
  // The mesh builder always fails. The first two rows are stopped by their own checks before that
  // matters; the third has a proper outline, so its message reports the failed mesh.
  PendingKinds().prismMesh = [](int32_t, const cVertex3D *) -> cAtom * { return nullptr; };
  forms.form = KeepFields;
  struct cRow {
    std::initializer_list<cVertex3D> points;
    const char *message;
  };
  // The last point of a row gives the extrusion and is not part of the outline. That is why the
  // second row counts as closed on its first point although (0, 0, 5) follows.
  for (const cRow &row :
       {cRow{{{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 5}}, "Points are merged"},
        cRow{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 5}}, "First points is merged with last point in base polygon"},
        cRow{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 5}}, "Please check construction points"}}) {
    SCOPED_TRACE(row.message);
    mdlt::ClearMessageBoxLog();
    SetPoints(set, row.points);
    EXPECT_EQ(Make(ATOM_BOOL3D), nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{row.message});
  }
  mdlt::ClearMessageBoxLog();
  // A single point is refused too, but without a message.
  SetPoints(set, {{0, 0, 0}});
  EXPECT_EQ(Make(ATOM_BOOL3D), nullptr);
  EXPECT_TRUE(BoxTexts().empty());
}

// ---- tube, revolution, spline line, poster ------------------------------------------------------

TEST_F(Factory3D, TwoPointTubesAreNeverClosedButTheOfferedFlagsKeepTheBit)
{
  int32_t builtFlags = 0;
  float builtRadius = 0;
  PendingKinds().tube = [&](int32_t n, const cVertex3D *, float radius, int32_t flags) -> cAtom * {
    EXPECT_EQ(n, 2);
    builtFlags = flags;
    builtRadius = radius;
    return new cMarker;
  };
  // On first opening the form offers a diameter of 1 and the flags 0x212. The double answers with
  // a closed path, which a tube of two points cannot have.
  forms.tube = [](float &diameter, int32_t &flags) {
    EXPECT_FLOAT_EQ(diameter, 1.0f);
    EXPECT_EQ(flags, 0x212);
    diameter = 3;
    flags |= kTubeClosedPath;
    return true;
  };
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_NE(Make(ATOM_TUBE3D), nullptr);
  // The closed bit is removed only from the flags given to the builder. The defaults below keep it
  // as entered, so it is offered again for the next tube.
  EXPECT_EQ(builtFlags, 0x212);
  // The form works with the diameter, the builder with the radius: 3 becomes 1.5.
  EXPECT_FLOAT_EQ(builtRadius, 1.5f);
  EXPECT_EQ(ShapeDefaults().tubeFlags, 0x212 | kTubeClosedPath);
  EXPECT_FLOAT_EQ(ShapeDefaults().tubeDiameter, 3.0f);
  SetPoints(set, {{0, 0, 0}});
  forms.asked.clear();
  // One point gives no path, and this is decided before a form is shown.
  EXPECT_EQ(Make(ATOM_TUBE3D), nullptr);
  EXPECT_TRUE(forms.asked.empty());
}

TEST_F(Factory3D, RevolutionFormIsAskedAgainAfterAnEntryOutOfRange)
{
  double builtAngle = 0;
  PendingKinds().revolution = [&](int32_t n, const cVertex3D *, int32_t faces, double angle, bool invert) -> cAtom * {
    EXPECT_EQ(n, 3);
    EXPECT_EQ(faces, 24);
    EXPECT_TRUE(invert);
    builtAngle = angle;
    return new cMarker;
  };
  // Counts the openings: the first answer of 400 degrees is out of range, so the form comes back
  // and gets 90. Without the change of answer the form would be refused again each time.
  int round = 0;
  forms.form = [&](const std::string &title, const std::string &, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(title, "Rotation génératrice");
    ++round;
    *FloatTarget(t, 0) = round == 1 ? 400.0f : 90.0f;
    *std::get<int *>(t[1]) = 24;
    *BoolTarget(t, 2) = true;
    return true;
  };
  SetPoints(set, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}});
  EXPECT_NE(Make(ATOM_ROT3D), nullptr);
  EXPECT_EQ(round, 2);
  // The angle is entered in degrees and handed to the builder in radians.
  EXPECT_NEAR(builtAngle, kPi / 2, 1e-6);
}

TEST_F(Factory3D, SplineLineClosesOnlyFromFourPoints)
{
  // What the builder was told; the points themselves are not looked at.
  struct cSeen {
    bool closed;
    int32_t order, n;
  } seen{};
  PendingKinds().splineLine = [&](bool closed, int32_t order, int32_t n, const cVertex3D *) -> cAtom * {
    seen = {closed, order, n};
    return new cMarker;
  };
  // The last point repeats the first, so the line is closed and the repeated point is dropped:
  // five points become four, with order 4.
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  EXPECT_NE(Make(ATOM_LSPLINE3D), nullptr);
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(seen.n, 4);
  EXPECT_EQ(seen.order, 4);
  // Here dropping the repeated point would leave only two. The line stays open and keeps its three
  // points, and the order comes down to 3.
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
  EXPECT_NE(Make(ATOM_LSPLINE3D), nullptr);
  EXPECT_FALSE(seen.closed);
  EXPECT_EQ(seen.n, 3);
  EXPECT_EQ(seen.order, 3);
  SetPoints(set, {{0, 0, 0}});
  EXPECT_EQ(Make(ATOM_LSPLINE3D), nullptr);
}

TEST_F(Factory3D, PosterSizeFromTheSettingsOrTheSecondPoint)
{
  float size = 0;
  PendingKinds().poster = [&](const cVertex3D &, float s) -> cAtom * {
    size = s;
    return new cMarker;
  };
  // A setting left in the registry would hide the built-in size that the first part checks.
  RegDeleteValue("Poster3D_size");
  // The units belong to the whole program, so they are saved here and put back after the loop.
  const int32_t units = ProgramSettings().units;
  SetPoints(set, {{0, 0, 0}});
  // The built-in size depends on the units: 170 for units 0 and 1, ten times as much for units 2.
  for (auto [u, expected] : {std::pair{0, 170.0f}, std::pair{1, 170.0f}, std::pair{2, 1700.0f}}) {
    ProgramSettings().units = u;
    EXPECT_NE(Make(ATOM_POSTER3D), nullptr);
    EXPECT_EQ(size, expected) << "units " << u;
  }
  ProgramSettings().units = units;
  // A stored size this small is not used; the built-in one takes its place. The 42 further down is
  // taken as stored.
  RegWriteDouble("Poster3D_size", 0.05);
  EXPECT_NE(Make(ATOM_POSTER3D), nullptr);
  EXPECT_EQ(size, 170.0f);
  RegWriteDouble("Poster3D_size", 42.0);
  EXPECT_NE(Make(ATOM_POSTER3D), nullptr);
  EXPECT_EQ(size, 42.0f);
  // The second point is 10 away and this distance wins over the 42 that is still stored.
  SetPoints(set, {{0, 0, 0}, {0, 10, 0}});
  EXPECT_NE(Make(ATOM_POSTER3D), nullptr);
  EXPECT_EQ(size, 10.0f) << "whatever the setting says";
  // Half a unit between the points is too small. The poster is refused and does not fall back on
  // the stored size.
  SetPoints(set, {{0, 0, 0}, {0, 0.5f, 0}});
  EXPECT_EQ(Make(ATOM_POSTER3D), nullptr);
  // Removed so that later tests do not find this test's size in the settings.
  RegDeleteValue("Poster3D_size");
  set.count = 0;
  EXPECT_EQ(Make(ATOM_POSTER3D), nullptr);
}

// ---- disc and cone ----------------------------------------------------------------------------------

TEST_F(Factory3D, DiscFromThreePointsAtARightAngleIsAQuarterSector)
{
  // The first point is the centre, the second gives the radius 2 and the direction of local x, and
  // the third only the angle: its own distance of 3 is not used as a radius.
  SetPoints(set, {{1, 1, 0}, {3, 1, 0}, {1, 4, 0}});
  forms.disc = [](cDiscValues &v) {
    EXPECT_NEAR(v.angle, 90.0f, 1e-4f);
    EXPECT_FALSE(v.fullCircle);
    EXPECT_FLOAT_EQ(v.radius, 2.0f);
    return true;
  };
  auto disc = Make(ATOM_ARC3D);
  auto *arc = dynamic_cast<cAtomArc3D *>(disc.get());
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(arc->m_u1, kPi / 2, 1e-5f);
  // Equality rather than a bit test: a quarter disc has the sector flag and no other.
  EXPECT_EQ(arc->m_flags, cAtomArc3D::kFlagSector);
  ExpectNear(Image(arc->m_matrix, {1, 0, 0}), {3, 1, 0});
  ExpectNear(Image(arc->m_matrix, {0, 1, 0}), {1, 3, 0}); // local y on the side of p2
  EXPECT_FLOAT_EQ(ShapeDefaults().discRadius, 2.0f);
}

TEST_F(Factory3D, DiscFromCollinearPointsKeepsItsOwnAxes)
{
  // Points on one line span no plane, so no normal can be derived from them and the disc has to
  // take its axes from elsewhere.
  SetPoints(set, {{1, 1, 0}, {3, 1, 0}, {5, 1, 0}});
  forms.disc = [](cDiscValues &v) {
    v.angle = 45;
    return true;
  };
  auto disc = Make(ATOM_ARC3D);
  ASSERT_NE(disc, nullptr);
  const cMatrix3D &m = static_cast<cAtomArc3D *>(disc.get())->m_matrix;
  // Normalising a zero-length normal would give values that are not numbers, so each element is
  // tested before the rows are compared.
  for (double e : m.m)
    EXPECT_TRUE(std::isfinite(e));
  ExpectNear(Row(m, 0), {2, 0, 0});
  ExpectNear(Row(m, 1), {0, 2, 0});
  ExpectNear(Row(m, 3), {1, 1, 0});
}

TEST_F(Factory3D, DiscWhoseThirdPointIsTheCentreOpensWithAngleZero)
{
  // The direction from the centre to the third point has length 0, so there is no angle to measure
  // and the dialog must open on a plain 0.
  SetPoints(set, {{1, 1, 0}, {3, 1, 0}, {1, 1, 0}});
  forms.disc = [](cDiscValues &v) {
    EXPECT_EQ(v.angle, 0.0f);
    return false;
  };
  EXPECT_EQ(Make(ATOM_ARC3D), nullptr);
  EXPECT_FLOAT_EQ(ShapeDefaults().discRadius, 1.0f) << "a cancelled dialog keeps the last radius";
}

TEST_F(Factory3D, ConeFromTwoPointsOffersTheirDistanceAsHeight)
{
  SetPoints(set, {{0, 0, 0}, {0, 0, 5}});
  forms.cone = [](cConeValues &v) {
    EXPECT_FLOAT_EQ(v.height, 5.0f);
    // Both radii come from the defaults, since two points only fix the axis and the height.
    EXPECT_FLOAT_EQ(v.radius, 1.0f);
    EXPECT_FLOAT_EQ(v.topRadius, 1.0f);
    EXPECT_FALSE(v.sector);
    v.radius = 2;
    v.topFace = false;
    return true;
  };
  auto element = Make(ATOM_ARCCONE3D);
  auto *cone = dynamic_cast<cAtomCone3D *>(element.get());
  ASSERT_NE(cone, nullptr);
  // The cone stores its top radius as a fraction of the bottom one: 1 / 2 = 0.5. The bottom radius
  // of 2 itself is in the matrix, as the last check shows.
  EXPECT_FLOAT_EQ(cone->m_kr2, 0.5f);
  EXPECT_EQ(cone->m_flags, cAtomCone3D::kFlagNoTop);
  ExpectNear(Image(cone->m_matrix, {0, 0, 1}), {0, 0, 5}); // the unit cone's top on p1
  EXPECT_NEAR((Image(cone->m_matrix, {1, 0, 0}) - Image(cone->m_matrix, {0, 0, 0})).Length(), 2.0f, 1e-5f);
}

// No form or factory reads a point beyond the count: without points, p0 is the origin.
TEST_F(Factory3D, NoPointMeansTheOrigin)
{
  SetPoints(set, {{7, 8, 9}, {7, 8, 19}});
  set.count = 0; // the old points stay in the records
  forms.cone = [](cConeValues &v) {
    // The stale points are 10 apart, so a factory that ignored the count would offer 10 here
    // instead of 0.
    EXPECT_EQ(v.height, 0.0f);
    v.height = 2;
    return true;
  };
  auto cone = Make(ATOM_ARCCONE3D);
  ASSERT_NE(cone, nullptr);
  ExpectNear(Row(static_cast<cAtomCone3D *>(cone.get())->m_matrix, 3), {0, 0, 0});
  forms.disc = [](cDiscValues &) { return true; };
  auto disc = Make(ATOM_ARC3D);
  ASSERT_NE(disc, nullptr);
  ExpectNear(Row(static_cast<cAtomArc3D *>(disc.get())->m_matrix, 3), {0, 0, 0});
}

TEST_F(Factory3D, EditingADiscOrAConeKeepsItsMatrix)
{
  cAtomCone3D cone;
  // Three different scales, so that rebuilding the matrix from a single radius and a height would
  // not go unnoticed.
  Matrix3DScale(cone.m_matrix, 2, 3, 4);
  const cMatrix3D before = cone.m_matrix;
  // A full turn, which the form must show as 360 degrees with the full circle ticked.
  cone.m_u1 = 6.2831855f;
  cone.m_kr2 = 0.25f;
  forms.cone = [](cConeValues &v) {
    // When editing, the form marks the sizes as fixed. They are part of the matrix, and the check
    // below requires it to be bit for bit the same.
    EXPECT_FALSE(v.editable);
    EXPECT_TRUE(v.fullCircle);
    EXPECT_EQ(v.angle, 360.0f);
    v.angle = 180;
    v.fullCircle = false;
    v.sector = true;
    v.bottomFace = false;
    return true;
  };
  EXPECT_EQ(cone.Edit(nullptr, nullptr), 1);
  // Unticking the bottom face sets a flag that suppresses it, and the sector adds its own. The
  // angle of 180 degrees is stored as π.
  EXPECT_EQ(cone.m_flags, cAtomCone3D::kFlagConeSector | cAtomCone3D::kFlagNoBottom);
  EXPECT_NEAR(cone.m_u1, kPi, 1e-5f);
  EXPECT_EQ(cone.m_matrix, before);
  EXPECT_EQ(cone.m_kr2, 0.25f);
  forms.cone = nullptr;
  EXPECT_EQ(cone.Edit(nullptr, nullptr), 0);

  cAtomArc3D arc;
  arc.m_u1 = kPi / 2;
  arc.m_flags = cAtomArc3D::kFlagSector;
  forms.disc = [](cDiscValues &v) {
    EXPECT_NEAR(v.angle, 90.0f, 1e-3f);
    EXPECT_TRUE(v.sector);
    v.sector = false;
    // The angle field still holds 90 degrees, but the full circle takes precedence: the arc ends
    // with a whole turn and its sector flag cleared.
    v.fullCircle = true;
    return true;
  };
  EXPECT_EQ(arc.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(arc.m_flags, 0);
  EXPECT_FLOAT_EQ(arc.m_u1, 6.28318530718f);
}

// ---- turned kinds -----------------------------------------------------------------------------------

// Turned kinds are their unturned selves times T(−p0) × axes × T(p0); the others ignore the axes.
TEST_F(Factory3D, TurnedKindsFollowTheOrientation)
{
  forms.disc = [](cDiscValues &) { return true; };
  // The cone from one point has no height of its own, so the form must supply one for an element
  // to be built.
  forms.cone = [](cConeValues &v) {
    v.height = 2;
    return true;
  };
  // The builder only moves the marker to the point. The turn expected for the text must therefore
  // come from the factory.
  PendingKinds().text3D = [](const cVertex3D &at) -> cAtom * {
    auto *marker = new cMarker;
    Matrix3DTranslate(marker->m_matrix, at.x, at.y, at.z);
    return marker;
  };
  struct cRow {
    const char *name;
    int32_t id;
    std::initializer_list<cVertex3D> points;
    bool turned;
  };
  // The same kind can be turned or not. One point leaves the direction open, so the orientation
  // supplies it; the disc of three points and the cone of two already have theirs. The torus
  // follows the orientation even with three points.
  const cRow rows[] = {
      {"torus", ATOM_TORUS3D, {{1, 0, 0}, {3, 0, 0}, {3, 0.5f, 0}}, true},
      {"disc from one point", ATOM_ARC3D, {{1, 2, 3}}, true},
      {"disc from three points", ATOM_ARC3D, {{1, 0, 0}, {3, 0, 0}, {1, 2, 0}}, false},
      {"cone from one point", ATOM_ARCCONE3D, {{1, 2, 3}}, true},
      {"cone from two points", ATOM_ARCCONE3D, {{1, 2, 3}, {1, 5, 3}}, false},
      {"text from one point", ATOM_TEXT3D, {{1, 2, 3}}, true},
  };
  cConstruct3D axes;
  SetPoints(axes, {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}});
  ASSERT_TRUE(OrientAxes3D(axes));
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.name);
    SetPoints(set, row.points);
    // The frame of the previous row is still in the set and has to be off for the element used as
    // reference.
    set.frameSet = false;
    auto plain = Make(row.id);
    set.frameSet = true;
    set.axes = axes.axes;
    set.placement = axes.placement;
    auto turned = Make(row.id);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(turned, nullptr);
    // The elements in the table share this base class, so the matrix can be read without knowing
    // the kind.
    cMatrix3D expected = static_cast<cAtomMat3D *>(plain.get())->m_matrix;
    if (row.turned) {
      const cVertex3D p0 = *row.points.begin();
      // With row vectors the factors act from left to right: p0 moves to the origin, the axes turn
      // about it, and p0 moves back. The first point therefore stays fixed, as (1, 0, 0) does for
      // the torus.
      cMatrix3D m;
      Matrix3DTranslate(m, -p0.x, -p0.y, -p0.z);
      Matrix3DMultiply(m, axes.axes);
      Matrix3DTranslate(m, p0.x, p0.y, p0.z);
      Matrix3DMultiply(expected, m);
    }
    ExpectMatrixNear(static_cast<cAtomMat3D *>(turned.get())->m_matrix, expected);
  }
}

// ---- the axis orientation -------------------------------------------------------------------------

TEST_F(Factory3D, OrientationFromPoints)
{
  // Two points give local x along their direction, here world z, while local y stays upright.
  SetPoints(set, {{0, 0, 0}, {0, 0, 2}});
  ASSERT_TRUE(OrientAxes3D(set));
  EXPECT_TRUE(set.frameSet);
  ExpectNear(Row(set.axes, 0), {0, 0, 1});
  ExpectNear(Row(set.axes, 1), {0, 1, 0});
  // The placement must undo the axes, so multiplying the two gives the identity.
  cMatrix3D product = set.axes;
  Matrix3DMultiply(product, set.placement);
  ExpectMatrixNear(product, cMatrix3D{});

  // A refused orientation must leave the frame in force, so the axes are compared with this copy
  // after each failure.
  const cMatrix3D kept = set.axes;
  // The direction runs along y itself. Local y is meant to stay upright, so no separate x axis can
  // be derived from these points.
  SetPoints(set, {{1, 0, 1}, {1, 5, 1}});
  EXPECT_FALSE(OrientAxes3D(set)) << "points differing only in y";
  EXPECT_EQ(set.axes, kept);
  SetPoints(set, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}});
  EXPECT_FALSE(OrientAxes3D(set)) << "three points on one line give no frame";
  EXPECT_EQ(set.axes, kept);
  // With three points local y turns towards the third, here world z, instead of staying upright.
  SetPoints(set, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
  ASSERT_TRUE(OrientAxes3D(set));
  ExpectNear(Row(set.axes, 1), {0, 0, 1});
  // With two or more points the angle dialog is never asked here, not even after the two refusals.
  EXPECT_TRUE(forms.asked.empty());
}

TEST_F(Factory3D, OrientationFromTheAngleDialog)
{
  // A single point gives no direction, so the angle is asked for, in degrees, and turns the axes
  // about y.
  set.count = 1;
  forms.angle = [](double &a) {
    EXPECT_EQ(a, 0.0);
    a = 90;
    return true;
  };
  ASSERT_TRUE(OrientAxes3D(set));
  EXPECT_TRUE(set.frameSet);
  cMatrix3D rotation;
  Matrix3DRotateY(rotation, kPi / 2);
  ExpectMatrixNear(set.axes, rotation);
  forms.angle = nullptr;
  EXPECT_FALSE(OrientAxes3D(set));
  EXPECT_TRUE(set.frameSet) << "Cancel changes nothing";
  // The double accepts the value on offer. The frame goes off although 90 degrees was in force, so
  // the dialog opens on 0 and not on the current angle.
  forms.angle = [](double &) { return true; };
  EXPECT_TRUE(OrientAxes3D(set));
  EXPECT_FALSE(set.frameSet) << "an angle of 0 switches the orientation off";
  ExpectMatrixNear(set.axes, cMatrix3D{});
}

} // namespace

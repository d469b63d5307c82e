// The 4x4 matrix: rotations and products against closed forms, inverse, vector-to-vector rotation,
// decomposition, records.
#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cMemArc.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;

void ExpectPointNear(cVector3D p, cVector3D q, float tol = 1e-6f)
{
  EXPECT_TRUE(PointsNear3D(p, q, tol)) << ToString(p) << " vs " << ToString(q);
}

// The point comes in by value, so the in-place transform changes only this copy and callers can
// pass literals.
cVector3D Apply(const cMatrix3D &M, cVector3D p)
{
  Matrix3DTransformPoint(M, p);
  return p;
}

// Skips indices 3, 7, 11 and 15, so the last column keeps the 0, 0, 0, 1 of the default identity.
// The result is a random affine matrix, with its translation in elements 12 to 14.
cMatrix3D RandomMatrix(std::mt19937 &rng)
{
  std::uniform_real_distribution<double> value(-5, 5);
  cMatrix3D M;
  for (int i = 0; i < 16; ++i)
    if (i % 4 != 3)
      M.m[i] = value(rng);
  return M;
}

TEST(cMatrix3D, AxisRotationsTurnCounterClockwise)
{
  cMatrix3D M;
  Matrix3DRotateZ(M, kPi / 2);
  ExpectPointNear(Apply(M, {1, 0, 0}), {0, 1, 0});
  // The rotate functions compose onto the matrix they are given, so without this reset the quarter
  // turn about z would be mixed into the one about x.
  M = {};
  Matrix3DRotateX(M, kPi / 2);
  ExpectPointNear(Apply(M, {0, 1, 0}), {0, 0, 1});
  M = {};
  Matrix3DRotateY(M, kPi / 2);
  ExpectPointNear(Apply(M, {0, 0, 1}), {1, 0, 0});
}

// Rodrigues' formula as the closed form of the rotation about an axis.
TEST(cMatrix3D, RotateAxisMatchesRodrigues)
{
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 200; ++i) {
    // Adding 2 puts the third component between 1 and 3, so the axis cannot have zero length. It
    // is handed over unnormalised on purpose: the function has to normalise it itself, while the
    // formula below needs the unit axis and gets it only after the call.
    double k[3] = {u(rng), u(rng), u(rng) + 2};
    const double angle = u(rng) * 4;
    cMatrix3D M;
    Matrix3DRotateAxis(M, angle, k[0], k[1], k[2]);
    const double len = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    for (double &c : k)
      c /= len;
    const double v[3] = {u(rng), u(rng), u(rng)};
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    // The cross product k × v, which supplies the sine term of the formula; kv above supplies the
    // part along the axis.
    const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    cVector3D expected;
    // Reaches x, y and z as three consecutive floats, so this relies on the vector keeping them
    // adjacent and in that order.
    float *e = &expected.x;
    for (int j = 0; j < 3; ++j)
      e[j] = float(v[j] * std::cos(angle) + kxv[j] * std::sin(angle) + k[j] * kv * (1 - std::cos(angle)));
    ExpectPointNear(Apply(M, {float(v[0]), float(v[1]), float(v[2])}), expected, 1e-5f);
  }
}

TEST(cMatrix3D, MultiplyAppliesTheLeftMatrixFirst)
{
  cMatrix3D T;
  Matrix3DTranslate(T, 1, 0, 0);
  cMatrix3D R;
  Matrix3DRotateZ(R, kPi / 2);
  // The origin separates the two orders: moved first it becomes (1, 0, 0), and the quarter turn
  // then takes it to (0, 1, 0). Rotated first it would stay put and end at (1, 0, 0).
  cMatrix3D TR = T;
  Matrix3DMultiply(TR, R); // move, then rotate the moved point
  ExpectPointNear(Apply(TR, {0, 0, 0}), {0, 1, 0});
  // Pre-multiplying puts R on the left, so (1, 0, 0) turns to (0, 1, 0) and is then moved to (1,
  // 1, 0).
  cMatrix3D RT = T;
  Matrix3DPreMultiply(RT, R); // rotate first, then move
  ExpectPointNear(Apply(RT, {1, 0, 0}), {1, 1, 0});
}

TEST(cMatrix3D, InverseTimesMatrixIsTheIdentity)
{
  // The fixed seed makes each run use the same 500 matrices, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int i = 0; i < 500; ++i) {
    const cMatrix3D M = RandomMatrix(rng);
    cMatrix3D inverse = M;
    ASSERT_TRUE(Matrix3DInvert(inverse)) << ToString(M);
    cMatrix3D product = M;
    Matrix3DMultiply(product, inverse);
    const cMatrix3D identity;
    for (int k = 0; k < 16; ++k)
      ASSERT_NEAR(product.m[k], identity.m[k], 1e-9) << ToString(M);
  }
}

TEST(cMatrix3D, SingularMatricesAreNotInverted)
{
  cMatrix3D M;
  // A zero row makes the determinant zero, and the refused call must leave all sixteen elements
  // alone.
  M.m[4] = M.m[5] = M.m[6] = 0; // a zero row
  const cMatrix3D before = M;
  EXPECT_FALSE(Matrix3DInvert(M));
  EXPECT_EQ(M, before);
  // NaN compares unequal to zero, so a check that only looks for a determinant equal to zero would
  // let this matrix through.
  M.m[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Matrix3DInvert(M));
}

// from × M = to for random unit pairs, including nearly parallel and opposite ones.
TEST(cMatrix3D, FromTwoVectorsRotatesOneOntoTheOther)
{
  std::mt19937 rng(99);
  std::normal_distribution<double> n(0, 1);
  const auto unit = [&](double v[3]) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
      v[i] /= l;
  };
  for (int i = 0; i < 600; ++i) {
    double from[3] = {n(rng), n(rng), n(rng)}, to[3];
    unit(from);
    const int kind = i % 3;
    // Kind 0 is an independent direction, kind 1 is almost the same one and kind 2 almost the
    // opposite one. In the last two the cross product of the pair nearly vanishes, so it gives a
    // poor rotation axis; these are the cases where a plain axis-and-angle construction loses
    // precision.
    for (int j = 0; j < 3; ++j)
      to[j] = kind == 0 ? n(rng) : (kind == 1 ? from[j] + 1e-7 * n(rng) : -from[j] + 1e-7 * n(rng));
    unit(to);
    cMatrix3D M;
    Matrix3DFromTwoVectors(from, to, M);
    for (int c = 0; c < 3; ++c) {
      // Multiplies from as a row vector by column c, the same convention as the point transforms;
      // with the transposed product the test would check the inverse rotation.
      const double image = from[0] * M.m[c] + from[1] * M.m[4 + c] + from[2] * M.m[8 + c];
      ASSERT_NEAR(image, to[c], 1e-6) << "case " << i << " kind " << kind;
    }
    // A rotation: orthonormal rows with determinant +1.
    double det = M.m[0] * (M.m[5] * M.m[10] - M.m[6] * M.m[9]) - M.m[1] * (M.m[4] * M.m[10] - M.m[6] * M.m[8]) +
                 M.m[2] * (M.m[4] * M.m[9] - M.m[5] * M.m[8]);
    // The sign matters as much as the size: a reflection can also carry one unit vector onto
    // another, but its determinant is −1.
    ASSERT_NEAR(det, 1, 1e-6) << "case " << i;
  }
  const double x[3] = {1, 0, 0};
  cMatrix3D same;
  Matrix3DFromTwoVectors(x, x, same);
  // Equal vectors must give the identity exactly, without rounding residue, hence no tolerance.
  EXPECT_EQ(same, cMatrix3D{});
}

TEST(cMatrix3D, DecomposeRemovesShearAndKeepsScalesAndTranslation)
{
  cMatrix3D M;
  // The rows have lengths 2, 3 and 4 but are not perpendicular: r1 makes 60° with r0, since 1.5 =
  // 3 · cos 60°. The length of r1 is √(2.25 + 6.75) = 3. Removing its part along r0 leaves only 3
  // · √0.75 ≈ 2.598, so the expected scales show that lengths are taken before the shear is
  // removed.
  const double r0[3] = {2, 0, 0}, r1[3] = {1.5, 3 * std::sqrt(0.75), 0}, r2[3] = {0, 2, 2 * std::sqrt(3.0)};
  for (int c = 0; c < 3; ++c) {
    M.m[c] = r0[c];
    M.m[4 + c] = r1[c];
    M.m[8 + c] = r2[c];
  }
  M.m[12] = 7;
  M.m[13] = -8;
  M.m[14] = 9;
  float t[3], s[3];
  Matrix3DDecompose(M, t, s);
  EXPECT_NEAR(s[0], 2, 1e-6);
  EXPECT_NEAR(s[1], 3, 1e-6);
  EXPECT_NEAR(s[2], 4, 1e-6);
  EXPECT_EQ(t[0], 7);
  EXPECT_EQ(M.m[12], 7);
  EXPECT_EQ(M.m[13], -8);
  EXPECT_EQ(M.m[14], 9);
  // Captures M by reference, so each call reads the rows as the decomposition left them.
  const auto row = [&M](int r) { return cVector3D{float(M.m[4 * r]), float(M.m[4 * r + 1]), float(M.m[4 * r + 2])}; };
  EXPECT_NEAR(Dot(row(0), row(1)), 0, 1e-5);
  EXPECT_NEAR(Dot(row(0), row(2)), 0, 1e-5);
  EXPECT_NEAR(Dot(row(1), row(2)), 0, 1e-5);
  // The first row keeps its direction as well as its length; the others are made perpendicular and
  // brought back to their original lengths.
  ExpectPointNear(row(0), {2, 0, 0});
  EXPECT_NEAR(row(1).Length(), 3, 1e-5);
  EXPECT_NEAR(row(2).Length(), 4, 1e-5);
}

// Decomposing a composed scale × rotation × translation gives its parts back, mirrors included.
TEST(cMatrix3D, DecomposeOfAComposedMatrixGivesItBack)
{
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 200; ++i) {
    cMatrix3D M;
    // Odd cases get a negative z scale and so a mirror. The magnitudes lie between 0.5 and 3.5,
    // which keeps every axis clear of zero length.
    const double sz = (i % 2 ? -1 : 1) * (0.5 + std::fabs(u(rng)));
    Matrix3DScale(M, 0.5 + std::fabs(u(rng)), 0.5 + std::fabs(u(rng)), sz);
    // The constant 5 as the z component keeps the axis from being null whatever the other two
    // draws are. Since the scale is applied before the rotation, the rows stay perpendicular and
    // there is no shear to take out.
    Matrix3DRotateAxis(M, u(rng), u(rng), u(rng), 5);
    Matrix3DTranslate(M, u(rng), u(rng), u(rng));
    cMatrix3D D = M;
    // Both outputs may be null when only the cleaned matrix is wanted.
    Matrix3DDecompose(D, nullptr, nullptr);
    for (int k = 0; k < 16; ++k)
      ASSERT_NEAR(D.m[k], M.m[k], 1e-5) << "case " << i << ": " << ToString(M) << " gave " << ToString(D);
  }
}

TEST(cMatrix3D, DirectionFramesUseTheFallbackForNullDirections)
{
  cMatrix3D M;
  // A null direction cannot be normalised, so column 2 receives the fallback instead, with each
  // component about 1/√3 and a total length of 1.
  Matrix3DFromDirectionZ(M, {0, 0, 0});
  const float f = 0.57735f;
  EXPECT_NEAR(M.m[2], f, 1e-6);
  EXPECT_NEAR(M.m[6], f, 1e-6);
  EXPECT_NEAR(M.m[10], f, 1e-6);
  // The direction has length 5 but must arrive as a unit vector: its z component lands in element
  // 8 as 1.
  Matrix3DFromDirectionX(M, {0, 0, 5});
  EXPECT_NEAR(M.m[8], 1, 1e-9); // column 0 is the direction
  EXPECT_TRUE(Matrix3DHasUnitAxes(M));
}

TEST(cMatrix3D, FromAxesBuildsAFrameOrRefuses)
{
  cMatrix3D M;
  M.m[12] = 3;
  const cMatrix3D before = M;
  // Both vectors lie on the same line and span no plane, so no frame exists. The translation of 3
  // set above must survive the refusal.
  EXPECT_FALSE(Matrix3DFromAxes(M, {1, 0, 0}, {2, 0, 0}));
  EXPECT_EQ(M, before);
  // The first vector is normalised to (1, 0, 0). The second loses its part along the first, so (1,
  // 1, 0) becomes (0, 1, 0), and the third axis is perpendicular to both. On success the old
  // translation is cleared too.
  ASSERT_TRUE(Matrix3DFromAxes(M, {2, 0, 0}, {1, 1, 0}));
  EXPECT_EQ(M.m[0], 1);
  EXPECT_EQ(M.m[5], 1);
  EXPECT_EQ(M.m[10], 1);
  EXPECT_EQ(M.m[12], 0);
}

TEST(cMatrix3D, ObliqueShearUsesTheSinglePrecisionConstant)
{
  cMatrix3D M;
  Matrix3DOblique(M, 10, -0.2);
  // The shear is passed as the double −0.2 but stored after rounding to float, which is why the
  // digits differ from −0.2. Exact equality pins that rounding, so a pure double computation would
  // fail here.
  EXPECT_EQ(M.m[9], -0.20000000298023224);
  EXPECT_EQ(M.m[13], -0.20000000298023224 * 10);
  cVector3D p{0, 0, 1};
  Matrix3DTransformPoint(M, p);
  // With z = 1 the shear counts once for z and ten times through the translation row, 11 times in
  // all, which gives about −2.2.
  EXPECT_NEAR(p.x, -0.2f * 11, 1e-6);
  EXPECT_NEAR(p.y, -0.2f * 11, 1e-6);
}

TEST(cMatrix3D, ScaleAngleAndRotateVector)
{
  cMatrix3D M;
  Matrix3DScale(M, 2, 0, 3);
  float s[3];
  Matrix3DGetScale(M, s);
  EXPECT_EQ(s[0], 2);
  EXPECT_EQ(s[1], 1) << "a zero axis reports 1";
  EXPECT_EQ(s[2], 3);
  cMatrix3D R;
  Matrix3DRotateY(R, 0.7);
  EXPECT_NEAR(Matrix3DAngleY(R), 0.7, 1e-6);
  cVector3D v{3, 0, 0};
  // Scaling after the rotation makes the transformed vector 3 · 5 = 15 long. The function returns
  // that length and gives v back at its own length of 3, so only the direction changes.
  Matrix3DScale(R, 5, 5, 5);
  EXPECT_NEAR(Matrix3DRotateVector(R, v), 15, 1e-5);
  EXPECT_NEAR(v.Length(), 3, 1e-5);
  EXPECT_FALSE(Matrix3DHasUnitAxes(R));
}

TEST(cMatrix3D, Vec4ProductsTakeRowsOrColumns)
{
  cMatrix3D M;
  Matrix3DTranslate(M, 1, 2, 3);
  cVector4D v{1, 1, 1, 1};
  // As a row vector, (1, 1, 1, 1) picks up the translation and becomes (2, 3, 4, 1).
  Matrix3DTransformVec4(M, v);
  EXPECT_EQ(v.x, 2);
  EXPECT_EQ(v.z, 4);
  EXPECT_EQ(v.w, 1);
  cVector4D plane{0, 0, 1, 0};
  Matrix3DTransformVec4Transposed(M, plane);
  EXPECT_EQ(plane.w, 3); // column-vector product picks up the translation row as w
  // The transform walks an array of full vertex records and may change only the coordinates; flags
  // and id must come through untouched.
  cVertex3D vertices[2] = {{1, 0, 0, 0x4000, 7}, {0, 1, 0, 0, 8}};
  Matrix3DTransformPoints(M, 2, vertices);
  EXPECT_EQ(vertices[0].x, 2);
  EXPECT_EQ(vertices[0].flags, 0x4000);
  EXPECT_EQ(vertices[1].id, 8);
}

TEST(cMatrix3D, Matrix2DConversionsKeepTheAffinePart)
{
  const cMatrix2D m{1, 2, 3, 4, 5, 6};
  cMatrix3D M;
  Matrix3DFromMatrix2D(M, m);
  // The 2D m10 goes to element 4, the start of the second row, and ty goes to element 13 in the
  // translation row. Element 10 is 1, so z passes through unchanged.
  EXPECT_EQ(M.m[4], 3);
  EXPECT_EQ(M.m[13], 6);
  EXPECT_EQ(M.m[10], 1);
  cMatrix2D back;
  Matrix2DFromMatrix3D(back, M);
  EXPECT_EQ(back, m);
}

// ---- records ----------------------------------------------------------------------------------

TEST(cMatrix3DRecord, TheWrittenFormRoundTrips)
{
  cMatrix3D M;
  Matrix3DRotateAxis(M, 1, 1, 2, 3);
  Matrix3DTranslate(M, 4, 5, 6);
  cMemArc arc;
  ASSERT_TRUE(Matrix3DSave(M, arc));
  // One tag byte and sixteen doubles: 1 + 16 · 8 = 129.
  ASSERT_EQ(arc.Size(), 129u);
  EXPECT_EQ(arc.Data()[0], 'd');
  arc.Seek(0, 0);
  cMatrix3D back;
  // Spoils the default identity so that a load which skips this element is noticed.
  back.m[0] = 42;
  ASSERT_TRUE(Matrix3DLoad(back, arc));
  EXPECT_EQ(back, M);
}

TEST(cMatrix3DRecord, OlderTagsAreRead)
{
  // This form holds four rows of three doubles. The fourth column is not stored, so the reader has
  // to supply 0, 0, 0, 1; the 9 put into element 3 below shows whether it really does so.
  cMemArc e;
  e.WriteValue<uint8_t>('e');
  for (int i = 0; i < 12; ++i)
    e.WriteValue<double>(i + 1);
  e.Seek(0, 0);
  cMatrix3D M;
  M.m[3] = 9;
  ASSERT_TRUE(Matrix3DLoad(M, e));
  const double expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
  EXPECT_EQ(0, std::memcmp(M.m, expected, sizeof expected)) << ToString(M);

  // This form holds three diagonal values and then the translation. M still carries the previous
  // record, so the expected zeros also prove that the off-diagonal elements are cleared.
  cMemArc f;
  f.WriteValue<uint8_t>('f');
  for (double v : {2.0, 3.0, 4.0, 5.0, 6.0, 7.0})
    f.WriteValue(v);
  f.Seek(0, 0);
  ASSERT_TRUE(Matrix3DLoad(M, f));
  const double diagonal[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  EXPECT_EQ(0, std::memcmp(M.m, diagonal, sizeof diagonal)) << ToString(M);
}

TEST(cMatrix3DRecord, TheFiniteReaderRefusesANonFiniteElementInEveryForm)
{
  struct Form {
    uint8_t tag;
    int count; // doubles after the tag
  };
  // For each form, bad = −1 writes a wholly finite record, and every later round puts one NaN at
  // the next position. That covers each stored element, not just the first.
  for (const Form form : {Form{'e', 12}, Form{'f', 6}, Form{'d', 16}})
    for (int bad = -1; bad < form.count; ++bad) {
      cMemArc arc;
      arc.WriteValue(form.tag);
      for (int i = 0; i < form.count; ++i)
        arc.WriteValue(i == bad ? std::numeric_limits<double>::quiet_NaN() : double(i + 1));
      arc.Seek(0, 0);
      cMatrix3D finite, plain;
      EXPECT_EQ(Matrix3DLoadFinite(finite, arc), bad < 0) << form.tag << " " << bad;
      // The second reader needs the same bytes, so the archive is rewound. The plain reader must
      // still return true for the records the finite reader refuses.
      arc.Seek(0, 0);
      ASSERT_TRUE(Matrix3DLoad(plain, arc));
      if (bad < 0) {
        EXPECT_EQ(finite, plain) << form.tag; // the same reading otherwise
      }
    }
  // Holds one of the sixteen doubles that its tag calls for, so the refusal here is due to the
  // length and not to a value.
  cMemArc cut;
  cut.WriteValue<uint8_t>('d');
  cut.WriteValue(1.0);
  cut.Seek(0, 0);
  cMatrix3D M;
  EXPECT_FALSE(Matrix3DLoadFinite(M, cut));
}

TEST(cMatrix3DRecord, ANonFiniteElementGivesTheIdentity)
{
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    cMatrix3D M;
    M.m[12] = 3;
    // One bad element discards the whole matrix, including the valid translation of 3. The load
    // still reports success, so a caller cannot tell this from a stored identity.
    M.m[6] = bad;
    cMemArc arc;
    Matrix3DSave(M, arc);
    arc.Seek(0, 0);
    cMatrix3D back;
    back.m[1] = 5;
    ASSERT_TRUE(Matrix3DLoad(back, arc));
    EXPECT_EQ(back, cMatrix3D{});
  }
}

TEST(cMatrix3DRecord, TraceTextLaysOutFourRows)
{
  // Each number is padded to ten characters with four decimals, and a tab follows the last column
  // too.
  const std::string text = Matrix3DTraceText(cMatrix3D{});
  EXPECT_EQ(text, "    1.0000\t    0.0000\t    0.0000\t    0.0000\t\n"
                  "    0.0000\t    1.0000\t    0.0000\t    0.0000\t\n"
                  "    0.0000\t    0.0000\t    1.0000\t    0.0000\t\n"
                  "    0.0000\t    0.0000\t    0.0000\t    1.0000\t\n");
}

} // namespace

// The 2D affine matrix: products, inversion, angle, mirroring and its record.
#include "cMatrix2D.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Lays the elements out for row vectors, in the order m00, m01, m10, m11, tx, ty. A positive angle
// turns (1, 0) towards (0, 1), and the translation is applied after the scaled turn, so the scale
// does not affect it.
cMatrix2D Rotation(double angle, double scale, double tx = 0, double ty = 0)
{
  return {scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle), scale * std::cos(angle), tx, ty};
}

void Apply(const cMatrix2D &m, double &x, double &y)
{
  // The new x waits in a local because the next line still needs the old one; writing x directly
  // would feed the moved value into y.
  const double nx = x * m.m00 + y * m.m10 + m.tx;
  y = x * m.m01 + y * m.m11 + m.ty;
  x = nx;
}

TEST(cMatrix2D, MultiplyAppliesTheLeftMatrixFirstAndAllowsAliasing)
{
  cMatrix2D A{1, 0, 0, 1, 1, 0}; // move by (1, 0)
  const cMatrix2D R = Rotation(std::numbers::pi / 2, 1);
  Matrix2DMultiply(A, R);
  double x = 0, y = 0;
  Apply(A, x, y);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  // Passing one object as both operands fails if a product overwrites elements it has yet to read.
  // Here tx becomes 1 · 2 + 1 = 3 and ty becomes 1 · 3 + 1 = 4.
  cMatrix2D S{2, 0, 0, 3, 1, 1};
  Matrix2DMultiply(S, S);
  EXPECT_EQ(S, (cMatrix2D{4, 0, 0, 9, 3, 4}));
}

TEST(cMatrix2D, InverseUndoesTheMatrix)
{
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-4, 4);
  for (int i = 0; i < 300; ++i) {
    const cMatrix2D m{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
    cMatrix2D inverse = m;
    ASSERT_TRUE(Matrix2DInvert(inverse));
    cMatrix2D product = m;
    Matrix2DMultiply(product, inverse);
    EXPECT_NEAR(product.m00, 1, 1e-9);
    EXPECT_NEAR(product.m01, 0, 1e-9);
    EXPECT_NEAR(product.m10, 0, 1e-9);
    EXPECT_NEAR(product.m11, 1, 1e-9);
    EXPECT_NEAR(product.tx, 0, 1e-9);
    EXPECT_NEAR(product.ty, 0, 1e-9);
  }
  // The second row is twice the first, so the determinant is 1 · 4 − 2 · 2 = 0. A refused
  // inversion must also leave its argument as it was.
  cMatrix2D singular{1, 2, 2, 4, 5, 6};
  EXPECT_FALSE(Matrix2DInvert(singular));
  EXPECT_EQ(singular, (cMatrix2D{1, 2, 2, 4, 5, 6}));
}

TEST(cMatrix2D, AngleAndMirroring)
{
  EXPECT_NEAR(Matrix2DAngle(Rotation(1.2, 3, 100, -50)), 1.2f, 1e-6);
  EXPECT_FLOAT_EQ(Matrix2DAngle(cMatrix2D{0, 2, -1, 0, 0, 0}), std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(Matrix2DAngle(cMatrix2D{0, -2, 1, 0, 0, 0}), -std::numbers::pi_v<float> / 2);
  EXPECT_TRUE(Matrix2DIsMirrored(cMatrix2D{1, 0, 0, -1, 0, 0}));
  EXPECT_FALSE(Matrix2DIsMirrored(Rotation(3, 5)));
  // Negating the second row turns the determinant from +1 to −1, which makes a mirror out of a
  // matrix that still contains a rotation.
  cMatrix2D mirroredRotation = Rotation(2, 1);
  mirroredRotation.m10 = -mirroredRotation.m10;
  mirroredRotation.m11 = -mirroredRotation.m11;
  EXPECT_TRUE(Matrix2DIsMirrored(mirroredRotation));
}

TEST(cMatrix2DRecord, RoundTripsAndFailsWhenTruncated)
{
  const cMatrix2D m{1, 2, 3, 4, 5, 6};
  cMemArc arc;
  ASSERT_TRUE(Matrix2DSave(m, arc));
  // One tag byte and six doubles: 1 + 6 · 8 = 49.
  ASSERT_EQ(arc.Size(), 49u);
  EXPECT_EQ(arc.Data()[0], 'd');
  arc.Seek(0, 0);
  cMatrix2D back;
  ASSERT_TRUE(Matrix2DLoad(back, arc));
  EXPECT_EQ(back, m);
  // Regression: a truncated record used to count as read.
  for (uint32_t cut = 0; cut < 49; ++cut) {
    cMemArc shortArc(arc.Data(), cut);
    // The nines differ from every stored element, so a partial load would show. At a cut of 48
    // five doubles are complete, yet none of them may reach the matrix.
    cMatrix2D kept{9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(Matrix2DLoad(kept, shortArc)) << cut;
    EXPECT_EQ(kept, (cMatrix2D{9, 9, 9, 9, 9, 9})) << "an element whose read fails keeps its value";
  }
}

TEST(cMatrix2DRecord, TraceText)
{
  EXPECT_EQ(Matrix2DTraceText(cMatrix2D{1, 2, 3, 4, 5, 6}),
            "matrix\n\n1.0000\t2.0000\n3.0000\t4.0000\n5.0000\t6.0000\n");
}

} // namespace

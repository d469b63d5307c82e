// The software matrix stack of the capturing drawing modes.
#include "cGlMatrix.h"

#include "TraceOutput.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

void cGlMatrix::LoadIdentity()
{
  Matrix3DIdentity(M);
  MatrixChanged();
}

void cGlMatrix::LoadMatrix(const double m[16])
{
  for (int i = 0; i < 16; ++i)
    M.m[i] = m[i];
  MatrixChanged();
}

// glMultMatrixd composes M·m for column vectors: with row vectors that is m × M (m first).
void cGlMatrix::MultMatrix(const double m[16])
{
  cMatrix3D factor;
  for (int i = 0; i < 16; ++i)
    factor.m[i] = m[i];
  Matrix3DPreMultiply(M, factor);
  MatrixChanged();
}

void cGlMatrix::Translate(double x, double y, double z)
{
  cMatrix3D factor;
  factor.m[12] = x;
  factor.m[13] = y;
  factor.m[14] = z;
  Matrix3DPreMultiply(M, factor);
  MatrixChanged();
}

void cGlMatrix::Scale(double x, double y, double z)
{
  cMatrix3D factor;
  factor.m[0] = x;
  factor.m[5] = y;
  factor.m[10] = z;
  Matrix3DPreMultiply(M, factor);
  MatrixChanged();
}

void cGlMatrix::PushMatrix()
{
  if (depth >= kStackDepth)
    return;
  stack[depth++] = M;
}

void cGlMatrix::PopMatrix()
{
  if (depth <= 0)
    return;
  M = stack[--depth];
  MatrixChanged();
}

void cGlMatrix::SetVertexArray(const cInterleavedArray &array) { TrapVertexArray = array; }

void cGlMatrix::DrawElements(int32_t kind, int32_t count, const uint32_t *indices)
{
  primitiveKind = kind;
  if (indices)
    for (int32_t i = 0; i < count; ++i)
      ArrayVertex(indices[i]);
  End();
}

void cGlMatrix::DrawArrays(int32_t kind, int32_t first, int32_t count)
{
  primitiveKind = kind;
  for (int32_t i = 0; i < count; ++i)
    ArrayVertex(int64_t(first) + i);
  End();
}

void cGlMatrix::VertexEdge(const float p[3], bool newContour) { Vertex3d(p[0], p[1], p[2], newContour); }
void cGlMatrix::Vertex3fv(const float p[3]) { Vertex3d(p[0], p[1], p[2], false); }

// The normal matrix holds the inverse scales of the element: an element kilometres long gives
// transformed normals far below float's zero threshold, a tiny one normals whose float length
// overflows, while their direction is sound. Those are normalised in double instead; every other
// normal as Vec3Normalize does. The fallback of Vec3Normalize stays for a given normal that it
// would take for zero, a direction the matrix flattens (zero but for rounding next to N's largest
// entry) and a value that is not a number.
void cGlMatrix::Normal(const float n[3])
{
  CheckMatrix();
  const double *m = N.m;
  const double x = m[0] * n[0] + m[4] * n[1] + m[8] * n[2], y = m[1] * n[0] + m[5] * n[1] + m[9] * n[2],
               z = m[2] * n[0] + m[6] * n[1] + m[10] * n[2];
  cVector3D v{float(x), float(y), float(z)};
  const float length = v.Length();
  if (length > kDegenerateLength && length <= std::numeric_limits<float>::max()) [[likely]] {
    normal[0] = v.x / length;
    normal[1] = v.y / length;
    normal[2] = v.z / length;
    return;
  }
  const double length2 = x * x + y * y + z * z;
  const double given2 = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
  constexpr double kZero2 = double(kDegenerateLength) * kDegenerateLength;
  constexpr double kFlattened2 = 0x1p-80; // (2^-40)^2: rounding noise of a flattened axis
  if (given2 > kZero2 && length2 > kFlattened2 * given2 * normalScale2 &&
      length2 <= std::numeric_limits<double>::max()) {
    const double k = 1 / std::sqrt(length2);
    normal[0] = float(x * k);
    normal[1] = float(y * k);
    normal[2] = float(z * k);
    return;
  }
  cVector3D fallback{0, 0, 0};
  Vec3Normalize(fallback);
  normal[0] = fallback.x;
  normal[1] = fallback.y;
  normal[2] = fallback.z;
}

void cGlMatrix::TexCoord(double sCoord, double tCoord)
{
  s = static_cast<float>(sCoord);
  t = static_cast<float>(tCoord);
  texGen = false;
}

void cGlMatrix::SetTexGenPlanes(const float *sPlane, const float *tPlane)
{
  if (!sPlane || !tPlane) {
    texGen = false;
    return;
  }
  planes[0] = {sPlane[0], sPlane[1], sPlane[2], sPlane[3]};
  planes[1] = {tPlane[0], tPlane[1], tPlane[2], tPlane[3]};
  CheckMatrix();
  carriedPlanes[0] = planes[0];
  carriedPlanes[1] = planes[1];
  Matrix3DTransformVec4(N, carriedPlanes[0]);
  Matrix3DTransformVec4(N, carriedPlanes[1]);
  texGen = true;
}

void cGlMatrix::UpdateNormalMatrix()
{
  N = M;
  if (!Matrix3DInvert(N)) {
    if (singularityDue)
      TracePrintf("CheckMatrix - singular matrix\n");
    N = M;
  }
  singularityDue = false;
  Matrix3DTranspose(N);
  double largest = 0;
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row)
      largest = std::max(largest, std::fabs(N.m[4 * column + row]));
  normalScale2 = largest * largest;
  if (texGen) {
    carriedPlanes[0] = planes[0];
    carriedPlanes[1] = planes[1];
    Matrix3DTransformVec4(N, carriedPlanes[0]);
    Matrix3DTransformVec4(N, carriedPlanes[1]);
  }
  matrixChanged = false;
}

void cGlMatrix::CheckSingularity()
{
  if (!Matrix3DIsInvertible(M))
    TracePrintf("CheckMatrix - singular matrix\n");
  singularityDue = false;
}

void cGlMatrix::ResetMatrix(bool fromCurrentGl)
{
  Matrix3DIdentity(M);
  depth = 0;
  MatrixChanged();
  if (fromCurrentGl)
    glGetDoublev(GL_MODELVIEW_MATRIX, M.m);
}

// The software matrix stack of the capturing drawing modes: exact double arithmetic, no OpenGL needed.
#pragma once

#include "cGlTrapCall.h"

#include "Vectors.h"
#include "cMatrix3D.h"

// Base of the capture and export modes. It keeps the model-view matrix M itself (column-major
// as OpenGL, composed exactly as glMultMatrixd would), a stack of 16 matrices, the normal matrix
// N = transpose(inverse(M)) and the texture-generation planes carried into the space of the
// transformed vertices. In this class `texGen` means the two planes are active and
// `polygonOpen` means the next vertex starts a new contour.
class cGlMatrix : public cGlTrapCall {
public:
  static constexpr int kStackDepth = 16;

  void LoadIdentity() override;
  void LoadMatrix(const double m[16]) override;
  void MultMatrix(const double m[16]) override;                 // m applies before the old M
  void Translate(double x, double y, double z) override;
  void Scale(double x, double y, double z) override;
  void PushMatrix() override;                                   // ignored when 16 are stacked
  void PopMatrix() override;                                    // ignored when the stack is empty
  void SetVertexArray(const cInterleavedArray &array) override; // only keeps the array
  void DrawElements(int32_t kind, int32_t count, const uint32_t *indices) override;
  void DrawArrays(int32_t kind, int32_t first, int32_t count) override;
  void VertexEdge(const float p[3], bool newContour) override;  // = Vertex3d
  void Vertex3fv(const float p[3]) override;                    // = Vertex3d without new contour
  void Normal(const float n[3]) override;                       // transformed by N and normalised
  void TexCoord(double s, double t) override;
  void SetTexGenPlanes(const float *sPlane, const float *tPlane) override;

  // Brings N up to date after a change of M. A singular M writes "CheckMatrix - singular matrix"
  // to the trace output (once per change, also when a vertex met it first) and N becomes the
  // transpose of M.
  void CheckMatrix()
  {
    if (matrixChanged)
      UpdateNormalMatrix();
  }
  // Fills `record` with M applied to (x, y, z, 1) (no division), the current normal and texture
  // coordinates (from the carried planes while generation is on) and the flags, with bit 1 added
  // when the next-contour flag is set and generation is off.
  // N is only needed here for the generation planes: otherwise a change of M is only checked for
  // singularity (the trace), N waiting for a normal that needs it.
  void TransformVertex(double x, double y, double z, int32_t flags, TrapVertex &record)
  {
    if (texGen)
      CheckMatrix();
    else if (singularityDue)
      CheckSingularity();
    const double *m = M.m;
    record.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    record.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    record.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    record.nx = normal[0];
    record.ny = normal[1];
    record.nz = normal[2];
    if (texGen) {
      const cVector4D &ps = carriedPlanes[0], &pt = carriedPlanes[1];
      record.s = float(ps.x * record.x + ps.y * record.y + ps.z * record.z + ps.w);
      record.t = float(pt.x * record.x + pt.y * record.y + pt.z * record.z + pt.w);
    } else {
      record.s = s;
      record.t = t;
    }
    record.flags = flags;
    if (polygonOpen && !texGen)
      record.flags |= kTrapVertexExplicitTex;
  }
  // M = identity, empty stack. With `fromCurrentGl` (an OpenGL context is current) M is then read
  // from the OpenGL model-view matrix, so a capture starts in the space of the current view.
  void ResetMatrix(bool fromCurrentGl);

  const cMatrix3D &Matrix() const { return M; }
  const cMatrix3D &NormalMatrix() const { return N; } // valid after CheckMatrix
  int StackDepth() const { return depth; }

protected:
  void UpdateNormalMatrix(); // CheckMatrix's work when M has changed
  void CheckSingularity();   // the trace of a singular M, once per change, without N
  void MatrixChanged() { matrixChanged = singularityDue = true; }

  int32_t primitiveKind = 0;       // 0 none, else the GL primitive being received
  bool matrixChanged = true;       // N is out of date
  bool singularityDue = true;      // M has changed since its singularity was last told
  cMatrix3D M;                     // current matrix (identity at start)
  cMatrix3D stack[kStackDepth];
  int depth = 0;                   // 0 to 16
  cMatrix3D N;                     // transpose of the inverse of M
  double normalScale2 = 1;         // square of the largest entry of N's upper 3 x 3 (with N)
  cVector4D planes[2];             // generation planes s, t as supplied
  cVector4D carriedPlanes[2];      // the same in the space of the transformed vertices
};

// The shadow-volume mode (14): every triangle drawn becomes the stencil volume it shades from one point light.
#pragma once

#include "cGlTrapCall.h"

#include <array>
#include <cstdint>
#include <vector>

// Mode 14. The pass that selects it sets the stencil function, clears the stencil, turns colour
// and depth writes off and gives the light with SetLightPosition; every triangle of the elements
// drawn then changes the stencil inside the infinite volume it shades (front faces count up, back
// faces down), so that the lit pass can light only where the count is unchanged. Lines and points
// cast nothing. Transparent materials stipple their volumes (a lighter shadow).
//
// Vertices are carried into eye space as they arrive (the model-view matrix is read again after
// any matrix operation) and kept in arrays that grow with the primitive; the volumes are drawn
// with an identity model-view matrix.
class cGlTrapShadowVol : public cGlTrapCall {
public:
  // How the two faces of a volume reach the stencil.
  enum StencilForm : int32_t {
    kStencilAuto = -1,     // chosen from the context in BeginMode
    kStencilSeparate = 0,  // glStencilOpSeparate (OpenGL 2.0 or GL_ATI_separate_stencil)
    kStencilTwoSide = 1,   // GL_EXT_stencil_two_side with GL_EXT_stencil_wrap
    kStencilTwoPasses = 2, // face culling, each volume drawn twice
  };
  // Primitive kinds as OpenGL numbers them; 0 none.
  static constexpr int32_t kNone = 0, kTriangles = 4, kStrip = 5, kFan = 6, kQuads = 7, kQuadStrip = 8;

  // The triangles (vertex indices) of a primitive of `kind` with `count` vertices, in the order
  // their volumes are drawn.
  static std::vector<std::array<int32_t, 3>> Triangles(int32_t kind, int32_t count);

  void BeginMode() override;
  void EndMode() override;
  void LoadIdentity() override;
  void LoadMatrix(const double m[16]) override;
  void MultMatrix(const double m[16]) override;
  void Translate(double x, double y, double z) override;
  void Scale(double x, double y, double z) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void SetVertexArray(const cInterleavedArray &array) override;
  void DrawElements(int32_t kind, int32_t count, const uint32_t *indices) override;
  void DrawArrays(int32_t kind, int32_t first, int32_t count) override;
  void BeginLineLoop() override {}
  void BeginPoints() override {}
  void BeginLines() override {}
  void BeginLineStrip() override {}
  void BeginTriangles() override { Begin(kTriangles); }
  void BeginTriangleFan() override { Begin(kFan); }
  void BeginContour() override;
  void BeginTriangleStrip() override { Begin(kStrip); }
  void BeginQuadStrip() override { Begin(kQuadStrip); }
  void BeginQuads() override { Begin(kQuads); }
  void BeginPolygon() override { Begin(kFan); }
  void End() override;
  void VertexEdge(const float p[3], bool newContour) override;
  void Vertex3fv(const float p[3]) override;
  void Vertex3d(double x, double y, double z, bool newContour) override;
  void Normal(const float[3]) override {}
  void TexCoord(double, double) override {}
  void SetTexGenPlanes(const float *, const float *) override {}
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void LineWidth(float) override {}
  void Color(double, double, double) override {}
  void SetLightPosition(double x, double y, double z) override;

  // The primitive kind becomes `kind` with no vertex received (also from the tessellator).
  void Begin(int32_t kind);

  // Tests force a form that the context also offers (kStencilAuto: the context's best).
  static StencilForm forcedForm;

  StencilForm form = kStencilTwoPasses; // decided in BeginMode
  bool matrixStale = true;
  double modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float light[3] = {0, 0, 0}; // eye space
  std::vector<std::array<float, 4>> nearPoints, farPoints;
  int32_t count = 0;
  int32_t kind = kNone;
  int32_t volumesDrawn = 0; // since BeginMode

private:
  void ReadMatrixWhenStale();
  void DrawVolume(int32_t a, int32_t b, int32_t c);
};

cGlTrapShadowVol &ShadowVolTrap();
// Installs mode 14 in the mode table.
void RegisterShadowDrawMode();

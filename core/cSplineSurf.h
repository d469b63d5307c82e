// B-spline surfaces lofted through row curves, and the tessellated mesh of a surface with packed normals.
#pragma once

#include "cSplineLine.h"

#include <cstdint>
#include <memory>
#include <vector>

// A surface lofted through spline curves: every row is a curve in u; at a point (u, v) the rows'
// points at u are the control points of a cross curve in v of the surface's order.
class cSplineSurf {
public:
  cSplineSurf() = default;
  virtual ~cSplineSurf() = default;
  cSplineSurf(const cSplineSurf &) = delete;
  cSplineSurf &operator=(const cSplineSurf &) = delete;

  void AddRow(std::unique_ptr<cSplineLine> row); // null rows are ignored
  void SetCross(bool periodicAcross, int32_t orderAcross)
  {
    periodic = periodicAcross;
    order = orderAcross;
  }

  // Point at (u, v). (0, 0, 0) when no cross curve can be formed: fewer than 2 rows, or an order
  // across the rows outside 1 … row count. Any number of rows is served.
  void PointAt(float u, float v, float out[3]) const;
  // Point and unit normal at (u, v) by finite steps of 0.005 (backward, forward at the start of a
  // parameter range); the normal points along ∂P/∂v × ∂P/∂u, (0.57735, 0.57735, 0.57735) (or its
  // negative) when degenerate.
  void Normal(float u, float v, float point[3], float normal[3]) const;

  uint32_t RowCount() const { return uint32_t(rows.size()); }
  const cSplineLine &Row(uint32_t i) const { return *rows[i]; }
  cSplineLine &MutableRow(uint32_t i) { return *rows[i]; }
  void ClearRows() { rows.clear(); }
  bool Periodic() const { return periodic; }
  int32_t Order() const { return order; }

private:
  std::vector<std::unique_ptr<cSplineLine>> rows;
  bool periodic = false; // periodic across the rows
  int32_t order = 4;     // order across the rows
};

// What cBufferSplineSurf::Draw needs of a drawing interface; the drawing layer gives one that
// forwards to its current drawing mode.
class cMeshStripSink {
public:
  virtual ~cMeshStripSink() = default;
  virtual void BeginQuadStrip() = 0;
  virtual void Normal(const float n[3]) = 0;
  virtual void TexCoord(double s, double t) = 0;
  virtual void Vertex3fv(const float p[3]) = 0;
  virtual void End() = 0;
};

// A normal packed in 32 bits: x, y, z in bits 0–9, 10–19, 20–29, each the component × 510
// truncated to a signed 10-bit integer; bits 30–31 are 0.
int32_t PackNormal(const float n[3]);
void UnpackNormal(int32_t packed, float n[3]); // each field sign-extended × (1 / 510)

// The tessellated mesh of a spline surface: (U + 1) × (V + 1) points and packed normals, V + 1
// rows of U + 1 points, the row for v = 0 first. Filled once by the surface element.
class cBufferSplineSurf {
public:
  cBufferSplineSurf() = default;
  virtual ~cBufferSplineSurf() = default;

  // Makes room for U × V cells (points and normals zero); false (buffer unchanged) unless
  // 1 <= U, V and the mesh stays below 2^24 points.
  bool Allocate(int32_t uSteps, int32_t vSteps);

  int32_t USteps() const { return uSteps; }
  int32_t VSteps() const { return vSteps; }
  float *PointAt(int32_t row, int32_t column) { return &points[Index(row, column) * 3]; }
  const float *PointAt(int32_t row, int32_t column) const { return &points[Index(row, column) * 3]; }
  int32_t &NormalAt(int32_t row, int32_t column) { return normals[Index(row, column)]; }
  int32_t NormalAt(int32_t row, int32_t column) const { return normals[Index(row, column)]; }

  // V quad strips of U + 1 vertex pairs (row r, then row r + 1); with normals each vertex is
  // preceded by its decoded normal and, when asked, texture coordinates running 0 … 100.
  void Draw(cMeshStripSink &sink, bool withNormals, bool withTexture) const;

private:
  size_t Index(int32_t row, int32_t column) const { return size_t(row) * size_t(uSteps + 1) + size_t(column); }

  int32_t uSteps = 0, vSteps = 0;
  std::vector<float> points;    // 3 floats per point
  std::vector<int32_t> normals; // one packed normal per point
};

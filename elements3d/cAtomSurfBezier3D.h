// SBEZIER3D: a tensor-product Bezier patch over a grid of control points, with optional flat caps.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"
#include "cVertex.h"

#include <cstdint>
#include <vector>

// Control points in world coordinates, row after row (a row runs along v, u runs across the rows).
// Step counts are stored as given (a record or a script may hold any value); drawing clamps them
// to 1 … kMaxDrawSteps so that no stored value makes a drawing endless or unbounded. For the same
// reason a grid of more than kMaxDrawnGrid rows or columns (only a record can hold one) is drawn
// as its control net in every mode: each sample costs a pass over the grid and the Bernstein
// weights of a row cost its length squared.
class cAtomSurfBezier3D : public cAtom3D {
public:
  static constexpr int32_t kMaxDrawSteps = 1024;
  static constexpr int32_t kMaxDrawnGrid = 64;
  // Cap flags: the curves of the first and last rows, the first and last columns.
  static constexpr int32_t kCapFirstRow = 1, kCapLastRow = 2, kCapFirstColumn = 4, kCapLastColumn = 8;

  cAtomSurfBezier3D() = default; // no points, 16 x 16 steps, no caps

  // Rows from a point list: the row length is the index of the first point flagged 0x4000; null
  // unless it is 2 to 9, divides the count and gives 2 to 9 rows.
  static cAtomSurfBezier3D *CreateFromRows(int32_t count, const cVertex3D *points);
  // One row per element (POLYG3D, LINE3D or LBEZIER3D; 2 to 9 points each), shorter rows raised
  // by degree elevation to the longest; null for fewer than 2 elements, another kind or a row
  // count CreateFromRows refuses. The elements are read, not taken.
  static cAtomSurfBezier3D *CreateFromPolylines(const std::vector<cAtom *> &elements);
  // One flat cap bounded by the Bezier curve over the points, sampled `steps` times; nothing for
  // 2 points or fewer, 2 steps or fewer, or points whose polygon has no normal.
  void DrawCap(int32_t count, const cVector3D *points, int32_t steps);

  int32_t TypeId() const override { return ATOM_SBEZIER3D; }
  void Dump() override {}
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, byte 3, columns, rows, u steps, v steps, flags, the points (3 floats each).
  bool Save(cVirtualArc &arc) override;
  // Versions 1 and below hold the counts only, 2 adds the steps, 3 and above the flags. Fails on a
  // short read, a negative count or more points than the record holds.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The surface dialog (installed from the dialog folder); 0 without it.
  int32_t Edit(void *parentWindow, void *pointer) override;

  // Step counts as the drawing uses them.
  int32_t DrawUSteps() const;
  int32_t DrawVSteps() const;
  const cVector3D &Point(int32_t row, int32_t column) const
  {
    return points[size_t(row) * size_t(columns) + size_t(column)];
  }

  int32_t columns = 0; // control points per row
  int32_t rows = 0;
  int32_t uSteps = 16;           // strips across the rows
  int32_t vSteps = 16;           // samples along a row
  int32_t flags = 0;             // caps (kCap...)
  std::vector<cVector3D> points; // rows x columns, or empty
};

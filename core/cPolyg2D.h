// 2D polygons read through an abstract interface, and their parallel (offset) outlines.
#pragma once

#include "Vectors.h"
#include "cVertex.h"

#include <memory>
#include <span>
#include <vector>

// A 2D point or direction in double precision.
struct cVec2d {
  double x = 0, y = 0;
};

class cPolyg2D;

// A 2D polygon read through virtual operations. Vertex indices wrap as the implementation says.
class cVPolyg2D {
public:
  virtual ~cVPolyg2D() = default;
  virtual double X(int i) const = 0;
  virtual double Y(int i) const = 0;
  virtual double Z(int) const { return 0; } // a third coordinate: 0 for 2D polygons
  virtual int Count() const = 0;
  virtual bool IsBreak(int i) const = 0;                       // vertex i starts a contour (0x4000)
  virtual bool SetPoint(int, double, double) { return false; } // read-only by default

  // Unit left normal of the edge i → i + 1 (vertex 0 after the last): (−dy, dx) / length. False
  // with n unnormalised when the edge is shorter than 2^-23.
  bool EdgeNormal(int i, cVec2d &n) const;
  // The outline parallel to this one: dx and dy multiply the x and y of each edge's unit left
  // normal (callers pass one signed distance for both: positive lies left of the direction of
  // travel). Corners are mitred; `closed` (honoured from 3 vertices) also mitres the corner at
  // vertex 0. `out` gets as many records as this polygon, flags and ids 0. False for fewer than 2
  // vertices or when the first corner has no meeting point.
  bool FillParallel(cPolyg2D &out, double dx, double dy, bool closed) const;
  // A new polygon filled by FillParallel, or null on failure.
  std::unique_ptr<cPolyg2D> MakeParallel(double dx, double dy, bool closed) const;
};

// A polygon owning its cVertex2D records. X and Y take a negative index as counting from the end
// and reduce any other index modulo the count (0 for an empty polygon).
class cPolyg2D : public cVPolyg2D {
public:
  cPolyg2D() = default;
  explicit cPolyg2D(std::vector<cVertex2D> vertices) : vertices(std::move(vertices)) {}

  double X(int i) const override { return vertices.empty() ? 0 : vertices[Wrap(i)].x; }
  double Y(int i) const override { return vertices.empty() ? 0 : vertices[Wrap(i)].y; }
  int Count() const override { return int(vertices.size()); }
  bool IsBreak(int i) const override
  {
    return !vertices.empty() && (vertices[Wrap(i)].flags & kVertexContourStart) != 0;
  }
  // Writes x and y, clears flags and id; false for an index outside 0 … count − 1.
  bool SetPoint(int i, double x, double y) override;

  std::vector<cVertex2D> vertices;

private:
  size_t Wrap(int i) const
  {
    const int n = int(vertices.size());
    const int r = i % n;
    return size_t(r < 0 ? r + n : r);
  }
};

// A read-only polygon over records owned elsewhere (the records must outlive it).
class cPolyg2DView : public cVPolyg2D {
public:
  explicit cPolyg2DView(std::span<const cVertex2D> vertices) : vertices(vertices) {}
  double X(int i) const override { return vertices.empty() ? 0 : vertices[Wrap(i)].x; }
  double Y(int i) const override { return vertices.empty() ? 0 : vertices[Wrap(i)].y; }
  int Count() const override { return int(vertices.size()); }
  bool IsBreak(int i) const override
  {
    return !vertices.empty() && (vertices[Wrap(i)].flags & kVertexContourStart) != 0;
  }

private:
  size_t Wrap(int i) const
  {
    const int n = int(vertices.size());
    const int r = i % n;
    return size_t(r < 0 ? r + n : r);
  }
  std::span<const cVertex2D> vertices;
};

// P is a point on the parallel of the edge prev→cur; moves it along cur − prev onto the mitre line
// of the corner at cur. False (P untouched) when no meeting point exists.
bool ParallelCorner2D(const cVec2d &prev, const cVec2d &cur, const cVec2d &next, cVec2d &P);

// Parallel outline of a closed outline at the signed distance d (positive: left of the direction
// of travel). Repeated and collinear points are removed first; `out` gets one point per remaining
// corner. When the full distance would fold the outline (an edge reversing its direction) the
// distance is shortened by bisection over up to 30 passes; `factor` receives the fraction of d
// used (1 when the first pass was clean). False for fewer than 3 usable points or a corner without
// a meeting point (out and factor untouched).
bool OffsetOutline2D(float d, const std::vector<cPoint2D> &in, std::vector<cPoint2D> &out, float &factor);

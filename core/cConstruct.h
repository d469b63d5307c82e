// Construction points of 2D and 3D views: the points placed before a command turns them into an
// element, with their working frame and, in 3D, the plane lock.
#pragma once

#include "Vectors.h"
#include "cAtom.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cVertex.h"

#include <cstdint>
#include <optional>
#include <vector>

// ---- seams to the views and the drawing layer -------------------------------------------------

// Where Draw sends what it draws; the drawing layer installs one that draws with OpenGL into the
// current context (tests install a recorder).
class cConstructPainter {
public:
  virtual ~cConstructPainter() = default;
  virtual void Color(float r, float g, float b) = 0;
  virtual void LineStrip(const cVector3D *points, int count) = 0; // a help line (2D: z = 0)
  // The curve the points describe, walked open with the line sinks of the drawing layer.
  virtual void Curve2D(const cVertex2D *points, int count) = 0;
  virtual void Curve3D(const cVertex3D *points, int count, const cVector3D &arcNormal) = 0;
  // The points themselves: `count` points, each with its colour, at a point size (reset to 1 after).
  virtual void Points(const cVector3D *points, const cVector3D *colors, int count, float size) = 0;
};
// Installs the painter and answers the one it replaces; Draw draws nothing without one.
cConstructPainter *SetConstructPainter(cConstructPainter *painter);

// The views' parallel-circuit dialog: asks how, and computes the circuit parallel to the points
// through a side point. The views install it.
struct cParallelCircuitResult {
  std::vector<cVector3D> points; // one per construction point, in the same order
  bool add = false;              // append the points (true) or replace the construction points
};
class cParallelCircuitDialog {
public:
  virtual ~cParallelCircuitDialog() = default;
  // Empty on Cancel or when no circuit exists. `window` is the owner window handle.
  virtual std::optional<cParallelCircuitResult> Run(void *window, const cVector3D &through, const cVertex3D *points,
                                                    int count) = 0;
};
cParallelCircuitDialog *SetParallelCircuitDialog(cParallelCircuitDialog *dialog);

// ---- the sets ----------------------------------------------------------------------------------

inline constexpr int32_t kMaxConstructPoints = 256;
inline constexpr uint32_t kPlaneLockOn = 0x80; // lock flags: on, then the axis X 1, Y 2, Z 4
inline constexpr int kCoincidentMessage = 40072;

// What creation dialogs, dimensions and scripts read of a view's construction points.
class cConstruct {
public:
  virtual ~cConstruct() = default;
  virtual int32_t Count() const = 0;
  // The record of point i (a cVertex2D or cVertex3D); a negative i counts from the end. Null when
  // i is outside the points held.
  virtual const void *PointAt(int32_t i) const = 0;
  // Coordinate `axis` of point i, i counted from 1; 0 outside 1 … Count() or for an unknown axis.
  virtual double Coordinate(int axis, int32_t i) const = 0;
  virtual void Clear() = 0; // no points; frame, origin and lock stay
  // M = identity, or with a frame T(−origin) × placement; answers whether a frame is set.
  virtual bool PlacementMatrix(cMatrix3D &M) const = 0;
};

class cConstruct2D : public cConstruct, public cObject {
public:
  int32_t Count() const override { return count; }
  const void *PointAt(int32_t i) const override { return Point(i); }
  // Axis 0 and 1 give x and y of the point minus the origin.
  double Coordinate(int axis, int32_t i) const override;
  void Clear() override { count = 0; }
  bool PlacementMatrix(cMatrix3D &M) const override;

  const cVertex2D *Point(int32_t i) const; // PointAt with its type
  cVertex2D *Point(int32_t i);

  // Appends a point (id 0) while fewer than 256 are held; false when full.
  bool AddPoint(uint16_t flags, const cPoint2D &p);
  bool AddVertex(const cVertex2D &v);
  // Replaces the last point by the point at its distance from the one before, perpendicular to
  // the direction from the first point to that one, on the side nearer to it. Needs 3 points.
  bool AddPerpendicularPoint();
  // Help lines first, then the curve, then the points. Nothing for an empty set.
  void Draw() const;
  void Draw(cConstructPainter &painter) const;

  int32_t count = 0;
  bool frameSet = false;
  cVertex2D points[kMaxConstructPoints];
  cMatrix2D axes;      // the working frame's axes in world coordinates
  cMatrix2D placement; // world to frame: the inverse of `axes`
  float originX = 0, originY = 0;
};

class cConstruct3D : public cConstruct, public cObject {
public:
  int32_t Count() const override { return count; }
  const void *PointAt(int32_t i) const override { return Point(i); }
  // Axis 0, 1, 2 give x, y, z of the point itself.
  double Coordinate(int axis, int32_t i) const override;
  void Clear() override { count = 0; }
  bool PlacementMatrix(cMatrix3D &M) const override;

  const cVertex3D *Point(int32_t i) const;
  cVertex3D *Point(int32_t i);

  // Moves p onto the lock plane when the lock is on (nothing otherwise, or when the plane is
  // degenerate).
  void ApplyPlaneLock(cVector3D &p) const;
  // Appends p (id 0) while fewer than 256 are held, snapped by the lock when `useLock`; with
  // `giveBack` the stored coordinates are written back to p. False when full.
  bool AddPoint(uint16_t flags, cVector3D &p, bool giveBack, bool useLock);
  // False, after telling the user (message 40072), when two points (the last one left out when
  // asked) differ by at most 0.01 on every axis.
  bool CheckCoincident(bool leaveLast) const;
  // The parallel-circuit command: true when the points changed.
  bool AddParallelCircuit(void *window, const cVector3D &side);
  // The curve first, then the help lines, then the points. Nothing for an empty set.
  void Draw() const;
  void Draw(cConstructPainter &painter) const;

  int32_t count = 0;
  bool frameSet = false;
  cVertex3D points[kMaxConstructPoints];
  uint32_t lockFlags = 2;  // kPlaneLockOn, then the axis; Y and off at start
  cMatrix3D axes;          // frame to world, the axes as rows
  cMatrix3D placement;     // world to frame: the transpose of `axes`
  float origin[3] = {0, 0, 0};
  float lockOffset = 0;    // the locked coordinate's value
};

// The colour of a construction point drawn with these flags.
cVector3D ConstructPointColor(uint16_t flags);

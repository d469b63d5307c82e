// A small element for the pages tests: a point that counts its live instances, transforms and clones.
#pragma once

#include "cAtom.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"

// Gives tests an element whose creation, deletion and movement they can observe through shared
// counters and plain coordinates.
class cPointAtom : public cAtom {
public:
  static inline int live = 0;
  explicit cPointAtom(double x = 0, double y = 0, double z = 0) : x(x), y(y), z(z) { ++live; }
  ~cPointAtom() override { --live; }
  int32_t TypeId() const override { return 1; }
  bool Save(cVirtualArc &) override { return true; }
  bool Load(cVirtualArc &) override { return true; }
  void Transform2D(const cMatrix2D &m) override
  {
    // Both results are computed before x is overwritten, since ny needs the old x. With m00 = 2
    // and tx = 5, x = 1 becomes 7.
    const double nx = x * m.m00 + y * m.m10 + m.tx, ny = x * m.m01 + y * m.m11 + m.ty;
    x = nx;
    y = ny;
  }
  void Transform3D(const cMatrix3D &m) override
  {
    const double nx = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    const double ny = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    const double nz = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
    x = nx;
    y = ny;
    z = nz;
  }
  // Goes through the counting constructor, so a clone raises live too; the coordinates alone are
  // passed on.
  cAtom *Clone() const override { return new cPointAtom(x, y, z); }
  void ReleaseGL() override { ++releasedGL; }
  static inline int releasedGL = 0;
  double x, y, z;
};

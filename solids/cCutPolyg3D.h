// The planar cutter of 3D polygons: a subject polygon's plane gets a 2D frame, a second polygon
// of that plane (or a knife standing across it) is brought into the frame, the boolean runs and
// the result contours are lifted back into the subject's plane.
#pragma once

#include "PolygonPaths.h"

#include "cVertex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace clipper {

// Lives for one boolean: constructed from the subject, cut once, destroyed. Contours of the
// vertex lists are split at records flagged 0x4000 (not the first); other flags are ignored.
class cCutPolyg3D {
public:
  // Builds the frame and loads the subject contours. The subject array is not copied: it must
  // outlive the cutter. The cutter cannot cut (Ok false) with two vertices or fewer, a
  // degenerate plane, a first edge of 2^-23 or less, a coordinate that is not finite or too
  // large for the clipper, or when no contour survives the clean-up.
  cCutPolyg3D(int count, const cVertex3D *subject);
  virtual ~cCutPolyg3D();
  cCutPolyg3D(const cCutPolyg3D &) = delete;
  cCutPolyg3D &operator=(const cCutPolyg3D &) = delete;

  bool Ok() const { return ok; }

  // Runs op (1 intersection, 2 exclusive or, 3 union, other difference) against the clip and
  // appends the result contours to `out` (the first record of each contour flagged 0x4000 when
  // `out` already held records; ids 0). False, `out` untouched, when the cutter is not ok, the
  // clip has two vertices or fewer or gives no usable plane, or the clipper fails. A cut whose
  // result is empty succeeds with nothing appended.
  bool Cut(int count, const cVertex3D *clip, std::vector<cVertex3D> &out, int op);

  // The step of Cut that loads the clip contours (see the .cpp for the coplanar and the knife
  // cases). False when the clip gives no plane or a coordinate cannot reach the clipper.
  bool AddClipPolygon(int count, const cVertex3D *clip);

  // Frame coordinates of a 3D point, and the way back into the subject's plane.
  cPathPoint2D ToFrame(double x, double y, double z) const;
  cVertex3D FromFrame(double X, double Y) const;

private:
  struct cDirection {
    double x = 0, y = 0, z = 0;
  };
  cDirection normal; // unit normal of the subject plane
  double offset = 0; // plane offset d: n·p + d = 0
  cDirection axisX;  // w = u × n: the frame's X axis
  cDirection axisY;  // n × w: the frame's Y axis
  std::unique_ptr<cPathBoolean> boolean;
  int subjectCount = 0;
  const cVertex3D *subject = nullptr;
  bool ok = false;
};

} // namespace clipper

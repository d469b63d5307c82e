// The cutting tool of the element protocol's Cut: a closed outline and what to keep.
#pragma once

#include "cVertex.h"

#include <cstdint>

class cConstruct3D;

// What a cut keeps of the element (the cut dialog's choices; the polygon cutter's operation codes).
enum cCutOperation : int32_t {
  kCutDifference = 0,   // remove what lies inside the outline ("Supprimer l'intérieur coupé.")
  kCutIntersection = 1, // remove what lies outside it ("Supprimer l'extérieur.")
  kCutExclusiveOr = 2,
  kCutUnion = 3,        // merge the outline into the element ("Fusionner les contours")
};

// The outline is borrowed (usually the 3D view's construction points): it must outlive the cut.
// Operation values other than 1 to 3 cut as a difference, as the polygon cutter does.
class cCutTool {
public:
  cCutTool(const cVertex3D *points, int32_t count, int32_t operation)
      : points(points), count(points && count > 0 ? count : 0), operation(operation)
  {
  }
  // The construction points as they are placed (all of them, flags included).
  cCutTool(const cConstruct3D &construct, int32_t operation);

  const cVertex3D *Points() const { return points; }
  int32_t Count() const { return count; }
  int32_t Operation() const { return operation; }

private:
  const cVertex3D *points;
  int32_t count;
  int32_t operation;
};

// Creating 2D elements from a 2D view's construction points, the 2D axis orientation and the
// parallel-circuit command. No function reads a construction point beyond the count; without
// points, p0 is the origin.
#pragma once

#include "cConstruct.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class cAtom;
class cAtomPolyg2D;

// Values kept for the run of the program, shared by all 2D views.
struct cShapeDefaults2D {
  float polygonRadius = 0;
  int polygonSides = 3;
  float rectWidth = 0, rectHeight = 0;
  float frameWidth = 0, frameHeight = 0;
  bool framePixels = false;
};
cShapeDefaults2D &ShapeDefaults2D();

// What a 2D creation carries beside the points: the text and its flags and font (text 1013,
// label 1020), or the image file's path (1011).
struct cCreation2DInput {
  std::string text;
  int32_t flags = 0;
  void *font = nullptr; // a cLogFont
};

// The 2D element of `typeId` (1010 to 1020) from the points; null when refused or cancelled. For
// 1010 `kind` chooses 0 through the points, 1 rectangle, 2 regular polygon. The set is changed
// only by the view frame (its second point) and the dimension (its perpendicular last point).
cAtom *CreateAtom2DFromPoints(cConstruct2D &points, void *parentWindow, int32_t typeId, int32_t kind,
                              const cCreation2DInput &input = {});

// The rectangle from 3 points (the third gives the height), from the form (one point or none) or
// from the first two points (the diagonal).
cAtomPolyg2D *CreateRectPolyg2D(const cConstruct2D &points, void *parentWindow);

bool OrientAxes2D(cConstruct2D &points);

// The parallel-circuit command of 2D views: the cursor must lie off the line of the first two
// points; the views' parallel-circuit dialog (SetParallelCircuitDialog: the "Pointer" options and
// the computed circuit) gives one point per construction point, which are appended in reverse
// order while the set has room, or replace the points. True when the points changed.
bool ParallelCircuit2D(cConstruct2D &points, void *parentWindow, float x, float y);

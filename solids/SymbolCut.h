// The symbol cut: 3D elements drawn through the primitive capture in a frame, each captured face
// turned into a filled 2D polygon, the hidden parts of faces cut away with the planar cutter, and
// the polygons of each element gathered in a 2D group bearing the element's name.
#pragma once

#include "Vectors.h"
#include "cMatrix3D.h"
#include "cVertex.h"
#include "cWin.h"

#include <cstdint>
#include <vector>

class cAtom;
class cAtomIterator;
class cAtomList;
class cAtomPolyg2D;

// An optional box of the frame: faces whose centroid lies outside it are left out.
struct SymbolClipBox {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  bool absent = true;
};

// A captured face and what the cut keeps of it: plane (n_z >= 0), 2D box (min x, min y, max x,
// max y) and centroid.
struct SymbolPrimitive {
  std::vector<cVertex3D> vertices; // flag 0x4000 begins a further contour
  uint8_t r = 0x80, g = 0x80, b = 0x80, a = 0xFF;
  cPlane3D plane;
  float box[4] = {0, 0, 0, 0};
  float centroid[3] = {0, 0, 0};
};

// The first element of the group's tree, depth first (each child before its own subtree), whose
// name is longer than one character and begins with "S_"; null for an element that is not a group
// or when nothing matches.
cAtom *FindSymbolElement(cAtom *group);

// Raised by Esc during a cut; cleared when a cut starts.
extern bool SymbolCutStop;

// Cuts every element of the walk (selected only, or those whose class word shares no bit with
// `classMask`) into 2D groups put at the front of `output`, then sorted by depth. The status texts
// go to `statusWindow` (WM_USER+101; none for null). The drawing state (context, mode, attributes)
// is the caller's again on return. True when the output received at least one element.
bool BuildSymbol2DFromList(HWND statusWindow, const cMatrix3D *matrix, cAtomIterator &walk, cAtomList &output,
                           const SymbolClipBox *clipBox, bool selectedOnly, uint32_t classMask, bool useColours,
                           bool wallsColour);

// Keeps the faces that can be drawn: planes of three or more vertices, not seen edge-on, centroid in
// the clip box (when one is set), each given its plane, box and centroid.
void PreparePrimitives(std::vector<SymbolPrimitive> &primitives, const SymbolClipBox *clipBox);
// Whether `other` lies in front of `primitive` where their boxes meet.
bool PrimitiveOccludes(const SymbolPrimitive &primitive, const SymbolPrimitive &other);
// The area below which what is left of a face is dropped: in proportion to the square of the
// prepared primitives' 2D extent (0.47 for a drawing about 1000 units across).
double SymbolSmallestArea(const std::vector<SymbolPrimitive> &primitives);
// Removes from the polygon of primitives[index] what the faces in front of it hide; a remainder of
// area `smallestArea` or less eliminates it (the primitive then hides nothing either).
void CutByOccluders(cAtomPolyg2D &polygon, size_t index, std::vector<SymbolPrimitive> &primitives,
                    double smallestArea);
// The 2D group (or single polygon) of one element's faces; null when nothing is left. The
// primitives are used up; their preparation drops the faces whose centroid lies outside the clip
// box (when one is given).
cAtom *CutPrimitivesToGroup2D(HWND statusWindow, std::vector<SymbolPrimitive> &primitives, int32_t elementNumber,
                              bool useColours, bool isWalls, bool wallsColour, const SymbolClipBox *clipBox = nullptr);
// Orders a group's children by their depth keys (ascending) and resets the keys to 0.
void SortGroupByDepthKey(cAtomList &group);

// The frame of the top view: a quarter turn about X, (x, y, z) going to about (x, -z, y).
cMatrix3D SymbolTopViewMatrix();

// Pictures of an element or of the scene a 3D-scene element shows, drawn into the current
// OpenGL context or into a DIB through an off-screen buffer: the element fitted into the picture.
#pragma once

#include "cAtom.h"

#include <cstdint>
#include <string>
#include <vector>

class cAtomList;
class cDIBDC;
class cPBuffer;
class cVIEW_PARAM2D;
class cVIEW_PARAM3D;
class cOglScene2D;
struct cBoundBox3D;

// The box a 2D picture shows: the extent put in order (an element without points gives the
// extent's start values), grown on every side by a third of its width. out = min x, min y, max x,
// max y.
void FittedBox2D(const cExtentBox2D &extent, float out[4]);
// The 2D view of a fitted picture: centre at the box centre, view height (width + height of the
// box) x scale / 2; the other values the record's defaults.
void FitView2D(cVIEW_PARAM2D &view, const float box[4]);
// The 3D camera of a fitted picture of the box (null: (0, 0, 0) to (50, 50, 50)): g = 5/9 of the
// diagonal (at least 0.01), target the centre, near g, far 10 g, zoom g / 3, distance 3 g, pan 0,
// the other values the record's defaults.
void FitCamera3D(cVIEW_PARAM3D &camera, const cBoundBox3D *box);

// The element fitted into the current viewport on white, 2D (drawing mode 6, flat). The drawing
// mode in force is selected again at the end.
void DrawElementFitted2D(cAtom *element);
// The element (or nothing) fitted into the current viewport: flags < 0 one shaded pass, else the
// hidden-line picture with those flags. The element stays where it is linked.
void DrawElementFitted3D(cAtom *element, int32_t flags);

// Draws into the current context and its viewport (set to width x height): the scene of a
// 3D-scene element (its own group, else the main list of the 3D page it names, found through
// Page3DLookup(); none found: an empty scene): style 0 hidden lines with grey hidden edges, 1 faces filled, other jittered
// shaded passes), else the element fitted (3D: hidden lines with grey edges for an odd style, one
// shaded pass for an even one; 2D). False when no context is current or the size is below 1.
bool RenderViewInto(bool is3D, cAtom *element, int32_t width, int32_t height, int32_t style);
// Draws the element fitted (3D: one hidden-line pass) into `buffer` (opened at the DIB's size
// when it is closed or of another size) or, without one, into an off-screen buffer kept for such
// pictures (each starts from the state of a new context), and reads the picture into the DIB. The caller's context, drawing mode and attributes come
// back. False, with the DIB untouched, when the DIB is empty or no off-screen target can be made.
bool RenderViewToDIB(bool is3D, cAtom *element, cDIBDC &dib, cPBuffer *buffer);
// Draws each element fitted into its own picture as RenderViewToDIB does without a buffer of the
// caller's (the same pixels), all in one pass of an off-screen buffer made once per process: each
// picture a tile of it, read back together. Every picture has the same square size. Answers for
// each element whether its picture was drawn. The caller's context and drawing mode come back.
std::vector<bool> RenderViewsToDIBs(bool is3D, const std::vector<cAtom *> &elements, const std::vector<cDIBDC *> &dibs);
// Whether the off-screen buffer of RenderViewsToDIBs is made already (its first call makes it).
bool ViewsBufferMade();
// The same drawn in the current context at the DIB's size; false without a current context.
bool ReadViewIntoDIB(bool is3D, cAtom *element, cDIBDC &dib);

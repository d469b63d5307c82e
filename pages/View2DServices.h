// What the 2D view needs of the folders above it: the 2D element factory, the colour chooser, the
// polygon cut's options and the local frame from points (the element and colour dialogs install
// them), and the planar polygon cutter (the solids install it). The colour dialog beside the view
// comes through ViewColourDialogs.h. Each is absent until installed; a
// view that finds one missing traces it and does nothing.
#pragma once

#include "View3DCommandServices.h" // MainToolbarSource
#include "cWin.h"                  // the window vocabulary

#include <cstdint>
#include <string>
#include <vector>

class cAtom;
class cConstruct2D;
class cLogFont;
struct cVertex2D;

// What a creation carries beside the points: the text, its flags and font of a new text (1013),
// the text and marker flags of a label (1020), or the image file's path (1011).
struct cView2DCreationInput {
  std::string text;
  int32_t flags = 0;
  cLogFont *font = nullptr; // a font of the font table; null: the table's
};

class cView2DServices {
public:
  virtual ~cView2DServices() = default;
  // A new element of `typeId` built from the construction points (kind and input as the command
  // gives), owned by the caller; null when cancelled or impossible.
  virtual cAtom *CreateAtom2DFromPoints(cConstruct2D &points, HWND window, int32_t typeId, int32_t kind,
                                        const cView2DCreationInput &input) = 0;
  // The colour chooser over `colour` (0x00BBGGRR); true on OK.
  virtual bool ChooseUserColor(HWND window, uint32_t &colour) = 0;
  // The polygon cut's operation, or a negative value when cancelled.
  virtual int RunCutDialog(HWND window) = 0;
  // Sets the local frame (F, its inverse, the active flag) from the points; false when cancelled
  // or impossible.
  virtual bool OrientAxes(cConstruct2D &points, HWND window) = 0;
};
cView2DServices *SetView2DServices(cView2DServices *services);
cView2DServices *View2DServices();

// The 2D boolean of two flagged vertex lists (operation codes of the cut dialog): the number of
// result vertices appended to `out`, or a negative value on failure.
using PolygonCutter2D = int (*)(const cVertex2D *subject, int subjectCount, const cVertex2D *clip, int clipCount,
                                std::vector<cVertex2D> &out, int op);
PolygonCutter2D SetPolygonCutter2D(PolygonCutter2D cutter);
PolygonCutter2D InstalledPolygonCutter2D();

// The main window's toolbar, whose buttons of the 2D view's ids follow its rules while a 2D view is
// the active page (null: none, e.g. before the main window).
MainToolbarSource SetView2DMainToolbarSource(MainToolbarSource source);

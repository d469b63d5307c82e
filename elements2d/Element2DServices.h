// What the 2D kinds need of the dialogs and views above them, installed at start-up, and the
// process-wide defaults of new 2D elements that those dialogs and views keep.
#pragma once

#include <cstdint>
#include <string>

class cAtomLine2D;
class cConstruct2D;
class cLogFont;

// Marker flags of new polylines (1 arrow at the start, 2 arrow at the end, 4 round ends): read by
// the first 2D view of a run, set by the polyline dialog to the last flags it applied.
extern int32_t DefaultLineMarkerFlags;

class cElement2DServices {
public:
  virtual ~cElement2DServices() = default;
  // The polyline dialog over the line (which may insert or remove segments); true on OK.
  virtual bool EditLine2D(void *parentWindow, cAtomLine2D &line) = 0;
  // The text dialog over a text, font and flags; true on OK with the new values in place (an
  // empty text: none).
  virtual bool EditText2D(void *parentWindow, std::string &text, cLogFont *&font, int32_t &flags) = 0;
  // The 2D construction points of the view that the window shows, or null when it shows none.
  virtual cConstruct2D *ViewConstructPoints(void *parentWindow) = 0;
  // Asks the user to confirm the insertion of a circle contour (Yes / No); true for Yes.
  virtual bool ConfirmCircleInsertion(void *parentWindow) = 0;
};

// Installs the services and answers the ones they replace. Without services the kinds that need
// them change nothing.
cElement2DServices *SetElement2DServices(cElement2DServices *services);
cElement2DServices *Element2DServices();

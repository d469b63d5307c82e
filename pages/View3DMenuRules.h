// Which items of the 3D view's menus are enabled and ticked, and which buttons of the main toolbar
// and the tool palette are enabled and pressed: pure functions of the construction points, the
// selection, the main list, the kinds of the selected elements and the view's flags. The view
// gathers the inputs (cView3D::MenuInputs3D) and applies the answers to real menus and toolbars.
#pragma once

#include "TrackedMenuItems.h"

#include "cWin.h" // the window vocabulary

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct cView3DMenuInputs {
  int selected = 0;  // n: selected top-level elements of the main list
  int elements = 0;  // N: elements of the main list
  int points = 0;    // a: construction points
  // The first selected element.
  int32_t firstType = 0;
  bool firstIsList = false;
  int32_t firstVertexCount = 0;
  bool firstCanModify = false; // accepts modification with 0 and a
  bool editInProgress = false;
  int32_t selectionKind = 0;   // the cut's kind of the selection (0 none)
  // The page's lists.
  bool filteredNonEmpty = false;
  bool groupFilteredNonEmpty = false;
  bool auxHasGround = false, auxHasSky = false, auxHasLinkView = false;
  bool mainHasSpot = false;
  bool clipboardHas3D = false;
  bool undoAvailable = false;
  // The view's flags.
  bool planView = false;
  bool frameActive = false;
  bool attractionConstraint = false;
  bool materialDialogOpen = false;
  bool recorderOpen = false;
  bool paletteShown = false;
  bool libraryPanelShown = false;
  bool libraryBrowserOpen = false;
  bool outsideRendererRunning = false;
  int32_t renderStyle = 0;
  bool wireframe = false; // the page's flat flag
  int32_t projection = 0; // the camera's projection preset
  // Program settings.
  bool showRelativeCoordinates = false;
  int32_t showInformation = 0;
  bool showFilter = false;
  bool scrollBars = false;
};

// One step of a popup's rules: enable or grey (`check` false), or tick or untick (`check` true).
struct cMenuAction3D {
  int id = 0;
  bool check = false;
  bool on = false;
  friend bool operator==(const cMenuAction3D &, const cMenuAction3D &) = default;
};

// The steps of popup 0 to 8, in the order they are applied; nothing for other indices. Items not
// named keep their state.
std::vector<cMenuAction3D> View3DPopupRules(int popup, const cView3DMenuInputs &in);

// The rule's answer for one item of one popup: the last step that names it (enable or tick).
struct cMenuItemAnswer3D {
  bool ruled = false;   // some step enables or greys it
  bool enabled = false;
  bool ticked = false;  // some step ticks it (last one wins)
  bool checkRuled = false;
};
cMenuItemAnswer3D View3DMenuItem(int popup, int id, const cView3DMenuInputs &in);

// Applies popup `popup`'s rules to `menu`: the process-wide table is emptied first, every enabling
// goes through it, every tick straight to the menu. `menu` may be null (the table still fills).
void ApplyView3DPopupRules(HMENU menu, int popup, const cView3DMenuInputs &in);

// A main-toolbar button's new state: `enable` and `press` say whether each is set at all.
struct cToolbarButton3D {
  int id = 0;
  bool setsEnable = false, enabled = false;
  bool setsPress = false, pressed = false;
};
// The main toolbar's buttons, in order.
std::vector<cToolbarButton3D> View3DMainToolbarButtons(const cView3DMenuInputs &in);
// The tool palette's entries (tracked-table values): popup 5's enablings then popup 1's, each run
// filling an emptied table as a menu update does. Empty without the palette.
std::vector<uint32_t> View3DPaletteEntries(const cView3DMenuInputs &in);

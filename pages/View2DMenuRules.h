// Which items of the 2D view's menus and page toolbars are enabled and ticked: one pure function of
// the construction points, the selection, the main list, the kinds of the selected elements and
// the view's flags, shared by the menu state and the toolbar state.
#pragma once

#include <cstdint>
#include <optional>

struct cView2DMenuInputs {
  int points = 0;   // n: construction points
  int selected = 0; // s: selected elements of the main list
  int elements = 0; // N: elements of the main list
  // Kinds of the selection.
  int32_t firstSelectedType = 0;
  bool selectionIsPolygonLinePair = false; // two selected, a POLYG2D and a LINE2D following each other
  bool singleSelectedIsGroup = false;
  bool firstSelectedCanModify = false; // the single selected element accepts modification with n points
  // Flags of the view and its page.
  bool undoAvailable = false;
  bool zoomHistory = false;
  bool colorDialogOpen = false;
  bool frameActive = false;
  bool relativeCoordinates = false;
  bool constrainedAttraction = false;
  bool technicalMode = false;
  bool filterDisplay = false;
  bool libraryBrowserOpen = false;
  bool libraryPanelShown = false;
  bool paletteShown = false;
  bool editInProgress = false;
  bool clipboardHas2D = false;
  bool filteredListEmpty = true;
  bool groupOpen = false;
  bool scrollBars = false;
  bool pdfDevice = true; // the PDF device's plug-in is there
};

struct cMenuItemState {
  bool enabled = false;
  bool checked = false;
  friend bool operator==(const cMenuItemState &, const cMenuItemState &) = default;
};

// The state of item `id`; nothing for an id the 2D view does not rule.
std::optional<cMenuItemState> View2DMenuRule(int id, const cView2DMenuInputs &in);

// The toolbar buttons whose state follows the rules (pressed for the ticked ones).
inline constexpr int kView2DToolbarIds[] = {40036, 40070, 40071, 40019, 40041, 40042, 40075, 40074, 40234,
                                            40109, 40174, 40175, 40061, 40062, 40047, 40046, 40156, 40155,
                                            40026, 40028, 40016, 40017, 40076, 40251, 40132, 40262};

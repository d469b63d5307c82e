// The enabling and ticking rules of the 2D view's items (see View2DMenuRules.h).
#include "View2DMenuRules.h"

#include "AtomTypes.h"

// Maps a command id to its enabled and ticked flags through one switch that reads nothing but the
// inputs passed in, so equal inputs give equal answers. The cases compare the counts of
// construction points, selected elements and main-list elements with what a command accepts, read
// a flag of the view, or answer a constant. An id without a case yields an empty optional, which
// is not the same as a disabled item.
std::optional<cMenuItemState> View2DMenuRule(int id, const cView2DMenuInputs &in)
{
  const int n = in.points, s = in.selected, N = in.elements;
  // The tick defaults to false, so a case that passes one argument leaves its item unticked.
  const auto on = [](bool enabled, bool checked = false) { return cMenuItemState{enabled, checked}; };
  switch (id) {
  // Element creation.
  case 40026: return on(true, in.colorDialogOpen);
  case 40149: return on(n >= 2);
  case 40010: return on(n >= 3);
  case 40140: return on(n >= 1 && n <= 3);
  case 40141: return on(n == 1 || n == 2);
  case 40145: return on(n >= 1 && n <= 3);
  case 40060: return on(n == 1 || n == 2);
  case 40183: return on(n == 1);
  case 40087: return on(n >= 2);
  case 40195: return on(n == 3 || n == 4);
  case 40246: return on(n >= 1);
  case 40012:
  case 40013: return on(n <= 2);
  case 40066: return on(true);
  case 40152: return on(n <= 1);
  case 40322: return on(true);
  // An edit in progress keeps the item enabled even when the selected element does not accept
  // modification.
  case 40028: return on(s == 1 && (in.editInProgress || in.firstSelectedCanModify));
  // Selection and edition.
  case 40006: return on(in.undoAvailable);
  // Greyed once everything is selected: with N = 5, s = 4 enables it and s = 5 does not. An empty
  // list greys it too, since 0 < 0 fails.
  case 40040: return on(s < N);
  case 40048: return on(N > 0);
  case 40044: return on(s >= 1);
  case 40075: return on(s >= 1 && n >= 2);
  case 40216: return on(N > 0);
  case 40245: return on(s == 1);
  case 40168: return on(s >= 1);
  case 40122:
    // Two separate ways in: one selected polygon with at least three points, or the polygon and
    // line pair with no point at all. One pending point is enough to grey the pair.
    return on((s == 1 && in.firstSelectedType == ATOM_POLYG2D && n >= 3) ||
              (s == 2 && in.selectionIsPolygonLinePair && n == 0));
  case 40058:
  case 40059: return on(s >= 1);
  case 40264: return on(false); // the boolean of two 3D solids
  // Transformation.
  case 40051:
  case 40052: return on(s >= 1);
  case 40053: return on(s >= 1 && n <= 4);
  // Two points are refused although one and three are accepted, so a plain upper bound on n would
  // not do.
  case 40055: return on(s >= 1 && (n == 0 || n == 1 || n == 3));
  case 40054: return on(s >= 1 && n <= 3);
  case 40056: return on(s >= 1 && n <= 2);
  case 32791: return on(s == 1);
  case 40057: return on(s >= 1 && n <= 3);
  case 40086: return on(n >= 1);
  case 40208: return on(s == 1 && (n == 0 || n == 2));
  case 40312: return on(false);
  // Position and cursor.
  case 40046: return on(n == 1 || n == 2 || (n == 0 && s == 1));
  case 40047: return on(true, in.frameActive);
  case 40158: return on(true, in.relativeCoordinates);
  case 40156: return on(true, in.constrainedAttraction);
  case 40101:
  case 40102:
  case 40104:
  case 40105:
  case 40164:
  case 40107: return on(true);
  case 40178:
  case 40189:
  case 40199: return on(n >= 2);
  case 40326: return on(n >= 1);
  case 40106:
  case 40126:
  case 40155:
  case 40223:
  case 40319:
  case 40324: return on(false);
  case 40249: return on(s >= 1);
  // View.
  case 40112:
  case 40045: return on(true);
  case 40016: return on(s >= 1);
  case 40017: return on(true);
  case 40076: return on(in.zoomHistory);
  case 40167: return on(true);
  case 40251: return on(true, in.technicalMode);
  case 40214: return on(true, in.filterDisplay);
  case 40014: return on(true);
  case 40132: return on(false);
  // File, window and toolbars.
  case 40036:
  case 40037: return on(true);
  case 40286: return on(in.pdfDevice);
  case 40284: return on(false);
  // Counterpart of 40070: each of the two is ticked by its own flag and greyed by the other's.
  case 40179: return on(!in.libraryBrowserOpen, in.libraryPanelShown);
  case 40215: return on(true, in.paletteShown);
  case 40262: return on(false);
  // The graphic page's items while a 2D view is active.
  case 40019:
  case 40041: return on(s >= 1);
  case 40042: return on(in.clipboardHas2D);
  case 40061: return on(s > 1);
  case 40062: return on(s == 1 && in.singleSelectedIsGroup);
  case 40074: return on(s >= 1);
  case 40109: return on(!in.filteredListEmpty);
  // Either list may supply the elements, so N = 0 with a filled filtered list still enables it,
  // but an open group greys it in both cases.
  case 40234: return on((N > 0 || !in.filteredListEmpty) && !in.groupOpen);
  case 40131: return on(true);
  case 40174: return on(s == 1 && in.singleSelectedIsGroup);
  case 40175: return on(in.groupOpen);
  case 40072: return on(s >= 1);
  case 40162:
  case 40250: return on(s == 1);
  case 40071: return on(s == 1 && n == 1);
  case 40073:
  case 32795: return on(!in.libraryBrowserOpen);
  case 40070: return on(!in.libraryPanelShown, in.libraryBrowserOpen);
  case 40272: return on(true, in.scrollBars);
  case 40182: return on(true);
  default: return std::nullopt;
  }
}

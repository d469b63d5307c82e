// A page of the document as the main window sees it: its kind, activation, toolbar and menu
// state, the commands the main window hands on, its record in the project file. The page kinds
// themselves (2D views, 3D views, note pages) live above the shell and make their objects through
// the page factory of their kind, installed at start-up.
#pragma once

#include "WinCommCtrl.h"
#include "cWin.h"

#include <functional>
#include <memory>
#include <string>

class cMoveWindow;
class cVirtualArc;
class cAtom;

// Page kinds (cWin::GetKind of a page); the tab image of a page is its kind - 1.
inline constexpr int kPageKind2D = 2;
inline constexpr int kPageKind3D = 3;
inline constexpr int kPageKindNote = 4;

// Page requests (WM_USER+106 with wParam; codes and typed arguments in PageRequests.h): 6 asks an
// activated page to redraw.
inline constexpr WPARAM kPageRequestRedraw = 6;

class cPageWin;

// Where a picture dropped on a 2D page goes: the page's current point and, while the page's
// reference frame is active, its reference matrix (applied about the point; the six doubles of a
// 2D element matrix: m00, m01, m10, m11, tx, ty).
struct cDropPlacement2D {
  float x = 0, y = 0;
  bool referenceFrame = false;
  double reference[6] = {1, 0, 0, 1, 0, 0};
};

// Finds a page of the document by its tab name (null: none).
using cPageLookup = std::function<cPageWin *(const std::string &name)>;

class cPageWin : public cWin {
public:
  // The page's own toolbars laid out inside `area` (desk client coordinates) with the batched mover.
  virtual void LayoutToolbars(cMoveWindow &mover, const RECT &area) = 0;
  virtual void OnActivatePage() = 0;
  virtual void OnDeactivatePage() = 0;
  // The items of main-menu popup `popupIndex` that the page decides.
  virtual void UpdateMenuState(HMENU menu, int popupIndex) = 0;
  // Every element of the page registers the colours, textures and fonts it uses.
  virtual void CollectColors() = 0;
  // The page's tool buttons after a change of page or of the document's state.
  virtual void UpdateToolbarState() = 0;
  virtual void RefreshView() = 0;
  // The page's record in the project file (true on success).
  virtual bool WritePage(cVirtualArc &archive) = 0;
  virtual bool ReadPage(cVirtualArc &archive) = 0;
  // Takes `element` into the page's main list (the page owns it from then on); false when the
  // page holds no elements (then the caller still owns it).
  virtual bool AddAtom(cAtom *element) = 0;
  // (Re)builds the page's toolbar from the application script's toolbar description.
  virtual void BuildScriptToolbar() = 0;
  // The page's own toolbar window (shown while the page is active), or null.
  virtual HWND ToolbarWindow() { return nullptr; }
  // The image list of the toolbar in the page's first slot (the script toolbar) while it is open;
  // null when the page has none. Menu icon programs draw from it.
  virtual HIMAGELIST FirstToolbarImages() { return nullptr; }
  // Shows the separators of each of the page's open toolbars again and repaints their buttons.
  virtual void RepaintToolbars() {}
  // True while the page is busy with a request (the "Information" command is grayed).
  virtual bool BusyWithRequest() { return false; }
  // 2D pages: where a dropped picture is placed (the origin, without a reference frame, for a page
  // that keeps no current point).
  virtual cDropPlacement2D DropPlacement() { return {}; }
  // 3D pages: binds each link view of the main list to the page `find` gives for its name and
  // deletes those that find none (after a page was removed, renamed or read). Pages without link
  // views do nothing.
  virtual void ResolveLinkViews(const cPageLookup &find) { (void)find; }

  // Creates the page's child window under `desk`, bound to this object; null on failure.
  virtual HWND CreatePageWindow(HWND desk);
};

// The class of page windows, registered once (also by the page code).
inline constexpr const char *kPageWindowClass = "MDPageWndClass_0";
void RegisterPageWindowClass();

// The maker of the pages of one kind. Installing a maker answers the previous one (empty: none).
using cPageFactory = std::function<std::unique_ptr<cPageWin>()>;
cPageFactory InstallPageFactory(int kind, cPageFactory factory);
// A new page object of `kind`, without a window; null for a kind nobody makes.
std::unique_ptr<cPageWin> MakePage(int kind);

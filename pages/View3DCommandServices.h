// What the 3D view's commands reach above the pages: the creation factory called directly (the
// forms of the poster, the light and the indexed mesh), the page-link dialog, and the main
// window's toolbar. The element dialogs and the program install them at start-up; a command that
// finds one missing traces it and does nothing.
#pragma once

#include "cWin.h" // the window vocabulary

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class cAtom;
class cAtomList;
class cConstruct3D;
class cMyToolBar;

class cView3DCommandServices {
public:
  virtual ~cView3DCommandServices() = default;
  // The creation factory on the points for `typeId` and `kind` (`object`: the calling view for a
  // light); the element is the caller's, null when refused or cancelled.
  virtual cAtom *CreateAtom3D(const cConstruct3D &points, HWND window, int32_t typeId, int32_t kind,
                              void *object) = 0;
  // "Inclure Page 3D" for the page named `activePage` with the auxiliary list `auxList`, over the
  // tabs (name, whether a 3D page); true after OK.
  virtual bool LinkViewDialog(HWND owner, cAtomList &auxList, const std::string &activePage,
                              const std::vector<std::pair<std::string, bool>> &tabs) = 0;
};
cView3DCommandServices *SetView3DCommandServices(cView3DCommandServices *services); // answers the previous
cView3DCommandServices *View3DCommandServices();

// The main window's toolbar as the 3D view updates it (null: none, e.g. before the main window).
using MainToolbarSource = std::function<cMyToolBar *()>;
MainToolbarSource SetView3DMainToolbarSource(MainToolbarSource source);

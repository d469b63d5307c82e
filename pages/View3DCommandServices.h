// What the 3D view's commands reach above the pages: the page-link and colour-by-name dialogs and
// the main window's toolbar. The program installs them at start-up; a command that finds one missing traces it and
// does nothing. (The creation factory comes through View3DElementMaker.h.)
#pragma once

#include "cWin.h" // the window vocabulary

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class cAtomList;
class cMyToolBar;

class cView3DCommandServices {
public:
  virtual ~cView3DCommandServices() = default;
  // "Inclure Page 3D" for the page named `activePage` with the auxiliary list `auxList`, over the
  // tabs (name, whether a 3D page); true after OK.
  virtual bool LinkViewDialog(HWND owner, cAtomList &auxList, const std::string &activePage,
                              const std::vector<std::pair<std::string, bool>> &tabs) = 0;
  // "Colorisation Compo" over the selection of `mainList`; true when anything was coloured.
  virtual bool ColourByName(HWND owner, cAtomList &mainList) = 0;
};
cView3DCommandServices *SetView3DCommandServices(cView3DCommandServices *services); // answers the previous
cView3DCommandServices *View3DCommandServices();

// The main window's toolbar as the 3D view updates it (null: none, e.g. before the main window).
using MainToolbarSource = std::function<cMyToolBar *()>;
MainToolbarSource SetView3DMainToolbarSource(MainToolbarSource source);

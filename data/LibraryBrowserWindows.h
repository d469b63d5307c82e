// The library browser's windows of the pages (the modeless browser and the pane), the modal
// browser of scripts, and the archive-menu commands that the library management supplies.
#pragma once

#include "PageLibraryWindows.h"
#include "WinMessages.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class cAtom;
class cDlgLoadArchiveModeless;
class cDlgLoadArchiveChild;

// An archive-menu command of the browser (40071 alias, 40072 rename, 40185 replace aliases) run
// on the selected object (`object`, which becomes the name to select afterwards: the new name of
// a renamed one); true when the list must be rebuilt. Installed by the library
// management; without one those items are greyed.
using cLibraryArchiveCommand = std::function<bool(int command, bool is3D, const std::string &library,
                                                  std::string &object, mdlt::win::HWND dialog)>;
cLibraryArchiveCommand SetLibraryArchiveCommand(cLibraryArchiveCommand command);
const cLibraryArchiveCommand &LibraryArchiveCommand();

// The floating browser of each page (40070) and the pane in its library slot (40179), made and
// destroyed by the page's toggle commands.
class cLibraryBrowserWindows : public cPageLibraryWindows {
public:
  cLibraryBrowserWindows();
  ~cLibraryBrowserWindows() override;
  void ToggleLibraryPanel(cGraphPage &page) override;
  void ToggleLibraryBrowser(cGraphPage &page) override;
  bool PanelOpen(cGraphPage &page) override;
  bool BrowserOpen(cGraphPage &page) override;
  // The browser window of the page, or null (tests).
  mdlt::win::HWND BrowserWindow(cGraphPage &page);
  // The pane's browser that the page's library slot keeps (made by the first opening), or null.
  static cDlgLoadArchiveChild *PaneBrowser(cGraphPage &page);
  // The closed browser of the page kept hidden for its next opening, or null (tests).
  cDlgLoadArchiveModeless *KeptBrowser(cGraphPage &page);
  // Destroys every kept browser (the next openings make theirs anew).
  void ForgetKeptBrowsers();

private:
  std::map<cGraphPage *, std::unique_ptr<cDlgLoadArchiveModeless>> browsers;
  // Closed browsers kept hidden, by page; a page's destruction takes the window of its own with
  // it, and the object goes at the next toggle.
  std::map<cGraphPage *, std::unique_ptr<cDlgLoadArchiveModeless>> kept;
  void DropKeptWithoutWindow();
};

// The toolbar slot of a page that holds the library pane, and the pane's dock code (right side).
inline constexpr int kLibraryPaneSlot = 2;
inline constexpr int kLibraryPaneDockCode = 9;

// The modal browser (dialog 174) of a dimension, owned by the active window; the loaded element
// (the caller owns it) or null. The scripts' dialogLoadAtom runs it.
cAtom *RunLoadAtomDialog(bool is3D);

// The delete form (dialog 174 with OK "Supprimer") of a page's command 40113, owned by `owner`.
void RunDeleteArchiveDialog(mdlt::win::HWND owner, bool is3D);

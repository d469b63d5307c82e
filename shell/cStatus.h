// The strip at the bottom of the main window: cursor indicators, the page tabs and a size grip.
#pragma once

#include "WinCommCtrl.h"
#include "cDlg.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// Control ids of the tab bar dialog.
inline constexpr int kTabControlId = 1362;
inline constexpr int kIndicatorX = 1363, kIndicatorY = 1364, kIndicatorZ = 1365, kIndicatorD = 1366,
                     kIndicatorPen = 1367, kIndicatorType = 1368, kIndicatorName = 1369, kIndicatorScale = 1370;
inline constexpr int kTabBarDialogId = 242;

// Whether clicks on the indicators run commands (program setting "ENABLE_STATUSCLICK").
extern bool StatusBarClicks;

// The tab bar. Each tab holds a page object as its item data and owns it: the page's window
// object is told OnDestroy and deleted exactly once, by RemoveTab, DeleteAllTabs, EndPage or the
// tab bar's destruction. A page with a window hears it through WM_DESTROY when its window goes. A page answers its kind with GetKind (2 a 2D page, 3 a 3D page, 4 a note), which
// picks its tab image (kind - 1).
class cStatus : public cDlg {
public:
  cStatus() = default;
  ~cStatus() override;
  const char *GetClassName() override { return "cStatus"; }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnSize(int type, int width, int height) override;
  bool OnDestroy() override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  bool OnInitDialog(HWND focus) override;
  HBRUSH GetCtlBrush(HDC dc, HWND control) override;

  // Makes the tab bar window (dialog 242) in `parent`; null on failure.
  HWND Create(HWND parent);

  // Appends a tab showing `text` for `page` (the tab bar owns the page from now on); answers its
  // index, -1 on failure (the page is then still the caller's).
  virtual int InsertTab(const char *text, cWin *page);
  // Exchanges text, image, page and state of two tabs and selects tab j; false when a tab cannot
  // be read or written.
  bool SwapTabs(int i, int j);
  // Removes the tab of `index` and ends its page (EndPage); false for a bad index.
  bool RemoveTab(int index);
  // Takes the tab of `index` out and hands its page to the caller, who ends it with EndPage; null
  // for a bad index.
  cWin *TakeTab(int index);
  // Ends a page of this tab bar exactly once: a window it still has is destroyed (its OnDestroy
  // runs for WM_DESTROY); a page that never had one is told OnDestroy; then it is deleted.
  void EndPage(cWin *page);
  // Removes every tab and ends every page, in tab order.
  void DeleteAllTabs();
  // Formats an indicator text into 64 characters; a longer result shows "Too long string!".
  void SetItemTextf(int id, const char *format, ...) __attribute__((format(printf, 3, 4)));
  // Indicators 1363 to 1370 shown for page kinds 2 and above, hidden for 0 and 1.
  void ShowViewControls(int pageKind);
  // The indicator (1363 to 1369, in that order) containing a point of the tab bar's client area; 0.
  int GetControlAt(POINT point) const;

  int TabCount() const;
  cWin *PageAt(int index) const; // null for a bad index
  int Selection() const;
  std::string TabText(int index) const;
  // The page whose tab shows `name` in any letter case (the first 63 characters of the tab), or null.
  cWin *FindPageByName(const char *name) const;

  HWND hTab = nullptr; // the tab control
  HIMAGELIST tabImages = nullptr;

private:
  void PaintGrip();
  void ActOnIndicator(int id);
  std::unique_ptr<cWin> tabPainter; // paints over the tab control after its own painting
  HBRUSH ownBrush = nullptr;
  int pressedIndicator = 0;
  std::set<const cWin *> pagesWithWindows; // pages that had a window when their tab was made
};

// The page of that tab name when it is a 3D page (kind 3), else null.
cWin *FindView3DByName(const cStatus &tabs, const char *name);

// Splits `text` at any of the `delimiters` into `parts` (cleared first); empty parts never appear.
// Answers the number of parts.
int StrSplit(const char *text, const char *delimiters, std::vector<std::string> &parts);

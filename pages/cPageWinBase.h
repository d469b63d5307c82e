// The concrete page window every page class derives from (graphic pages, note pages).
//
// How it sits on the shell's cPageWin: the shell's class stays the main window's view of a page
// (kind, activation, layout, menu and toolbar state, record, AddAtom); this class implements it
// with the plain page window's behaviour and adds the rest of the page family's operations
// (IsEditView, Redraw, UpdateStatus, scroll tracking, RotateStep/ZoomStep, the modified flag,
// PrintTo), the information text with its in-use lock, the four docked toolbar slots, the typed
// page requests (OnPageRequest, reached through WM_USER+106), the page-window part of the page
// record, the scroll-bar setting, the script key hook and PDF output. Derived pages answer their
// own request codes in OnPageRequest and pass the others to their base.
#pragma once

#include "PageRequests.h"
#include "cExToolBar.h"
#include "cPageWin.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cDC;
class CViewIniInfoString;

// Page kind of the plain page window.
inline constexpr int kPageKindPlain = 1;

// Command ids the page window handles.
inline constexpr int kCmdPageInformation = 40213;
inline constexpr int kCmdPageScrollBars = 40272;

// ---- toolbar slots ------------------------------------------------------------------------------
// The low two bits of a slot's dock code give its side.
inline constexpr int kDockLeft = 0, kDockRight = 1, kDockBottom = 2, kDockTop = 3;
inline constexpr int kToolbarSlotCount = 4;

struct cToolbarSlot {
  cExToolBar bar;        // window null while closed; the bar owns its image list
  int dockCode = 1;      // low two bits: kDockLeft .. kDockTop
};

// The arithmetic of LayoutToolbars, apart from windows: each open slot in order takes its outer
// size from the remaining rectangle; the page takes what is left.
struct cSlotPlacement {
  int slot = 0;          // 0-based slot index
  RECT rect{};           // left, top, right, bottom
};
struct cToolbarLayout {
  std::vector<cSlotPlacement> slots; // the open slots in order
  RECT page{};
};
struct cSlotSize {
  bool open = false;
  int dockCode = 1;
  int width = 0, height = 0; // current outer size
};
cToolbarLayout LayoutToolbarSlots(const std::array<cSlotSize, kToolbarSlotCount> &slots, RECT area);

// Whether a script-toolbar button with this window text is enabled on a page of `pageKind`: text
// without '|' always; else the part after the last '|' must hold the kind's digit ("2", "3", or
// "1" for note pages).
bool ScriptButtonEnabledForKind(const std::string &text, int pageKind);

// The registry value that keeps the scroll-bar setting of a page kind ("SHOW_SCROLLBAR_%dD").
std::string ScrollBarSettingName(int pageKind);

class cPageWinBase : public cPageWin {
public:
  cPageWinBase();
  ~cPageWinBase() override;

  // ---- window operations --------------------------------------------------------------------
  int GetKind() override { return kPageKindPlain; }
  const char *GetClassName() override { return "cPageWin"; }
  bool OnCreate(CREATESTRUCT *) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnEraseBkgnd(HDC dc) override;
  // The common dialogs' help message ("commdlg_help") goes on to the main window.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnActivate(int state, HWND other, bool minimised) override { OnWindowActivate(state, minimised, other); }
  bool OnDestroy() override;
  LRESULT OnAppMessage(WPARAM code, LPARAM lParam) override;

  // ---- the shell's page interface --------------------------------------------------------------
  void LayoutToolbars(cMoveWindow &batch, const RECT &area) override { LayoutToolbars(batch, area, false); }
  void OnActivatePage() override;
  void OnDeactivatePage() override;
  void UpdateMenuState(HMENU, int /*popupIndex*/) override {}
  void CollectColors() override {}
  void UpdateToolbarState() override {}
  void RefreshView() override {}
  bool WritePage(cVirtualArc &archive) override;
  bool ReadPage(cVirtualArc &archive) override;
  bool AddAtom(cAtom *) override { return false; }
  // The script toolbar in the first slot, from the application script's "ToolBar" (ScriptToolbar.cpp).
  void BuildScriptToolbar() override;
  HWND ToolbarWindow() override { return nullptr; }
  HIMAGELIST FirstToolbarImages() override { return toolbars[0].bar.hWnd ? toolbars[0].bar.ImageList() : nullptr; }
  void RepaintToolbars() override;
  bool BusyWithRequest() override { return infoInUse; }
  HWND CreatePageWindow(HWND desk) override;

  // ---- the page family's own operations --------------------------------------------------------
  virtual bool IsEditView() { return false; }
  // Places the open toolbar slots and then the page window into `batch`; SWP_SHOWWINDOW when `show`.
  virtual void LayoutToolbars(cMoveWindow &batch, const RECT &area, bool show);
  virtual void Redraw() {}
  virtual void OnWindowActivate(int /*state*/, bool /*minimised*/, HWND /*other*/) {}
  virtual void UpdateStatus(bool /*flag*/) {}
  virtual void OnVScrollTrack(int /*position*/) {}
  virtual void OnHScrollTrack(int /*position*/) {}
  virtual bool RotateStep() { return false; }
  virtual bool ZoomStep() { return false; }
  virtual bool IsDocModified();
  virtual void SetDocModified(bool modified);
  // A place of the page family's operations that no page class fills: it does nothing.
  virtual void ReservedPageOp() {}
  // Draws the page into a drawing device (2D pages, note pages); `grid` adds the drawing grid.
  virtual void PrintTo(cDC * /*device*/, bool /*grid*/) {}
  // The page requests: the page window's codes are 4, 22 and 24; every other code answers 0.
  // Derived classes answer theirs and pass the rest here.
  virtual LRESULT OnPageRequest(int code, cPageRequest *request);

  // ---- scroll bars and script hook ------------------------------------------------------------------
  // False on pages that are not edit views; else the kind's setting, true when it is missing.
  bool ScrollBarsVisible();
  // The application script's "OnKey" with `key` (edit views only).
  void OnKey(int key);

  // ---- information text -----------------------------------------------------------------------
  const std::string &InfoText() const { return infoText; } // empty: none
  void SetInfoText(std::string text) { infoText = std::move(text); }
  bool InfoInUse() const { return infoInUse; }

  // ---- fields --------------------------------------------------------------------------------------
  bool eraseBackground = true; // WM_ERASEBKGND fills white; graphic pages clear it
  std::array<cToolbarSlot, kToolbarSlotCount> toolbars;

protected:
  // The page-window part of the record: version, then the information text. Graphic pages write
  // the same fields before their lists.
  bool WriteInfoPart(cVirtualArc &archive);
  bool ReadInfoPart(cVirtualArc &archive);
  // Takes the text of an information document back (request 24 with the document); -1.
  LRESULT TakeInfoDocument(CIniString &document);

  bool infoInUse = false; // a dialog or an INI document edits the information text
  std::string infoText;   // an INI document in text form; empty: none

private:
  // The program windows owned by the page that its deactivation hid, shown again by the next
  // activation; an owned window that was closed (hidden) when the page left stays closed.
  std::vector<HWND> hiddenWithPage;
  friend class CViewIniInfoString;
  // The documents handed out and still alive, so that a page that closes first cuts them loose
  // (writing back to a closed page does nothing) and a document of another page is refused.
  std::vector<CViewIniInfoString *> liveDocuments;
};

// The first and last page-record versions read; the newest is written.
inline constexpr int32_t kPageRecordFirst = 50;
inline constexpr int32_t kPageRecordVersion = 53;

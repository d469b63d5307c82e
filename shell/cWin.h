// The window object of the shell: every window, dialog and subclassed control is a cWin bound to
// its handle, and one window procedure routes messages to its handlers.
#pragma once

#include "WinWindow.h"

#include <cstdint>
#include <unordered_map>

// The shell and the folders above it speak the Windows vocabulary of the window layer.
using namespace mdlt::win;

class cWin {
public:
  cWin() = default;
  cWin(const cWin &) = delete;
  cWin &operator=(const cWin &) = delete;

  // Handlers, called by WndProcCommon. "true" means handled.
  virtual int GetKind() { return 0; }
  virtual ~cWin() = default;
  // Dialogs answer their own name: it keys their stored rectangle.
  virtual const char *GetClassName() { return "cWin"; }
  virtual bool OnCreate(CREATESTRUCT *) { return true; }
  virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
  virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM) { return false; }
  // A message whose sender reads the answer (SendMessage's result): asked before OnMessage; true
  // means handled, with `answer` the procedure's result.
  virtual bool OnMessageAnswer(UINT /*message*/, WPARAM, LPARAM, LRESULT & /*answer*/) { return false; }
  virtual bool OnSize(int /*type*/, int /*width*/, int /*height*/) { return false; }
  virtual bool OnDestroy() { return false; }
  // true = let the message travel on (to the parent, through DefProc).
  virtual bool OnContextMenu(HWND /*clicked*/, int /*x*/, int /*y*/) { return false; }
  virtual bool OnSetFocus(HWND /*losing*/) { return false; }
  virtual bool OnKillFocus(HWND /*receiving*/) { return false; }
  virtual bool OnEraseBkgnd(HDC) { return false; }
  virtual bool OnHelp(HELPINFO *) { return false; }
  virtual void OnHScroll(HWND /*scrollBar*/, int /*code*/, int /*position*/) {}
  virtual void OnVScroll(HWND /*scrollBar*/, int /*code*/, int /*position*/) {}
  virtual void OnTimer(UINT_PTR /*id*/, LPARAM) {}
  virtual void OnActivate(int /*state*/, HWND /*other*/, bool /*minimised*/) {}
  // -1, 0, 1, or -2 = not handled.
  virtual int OnCompareItem(int /*id*/, COMPAREITEMSTRUCT *) { return -2; }
  virtual LRESULT OnNotify(int id, NMHDR *header)
  {
    return DefProc(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(header));
  }
  // The saved procedure of a subclassed control, else the default window procedure.
  virtual LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_USER+106.
  virtual LRESULT OnAppMessage(WPARAM, LPARAM) { return 0; }

  // Binds an existing control to this object and routes its messages through WndProcCommon;
  // false when this object already subclasses a control.
  bool Subclass(HWND control);
  // Gives the control its own procedure back and unbinds it; false when nothing is subclassed.
  bool Unsubclass();
  // Shows or hides every bound window whose parent handle is this object's window.
  void ShowOwnedWindows(bool show);

  // The window's text in the next of four rotating 256-byte buffers (at most maxCount - 1
  // characters): valid until four further calls. GetTextString owns its result.
  const char *GetText(HWND window, uint8_t maxCount);
  static std::string GetTextString(HWND window, uint8_t maxCount);

  HWND hWnd = nullptr;        // the bound window; null before creation and after WM_NCDESTROY
  HWND hParent = nullptr;     // owner or parent, set by the creator before creating the window
  WNDPROC savedProc = nullptr; // the control's own procedure while subclassed
};

// ---------------------------------------------------------------------------------------------
// The map from handle to object (not owning) and the object being created.
using cWinMap = std::unordered_map<HWND, cWin *>;
cWinMap &WinMap();
// The creator stores its object here just before the creating call; the first message for the
// new handle binds it.
extern cWin *WinMapCreating;

cWin *WinMapFind(HWND);
bool WinMapRemove(HWND); // always true
void WinMapBind(HWND, cWin *);

// The procedure of every window class of the program, dialog and subclassed control.
LRESULT WndProcCommon(HWND, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// The program entry on the window layer. The application object implements the host.
class cWinAppHost {
public:
  virtual ~cWinAppHost() = default;
  virtual void InitInstance() = 0;
  virtual cWin *MainWindow() = 0;      // null when start-up made none
  virtual bool StartMaximised() = 0;   // the stored placement said maximised
  // After the main window's first paint, before the loop; called as well when the window was
  // destroyed during ShowWindow or UpdateWindow.
  virtual void MainWindowPainted() {}
  virtual void ExitInstance() = 0;     // after the main window's WM_DESTROY
};

// The host WinMain runs (null outside WinMain).
cWinAppHost *WinAppHost();
// InitInstance, then the main window shown and the message loop; answers the exit code (0 at
// once when there is no main window, or when it was destroyed before the loop could start). A
// failing event loop cannot happen on Qt, so "Internal Error" is never shown.
int WinMain(cWinAppHost &host, int showCommand);

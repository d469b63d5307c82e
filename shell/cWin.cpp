// WinMap, the binding of new windows, WndProcCommon's routing table, subclassing and WinMain.
#include "cWin.h"

#include "MessageLoop.h"

#include <cstring>

// Connects window handles to cWin objects and routes their messages to the objects' virtual
// handlers. A new window's first message finds no entry in the map, so WndProcCommon binds the
// handle to the object waiting in WinMapCreating; Subclass binds an existing control directly.
// Messages left unhandled mostly go on to DefProc, which picks the control's saved procedure or
// the system default. WinMain publishes the host, shows the main window and runs the loop, which
// the destruction of that window ends.
cWin *WinMapCreating = nullptr;

namespace {
cWinAppHost *gHost = nullptr;

// The rotating buffers of GetText and cDlg::GetItemText: a result stays valid for four more calls.
struct {
  // maxCount is a uint8_t, so at most 255 is asked for and 256 bytes always suffice.
  char buffers[4][256];
  unsigned counter = 0;
} TextRing;
} // namespace

cWinMap &WinMap()
{
  static cWinMap map(8);
  return map;
}

cWin *WinMapFind(HWND h)
{
  auto &map = WinMap();
  auto it = map.find(h);
  return it == map.end() ? nullptr : it->second;
}

bool WinMapRemove(HWND h)
{
  WinMap().erase(h);
  return true;
}

// An existing entry for the handle is replaced, not kept.
void WinMapBind(HWND h, cWin *object) { WinMap()[h] = object; }

cWinAppHost *WinAppHost() { return gHost; }

// ---------------------------------------------------------------------------------------------

LRESULT cWin::DefProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (savedProc)
    return CallWindowProc(savedProc, hWnd, message, wParam, lParam);
  return DefWindowProc(hWnd, message, wParam, lParam);
}

bool cWin::Subclass(HWND control)
{
  // savedProc doubles as the mark that this object already subclasses a control.
  if (savedProc || !IsWindow(control))
    return false;
  hWnd = control;
  // The binding comes before the procedure is swapped, so that the first message routed to
  // WndProcCommon already finds this object.
  WinMapBind(control, this);
  savedProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WndProcCommon)));
  return true;
}

bool cWin::Unsubclass()
{
  if (!savedProc)
    return false;
  // The control gets its own procedure back before the binding goes, so no message reaches
  // WndProcCommon for an unbound handle.
  SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc));
  savedProc = nullptr;
  WinMapRemove(hWnd);
  return true;
}

void cWin::ShowOwnedWindows(bool show)
{
  // Objects without a parent have a null hParent, so a null hWnd would match all of them below.
  if (!hWnd)
    return;
  for (auto &[handle, object] : WinMap())
    if (object && object->hParent == hWnd)
      ShowWindow(handle, show ? SW_SHOW : SW_HIDE);
}

const char *cWin::GetText(HWND window, uint8_t maxCount)
{
  char *buffer = TextRing.buffers[TextRing.counter & 3];
  // The result is an empty string when maxCount is 0 and the window is not read.
  buffer[0] = 0;
  if (maxCount > 0)
    GetWindowText(window, buffer, maxCount);
  ++TextRing.counter;
  return buffer;
}

std::string cWin::GetTextString(HWND window, uint8_t maxCount)
{
  // The extra byte keeps the buffer non-empty and terminated even for a maxCount of 0.
  std::vector<char> buffer(maxCount + 1u, '\0');
  if (maxCount > 0)
    GetWindowText(window, buffer.data(), maxCount);
  return buffer.data();
}

// ---------------------------------------------------------------------------------------------

LRESULT WndProcCommon(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  cWin *w = WinMapFind(h);
  if (!w) {
    w = WinMapCreating;
    if (!w) {
      // No object for this handle and nothing being created: the default procedure answers. As a
      // dialog procedure that is "not handled", so the dialog manager acts.
      if (GetWindowLongPtr(h, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(&WndProcCommon))
        return 0;
      return DefWindowProc(h, message, wParam, lParam);
    }
    // The handle is stored before any handler runs, so even the handler of the first message can
    // use hWnd.
    w->hWnd = h;
    WinMapBind(h, w);
    // Cleared before dispatch, because a handler may create further windows whose first messages
    // must not bind to this object.
    WinMapCreating = nullptr;
  }

  switch (message) {
  case WM_CREATE: return w->OnCreate(reinterpret_cast<CREATESTRUCT *>(lParam)) ? 0 : 1;
  case WM_DESTROY: {
    const LRESULT answer = w->OnDestroy() ? 0 : 1;
    // Only the main window ends the program: its own OnDestroy runs first, then the host's
    // ExitInstance, and then the quit is posted.
    if (h == MessageLoopState().mainWindow) {
      if (gHost)
        gHost->ExitInstance();
      PostQuitMessage(0);
    }
    return answer;
  }
  case WM_SIZE:
    if (w->OnSize(static_cast<int>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
      return 0;
    break;
  case WM_ACTIVATE:
    w->OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam) != 0);
    return 0;
  case WM_SETFOCUS:
    if (w->OnSetFocus(reinterpret_cast<HWND>(wParam)))
      return 0;
    break;
  case WM_KILLFOCUS:
    if (w->OnKillFocus(reinterpret_cast<HWND>(wParam)))
      return 0;
    break;
  case WM_ERASEBKGND:
    if (w->OnEraseBkgnd(reinterpret_cast<HDC>(wParam)))
      return 1;
    break;
  case WM_COMPAREITEM: {
    const int order = w->OnCompareItem(static_cast<int>(wParam), reinterpret_cast<COMPAREITEMSTRUCT *>(lParam));
    if (order >= -1 && order <= 1)
      return order;
    break;
  }
  case WM_NOTIFY: return w->OnNotify(static_cast<int>(wParam), reinterpret_cast<NMHDR *>(lParam));
  case WM_HELP:
    if (w->OnHelp(reinterpret_cast<HELPINFO *>(lParam)))
      return 1;
    break;
  case WM_CONTEXTMENU:
    // The answer has the opposite sense to the other handlers: false ends the message here, true
    // passes it to DefProc.
    if (!w->OnContextMenu(reinterpret_cast<HWND>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                          HIWORD(static_cast<uintptr_t>(lParam))))
      return 0;
    break;
  case WM_NCDESTROY:
    // The main window stays bound: its object is asked about after the loop has ended.
    if (h != MessageLoopState().mainWindow) {
      // WM_NCDESTROY is the last message a window gets, and Windows may reuse the handle, so the
      // entry must not stay behind.
      WinMapRemove(h);
      w->hWnd = nullptr;
    }
    return 0;
  case WM_COMMAND:
    if (w->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
      return 0;
    break;
  case WM_TIMER: w->OnTimer(wParam, lParam); return 0;
  case WM_HSCROLL:
    // The 16-bit halves are read as signed, so a position word of 0xFFFB arrives as -5. DefProc
    // still sees the message afterwards.
    w->OnHScroll(reinterpret_cast<HWND>(lParam), static_cast<int16_t>(LOWORD(wParam)), static_cast<int16_t>(HIWORD(wParam)));
    break;
  case WM_VSCROLL:
    w->OnVScroll(reinterpret_cast<HWND>(lParam), static_cast<int16_t>(LOWORD(wParam)), static_cast<int16_t>(HIWORD(wParam)));
    break;
  case WM_USER_PAGE_REQUEST: return w->OnAppMessage(wParam, lParam);
  default: {
    LRESULT answer = 0;
    if (w->OnMessageAnswer(message, wParam, lParam, answer))
      return answer;
    if (w->OnMessage(message, wParam, lParam))
      return 0;
    break;
  }
  }
  return w->DefProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

int WinMain(cWinAppHost &host, int showCommand)
{
  // Set before InitInstance, so WinAppHost already answers during start-up.
  gHost = &host;
  host.InitInstance();
  cWin *main = host.MainWindow();
  if (!main || !main->hWnd) {
    gHost = nullptr;
    return 0;
  }
  // Must be known before the window is shown: if it is destroyed while showing, WM_DESTROY
  // recognises it by this handle and calls ExitInstance.
  MessageLoopState().mainWindow = main->hWnd;
  ShowWindow(main->hWnd, host.StartMaximised() ? (showCommand | SW_MAXIMIZE) : showCommand);
  UpdateWindow(main->hWnd);
  host.MainWindowPainted();
  // Gone already (destroyed as it was shown or first painted): its WM_DESTROY quit with 0, and a
  // quit asked for before the loop runs must still end it at once.
  if (!IsWindow(main->hWnd)) {
    gHost = nullptr;
    return 0;
  }
  const int code = RunMessageLoop();
  // The host stays set until the loop returns, because WM_DESTROY calls ExitInstance through it.
  gHost = nullptr;
  return code;
}

// Window records behind handles: classes, creation and destruction, messages (sent and posted),
// texts, geometry, focus, timers and the key state, presented by Qt widgets.
//
// The rule of this layer: every message, style and notification the program uses keeps its
// Windows meaning — what a Windows program would observe: the return value, the notifications
// sent, the text, the state — and not the meaning of the nearest Qt call. Each has a semantic
// test that sends the message and checks those observations. Where Qt already does the job
// (fonts, text layout, clipboard, images) the layer stays thin and lets Qt do it.
#pragma once

#include "WinMessages.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt::win {

// ---------------------------------------------------------------------------------------------
// Window classes. The controls "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", "SCROLLBAR" and
// the dialog class "#32770" are built in. Class names compare without regard to ASCII case.
// Registering a name twice answers false and keeps the first.
bool RegisterWindowClass(std::string_view name, WNDPROC proc);
bool IsWindowClassRegistered(std::string_view name);

// Creates a window: WM_NCCREATE (answer 0 fails), WM_CREATE (answer -1 fails) with the
// CREATESTRUCT, then WM_SIZE and WM_MOVE; shown when WS_VISIBLE is given. `parent` is the parent of
// a WS_CHILD window (then `menuOrId` is its control id) and the owner of any other. Positions of
// child windows are client coordinates of the parent, others screen coordinates.
// Answers null on failure (unknown class, dead parent, refused creation).
HWND CreateWindowEx(DWORD exStyle, std::string_view className, const char *text, DWORD style, int x, int y,
                    int width, int height, HWND parent, uintptr_t menuOrId, void *param);
// Sends WM_DESTROY to the window and then to its children (parent first), destroys the windows it
// owns, and finally WM_NCDESTROY (children first). The handle is dead afterwards.
bool DestroyWindow(HWND);
bool IsWindow(HWND);

// ---------------------------------------------------------------------------------------------
// Messages. SendMessage calls the window procedure at once (0 for a dead handle); PostMessage
// queues the message on Qt's event queue and delivers it later when the window still lives.
LRESULT SendMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Ends every event loop of the program with `exitCode` (WM_QUIT).
void PostQuitMessage(int exitCode);
LRESULT DefWindowProc(HWND, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND, UINT message, WPARAM wParam, LPARAM lParam);

// GWL_STYLE, GWL_EXSTYLE, GWLP_WNDPROC (the procedure; setting it subclasses), GWLP_ID,
// GWLP_USERDATA; on dialogs also DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER.
LONG_PTR GetWindowLongPtr(HWND, int index);
LONG_PTR SetWindowLongPtr(HWND, int index, LONG_PTR value); // answers the previous value

// ---------------------------------------------------------------------------------------------
// Relations. The children of a window are kept in creation order, which is the dialog's order.
HWND GetParent(HWND);  // the parent of a child window, the owner of others
HWND GetWindow(HWND, UINT relation);
std::vector<HWND> GetChildWindows(HWND, bool allDescendants = false);
std::vector<HWND> GetTopLevelWindows(); // in creation order
HWND GetDlgItem(HWND dialog, int id);   // a direct child with that id
int GetDlgCtrlID(HWND);
std::string GetClassNameString(HWND);
// Copies at most count - 1 bytes of the class name (always terminated); answers the length copied.
int GetClassName(HWND, char *buffer, int count);

// ---------------------------------------------------------------------------------------------
// Texts (UTF-8). Multi-line edits give their line breaks as CR LF, as Windows does.
bool SetWindowText(HWND, const char *text);
std::string GetWindowTextString(HWND);
// Copies at most count - 1 bytes (cut on a character boundary, always terminated); answers the
// length copied. A count of 0 or less copies nothing.
int GetWindowText(HWND, char *buffer, int count);
int GetWindowTextLength(HWND);
bool SetDlgItemText(HWND dialog, int id, const char *text);
std::string GetDlgItemTextString(HWND dialog, int id);
bool SetDlgItemInt(HWND dialog, int id, UINT value, bool isSigned);
// The leading (signed) decimal number of the control's text; *ok false (and 0) when there is none.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *ok, bool isSigned);
bool CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks every other button of the id range first..last.
bool CheckRadioButton(HWND dialog, int first, int last, int check);

// ---------------------------------------------------------------------------------------------
// Visibility, state and geometry. The window rectangle of a top-level window is its client area
// grown by the frame (SM_CXFIXEDFRAME) and the caption (SM_CYCAPTION) its style asks for, so the
// window arithmetic of the program holds whatever decoration the desktop draws.
bool ShowWindow(HWND, int command);
bool IsWindowVisible(HWND);
bool IsIconic(HWND);
bool IsZoomed(HWND);
bool EnableWindow(HWND, bool enable);
bool IsWindowEnabled(HWND);
// The update region and WM_PAINT (see WinPaint.h): InvalidateRect adds to the region (null: the
// whole client area) and a paint pass follows from the event loop; UpdateWindow sends WM_PAINT at
// once when the region is not empty.
bool UpdateWindow(HWND);
bool InvalidateRect(HWND, const RECT *rect, bool erase);
bool GetWindowRect(HWND, RECT *rect); // screen coordinates
bool GetClientRect(HWND, RECT *rect); // (0, 0, width, height)
bool SetWindowPos(HWND, HWND insertAfter, int x, int y, int width, int height, UINT flags);
bool MoveWindow(HWND, int x, int y, int width, int height, bool repaint);
bool ClientToScreen(HWND, POINT *point);
bool ScreenToClient(HWND, POINT *point);
// Maps `count` points from one window's client coordinates to another's (null = the screen).
int MapWindowPoints(HWND from, HWND to, POINT *points, int count);
bool GetCursorPos(POINT *point);
HWND WindowFromPoint(POINT screenPoint);

// Focus and activation. GetFocus answers the window that has the keyboard focus, or the one last
// given it by SetFocus while the program's windows are not active (off screen, in tests).
HWND SetFocus(HWND);
HWND GetFocus();
HWND GetActiveWindow();
bool SetActiveWindow(HWND);

// ---------------------------------------------------------------------------------------------
// List boxes. Fills an unsorted "LISTBOX" with `count` items in place of LB_RESETCONTENT and
// `count` LB_ADDSTRING messages: item i's text is `text(i)`, asked for when it is first needed (its
// paint, LB_GETTEXT, a search, the keyboard), and every message answers as for the list filled
// with those texts. A change of the items (LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING) asks
// every text first; LB_RESETCONTENT forgets `text`. False, and nothing done, for another window,
// a sorted list, a negative count or no `text`.
bool FillListBoxLazily(HWND list, int count, std::function<std::string(int)> text);

// ---------------------------------------------------------------------------------------------
// Timers: WM_TIMER with the id every `milliseconds` until KillTimer or the window's end. Setting an
// id again restarts it. Answers the id (0 on failure).
UINT_PTR SetTimer(HWND, UINT_PTR id, UINT milliseconds);
bool KillTimer(HWND, UINT_PTR id);

// ---------------------------------------------------------------------------------------------
// System values with the meanings the program's arithmetic relies on.
int GetSystemMetrics(int index);
// The key state: negative while the key is held, as of the input delivered so far (the message
// being handled), not the keyboard's state at this instant. Follows the program's key events and
// the modifiers of the last input event; VK_LCONTROL / VK_RCONTROL etc. tell the sides apart.
int16_t GetKeyState(int virtualKey);
// Marks a key as held or released (synthesised input: the on-screen keypad, tests).
void SetKeyDown(int virtualKey, bool down);
void MessageBeep(UINT type);
// The desktop's keyboard settings on the Windows scales: SPI_GETKEYBOARDSPEED 0 (about 2.5
// repeats a second) to 31 (about 30), SPI_GETKEYBOARDDELAY 0 (250 ms) to 3 (1 s). False when the
// desktop does not tell (it never tells its delay here).
inline constexpr UINT SPI_GETKEYBOARDSPEED = 0x000A, SPI_GETKEYBOARDDELAY = 0x0016;
bool SystemParametersInfo(UINT action, UINT, void *value, UINT);

// Qt's paint event of a window nests a paint scope; boxes asked for inside one are shown after it
// (see QtMessageBox.h). Window procedures never run in it: WM_PAINT is sent outside Qt's paint
// event (WinPaint.h), so a WM_PAINT handler may ask a question and gets the user's answer.
int PaintDepth();
class cPaintScope {
public:
  cPaintScope();
  ~cPaintScope();
  cPaintScope(const cPaintScope &) = delete;
  cPaintScope &operator=(const cPaintScope &) = delete;
};

// Looks at the pending key input only: removes the key presses and releases up to and including
// an Escape press (they are lost) and answers true when one was seen. Nothing else is dispatched:
// the keys after the Escape, mouse input, posted messages, timers and paint passes that come
// meanwhile stay queued, in their order, for the event loop.
bool PollEscapeKey();
// Runs the event loop once for the paint passes only (what a long task shows between its steps):
// posted messages, menu commands, remote requests, input and close requests that come meanwhile
// stay queued, in their order, for the event loop. False without a Qt application or inside
// another poll.
bool DispatchPaintingOnly();

// A pause that keeps the program alive: handles messages as they come (what was queued first)
// until `limitMs` milliseconds have passed or the user cancels. An Escape key press cancels and is
// taken away; a close request that comes through the queue (a posted WM_CLOSE or WM_DESTROY, the
// close box) cancels too, and is still delivered to its window. Answers true when cancelled.
// Sleeps in the event loop while nothing happens. False at once without a Qt application.
bool WaitHandlingMessages(int limitMs);

// The wait cursor over the whole program, nested: each push is undone by one pop.
void PushWaitCursor();
void PopWaitCursor();

// Dropped files. A window that accepts files (DragAcceptFiles) is posted WM_DROPFILES with an HDROP
// when files from the desktop are dropped on it or on a child that does not accept them itself;
// the receiver reads the names with DragQueryFile and gives the drop back with DragFinish.
void DragAcceptFiles(HWND, bool accept);
// With index 0xFFFFFFFF: the number of files. Otherwise copies at most count - 1 bytes of the
// name (always terminated) and answers the length copied; with a null buffer, the name's length.
UINT DragQueryFile(HDROP, UINT index, char *buffer, UINT count);
void DragFinish(HDROP);
// What a drop of these local files on the window does (the desktop's drop, synthesised input in
// tests): false when the window does not accept files or no name is given.
bool DropFiles(HWND, const std::vector<std::string> &paths);

// Renders the window (with its children) into a PNG file; false when it cannot be written.
bool SaveWindowImage(HWND, const std::string &pngPath);

// Runs `task` once on the user-interface thread when control returns to the event loop.
void RunLater(std::function<void()> task);

// ---------------------------------------------------------------------------------------------
// Mouse capture. Qt already sends the moves and the release of a pressed button to the window
// that saw the press; the capture record is what the program's own protocol asks about (a page
// that finds another window holding the capture leaves a press alone). A destroyed window loses it.
HWND SetCapture(HWND); // answers the previous holder
HWND GetCapture();
bool ReleaseCapture();

// The character messages of the key stroke being delivered. The layer translates a key press into
// WM_KEYDOWN (or WM_SYSKEYDOWN), then the WM_CHAR messages of the characters it typed; while the
// key-down message is handled those characters are pending for its window. PeekMessage with
// PM_REMOVE over a range holding WM_CHAR takes the first of them off (it is never delivered) and
// answers true; PM_NOREMOVE only looks. Nothing else is in this queue.
inline constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;
struct MSG;
bool PeekMessage(MSG *message, HWND window, UINT first, UINT last, UINT remove);

} // namespace mdlt::win

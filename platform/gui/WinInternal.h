// Inside the window layer: the window record behind a handle and the hooks between its files.
#pragma once

#include "WinWindow.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QDragMoveEvent;
class QDropEvent;
class QEventLoop;
class QImage;
class QTimer;

namespace mdlt::win::detail {

// Sends a key press as the layer's translation gives it: the key-down message (none when
// `virtualKey` is 0), then the WM_CHAR of each character the key-down handler did not take off
// with PeekMessage (WinInput.cpp).
void DeliverKeyStroke(HWND window, UINT keyMessage, WPARAM virtualKey, LPARAM flags,
                      const std::vector<char32_t> &characters);


enum class cClassKind { Custom, Dialog, Button, Edit, Static, ComboBox, ListBox, ScrollBar, Tooltip, Common };

struct cWindowRecord;
// Builds the Qt widget of a control class that brings its own (the common controls).
using ControlWidgetMaker = QWidget *(*)(const std::shared_ptr<cWindowRecord> &record, QWidget *parentWidget);

struct cPaintState; // WinPaint.cpp

struct cWindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  cClassKind kind = cClassKind::Custom;
  ControlWidgetMaker make = nullptr;
};

// One window. Kept by shared pointer: code that sends messages on a record's behalf holds a
// copy, so a handler destroying the window never leaves it with a dangling record.
struct cWindowRecord {
  HWND handle = nullptr;
  const cWindowClass *cls = nullptr;
  WNDPROC proc = nullptr;   // the current window procedure (a subclass replaces it)
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;    // parent of a child window, owner of a top-level one
  UINT_PTR id = 0;          // control id of a child window
  std::string text;         // the window text as Windows would hold it ('&' kept)
  LONG_PTR userData = 0;
  HMENU menu = nullptr;
  QPointer<QWidget> widget;
  std::vector<HWND> children; // creation order
  std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
  bool destroying = false;
  bool created = false;       // WM_CREATE done (resize events before it are not sent)
  bool passToNative = false;  // set by the default procedure: let Qt handle the input event
  bool userChange = false;    // a control change comes from the user (notify the parent)
  int checkState = 0;         // buttons: BST_*
  int textLimit = 0;          // edits and combo boxes: what typing may reach; 0 = none
  HBITMAP image = nullptr;    // buttons: the picture given by BM_SETIMAGE (owned by the program)
  // The colours the parent last gave with WM_CTLCOLOR* (0xFFFFFFFF: none), shown in the palette.
  COLORREF shownBackground = 0xFFFFFFFF, shownText = 0xFFFFFFFF;
  bool askingColours = false; // a WM_CTLCOLOR* question is under way (no nested one)
  // Dialogs.
  DLGPROC dlgProc = nullptr;
  LONG_PTR msgResult = 0;
  LONG_PTR dlgUser = 0;
  bool dialogEnded = false;
  intptr_t dialogResult = 0;
  QEventLoop *modalLoop = nullptr;
  int baseUnitX = 0, baseUnitY = 0; // dialog base units in pixels (average width, height)
  QFont font;
  bool hasFont = false;
  std::shared_ptr<cPaintState> paint; // windows drawn by their procedure (WinPaint.cpp)
};

using cRecordPtr = std::shared_ptr<cWindowRecord>;

cRecordPtr Record(HWND);
HWND HandleOfWidget(const QObject *widget);
void BindWidget(const cRecordPtr &record, QWidget *widget);
const cWindowClass *FindClass(std::string_view name);
void RegisterBuiltinClass(std::string_view name, WNDPROC proc, cClassKind kind, ControlWidgetMaker make = nullptr);

// Controls (WinControls.cpp): builds the Qt widget of a built-in control, applies its style.
QWidget *CreateControlWidget(const cRecordPtr &record, QWidget *parentWidget);
void ApplyControlStyle(const cRecordPtr &record);
void RegisterControlClasses();
// Sends WM_COMMAND (id, code, control) to the control's parent.
void NotifyParent(const cRecordPtr &control, WORD code);

// Control colours (WinControls.cpp): asks the parent (a dialog: itself, WM_CTLCOLORDLG) for the
// window's colours and shows the answer in its palette. Called before the window shows and paints.
void AskControlColours(HWND);

// Common controls (WinCommon.cpp and the files of each control).
void RegisterCommonControlClasses();

// The non-client parts a window shows inside its widget (WinNonClient.cpp): the menu bar above the
// client area, its own scroll bars right of and below it. The client area is the widget less
// these; child windows and client coordinates start below the menu bar.
struct cClientInsets {
  int top = 0, right = 0, bottom = 0;
};
cClientInsets ClientInsetsOf(HWND);
// Lays the non-client parts out again after the widget's size changed.
void LayoutNonClient(HWND);
// Forgets the non-client parts of a window that goes.
void ForgetNonClient(HWND);
// The scroll functions' side for windows' own scroll bars (WinNonClient.cpp) and for scroll-bar
// controls (WinControls.cpp).
int WindowScrollSetInfo(HWND, int bar, const SCROLLINFO *info);
bool WindowScrollGetInfo(HWND, int bar, SCROLLINFO *info);
bool WindowScrollShow(HWND, int bar, bool show);
void WindowScrollUserAction(HWND, int bar, WORD code, int trackPosition);
void ScrollControlUserAction(HWND, WORD code, int trackPosition);
// The SB_* code (the same numbers as the trackbar's TB_*) of a Qt slider action other than a
// move of the thumb; false for those.
bool ScrollCodeOfAction(int sliderAction, WORD &code);
// Shows the menu bar of a top-level window (null: none) (WinNonClient.cpp).
void ShowMenuBar(HWND, HMENU);
// The menu key of a character (Alt with the key, WM_SYSCHAR): the enabled item of the window's
// menu bar whose mnemonic is `character` (either case) opens its popup, or sends its command when
// it is a plain item. False when the window has no bar or no enabled item has that mnemonic.
bool MenuBarMnemonic(HWND, WPARAM character);
void RedrawMenuBar(HWND);

// Tooltips (WinTooltips.cpp).
void RegisterTooltipClass();
QWidget *CreateTooltipWidget(const cRecordPtr &record);

// Drawing objects (WinGdi.cpp).
bool DcTextColour(HDC, COLORREF *colour); // false when the text colour was never set
HBITMAP CreateBitmapFromImage(const QImage &image);
QImage *BitmapImage(HBITMAP); // null for a dead handle

// Dialogs (DialogTemplate.cpp).
void RegisterDialogClass();
// The dialog's answer to Enter and Escape; true when the key was taken.
bool DialogKey(HWND dialog, QWidget *focus, int key);
bool IsDialogRecord(const cRecordPtr &record);
// The window SetFocus last gave the focus to (its window may not be shown yet); null when gone.
HWND LogicalFocus();
// The control a new dialog gave the focus to when it opened, to be given it again when the dialog
// is first activated (taken once); null when there is none.
HWND TakeDialogOpeningFocus(HWND dialog);
// An edit that holds one value: a dialog opening on it selects its text (not a multi-line text's).
bool DialogValueEdit(HWND control);
// The focus went to `focused` (a dialog or one of its controls): the default push button follows.
void DialogFocusMoved(HWND focused);

// Key codes.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// A drag of files from another program over window `h`'s surface (its widget or a native surface
// inside it): the drag is taken where a window up the parents accepts files, and its drop becomes
// that window's WM_DROPFILES (DropFiles). Enter and move events are answered either way.
void AnswerFileDrag(HWND h, QDragMoveEvent *e);
void TakeFileDrop(HWND h, QDropEvent *e);

// Texts (WinWindow.cpp). The window layer keeps texts in UTF-8; QUtf8 hands one to Qt.
inline QString QUtf8(const std::string &s)
{
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// Copies text into a caller buffer of `count` bytes, cut on a UTF-8 character boundary and
// terminated; answers the bytes copied (0 for no buffer).
int CopyOut(const std::string &text, char *buffer, int count);
// The text as shown with mnemonic marks: a single '&' dropped, "&&" shown as one '&'.
std::string WithoutMnemonics(const std::string &text);

// Non-client sizes of a top-level window of this style (frame width, frame height, caption).
void NonClientOf(DWORD style, int &frameX, int &frameY, int &caption);

} // namespace mdlt::win::detail

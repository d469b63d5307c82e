// The Windows vocabulary the window layer speaks: handles, message numbers with their wParam and
// lParam meanings, styles, control messages and notifications, virtual-key codes and records.
#pragma once

#include "MessageBox.h" // MB_* styles and the ID* answers (not defined twice)

#include <cstdint>

namespace mdlt::win {

// ---------------------------------------------------------------------------------------------
// Types. Handles are opaque numbers looked up in the window layer's tables: a handle of a
// window that is gone finds nothing (IsWindow answers false) and is never reused in a run.
struct HWND__;
using HWND = HWND__ *;
struct HMENU__;
using HMENU = HMENU__ *;
struct HACCEL__;
using HACCEL = HACCEL__ *;
struct HDC__;
using HDC = HDC__ *;
struct HBRUSH__;
using HBRUSH = HBRUSH__ *;
struct HBITMAP__;
using HBITMAP = HBITMAP__ *;
struct HDROP__;
using HDROP = HDROP__ *;

using UINT = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using LONG = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using COLORREF = uint32_t; // 0x00BBGGRR

// A window procedure; dialog procedures have the same shape (nonzero = handled).
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = WNDPROC;

using mdlt::IDABORT;
using mdlt::IDCANCEL;
using mdlt::IDCONTINUE;
using mdlt::IDIGNORE;
using mdlt::IDNO;
using mdlt::IDOK;
using mdlt::IDRETRY;
using mdlt::IDTRYAGAIN;
using mdlt::IDYES;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDC_STATIC = -1; // 0xFFFF as a control id

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi)
{
  return static_cast<LPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l))); }
constexpr COLORREF RGB(int r, int g, int b)
{
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct POINT {
  int32_t x = 0, y = 0;
};
struct SIZE {
  int32_t cx = 0, cy = 0;
};
struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCT {
  void *lpCreateParams = nullptr;
  HMENU hMenu = nullptr; // child windows: the control id
  HWND hwndParent = nullptr;
  int cy = 0, cx = 0, y = 0, x = 0;
  LONG style = 0;
  const char *lpszName = nullptr;  // UTF-8
  const char *lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// lParam of WM_NOTIFY: the header every notification record starts with.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// lParam of WM_COPYDATA: a number and the bytes, valid only while the message is handled.
struct COPYDATASTRUCT {
  uintptr_t dwData = 0;
  DWORD cbData = 0;
  const void *lpData = nullptr;
};

// lParam of WM_HELP.
struct HELPINFO {
  UINT cbSize = 40;
  int iContextType = 0; // HELPINFO_WINDOW 1, HELPINFO_MENUITEM 2
  int iCtrlId = 0;
  void *hItemHandle = nullptr;
  uintptr_t dwContextId = 0;
  POINT MousePos;
};
inline constexpr int HELPINFO_WINDOW = 1;
inline constexpr int HELPINFO_MENUITEM = 2;

// lParam of WM_COMPAREITEM (sorted owner-drawn lists).
struct COMPAREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  HWND hwndItem = nullptr;
  UINT itemID1 = 0;
  uintptr_t itemData1 = 0;
  UINT itemID2 = 0;
  uintptr_t itemData2 = 0;
  DWORD dwLocaleId = 0;
};

// lParam of WM_GETMINMAXINFO.
struct MINMAXINFO {
  POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

// Scroll bar state (SBM_SETSCROLLINFO / SBM_GETSCROLLINFO).
struct SCROLLINFO {
  UINT cbSize = 28;
  UINT fMask = 0;
  int nMin = 0, nMax = 0;
  UINT nPage = 0;
  int nPos = 0, nTrackPos = 0;
};
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;

// ---------------------------------------------------------------------------------------------
// Window messages (numbers as in Windows).
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;       // lParam CREATESTRUCT*; answer 0 goes on, -1 fails
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;         // lParam client x, y (signed words)
inline constexpr UINT WM_SIZE = 0x0005;         // wParam SIZE_*, lParam client width, height
inline constexpr UINT WM_ACTIVATE = 0x0006;     // LOWORD(wParam) WA_*, HIWORD minimised, lParam other window
inline constexpr UINT WM_SETFOCUS = 0x0007;     // wParam the window losing the focus
inline constexpr UINT WM_KILLFOCUS = 0x0008;    // wParam the window receiving the focus
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;      // lParam const char* (UTF-8)
inline constexpr UINT WM_GETTEXT = 0x000D;      // wParam buffer size, lParam char*; answers the length copied
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;   // wParam HDC
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024; // lParam MINMAXINFO*
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETREDRAW = 0x000B; // wParam TRUE: the window repaints again; FALSE: changes stay unpainted
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_COMPAREITEM = 0x0039;  // wParam control id, lParam COMPAREITEMSTRUCT*
inline constexpr UINT WM_COPYDATA = 0x004A;     // wParam the sender's window, lParam COPYDATASTRUCT*; answered to the sender
inline constexpr UINT WM_NOTIFY = 0x004E;       // wParam control id, lParam NMHDR*
inline constexpr UINT WM_HELP = 0x0053;         // lParam HELPINFO*
inline constexpr UINT WM_CONTEXTMENU = 0x007B;  // wParam window clicked, lParam screen x, y (-1, -1: keyboard)
inline constexpr UINT WM_NCCREATE = 0x0081;     // answer 0 fails the creation
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;      // wParam VK_*, lParam repeat count and flags
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;         // wParam the character (a Unicode code point here)
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSCHAR = 0x0106;       // wParam the character, with Alt held (menu mnemonics)
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_INITDIALOG = 0x0110;   // wParam control to focus, lParam the creator's parameter
inline constexpr UINT WM_COMMAND = 0x0111;      // LOWORD(wParam) id, HIWORD code, lParam control
inline constexpr UINT WM_SYSCOMMAND = 0x0112;   // wParam SC_*
inline constexpr UINT WM_TIMER = 0x0113;        // wParam timer id
inline constexpr UINT WM_HSCROLL = 0x0114;      // LOWORD(wParam) SB_*, HIWORD position, lParam scroll bar
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;    // wParam MK_*, lParam client x, y
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;   // HIWORD(wParam) signed delta (120 a notch), lParam screen x, y
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_CLIPBOARDUPDATE = 0x031D;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Private messages of the studio.
inline constexpr UINT DM_GETDEFID = WM_USER + 0;    // answers MAKELRESULT(id, DC_HASDEFID)
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr UINT DM_REPOSITION = WM_USER + 2;  // pulls a dialog back onto the screen
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr UINT WM_USER_STATUS_TEXT = WM_USER + 101; // lParam text, null restores
inline constexpr UINT WM_USER_COMMAND_TEXT = WM_USER + 105;
inline constexpr UINT WM_USER_PAGE_REQUEST = WM_USER + 106;
inline constexpr UINT WM_USER_DATABASE_CHANGED = WM_USER + 107;
inline constexpr UINT WM_USER_TICK = WM_USER + 111;

// WM_SIZE types, WM_ACTIVATE states.
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
inline constexpr WORD WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// WM_SYSCOMMAND.
inline constexpr WPARAM SC_CLOSE = 0xF060, SC_CONTEXTHELP = 0xF180;
// Mouse key state (wParam of the mouse messages).
inline constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;

// ---------------------------------------------------------------------------------------------
// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010; // set by DragAcceptFiles
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_NOIDLEMSG = 0x100;
inline constexpr DWORD DS_NOFAILCREATE = 0x10;
inline constexpr DWORD DS_CONTROL = 0x400;
inline constexpr DWORD DS_CENTER = 0x800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Button styles, messages, notifications and states.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr DWORD BS_RIGHT = 0x200;
inline constexpr DWORD BS_BITMAP = 0x80;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_MULTILINE = 0x2000;
inline constexpr DWORD BS_FLAT = 0x8000;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;   // wParam BST_*
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BM_GETIMAGE = 0x00F6;
inline constexpr UINT BM_SETIMAGE = 0x00F7;   // wParam IMAGE_BITMAP, lParam HBITMAP; answers the previous one
inline constexpr WPARAM IMAGE_BITMAP = 0;
inline constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
inline constexpr WORD BN_CLICKED = 0, BN_DBLCLK = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;

// Edit styles, messages and notifications.
inline constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                       ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                       ES_NOHIDESEL = 0x100, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
inline constexpr UINT EM_GETSEL = 0x00B0;     // answers MAKELRESULT(start, end)
inline constexpr UINT EM_SETSEL = 0x00B1;     // wParam start, lParam end (0, -1: all)
inline constexpr UINT EM_GETMODIFY = 0x00B8;  // nonzero once the user changed the text
inline constexpr UINT EM_SETMODIFY = 0x00B9;  // wParam the new modified flag
inline constexpr UINT EM_REPLACESEL = 0x00C2; // lParam text
inline constexpr UINT EM_LIMITTEXT = 0x00C5;  // wParam the limit in characters (0: the largest)
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
// Lines of a multi-line edit (its paragraphs): EM_LINEINDEX answers the character index where
// line wParam starts (-1: the caret's line; -1 back for no such line), EM_GETFIRSTVISIBLELINE the
// top line shown, EM_LINESCROLL scrolls by lParam lines (TRUE; FALSE for a one-line edit).
// EM_SETTABSTOPS: wParam stops in lParam (dialog units; 0 stops: every 32 units, 1: every
// stop[0]); only the first stop's distance is kept. EM_SETCUEBANNER: the grey hint of an empty field.
inline constexpr UINT EM_LINESCROLL = 0x00B6, EM_LINEINDEX = 0x00BB, EM_SETTABSTOPS = 0x00CB,
                      EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETCUEBANNER = 0x1501;
// EM_SETRECT (lParam a RECT in client pixels): the formatting rectangle of a multi-line edit, where
// its text is laid out and wrapped; a null lParam restores the default one, the client area;
// EM_GETRECT gives it back (the client area until one is set).
inline constexpr UINT EM_GETRECT = 0x00B2, EM_SETRECT = 0x00B3;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA; // the lines shown (wrapped lines of a multi-line edit)
inline constexpr UINT EM_GETLINE = 0x00C4;      // wParam the line, lParam a buffer starting with its size (WORD)
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
// Editing an edit's selection: EM_CANUNDO answers whether an undo is possible; WM_UNDO (and
// EM_UNDO) undoes the last change, WM_CUT / WM_COPY / WM_CLEAR act on the selection, WM_PASTE
// replaces it by the clipboard's text.
inline constexpr UINT EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7;
inline constexpr UINT WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304;
inline constexpr WORD EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400,
                      EN_MAXTEXT = 0x501;

// Static styles.
inline constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                       SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC,
                       SS_OWNERDRAW = 0xD, SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11, SS_ETCHEDFRAME = 0x12,
                       SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
                       SS_SUNKEN = 0x1000;
// Frame and edit-like static styles of generated dialogs, kept as style bits.
inline constexpr DWORD SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8, SS_WHITEFRAME = 0x9, SS_EDITCONTROL = 0x2000;
inline constexpr WORD STN_CLICKED = 0;

// Combo box styles, messages and notifications.
inline constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_AUTOHSCROLL = 0x40,
                       CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200;
inline constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x400, CBS_UPPERCASE = 0x2000;
// Owner-drawn combo boxes: the parent draws the selection field (ODS_COMBOBOXEDIT) and the items of
// the list with WM_DRAWITEM (ODT_COMBOBOX; itemID -1 for an empty field, itemData the item's
// data). WM_MEASUREITEM asks it, when the box is made, the field's height (itemID -1) and, with
// CBS_OWNERDRAWFIXED, the one height of the items (itemID 0); with CBS_OWNERDRAWVARIABLE each
// item's height as it is added (itemID its index, itemData its data). Without CBS_HASSTRINGS the
// lParam of CB_ADDSTRING / CB_INSERTSTRING is the item's data, not a text.
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x10, CBS_OWNERDRAWVARIABLE = 0x20;
inline constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
                      CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147,
                      CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A,
                      CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D,
                      CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150,
                      CB_SETITEMDATA = 0x0151, CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
                      CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9;

// List box styles, messages and notifications.
inline constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_OWNERDRAWFIXED = 0x10,
                       LBS_HASSTRINGS = 0x40,
                       LBS_NOINTEGRALHEIGHT = 0x100, LBS_MULTICOLUMN = 0x200, LBS_EXTENDEDSEL = 0x800,
                       LBS_STANDARD = 0xA00003;
inline constexpr DWORD LBS_USETABSTOPS = 0x80;
inline constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                      LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
                      LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B,
                      LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
                      LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETCOLUMNWIDTH = 0x0195,
                      LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198, LB_GETITEMHEIGHT = 0x01A1,
                      LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SETTABSTOPS = 0x0192,
                      LB_FINDSTRINGEXACT = 0x01A2, LB_INITSTORAGE = 0x01A8;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// Scroll bars.
inline constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1, SBS_SIZEBOXBOTTOMRIGHTALIGN = 0x4, SBS_SIZEBOX = 0x8,
                       SBS_SIZEGRIP = 0x10;
inline constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3,
                      SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;
inline constexpr WORD SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                      SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;

// Predefined control class atoms of dialog templates.
inline constexpr WORD ATOM_BUTTON = 0x80, ATOM_EDIT = 0x81, ATOM_STATIC = 0x82, ATOM_LISTBOX = 0x83,
                      ATOM_SCROLLBAR = 0x84, ATOM_COMBOBOX = 0x85;

// Tooltips ("tooltips_class32"): styles, messages, the tool record and the text request.
inline constexpr DWORD TTS_ALWAYSTIP = 0x1, TTS_NOPREFIX = 0x2, TTS_NOFADE = 0x20;
inline constexpr UINT TTM_ACTIVATE = WM_USER + 1, TTM_ADDTOOL = WM_USER + 4, TTM_DELTOOL = WM_USER + 5,
                      TTM_GETTEXT = WM_USER + 11, TTM_UPDATETIPTEXT = WM_USER + 12, TTM_GETTOOLCOUNT = WM_USER + 13,
                      TTM_SETMAXTIPWIDTH = WM_USER + 24, TTM_POP = WM_USER + 28;
// TTM_GETTEXT: wParam the size of the buffer lpszText of the TOOLINFO in lParam (0: nothing is
// copied); a callback tool is asked for its text.
inline constexpr UINT TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_SUBCLASS = 0x10, TTF_DI_SETITEM = 0x8000;
// A tool whose text the tooltip asks its window for, each time, with TTN_GETDISPINFO.
inline char *const LPSTR_TEXTCALLBACK = reinterpret_cast<char *>(~uintptr_t{0});
inline constexpr UINT TTN_GETDISPINFO = 0u - 520u; // WM_NOTIFY code, lParam NMTTDISPINFO*

// lParam of the tooltip messages. With TTF_IDISHWND the tool is the window uId (a child of hwnd),
// otherwise the rectangle `rect` of hwnd with the number uId.
struct TOOLINFO {
  UINT cbSize = 0;
  UINT uFlags = 0;
  HWND hwnd = nullptr;   // the window that owns the tool and answers TTN_GETDISPINFO
  UINT_PTR uId = 0;
  RECT rect;
  void *hinst = nullptr;
  char *lpszText = nullptr; // UTF-8 text, or LPSTR_TEXTCALLBACK
  LPARAM lParam = 0;
  void *lpReserved = nullptr;
};

// The text request: the answer goes in lpszText (a pointer to any text that lives until the
// handler returns) or is copied into szText.
struct NMTTDISPINFO {
  NMHDR hdr;             // hwndFrom the tooltip, idFrom the tool's uId, code TTN_GETDISPINFO
  char *lpszText = nullptr;
  char szText[80] = {};
  void *hinst = nullptr;
  UINT uFlags = 0;       // the tool's flags; setting TTF_DI_SETITEM keeps the answer as the tool's text
  LPARAM lParam = 0;
};

// ---------------------------------------------------------------------------------------------
// Window management.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3, SW_SHOWMAXIMIZED = 3,
                     SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9;
inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
                      SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80,
                      SWP_NOOWNERZORDER = 0x200;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(uintptr_t{1});
inline constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWLP_WNDPROC = -4, GWLP_ID = -12, GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16;
inline constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4,
                      GW_CHILD = 5;

// System metrics (GetSystemMetrics).
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                     SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CXFIXEDFRAME = 7,
                     SM_CYFIXEDFRAME = 8, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_CXMINTRACK = 34,
                     SM_CYMINTRACK = 35, SM_CXDRAG = 68, SM_CYDRAG = 69, SM_CXMENUCHECK = 71,
                     SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXSMICON = 49, SM_CYSMICON = 50;

// ---------------------------------------------------------------------------------------------
// Menus.
inline constexpr UINT MF_STRING = 0x0, MF_BYCOMMAND = 0x0, MF_ENABLED = 0x0, MF_UNCHECKED = 0x0, MF_GRAYED = 0x1,
                      MF_DISABLED = 0x2, MF_BITMAP = 0x4, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
                      MF_MENUBREAK = 0x40, MF_OWNERDRAW = 0x100, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800,
                      MF_DEFAULT = 0x1000, MF_RIGHTJUSTIFY = 0x4000;
inline constexpr UINT TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8,
                      TPM_TOPALIGN = 0x0, TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20, TPM_VERTICAL = 0x40,
                      TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100;

// Accelerator flags.
inline constexpr BYTE FVIRTKEY = 0x1, FSHIFT = 0x4, FCONTROL = 0x8, FALT = 0x10;

// ---------------------------------------------------------------------------------------------
// Virtual-key codes: the program's key codes (scripts and pages use these numbers).
inline constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08,
                     VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                     VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                     VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                     VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                     VK_HELP = 0x2F, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
                     VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F24 = 0x87,
                     VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
                     VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB,
                     VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF,
                     VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE;

} // namespace mdlt::win

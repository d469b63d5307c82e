// The common controls of the window layer: list view, tree view, tab control, toolbar, rebar,
// status bar, trackbar, up-down, progress bar, image lists, and the scroll functions and
// accelerator translation of windows.
//
// The rule of the layer: every message, style and notification the program uses keeps what a
// Windows program observes of it (return value, notifications with their codes and records,
// text, state), not the meaning of the nearest Qt call. Qt draws; the control's state lives here
// and the program's view of it is the Windows one. Notifications travel as WM_NOTIFY (or
// WM_COMMAND / WM_HSCROLL / WM_VSCROLL where Windows uses them) sent to the control's parent, with
// the record filled as Windows fills it. Changes the program makes by message notify only where
// Windows does (list views and tree views tell every state change; tab controls, trackbars,
// up-downs and scroll bars tell only the user's actions).
#pragma once

#include "WinMessages.h"

namespace mdlt::win {

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__ *;
struct HTREEITEM__;
using HTREEITEM = HTREEITEM__ *;

// Sent to a window after SetWindowLongPtr changed its style (GWL_STYLE) or extended style
// (GWL_EXSTYLE): wParam which, lParam STYLESTRUCT*.
inline constexpr UINT WM_STYLECHANGED = 0x007D;
struct STYLESTRUCT {
  DWORD styleOld = 0, styleNew = 0;
};

// What a control wants of the keyboard in a dialog (wParam the key, answer DLGC_*): a control
// answering DLGC_WANTALLKEYS gets Enter and Escape instead of the dialog's buttons; one answering
// DLGC_HASSETSEL (an edit) has its whole text selected when the dialog manager gives it the focus.
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr LRESULT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8,
                         DLGC_WANTCHARS = 0x80;

// A static control shown as a colour swatch: filled with `fill`, with `text` centred in
// `textColour` (the program paints its colour statics this way); CLR_NONE as the fill shows the
// static again as it was.
bool SetStaticSwatch(HWND staticControl, COLORREF fill, COLORREF textColour, const char *text);

// Window class names.
inline constexpr const char *WC_LISTVIEW = "SysListView32";
inline constexpr const char *WC_TREEVIEW = "SysTreeView32";
inline constexpr const char *WC_TABCONTROL = "SysTabControl32";
inline constexpr const char *TOOLBARCLASSNAME = "ToolbarWindow32";
inline constexpr const char *REBARCLASSNAME = "ReBarWindow32";
inline constexpr const char *STATUSCLASSNAME = "msctls_statusbar32";
inline constexpr const char *TRACKBAR_CLASS = "msctls_trackbar32";
inline constexpr const char *UPDOWN_CLASS = "msctls_updown32";
inline constexpr const char *PROGRESS_CLASS = "msctls_progress32";

// ---------------------------------------------------------------------------------------------
// Common notifications (WM_NOTIFY codes) and the shared control styles.
inline constexpr UINT NM_CLICK = 0u - 2u, NM_DBLCLK = 0u - 3u, NM_RETURN = 0u - 4u, NM_RCLICK = 0u - 5u,
                      NM_RDBLCLK = 0u - 6u, NM_SETFOCUS = 0u - 7u, NM_KILLFOCUS = 0u - 8u, NM_CUSTOMDRAW = 0u - 12u;
inline constexpr DWORD CCS_TOP = 0x1, CCS_NOMOVEY = 0x2, CCS_BOTTOM = 0x3, CCS_NORESIZE = 0x4,
                       CCS_NOPARENTALIGN = 0x8, CCS_NODIVIDER = 0x40, CCS_VERT = 0x80;
inline constexpr UINT CCM_SETBKCOLOR = 0x2001;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;

// NM_CUSTOMDRAW: the control asks its parent before it draws (CDDS_PREPAINT), and, when the answer
// asks for it, before each item (CDDS_ITEMPREPAINT) and each sub-item (| CDDS_SUBITEM); the
// parent may change the colours of the record. hdc is null: the colours are what a handler sets.
inline constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000,
                       CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT, CDDS_SUBITEM = 0x20000;
inline constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4,
                         CDRF_NOTIFYPOSTPAINT = 0x10, CDRF_NOTIFYITEMDRAW = 0x20, CDRF_NOTIFYSUBITEMDRAW = 0x20;
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc;
  uintptr_t dwItemSpec = 0; // the item's index
  UINT uItemState = 0;      // CDIS_SELECTED 0x1, CDIS_FOCUS 0x10
  LPARAM lItemlParam = 0;
};
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0, clrTextBk = 0;
  int iSubItem = 0;
};

// lParam of WM_DRAWITEM-free notifications that carry an item and a point (NM_CLICK ... of list views).
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0, uOldState = 0, uChanged = 0;
  POINT ptAction; // client coordinates of the control
  LPARAM lParam = 0;
  UINT uKeyFlags = 0; // LVKF_ALT 1, LVKF_CONTROL 2, LVKF_SHIFT 4
};

// ---------------------------------------------------------------------------------------------
// Image lists: pictures of one size behind a handle, added from bitmaps (cut into images of the
// list's width), with an optional mask colour.
inline constexpr UINT ILC_MASK = 0x1, ILC_COLOR = 0x0, ILC_COLOR4 = 0x4, ILC_COLOR8 = 0x8, ILC_COLOR16 = 0x10,
                      ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20;
inline constexpr UINT ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1, ILD_BLEND25 = 0x2, ILD_BLEND50 = 0x4;
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
bool ImageList_Destroy(HIMAGELIST);
// Adds the images of a bitmap (its width cut in steps of the list's width); answers the index of
// the first new image, -1 on failure. The mask bitmap (may be null) marks transparent pixels white.
int ImageList_Add(HIMAGELIST, HBITMAP image, HBITMAP mask);
// The same, the pixels of `maskColour` made transparent (with ILC_MASK).
int ImageList_AddMasked(HIMAGELIST, HBITMAP image, COLORREF maskColour);
int ImageList_GetImageCount(HIMAGELIST); // 0 for a dead handle
bool ImageList_GetIconSize(HIMAGELIST, int *cx, int *cy);
bool ImageList_Remove(HIMAGELIST, int index); // -1 removes all
// The background colour images are drawn on (CLR_NONE: transparent); answers the previous one.
COLORREF ImageList_SetBkColor(HIMAGELIST, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST);
// The colour of one pixel of an image as it would be drawn transparently (CLR_NONE where the mask
// lets the background through; CLR_INVALID outside).
COLORREF ImageList_GetPixel(HIMAGELIST, int index, int x, int y);
// Draws an image with its top-left corner at (x, y). ILD_TRANSPARENT: the masked pixels leave what
// is below; ILD_NORMAL: they show the list's background colour (transparent when it has none).
// ILD_BLEND50 / ILD_BLEND25 mix the image's drawn pixels half / a quarter with the highlight
// colour (COLOR_HIGHLIGHT), as a disabled or selected look. False for a dead list or context or
// an index out of range.
bool ImageList_Draw(HIMAGELIST, int index, HDC, int x, int y, UINT style);
// The same, the image scaled smoothly to dx x dy (0 keeps that side's size); `background`
// CLR_DEFAULT takes the list's colour, CLR_NONE draws the masked pixels transparent; `foreground`
// is not used.
bool ImageList_DrawEx(HIMAGELIST, int index, HDC, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style);

// ---------------------------------------------------------------------------------------------
// List view ("SysListView32").
inline constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
                       LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_SORTASCENDING = 0x10,
                       LVS_SORTDESCENDING = 0x20, LVS_EDITLABELS = 0x200, LVS_NOCOLUMNHEADER = 0x4000,
                       LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_CHECKBOXES = 0x4, LVS_EX_FULLROWSELECT = 0x20,
                       LVS_EX_DOUBLEBUFFER = 0x10000;
inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETBKCOLOR = 0x1000, LVM_SETBKCOLOR = 0x1001, LVM_GETIMAGELIST = 0x1002,
                      LVM_SETIMAGELIST = 0x1003, LVM_GETITEMCOUNT = 0x1004, LVM_GETITEMA = 0x1005,
                      LVM_SETITEMA = 0x1006, LVM_INSERTITEMA = 0x1007, LVM_DELETEITEM = 0x1008,
                      LVM_DELETEALLITEMS = 0x1009, LVM_GETNEXTITEM = 0x100C, LVM_FINDITEMA = 0x100D,
                      LVM_GETITEMRECT = 0x100E, LVM_HITTEST = 0x1012, LVM_ENSUREVISIBLE = 0x1013,
                      LVM_GETCOLUMNA = 0x1019, LVM_SETCOLUMNA = 0x101A, LVM_INSERTCOLUMNA = 0x101B,
                      LVM_DELETECOLUMN = 0x101C, LVM_GETCOLUMNWIDTH = 0x101D, LVM_SETCOLUMNWIDTH = 0x101E,
                      LVM_GETTEXTCOLOR = 0x1023, LVM_SETTEXTCOLOR = 0x1024, LVM_GETTEXTBKCOLOR = 0x1025,
                      LVM_SETTEXTBKCOLOR = 0x1026, LVM_GETTOPINDEX = 0x1027, LVM_SETITEMSTATE = 0x102B,
                      LVM_GETITEMSTATE = 0x102C, LVM_GETITEMTEXTA = 0x102D, LVM_SETITEMTEXTA = 0x102E,
                      LVM_GETSELECTEDCOUNT = 0x1032, LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036,
                      LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037, LVM_GETSUBITEMRECT = 0x1038,
                      LVM_SUBITEMHITTEST = 0x1039, LVM_GETSTRINGWIDTHA = 0x1011;
// Label editing and sorting: LVM_EDITLABEL answers the edit control over the item's label (null
// when the parent refused LVN_BEGINLABELEDIT, during which LVM_GETEDITCONTROL already answers the
// edit, or the item does not exist; -1 ends an edit as
// cancelled); Enter or the edit losing the focus ends it with its text, Escape cancels. The parent
// hears LVN_ENDLABELEDIT and the label takes the text only when it answers nonzero.
// LVM_SORTITEMS sorts the items with the program's comparison of their item data (wParam is
// handed to it); items keep their states and texts.
inline constexpr UINT LVM_EDITLABELA = 0x1017, LVM_GETEDITCONTROL = 0x1018, LVM_SORTITEMS = 0x1030;
// The header control of a list view ("SysHeader32", a child of the list with id 0): LVM_GETHEADER
// answers its handle, the same for the list's whole life; HDM_GETITEMCOUNT sent to it answers the
// list's number of columns; the header goes with its list.
inline constexpr const char *WC_HEADER = "SysHeader32";
inline constexpr UINT LVM_GETHEADER = 0x101F, HDM_GETITEMCOUNT = 0x1200;
inline constexpr UINT LVM_EDITLABEL = LVM_EDITLABELA;
using PFNLVCOMPARE = int (*)(LPARAM first, LPARAM second, LPARAM sortParam);
// The program speaks UTF-8 throughout: the "A" messages are the messages.
inline constexpr UINT LVM_GETITEM = LVM_GETITEMA, LVM_SETITEM = LVM_SETITEMA, LVM_INSERTITEM = LVM_INSERTITEMA,
                      LVM_INSERTCOLUMN = LVM_INSERTCOLUMNA, LVM_GETCOLUMN = LVM_GETCOLUMNA,
                      LVM_SETCOLUMN = LVM_SETCOLUMNA, LVM_GETITEMTEXT = LVM_GETITEMTEXTA,
                      LVM_SETITEMTEXT = LVM_SETITEMTEXTA, LVM_FINDITEM = LVM_FINDITEMA,
                      LVM_GETSTRINGWIDTH = LVM_GETSTRINGWIDTHA;
inline constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8, LVIF_INDENT = 0x10,
                      LVIF_GROUPID = 0x100;
// Groups: with group view on (LVM_ENABLEGROUPVIEW, wParam on or off; answers 1 when that changed
// the list, 0 when it already was so) a report list shows its items under the headers of their
// groups, the groups in their order, each group's items in item order; an item of no group
// (I_GROUPIDNONE, the start) or of a group the list does not have is not shown, and a group
// without items shows no header. Item indexes stay what they were. LVM_INSERTGROUP (wParam the
// place, -1 the end; lParam an LVGROUP with LVGF_GROUPID) answers the group's place, -1 when the
// id is already there. An item's group is set and read with LVIF_GROUPID.
inline constexpr UINT LVM_INSERTGROUP = 0x1091, LVM_ENABLEGROUPVIEW = 0x109D, LVM_ISGROUPVIEWENABLED = 0x10AF;
inline constexpr int I_GROUPIDCALLBACK = -1, I_GROUPIDNONE = -2;
inline constexpr UINT LVGF_NONE = 0x0, LVGF_HEADER = 0x1, LVGF_FOOTER = 0x2, LVGF_STATE = 0x4, LVGF_ALIGN = 0x8,
                      LVGF_GROUPID = 0x10;
inline constexpr UINT LVGS_NORMAL = 0x0, LVGS_COLLAPSED = 0x1, LVGS_HIDDEN = 0x2, LVGS_COLLAPSIBLE = 0x8;
inline constexpr UINT LVGA_HEADER_LEFT = 0x1, LVGA_HEADER_CENTER = 0x2, LVGA_HEADER_RIGHT = 0x4;
// The header text is UTF-8, as every text of the layer.
struct LVGROUP {
  UINT cbSize = sizeof(LVGROUP);
  UINT mask = 0;
  char *pszHeader = nullptr;
  int cchHeader = 0;
  char *pszFooter = nullptr;
  int cchFooter = 0;
  int iGroupId = 0;
  UINT stateMask = 0, state = 0;
  UINT uAlign = 0;
};
inline constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000;
// With LVS_EX_CHECKBOXES the state image of an item is its check box: 1 unchecked, 2 checked
// (in the state bits 12-15, read and set through LVIS_STATEIMAGEMASK; a click on the box flips it
// and the parent hears LVN_ITEMCHANGED).
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) { return index << 12; }
inline constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
inline constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
inline constexpr int LVCFMT_LEFT = 0x0, LVCFMT_RIGHT = 0x1, LVCFMT_CENTER = 0x2;
inline constexpr int LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;
inline constexpr UINT LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4, LVHT_ONITEM = 0xE;
inline constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2;
inline constexpr WPARAM LVSIL_NORMAL = 0, LVSIL_SMALL = 1;
inline constexpr UINT LVFI_STRING = 0x2, LVFI_PARTIAL = 0x8, LVFI_PARAM = 0x1;
inline constexpr UINT LVN_ITEMCHANGING = 0u - 100u, LVN_ITEMCHANGED = 0u - 101u, LVN_INSERTITEM = 0u - 102u,
                      LVN_DELETEITEM = 0u - 103u, LVN_DELETEALLITEMS = 0u - 104u,
                      LVN_BEGINLABELEDITA = 0u - 105u, LVN_ENDLABELEDITA = 0u - 106u, LVN_COLUMNCLICK = 0u - 108u,
                      LVN_KEYDOWN = 0u - 155u;
inline constexpr UINT LVN_ENDLABELEDIT = LVN_ENDLABELEDITA, LVN_BEGINLABELEDIT = LVN_BEGINLABELEDITA;

struct LVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0, stateMask = 0;
  char *pszText = nullptr; // UTF-8
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
  int iIndent = 0;
  int iGroupId = 0; // LVIF_GROUPID
};
struct LVCOLUMN {
  UINT mask = 0;
  int fmt = 0;
  int cx = 0;
  char *pszText = nullptr;
  int cchTextMax = 0;
  int iSubItem = 0;
};
struct LVHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  int iItem = -1;
  int iSubItem = 0;
};
struct LVFINDINFO {
  UINT flags = 0;
  const char *psz = nullptr;
  LPARAM lParam = 0;
};
// LVN_ITEMCHANGED, LVN_INSERTITEM, LVN_DELETEITEM, LVN_DELETEALLITEMS, LVN_COLUMNCLICK.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0, uOldState = 0, uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};
// LVN_BEGINLABELEDIT (answer nonzero to refuse the edit) and LVN_ENDLABELEDIT: item.iItem, its
// lParam and, at the end, item.pszText, null when the edit was cancelled.
struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

// ---------------------------------------------------------------------------------------------
// Tree view ("SysTreeView32"). Item handles are numbers never reused.
inline constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
                       TVS_SHOWSELALWAYS = 0x20, TVS_SINGLEEXPAND = 0x400, TVS_FULLROWSELECT = 0x1000;
inline constexpr UINT TVM_INSERTITEMA = 0x1100, TVM_DELETEITEM = 0x1101, TVM_EXPAND = 0x1102,
                      TVM_GETITEMRECT = 0x1104, TVM_GETCOUNT = 0x1105, TVM_SETIMAGELIST = 0x1109,
                      TVM_GETNEXTITEM = 0x110A, TVM_SELECTITEM = 0x110B, TVM_GETITEMA = 0x110C,
                      TVM_SETITEMA = 0x110D, TVM_HITTEST = 0x1111, TVM_SORTCHILDREN = 0x1113,
                      TVM_ENSUREVISIBLE = 0x1114;
inline constexpr UINT TVM_INSERTITEM = TVM_INSERTITEMA, TVM_GETITEM = TVM_GETITEMA, TVM_SETITEM = TVM_SETITEMA;
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFD));
inline constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
                      TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
inline constexpr UINT TVIS_SELECTED = 0x2, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20;
inline constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
                      TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7,
                      TVGN_DROPHILITE = 0x8, TVGN_CARET = 0x9;
inline constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
inline constexpr UINT TVC_UNKNOWN = 0x0, TVC_BYMOUSE = 0x1, TVC_BYKEYBOARD = 0x2;
inline constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEM = 0x46,
                      TVHT_ONITEMBUTTON = 0x10;
inline constexpr UINT TVN_SELCHANGINGA = 0u - 401u, TVN_SELCHANGEDA = 0u - 402u, TVN_ITEMEXPANDINGA = 0u - 405u,
                      TVN_ITEMEXPANDEDA = 0u - 406u, TVN_DELETEITEMA = 0u - 409u, TVN_KEYDOWN = 0u - 412u;
inline constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGA, TVN_SELCHANGED = TVN_SELCHANGEDA,
                      TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDA,
                      TVN_DELETEITEM = TVN_DELETEITEMA;

struct TVITEM {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0, stateMask = 0;
  char *pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0, iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};
struct TVINSERTSTRUCT {
  HTREEITEM hParent = nullptr; // null or TVI_ROOT: a top item
  HTREEITEM hInsertAfter = nullptr; // TVI_FIRST, TVI_LAST, TVI_SORT or a sibling
  TVITEM item;
};
struct TVHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};
// TVN_KEYDOWN: every key pressed in the tree, as its virtual-key code, before the tree acts on it.
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};
// TVN_SELCHANGING/ED, TVN_ITEMEXPANDING/ED, TVN_DELETEITEM (itemOld).
struct NMTREEVIEW {
  NMHDR hdr;
  UINT action = 0;
  TVITEM itemOld, itemNew;
  POINT ptDrag;
};

// ---------------------------------------------------------------------------------------------
// Tab control ("SysTabControl32").
inline constexpr DWORD TCS_HOTTRACK = 0x40, TCS_BUTTONS = 0x100, TCS_MULTILINE = 0x200, TCS_FOCUSNEVER = 0x8000;
inline constexpr UINT TCM_GETIMAGELIST = 0x1302, TCM_SETIMAGELIST = 0x1303, TCM_GETITEMCOUNT = 0x1304,
                      TCM_GETITEMA = 0x1305, TCM_SETITEMA = 0x1306, TCM_INSERTITEMA = 0x1307,
                      TCM_DELETEITEM = 0x1308, TCM_DELETEALLITEMS = 0x1309, TCM_GETITEMRECT = 0x130A,
                      TCM_GETCURSEL = 0x130B, TCM_SETCURSEL = 0x130C, TCM_HITTEST = 0x130D,
                      TCM_ADJUSTRECT = 0x1328, TCM_GETROWCOUNT = 0x132C, TCM_GETCURFOCUS = 0x132F;
inline constexpr UINT TCM_GETITEM = TCM_GETITEMA, TCM_SETITEM = TCM_SETITEMA, TCM_INSERTITEM = TCM_INSERTITEMA;
inline constexpr UINT TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_PARAM = 0x8, TCIF_STATE = 0x10;
inline constexpr UINT TCHT_NOWHERE = 0x1, TCHT_ONITEMICON = 0x2, TCHT_ONITEMLABEL = 0x4, TCHT_ONITEM = 0x6;
inline constexpr UINT TCN_KEYDOWN = 0u - 550u, TCN_SELCHANGE = 0u - 551u, TCN_SELCHANGING = 0u - 552u;
struct TCITEM {
  UINT mask = 0;
  DWORD dwState = 0, dwStateMask = 0;
  char *pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};
struct TCHITTESTINFO {
  POINT pt;
  UINT flags = 0;
};

// ---------------------------------------------------------------------------------------------
// Toolbar ("ToolbarWindow32"). Buttons send WM_COMMAND (command id, 0, toolbar) to the parent.
// A drop-down button (BTNS_DROPDOWN without TBSTYLE_EX_DRAWDDARROWS, or BTNS_WHOLEDROPDOWN) sends
// no WM_COMMAND: a click on it sends WM_NOTIFY TBN_DROPDOWN to the parent with an NMTOOLBAR whose
// iItem is the command id and rcButton the button's rectangle in the toolbar's client
// coordinates; the parent shows its menu there and answers TBDDRET_DEFAULT.
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x100, TBSTYLE_WRAPABLE = 0x200, TBSTYLE_FLAT = 0x800,
                       TBSTYLE_LIST = 0x1000;
inline constexpr BYTE BTNS_BUTTON = 0x0, BTNS_SEP = 0x1, BTNS_CHECK = 0x2, BTNS_GROUP = 0x4, BTNS_CHECKGROUP = 0x6,
                      BTNS_DROPDOWN = 0x8, BTNS_AUTOSIZE = 0x10, BTNS_NOPREFIX = 0x20, BTNS_SHOWTEXT = 0x40,
                      BTNS_WHOLEDROPDOWN = 0x80;
inline constexpr UINT TBN_DROPDOWN = 0u - 710u;
inline constexpr LRESULT TBDDRET_DEFAULT = 0, TBDDRET_NODEFAULT = 1, TBDDRET_TREATPRESSED = 2;
inline constexpr BYTE TBSTATE_CHECKED = 0x1, TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8;
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1, TB_CHECKBUTTON = WM_USER + 2, TB_PRESSBUTTON = WM_USER + 3,
                      TB_HIDEBUTTON = WM_USER + 4, TB_ISBUTTONENABLED = WM_USER + 9,
                      TB_ISBUTTONCHECKED = WM_USER + 10, TB_SETSTATE = WM_USER + 17, TB_GETSTATE = WM_USER + 18,
                      TB_ADDBUTTONSA = WM_USER + 20, TB_INSERTBUTTONA = WM_USER + 21, TB_DELETEBUTTON = WM_USER + 22,
                      TB_GETBUTTON = WM_USER + 23, TB_BUTTONCOUNT = WM_USER + 24, TB_COMMANDTOINDEX = WM_USER + 25,
                      TB_ADDSTRINGA = WM_USER + 28, TB_GETITEMRECT = WM_USER + 29, TB_BUTTONSTRUCTSIZE = WM_USER + 30,
                      TB_SETBUTTONSIZE = WM_USER + 31, TB_SETBITMAPSIZE = WM_USER + 32, TB_AUTOSIZE = WM_USER + 33,
                      TB_SETIMAGELIST = WM_USER + 48, TB_GETIMAGELIST = WM_USER + 49, TB_GETBUTTONSIZE = WM_USER + 58,
                      TB_GETBUTTONTEXTA = WM_USER + 45;
inline constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSA, TB_INSERTBUTTON = TB_INSERTBUTTONA, TB_ADDSTRING = TB_ADDSTRINGA;
struct TBBUTTON {
  int iBitmap = 0;
  int idCommand = 0;
  BYTE fsState = 0;
  BYTE fsStyle = 0;
  BYTE bReserved[6] = {};
  uintptr_t dwData = 0;
  intptr_t iString = 0; // index of a string added with TB_ADDSTRING, or a text pointer
};
// TBN_DROPDOWN.
struct NMTOOLBAR {
  NMHDR hdr;
  int iItem = 0; // the command id
  TBBUTTON tbButton;
  int cchText = 0;
  char *pszText = nullptr;
  RECT rcButton;
};

// ---------------------------------------------------------------------------------------------
// Rebar ("ReBarWindow32"): bands holding child windows, in rows. WM_COMMAND and WM_NOTIFY of its
// children go on to its parent.
inline constexpr DWORD RBS_VARHEIGHT = 0x200, RBS_BANDBORDERS = 0x400, RBS_AUTOSIZE = 0x2000;
inline constexpr UINT RBBS_BREAK = 0x1, RBBS_FIXEDSIZE = 0x2, RBBS_CHILDEDGE = 0x4, RBBS_HIDDEN = 0x8,
                      RBBS_FIXEDBMP = 0x20, RBBS_GRIPPERALWAYS = 0x80, RBBS_NOGRIPPER = 0x100;
inline constexpr UINT RBBIM_STYLE = 0x1, RBBIM_COLORS = 0x2, RBBIM_TEXT = 0x4, RBBIM_IMAGE = 0x8,
                      RBBIM_CHILD = 0x10, RBBIM_CHILDSIZE = 0x20, RBBIM_SIZE = 0x40, RBBIM_BACKGROUND = 0x80,
                      RBBIM_ID = 0x100, RBBIM_IDEALSIZE = 0x200, RBBIM_LPARAM = 0x400;
inline constexpr UINT RB_INSERTBANDA = WM_USER + 1, RB_DELETEBAND = WM_USER + 2, RB_GETBARINFO = WM_USER + 3,
                      RB_SETBARINFO = WM_USER + 4, RB_SETBANDINFOA = WM_USER + 6, RB_GETBANDCOUNT = WM_USER + 12,
                      RB_GETROWCOUNT = WM_USER + 13, RB_GETROWHEIGHT = WM_USER + 14, RB_SETBKCOLOR = WM_USER + 19,
                      RB_GETBKCOLOR = WM_USER + 20, RB_GETBARHEIGHT = WM_USER + 27, RB_GETBANDINFOA = WM_USER + 29;
inline constexpr UINT RB_INSERTBAND = RB_INSERTBANDA, RB_SETBANDINFO = RB_SETBANDINFOA, RB_GETBANDINFO = RB_GETBANDINFOA;
inline constexpr UINT RBN_HEIGHTCHANGE = 0u - 831u;
struct REBARINFO {
  UINT cbSize = sizeof(REBARINFO);
  UINT fMask = 0;
  HIMAGELIST himl = nullptr;
};
struct REBARBANDINFO {
  UINT cbSize = sizeof(REBARBANDINFO);
  UINT fMask = 0;
  UINT fStyle = 0;
  COLORREF clrFore = 0, clrBack = 0;
  char *lpText = nullptr;
  UINT cch = 0;
  int iImage = 0;
  HWND hwndChild = nullptr;
  UINT cxMinChild = 0, cyMinChild = 0;
  UINT cx = 0;
  HBITMAP hbmBack = nullptr;
  UINT wID = 0;
  UINT cyChild = 0, cyMaxChild = 0, cyIntegral = 0;
  UINT cxIdeal = 0;
  LPARAM lParam = 0;
  UINT cxHeader = 0;
};

// ---------------------------------------------------------------------------------------------
// Status bar ("msctls_statusbar32"): parts with texts; follows its parent's bottom edge when it
// gets WM_SIZE.
inline constexpr DWORD SBARS_SIZEGRIP = 0x100;
inline constexpr UINT SB_SETTEXTA = WM_USER + 1, SB_GETTEXTA = WM_USER + 2, SB_GETTEXTLENGTHA = WM_USER + 3,
                      SB_SETPARTS = WM_USER + 4, SB_GETPARTS = WM_USER + 6, SB_SETMINHEIGHT = WM_USER + 8,
                      SB_SIMPLE = WM_USER + 9, SB_GETRECT = WM_USER + 10;
inline constexpr UINT SB_SETTEXT = SB_SETTEXTA, SB_GETTEXT = SB_GETTEXTA, SB_GETTEXTLENGTH = SB_GETTEXTLENGTHA;
inline constexpr UINT SBT_NOBORDERS = 0x100, SBT_POPOUT = 0x200, SB_SIMPLEID = 0xFF;

// ---------------------------------------------------------------------------------------------
// Trackbar ("msctls_trackbar32"). The user's moves reach the parent as WM_HSCROLL (WM_VSCROLL with
// TBS_VERT) with a TB_* code, the position and the trackbar; the program's TBM_SETPOS is silent.
inline constexpr DWORD TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_HORZ = 0x0, TBS_TOP = 0x4, TBS_BOTTOM = 0x0,
                       TBS_LEFT = 0x4, TBS_BOTH = 0x8, TBS_NOTICKS = 0x10;
inline constexpr UINT TBM_GETPOS = WM_USER, TBM_GETRANGEMIN = WM_USER + 1, TBM_GETRANGEMAX = WM_USER + 2,
                      TBM_SETTIC = WM_USER + 4, TBM_SETPOS = WM_USER + 5, TBM_SETRANGE = WM_USER + 6,
                      TBM_SETRANGEMIN = WM_USER + 7, TBM_SETRANGEMAX = WM_USER + 8, TBM_CLEARTICS = WM_USER + 9,
                      TBM_GETNUMTICS = WM_USER + 16, TBM_SETTICFREQ = WM_USER + 20, TBM_SETPAGESIZE = WM_USER + 21,
                      TBM_GETPAGESIZE = WM_USER + 22, TBM_SETLINESIZE = WM_USER + 23, TBM_GETLINESIZE = WM_USER + 24,
                      TBM_GETTHUMBRECT = WM_USER + 25, TBM_GETCHANNELRECT = WM_USER + 26;
inline constexpr WORD TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
                      TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;
// The colour the trackbar fills its channel with (CLR_NONE: the desktop's); answers the previous one.
COLORREF SetTrackbarChannelColor(HWND trackbar, COLORREF colour);

// ---------------------------------------------------------------------------------------------
// Up-down ("msctls_updown32"). A press of an arrow asks the parent first (WM_NOTIFY UDN_DELTAPOS;
// a nonzero answer refuses the step), then moves the position and tells it with WM_VSCROLL
// (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION. The default range is 100 (bottom) to 0 (top), so
// the up arrow lowers the position.
inline constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                       UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
inline constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102, UDM_SETPOS = WM_USER + 103,
                      UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105, UDM_GETBUDDY = WM_USER + 106,
                      UDM_SETRANGE32 = WM_USER + 111, UDM_GETRANGE32 = WM_USER + 112, UDM_SETPOS32 = WM_USER + 113,
                      UDM_GETPOS32 = WM_USER + 114;
inline constexpr UINT UDN_DELTAPOS = 0u - 722u;
struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};
// Presses an arrow of an up-down as the user does (tests, the on-screen keypad): up = the arrow
// towards the top (or the right with UDS_HORZ).
void PressUpDownArrow(HWND updown, bool up);

// ---------------------------------------------------------------------------------------------
// Progress bar ("msctls_progress32"): range 0..100 and step 10 by default.
inline constexpr DWORD PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4;
inline constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2, PBM_DELTAPOS = WM_USER + 3,
                      PBM_SETSTEP = WM_USER + 4, PBM_STEPIT = WM_USER + 5, PBM_SETRANGE32 = WM_USER + 6,
                      PBM_GETRANGE = WM_USER + 7, PBM_GETPOS = WM_USER + 8, PBM_SETBARCOLOR = WM_USER + 9,
                      PBM_SETBKCOLOR = CCM_SETBKCOLOR;
struct PBRANGE {
  int iLow = 0, iHigh = 0;
};

// ---------------------------------------------------------------------------------------------
// Scroll bars of scroll-bar controls (SB_CTL) and of windows with WS_HSCROLL / WS_VSCROLL
// (SB_HORZ, SB_VERT). Windows moves none of them by itself: the user's action reaches the owner
// as WM_HSCROLL / WM_VSCROLL with an SB_* code and the thumb stays where the program last put it
// (while the thumb is dragged it follows the mouse; released, it goes back unless the program set
// the position). nMax includes the page: the largest position is nMax - nPage + 1.
inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
int SetScrollInfo(HWND, int bar, const SCROLLINFO *info, bool redraw); // answers the position
bool GetScrollInfo(HWND, int bar, SCROLLINFO *info);
int SetScrollPos(HWND, int bar, int position, bool redraw); // answers the previous position
int GetScrollPos(HWND, int bar);
bool SetScrollRange(HWND, int bar, int minimum, int maximum, bool redraw);
bool GetScrollRange(HWND, int bar, int *minimum, int *maximum);
// Shows or hides a window's scroll bars (SB_HORZ, SB_VERT, SB_BOTH) or a control (SB_CTL). A
// window's visible scroll bars take their room from its client area.
bool ShowScrollBar(HWND, int bar, bool show);
// Acts as the user on a scroll bar (tests): the owner gets the message with `code`; with
// SB_THUMBTRACK / SB_THUMBPOSITION the thumb is at `trackPosition`.
void ScrollBarUserAction(HWND, int bar, WORD code, int trackPosition);

// ---------------------------------------------------------------------------------------------
// Accelerators of a message: the message record and the translation step of a message loop.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// A WM_KEYDOWN / WM_SYSKEYDOWN (virtual-key entries, with the modifiers held now) or WM_CHAR /
// WM_SYSCHAR (character entries) found in the table becomes WM_COMMAND (command, 1, 0) sent to
// `window`, unless the command's item of the window's menu is greyed or disabled, in which case
// nothing is sent; either way the key is taken (nonzero). 0 when no entry matches.
int TranslateAccelerator(HWND window, HACCEL table, const MSG *message);

} // namespace mdlt::win

// Shows a dialog holding each kind of common control, and a frame window with a menu bar, a
// toolbar, window scroll bars and a status bar, as a person would see them, and saves a picture of
// each (not a test).
// Run under a display (Xvfb :95 & then DISPLAY=:95 controls_demo out.png [scheme]); the frame's
// picture goes beside it (out-frame.png). The scheme (1 Blue ... 5 Dark gray) paints the dialog in
// that colour scheme, as the settings loader does.
#include "ColourControls.h"
#include "DialogTemplate.h"
#include "GuiApplication.h"
#include "ListCtrl.h"
#include "TreeCtrl.h"
#include "WinCommCtrl.h"
#include "WinInternal.h"
#include "WinMenu.h"
#include "cDlg.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A strip of coloured squares with a letter, `count` images of `size` pixels.
HBITMAP MakeStrip(int size, int count)
{
  // MakeStrip picks from these with i % 4, so a fifth image would be red again.
  const QColor colours[] = {QColor(200, 60, 60), QColor(60, 150, 60), QColor(60, 90, 200), QColor(220, 170, 40)};
  QImage strip(size * count, size, QImage::Format_RGB32);
  // This must stay equal to the RGB(51, 153, 153) that MakeImages passes as the mask, or the
  // background would show as a solid colour instead of being transparent.
  strip.fill(QColor(51, 153, 153)); // the mask colour
  QPainter p(&strip);
  for (int i = 0; i < count; ++i) {
    // The two pixels left free on each side keep the mask colour and become a transparent margin:
    // a 16-pixel image holds a 12-pixel square.
    p.fillRect(i * size + 2, 2, size - 4, size - 4, colours[i % 4]);
    p.setPen(Qt::white);
    p.drawText(QRect(i * size, 0, size, size), Qt::AlignCenter, QString(QChar('A' + i)));
  }
  return mdlt::win::detail::CreateBitmapFromImage(strip);
}

HIMAGELIST MakeImages(int size, int count)
{
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count, 1);
  // One call adds all the images, because the list cuts the strip by its own image width: 64
  // pixels at size 16 make four images.
  ImageList_AddMasked(list, MakeStrip(size, count), RGB(51, 153, 153));
  return list;
}

// Inserts the item with the name as its label, then fills columns 1 and 2 as subitems. The columns
// must already exist in a report view; the icon view passes empty strings for both.
void AddRow(HWND lv, int row, const char *name, const char *size, const char *kind, int image)
{
  LVITEM item;
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = row;
  // The text field is not const because the same structure also serves for reading text back; an
  // insertion only reads it.
  item.pszText = const_cast<char *>(name);
  item.iImage = image;
  item.lParam = row;
  SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  LVITEM sub;
  // LVM_SETITEMTEXT takes the row from wParam and needs only the subitem and the text here, so
  // neither mask nor iItem is set.
  sub.iSubItem = 1;
  sub.pszText = const_cast<char *>(size);
  SendMessage(lv, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
  sub.iSubItem = 2;
  sub.pszText = const_cast<char *>(kind);
  SendMessage(lv, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
}

// Returns the new node's handle, which the caller passes as the parent of the next level. TVI_LAST
// keeps siblings in the order of the calls.
HTREEITEM AddNode(HWND tv, HTREEITEM parent, const char *text)
{
  TVINSERTSTRUCT in;
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT;
  in.item.pszText = const_cast<char *>(text);
  return reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
}

// A toolbar of three buttons in a rebar along the top of `parent`.
void AddToolbar(HWND parent, HIMAGELIST images)
{
  // MakeFrame finds the rebar again by its id 900 to measure its height, so the two numbers must
  // agree.
  HWND rebar = CreateWindowEx(WS_EX_TOOLWINDOW, REBARCLASSNAME, "",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_AUTOSIZE | RBS_VARHEIGHT |
                                  CCS_NODIVIDER,
                              0, 0, 32, 32, parent, 900, nullptr);
  // Created without WS_VISIBLE and shown only once it has its images, buttons and size.
  HWND bar = CreateWindowEx(WS_EX_TOPMOST, TOOLBARCLASSNAME, "", WS_CHILD | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_TOP, 0, 0,
                            10, 10, rebar, 901, nullptr);
  SendMessage(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  // The strings are separated by zeros and the list ends at a double zero: the last \0 written
  // here plus the literal's own terminator. They get the indexes 0 to 2 that iString uses below.
  SendMessage(bar, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Ouvrir\0Enregistrer\0Grille\0"));
  TBBUTTON buttons[3];
  for (int i = 0; i < 3; ++i) {
    buttons[i].iBitmap = i;
    // 40001 and 40002 are also the ids of the Ouvrir and Enregistrer menu items, so button and
    // menu item send the same command.
    buttons[i].idCommand = 40001 + i;
    // The third button is a check button and starts pressed, so the picture shows that state too.
    buttons[i].fsState = TBSTATE_ENABLED | (i == 2 ? TBSTATE_CHECKED : 0);
    buttons[i].fsStyle = static_cast<BYTE>(BTNS_SHOWTEXT | (i == 2 ? BTNS_CHECK : 0));
    buttons[i].iString = i;
  }
  SendMessage(bar, TB_ADDBUTTONS, 3, reinterpret_cast<LPARAM>(buttons));
  SendMessage(bar, TB_AUTOSIZE, 0, 0);
  ShowWindow(bar, SW_SHOW);
  RECT size;
  // Measured after TB_AUTOSIZE, so that the band's minimum size is that of the finished toolbar.
  GetClientRect(bar, &size);
  REBARBANDINFO band;
  band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE;
  band.fStyle = RBBS_CHILDEDGE | RBBS_FIXEDBMP;
  band.hwndChild = bar;
  band.cxMinChild = static_cast<UINT>(size.right);
  band.cyMinChild = static_cast<UINT>(size.bottom);
  // Index -1 appends the band at the end.
  SendMessage(rebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
}

HWND AddStatusBar(HWND parent)
{
  HWND status = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 10, 10, parent, 902,
                               nullptr);
  // Right edges of the parts, not widths: 0 to 120, 120 to 240, and -1 runs the last part to the
  // window's right border.
  const int rights[] = {120, 240, -1};
  SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights));
  SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("X: 120,50"));
  SendMessage(status, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Y: 80,00"));
  SendMessage(status, SB_SETTEXT, 2, reinterpret_cast<LPARAM>("Prêt"));
  return status;
}

// These ids tie the items written by DialogWords to the GetDlgItem calls in OnInitDialog. They run
// from 101 to 112, clear of the ids 900 to 903 used for the bars and the frame's view.
enum {
  kReport = 101, kIcons, kTree, kTabs, kTrack, kEdit, kUpDown, kProgress, kSwatch, kScroll, kCombo, kLabel
};

class cControlsDlg : public cDlg {
public:
  bool OnInitDialog(HWND) override
  {
    // The lists come first because the toolbar, the report and the icon view all take their images
    // from them.
    smallImages = MakeImages(16, 4);
    bigImages = MakeImages(32, 4);
    AddToolbar(hWnd, smallImages);
    AddStatusBar(hWnd);

    HWND report = GetDlgItem(hWnd, kReport);
    cListCtrl list;
    // The wrapper is a local that only borrows the handle for a few calls; it does not subclass
    // the control, unlike trackColour and swatch below.
    list.hWnd = report;
    list.InsertColumn(0, "Nom", 90);
    list.InsertColumn(1, "Taille", -55);
    list.InsertColumn(2, "Genre", 70);
    SendMessage(report, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(smallImages));
    // A zero mask in wParam applies all the style bits given in lParam.
    SendMessage(report, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    AddRow(report, 0, "Salon.320", "1 204 Ko", "Projet", 0);
    AddRow(report, 1, "Cuisine.320", "860 Ko", "Projet", 1);
    AddRow(report, 2, "Mur.lua", "4 Ko", "Script", 2);
    AddRow(report, 3, "Chaise.obj", "212 Ko", "Objet", 3);
    list.SelectItem(1, false);

    HWND icons = GetDlgItem(hWnd, kIcons);
    SendMessage(icons, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(bigImages));
    AddRow(icons, 0, "Table", "", "", 0);
    AddRow(icons, 1, "Lampe", "", "", 1);
    AddRow(icons, 2, "Fenêtre", "", "", 2);

    HWND tree = GetDlgItem(hWnd, kTree);
    HTREEITEM scripts = AddNode(tree, TVI_ROOT, "Scripts");
    AddNode(tree, scripts, "Mur.lua");
    HTREEITEM tools = AddNode(tree, scripts, "Outils");
    AddNode(tree, tools, "Escalier.lua");
    HTREEITEM textures = AddNode(tree, TVI_ROOT, "Textures");
    AddNode(tree, textures, "Bois");
    AddNode(tree, textures, "Pierre");
    cTreeCtrl treeWrapper;
    treeWrapper.hWnd = tree;
    // Expansion has to wait until the children are in, as an empty node has nothing to open. Only
    // the Scripts branch is passed, so the picture also shows Textures closed.
    treeWrapper.ExpandAll(scripts, TVE_EXPAND);
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(tools));

    HWND tabs = GetDlgItem(hWnd, kTabs);
    for (const char *name : {"3D", "Plan", "Notes"}) {
      TCITEM item;
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<char *>(name);
      // The current count is the index for the new tab, so each one goes to the end: 0, 1, then 2.
      SendMessage(tabs, TCM_INSERTITEM, static_cast<WPARAM>(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0)),
                  reinterpret_cast<LPARAM>(&item));
    }
    SendMessage(tabs, TCM_SETCURSEL, 1, 0);

    HWND track = GetDlgItem(hWnd, kTrack);
    SendMessage(track, TBM_SETRANGEMAX, 0, 1000);
    SendMessage(track, TBM_SETTICFREQ, 200, 0);
    // The 1 in wParam asks for a redraw at the new position; 650 lies between the ticks at 600 and
    // 800.
    SendMessage(track, TBM_SETPOS, 1, 650);
    trackColour.Subclass(track);
    trackColour.SetColor(RGB(230, 120, 30));

    SendMessage(GetDlgItem(hWnd, kUpDown), UDM_SETRANGE32, 1, 99);
    // The edit field gets no text of its own: the up-down control writes 12 into it as its buddy.
    SendMessage(GetDlgItem(hWnd, kUpDown), UDM_SETPOS32, 0, 12);
    SendMessage(GetDlgItem(hWnd, kProgress), PBM_SETPOS, 60, 0);
    swatch.Subclass(GetDlgItem(hWnd, kSwatch));
    swatch.SetColor(RGB(40, 110, 190), true);

    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 99;
    info.nPage = 20;
    info.nPos = 30;
    // With a page of 20 the thumb can reach 99 - 20 + 1 = 80 at most, so position 30 leaves free
    // track on both sides.
    SetScrollInfo(GetDlgItem(hWnd, kScroll), SB_CTL, &info, true);

    HWND combo = GetDlgItem(hWnd, kCombo);
    for (const char *t : {"Brique", "Béton", "Plâtre"})
      SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // The combo box is not sorted, so index 1 is the second string added, "Béton".
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    return true;
  }
  HIMAGELIST smallImages = nullptr, bigImages = nullptr;
  // Members rather than locals of OnInitDialog, because a subclassing object must outlive that
  // call and keep handling its control's messages while the dialog is open.
  cTrackBarClr trackColour;
  cStaticClr swatch;
};

// Builds the template in memory, in dialog units that scale with the font. The controls start at y
// = 26 and end at 174 of 200, which leaves room for the toolbar and status bar that OnInitDialog
// adds at run time.
std::vector<uint16_t> DialogWords()
{
  cDialogTemplateWriter w;
  w.Begin(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE | DS_CENTER, 0, "Contrôles communs", 0, 0, 332,
          200, 8);
  w.AddItem(WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 0, "", 0, WC_LISTVIEW, 6, 26, 156, 62, kReport);
  w.AddItem(WS_BORDER | WS_TABSTOP | LVS_ICON, 0, "", 0, WC_LISTVIEW, 6, 92, 156, 52, kIcons);
  w.AddItem(WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, "", 0, WC_TREEVIEW, 168, 26,
            62, 118, kTree);
  w.AddItem(WS_TABSTOP, 0, "", 0, WC_TABCONTROL, 236, 26, 90, 44, kTabs);
  w.AddItem(WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP, 0, "", 0, TRACKBAR_CLASS, 236, 74, 90, 22, kTrack);
  w.AddItem(WS_BORDER | WS_TABSTOP, 0, "", ATOM_EDIT, "", 236, 100, 40, 12, kEdit);
  // Must directly follow the edit field: UDS_AUTOBUDDY takes the preceding window as the buddy, so
  // an item put between them would receive the number instead.
  w.AddItem(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0, "", 0, UPDOWN_CLASS, 276, 100, 10, 12,
            kUpDown);
  w.AddItem(0, WS_EX_STATICEDGE, "", ATOM_STATIC, "", 286, 100, 40, 12, kSwatch);
  w.AddItem(0, 0, "", 0, PROGRESS_CLASS, 236, 118, 90, 9, kProgress);
  w.AddItem(0, 0, "Matériau", ATOM_STATIC, "", 236, 131, 90, 9, kLabel);
  // For a drop-down combo box the height of 60 includes the opened list; the closed field is
  // lower.
  w.AddItem(WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, "", ATOM_COMBOBOX, "", 236, 141, 90, 60, kCombo);
  w.AddItem(SBS_HORZ, 0, "", ATOM_SCROLLBAR, "", 6, 148, 156, 10, kScroll);
  w.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "OK", ATOM_BUTTON, "", 276, 160, 50, 14, IDOK);
  return w.Words();
}

// The frame: a menu bar, a toolbar, a view with its own scroll bars and a status bar.
LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  // A status bar and a rebar fit themselves to their parent only when they get a WM_SIZE, so the
  // frame passes its own on. The view shares this procedure but has no such children, so its
  // messages just take the default path.
  if (m == WM_SIZE)
    for (HWND child : GetChildWindows(h))
      if (GetClassNameString(child) == STATUSCLASSNAME || GetClassNameString(child) == REBARCLASSNAME)
        SendMessage(child, WM_SIZE, w, l);
  return DefWindowProc(h, m, w, l);
}

HWND MakeFrame(HIMAGELIST images)
{
  RegisterWindowClass("ControlsDemoFrame", &FrameProc);
  HWND frame = CreateWindowEx(0, "ControlsDemoFrame", "Modelith - [Salon.320]", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60,
                              560, 380, nullptr, 0, nullptr);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 40001, "&Ouvrir...\tCtrl+O");
  AppendMenu(file, MF_STRING, 40002, "&Enregistrer\tCtrl+S");
  // With MF_POPUP the id argument carries the submenu's handle. The bar then owns the submenu, and
  // both go when the frame is destroyed.
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&Fichier");
  for (const char *title : {"&Edition", "&Affichage", "&Outils", "&Aide"})
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(CreatePopupMenu()), title);
  SetMenu(frame, bar);
  AddToolbar(frame, images);
  RECT client;
  // Read after SetMenu, because the menu bar takes its height from the client area.
  GetClientRect(frame, &client);
  RECT rebar;
  GetWindowRect(GetDlgItem(frame, 900), &rebar);
  HWND status = AddStatusBar(frame);
  RECT statusRect;
  GetWindowRect(status, &statusRect);
  const int top = rebar.bottom - rebar.top;
  // Fills what the bars leave: it starts below the rebar and its height is the client height minus
  // both bars. It reuses the frame's class, as the default painting and scroll bars are all it
  // needs.
  HWND view = CreateWindowEx(WS_EX_CLIENTEDGE, "ControlsDemoFrame", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0,
                             top, client.right, client.bottom - top - (statusRect.bottom - statusRect.top), frame, 903,
                             nullptr);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMax = 100;
  info.nPage = 30;
  info.nPos = 50;
  // One structure serves both bars. A page of 30 up to 100 allows positions up to 71, so 50 puts
  // the thumbs past the middle.
  SetScrollInfo(view, SB_HORZ, &info, true);
  SetScrollInfo(view, SB_VERT, &info, true);
  return frame;
}

} // namespace

int main(int argc, char **argv)
{
  // Must exist before the first image list or window, since Qt needs its application object for
  // painting text and for widgets.
  mdlt::cGuiApplication app(argc, argv);
  const std::string out = argc > 1 ? argv[1] : "controls_demo.png";
  // "out.png" becomes "out-frame.png". With no dot in the name rfind gives npos, substr keeps the
  // whole name, and "out" gives the same result.
  const std::string frameOut = out.substr(0, out.rfind('.')) + "-frame.png";
  // atoi answers 0 for text that is not a number, which selects no scheme and leaves the dialog
  // brush alone below.
  ColorScheme = argc > 2 ? std::atoi(argv[2]) : 0;
  ApplyColorScheme();
  if (ColorScheme >= 1 && ColorScheme <= 5)
    ReplaceDialogBrush(SchemeDialogColor);
  bool saved = false, frameSaved = false;
  HIMAGELIST frameImages = MakeImages(16, 4);
  HWND frame = MakeFrame(frameImages);
  // The frame's picture before the dialog disables it.
  QApplication::processEvents();
  frameSaved = SaveWindowImage(frame, frameOut);
  // Queued before the dialog opens because DoModalIndirect blocks: the task runs from the dialog's
  // own loop, when its window exists. Capturing by reference works since saved and out outlive
  // that loop.
  RunLater([&] {
    // Lets pending paint events run first, so the picture shows the finished controls.
    QApplication::processEvents();
    for (HWND h : GetTopLevelWindows())
      if (GetClassNameString(h) == "#32770" && IsWindowVisible(h)) {
        saved = SaveWindowImage(h, out);
        // Acts as a click on OK and so ends the modal loop; without it the program would wait for
        // a person.
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
  });
  cControlsDlg dialog;
  const intptr_t result = dialog.DoModalIndirect(DialogWords(), frame);
  std::printf("dialog %s; pictures: %s %s, %s %s\n", result == 1 ? "confirmed" : "not confirmed", out.c_str(),
              saved ? "saved" : "NOT saved", frameOut.c_str(), frameSaved ? "saved" : "NOT saved");
  DestroyWindow(frame);
  // The exit code depends on the two pictures only; how the dialog ended is just printed.
  return saved && frameSaved ? 0 : 1;
}

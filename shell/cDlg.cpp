// The dialog base and the operations dialogs share.
#include "cDlg.h"

#include <algorithm>
#include <cmath>

#include "FeetInches.h"
#include "MessageLoop.h"
#include "ResIni.h"
#include "ShellResources.h"
#include "cMathParser.h"
#include "cRegistry.h"

#include "DialogTemplate.h"
#include "ResourceCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Creates dialogs from templates, answers their common messages, and moves numbers, texts and
// positions between controls, variables and the registry. The creating methods go through
// CreateBound, which publishes the object in WinMapCreating before its window exists;
// WM_INITDIALOG then translates the texts and runs OnInitDialog, and colour messages are answered
// in DefProc. The globals are shared between dialogs: FeetInchMode decides how lengths are written
// and read back, and DialogBrush is what DefProc paints with. ApplyColorScheme copies the colours
// of ColorScheme into the Scheme variables, while the brush changes separately through
// ReplaceDialogBrush.
int ColorScheme = 0;
COLORREF SchemeFaceColor = 0, SchemeDialogColor = 0, SchemeGradientTopColor = 0, SchemeAltFaceColor = 0,
         SchemeLightColor = 0, SchemeShadowColor = 0;
COLORREF DialogBrushColor = 0;
HBRUSH DialogBrush = nullptr;
// SetDlgLength and TypedNumber both look at this at the time of the call, so a change while a
// field is on show makes its old text be read by the new rule.
bool FeetInchMode = false;

namespace {

HWND OwnerOrMain(HWND owner) { return owner ? owner : MessageLoopState().mainWindow; }

// Publishes `dialog` as the window being created for the one call `create(parent)`, which builds
// the window through WndProcCommon; answers what that call answers.
template <class Create> auto CreateBound(cDlg &dialog, HWND owner, Create create)
{
  // Handles left from an earlier run are dropped, so the same object can be shown again.
  dialog.hWnd = nullptr;
  dialog.savedProc = nullptr;
  dialog.hParent = OwnerOrMain(owner);
  // Must be set before create() runs, because messages already arrive while the window is being
  // built.
  WinMapCreating = &dialog;
  const auto result = create(dialog.hParent);
  // Cleared only while it still names this dialog, so that a publication made by another creation
  // in the meantime is not wiped.
  if (WinMapCreating == &dialog)
    WinMapCreating = nullptr; // nothing was created
  return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creating and routing

intptr_t cDlg::DoModal(int resourceId, HWND owner)
{
  EnsureShellResources();
  return CreateBound(*this, owner, [&](HWND parent) { return DialogBoxParam(resourceId, parent, &WndProcCommon, 0); });
}

HWND cDlg::CreateModeless(int resourceId, HWND owner)
{
  EnsureShellResources();
  return CreateBound(*this, owner,
                     [&](HWND parent) { return CreateDialogParam(resourceId, parent, &WndProcCommon, 0); });
}

// The template is already in memory, so the shell resources are not loaded first. `words` has to
// stay unchanged until the modal call returns.
intptr_t cDlg::DoModalIndirect(const std::vector<uint16_t> &words, HWND owner)
{
  return CreateBound(*this, owner, [&](HWND parent) {
    return DialogBoxIndirectParam(words.data(), words.size(), parent, &WndProcCommon, 0);
  });
}

bool cDlg::OnCommand(int id, int, HWND)
{
  if (id == IDOK || id == IDYES) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL || id == IDCLOSE) {
    OnCancel();
    return true;
  }
  return false;
}

bool cDlg::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
  if (message != WM_INITDIALOG)
    return false;
  {
    // The scope closes before OnInitDialog, so the lookup is shared by the translation alone.
    // Translating first also means that texts written by OnInitDialog are left as it wrote them.
    const cResIniRun run; // whether the resource file is there is looked up once for the dialog
    if (ResIniReady())
      ResIniTranslateDialog(hWnd, nullptr);
  }
  return OnInitDialog(reinterpret_cast<HWND>(wParam));
}

LRESULT cDlg::DefProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  // The low four bits of a WM_SYSCOMMAND wParam belong to the system, so they are masked off
  // before comparing.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CONTEXTHELP) {
    const int help = GetHelpId();
    // A negative id sends no WM_HELP, yet the command still counts as handled and goes no further.
    if (help >= 0) {
      HELPINFO info;
      info.cbSize = 40;
      info.iContextType = help > 0 ? HELPINFO_MENUITEM : HELPINFO_WINDOW;
      info.iCtrlId = help > 0 ? help : 0;
      SendMessage(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }
    return 1;
  }
  const HDC dc = reinterpret_cast<HDC>(wParam);
  switch (message) {
  case WM_CTLCOLOREDIT:
    if (HBRUSH brush = GetCtlBrush(dc, reinterpret_cast<HWND>(lParam)))
      return reinterpret_cast<LRESULT>(brush);
    break;
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
    if (DialogBrush) {
      SetWindowLongPtr(hWnd, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(DialogBrush));
      return reinterpret_cast<LRESULT>(DialogBrush);
    }
    break;
  case WM_CTLCOLORSTATIC:
    // The control's own brush goes first; the shared dialog brush is the fallback for statics,
    // which edits do not have.
    if (HBRUSH brush = GetCtlBrush(dc, reinterpret_cast<HWND>(lParam)))
      return reinterpret_cast<LRESULT>(brush);
    if (DialogBrush) {
      // The text background has to match the brush, or the label would show its letters on boxes
      // of another colour.
      SetBkColor(dc, DialogBrushColor);
      return reinterpret_cast<LRESULT>(DialogBrush);
    }
    break;
  default: break; // list boxes and buttons keep the system colours
  }
  if (savedProc)
    return CallWindowProc(savedProc, hWnd, message, wParam, lParam);
  return 0;
}

void cDlg::EndDialog(intptr_t result) { mdlt::win::EndDialog(hWnd, result); }

void cDlgModeless::OnActivate(int state, HWND, bool)
{
  // Deactivation clears the entry whoever holds it, so when activation passes between two modeless
  // dialogs the old one's message has to come before the new one's.
  MessageLoopState().currentModelessDialog = state != WA_INACTIVE ? hWnd : nullptr;
}

bool cDlgModeless::AddTooltip(HWND tooltip, int id)
{
  HWND control = GetDlgItem(hWnd, id);
  if (!control)
    return false;
  TOOLINFO info;
  // The size stops short of lpReserved, the shorter form of the structure that older common
  // controls accept too.
  info.cbSize = offsetof(TOOLINFO, lpReserved);
  // The tool is named by its window handle instead of a rectangle, and the tooltip watches that
  // control's mouse messages itself, so the dialog need not relay them.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hWnd;
  info.uId = reinterpret_cast<UINT_PTR>(control);
  info.lpszText = LPSTR_TEXTCALLBACK;
  return SendMessage(tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

HWND CreateTooltipWindow()
{
  // A tooltip places and sizes itself each time it shows: no position or size of its own.
  return CreateWindowEx(WS_EX_TOPMOST, "tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOFADE,
                        0, 0, 0, 0, nullptr, 0, nullptr);
}

void cDlgModeless::OnCancel()
{
  // Forgotten before the window goes, so the message loop does not keep the handle of a destroyed
  // window. Another dialog's entry is left alone.
  if (MessageLoopState().currentModelessDialog == hWnd)
    MessageLoopState().currentModelessDialog = nullptr;
  DestroyWindow(hWnd);
}

// ---------------------------------------------------------------------------------------------
// Numbers, lengths and texts

void cDlg::SetDlgNumber(int id, double value, int precision)
{
  char text[128] = "0";
  // Values nearer to zero than 1e-20, and NaN, keep the plain "0"; 0.001 with precision 2 still
  // goes through the format and gives "0.00".
  if (std::fabs(value) >= 1e-20)
    std::snprintf(text, sizeof text, "%-.*f", precision, value);
  SetDlgItemText(hWnd, id, text);
}

void cDlg::SetDlgLength(int id, double length)
{
  if (!FeetInchMode) {
    SetDlgNumber(id, length, 2);
    return;
  }
  SetDlgItemText(hWnd, id, FormatFeetInches(length).c_str());
}

// A value of 12.3456 shown as "12.35" comes back as 12.3456 unless the text was edited. A missing
// control gives `current` too.
double cDlg::ReadModifiedNumber(int id, double current)
{
  HWND control = GetDlgItem(hWnd, id);
  if (!control || SendMessage(control, EM_GETMODIFY, 0, 0) == 0)
    return current;
  return ReadNumberField(control);
}

const char *cDlg::GetItemText(int id, uint8_t maxCount) { return GetText(GetDlgItem(hWnd, id), maxCount); }

std::string cDlg::GetItemTextString(int id, uint8_t maxCount) { return GetTextString(GetDlgItem(hWnd, id), maxCount); }

namespace {
double TypedNumber(HWND control);
} // namespace

double ReadNumberField(HWND control)
{
  const double value = TypedNumber(control);
  // Infinity is brought down to the limit like other large values; NaN is passed on for the caller
  // to test.
  return std::isnan(value) ? value : std::clamp(value, -kMaxFieldValue, kMaxFieldValue);
}

namespace {
// Turns the text into a number in the current mode: an empty field gives 0, and text the parser
// refuses falls back to atof, which gives 0 when no number leads it.
double TypedNumber(HWND control)
{
  // Room for the character in front, 79 typed characters and the closing null.
  char buffer[81] = {};
  // The text goes one character after the start, so a blank (or a '0') can be put before it.
  GetWindowText(control, buffer + 1, 80);
  if (buffer[1] == 0)
    return 0.0;
  for (char *p = buffer + 1; *p; ++p)
    if (*p == ',')
      *p = '.';
  // ",5" has become ".5" by now and is read as "0.5"; "12" is read as " 12".
  buffer[0] = buffer[1] == '.' ? '0' : ' ';
  const char *text = buffer;
  if (FeetInchMode) {
    double centimetres = 0;
    if (ParseFeetInches(text, centimetres))
      return centimetres;
    return std::atof(text);
  }
  cMathParser parser;
  parser.Open();
  double value = 0.0;
  // Evaluate answers true on failure, so the parsed value is the one returned below.
  if (parser.Evaluate(text, &value))
    return std::atof(text); // not an expression: its leading number
  return value;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The stored rectangle, text limits, the size grip, fitting and centring

void cDlg::SaveRestoreWinRect(bool save, bool withSize)
{
  // The key comes from the virtual GetClassName: dialogs that do not override it share one stored
  // rectangle.
  const std::string name = std::string(GetClassName()) + ".WINRECT";
  if (save) {
    // A minimised or maximised window does not have its normal rectangle, so the stored one is
    // kept.
    if (IsIconic(hWnd) || IsZoomed(hWnd))
      return;
    RECT r;
    if (!GetWindowRect(hWnd, &r))
      return;
    int32_t values[4] = {r.left, r.top, r.right, r.bottom};
    RegWriteBinary(name.c_str(), values, sizeof values);
    return;
  }
  int32_t values[4];
  // An entry of any other size than four 32-bit numbers is ignored, and the dialog stays where it
  // is.
  if (RegValueSize(name.c_str()) != static_cast<int>(sizeof values) || !RegReadBinary(name.c_str(), values, sizeof values))
    return;
  if (withSize)
    SetWindowPos(hWnd, nullptr, values[0], values[1], values[2] - values[0], values[3] - values[1],
                 SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOZORDER);
  else
    SetWindowPos(hWnd, nullptr, values[0], values[1], 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
  // The stored place may lie off the present screen; this message has the dialog pulled back onto
  // it.
  SendMessage(hWnd, DM_REPOSITION, 0, 0);
}

// Edits and combo boxes take the limit through different messages, so the window class chooses;
// other classes are left alone.
void cDlg::SetTextLimit(int id, int limit)
{
  HWND control = GetDlgItem(hWnd, id);
  char name[32] = {};
  mdlt::win::GetClassName(control, name, sizeof name);
  if (strcasecmp(name, "EDIT") == 0)
    SendMessage(control, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  else if (strcasecmp(name, "COMBOBOX") == 0)
    SendMessage(control, CB_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

HWND cDlg::CreateSizeGrip()
{
  // Qt's size grip draws itself: the grip needs no painting procedure of its own.
  HWND grip = CreateWindowEx(0, "SCROLLBAR", nullptr,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN, 0, 0,
                             0, 0, hWnd, kSizeGripId, nullptr);
  // Finds the grip by kSizeGripId, so it can only run once the window exists; until then the grip
  // has no size.
  PlaceSizeGrip();
  return grip;
}

namespace {

// The dialog's size grip and its place: the bottom-right corner of the client area, as large as
// the corner between two scroll bars. `grip` is null when the dialog has none.
struct cGripPlace {
  HWND grip = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
};

// With a client area of 400 x 300 and scroll bars 17 wide and high, the grip lands at 383, 283.
cGripPlace SizeGripPlace(HWND dialog)
{
  cGripPlace place;
  place.grip = GetDlgItem(dialog, kSizeGripId);
  if (!place.grip)
    return place;
  RECT c;
  GetClientRect(dialog, &c);
  place.w = GetSystemMetrics(SM_CXVSCROLL);
  place.h = GetSystemMetrics(SM_CYHSCROLL);
  place.x = c.right - place.w;
  place.y = c.bottom - place.h;
  return place;
}

} // namespace

void cDlg::PlaceSizeGrip()
{
  // No flags are passed, so the grip also goes to the bottom of the z-order, behind controls that
  // overlap the corner.
  const cGripPlace p = SizeGripPlace(hWnd);
  if (p.grip)
    SetWindowPos(p.grip, HWND_BOTTOM, p.x, p.y, p.w, p.h, 0);
}

// The place is worked out now from the current client area but applied when the batch ends, so
// call it after the dialog has its new size.
void cDlg::MoveSizeGrip(cMoveWindow &batch)
{
  const cGripPlace p = SizeGripPlace(hWnd);
  if (p.grip)
    batch.Defer(p.grip, nullptr, p.x, p.y, p.w, p.h,
                SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
}

HBITMAP cDlg::SetButtonBitmap(int id, int bitmapId)
{
  // Looked up before loading, so no bitmap is created without a button to hold it.
  HWND button = GetDlgItem(hWnd, id);
  if (!button)
    return nullptr;
  HBITMAP bitmap = LoadBitmap(bitmapId);
  if (!bitmap)
    return nullptr;
  FloodFillBitmap(bitmap, 0, 0, GetSysColor(COLOR_BTNFACE));
  SendMessage(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  return bitmap;
}

void cDlg::FitToControls(int margin, bool everyControl)
{
  int right = 0, bottom = 0;
  for (HWND c : GetChildWindows(hWnd)) {
    // Controls with id 0 do not count. The style bit is tested because it tells what the control
    // itself asks for even while the dialog is still hidden.
    if (GetDlgCtrlID(c) == 0 || (!everyControl && !(GetWindowLongPtr(c, GWL_STYLE) & WS_VISIBLE)))
      continue;
    RECT r;
    GetWindowRect(c, &r);
    right = std::max(right, static_cast<int>(r.right));
    bottom = std::max(bottom, static_cast<int>(r.bottom));
  }
  RECT w, c;
  GetWindowRect(hWnd, &w);
  GetClientRect(hWnd, &c);
  const int frameX = (w.right - w.left) - c.right;
  // The caption is taken out because the distance from the window's top to the lowest control
  // already contains it.
  const int frameY = (w.bottom - w.top) - c.bottom - GetSystemMetrics(SM_CYCAPTION);
  const int mx = margin < 0 ? GetSystemMetrics(SM_CXVSCROLL) : margin;
  const int my = margin < 0 ? GetSystemMetrics(SM_CYVSCROLL) : margin;
  // The left and top frame are inside the measured distances, so half the frame is added for the
  // other side. With margin 10 and frameX 16, controls reaching 400 from the window's left edge
  // give a width of 400 + 8 + 8 = 416; the height gets 6 for its margin.
  MoveWindow(hWnd, w.left, w.top, right - w.left + frameX / 2 + (4 * mx) / 5, bottom - w.top + frameY / 2 + (3 * my) / 5,
             true);
}

void CenterOnParent(cDlg *dialog)
{
  if (!dialog || !dialog->hWnd)
    return;
  RECT p{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (HWND parent = GetParent(dialog->hWnd))
    GetWindowRect(parent, &p);
  RECT d;
  GetWindowRect(dialog->hWnd, &d);
  // Half of the summed edges less the dialog's size: an owner from 100 to 900 and a dialog 300
  // wide give (1000 - 300) / 2 = 350.
  SetWindowPos(dialog->hWnd, nullptr, (p.left + p.right - (d.right - d.left)) / 2,
               (p.top + p.bottom - (d.bottom - d.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
  SendMessage(dialog->hWnd, DM_REPOSITION, 0, 0);
}

// ---------------------------------------------------------------------------------------------

cMoveWindow::~cMoveWindow()
{
  // Moves run in the order they were deferred, so a later one for the same window wins. The
  // windows must still exist at this point.
  for (const cMove &m : moves)
    SetWindowPos(m.window, m.insertAfter, m.x, m.y, m.width, m.height, m.flags);
}

void cMoveWindow::Defer(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
  moves.push_back(cMove{window, insertAfter, x, y, width, height, flags});
}

cSchemeColours SchemeColoursOf(int scheme)
{
  struct cScheme {
    COLORREF face, alt, light, shadow;
  };
  static const cScheme schemes[] = {
      {RGB(200, 209, 224), RGB(181, 192, 213), RGB(240, 243, 247), RGB(123, 142, 174)},
      {RGB(205, 220, 216), RGB(188, 205, 193), RGB(238, 247, 242), RGB(90, 146, 112)},
      {RGB(219, 204, 196), RGB(205, 188, 193), RGB(243, 233, 238), RGB(186, 160, 143)},
      {RGB(196, 196, 196), RGB(180, 180, 180), RGB(224, 224, 224), RGB(144, 144, 144)},
      {RGB(176, 176, 176), RGB(162, 162, 162), RGB(204, 204, 204), RGB(134, 134, 134)},
  };
  // Scheme 1 is the first row; 0 and numbers outside 1 to 5 get the native look.
  if (scheme >= 1 && scheme <= 5) {
    const cScheme &s = schemes[scheme - 1];
    return {s.face, s.face, s.alt, s.light, s.shadow};
  }
  // The native look: the desktop's own button colours.
  const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Here the gradient starts from the highlight colour, while the schemes above use their face
  // colour for it.
  return {face, light, face, light, GetSysColor(COLOR_BTNSHADOW)};
}

void ApplyColorScheme()
{
  const cSchemeColours c = SchemeColoursOf(ColorScheme);
  SchemeFaceColor = SchemeDialogColor = c.face;
  SchemeGradientTopColor = c.gradientTop;
  SchemeAltFaceColor = c.alt;
  SchemeLightColor = c.light;
  SchemeShadowColor = c.shadow;
}

// The old handle is dead after this call, so code should read DialogBrush afresh, as DefProc does
// for each message, and not keep a copy.
void ReplaceDialogBrush(COLORREF colour)
{
  DialogBrushColor = colour;
  if (DialogBrush)
    DeleteObject(DialogBrush);
  DialogBrush = colour == 0 ? nullptr : CreateSolidBrush(colour);
}

RECT ChildRectInParent(HWND parent, HWND child)
{
  RECT r{};
  if (!child || !GetWindowRect(child, &r))
    return RECT{};
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  // A null source window stands for the screen: a child at 210, 170 in a parent whose client area
  // starts at 200, 150 becomes 10, 20.
  MapWindowPoints(nullptr, parent, corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

RECT FillClientArea(HWND window, HDC dc, COLORREF colour)
{
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  return client;
}

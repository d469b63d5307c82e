// The program's own toolbars: generated template, pixel layout, painting of the owner-drawn
// buttons, hover, tooltips, commands to the main window and auto-repeat.
#include "cMyToolBar.h"

#include "MessageFont.h"
#include "ProgramFolder.h"

#include "CaseFold.h"
#include "DialogTemplate.h"
#include "MessageLoop.h"
#include "ResourceCatalogue.h"
#include "WinPaint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds, lays out and paints toolbars made of owner-drawn buttons, and sends their commands to
// the main window. A creation method sets the flags first, because OnInitDialog reads them while
// the dialog is being made to choose layout, size and background. Each button keeps its disabled,
// checked and executing bits in its window user data, which DrawButton turns into a look and
// RunButton consults before acting. The hover handle, the saved button procedure, the tooltip
// buffer and ToolbarCommandIssued are shared by all toolbars. Floating toolbars also repeat a held
// button from a timer.
int KeyRepeatDelay = 0;
int KeyRepeatInterval = 0;
bool ToolbarCommandIssued = false;

namespace {

constexpr int kImageSize = kToolbarImageSize;
// A strip of a few thousand images at most: a larger file is not read.
constexpr uint64_t kMaxStripPixels = 22ull * 22 * 4096;

// The one hover state of every toolbar button.
HWND gHoverButton = nullptr;
WNDPROC gButtonProc = nullptr; // the buttons' own procedure, saved at the first subclass
// The text a tooltip asks for; it lives until the next request.
char gTooltipText[128];

HWND MainWindow() { return MessageLoopState().mainWindow; }

std::string ClassOf(HWND h) { return GetClassNameString(h); }
bool IsButton(HWND h) { return mdlt::EqualsNoCase(ClassOf(h), "BUTTON"); }
bool IsStatic(HWND h) { return mdlt::EqualsNoCase(ClassOf(h), "STATIC"); }

bool IsOwnerDrawButton(HWND h)
{
  // The button type is a number in the low style bits, not a flag, so it is masked out and
  // compared whole.
  return IsButton(h) && (static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK) == BS_OWNERDRAW;
}

// A solid rectangle of one colour (brush made and deleted here).
void Fill(HDC dc, const RECT &r, COLORREF colour)
{
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A frame of `thickness` pixels inside `r`: top and left in `topLeft`, right and bottom in
// `bottomRight`.
void Frame(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight, int thickness)
{
  // Stops early once the rectangle is a single pixel wide or high, so a tiny button never gets an
  // inverted frame.
  for (int k = 0; k < thickness && r.right - r.left > 1 && r.bottom - r.top > 1; ++k) {
    Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
    Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
    Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
}

// The text of a button is an image number when it is a nonzero number or starts with a digit.
bool IsImageText(const std::string &text, int *image)
{
  *image = std::atoi(text.c_str());
  // "0" is image 0 because it starts with a digit, while "Save" also converts to 0 but is drawn as
  // text.
  return *image != 0 || (!text.empty() && text[0] >= '0' && text[0] <= '9');
}

// Every toolbar button: hover highlight, and the focus back to the main window on release unless
// a toolbar command has just moved it.
LRESULT ButtonHoverProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_MOUSEMOVE:
    // A new button lights up only while no other holds the hover, so at most one is highlighted at
    // a time.
    if (!gHoverButton && IsOwnerDrawButton(h) && !(GetWindowLongPtr(h, GWLP_USERDATA) & kButtonDisabled)) {
      gHoverButton = h;
      InvalidateRect(h, nullptr, false);
    }
    break;
  case WM_MOUSELEAVE:
    if (gHoverButton == h) {
      gHoverButton = nullptr;
      InvalidateRect(h, nullptr, false);
    }
    break;
  case WM_LBUTTONUP: {
    // The button's own procedure runs first because it sends the click's WM_COMMAND from inside
    // this call. RunButton sets ToolbarCommandIssued there, so the test below sees it and leaves
    // the focus where the command put it; the flag is then cleared for the next click.
    const LRESULT answer = CallWindowProc(gButtonProc, h, message, wParam, lParam);
    if (!ToolbarCommandIssued && MainWindow())
      SetFocus(MainWindow());
    ToolbarCommandIssued = false;
    return answer;
  }
  case WM_DESTROY:
    // A stale handle left here would keep gHoverButton non-null and stop other buttons from ever
    // lighting up.
    if (gHoverButton == h)
      gHoverButton = nullptr;
    break;
  default: break;
  }
  return CallWindowProc(gButtonProc, h, message, wParam, lParam);
}

// The image list of a finished strip bitmap (deleted here): masked with the toolbar mask colour.
void AddStrip(HIMAGELIST list, HBITMAP strip)
{
  if (!strip)
    return;
  ImageList_AddMasked(list, strip, kToolbarMaskColour);
  // The image list has copied the pixels by now, so the bitmap is no longer needed.
  DeleteObject(strip);
}

cToolbarStripAdder gStripAdder = &AddIconStrip;

} // namespace

// Null restores the default adder, so gStripAdder can be called without a check.
void SetToolbarStripAdder(cToolbarStripAdder adder) { gStripAdder = adder ? adder : &AddIconStrip; }

// ---------------------------------------------------------------------------------------------
// Key repeat

cKeyRepeat KeyRepeatFromSettings(std::optional<int> delaySetting, std::optional<int> speedSetting)
{
  cKeyRepeat r;
  // Settings 0 to 3 give 250, 500, 750 and 1000 ms. A higher speed setting gives a shorter
  // interval: 0 gives 250 ms, 15 gives 75 and 31 gives 30.
  r.delay = delaySetting ? (*delaySetting + 1) * 250 : 400;
  if (!speedSetting)
    r.interval = 150;
  else if (*speedSetting < 1)
    r.interval = 250;
  else if (*speedSetting < 10)
    r.interval = 150;
  else if (*speedSetting < 20)
    r.interval = 75;
  else
    r.interval = 30;
  return r;
}

void ReadKeyRepeat()
{
  int delay = 0, speed = 0;
  const bool haveDelay = SystemParametersInfo(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
  const bool haveSpeed = SystemParametersInfo(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
  const cKeyRepeat r = KeyRepeatFromSettings(haveDelay ? std::optional<int>(delay) : std::nullopt,
                                             haveSpeed ? std::optional<int>(speed) : std::nullopt);
  KeyRepeatDelay = r.delay;
  KeyRepeatInterval = r.interval;
}

int32_t ToolbarProcessClock()
{
  // Wall time: a held button repeats by the time it is held, not by the processor time used.
  using namespace std::chrono;
  // The clock's starting point is arbitrary, so only the difference between two readings means
  // anything.
  return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------------------------------------
// Creation

cMyToolBar::~cMyToolBar()
{
  // Done in this destructor body so that messages sent during the destruction still reach this
  // class's overrides. The hosted window object is owned by the toolbar and deleted after that.
  if (hWnd && IsWindow(hWnd))
    DestroyWindow(hWnd);
  delete hosted;
}

COLORREF cMyToolBar::Background() const
{
  return (flags & kToolbarModeMask) == 3 ? SchemeAltFaceColor : SchemeFaceColor;
}

std::vector<uint16_t> ToolbarTemplate(int flags, const ToolbarButtonEntry *entries)
{
  const int mode = flags & kToolbarModeMask;
  const bool vertical = mode < 2, wide = flags & kToolbarWide;
  cDialogTemplateWriter t;
  const DWORD style = (flags & kToolbarFloating)
                          ? WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CONTEXTHELP | DS_MODALFRAME |
                                DS_SETFONT | DS_NOIDLEMSG | DS_NOFAILCREATE | DS_FIXEDSYS
                          : WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT;
  t.Begin(style, 0, "", 0, 0, 42, 400, 9);
  int16_t x = 0, y = 0;
  // The table ends at the first entry with id 0, and a null table gives a toolbar with no items.
  // An entry with an id but no image is a separator.
  for (const ToolbarButtonEntry *e = entries; e && e->id; ++e) {
    if (e->image) {
      t.AddItem(BS_OWNERDRAW, 0, std::to_string(e->image).c_str(), ATOM_BUTTON, {}, x, y, 18, 18, e->id);
      if (!vertical) {
        x += 18;
      } else if (wide && x == 0) {
        // In a wide vertical toolbar the buttons fill two columns: x goes 0, 18, then back to 0
        // with y 18 lower. A narrow one takes the last branch each time and stays in one column.
        x = 18;
      } else {
        x = 0;
        y += 18;
      }
    } else {
      if (vertical) {
        // A row with only its left button filled is closed first, otherwise the separator would be
        // placed across that button.
        if (wide && x > 0)
          y += 18;
        x = 0;
      } else {
        x += 3;
        y = 0;
      }
      t.AddItem(SS_OWNERDRAW, 0, "", ATOM_STATIC, {}, x, y, vertical ? 36 : 1, vertical ? 1 : 17, kSeparatorId);
      if (vertical)
        y += 18;
      else
        x += 3;
    }
  }
  return t.Words();
}

HWND cMyToolBar::Create(HWND parent, int newFlags, int imageResource, const ToolbarButtonEntry *entries)
{
  flags = newFlags;
  // The same object can be created again, so the list from an earlier creation is freed before its
  // handle is overwritten.
  if (imageList)
    ImageList_Destroy(imageList);
  imageList = ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 0, 1);
  // The strip is composed on the list's background colour: set it first.
  ImageList_SetBkColor(imageList, SchemeDialogColor);
  if (imageResource)
    gStripAdder(imageList, imageResource);

  templateWords = ToolbarTemplate(flags, entries);

  return CreateWindowFrom(templateWords, parent);
}

HWND cMyToolBar::CreateWindowFrom(const std::vector<uint16_t> &words, HWND parent)
{
  hParentFocus = parent ? parent : MainWindow();
  hParent = hParentFocus;
  // Set before the call because the new window receives messages before its handle is returned. It
  // is cleared below only if it still names this object, so a value written meanwhile is left
  // alone.
  WinMapCreating = this;
  HWND made = CreateDialogIndirectParam(words.data(), words.size(), hParentFocus, &WndProcCommon, 0);
  if (WinMapCreating == this)
    WinMapCreating = nullptr;
  return made;
}

HWND cMyToolBar::CreatePanel(int resourceId, HWND parent)
{
  // Must be set before the window is made: OnInitDialog sees it and leaves the panel at the size
  // its resource gives.
  flags = kToolbarKeepSize;
  if (imageList)
    ImageList_Destroy(imageList);
  imageList = ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 0, 1);
  ImageList_SetBkColor(imageList, SchemeDialogColor);
  templateWords.clear();
  HWND made = CreateModeless(resourceId, parent);
  hParentFocus = hParent;
  return made;
}

HWND cMyToolBar::CreateFromFile(const std::vector<uint16_t> &words, HWND parent)
{
  flags = kToolbarWide;
  HWND made = CreateWindowFrom(words, parent);
  if (!made)
    return nullptr;
  char title[255] = {};
  GetWindowText(made, title, sizeof title);
  const std::string name = title;
  // The strip lies in the program folder (a leading '\' is the folder's own separator), or at an
  // absolute path; backslashes separate folders as slashes do.
  std::string relative = name.rfind('\\', 0) == 0 ? name.substr(1) : name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // A title "\bars\a.bmp" becomes "bars/a.bmp" and is looked up below the program folder, while
  // "/x/a.bmp" is used as it stands.
  const std::string path = name.rfind('/', 0) == 0 ? name : ProgramFolder() + "/" + relative;
  if (imageList)
    ImageList_Destroy(imageList);
  imageList = ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 0, 1);
  // A ".PNG" title is drawn over the background where it is transparent; a strip file's mask
  // colour is transparent either way. A missing file leaves the list empty.
  if (name.size() >= 4 && mdlt::FoldCase(name).find(".png") != std::string::npos)
    AddStrip(imageList, LoadBitmapFile(path, kMaxStripPixels, Background()));
  else
    AddStrip(imageList, LoadBitmapFile(path, kMaxStripPixels));
  ImageList_SetBkColor(imageList, Background());
  return made;
}

// ---------------------------------------------------------------------------------------------
// Layout

bool cMyToolBar::OnCreate(CREATESTRUCT *)
{
  if (MessageFont)
    SendMessage(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont), 0);
  return true;
}

bool cMyToolBar::OnInitDialog(HWND)
{
  // The dialog manager makes no WM_CREATE of its own: the font is set here.
  OnCreate(nullptr);
  // The toolbar paints its controls' backgrounds with a brush of its own colour (the shared dialog
  // brush stays as it is: other dialogs keep their colour).
  if (ownBrush)
    DeleteObject(ownBrush);
  ownBrush = CreateSolidBrush(Background());

  const std::vector<HWND> children = GetChildWindows(hWnd);
  const int mode = flags & kToolbarModeMask;
  // Only horizontal toolbars that begin with a button are laid out in pixels here; others keep the
  // positions from their template.
  if (mode >= 2 && !children.empty() && IsButton(children.front())) {
    cMoveWindow batch;
    int x = 2;
    for (HWND child : children) {
      if (IsButton(child)) {
        const int id = GetDlgCtrlID(child);
        const int width = (id == 40047 || id == 40156) ? 16 : 28;
        batch.Defer(child, nullptr, x, 2, width, 28, SWP_NOZORDER);
        x += width;
      } else {
        batch.Defer(child, nullptr, x + 8, -4, 1, 36, SWP_NOZORDER);
        // Two buttons and a separator give x = 2 and 30 for the buttons, 66 for the line (58 + 8)
        // and 75 for whatever follows (58 + 17).
        x += 17;
      }
    }
  }

  tooltip = CreateTooltipWindow();
  repeatId = 0;
  lastRepeat = 0;

  if (!(flags & kToolbarKeepSize)) {
    RECT r;
    GetWindowRect(hWnd, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    const bool wide = flags & kToolbarWide;
    if (mode >= 2)
      height = wide ? 61 : 33;
    else
      width = wide ? 62 : 32;
    // The size chosen above includes the 2 pixel offset, so a wide horizontal toolbar ends up 59
    // pixels high (61 - 2) and a narrow vertical one 30 wide.
    MoveWindow(hWnd, 2, 2, width - 2, height - 2, true);
  }

  for (HWND child : GetChildWindows(hWnd)) {
    if (IsButton(child)) {
      const auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(child, GWLP_WNDPROC));
      // Without this test a second initialisation could save ButtonHoverProc as the original
      // procedure, and it would then call itself without end. One saved procedure serves all
      // buttons.
      if (proc != &ButtonHoverProc) {
        if (!gButtonProc)
          gButtonProc = proc;
        SetWindowLongPtr(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonHoverProc));
      }
      TOOLINFO tool;
      tool.cbSize = sizeof tool;
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = hWnd;
      tool.uId = reinterpret_cast<UINT_PTR>(child);
      // No text is stored: the tooltip asks for it each time through TTN_GETDISPINFO, with the
      // button's handle as idFrom, and OnNotify answers.
      tool.lpszText = LPSTR_TEXTCALLBACK;
      SendMessage(tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (IsStatic(child) && GetWindowTextLength(child) == 0) {
      ShowWindow(child, SW_SHOW);
    }
  }
  InvalidateRect(hWnd, nullptr, true);
  return true;
}

void cMyToolBar::ArrangeButtons(int mode)
{
  const std::vector<HWND> children = GetChildWindows(hWnd);
  if (children.empty() || !IsButton(children.front()))
    return;
  RECT client;
  GetClientRect(hWnd, &client);
  const int W = client.right;
  cMoveWindow batch;
  int x = 2, y = 2;
  for (HWND child : children) {
    if (IsButton(child)) {
      batch.Defer(child, nullptr, x, y, 28, 28, SWP_NOZORDER);
      // Mode 2 makes two columns, at x = 2 and x = 31; other modes go down one. Three buttons in
      // mode 2 land at (2,2), (31,2) and (2,30).
      if (mode == 2 && x < 30) {
        x += 29;
      } else {
        y += 28;
        x = 2;
      }
      continue;
    }
    // A half-filled row is ended before a static is placed. After the three buttons above, x is 31
    // and y is 30, so the static starts from x = 2, y = 58.
    if (x >= 31) {
      x = 2;
      y += 28;
    }
    // A static with fewer than two characters becomes a one pixel line reaching past both edges of
    // the client area; a longer text is treated as a label.
    if (GetWindowTextLength(child) < 2) {
      batch.Defer(child, nullptr, x - 3, y + 8, W - x + 6, 1, SWP_NOZORDER);
      y += 17;
    } else {
      batch.Defer(child, nullptr, x, y + 5, mode == 2 ? 55 : 28, 23, SWP_NOZORDER);
      y += 28;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Button state

void cMyToolBar::SetButtonBits(HWND button, LONG_PTR set, LONG_PTR clear, bool repaint)
{
  const LONG_PTR bits = GetWindowLongPtr(button, GWLP_USERDATA);
  // Bits are cleared before others are set, so a bit named in both arguments ends up set. Bits
  // named in neither are kept.
  SetWindowLongPtr(button, GWLP_USERDATA, (bits & ~clear) | set);
  if (repaint)
    InvalidateRect(button, nullptr, false);
}

bool cMyToolBar::EnableButton(int id, bool enable)
{
  HWND button = GetDlgItem(hWnd, id);
  if (!button)
    return false;
  SetButtonBits(button, enable ? 0 : kButtonDisabled, enable ? kButtonDisabled : 0, true);
  return true;
}

bool cMyToolBar::CheckButton(int id, bool checked)
{
  HWND button = GetDlgItem(hWnd, id);
  if (!button)
    return false;
  SetButtonBits(button, checked ? kButtonChecked : 0, checked ? 0 : kButtonChecked, true);
  return true;
}

void cMyToolBar::EnableButtons(int count, const uint32_t *values)
{
  // The low 16 bits are the button id and bit 16 is the new state: 0x10064 enables button 100 and
  // 0x64 disables it. Ids with no button are skipped, and a null array does nothing.
  for (int k = 0; values && k < count; ++k)
    EnableButton(static_cast<int>(values[k] & 0xFFFF), (values[k] & 0x10000) != 0);
}

void cMyToolBar::EnableAllButtons(HWND toolbar, bool enable)
{
  for (HWND child : GetChildWindows(toolbar, true)) {
    const LONG_PTR bits = GetWindowLongPtr(child, GWLP_USERDATA);
    // Unlike EnableButton this asks for no repaint, so the new look appears only when the buttons
    // are next drawn.
    SetWindowLongPtr(child, GWLP_USERDATA, enable ? bits & ~kButtonDisabled : bits | kButtonDisabled);
  }
}

// ---------------------------------------------------------------------------------------------
// Commands and repeat

bool cMyToolBar::OnCommand(int id, int, HWND)
{
  // With no window to return the focus to, the command is swallowed: answering true marks it as
  // handled.
  if (!hParentFocus)
    return true;
  RunButton(id);
  return true;
}

void cMyToolBar::RunButton(int id)
{
  // The main window's command may destroy this toolbar (a page closed): nothing of the object is
  // touched after the command unless its window still lives.
  const HWND self = hWnd, focus = hParentFocus, button = GetDlgItem(hWnd, id);
  if (button && (GetWindowLongPtr(button, GWLP_USERDATA) & kButtonDisabled))
    return;
  if (button)
    SetButtonBits(button, kButtonExecuting, 0, true);
  // Set before the command is sent, so that ButtonHoverProc, which may be waiting further up the
  // call stack, does not pull the focus back to the main window.
  ToolbarCommandIssued = true;
  SendMessage(MainWindow(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  if (!IsWindow(self))
    return;
  if (button && IsWindow(button))
    SetButtonBits(button, 0, kButtonExecuting, true);
  if (IsWindow(focus))
    SetFocus(focus);
}

void cMyToolBar::StartRepeat(int id)
{
  // -1 stops whichever button is repeating, so one timer and one start time serve the toolbar.
  StopRepeat(-1);
  repeatId = id;
  lastRepeat = clock ? clock() : ToolbarProcessClock();
  SetTimer(hWnd, kRepeatTimerId, 50);
}

void cMyToolBar::StopRepeat(int id)
{
  // A specific id stops the repeat only if that button is the one repeating; the release of
  // another button leaves it running.
  if (repeatId == 0 || (id != -1 && id != repeatId))
    return;
  KillTimer(hWnd, kRepeatTimerId);
  repeatId = 0;
}

void cMyToolBar::OnTimer(UINT_PTR id, LPARAM)
{
  if (id != kRepeatTimerId || repeatId == 0)
    return;
  const int32_t now = clock ? clock() : ToolbarProcessClock();
  if (KeyRepeatDelay == 0)
    ReadKeyRepeat();
  // With a delay of 400 and an interval of 150, the first repeat comes once more than 550 ms have
  // passed. Setting lastRepeat to now - 400 makes the next one due after a further 150. The timer
  // ticks every 50 ms, so repeats fall on its ticks.
  if (now - lastRepeat > KeyRepeatDelay + KeyRepeatInterval) {
    // From now on one interval between repeats: the delay counts only once.
    lastRepeat = now - KeyRepeatDelay;
    // This goes through the virtual OnCommand, so a derived toolbar repeats its own action. It
    // stays the last statement because the command may destroy the toolbar.
    OnCommand(repeatId, 0, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Painting

void cMyToolBar::Paint()
{
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hWnd, &ps);
  if (!dc)
    return;
  const RECT client = FillClientArea(hWnd, dc, Background());
  const int w = client.right, h = client.bottom;
  switch (flags & kToolbarModeMask) {
  // A vertical toolbar gets a shadow line on one side only, the right in mode 0 and the left in
  // mode 1; horizontal ones get it at top and bottom.
  case 0: Fill(dc, RECT{w - 1, 0, w, h}, SchemeShadowColor); break;
  case 1: Fill(dc, RECT{0, 0, 1, h}, SchemeShadowColor); break;
  default:
    Fill(dc, RECT{0, 0, w, 1}, SchemeShadowColor);
    Fill(dc, RECT{0, h - 1, w, h}, SchemeShadowColor);
    break;
  }
  EndPaint(hWnd, &ps);
}

void cMyToolBar::DrawSeparator(DRAWITEMSTRUCT *draw)
{
  RECT r = draw->rcItem;
  // The longer side tells the direction, so the same code serves both kinds of separator and
  // shortens the line at its ends.
  if (r.right - r.left >= r.bottom - r.top) {
    r.left += 2;
    r.right -= 2;
  } else {
    r.top += 5;
    r.bottom -= 2;
  }
  if (r.right > r.left && r.bottom > r.top)
    Fill(draw->hDC, r, SchemeLightColor);
}

void cMyToolBar::DrawButton(DRAWITEMSTRUCT *draw)
{
  HWND button = draw->hwndItem;
  HDC dc = draw->hDC;
  const std::string text = GetWindowTextString(button);
  const LONG_PTR bits = GetWindowLongPtr(button, GWLP_USERDATA);
  const bool disabled = bits & kButtonDisabled;
  const bool pushed = draw->itemState & ODS_SELECTED;
  // A checked or executing button looks pressed even when the mouse is not holding it.
  const bool down = pushed || (bits & (kButtonChecked | kButtonExecuting));
  const RECT r = draw->rcItem;
  const int width = r.right - r.left, height = r.bottom - r.top;
  Fill(dc, r, Background());
  if (!disabled && down)
    Frame(dc, r, SchemeShadowColor, SchemeLightColor, 2);
  int image = 0;
  if (IsImageText(text, &image)) {
    const int shift = down ? 1 : 0;
    // Centres the image but keeps it at least one pixel from the left and top edges when the
    // button is barely larger than the image.
    const int x = std::max((width - kImageSize) / 2, 1), y = std::max((height - kImageSize) / 2, 1);
    ImageList_Draw(imageList, image, dc, r.left + x + shift, r.top + y + shift,
                   ILD_TRANSPARENT | (disabled ? ILD_BLEND50 : 0));
    if (flags & kToolbarFloating)
      Frame(dc, r, SchemeLightColor, SchemeShadowColor, 1); // raised edge
  } else {
    const int shift = pushed ? 1 : 0;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    TextOut(dc, r.left + width / 5 + shift, r.top + height / 5 + shift, text.c_str(), -1);
  }
  if (button == gHoverButton && !disabled && !down) {
    // A bump: raised outside, sunken inside.
    const RECT edge{r.left, r.top, r.right - 1, r.bottom - 1};
    Frame(dc, edge, SchemeLightColor, SchemeShadowColor, 1);
    Frame(dc, RECT{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1}, SchemeShadowColor,
          SchemeLightColor, 1);
  }

  // ODA_SELECT without the selected state means the button has just been released, so the focus it
  // took on the press is given back.
  if ((draw->itemAction & ODA_SELECT) && !pushed && IsWindow(hParentFocus))
    SetFocus(hParentFocus);
  if (flags & kToolbarFloating) {
    const int id = static_cast<int>(draw->CtlID);
    // A held button is redrawn while it repeats, since RunButton changes its bits. Without the
    // test against repeatId each redraw would restart the delay and slow the repeats.
    if (pushed && !disabled && id != repeatId)
      StartRepeat(id);
    else if (!pushed)
      StopRepeat(id);
  }
}

bool cMyToolBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_PAINT: Paint(); return true;
  case WM_DRAWITEM: {
    auto *draw = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
    if (!draw)
      return false;
    if (draw->CtlType == ODT_STATIC)
      DrawSeparator(draw);
    else if (draw->CtlType == ODT_BUTTON)
      DrawButton(draw);
    else
      return false;
    return true;
  }
  default: return cDlg::OnMessage(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------------------------
// The rest of the window's life

LRESULT cMyToolBar::OnNotify(int id, NMHDR *header)
{
  if (header && header->code == TTN_GETDISPINFO) {
    auto *info = reinterpret_cast<NMTTDISPINFO *>(header);
    HWND button = reinterpret_cast<HWND>(header->idFrom);
    GetWindowText(button, gTooltipText, sizeof gTooltipText);
    // The buffer starts with the button's own text, then the main window gets its address together
    // with the command id and can write a description over it. What it holds afterwards is shown.
    SendMessage(MainWindow(), WM_USER_COMMAND_TEXT, static_cast<WPARAM>(GetDlgCtrlID(button)),
                reinterpret_cast<LPARAM>(gTooltipText));
    info->lpszText = gTooltipText;
    return 0;
  }
  // The main window's answer is passed back because a nonzero result for UDN_DELTAPOS refuses the
  // change.
  if (header && header->code == UDN_DELTAPOS && MainWindow())
    return SendMessage(MainWindow(), WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(header));
  return cDlg::OnNotify(id, header);
}

bool cMyToolBar::OnSize(int, int width, int height)
{
  if (hosted && hosted->hWnd)
    MoveWindow(hosted->hWnd, 0, 0, width, height, true);
  return hosted != nullptr;
}

bool cMyToolBar::OnSetFocus(HWND)
{
  // The toolbar does not keep the focus itself: a hosted window comes first, then the window that
  // had it before.
  if (hosted && hosted->hWnd)
    SetFocus(hosted->hWnd);
  else if (hParentFocus && IsWindow(hParentFocus))
    SetFocus(hParentFocus);
  else
    return false;
  return true;
}

HBRUSH cMyToolBar::GetCtlBrush(HDC dc, HWND)
{
  SetBkColor(dc, Background());
  // The toolbar keeps ownership: the brush is handed out for each control and freed in OnDestroy.
  return ownBrush;
}

bool cMyToolBar::OnDestroy()
{
  // The timer goes first, while the window handle is still valid. Each handle below is set to null
  // after release, so a second call or a later creation does not free it twice.
  StopRepeat(-1);
  if (imageList)
    ImageList_Destroy(imageList);
  imageList = nullptr;
  if (tooltip && IsWindow(tooltip))
    DestroyWindow(tooltip);
  tooltip = nullptr;
  if (ownBrush)
    DeleteObject(ownBrush);
  ownBrush = nullptr;
  return false;
}

void RepaintToolbarChildren(HWND window)
{
  for (HWND child : GetChildWindows(window)) {
    // Only empty owner-drawn statics, the separators, are shown again; labels keep their
    // visibility, and each child is invalidated either way.
    if (IsStatic(child) && GetWindowTextLength(child) == 0 &&
        (static_cast<DWORD>(GetWindowLongPtr(child, GWL_STYLE)) & SS_TYPEMASK) == SS_OWNERDRAW)
      ShowWindow(child, SW_SHOW);
    InvalidateRect(child, nullptr, true);
  }
}

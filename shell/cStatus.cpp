// The tab bar of the main window: indicator layout, page tabs (which own their pages), indicator
// clicks, the size grip.
#include "cStatus.h"

#include "ShellResources.h"
#include "StudioIcons.h"

#include "CaseFold.h"
#include "MessageLoop.h"
#include "ResourceCatalogue.h"
#include "Utf8Text.h"
#include "WinPaint.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

// While false, the bar leaves both left-button messages unhandled, so no indicator reacts to the
// mouse.
bool StatusBarClicks = false;

namespace {

// The order matters: OnInitDialog gives the first four equal widths and lets the others keep
// theirs, and GetControlAt tests all but the last.
constexpr int kIndicators[] = {kIndicatorX, kIndicatorY, kIndicatorZ, kIndicatorD, kIndicatorPen, kIndicatorType,
                               kIndicatorName, kIndicatorScale};

HWND MainWindow() { return MessageLoopState().mainWindow; }

} // namespace

cStatus::~cStatus()
{
  // Ends the pages when the window still lives (the window's end does it otherwise).
  if (hWnd && IsWindow(hWnd))
    DestroyWindow(hWnd);
  // Finds nothing to do once OnDestroy has run, because that clears hTab.
  DeleteAllTabs();
}

HWND cStatus::Create(HWND parent)
{
  EnsureShellResources();
  return CreateModeless(kTabBarDialogId, parent);
}

bool cStatus::OnInitDialog(HWND)
{
  RECT client;
  GetClientRect(hWnd, &client);
  const int top = client.top + 3, bottom = client.bottom - 2, height = bottom - top;
  // The first four cells share the span from 2 to the pen cell's left edge. With that edge at 202,
  // w is 50: the cells start at 2, 52, 102 and 152, each 49 wide with a one-pixel gap.
  const int w = (ChildRectInParent(hWnd, GetDlgItem(hWnd, kIndicatorPen)).left - 2) / 4;
  cMoveWindow batch;
  for (int k = 0; k < 4; ++k)
    batch.Defer(GetDlgItem(hWnd, kIndicators[k]), nullptr, 2 + k * w, top, w - 1, height, SWP_NOZORDER);
  int x = 2 + 4 * w;
  for (int k = 4; k < 8; ++k) {
    HWND cell = GetDlgItem(hWnd, kIndicators[k]);
    const RECT r = ChildRectInParent(hWnd, cell);
    batch.Defer(cell, nullptr, x, top, r.right - r.left, height, SWP_NOZORDER);
    x += r.right - r.left + 1;
  }
  hTab = GetDlgItem(hWnd, kTabControlId);
  if (hTab) {
    const RECT r = ChildRectInParent(hWnd, hTab);
    // The tab control starts two pixels past x and keeps its right edge: with x at 400 and the
    // edge at 800, it starts at 402 and is 398 wide.
    const int left = x - 1 + 3;
    batch.Defer(hTab, nullptr, left, r.top - 2, r.right - left, r.bottom - r.top, SWP_NOZORDER);
  }

  // The bar paints its controls with a brush of its own (the shared dialog brush stays as it is).
  if (ownBrush)
    DeleteObject(ownBrush);
  ownBrush = CreateSolidBrush(SchemeAltFaceColor);

  if (!tabImages)
    tabImages = CreateTabKindImages(SchemeAltFaceColor);
  // A tab control does not destroy its image list, so the bar keeps ownership and frees it in
  // OnDestroy.
  if (hTab)
    SendMessage(hTab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(tabImages));
  SetFocus(hWnd);
  return true;
}

HBRUSH cStatus::GetCtlBrush(HDC dc, HWND)
{
  // Text is drawn over this background colour, which has to match the brush or it would stand out
  // as a box.
  SetBkColor(dc, SchemeAltFaceColor);
  return ownBrush;
}

// ---------------------------------------------------------------------------------------------
// Tabs

int cStatus::InsertTab(const char *text, cWin *page)
{
  if (!hTab || !page)
    return -1;
  TCITEM item;
  item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
  // The item takes a writable char pointer, hence the local copy; a null text becomes an empty
  // label.
  std::string copy = text ? text : "";
  item.pszText = copy.data();
  item.iImage = page->GetKind() - 1;
  item.lParam = reinterpret_cast<LPARAM>(page);
  const int index =
      static_cast<int>(SendMessage(hTab, TCM_INSERTITEM, static_cast<WPARAM>(TabCount()), reinterpret_cast<LPARAM>(&item)));
  // Remembers that the page had a window, so EndPage can later tell a window already destroyed
  // from one that never existed.
  if (index >= 0 && page->hWnd)
    pagesWithWindows.insert(page);
  return index;
}

bool cStatus::SwapTabs(int i, int j)
{
  if (!hTab)
    return false;
  char textI[128] = {}, textJ[128] = {};
  TCITEM a, b;
  a.mask = b.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM | TCIF_STATE;
  a.dwStateMask = b.dwStateMask = ~DWORD{0};
  a.pszText = textI;
  b.pszText = textJ;
  a.cchTextMax = b.cchTextMax = sizeof textI;
  // Both items are read before either is written, so a bad index leaves the bar unchanged.
  if (!SendMessage(hTab, TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&a)) ||
      !SendMessage(hTab, TCM_GETITEM, static_cast<WPARAM>(j), reinterpret_cast<LPARAM>(&b)))
    return false;
  if (!SendMessage(hTab, TCM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b)) ||
      !SendMessage(hTab, TCM_SETITEM, static_cast<WPARAM>(j), reinterpret_cast<LPARAM>(&a)))
    return false;
  // The selection goes to j, where the tab from i now sits. TCM_SETCURSEL sends no
  // selection-change notification.
  SendMessage(hTab, TCM_SETCURSEL, static_cast<WPARAM>(j), 0);
  return true;
}

cWin *cStatus::TakeTab(int index)
{
  // The page is detached but not ended: the caller takes it over and must pass it to EndPage or
  // insert it again.
  cWin *page = PageAt(index);
  if (page)
    SendMessage(hTab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
  return page;
}

void cStatus::EndPage(cWin *page)
{
  if (!page)
    return;
  // Erased while the pointer is still valid, and before DestroyWindow, which may run page code.
  // OnDestroy is called directly only for a page with neither a live window nor a record of one.
  const bool hadWindow = pagesWithWindows.erase(page) > 0;
  if (page->hWnd && IsWindow(page->hWnd))
    DestroyWindow(page->hWnd); // WM_DESTROY reaches the page's OnDestroy
  else if (!hadWindow)
    page->OnDestroy(); // a page that never had a window; one whose window went has heard it
  delete page;
}

bool cStatus::RemoveTab(int index)
{
  // Out of the tab first: whatever the page does while it ends, it is never found again.
  cWin *page = TakeTab(index);
  if (!page)
    return false;
  EndPage(page);
  return true;
}

void cStatus::DeleteAllTabs()
{
  // Removes from the front, since later tabs move down to index 0. A tab without a page must be
  // deleted too, or the count would never reach zero.
  while (hTab && IsWindow(hTab) && TabCount() > 0)
    if (!RemoveTab(0))
      SendMessage(hTab, TCM_DELETEITEM, 0, 0); // a tab without a page
}

int cStatus::TabCount() const
{
  return hTab ? static_cast<int>(SendMessage(hTab, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

cWin *cStatus::PageAt(int index) const
{
  // A negative index would turn into a huge WPARAM, so it is turned away first.
  if (!hTab || index < 0)
    return nullptr;
  TCITEM item;
  item.mask = TCIF_PARAM;
  if (!SendMessage(hTab, TCM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  return reinterpret_cast<cWin *>(item.lParam);
}

int cStatus::Selection() const { return hTab ? static_cast<int>(SendMessage(hTab, TCM_GETCURSEL, 0, 0)) : -1; }

std::string cStatus::TabText(int index) const
{
  char text[128] = {};
  TCITEM item;
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  if (!hTab || !SendMessage(hTab, TCM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
    return {};
  return text;
}

cWin *cStatus::FindPageByName(const char *name) const
{
  // Tab texts of up to 63 characters, without regard to case: no two pages differ by case alone.
  for (int k = 0, n = TabCount(); name && k < n; ++k)
    if (mdlt::EqualsNoCase(mdlt::Utf8FirstCharacters(TabText(k), 63), name))
      return PageAt(k);
  return nullptr;
}

cWin *FindView3DByName(const cStatus &tabs, const char *name)
{
  // The name is matched before the kind, so a first match of another kind gives null.
  cWin *page = tabs.FindPageByName(name);
  return page && page->GetKind() == 3 ? page : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Indicators

void cStatus::SetItemTextf(int id, const char *format, ...)
{
  char text[64];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf answers the length the full text needs: 63 characters still fit with the terminator,
  // 64 bring up the fixed message.
  SetDlgItemText(hWnd, id, n < 0 || n > 63 ? "Too long string!" : text);
}

void cStatus::ShowViewControls(int pageKind)
{
  for (int id : kIndicators)
    ShowWindow(GetDlgItem(hWnd, id), pageKind >= 2 ? SW_SHOW : SW_HIDE);
}

int cStatus::GetControlAt(POINT point) const
{
  for (int k = 0; k < 7; ++k) {
    // The right and bottom edges are exclusive, so a point in the gap between two cells hits
    // neither and gives 0.
    const RECT r = ChildRectInParent(hWnd, GetDlgItem(hWnd, kIndicators[k]));
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return kIndicators[k];
  }
  return 0;
}

void cStatus::ActOnIndicator(int id)
{
  struct cAction {
    int indicator, command;
  };
  static constexpr cAction kActions[] = {{kIndicatorX, 40104}, {kIndicatorY, 40105},    {kIndicatorZ, 40106},
                                         {kIndicatorD, 40107}, {kIndicatorType, 40028}, {kIndicatorName, 40072}};
  // The pen cell has no command: it sends a Space key press to the focused window, and does
  // nothing when no window of this thread has the focus.
  if (id == kIndicatorPen) {
    if (HWND focus = GetFocus())
      SendMessage(focus, WM_KEYDOWN, VK_SPACE, 0);
    return;
  }
  for (const cAction &a : kActions)
    if (a.indicator == id)
      SendMessage(MainWindow(), WM_COMMAND, static_cast<WPARAM>(a.command), 0);
}

// ---------------------------------------------------------------------------------------------
// Messages

void cStatus::PaintGrip()
{
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hWnd, &ps);
  if (!dc)
    return;
  const RECT client = FillClientArea(hWnd, dc, SchemeAltFaceColor);
  if (!IsZoomed(MainWindow())) {
    const int W = client.right, H = client.bottom;
    HPEN pen = CreatePen(PS_DASH, 1, SchemeShadowColor);
    HPEN old = SelectObject(dc, pen);
    // Each line runs down and left at 45 degrees from x = W - 4. With H = 20, i takes 10, 12, 14
    // and 16, and the first line goes from (W - 4, 10) towards (W - 12, 18).
    for (int i = H / 2; i < H - 2; i += 2) {
      MoveToEx(dc, W - 4, i, nullptr);
      LineTo(dc, W - 2 - H + i, H - 2);
    }
    // The old pen goes back first, because a pen must not be deleted while selected into a device
    // context.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  EndPaint(hWnd, &ps);
}

bool cStatus::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_PAINT: PaintGrip(); return true;
  case WM_LBUTTONDOWN:
    if (!StatusBarClicks)
      return false;
    pressedIndicator = GetControlAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return true;
  case WM_LBUTTONUP: {
    if (!StatusBarClicks)
      return false;
    // Cleared on every release, so a press counts once, and only when the button comes up over the
    // same indicator.
    const int pressed = std::exchange(pressedIndicator, 0);
    if (pressed && GetControlAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == pressed)
      ActOnIndicator(pressed);
    return true;
  }
  default: return cDlg::OnMessage(message, wParam, lParam);
  }
}

bool cStatus::OnSize(int, int width, int height)
{
  if (!hTab)
    return false;
  const int scroll = GetSystemMetrics(SM_CXVSCROLL);
  const RECT r = ChildRectInParent(hWnd, hTab);
  // Hides the tabs when fewer than six scroll-bar widths remain. With a width of 800 and a scroll
  // bar of 17, that is a left edge beyond 698; otherwise 17 pixels stay free on the right for the
  // grip.
  if (r.left > width - 6 * scroll) {
    ShowWindow(hTab, SW_HIDE);
  } else {
    SetWindowPos(hTab, nullptr, r.left, 1, width - r.left - scroll, height - 2, SWP_NOZORDER);
    ShowWindow(hTab, SW_SHOW);
  }
  return true;
}

LRESULT cStatus::OnNotify(int id, NMHDR *header)
{
  // The main window's answer is returned unchanged, so it can decide notifications that expect a
  // result.
  if (header && hTab && header->hwndFrom == hTab && MainWindow())
    return SendMessage(MainWindow(), WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(header));
  return cDlg::OnNotify(id, header);
}

bool cStatus::OnDestroy()
{
  // Must come first: child windows outlive their parent's WM_DESTROY, so the tab control can still
  // be asked for its pages here, but not after hTab is cleared.
  DeleteAllTabs();
  if (ownBrush)
    DeleteObject(ownBrush);
  ownBrush = nullptr;
  if (tabImages)
    ImageList_Destroy(tabImages);
  tabImages = nullptr;
  hTab = nullptr;
  return false;
}

// ---------------------------------------------------------------------------------------------

int StrSplit(const char *text, const char *delimiters, std::vector<std::string> &parts)
{
  parts.clear();
  if (!text)
    return 0;
  const char *d = delimiters ? delimiters : "";
  for (const char *p = text; *p;) {
    // Skipping whole runs of delimiters drops empty pieces: "a,,b," split at "," gives "a" and
    // "b". Without delimiters the whole text is one part.
    const size_t skip = std::strspn(p, d);
    p += skip;
    const size_t run = std::strcspn(p, d);
    if (run)
      parts.emplace_back(p, run);
    p += run;
  }
  return static_cast<int>(parts.size());
}

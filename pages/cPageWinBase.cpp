// The plain page window: activation, toolbar slots, page requests, the information text and the
// page-window part of the page record.
#include "cPageWinBase.h"

#include "PageInfoDialog.h"
#include "CViewIniInfoString.h"
#include "PageMainWindow.h"
#include "PageScriptHooks.h"
#include "cRegistry.h"
#include "cVirtualArc.h"

#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinMenu.h"
#include "WinMessages.h"
#include "WinRegistered.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Pure helpers.

cToolbarLayout LayoutToolbarSlots(const std::array<cSlotSize, kToolbarSlotCount> &slots, RECT area)
{
  cToolbarLayout layout;
  // These four edges are the rectangle still free, and each open slot cuts its strip from it, so
  // slot order decides who gets the corners. With an area of 0,0,800,600, slot 0 docked top at
  // height 30 and slot 1 docked left at width 40, the first gets 0,0,800,30, the second
  // 0,30,40,600 and the page 40,30,800,600.
  int x = area.left, y = area.top, right = area.right, bottom = area.bottom;
  for (int i = 0; i < kToolbarSlotCount; ++i) {
    const cSlotSize &slot = slots[static_cast<size_t>(i)];
    if (!slot.open)
      continue;
    const int w = slot.width, h = slot.height;
    RECT r{};
    // Higher bits of the dock code are ignored here: code 7 gives 3 and docks at the top like code
    // 3.
    switch (slot.dockCode & 3) {
    case kDockLeft:
      r = {x, y, x + w, bottom};
      x += w;
      break;
    case kDockRight:
      // The edge moves before the rectangle is built, because the strip starts at the new right
      // edge; the bottom case works the same way.
      right -= w;
      r = {right, y, right + w, bottom};
      break;
    case kDockBottom:
      bottom -= h;
      r = {x, bottom, right, bottom + h};
      break;
    default: // top
      r = {x, y, right, y + h};
      y += h;
      break;
    }
    layout.slots.push_back({i, r});
  }
  layout.page = {x, y, right, bottom};
  return layout;
}

bool ScriptButtonEnabledForKind(const std::string &text, int pageKind)
{
  // For "Cut|23" the part searched is "23", so the button is enabled for kind 2 and disabled for
  // kind 4. A text that ends in the bar leaves nothing to search and is disabled for every kind.
  const size_t bar = text.rfind('|');
  if (bar == std::string::npos)
    return true;
  // The sum yields a digit only for kinds 0 to 9.
  const char digit = pageKind == kPageKindNote ? '1' : static_cast<char>('0' + pageKind);
  return text.find(digit, bar + 1) != std::string::npos;
}

std::string ScrollBarSettingName(int pageKind)
{
  // The longest int takes 11 characters, which makes 28 bytes with the fixed text and the
  // terminator, so the name is not cut. Kind 2 gives "SHOW_SCROLLBAR_2D".
  char name[32];
  std::snprintf(name, sizeof name, "SHOW_SCROLLBAR_%dD", pageKind);
  return name;
}

// ---------------------------------------------------------------------------------------------
// Life.

cPageWinBase::cPageWinBase() = default;

cPageWinBase::~cPageWinBase()
{
  // Documents still out write back to nothing from now on.
  for (CViewIniInfoString *document : liveDocuments)
    document->page = nullptr;
}

HWND cPageWinBase::CreatePageWindow(HWND desk)
{
  RegisterPageWindowClass();
  // CreateWindowEx sends the window's first messages before it returns a handle, so the object has
  // to be announced beforehand. It is cleared afterwards so that a window created later is not
  // taken for this page.
  WinMapCreating = this;
  HWND window = CreateWindowEx(0, kPageWindowClass, "",
                               WS_CHILD | WS_CLIPSIBLINGS | WS_MAXIMIZE | WS_VSCROLL | WS_HSCROLL, 0, 0, 100,
                               100, desk, 0, nullptr);
  WinMapCreating = nullptr;
  return window;
}

bool cPageWinBase::OnCreate(CREATESTRUCT *)
{
  if (!ScrollBarsVisible())
    ShowScrollBar(hWnd, SB_BOTH, false);
  return true;
}

bool cPageWinBase::OnDestroy()
{
  // The tab bar tells a page it ends again after its window is gone: with no window there is
  // nothing to take along (a null parent would match every top-level window).
  if (!hWnd)
    return true;
  // Every program window recorded with this page as its parent goes with it. Collected first:
  // destroying a window changes the map.
  std::vector<HWND> owned;
  for (const auto &[window, object] : WinMap())
    if (object && object->hParent == hWnd && window != hWnd)
      owned.push_back(window);
  // Destroying one window can take others in the list with it, so each handle is checked again
  // just before its turn.
  for (HWND window : owned)
    if (IsWindow(window))
      DestroyWindow(window);
  for (cToolbarSlot &slot : toolbars)
    if (slot.bar.hWnd)
      DestroyWindow(slot.bar.hWnd);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Messages and commands.

bool cPageWinBase::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  // The system gives the same number for this name to everyone who registers it, and 0 on failure.
  // The test against 0 below keeps a failed registration from matching message 0.
  static const UINT helpMessage = RegisterWindowMessage("commdlg_help");
  if (message == 0 || message != helpMessage)
    return false;
  if (cPageMainWindow *main = PageMainWindow())
    if (HWND frame = main->MainWindow(); frame && frame != hWnd)
      SendMessage(frame, message, wParam, lParam);
  return true;
}

bool cPageWinBase::OnEraseBkgnd(HDC dc)
{
  if (!eraseBackground)
    return false;
  RECT client{};
  GetClientRect(hWnd, &client);
  if (dc)
    FillRect(dc, &client, GetStockBrush(WHITE_BRUSH));
  return true;
}

bool cPageWinBase::OnCommand(int id, int, HWND)
{
  if (id == kCmdPageInformation) {
    // The lock is shared with the kInfoDocument request: while a document is out, the command only
    // beeps, and while EditInfoText runs, that request answers 0. Both edit the same text, and the
    // later one to finish would overwrite the other.
    if (infoInUse) {
      MessageBeep(0);
      return true;
    }
    infoInUse = true;
    if (EditInfoText(hWnd, cInfoTextRole::Page, infoText))
      SetDocModified(true);
    infoInUse = false;
    return true;
  }
  if (id == kCmdPageScrollBars) {
    const bool show = !ScrollBarsVisible();
    RegWriteBool(ScrollBarSettingName(GetKind()).c_str(), show);
    if (hWnd)
      ShowScrollBar(hWnd, SB_BOTH, show);
    return false; // the command travels on
  }
  return false;
}

bool cPageWinBase::ScrollBarsVisible()
{
  if (!IsEditView())
    return false;
  bool visible = true;
  if (!RegReadBool(ScrollBarSettingName(GetKind()).c_str(), visible))
    return true;
  return visible;
}

void cPageWinBase::OnKey(int key)
{
  if (!IsEditView())
    return;
  if (cPageScriptHooks *hooks = PageScriptHooks())
    hooks->RunOnKey(key);
}

bool cPageWinBase::IsDocModified()
{
  // The modified flag lives in the main window, not in the page. Without a main window the page
  // counts as unmodified and SetDocModified has no effect.
  cPageMainWindow *main = PageMainWindow();
  return main && main->IsModified();
}

void cPageWinBase::SetDocModified(bool modified)
{
  if (cPageMainWindow *main = PageMainWindow())
    main->SetModified(modified);
}

// ---------------------------------------------------------------------------------------------
// Activation and layout.

void cPageWinBase::OnActivatePage()
{
  if (cPageMainWindow *main = PageMainWindow())
    if (HWND frame = main->MainWindow())
      if (HMENU menu = GetMenu(frame)) {
        // On failure the count is -1 and the loop does not run. Only the entries of the menu bar
        // itself are enabled, not those inside its popups.
        const int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i)
          EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_ENABLED);
      }
  if (HWND bar = toolbars[0].bar.hWnd) {
    const int kind = GetKind();
    for (HWND button = GetWindow(bar, GW_CHILD); button; button = GetWindow(button, GW_HWNDNEXT)) {
      // The user data is a set of bits, so only kButtonDisabled is changed and the rest is written
      // back. Changing it does not repaint the button, hence the InvalidateRect.
      LONG_PTR bits = GetWindowLongPtr(button, GWLP_USERDATA);
      if (ScriptButtonEnabledForKind(GetWindowTextString(button), kind))
        bits &= ~kButtonDisabled;
      else
        bits |= kButtonDisabled;
      SetWindowLongPtr(button, GWLP_USERDATA, bits);
      InvalidateRect(button, nullptr, true);
    }
  }
  // The list is emptied before any window is shown, so the next deactivation starts afresh. A
  // handle may have been destroyed or reused while the page was away, so it must still be in the
  // map with this page as its parent.
  for (HWND owned : std::exchange(hiddenWithPage, {}))
    if (cWin *object = WinMapFind(owned); object && hWnd && object->hParent == hWnd)
      ShowWindow(owned, SW_SHOW);
  if (hWnd)
    SetFocus(hWnd);
}

void cPageWinBase::OnDeactivatePage()
{
  if (!hWnd)
    return;
  // Only visible windows are recorded, so a second deactivation in a row adds no duplicates.
  for (auto &[handle, object] : WinMap())
    if (object && object->hParent == hWnd && IsWindowVisible(handle)) {
      hiddenWithPage.push_back(handle);
      ShowWindow(handle, SW_HIDE);
    }
}

void cPageWinBase::RepaintToolbars()
{
  for (cToolbarSlot &slot : toolbars)
    if (slot.bar.hWnd)
      RepaintToolbarChildren(slot.bar.hWnd);
}

void cPageWinBase::LayoutToolbars(cMoveWindow &batch, const RECT &area, bool show)
{
  // Closed slots keep their entry, so an index in the layout is also an index into `toolbars`.
  std::array<cSlotSize, kToolbarSlotCount> sizes{};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const cToolbarSlot &slot = toolbars[i];
    sizes[i].open = slot.bar.hWnd != nullptr;
    sizes[i].dockCode = slot.dockCode;
    if (slot.bar.hWnd) {
      // These are screen coordinates, but only their differences are used, so no conversion to the
      // parent is needed.
      RECT outer{};
      GetWindowRect(slot.bar.hWnd, &outer);
      sizes[i].width = outer.right - outer.left;
      sizes[i].height = outer.bottom - outer.top;
    }
  }
  const cToolbarLayout layout = LayoutToolbarSlots(sizes, area);
  // With SWP_NOZORDER the null insert-after window below is ignored. Without `show` the visibility
  // stays as it is; nothing is hidden.
  const UINT flags = SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0);
  for (const cSlotPlacement &placed : layout.slots) {
    const RECT &r = placed.rect;
    batch.Defer(toolbars[static_cast<size_t>(placed.slot)].bar.hWnd, nullptr, r.left, r.top, r.right - r.left,
                r.bottom - r.top, flags);
  }
  if (hWnd)
    batch.Defer(hWnd, nullptr, layout.page.left, layout.page.top, layout.page.right - layout.page.left,
                layout.page.bottom - layout.page.top, flags);
}

// ---------------------------------------------------------------------------------------------
// Page requests.

LRESULT cPageWinBase::OnAppMessage(WPARAM code, LPARAM lParam)
{
  // The range is checked on the full unsigned value, before the cast to int: in a 64-bit build
  // 0x100000004 would otherwise be cut down to code 4.
  if (code > static_cast<WPARAM>(PageRequest::kLastCode))
    return 0;
  return OnPageRequest(static_cast<int>(code), PageRequestFrom(lParam));
}

LRESULT cPageWinBase::OnPageRequest(int code, cPageRequest *request)
{
  const bool noArgument = !request || std::holds_alternative<std::monostate>(request->argument);
  switch (code) {
  case PageRequest::kPageKind: return noArgument ? GetKind() : 0;
  case PageRequest::kPageScale: {
    if (!noArgument)
      return 0;
    const float scale = 1.0f;
    if (request)
      request->answer = scale;
    // The result carries the float's bits, not its value: 1.0f travels as 0x3F800000, and the
    // caller must turn the low 32 bits back into a float.
    return static_cast<LRESULT>(std::bit_cast<uint32_t>(scale));
  }
  case PageRequest::kInfoDocument: {
    if (noArgument) {
      // A request object is required because it receives ownership of the document. The lock stays
      // set after this call, until TakeInfoDocument gets the document back.
      if (infoInUse || !request)
        return 0;
      infoInUse = true;
      request->document = std::make_unique<CViewIniInfoString>(*this, infoText);
      return kPageRequestDone;
    }
    CIniString *const *document = std::get_if<CIniString *>(&request->argument);
    if (!document || !*document)
      return 0;
    return TakeInfoDocument(**document);
  }
  default: return 0;
  }
}

LRESULT cPageWinBase::TakeInfoDocument(CIniString &document)
{
  // Only a document this page handed out and that is still alive writes back.
  auto *own = dynamic_cast<CViewIniInfoString *>(&document);
  if (!own || own->page != this)
    return 0;
  // An unmodified document leaves the text alone but still releases the lock.
  if (document.Modified()) {
    std::string text;
    document.SaveTo(text);
    // Up to two characters count as no information: a lone "\r\n" is stored as empty, while three
    // characters are kept.
    infoText = text.size() <= 2 ? std::string() : std::move(text);
  }
  infoInUse = false;
  return kPageRequestDone;
}

// ---------------------------------------------------------------------------------------------
// Record.

bool cPageWinBase::WriteInfoPart(cVirtualArc &archive)
{
  return archive.WriteValue<int32_t>(kPageRecordVersion) && archive.WriteString(infoText, "page information");
}

bool cPageWinBase::ReadInfoPart(cVirtualArc &archive)
{
  int32_t version = 0;
  // The version is checked first because it decides how the text's length is stored. Versions 50
  // to 53 pass; 54 is refused before any text is read.
  if (!archive.ReadValue(version) || version < kPageRecordFirst || version > kPageRecordVersion)
    return false;
  // Read into a local string, so a failed read leaves the page's present text untouched.
  std::string text;
  // Version 51 kept the text with a 16-bit long length.
  const bool ok = version == 51 ? archive.ReadShortText(text) : archive.ReadLongText(text);
  if (!ok)
    return false;
  infoText = std::move(text);
  return true;
}

bool cPageWinBase::WritePage(cVirtualArc &archive) { return WriteInfoPart(archive); }

bool cPageWinBase::ReadPage(cVirtualArc &archive) { return ReadInfoPart(archive); }

#include "MainWin.h"

#include "DatabaseConnection.h"

#include "AppSettings.h"
#include "AtlasFont.h"
#include "AutoBackup.h"
#include "Document.h"
#include "EmbeddedViews.h"
#include "RequestServer.h"
#include "StudioRequests.h"
#include "FrameRules.h"
#include "MainCommands.h"
#include "MainMenuTexts.h"
#include "KeypadDlg.h"
#include "MessageBoxes.h"
#include "MessageLoop.h"
#include "ResIni.h"
#include "ResourceCatalogue.h"
#include "ShellResources.h"
#include "TraceOutput.h"
#include "Utf8Text.h"
#include "WinApp.h"
#include "StudioIcons.h"
#include "WinCommCtrl.h"
#include "WinPaint.h"
#include "WinRegistered.h"
#include "TextureChooserDialog.h"
#include "cAtomBmp2D.h"
#include "cAtomLinkView3D.h"
#include "cColor3D.h"
#include "cDlg.h"
#include "SharedGlContext.h"
#include "cFontTable.h"
#include "cGlContext.h"
#include "cMatrix2D.h"
#include "cVertex.h"
#include "ProgramSettings.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <unistd.h>
#include <cstring>

namespace {

int Height(HWND window)
{
  RECT r{};
  if (!window || !GetWindowRect(window, &r))
    return 0;
  return r.bottom - r.top;
}

} // namespace

cMainWin::cMainWin() : studio(std::make_unique<cStudioDocument>(*this)), backupTimer(std::make_unique<cBackupTimer>()) {}

cMainWin::~cMainWin()
{
  if (renderer)
    renderer->Terminate(2000);
}

void cMainWin::SetDocument(cMainDocument *doc) { document = doc; }

cMainDocument &cMainWin::Document()
{
  if (document)
    return *document;
  return *studio;
}

cStudioDocument &cMainWin::Studio() { return *studio; }

bool cMainWin::OnCreate(CREATESTRUCT *)
{
  // Pages hear of every change of the clipboard (WM_CLIPBOARDUPDATE).
  AddClipboardFormatListener(hWnd);
  EnsureShellResources();
  // The program settings into their globals, with the colour scheme and the dialog brush.
  LoadAllSettings();
  // The main menu in the user's language (its bar in upper case when asked).
  HMENU menu = GetMenu(hWnd);
  if (!menu && WinApp())
    menu = WinApp()->MainMenu();
  TranslateMainMenu(menu, ProgramSettings().menuUppercase);
  DrawMenuBar(hWnd);
  StartStepDone("settings");

  // The tab bar: the modeless child dialog 242 holding the page tabs, with the kind images.
  tabBar.hParent = hWnd;
  tabBar.tabImages = CreateTabKindImages(SchemeAltFaceColor);
  if (!tabBar.Create(hWnd))
    mdlt::ShowMessageBox("Echec création TabBar", "error", mdlt::MB_OK | mdlt::MB_ICONERROR);

  // The main toolbar: horizontal on the alternate face, the main strip and button table.
  toolbar.Create(hWnd, 3, kMainToolbarStrip, MainToolbarButtons);
  // Menu icon programs draw images of the active page's first toolbar (its script toolbar).
  SetActivePageToolbarImages([this]() -> HIMAGELIST {
    cPageWin *page = GetActivePage();
    return page ? page->FirstToolbarImages() : nullptr;
  });

  if (!IsWindowClassRegistered(kDeskWindowClass))
    RegisterWindowClass(kDeskWindowClass, DefWindowProc);
  RegisterTextureListBoxClass(); // the thumbnail list of the texture choosers
  RegisterEmbeddedViewClasses(); // the 3D and 2D views script dialogs embed
  desk = CreateWindowEx(WS_EX_TRANSPARENT, kDeskWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100,
                        100, hWnd, 0, nullptr);
  UpdateTitle();
  StartStepDone("tab bar and desk");

  sizeGrip = CreateWindowEx(0, "SCROLLBAR", "", 0x50000014, 0, 0, 0, 0, hWnd, 0, nullptr);
  SetWindowPos(sizeGrip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // The hidden window that carries the shared OpenGL context; never shown. Its context draws into
  // a framebuffer object, so it needs no surface of its own.
  RegisterPageWindowClass();
  sharedGlWindow = CreateWindowEx(0, kPageWindowClass, "", WS_POPUP, 0, 0, 32, 32, nullptr, 0, nullptr);
  if (sharedGlWindow)
    SetWindowPos(sharedGlWindow, nullptr, 0, 0, 8, 8, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  mdlt::GlBackend().Restore({});
  std::string error;
  sharedGl = CreateWindowGlContext(nullptr, 8, 8, &error);
  if (sharedGl && sharedGl->MakeCurrent()) {
    // Fonts build their outline lists in it, so every page can call them.
    SetSharedGlContext(sharedGl.get());
    // The texture of the built-in text font. The OpenGL entry points need no loader set-up: they
    // are resolved on first use in whatever context is current.
    CreateFontAtlasTexture(fontAtlasTexture);
  } else {
    TracePrintf("shared OpenGL context: %s\n", error.c_str());
  }

  // The font table starts with the current font only.
  cFontTable::Clear();
  cFontTable::CurrentFont();
  StartStepDone("shared OpenGL context");
  // The main script state with every program library.
  if (WinApp())
    WinApp()->MainScript().Open(0xFFFF);

  StartStepDone("main script state");
  studio->RecentFilesLoad();
  DragAcceptFiles(hWnd, true);
  SetTimer(hWnd, kMainTimerId, 500);

  StartRequests();
  // A database file of the settings that is no database: said once the window shows (the file
  // is left as it is).
  mdlt::win::RunLater([] { TellUnopenedDatabaseFile(); });
  if (OfferRecovery())
    return true;

  if (!start.commandLine.empty() && !StartFiles(start.commandLine).empty()) {
    // Once the window shows: what an opening tells (a damaged project, a missing file) then comes
    // over the window that shows what was read; asked for while it was hidden, a box came before
    // any page.
    mdlt::win::RunLater([this] { RunStartFiles(); });
    return true;
  }
  MakeDefaultPages();
  RepaintToolbars();
  StartStepDone("default pages");
  // The on-screen keypad when it was open at the end of the last run (once the main window shows).
  bool keypad = false;
  RegReadBool("use_keypaddlg", keypad);
  if (keypad && !Keypad().IsOpen())
    PostMessage(hWnd, WM_COMMAND, kKeypadCommand, 0);
  return true;
}

void cMainWin::RunStartFiles()
{
  for (const cStartFile &file : StartFiles(start.commandLine)) {
    if (file.kind == cStartFile::Document) {
      studio->RecentFilesAdd(file.path);
      SendMessage(hWnd, WM_COMMAND, kRecentFileFirstId, 0);
    } else {
      Document().RunScriptFile(file.path);
      // The script may have left anything in the state: a fresh one for what follows.
      if (WinApp())
        WinApp()->MainScript().Open(0xFFFF);
    }
  }
  // The toolbar and the indicators show the document there is, also when an open failed.
  UpdateButtons();
}

bool cMainWin::OnSize(int type, int width, int height)
{
  const HWND bar = TabBar();
  const cFrameLayout layout =
      LayoutFrame(width, height, Height(toolbar.hWnd), Height(bar), GetSystemMetrics(SM_CXVSCROLL));
  {
    cMoveWindow mover;
    const auto place = [&mover](HWND window, const RECT &r) {
      if (window)
        mover.Defer(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(bar, layout.tabBar);
    place(toolbar.hWnd, layout.toolbar);
    place(desk, layout.desk);
    place(sizeGrip, layout.sizeGrip);
  }
  if (sizeGrip)
    ShowWindow(sizeGrip, type == SIZE_MAXIMIZED || IsZoomed(hWnd) ? SW_HIDE : SW_SHOW);
  if (cPageWin *page = GetActivePage()) {
    {
      cMoveWindow mover;
      page->LayoutToolbars(mover, layout.pageArea);
    }
    // The page took what its docked toolbars leave (all of the desk when none is open).
    if (page->hWnd)
      SetFocus(page->hWnd);
  }
  if (type == SIZE_RESTORED)
    StorePlacement();
  return true;
}

void cMainWin::StorePlacement()
{
  if (hWnd && !IsZoomed(hWnd) && !IsIconic(hWnd))
    GetWindowRect(hWnd, &placement);
}

bool cMainWin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != 0 && message == RegisteredNumbers().commdlgHelp) {
    // A common dialog's Help button: the help of the command that opened it.
    ShowMenuHelp(currentCommand);
    return true;
  }
  switch (message) {
  case WM_MOVE: StorePlacement(); return false;
  case WM_CLOSE: {
    if (IsRendererRunning() && !myConfirmNo(40078))
      return true;
    if (IsModified()) {
      const int answer = myConfirm3(40015, documentName.c_str());
      if (answer == IDCANCEL || answer == 0)
        return true;
      // After Yes the window closes only when something was saved: a failed save followed by a
      // cancelled or failed Save As keeps the document and the window.
      if (answer == IDYES && !Document().SaveIfNamed() && !Document().SaveAs(false))
        return true;
    }
    // Every window writes its settings back as it goes: the file is saved once, at the end.
    cRegistryBatch settings;
    // The keypad comes back at the next start when it is open now.
    const uint8_t keypad = Keypad().IsOpen() ? 1 : 0;
    RegWriteBinary("use_keypaddlg", &keypad, 1);
    DestroyWindow(hWnd);
    return true;
  }
  case WM_GETMINMAXINFO: {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    info->ptMinTrackSize = {3 * GetSystemMetrics(SM_CXMINTRACK), 9 * GetSystemMetrics(SM_CYMINTRACK)};
    return false;
  }
  case WM_DROPFILES: {
    // Only the first file of a drop counts.
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    char name[261] = {};
    DragQueryFile(drop, 0, name, sizeof name);
    DragFinish(drop);
    if (name[0])
      DropFile(name);
    return true;
  }
  case WM_DRAWITEM:
    // Owner-drawn menu items, by the kind of the active page.
    if (!MenuSkin)
      return false;
    return menuPainter.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam),
                                GetActivePage() ? GetActivePage()->GetKind() : 0);
  case WM_MEASUREITEM:
    if (MenuSkin)
      MeasureMenuItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lParam));
    return false;
  case WM_INITMENUPOPUP: {
    if (HIWORD(static_cast<uintptr_t>(lParam)) != 0)
      return false; // the system menu
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    OnInitMenuPopup(popup, LOWORD(static_cast<uintptr_t>(lParam)));
    if (cPageWin *page = GetActivePage())
      page->UpdateMenuState(popup, LOWORD(static_cast<uintptr_t>(lParam)));
    GrayCommandsWithoutTarget(popup); // the pages enable commands whose work is not built yet
    menuPainter.SetOwnerDraw(popup);
    return false;
  }
  case WM_MENUSELECT:
    // The menu has closed: the clicks that came meanwhile go nowhere.
    if (HIWORD(static_cast<uintptr_t>(wParam)) == 0xFFFF)
      RemovePendingMouseInput();
    return true;
  case WM_CLIPBOARDUPDATE:
    if (cPageWin *page = GetActivePage())
      return page->OnMessage(message, wParam, lParam);
    return false;
  case WM_USER_STATUS_TEXT:
    if (lParam)
      SetWindowText(hWnd, reinterpret_cast<const char *>(lParam));
    else
      UpdateTitle();
    return true;
  case WM_USER_COMMAND_TEXT:
    // A toolbar's tooltip: the command's text replaces the button's in its 128-byte buffer.
    if (auto *buffer = reinterpret_cast<char *>(lParam)) {
      std::string text;
      GetCommandText(static_cast<UINT>(wParam), text, true);
      const std::string cut = mdlt::Utf8Cut(text, kCommandTextBufferSize - 1);
      std::memcpy(buffer, cut.c_str(), cut.size() + 1);
    }
    return true;
  default: break;
  }
  return false;
}

bool cMainWin::GetCommandText(UINT id, std::string &text, bool forTooltip)
{
  HMENU menu = GetMenu(hWnd);
  if (!menu && WinApp())
    menu = WinApp()->MainMenu();
  return ::GetCommandText(menu, id, text, forTooltip);
}

void cMainWin::ShowMenuHelp(int id)
{
  HELPINFO info{}; // 40 bytes, as the system's
  info.iContextType = HELPINFO_MENUITEM;
  info.iCtrlId = id;
  HMENU menu = GetMenu(hWnd);
  info.hItemHandle = menu ? menu : WinApp() ? WinApp()->MainMenu() : nullptr;
  GetCursorPos(&info.MousePos);
  OnHelp(&info);
}

bool cMainWin::MeasureMenuItem(MEASUREITEMSTRUCT *item)
{
  if (!item)
    return false;
  item->itemWidth = 80;
  item->itemHeight = 8;
  if (item->itemID == 0 || item->itemData == 0)
    return true;
  char text[261] = {};
  GetMenuString(reinterpret_cast<HMENU>(item->itemData), item->itemID, text, sizeof text, MF_BYCOMMAND);
  SIZE size{};
  HDC dc = GetDC(hWnd);
  GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
  ReleaseDC(hWnd, dc);
  int width = size.cx + (std::strchr(text, '\t') ? MenuGlyphCellWidth : 0) + MenuGlyphCellWidth / 4 + 16;
  item->itemWidth = static_cast<UINT>(std::max(width, 80));
  item->itemHeight = static_cast<UINT>(std::max<int>(size.cy, 22));
  return true;
}

LRESULT cMainWin::OnNotify(int id, NMHDR *header)
{
  if (id != kTabControlId || !header)
    return cWin::OnNotify(id, header);
  const HWND tabs = TabControl();
  if (header->code == TCN_SELCHANGING) {
    ActivatePage(SelectedTab(), false);
    return 0;
  }
  if (header->code == TCN_SELCHANGE) {
    ActivatePage(SelectedTab(), true);
    return 0;
  }
  if (header->code == NM_RCLICK && tabs) {
    TCHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(tabs, &hit.pt);
    const int index = static_cast<int>(SendMessage(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (index < 0)
      return 1;
    const int previous = SelectedTab();
    SendMessage(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (index != previous) {
      ActivatePage(previous, false);
      ActivatePage(index, true);
    }
    if (HMENU menu = mdlt::win::LoadMenu(119)) {
      HMENU popup = GetSubMenu(menu, 0);
      ResIniTranslateMenu(popup, "TabBar", 1);
      POINT at{};
      GetCursorPos(&at);
      const int command = TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_VERTICAL | TPM_RETURNCMD,
                                         at.x, at.y, hWnd);
      DestroyMenu(menu);
      if (command > 0)
        SendMessage(hWnd, WM_COMMAND, static_cast<WPARAM>(command), 0);
    }
    return 1;
  }
  return 1;
}

void cMainWin::DropFile(const std::string &dropped)
{
  const std::string name = dropped.substr(0, 260);
  switch (ClassifyDroppedFile(name)) {
  case DropKind::Document:
    SetActiveWindow(hWnd);
    if (IsModified())
      MessageBeep(0);
    studio->RecentFilesAdd(name);
    PostMessage(hWnd, WM_COMMAND, kRecentFileFirstId, 0);
    return;
  case DropKind::Script:
    SetActiveWindow(hWnd);
    if (WinApp())
      WinApp()->MainScript().Open(0xFFFF);
    Document().RunScriptFile(name);
    return;
  case DropKind::Image:
    // A picture dropped on a 2D page becomes a bitmap element there; other pages ignore it.
    if (cPageWin *page = GetActivePage(); page && page->GetKind() == kPageKind2D)
      DropPicture(*page, name);
    return;
  case DropKind::Unknown: myErrorMsg("Sorry - Cannot interpret file : [%s] ", name.c_str()); return;
  }
}

void cMainWin::DropPicture(cPageWin &page, const std::string &path)
{
  const cDropPlacement2D at = page.DropPlacement();
  const cVertex2D point{at.x, at.y, 0, 0};
  std::string error;
  cAtomBmp2D *picture = NewBmp2DFromImageFile(1, &point, path, &error);
  if (!picture) {
    myErrorMsg("%s", error.c_str());
    return;
  }
  cColor3D defaultColour;
  picture->SetColor(&defaultColour, 0);
  if (at.referenceFrame) {
    // The reference frame turns the picture about the point it was dropped at.
    cMatrix2D m{1, 0, 0, 1, -at.x, -at.y};
    const cMatrix2D frame{at.reference[0], at.reference[1], at.reference[2],
                          at.reference[3], at.reference[4], at.reference[5]};
    Matrix2DMultiply(m, frame);
    Matrix2DMultiply(m, cMatrix2D{1, 0, 0, 1, at.x, at.y});
    picture->Transform2D(m);
  }
  if (!page.AddAtom(picture))
    delete picture; // a page that keeps no elements
}

bool cMainWin::OnSetFocus(HWND)
{
  if (cPageWin *page = GetActivePage(); page && page->hWnd)
    SetFocus(page->hWnd);
  return false;
}

void cMainWin::OnActivate(int state, HWND, bool)
{
  if (firstActivation) {
    firstActivation = false;
    if (WinApp())
      accelerators = WinApp()->Accelerators();
  }
  mdlt::win::MessageLoopState().accelerators = state != WA_INACTIVE ? accelerators : nullptr;
}

bool cMainWin::OnDestroy()
{
  RemoveClipboardFormatListener(hWnd);
  SetActivePageToolbarImages(nullptr);
  busy = true;
  KillTimer(hWnd, kMainTimerId);
  // The keypad goes with the window that owns it (its place is kept).
  if (Keypad().IsOpen())
    DestroyWindow(Keypad().hWnd);
  requests.reset();
  if (instanceLock && instanceLock->Owns()) {
    ::unlink(BackupFileName().c_str());
    instanceLock->Release();
  }
  if (WinApp())
    WinApp()->MainScript().Close();
  if (fontAtlasTexture && sharedGl && sharedGl->MakeCurrent())
    DeleteGlTexture(fontAtlasTexture);
  fontAtlasTexture = 0;
  mdlt::GlBackend().Restore({});
  if (SharedGlContext() == sharedGl.get())
    SetSharedGlContext(nullptr);
  sharedGl.reset();
  if (sharedGlWindow) {
    DestroyWindow(sharedGlWindow);
    sharedGlWindow = nullptr;
  }
  if (renderer) {
    renderer->Terminate(2000);
    renderer.reset();
  }

  // The placement: the last normal one while maximised or minimised.
  StorePlacement();
  const int32_t rect[4] = {placement.left, placement.top, placement.right, placement.bottom};
  RegWriteBinary("WINRECT", rect, sizeof rect);
  const uint8_t zoomed = IsZoomed(hWnd) ? 1 : 0;
  RegWriteBinary("WINZOOMED", &zoomed, 1);
  studio->Recent().Store();

  while (PageCount() > 0)
    if (!RemovePage(0, false))
      break;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Pages.

int cMainWin::PageCount()
{
  const HWND tabs = TabControl();
  return tabs ? static_cast<int>(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

int cMainWin::SelectedTab()
{
  const HWND tabs = TabControl();
  return tabs ? static_cast<int>(SendMessage(tabs, TCM_GETCURSEL, 0, 0)) : -1;
}

cPageWin *cMainWin::PageAt(int index)
{
  // Every tab of this window holds a page made by a page factory.
  return static_cast<cPageWin *>(tabBar.PageAt(index));
}

std::string cMainWin::PageName(int index) { return tabBar.TabText(index); }

cPageWin *cMainWin::GetActivePage() { return PageAt(SelectedTab()); }

bool cMainWin::AddPage(int kind, const std::string &name, bool activate)
{
  std::unique_ptr<cPageWin> page = MakePage(kind);
  const HWND tabs = TabControl();
  if (!page || !tabs)
    return false;
  if (!page->CreatePageWindow(desk))
    return false; // the page object goes with the unique pointer
  SetWindowText(page->hWnd, name.c_str());
  const int index = tabBar.InsertTab(name.c_str(), page.get());
  if (index < 0) {
    DestroyWindow(page->hWnd);
    return false;
  }
  cPageWin *added = page.release(); // the tab holds it from here on
  if (activate)
    ActivatePage(SelectedTab(), false);
  SendMessage(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  added->BuildScriptToolbar();
  if (activate)
    ActivatePage(index, true);
  return true;
}

bool cMainWin::RemovePage(int index, bool activateNeighbour)
{
  const HWND tabs = TabControl();
  cWin *page = PageAt(index) ? tabBar.TakeTab(index) : nullptr;
  if (!page) {
    if (tabs)
      InvalidateRect(tabs, nullptr, true);
    return false;
  }
  const int remaining = PageCount();
  if (remaining > 0) {
    const int next = TabAfterRemoval(index, remaining);
    SendMessage(tabs, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
    if (activateNeighbour)
      ActivatePage(next, true);
  } else {
    SetModified(false);
  }
  // The page is told to close; the tab bar then ends it exactly once (its window goes before the
  // object, so no window is ever left bound to a deleted page).
  if (page->hWnd)
    SendMessage(page->hWnd, WM_CLOSE, 0, 0);
  UpdateButtons();
  tabBar.EndPage(page);
  // Link views that showed the removed page are bound again (or dropped).
  ResolvePageLinks();
  return true;
}

void cMainWin::UpdateButtons()
{
  if (PageCount() > 0) {
    if (cPageWin *page = GetActivePage()) {
      page->UpdateToolbarState();
      return;
    }
  }
  if (TabBar())
    tabBar.ShowViewControls(0);
  if (!toolbar.hWnd)
    return;
  for (int id : kPageDependentButtons)
    toolbar.EnableButton(id, false);
  toolbar.EnableButton(40232, true);
  toolbar.EnableButton(40147, true);
  InvalidateRect(toolbar.hWnd, nullptr, true);
}

int cMainWin::ResolvePageLinks()
{
  const int count = PageCount();
  const cPageLookup find = [this](const std::string &name) -> cPageWin * {
    return static_cast<cPageWin *>(tabBar.FindPageByName(name.c_str()));
  };
  for (int i = 0; i < count; ++i)
    if (cPageWin *page = PageAt(i); page && page->GetKind() == kPageKind3D)
      page->ResolveLinkViews(find);
  // The link views of the graphic 3D pages, by the names of the pages they include.
  ResolveAllLinkViews();
  return count;
}

bool cMainWin::ActivatePage(int index, bool show)
{
  if (index < 0)
    return false;
  cPageWin *page = PageAt(index);
  if (!page)
    return false;
  if (show) {
    if (page->hWnd)
      SetFocus(page->hWnd);
    RECT client{};
    GetClientRect(hWnd, &client);
    OnSize(SIZE_RESTORED, client.right, client.bottom);
    if (page->hWnd)
      ShowWindow(page->hWnd, SW_SHOW);
    if (toolbar.hWnd) {
      cMyToolBar::EnableAllButtons(toolbar.hWnd, true);
      toolbar.EnableButton(40003, IsModified());
      InvalidateRect(toolbar.hWnd, nullptr, true);
    }
    if (HWND own = page->ToolbarWindow()) {
      EnableWindow(own, true);
      ShowWindow(own, SW_SHOW);
    }
    page->OnActivatePage();
    DrawMenuBar(hWnd);
  } else {
    page->OnDeactivatePage();
    if (HWND own = page->ToolbarWindow()) {
      EnableWindow(own, false);
      ShowWindow(own, SW_HIDE);
    }
    if (page->hWnd)
      ShowWindow(page->hWnd, SW_HIDE);
  }
  return true;
}

void cMainWin::MakeDefaultPages()
{
  if (desk)
    ShowWindow(desk, SW_HIDE);
  while (PageCount() > 0)
    if (!RemovePage(0, false))
      break;
  documentName.clear();
  UpdateTitle();
  AddPage(kPageKind3D, "Page3D", false);
  AddPage(kPageKind2D, "Page2D", false);
  if (const HWND tabs = TabControl())
    SendMessage(tabs, TCM_SETCURSEL, 0, 0);
  ActivatePage(1, false);
  ActivatePage(0, true);
  if (cPageWin *page = PageAt(0); page && page->hWnd)
    PostMessage(page->hWnd, WM_USER_PAGE_REQUEST, kPageRequestRedraw, 0);
  if (desk)
    ShowWindow(desk, SW_SHOW);
  SetModified(false);
}

// ---------------------------------------------------------------------------------------------

void cMainWin::SetModified(bool modified)
{
  const bool was = IsModified();
  changeCounter = modified ? changeCounter + 1 : 0;
  if (was != IsModified())
    UpdateTitle();
}

void cMainWin::SetDocumentName(const std::string &name)
{
  documentName = name;
  UpdateTitle();
}

void cMainWin::UpdateTitle()
{
  if (hWnd)
    SetWindowText(hWnd, MainWindowTitle(documentName, IsModified()).c_str());
  if (toolbar.hWnd)
    toolbar.EnableButton(40003, IsModified());
}

bool cMainWin::SharedGlMakeCurrent(int width, int height)
{
  if (!sharedGl)
    return false;
  if (width > 0 && height > 0 && (sharedGl->Width() != width || sharedGl->Height() != height)) {
    // A framebuffer of the asked size: a new context of that size (objects are shared by all).
    mdlt::GlBackend().Restore({});
    auto resized = CreateWindowGlContext(nullptr, width, height);
    if (!resized)
      return false;
    // Every context shares its objects, so the fonts' lists stay valid in the new one.
    if (SharedGlContext() == sharedGl.get())
      SetSharedGlContext(resized.get());
    sharedGl = std::move(resized);
  }
  if (!sharedGl->MakeCurrent())
    return false;
  if (width > 0 && height > 0)
    glViewport(0, 0, width, height);
  return true;
}

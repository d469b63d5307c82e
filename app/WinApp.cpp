#include "WinApp.h"

#include "MessageLoop.h"

#include "AppSettings.h"
#include "AtlasFont.h"
#include "CSplash.h"
#include "DatabaseConnection.h"
#include "DocumentType.h"
#include "GlBackend.h"
#include "GuiApplication.h"
#include "MessageFont.h"
#include "PageDialogs.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "cFontTable.h"
#include "ResourceCatalogue.h"
#include "ShellResources.h"
#include "StudioIcons.h"
#include "WinRegistered.h"
#include "cRegistry.h"
#include "cMyToolBar.h"
#include "cStockTexture.h"

#include <algorithm>
#include <filesystem>

namespace {
constexpr int kFirstWindowContexts = 3;
cWinApp *theApp = nullptr;
cStartStepHook startStepHook;
} // namespace

const cRegisteredNumbers &RegisteredNumbers()
{
  // The same name always gives the same number, so whoever asks first registers them all.
  static const cRegisteredNumbers numbers{RegisterWindowMessage("commdlg_help"),
                                          RegisterClipboardFormat("Modelith5-3D"),
                                          RegisterClipboardFormat("Modelith5-2D")};
  return numbers;
}

cStartStepHook SetStartStepHook(cStartStepHook hook)
{
  std::swap(hook, startStepHook);
  return hook;
}

void StartStepDone(const char *step)
{
  if (startStepHook)
    startStepHook(step);
}

cWinApp *WinApp() { return theApp; }

cWinApp::cWinApp() { theApp = this; }

cWinApp::~cWinApp()
{
  // The main window object outlives its window (it is asked about after the loop ends); it goes
  // before the script state it may still name.
  if (mainWin && mainWin->hWnd && IsWindow(mainWin->hWnd))
    DestroyWindow(mainWin->hWnd);
  // Its window stayed bound after it was destroyed; no later window (a studio started again in
  // this process) may find the object through the window map once it is gone.
  if (mainWin && mainWin->hWnd) {
    WinMapRemove(mainWin->hWnd);
    if (mdlt::win::MessageLoopState().mainWindow == mainWin->hWnd)
      mdlt::win::MessageLoopState().mainWindow = nullptr;
  }
  mainWin.reset();
  if (theApp == this)
    theApp = nullptr;
}

void cWinApp::InitInstance()
{
  PushWaitCursor();
  // What the main window's first text and icon wait for loads meanwhile.
  mdlt::StartWindowWarmUp();
  // The OpenGL contexts the first window asks for (the shared one and the two default pages'; the
  // 3D page's is sized again when it is laid out) are made meanwhile where the back end can.
  mdlt::GlBackend().MakeContextsAhead(kFirstWindowContexts);
  denormalModes = DenormalModes();
  // Files named on the command line are the caller's: they are taken in the caller's folder
  // before the program folder becomes the current one.
  std::error_code ec;
  if (const auto callerFolder = std::filesystem::current_path(ec); !ec)
    for (std::string &part : commandLine)
      part = mdlt::AbsolutePathFrom(callerFolder, part);
  InitProgramFolder();
  // The splash: "splash.bmp" of the program folder in any case of its letters; none without it.
  if (const std::string picture = FindSplashBitmap(ProgramFolder()); !picture.empty())
    splash.Show(picture);
  SetTextureFolder(ProgramFolder() + "/TEXTURE");
  StartStepDone("program folder");
  StartDocumentTypeRegistration();
  // The common dialogs' help message and the element clipboard formats.
  RegisteredNumbers();
  StartStepDone("project type");
  StartOpeningDatabaseConnection();
  StartStepDone("database");
  // The pictures of the main toolbar and of the page tabs need no font: they are read and drawn
  // while fontconfig loads, on the colours of the scheme the settings will choose.
  ParseIconStrips({kMainToolbarStrip, kTabKindStrip});
  const cSchemeColours scheme = SchemeColoursOf(SettingColorScheme());
  PrepareIconStrip(kMainToolbarStrip, kToolbarImageSize, kToolbarImageSize, scheme.face);
  PrepareIconStrip(kTabKindStrip, kTabKindImageWidth, kTabKindImageHeight, scheme.alt);
  StartStepDone("toolbar pictures");
  // The shell's and the pages' resources (the first page's menus), the main menu and the pixels
  // of the views' text font need no font either.
  EnsureShellResources();
  EnsurePagesResources();
  mainMenu = mdlt::win::LoadMenu(101);
  PrepareFontAtlas();
  StartStepDone("resources and menu");
  mdlt::WaitForFontWarmUp();
  StartStepDone("fontconfig");

  // The message font of the toolbars and the owner-drawn menus.
  if (!MessageFont)
    MessageFont = CreateMessageFont();
  StartStepDone("message font");
  mainWin = std::make_unique<cMainWin>();
  mainWin->SetStart({commandLine, true});

  uint8_t zoomed = 0;
  RegReadBinary("WINZOOMED", &zoomed, 1);
  startMaximised = zoomed != 0;
  int32_t rect[4] = {0, 0, 0, 0};
  const bool placed = RegValueSize("WINRECT") == static_cast<int>(sizeof rect) && RegReadBinary("WINRECT", rect, sizeof rect) &&
                      rect[2] > rect[0] && rect[3] > rect[1];
  if (!placed) {
    // The default placement: most of the screen, centred (wide enough for the page tabs beside
    // the indicators of the tab bar).
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int width = std::max(640, screenWidth * 7 / 8), height = std::max(480, screenHeight * 3 / 4);
    rect[0] = std::max(0, (screenWidth - width) / 2);
    rect[1] = std::max(0, (screenHeight - height) / 2);
    rect[2] = rect[0] + width;
    rect[3] = rect[1] + height;
  }
  RegReadBool("SHOW_RELCOORD", ShowRelativeCoordinates);

  if (!IsWindowClassRegistered(kMainWindowClass))
    RegisterWindowClass(kMainWindowClass, WndProcCommon);
  WinMapCreating = mainWin.get();
  HWND window = CreateWindowEx(0, kMainWindowClass, "Modelith-3D", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect[0],
                               rect[1], rect[2] - rect[0], rect[3] - rect[1], nullptr,
                               reinterpret_cast<uintptr_t>(mainMenu), nullptr);
  WinMapCreating = nullptr;
  if (window && mainMenu)
    SetMenu(window, mainMenu);
  accelerators = mdlt::win::LoadAccelerators(121);
  if (CurrentSplash)
    CurrentSplash->Destroy();
  // The threads started above: what the first window shows waits for the warm-up; the others are
  // waited for as the main window goes (ExitInstance), or here when there is none (no ExitInstance).
  mdlt::WaitForWindowWarmUp();
  if (!window) {
    // No window to paint first, and no ExitInstance: the tools are started and waited for here,
    // or the program's end would stop them half done.
    FinishDesktopTools(5000);
    WaitForDatabaseConnect();
    mdlt::GlBackend().WaitForContextsAhead();
  }
  PopWaitCursor();
  StartStepDone("menu and accelerators");
}

void cWinApp::MainWindowPainted() { ReleaseDesktopTools(); }

void cWinApp::ExitInstance()
{
  const uint8_t relative = ShowRelativeCoordinates ? 1 : 0;
  RegWriteBinary("SHOW_RELCOORD", &relative, 1);
  CloseDatabaseConnection();
  cFontTable::Clear();
  if (MessageFont) {
    DeleteObject(MessageFont);
    MessageFont = nullptr;
  }
  // Renderers may have changed the floating-point modes of this thread.
  SetDenormalModes(denormalModes);
  // The desktop's tools of the project type are done by now; none outlives the program.
  FinishDesktopTools(5000);
  mdlt::GlBackend().WaitForContextsAhead();
}

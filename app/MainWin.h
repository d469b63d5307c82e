// The studio's main window: menu bar, toolbar, the desk that parents every page window, the tab bar
// with one tab per page, and the size grip. It owns the document's name and change counter, does
// the second half of start-up in its creation handler, lays out its children, switches pages and
// closes everything down.
#pragma once

#include "ChildProcess.h"
#include "MenuBitmap.h"
#include "cMyToolBar.h"
#include "cPageWin.h"
#include "cStatus.h"
#include "cWin.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mdlt {
class cGlRenderContext;
}
namespace mdlt::app {
class cInstanceLock;
}
class cStudioDocument;
class cStudioRequests;
class cBackupTimer;

// What the main window asks of the project document: saving, opening and the scripts named on
// the command line. The document operations fill it; until then the studio's stand-in answers
// that nothing was saved or opened.
class cMainDocument {
public:
  virtual ~cMainDocument() = default;
  // Saves under the current name; false when the document has none or the save failed.
  virtual bool SaveIfNamed() = 0;
  // Asks for a name and saves; false when the user cancelled or the save failed.
  virtual bool SaveAs(bool withTextures) = 0;
  // Opens a project file (quiet: no recent file, no name); false when it cannot be read, said in
  // one box.
  virtual bool OpenDocument(const std::string &path, bool quiet) = 0;
  // Runs a script file in the main script state.
  virtual bool RunScriptFile(const std::string &path) = 0;
};

// Where the main window's start-up goes after its frame exists: the files named on the command
// line (each argument a part) or, without any, a new document with the default pages.
struct cMainWinStart {
  std::vector<std::string> commandLine;
  bool serveRequests = false; // the running studio listens to the companion programs
};

// The window class of the main window and the control ids of its children.
inline constexpr const char *kMainWindowClass = "MODELITH-3D-V50";
inline constexpr const char *kDeskWindowClass = "MDDeskWndClass_0";
inline constexpr UINT_PTR kMainTimerId = 111;
// The buttons of the main toolbar that need a page (disabled while there is none).
inline constexpr int kPageDependentButtons[] = {40036, 40003, 40070, 40071, 40019, 40041, 40042, 40075, 40074,
                                                40109, 40046, 40047, 40155, 40156, 40026, 40028, 40016, 40017,
                                                40076, 40205, 40251, 40262, 1026,  40182};
// The size of the buffer a toolbar gives with WM_USER+105 (the command's text replaces its own).
inline constexpr size_t kCommandTextBufferSize = 128;

class cMainWin : public cWin {
public:
  cMainWin();
  ~cMainWin() override;

  bool OnCreate(CREATESTRUCT *) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnSize(int type, int width, int height) override;
  bool OnDestroy() override;
  bool OnSetFocus(HWND losing) override;
  bool OnEraseBkgnd(HDC) override { return true; }
  void OnActivate(int state, HWND other, bool minimised) override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnHelp(HELPINFO *info) override;
  void OnTimer(UINT_PTR id, LPARAM) override;

  // Commands, menus and help (MainCommands.cpp).
  void OnInitMenuPopup(HMENU popup, int index);
  // The help topic of a command (what ShowMenuHelp shows).
  std::string HelpTopic(int id);
  void SelectTab(int index);
  cPageWin *FindPageByName(const std::string &name);

  // Pages. AddPage makes a page of `kind` (2, 3 or 4) through its factory, its window under the
  // desk and its tab; false for another kind or when the window cannot be made (the page is then
  // deleted). RemovePage deletes the page of tab `index` (exactly once) and selects a neighbour.
  bool AddPage(int kind, const std::string &name, bool activate);
  bool RemovePage(int index, bool activateNeighbour);
  // The tool buttons after a change of pages: the active page sets them; without one the page
  // buttons of the main toolbar are disabled and the indicators hidden.
  void UpdateButtons();
  // After the settings dialog's OK: the main menu loaded and translated again, every page redrawn
  // (told of the database when it changed), the window laid out and painted anew.
  void SettingsApplied(bool databaseChanged);
  // Shows the separators of the main window's toolbar and of every page's toolbars again and
  // repaints their buttons (after the colours changed or a document was put in place).
  void RepaintToolbars();
  // Binds the link views of every 3D page to the pages their names give; answers the tab count.
  int ResolvePageLinks();
  bool ActivatePage(int index, bool show);
  cPageWin *GetActivePage();
  int PageCount();
  int SelectedTab();
  cPageWin *PageAt(int index);
  std::string PageName(int index);

  // The page-making half of a new document: every page closed, then "Page3D" and "Page2D", the
  // first tab (the 3D page) selected and active and asked to redraw, the document unnamed and not
  // modified.
  void MakeDefaultPages();

  bool IsModified() const { return changeCounter != 0; }
  void SetModified(bool modified);
  void UpdateTitle();
  const std::string &DocumentName() const { return documentName; }
  void SetDocumentName(const std::string &name);

  // The document operations (not owned); null: the stand-in of this window.
  void SetDocument(cMainDocument *document);
  cMainDocument &Document();
  void SetStart(cMainWinStart start) { this->start = std::move(start); }
  // The project operations of this window (new, open, save, recent files ...).
  cStudioDocument &Studio();

  // The automatic backup and the instance that owns it (Backup.cpp).
  bool OwnsInstanceMutex();
  std::string BackupFileName();
  cBackupTimer &BackupTimer();
  // Start-up: the recovery offer when this instance owns the backup and one exists; true when
  // the backup was recovered (the command line and the default pages are then skipped).
  bool OfferRecovery();
  // Starts the request socket (after start-up) and serves waiting requests.
  void StartRequests();
  void PollRequests();

  // A file dropped on the window (only the first of a drop counts): a project is opened as the
  // head of the recent files, a script runs in a fresh main script state, a picture goes to a 2D
  // page; any other name is reported. Names are shown as text, never used as a format.
  void DropFile(const std::string &name);

  // The text of a command: its menu path (for a tooltip with the accelerator in brackets), a
  // keypad key's name, "ToolBar" for 1026, else " ? " (false).
  bool GetCommandText(UINT id, std::string &text, bool forTooltip);
  // The help of a command as if it had been chosen in the menu (through OnHelp).
  void ShowMenuHelp(int id);

  // Makes the shared context current; with a positive size its framebuffer gets that size and the
  // viewport covers it. False when there is no shared context or it cannot be made current.
  bool SharedGlMakeCurrent(int width, int height);

  // The outside renderer started for a photographic render (the window ends it at close-down:
  // SIGTERM, then SIGKILL after 2000 ms), or null.
  void SetRendererProcess(std::unique_ptr<mdlt::cChildProcess> process) { renderer = std::move(process); }
  mdlt::cChildProcess *RendererProcess() const { return renderer.get(); }
  bool IsRendererRunning() const { return renderer && renderer->Running(); }
  std::unique_ptr<mdlt::cChildProcess> &RendererSlot() { return renderer; }

  HWND Desk() const { return desk; }
  HWND TabBar() const { return tabBar.hWnd; }
  HWND TabControl() const { return tabBar.hTab; }
  cStatus &Tabs() { return tabBar; }
  HWND SizeGrip() const { return sizeGrip; }
  HWND Toolbar() const { return toolbar.hWnd; }
  cMyToolBar &MainToolbar() { return toolbar; }
  // The last normal placement (kept while maximised or minimised).
  const RECT &PlacementRect() const { return placement; }

  bool busy = false; // long operations and the close-down; the main timer then does nothing
  int currentCommand = 0; // the command running (0: none); its dialogs' help is about it
  // The texture of the built-in text font in the shared context (0: none).
  uint32_t FontAtlasTexture() const { return fontAtlasTexture; }

private:
  void StorePlacement();
  void RunStartFiles();

  bool MeasureMenuItem(MEASUREITEMSTRUCT *item);
  void DropPicture(cPageWin &page, const std::string &path);

  cMenuBitmap menuPainter{true};
  cStatus tabBar;     // owns the pages through their tabs
  cMyToolBar toolbar; // the main toolbar
  HWND desk = nullptr;
  HWND sizeGrip = nullptr;
  HWND sharedGlWindow = nullptr;
  std::unique_ptr<mdlt::cGlRenderContext> sharedGl;
  uint32_t fontAtlasTexture = 0;
  std::unique_ptr<mdlt::cChildProcess> renderer;
  std::string documentName;
  int changeCounter = 0;
  RECT placement{};
  bool firstActivation = true;
  HACCEL accelerators = nullptr;
  cMainDocument *document = nullptr;
  std::unique_ptr<cStudioDocument> studio;
  std::unique_ptr<cBackupTimer> backupTimer;
  std::unique_ptr<mdlt::app::cInstanceLock> instanceLock;
  std::unique_ptr<cStudioRequests> requests;
  bool requestsOpened = false; // the window was on screen: requests are served (or wait for the socket)
  std::string backupPath;
  cMainWinStart start;
};

// The main window's commands, the preparation of its menus, its tool-button states without a
// page, the command texts of tooltips and the context help.
#include "MainCommands.h"

#include "Document.h"
#include "FileDialogs.h"
#include "HelpTopics.h"
#include "MainWin.h"
#include "MainMenuTexts.h"
#include "KeypadDlg.h"
#include "PageRequests.h"
#include "ProgramSettings.h"
#include "cMyToolBar.h"
#include "MenuUtils.h"
#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "ProgramFolder.h"
#include "Paths.h"
#include "ProgramUtils.h"
#include "ResIni.h"
#include "ResourceCatalogue.h"
#include "SharedLibrary.h"
#include "TextUtils.h"
#include "TraceOutput.h"
#include "WinApp.h"
#include "CTracer.h"
#include "cFontTable.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "cToolbarRebar.h"
#include "Utf8Text.h"
#include "ChildProcess.h"
#include "Paths.h"
#include "WinMenu.h"

#include <map>
#include <thread>

namespace {

// A function-local static is built at its first use, so a target can be installed from another
// file's static initialiser without depending on the order of initialisation.
std::map<int, cMainCommandTarget> &Targets()
{
  static std::map<int, cMainCommandTarget> targets;
  return targets;
}

// The default starter. True means the program was started or, for the two desktop openers, that
// RunDesktopOpener reported success; a failure goes to the trace output and the caller decides
// whether the user hears of it.
bool StartDesktopProgram(const std::vector<std::string> &arguments)
{
  std::string error;
  // The desktop's openers tell whether a program took the document (or the mail) over.
  if (!arguments.empty() && (arguments[0] == "xdg-open" || arguments[0] == "xdg-email")) {
    if (mdlt::RunDesktopOpener(arguments, &error))
      return true;
    TracePrintf("%s\n", error.c_str());
    return false;
  }
  // Here 0 is the failure answer; any other value counts as started.
  if (RunProgramWait(arguments, false, &error) != 0)
    return true;
  TracePrintf("%s\n", error.c_str());
  return false;
}

cProgramStarter &Starter()
{
  static cProgramStarter starter = StartDesktopProgram;
  return starter;
}

bool Start(const std::vector<std::string> &arguments) { return Starter() && Starter()(arguments); }

// A document of the program folder, its name matched without regard to case (README.TXT is
// shipped as README.txt); a missing one, or one that nothing opens, says so.
void OpenProgramDocument(const char *name)
{
  const auto found = mdlt::FindFileNoCase(ProgramFolder(), name);
  if (!found) {
    myErrorMsg("Fichier introuvable : %s", (ProgramFolder() + "/" + name).c_str());
    return;
  }
  if (!Start({"xdg-open", found->string()}))
    myErrorMsg("Impossible d'ouvrir %s", found->string().c_str());
}

// Tells whether a target ran, not whether it changed the document: the target's own answer goes
// into SetModified here. A caller can therefore follow up after a target that changed nothing.
bool RunTarget(cMainWin &main, int id)
{
  const auto found = Targets().find(id);
  // An entry can exist and still hold an empty function, since installing an empty target stores
  // it; calling that would throw.
  if (found == Targets().end() || !found->second)
    return false;
  if (found->second(main))
    main.SetModified(true);
  return true;
}

// The trace console: connect when it listens, else start it (beside the studio) and retry.
void OpenConsole()
{
  cWaitCursor wait;
  CTracer &tracer = Tracer();
  // An open connection is dropped first, so the command also serves to reconnect.
  if (tracer.IsConnected())
    tracer.Close();
  if (tracer.Open())
    return;
  const std::string console = CompanionProgram("echoport").string();
  // In a terminal of the desktop; the console's own path, never a bare name.
  if (!Start({"x-terminal-emulator", "-e", console}))
    return;
  // A console just started needs time before it listens: up to five tries, 100 ms apart, so the
  // command gives up quietly after waiting half a second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (tracer.Open())
      return;
  }
}

// The first window the desktop's window tool finds for a search; empty when none (or no tool).
std::string SearchDesktop(const std::string &how, const std::string &what)
{
  mdlt::ChildProcessOptions options;
  options.arguments = {"xdotool", "search", "--limit", "1", how, what};
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess tool;
  std::string output, errors;
  if (!tool.Start(options) || !tool.Communicate("", &output, &errors, 2000) || tool.ExitCode() != 0)
    return {};
  // Keeps the leading digits only, so "12345" followed by a line break becomes "12345", and output
  // that starts with anything else gives the empty "none found".
  const size_t end = output.find_first_not_of("0123456789");
  return output.substr(0, end);
}

cDesktopWindows &DesktopWindows()
{
  static cDesktopWindows windows{
      [](const std::string &part) { return SearchDesktop("--name", part); },
      [](const std::string &windowClass) { return SearchDesktop("--class", windowClass); },
      [](const std::string &window) { return StartDesktopProgram({"xdotool", "windowactivate", window}); }};
  return windows;
}

// The desktop calculators, in the order they are tried; their window classes are searched too.
constexpr const char *kCalculators[] = {"gnome-calculator", "kcalc", "galculator", "xcalc"};

// Run before a project or template is read, so that it starts from a cleared texture table.
// CurrentFont is called for its effect after the clearing, its result being unused; the window's
// creation uses the same pair of font calls.
void ReloadFontsAndTextures()
{
  ClearTextureTable();
  cFontTable::Clear();
  cFontTable::CurrentFont();
}

} // namespace

cMainCommandTarget InstallMainCommandTarget(int id, cMainCommandTarget target)
{
  // The index operator makes an empty entry for an id seen for the first time, so the caller then
  // gets an empty function back. Handing the previous target over lets the caller put it back
  // later.
  cMainCommandTarget previous = std::move(Targets()[id]);
  Targets()[id] = std::move(target);
  return previous;
}

bool HasMainCommandTarget(int id)
{
  const auto found = Targets().find(id);
  return found != Targets().end() && found->second;
}

void GrayCommandsWithoutTarget(HMENU menu)
{
  // This only grays and never enables, so it has to run after the page has updated the popup; run
  // earlier, the page could enable a command that has no target.
  for (int id : kInstallableCommands)
    if (!HasMainCommandTarget(id))
      EnableMenuItem(menu, UINT(id), MF_GRAYED);
}

cProgramStarter SetProgramStarter(cProgramStarter starter)
{
  cProgramStarter previous = std::move(Starter());
  // An empty starter brings the default back, so Start always has something to call once this
  // returns.
  Starter() = starter ? std::move(starter) : cProgramStarter(StartDesktopProgram);
  return previous;
}

// With '-' as separator, "File/Open l'image" becomes "File-Openlimage": blanks and apostrophes
// vanish inside words too, and only '/' is replaced.
std::string HelpTopicFromPath(const std::string &path, char separator)
{
  std::string topic;
  for (char c : path) {
    if (c == ' ' || c == '\'')
      continue;
    topic += c == '/' ? separator : c;
  }
  return topic;
}

// ---------------------------------------------------------------------------------------------

cDesktopWindows SetDesktopWindows(cDesktopWindows windows)
{
  cDesktopWindows previous = std::move(DesktopWindows());
  DesktopWindows() = std::move(windows);
  return previous;
}

// Each member of the desktop access may be empty and is tested before use. A window that is found
// but cannot be raised does not end the command: a calculator is started instead.
void ShowCalculator()
{
  const cDesktopWindows &desktop = DesktopWindows();
  std::string found = desktop.findByTitle ? desktop.findByTitle("Calculat") : std::string();
  // The loop runs through all the names, but the first window found stops further searches.
  for (const char *calculator : kCalculators)
    if (found.empty() && desktop.findByClass)
      found = desktop.findByClass(calculator);
  if (!found.empty() && desktop.raise && desktop.raise(found))
    return;
  // The first program that starts ends the command; when none does, nothing is said.
  for (const char *calculator : kCalculators)
    if (Start({calculator}))
      return;
}

// Handles the frame's own ids first and passes the rest to the active page. True means the id was
// dealt with, even when a cancelled dialog or an absent page left nothing to do; false comes from
// the page or from there being none.
bool cMainWin::OnCommand(int id, int code, HWND control)
{
  // Publishes the id while the command runs, so that help asked for in one of its dialogs finds
  // the right topic. The destructor clears it on every return path; OnHelp takes 0 as "no command
  // running".
  struct cCurrent {
    int &command;
    cCurrent(int &command, int id) : command(command) { command = id; }
    ~cCurrent() { command = 0; }
  } current(currentCommand, id);
  cStudioDocument &doc = Studio();

  // Ids 201 to 206 stand for recent files 0 to 5.
  if (id >= 201 && id <= 206) {
    doc.OpenRecent(id - 201);
    return true;
  }
  // Claimed without any action, so that these ids do not reach the page.
  if (id >= 207 && id <= 209)
    return true;
  // The id carries the tab index: 41005 is tab 5, as the window list numbers its items.
  if (id >= 41000 && id <= 41032) {
    const int index = id - 41000;
    const int selected = SelectedTab();
    // Choosing the selected tab again, or an index without a page, changes nothing. Otherwise the
    // old page is hidden before the selection moves, and the new one is shown last.
    if (index != selected && PageAt(index)) {
      ActivatePage(selected, false);
      SelectTab(index);
      ActivatePage(index, true);
    }
    return true;
  }
  switch (id) {
  case 32792:
  case 40038:
  case 40130:
  case 40337:
    RunTarget(*this, id);
    return true;
  case 40033:
    RunTarget(*this, id);
    return true;
  case 40032:
    // Link views find their pages by name, so they are bound again once the target has run.
    if (GetActivePage() && RunTarget(*this, id))
      ResolvePageLinks();
    return true;
  case 40182:
    if (GetActivePage())
      RunTarget(*this, id);
    return true;
  case 40001: doc.NewDocument(); return true;
  case 40002: {
    // A refused or cancelled save ends the command before the dialog appears, leaving the open
    // project as it was.
    if (!doc.QuerySave())
      return true;
    cDlgOpenMdltFile dialog;
    dialog.path = DocumentName();
    if (!dialog.DoOpen(hWnd))
      return true;
    dialog.SaveLastDir();
    ReloadFontsAndTextures();
    Document().OpenDocument(dialog.path, false);
    UpdateButtons();
    return true;
  }
  case 40003:
    // A document without a name, or one whose direct save fails, goes on to Save As; only a
    // successful direct save clears the modified mark here.
    if (DocumentName().empty() || !doc.SaveDocument(DocumentName(), false, false))
      Document().SaveAs(false);
    else
      SetModified(false);
    return true;
  case 40004: Document().SaveAs(false); return true;
  case 40129: Document().SaveAs(true); return true;
  case 40005: SendMessage(hWnd, WM_CLOSE, 0, 0); return true;
  case 40034: {
    const int count = PageCount();
    if (count > 0) {
      const int selected = SelectedTab();
      // Wraps round: with 3 tabs, 2 is followed by 0. With no selection (-1) the result is 0 as
      // well.
      const int next = selected + 1 >= count ? 0 : selected + 1;
      ActivatePage(selected, false);
      SelectTab(next);
      ActivatePage(next, true);
    }
    return true;
  }
  case 40035:
    if (SelectedTab() >= 0 && myConfirmNo(40019)) {
      RemovePage(SelectedTab(), true);
      if (PageCount() == 0 && toolbar.hWnd) {
        // The last page closed: only what makes or opens a page (and the about box) stays.
        cMyToolBar::EnableAllButtons(toolbar.hWnd, false);
        for (int keep : {40001, 40002, 40033, 40038})
          toolbar.EnableButton(keep, true);
      }
      // Must follow RemovePage, which clears the mark when the last page goes; set earlier, the
      // change would be lost and closing would not ask to save.
      SetModified(true);
      UpdateButtons();
    }
    return true;
  case 40043: doc.CloseDocument(); return true;
  case 40063: {
    const std::string copy = doc.MailCopyPath();
    if (copy.empty()) {
      myErrorMsg("%s", "There is no private folder for the copy of the project to send.");
      return true;
    }
    bool sent = false;
    {
      // The inner block ends the wait cursor before the error box below is shown.
      cWaitCursor wait;
      // xdg-email ends at once with an error when no mail program is set up.
      if (!doc.SaveDocument(copy, true, false))
        return true; // the save's own box has said why
      sent = Start({"xdg-email", "--attach", copy});
    }
    if (!sent)
      myErrorMsg("%s", "Cannot start default email application");
    return true;
  }
  case 40111: OpenConsole(); return true;
  case 40143: OpenProgramDocument("README.TXT"); return true;
  case 40144:
    UpdateWindow(hWnd);
    ShowCalculator();
    return true;
  case 1026: {
    // The page's toolbars, chosen from the window menu's toolbar popup under the button.
    cPageWin *page = GetActivePage();
    HMENU windowMenu = GetSubMenu(GetMenu(hWnd), 7);
    // Pages of a kind below the 2D one have no toolbar popup to offer, so the button does nothing
    // for them.
    if (!page || page->GetKind() < kPageKind2D || !windowMenu)
      return true;
    // The popup is opened directly from the button, so the page is asked here to bring the item
    // states up to date.
    page->UpdateMenuState(windowMenu, 7);
    HMENU toolbars = GetSubMenu(windowMenu, 5);
    if (!toolbars)
      return true;
    RECT button{};
    const HWND buttonWindow = Toolbar() ? GetDlgItem(Toolbar(), 1026) : nullptr;
    const bool placed = buttonWindow && GetWindowRect(buttonWindow, &button);
    const POINT below{button.left, button.bottom};
    const UINT chosen = PopupMenuAtButton(toolbars, placed ? &below : nullptr, true, true);
    // The choice goes straight to the page, not through this function again; 0 means nothing was
    // chosen.
    return chosen ? page->OnCommand(int(chosen), 0, nullptr) : true;
  }
  case 40146:
  case 40147: ShowMenuHelp(id); return true;
  case 40232: ShowRenderDialog(hWnd); return true;
  case 40291:
    if (GetActivePage()) {
      doc.DuplicatePage();
      SetModified(true);
      // The copy first passes through the 40032 target, and links are resolved only afterwards,
      // when the page names are settled.
      RunTarget(*this, 40032);
      ResolvePageLinks();
    }
    return true;
  case 40295: {
    if (!doc.QuerySave())
      return true;
    cDlgOpenMdltTemplate dialog;
    if (!dialog.Run(hWnd))
      return true;
    ReloadFontsAndTextures();
    // The cleared name makes the next save go through Save As, so the template file is not
    // overwritten. After a failed open the name is left alone.
    if (Document().OpenDocument(dialog.path, true))
      SetDocumentName("");
    UpdateButtons();
    return true;
  }
  case 40339: {
    // The caption is the item's own text.
    std::string caption;
    if (const auto item = GetMenuItem(GetMenu(hWnd), 40339, MF_BYCOMMAND))
      caption = item->text;
    MenuTextClean(caption, true);
    const int answer = mdlt::ShowMessageBox(
        "This enable to display help from the Internet, and use dynamic french translation to your language.\n\n"
        "You have to install and enable 'Bing translator' or 'Google translator' in your browser.\n\n"
        "Enable Internet help ?",
        caption, mdlt::MB_YESNOCANCEL | mdlt::MB_ICONQUESTION | (UseLocalHelpFile ? mdlt::MB_DEFBUTTON2 : 0));
    // Yes turns Internet help on, which is stored the other way round, as local help 0; No stores
    // 1 and Cancel keeps the setting.
    if (answer != mdlt::IDCANCEL) {
      UseLocalHelpFile = answer != mdlt::IDYES;
      const uint8_t value = UseLocalHelpFile ? 1 : 0;
      RegWriteBinary("USE_LOCAL_HELP_FILE", &value, 1);
    }
    return true;
  }
  default: break;
  }
  cPageWin *page = GetActivePage();
  if (!page)
    return false;
  return page->OnCommand(id, code, control);
}

void cMainWin::RepaintToolbars()
{
  RepaintToolbarChildren(hWnd);
  for (int i = 0; i < PageCount(); ++i)
    if (cPageWin *page = PageAt(i))
      page->RepaintToolbars();
}

// Applies new settings to the running window: first the menu, then toolbars and pages, and last a
// full layout of the frame with the active page shown again.
void cMainWin::SettingsApplied(bool databaseChanged)
{
  if (HMENU menu = mdlt::win::LoadMenu(101)) {
    TranslateMainMenu(menu, ProgramSettings().menuUppercase);
    const HMENU old = GetMenu(hWnd);
    // The new menu is attached, and given to the application object, before the old one is
    // destroyed, so neither is left holding a dead handle.
    SetMenu(hWnd, menu);
    if (WinApp())
      WinApp()->ReplaceMainMenu(menu);
    if (old && old != menu)
      DestroyMenu(old);
  }
  Studio().RecentFilesMenu();
  RepaintToolbars();
  // The active page is left out of this round because it gets its redraw after the window is
  // restored.
  const int active = SelectedTab();
  for (int i = 0; i < PageCount(); ++i)
    if (cPageWin *page = PageAt(i); page && page->hWnd && i != active)
      SendMessage(page->hWnd, WM_USER + 106, PageRequest::kRedrawAll, 0);
  if (databaseChanged)
    for (int i = 0; i < PageCount(); ++i)
      if (cPageWin *page = PageAt(i); page && page->hWnd)
        SendMessage(page->hWnd, WM_USER + 107, 1, 0);
  // Minimised and restored, so that everything is laid out and painted again.
  ShowWindow(hWnd, SW_MINIMIZE);
  ShowWindow(hWnd, SW_RESTORE);
  if (cPageWin *page = GetActivePage(); page && page->hWnd) {
    SendMessage(page->hWnd, WM_USER + 106, PageRequest::kRedrawAll, 0);
    ActivatePage(active, true);
  }
  DrawMenuBar(hWnd);
  UpdateButtons();
}

// The index is the popup's position in the menu bar. Page-dependent items are grayed here; the
// active page then adjusts the popup, and commands without a target are grayed again after it.
void cMainWin::OnInitMenuPopup(HMENU menu, int index)
{
  // A selected tab alone is not enough: the code below calls the page through GetActivePage, so it
  // must exist too.
  const bool page = SelectedTab() >= 0 && GetActivePage();
  const auto gray = [menu](int id, bool grayed) { EnableMenuItem(menu, UINT(id), grayed ? MF_GRAYED : MF_ENABLED); };
  const auto grayWithoutTarget = [&](int id, bool grayed) { gray(id, grayed || !HasMainCommandTarget(id)); };
  switch (index) {
  case 0:
    gray(40036, true);
    gray(40037, true);
    gray(40003, !(page && IsModified()));
    for (int id : {40004, 40129, 40063, 40043, 40284})
      gray(id, !page);
    if (!page)
      gray(40286, true);
    break;
  case 7: {
    for (int id : {40035, 40034, 40251, 1026, 300})
      gray(id, !page);
    grayWithoutTarget(40033, false);
    grayWithoutTarget(40032, !page);
    gray(40291, !page);
    gray(40213, !page || GetActivePage()->BusyWithRequest());
    // The window list: one item per tab, the selected one checked.
    // Every entry of the last list goes, also those past 41032 when there were more tabs.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i)
      if (const UINT id = GetMenuItemID(menu, i); id >= 41000 && id < 42000)
        DeleteMenu(menu, UINT(i), MF_BYPOSITION);
    const int count = PageCount();
    const int selected = SelectedTab();
    for (int i = 0; i < count; ++i) {
      // Gives "&1. Page3D" for the first tab. The name is cut by characters, not bytes, so an
      // accented letter is not split.
      const std::string text = "&" + std::to_string(i + 1) + ". " + mdlt::Utf8FirstCharacters(PageName(i), 80);
      AppendMenu(menu, MF_STRING | (i == selected ? MF_CHECKED : 0), uintptr_t(41000 + i), text.c_str());
    }
    gray(40262, true);
    gray(40232, false);
    break;
  }
  case 8:
    grayWithoutTarget(40182, !page);
    for (int id : {32792, 40038, 40337})
      grayWithoutTarget(id, false);
    CheckMenuItem(menu, 40337, Keypad().IsOpen() ? MF_CHECKED : MF_UNCHECKED);
    // The setting says "local" while the item says "Internet", hence the inverted check mark.
    CheckMenuItem(menu, 40339, UseLocalHelpFile ? MF_UNCHECKED : MF_CHECKED);
    break;
  default:
    if (index >= 1 && index <= 6 && !page)
      MenuDisableAll(menu);
    break;
  }
  if (index == 0)
    grayWithoutTarget(40130, false);
}

// Builds the topic from the command's menu path. Local help and French use the text from
// GetCommandText with the separator of the resource INI; otherwise a fresh, untranslated menu is
// loaded and '-' joins the parts, so topics do not depend on the user's language.
std::string cMainWin::HelpTopic(int id)
{
  if (id >= 201 && id <= 209)
    return "file-recent";
  if (id >= 41000 && id <= 41032)
    return "window-list";
  std::string path;
  char separator = '-';
  if (UseLocalHelpFile || ResIniLanguage() == "FR") {
    GetCommandText(UINT(id), path, false);
    separator = ResIniHelpSeparator();
  } else if (HMENU menu = mdlt::win::LoadMenu(101)) {
    // The untranslated menu names the topics of the help site, with the active view's own
    // element and view popups in place of the placeholders.
    const int kind = GetActivePage() ? GetActivePage()->GetKind() : 0;
    if (kind == kPageKind2D || kind == kPageKind3D) {
      EnsurePagesResources(); // the views' menus
      // The first source replaces popup 5 and the second popup 6: 138 and 149 for a 2D page, 137
      // and 148 for a 3D one.
      const int sources[2] = {kind == kPageKind2D ? 138 : 137, kind == kPageKind2D ? 149 : 148};
      for (int i = 0; i < 2; ++i) {
        HMENU source = mdlt::win::LoadMenu(sources[i]);
        HMENU popup = source ? GetSubMenu(source, 0) : nullptr;
        // The popup is detached first, so that destroying its source menu leaves it alive. From
        // then on it belongs to the loaded menu, or is destroyed here when it cannot be attached.
        if (popup && RemoveMenu(source, 0, MF_BYPOSITION)) {
          HMENU placeholder = GetSubMenu(menu, 5 + i);
          mdlt::win::MENUITEMINFO info;
          info.fMask = mdlt::win::MIIM_SUBMENU;
          info.hSubMenu = popup;
          if (SetMenuItemInfo(menu, UINT(5 + i), true, &info)) {
            if (placeholder)
              DestroyMenu(placeholder);
          } else {
            DestroyMenu(popup);
          }
        }
        if (source)
          DestroyMenu(source);
      }
    }
    MenuPathOfCommand(menu, UINT(id), path, true);
    DestroyMenu(menu);
  }
  return HelpTopicFromPath(path, separator);
}

bool cMainWin::OnHelp(HELPINFO *info)
{
  if (!info)
    return false;
  int id = info->iCtrlId;
  if (info->iContextType != HELPINFO_MENUITEM) {
    // ShowMenuHelp calls back into this function with a menu-item context, so this branch is not
    // taken a second time and the recursion ends there.
    if (currentCommand == 0) {
      ShowMenuHelp(40147);
      return false;
    }
    id = currentCommand;
  }
  ShowHelpTopicOrSay(HelpTopic(id));
  return true;
}

// Moves the selection only: TCM_SETCURSEL sends no TCN_SELCHANGE, so callers must hide and show
// the pages through ActivatePage themselves.
void cMainWin::SelectTab(int index)
{
  if (const HWND tabs = TabControl())
    SendMessage(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

cPageWin *cMainWin::FindPageByName(const std::string &name)
{
  return static_cast<cPageWin *>(tabBar.FindPageByName(name.c_str()));
}

void MenuDisableAll(HMENU menu)
{
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Goes down into a submenu before graying the item that opens it. Items are addressed by
    // position because one that opens a submenu need not have a command id.
    if (HMENU sub = GetSubMenu(menu, i))
      MenuDisableAll(sub);
    EnableMenuItem(menu, UINT(i), MF_BYPOSITION | MF_GRAYED);
  }
}


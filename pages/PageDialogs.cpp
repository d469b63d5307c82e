// The new-page and rename dialogs (one resource dialog in two roles) and the template dialog.
#include "PageDialogs.h"

#include "CaseFold.h"
#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "PageMainWindow.h"
#include "ResourceCatalogue.h"
#include "Utf8Text.h"
#include "cDlg.h"
#include "cPageWin.h"

#include "WinMessages.h"

#include <cstdio>

std::string_view PagesResourceText(); // generated from resources/pages.res

namespace {

constexpr int kNewPageDialog = 118;
constexpr int kIdName = 1033, kId3D = 1034, kId2D = 1035, kIdNotes = 1036, kIdLeft = 1026, kIdRight = 1027;
constexpr int kNameInUseMessage = 40034;
constexpr int kRenameCaption = 40035;
// Pages are told apart by the first 39 characters of their window texts.
constexpr size_t kComparedChars = 39;


// The name a page goes by: its window's text, or its tab's while it has no window.
std::string PageText(cPageMainWindow &main, int index)
{
  cPageWin *page = main.PageAt(index);
  if (page && page->hWnd)
    return GetWindowTextString(page->hWnd);
  return main.TabText(index);
}

class cNewPageDlg : public cDlg {
public:
  explicit cNewPageDlg(cPageMainWindow &main) : main(main) {}
  const char *GetClassName() override { return "cNewPageDlg"; }

  bool OnInitDialog(HWND) override
  {
    // Large enough for "Page " and any int. With 3 pages open the proposal is "Page 4"; it may
    // already be taken, which OnOK checks.
    char name[32];
    std::snprintf(name, sizeof name, "Page %d", main.PageCount() + 1);
    SetTextLimit(kIdName, kPageNameMaxChars);
    SetDlgItemText(hWnd, kIdName, CutPageName(name).c_str());
    CheckDlgButton(hWnd, kId2D, BST_CHECKED);
    // The arrows move an existing tab, and the new page has none yet.
    EnableWindow(GetDlgItem(hWnd, kIdLeft), false);
    EnableWindow(GetDlgItem(hWnd, kIdRight), false);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdName));
    return true;
  }

  void OnOK() override
  {
    // 2D is the fallback when neither of the other two choices is checked.
    const int kind = IsDlgButtonChecked(hWnd, kId3D) == BST_CHECKED      ? kPageKind3D
                     : IsDlgButtonChecked(hWnd, kIdNotes) == BST_CHECKED ? kPageKindNote
                                                                          : kPageKind2D;
    const std::string name = CutPageName(GetDlgItemTextString(hWnd, kIdName));
    // -1 matches no tab, so the name is compared with those of all pages. An empty or used name
    // shows the message and keeps the dialog open for another try.
    if (!PageNameFree(main, name, -1)) {
      myError(kNameInUseMessage, name.c_str());
      return;
    }
    MakePageNamed(kind, name);
    EndDialog(IDOK);
  }

protected:
  // The page of `kind` with its window, text and tab, made current. A page that cannot be made
  // or given a window is dropped (the dialog still ends with OK).
  void MakePageNamed(int kind, const std::string &name)
  {
    // Until AppendTab takes it, the page belongs to this local pointer, so the early return below
    // frees it.
    std::unique_ptr<cPageWin> page = MakePage(kind);
    if (!page || !page->CreatePageWindow(main.Desk()))
      return;
    SetWindowText(page->hWnd, name.c_str());
    // Taken before the move, which leaves `page` empty; the toolbar call below still needs the
    // object.
    cPageWin *added = page.get();
    const int index = main.AppendTab(std::move(page), name);
    if (index < 0)
      return;
    // The old page is deactivated while CurrentTab() still names it, before SelectTab moves on to
    // the new one.
    if (main.CurrentTab() >= 0)
      main.ActivatePage(main.CurrentTab(), false);
    main.SelectTab(index);
    added->BuildScriptToolbar();
    main.ActivatePage(index, true);
  }

  cPageMainWindow &main;
};

// Runs the same resource dialog for an existing tab: the kind choices are locked, the arrows move
// the tab, and OK renames it instead of making a page.
class cRenamePageDlg : public cNewPageDlg {
public:
  using cNewPageDlg::cNewPageDlg;
  const char *GetClassName() override { return "cRenamePageDlg"; }

  bool OnInitDialog(HWND) override
  {
    // Remembered for the whole dialog; MoveTab keeps it on the same page as the tab changes place.
    index = main.CurrentTab();
    cPageWin *page = main.PageAt(index);
    const int kind = page ? page->GetKind() : 0;
    if (kind == kPageKind2D)
      CheckDlgButton(hWnd, kId2D, BST_CHECKED);
    else if (kind == kPageKind3D)
      CheckDlgButton(hWnd, kId3D, BST_CHECKED);
    SetTextLimit(kIdName, kPageNameMaxChars);
    SetDlgItemText(hWnd, kIdName, CutPageName(PageText(main, index)).c_str());
    // A page's kind is fixed once it exists, so the choices only show it.
    for (int id : {kId3D, kId2D, kIdNotes})
      EnableWindow(GetDlgItem(hWnd, id), false);
    const bool arrows = main.PageCount() >= 2;
    EnableWindow(GetDlgItem(hWnd, kIdLeft), arrows);
    EnableWindow(GetDlgItem(hWnd, kIdRight), arrows);
    if (auto caption = ResourceText(kRenameCaption))
      SetWindowText(hWnd, caption->c_str());
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdName));
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdLeft || id == kIdRight) {
      // The move is applied to the tabs at once, so cancelling the dialog afterwards does not undo
      // it.
      MoveTab(id == kIdLeft);
      return true;
    }
    return cNewPageDlg::OnCommand(id, code, control);
  }

  void OnOK() override
  {
    const std::string name = CutPageName(GetDlgItemTextString(hWnd, kIdName));
    // The page's own tab is skipped, so it can keep its name or change only its capitals.
    if (!PageNameFree(main, name, index)) {
      myError(kNameInUseMessage, name.c_str());
      return;
    }
    main.RenameTab(index, name);
    EndDialog(IDOK);
  }

private:
  // "<" exchanges with the tab before (the first with the last); ">" with the tab after, and the
  // last moves to the front with the others one place to the right.
  void MoveTab(bool left)
  {
    const int count = main.PageCount();
    if (count < 2 || index < 0 || index >= count)
      return;
    if (left) {
      // With 4 tabs, index 0 exchanges with tab 3, and index 2 with tab 1. The index follows only
      // when the swap succeeded, so OnOK renames the right page.
      const int to = index == 0 ? count - 1 : index - 1;
      if (main.SwapTabs(index, to))
        index = to;
    } else if (index == count - 1) {
      // Neighbour swaps carry the last tab to the front while keeping the order of the others: A B
      // C D becomes A B D C, then A D B C, then D A B C, and the index ends at 0.
      for (int i = count - 1; i > 0; --i)
        if (main.SwapTabs(i, i - 1))
          index = i - 1;
    } else if (main.SwapTabs(index, index + 1)) {
      ++index;
    }
  }

  int index = -1; // the tab being renamed
};

} // namespace

void EnsurePagesResources()
{
  // A static local is initialised once, so the resource text is added a single time however often
  // the dialogs are run.
  static const bool added = [] {
    mdlt::win::AddResourceText(PagesResourceText(), "pages/resources/pages.res");
    return true;
  }();
  (void)added;
}

std::string CutPageName(const std::string &name) { return mdlt::Utf8FirstCharacters(name, kPageNameMaxChars); }

// An empty name is never free. Upper and lower case count as equal, so "Plan" clashes with "PLAN",
// and so do two names that differ only after the 39th character. Pass -1 as `skipIndex` to compare
// with all pages.
bool PageNameFree(cPageMainWindow &main, const std::string &name, int skipIndex)
{
  if (name.empty())
    return false;
  const std::string compared = mdlt::Utf8FirstCharacters(name, kComparedChars);
  for (int i = 0; i < main.PageCount(); ++i)
    if (i != skipIndex && mdlt::EqualsNoCase(mdlt::Utf8FirstCharacters(PageText(main, i), kComparedChars), compared))
      return false;
  return true;
}

bool RunNewPageDialog(cPageMainWindow &main)
{
  EnsurePagesResources();
  cNewPageDlg dialog(main);
  return dialog.DoModal(kNewPageDialog, main.MainWindow()) == IDOK;
}

bool RunRenamePageDialog(cPageMainWindow &main)
{
  // The dialog works on the current tab throughout, so without one it is not shown and the answer
  // is the same as for a cancel.
  if (main.PageCount() < 1 || main.CurrentTab() < 0)
    return false;
  EnsurePagesResources();
  cRenamePageDlg dialog(main);
  return dialog.DoModal(kNewPageDialog, main.MainWindow()) == IDOK;
}

std::optional<std::string> RunTemplateDialog(cPageMainWindow &main)
{
  cDlgOpenMdltTemplate dialog;
  if (!dialog.Run(main.MainWindow()))
    return std::nullopt;
  return dialog.path;
}

void FolderBrowserStart(cFolderBrowser &browser, FolderBrowserEvent event, const char *startFolder)
{
  // Without a start folder, null or empty, the browser is left as it is.
  if (!startFolder || !*startFolder)
    return;
  switch (event) {
  case FolderBrowserEvent::Created:
    // Selecting comes first because the expansion applies to the selected folder.
    browser.SelectFolder(startFolder);
    browser.ExpandSelection();
    break;
  case FolderBrowserEvent::SelectionChanged: browser.SetStatusText(startFolder); break;
  }
}

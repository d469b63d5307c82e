// The command operation of graphic pages and their element clipboard, over the list operations of
// GraphPageCommands.h and the clipboard of ElementClipboard.h.
#include "cGraphPage.h"

#include "Clipboard.h"
#include "ElementClipboard.h"
#include "GraphPageCommands.h"
#include "GraphPageDialogs.h"
#include "MessageBoxes.h"
#include "PageInfoDialog.h"
#include "PageLibraryWindows.h"
#include "PageMainWindow.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "WinMenu.h"
#include "cConstruct.h"
#include "cIniAtom.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"

#include <epoxy/gl.h>

#include <cctype>
#include <memory>
#include <utility>

namespace {

// Held without ownership and null until SetGraphPageDialogs installs an object, which is why the
// operations below test it before use.
cGraphPageDialogs *installedDialogs = nullptr;

// Command ids of the page commands.
enum : int {
  kCmdCut = 40019,
  kCmdCopy = 40041,
  kCmdPaste = 40042,
  kCmdDelete = 40044, // the views' delete, with undo
  kCmdWindowImage = 40131,
  kCmdGroup = 40061,
  kCmdUngroup = 40062,
  kCmdAnalyseGroup = 40174,
  kCmdRegroup = 40175,
  kCmdFilter = 40074,
  kCmdRestoreFilter = 40109,
  kCmdSwapFilter = 40234,
  kCmdList = 40064,
  kCmdLibraryBrowser = 40070,
  kCmdArchive = 40071,
  kCmdName = 40072,
  kCmdLibraries = 40073,
  kCmdManageLibraries = 32795,
  kCmdDeleteArchive = 40113,
  kCmdInformation = 40162,
  kCmdSelectedPoints = 40249,
  // Has no case in OnCommand below; ResetInternalRotation uses it to find the menu item whose text
  // it asks as a question.
  kCmdResetRotation = 40208,
};

// Bit of "TECHNO_MASK" that keeps the metafile off the clipboard.
constexpr uint32_t kTechnoNoCopyEmf = 0x4;

// The search text kept from one search to the next (user-interface thread only).
std::string searchText;

const char *const kRestoreInGroupQuestion = "Confirmer la restauration du filtre au sein d'un groupement";
// UTF-8 bytes. The literal is split because 'f' is a hexadecimal digit and would otherwise be read
// as part of the escape before it.
const char *const kReferenceLabel = "R\xC3\xA9" "f\xC3\xA9rence";
const char *const kResetRotationItem = "&Z\xC3\xA9roter Rotation Interne...";

// GetKeyState sets the high bit while a key is down, which makes the returned short negative.
bool ModifierHeld() { return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0; }

// The one selected element of the main list, or null.
cAtom *OnlySelected(cAtomList &list) { return list.SelectedCount() == 1 ? list.SelectedAt(0) : nullptr; }

// Upper-case ASCII comparison of two names (no name counts as "").
bool SameNameIgnoringCase(const char *a, const char *b)
{
  const std::string x = a ? a : "", y = b ? b : "";
  if (x.size() != y.size())
    return false;
  // The cast matters: toupper is undefined for negative values, which bytes above 0x7F give where
  // char is signed.
  for (size_t i = 0; i < x.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(x[i])) != std::toupper(static_cast<unsigned char>(y[i])))
      return false;
  return true;
}

// The paste availability of every page over the desktop's clipboard, made on first use (needs the
// Qt application); it lives as long as that clipboard.
clip::cPasteAvailability &DesktopPasteAvailability()
{
  static clip::cPasteAvailability availability(mdlt::DesktopClipboard());
  return availability;
}

} // namespace

// Hands back the previous object so that a caller can reinstall it later.
cGraphPageDialogs *SetGraphPageDialogs(cGraphPageDialogs *dialogs) { return std::exchange(installedDialogs, dialogs); }
cGraphPageDialogs *GraphPageDialogs() { return installedDialogs; }

// ---- the clipboard ---------------------------------------------------------------------------------------

bool cGraphPage::CopySelection()
{
  // An empty selection ends quietly; the message below is for a copy that was tried and failed.
  if (mainList.SelectedCount() == 0)
    return false;
  cCursorRecord cursor;
  // The cursor position travels with the block as its reference point, and a paste places the
  // elements relative to it.
  GetCursor(cursor);
  const clip::cClipReference reference{cursor.x, cursor.y, cursor.z, cursor.flag};
  const bool metafile = (ProgramSettings().technoMask & kTechnoNoCopyEmf) == 0;
  std::string why;
  if (clip::CopySelection(mdlt::CurrentClipboard(), GetKind(), reference, mainList, metafile, &why))
    return true;
  // The clipboard keeps what it had: a later paste would bring that back, not this selection.
  myErrorMsg("The selection cannot be put on the clipboard: %s.", why.c_str());
  return false;
}

void cGraphPage::PasteClipboard()
{
  // The two flags are independent: `beep` only sounds, `changed` alone decides whether the page
  // goes on.
  const clip::cPasteResult result = clip::PasteClipboard(mdlt::CurrentClipboard(), GetKind(), mainList);
  if (result.beep)
    MessageBeep(0);
  if (!result.changed)
    return;
  SetDocModified(true);
  // The pasted elements are the selection now, so moving the selection moves just them. With a
  // reference x of 10 and the cursor at x 25 they shift by 15.
  MoveSelectionTo({result.reference.x, result.reference.y, result.reference.z, result.reference.flag});
  OnSelectionChanged(true);
}

bool cGraphPage::CanPaste()
{
  mdlt::cClipboard &board = mdlt::CurrentClipboard();
  // Another clipboard (tests) is asked directly: it may not outlive a kept subscription.
  if (&board != &mdlt::DesktopClipboard())
    return clip::CanPaste(board, GetKind());
  return DesktopPasteAvailability().CanPaste(GetKind());
}

bool cGraphPage::CopyWindowImage()
{
  RECT client{0, 0, 0, 0};
  // Making the context current comes last, so it is tried only with a window and a valid client
  // rectangle.
  if (!hWnd || !GetClientRect(hWnd, &client) || !MakeCurrent())
    return false;
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0)
    return false;
  // Rounds a row of three bytes per pixel up to a multiple of 4: a width of 5 gives 15 bytes,
  // padded to 16. This must agree with the pack alignment set below, or glReadPixels would write
  // past the buffer.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> rows(stride * size_t(height));
  // The light markers are no part of the image: a picture showing them is rendered again without
  // them for the copy, then once more as it was. Any other picture is copied as it is.
  const bool again = PictureShowsLights();
  if (again) {
    // The lights stay hidden only until the closing brace; the Render after the read therefore
    // draws them again.
    cHideLightsScope hide;
    Render();
    // The context is made current again after the rendering, since glReadPixels reads from
    // whichever one is current.
    if (!MakeCurrent())
      return false;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, rows.data());
  if (again)
    Render();
  return clip::CopyWindowImage(mdlt::CurrentClipboard(), width, height, rows);
}

// ---- page operations the views also run -----------------------------------------------------------------

void cGraphPage::FindElements()
{
  cGraphPageDialogs *dialogs = GraphPageDialogs();
  if (!dialogs)
    return;
  const std::string title = std::string(kReferenceLabel) + " *?";
  std::optional<std::string> text = dialogs->InputText(hWnd, title, searchText);
  if (!text || text->empty())
    return;
  // WildcardMatch counts case and element names are kept in upper case, so the text is raised to
  // match them.
  for (char &c : *text)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  if (text->size() > pagecmd::kMaxSearchText)
    text->resize(pagecmd::kMaxSearchText);
  searchText = *text;
  pagecmd::FindElements(mainList, searchText);
  // Reported even when nothing was found, because the search has already cleared the former
  // selection.
  OnSelectionChanged(true);
}

void cGraphPage::SelectIdentical()
{
  // Unlike a search this only adds to the selection, so a count of 0 means there is nothing to
  // report.
  if (pagecmd::SelectIdentical(mainList) > 0)
    OnSelectionChanged(true);
}

void cGraphPage::ResetInternalRotation(cConstruct *points)
{
  cAtom *element = OnlySelected(mainList);
  cGraphPageDialogs *dialogs = GraphPageDialogs();
  if (!element || !dialogs)
    return;
  // The fallback when there is no main window, no menu or no such item; otherwise the menu's
  // current text replaces it. MenuQuestionText strips the '&' and the dots before the question is
  // shown.
  std::string item = kResetRotationItem;
  if (cPageMainWindow *main = PageMainWindow()) {
    char buffer[256] = {};
    if (HMENU menu = main->MainWindow() ? GetMenu(main->MainWindow()) : nullptr)
      if (GetMenuString(menu, kCmdResetRotation, buffer, int(sizeof buffer), MF_BYCOMMAND) > 0)
        item = buffer;
  }
  if (!dialogs->AskYesNo(hWnd, pagecmd::MenuQuestionText(item)))
    return;
  // Exactly two construction points define the angle; any other count, or no construction at all,
  // resets it to 0 once the question is answered with yes.
  if (points && points->Count() == 2) {
    // The first index is the axis from 0 to 2, the second the point, counted from 1.
    element->roty = pagecmd::InternalRotationFromPoints(
        GetKind() == kPageKind2D, float(points->Coordinate(0, 1)), float(points->Coordinate(1, 1)),
        float(points->Coordinate(2, 1)), float(points->Coordinate(0, 2)), float(points->Coordinate(1, 2)),
        float(points->Coordinate(2, 2)));
    // The points are used up by the command, so a second reset does not take them again.
    points->Clear();
  } else {
    element->roty = 0.0;
  }
  SetDocModified(true);
}

// ---- commands ---------------------------------------------------------------------------------------------

bool cGraphPage::OnCommand(int id, int code, HWND control)
{
  cGraphPageDialogs *dialogs = GraphPageDialogs();
  const bool is3D = GetKind() == kPageKind3D;
  // Every case answers true, even when it found nothing to do, so a command listed here does not
  // reach the base class.
  switch (id) {
  // The delete is sent to the window as a command so that the view's own delete, with its undo,
  // does the work. SendMessage returns after the command was handled, so the toolbar update sees
  // the final state.
  case kCmdCut:
    // The elements are deleted only once they are on the clipboard.
    if (CopySelection() && hWnd)
      SendMessage(hWnd, WM_COMMAND, kCmdDelete, 0);
    UpdateToolbarState();
    return true;
  case kCmdCopy:
    CopySelection();
    UpdateToolbarState();
    return true;
  case kCmdPaste:
    PasteClipboard();
    return true;
  case kCmdWindowImage:
    if (!CopyWindowImage())
      myErrorMsg("%s", "The view's picture cannot be put on the clipboard.");
    UpdateToolbarState();
    return true;
  case kCmdGroup:
    if (pagecmd::GroupSelection(mainList)) {
      SetDocModified(true);
      UpdateStatus(true);
    } else if (mainList.SelectedCount() >= 2) {
      MessageBeep(0); // the new group would nest groups too deeply
    }
    return true;
  case kCmdUngroup: {
    const pagecmd::UngroupResult result = pagecmd::Ungroup(mainList);
    // An empty group that was simply deleted also changed the document, so only a refusal is
    // passed over.
    if (result != pagecmd::UngroupResult::Refused) {
      SetDocModified(true);
      OnSelectionChanged(true);
    }
    return true;
  }
  case kCmdAnalyseGroup:
    if (pagecmd::AnalyseGroup(mainList, groupFilteredList)) {
      SetDocModified(true);
      OnSelectionChanged(true);
    }
    return true;
  // Clearing the rotation when no group is open counts as a modification too; just the refusal
  // leaves the document unmarked.
  case kCmdRegroup:
    if (pagecmd::RegroupAnalysis(mainList, groupFilteredList) == pagecmd::RegroupResult::Refused) {
      MessageBeep(0);
      return true;
    }
    SetDocModified(true);
    OnSelectionChanged(true);
    return true;
  case kCmdFilter:
    // With Shift or Ctrl held the filter is inverted: the unselected elements are put away and the
    // selected ones stay.
    pagecmd::FilterSelection(mainList, filteredList, ModifierHeld());
    SetDocModified(true);
    OnSelectionChanged(true);
    return true;
  case kCmdRestoreFilter:
    // While a group is open the main list holds its contents, so restored elements would become
    // part of that group on closing. That needs a yes; without dialogs to ask, nothing is
    // restored.
    if (groupFilteredList.First() && !(dialogs && dialogs->AskYesNo(hWnd, kRestoreInGroupQuestion)))
      return true;
    pagecmd::RestoreFilter(mainList, filteredList);
    SetDocModified(true);
    OnSelectionChanged(true);
    return true;
  case kCmdSwapFilter:
    if (pagecmd::SwapFilter(mainList, filteredList)) {
      SetDocModified(true);
      OnSelectionChanged(true);
    }
    return true;
  case kCmdList:
    if (dialogs && dialogs->ObjectList(*this))
      SetDocModified(true);
    // Runs whatever the dialog answered, while the modified mark depends on its result.
    OnSelectionChanged(true);
    return true;
  case kCmdLibraryBrowser:
    if (cPageLibraryWindows *windows = PageLibraryWindows())
      windows->ToggleLibraryBrowser(*this);
    UpdateStatus(true);
    // After the browser was toggled, this page's context and view are set up again.
    if (MakeCurrent()) {
      ActivateGL();
      ApplyView();
    }
    return true;
  case kCmdArchive: {
    cAtom *element = OnlySelected(mainList);
    if (!element || !dialogs)
      return true;
    // The placement below is applied to this clone, so the element on the page keeps its
    // coordinates. The clone is released at the end of the case, whatever the dialog does.
    std::unique_ptr<cAtom> copy(element->Clone());
    if (!copy)
      return true;
    // Without a placement matrix the copy is archived as it stands. A 3D page supplies 16 values,
    // while on other pages the first six are used.
    if (const double *m = GetPlacementMatrix()) {
      if (is3D) {
        cMatrix3D matrix;
        for (int i = 0; i < 16; ++i)
          matrix.m[i] = m[i];
        copy->Transform3D(matrix);
      } else {
        copy->Transform2D(cMatrix2D{m[0], m[1], m[2], m[3], m[4], m[5]});
      }
    }
    std::string library;
    // A save that did not store the copy names nothing and records no library.
    if (dialogs->SaveArchive(hWnd, *copy, is3D, GetScale(), library) &&
        !SameNameIgnoringCase(copy->Name(), element->Name())) {
      // The new name on the copy is the sign that it was stored; the page's element takes it over.
      // A name that differs only in case does not count as new.
      SetDocModified(true);
      element->SetName(copy->Name(), true);
      UpdateStatus(false);
      cIniAtom ini(element);
      ini.SetSection("0");
      ini.WritePrivateProfileString("Library", library.empty() ? nullptr : library.c_str());
    }
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    return true;
  }
  case kCmdName: {
    // The first selected element supplies the values the dialog starts from; the accepted ones are
    // then given to every selected element.
    cAtom *first = mainList.SelectedAt(0);
    if (!first || !dialogs)
      return true;
    std::string name = first->Name() ? first->Name() : "";
    uint32_t classWord = first->classWord;
    if (dialogs->ObjectName(hWnd, name, classWord)) {
      pagecmd::NameSelection(mainList, name, classWord);
      UpdateStatus(false);
      SetDocModified(true);
    }
    return true;
  }
  case kCmdLibraries:
    if (dialogs)
      dialogs->Libraries(hWnd, is3D);
    return true;
  case kCmdManageLibraries:
    if (dialogs)
      dialogs->ManageLibraries(hWnd, is3D);
    return true;
  case kCmdDeleteArchive:
    if (dialogs)
      dialogs->DeleteArchive(hWnd, is3D);
    return true;
  case kCmdInformation: {
    cAtom *element = OnlySelected(mainList);
    if (!element)
      return true;
    // The dialog edits a copy of the text, so the element changes only when the edit is accepted.
    std::string text = element->Text() ? element->Text() : "";
    if (EditInfoText(hWnd, cInfoTextRole::Element, text)) {
      element->SetText(text);
      SetDocModified(true);
    }
    return true;
  }
  case kCmdSelectedPoints:
    EnumSelectedPoints();
    UpdateStatus(true);
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    return true;
  default:
    return cPageWinBase::OnCommand(id, code, control);
  }
}

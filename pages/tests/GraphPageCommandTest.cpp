// The command operation of graphic pages on a real page window: cut, copy and paste with the
// page's cursor, the commands that mark the document and the selection, the dialogs they run, the
// window image, and ids left to the page window.
#include "TestGraphPage.h"

#include "ClipboardDouble.h"
#include "ElementClipboard.h"
#include "GraphPageDialogs.h"
#include "ListFixtures.h"
#include "MessageBox.h"
#include "PageLibraryWindows.h"
#include "QtTestFixture.h"
#include "Elements2D.h"
#include "cConstruct.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

using pagetest::Describe;
using pagetest::Fill;

namespace {

// A page that records what the commands ask of it and deletes on the views' delete command.
class cCommandPage : public cTestGraphPage {
public:
  int GetKind() override { return kind; }
  bool OnCommand(int id, int code, HWND control) override
  {
    // The id goes on record before it is acted on, so a command raised through this virtual while
    // another one is being handled is recorded too, in order.
    commands.push_back(id);
    if (id == 40044) {
      for (cAtom *c = mainList.First(); c;) {
        // The successor is read first, because c->next can no longer be read once c has been
        // deleted.
        cAtom *following = c->next;
        if (c->selectionNumber) {
          // Unlinking comes before the delete, so the list's chain no longer reaches the element
          // when it is freed.
          mainList.Unlink(c);
          delete c;
        }
        c = following;
      }
      return true;
    }
    return cTestGraphPage::OnCommand(id, code, control);
  }
  // These numbers come back in the checks: x = 4 and the flag 1 in the copied block, z = 6 in the
  // reference of the paste.
  void GetCursor(cCursorRecord &cursor) override { cursor = {4, 5, 6, 1}; }
  // Only the reference is kept and nothing is moved, so a test checks where a paste was aimed, not
  // a changed geometry.
  void MoveSelectionTo(const cCursorRecord &reference) override { movedTo.push_back(reference); }
  void UpdateToolbarState() override { calls.push_back("UpdateToolbarState"); }
  void UpdateStatus(bool flag) override { calls.push_back(flag ? "UpdateStatus true" : "UpdateStatus false"); }
  // Counts calls with true only; a call with false neither adds to the count nor resets it.
  void SetDocModified(bool modified) override { modifiedCalls += modified ? 1 : 0; }
  const double *GetPlacementMatrix() override { return placement ? placementMatrix : nullptr; }

  int kind = kPageKind3D;
  std::vector<int> commands;
  std::vector<cCursorRecord> movedTo;
  int modifiedCalls = 0;
  bool placement = false;
  // Identity except for element 12, the x translation: a box at x = 0 placed by this matrix ends
  // at x = 10.
  double placementMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
};

// Answers come from fields the test sets beforehand and the arguments worth checking are kept, so
// no dialog opens and no command waits for a user.
class cDialogsDouble : public cGraphPageDialogs {
public:
  // The comma expression counts the call first and then returns the preset answer.
  bool ObjectList(cGraphPage &) override { return (++lists, listChanges); }
  bool ObjectName(HWND, std::string &n, uint32_t &c) override
  {
    // Both arguments go in and out: the values the page proposes are kept before the answer
    // overwrites them. With nameOk false they are left untouched, as after a cancelled dialog.
    seenName = n, seenClass = c;
    if (!nameOk)
      return false;
    n = name, c = classWord;
    return true;
  }
  void Libraries(HWND, bool is3D) override { libraryKinds.push_back(is3D ? "3D libraries" : "2D libraries"); }
  void ManageLibraries(HWND, bool is3D) override { libraryKinds.push_back(is3D ? "3D manager" : "2D manager"); }
  void DeleteArchive(HWND, bool is3D) override { libraryKinds.push_back(is3D ? "3D delete" : "2D delete"); }
  bool SaveArchive(HWND, cAtom &copy, bool, float, std::string &library) override
  {
    archived = &copy;
    // The matrix is stored by value, so it can be checked after the call without touching the
    // copy. The cast is unchecked: only a cAtomBox may be archived through this double.
    archivedMatrix = static_cast<cAtomBox &>(copy).m_matrix;
    // The copy is renamed and the library filled in even when archiveStored is false, so that a
    // test can tell whether the page ignores both after a failed save.
    copy.SetName(archiveName.c_str(), false);
    library = archiveLibrary;
    return archiveStored;
  }
  std::optional<std::string> InputText(HWND, const std::string &title, const std::string &initial) override
  {
    inputTitle = title, inputInitial = initial;
    // No value stands for a cancelled dialog; the title and the initial text are recorded in that
    // case too.
    return input;
  }
  bool AskYesNo(HWND, const std::string &text) override
  {
    questions.push_back(text);
    return answer;
  }

  int lists = 0;
  bool listChanges = false;
  bool nameOk = true;
  std::string name = "porte";
  uint32_t classWord = 0x21;
  std::string seenName;
  uint32_t seenClass = 0;
  std::vector<std::string> libraryKinds;
  cAtom *archived = nullptr;
  cMatrix3D archivedMatrix;
  std::string archiveName, archiveLibrary;
  bool archiveStored = true;
  std::optional<std::string> input;
  std::string inputTitle, inputInitial;
  bool answer = false;
  std::vector<std::string> questions;
};

class GraphPageCommands : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterElements3D();
    RegisterElements2D();
    // The doubles go in before the page opens, and the pointers they replace are kept for
    // TearDown.
    oldClipboard = mdlt::InstallClipboard(&clipboard);
    oldDialogs = SetGraphPageDialogs(&dialogs);
    std::string error;
    // A fatal failure here skips the test body, but TearDown still runs and puts the old pointers
    // back.
    ASSERT_TRUE(page.Open(error)) << error;
    ProcessEvents();
  }
  void TearDown() override
  {
    // Without this the process-wide pointers would go on pointing at members of a destroyed
    // fixture.
    mdlt::InstallClipboard(oldClipboard);
    SetGraphPageDialogs(oldDialogs);
  }
  // Calls the handler directly, with no message queue in between, so the result and all effects
  // are there on return.
  bool Command(int id) { return page.OnCommand(id, 0, nullptr); }

  pagetest::cClipboardDouble clipboard;
  cDialogsDouble dialogs;
  // Declared after the doubles and therefore destroyed before them.
  cCommandPage page;
  mdlt::cClipboard *oldClipboard = nullptr;
  cGraphPageDialogs *oldDialogs = nullptr;
};

} // namespace

TEST_F(GraphPageCommands, CutCopiesThenDeletesAndPasteMovesToTheCursor)
{
  Fill(page.MainList(), "A B* C*");
  EXPECT_TRUE(Command(40019));
  EXPECT_EQ(Describe(page.MainList()), "A");
  ASSERT_TRUE(clipboard.HasFormat(clip::kMime3D));
  const std::vector<uint8_t> &block = clipboard.formats.at(std::string(clip::kMime3D));
  float x = 0;
  int32_t flag = 0;
  // The block is a plain byte array, so the values are copied out rather than read through a cast
  // pointer. The flag sits at byte 12, behind three four-byte values.
  std::memcpy(&x, block.data(), 4);
  std::memcpy(&flag, block.data() + 12, 4);
  EXPECT_EQ(x, 4.0f) << "the page's cursor is the reference";
  EXPECT_EQ(flag, 1);

  // Cleared so that the single entry expected below can only come from the paste.
  page.movedTo.clear();
  EXPECT_TRUE(Command(40042));
  // The pasted elements go behind A and arrive selected.
  EXPECT_EQ(Describe(page.MainList()), "A B* C*");
  ASSERT_EQ(page.movedTo.size(), 1u);
  EXPECT_EQ(page.movedTo[0].z, 6.0f);
  // The count was not reset after the cut, so cut and paste together mark the document once. The
  // delete in cCommandPage marks nothing itself.
  EXPECT_EQ(page.modifiedCalls, 1);

  // Nothing selected: nothing is copied, so nothing is deleted either.
  for (cAtom *c = page.MainList().First(); c; c = c->next)
    c->Select(false);
  page.commands.clear();
  const int puts = clipboard.puts;
  EXPECT_TRUE(Command(40019));
  EXPECT_EQ(clipboard.puts, puts);
  // Only the cut itself is on record: the delete command 40044 was not raised.
  EXPECT_EQ(page.commands, std::vector<int>{40019});
  EXPECT_EQ(page.MainList().Count(), 3);
}

TEST_F(GraphPageCommands, PasteOfNothingUsableChangesNothing)
{
  Fill(page.MainList(), "A*");
  clipboard.text = "a text";
  EXPECT_TRUE(Command(40042)) << "3D pages take no text";
  EXPECT_EQ(Describe(page.MainList()), "A*");
  EXPECT_EQ(page.modifiedCalls, 0);
  EXPECT_FALSE(page.CanPaste());
  // The text stays on the clipboard; with the page now a 2D one, the same window can paste it.
  page.kind = kPageKind2D;
  clipboard.Change();
  EXPECT_TRUE(page.CanPaste());
}

TEST_F(GraphPageCommands, ListCommandsMarkTheDocument)
{
  // In the lists a star marks a selected element and parentheses a group. Each id with a false row
  // shows that a command with nothing to act on leaves the document unmarked, as 40062 does when
  // the selected A is no group.
  struct Case {
    int id;
    const char *before, *after;
    bool modified;
  } cases[] = {
      {40061, "A B* C*", "(B* C*)* A", true},
      {40061, "A B*", "A B*", false},
      {40062, "A (B C)*", "B* C* A", true},
      {40062, "A* B", "A* B", false},
      {40074, "A B* C", "A C", true},
      {40234, "A", "", true},
      {40234, "", "", false},
  };
  for (const Case &c : cases) {
    page.MainList().DeleteAll();
    // The filtered list is emptied as well, so that no element left there by one case can reach
    // the next.
    page.FilteredList().DeleteAll();
    Fill(page.MainList(), c.before);
    page.modifiedCalls = 0;
    // The result says that the id was handled, so it is true even where the list did not change.
    EXPECT_TRUE(Command(c.id)) << c.id;
    EXPECT_EQ(Describe(page.MainList()), c.after) << c.id << " " << c.before;
    EXPECT_EQ(page.modifiedCalls > 0, c.modified) << c.id << " " << c.before;
  }
}

TEST_F(GraphPageCommands, RestoringInsideAnOpenGroupAsksFirst)
{
  Fill(page.MainList(), "A (B C)*");
  Fill(page.FilteredList(), "F");
  // Opens the group: its children become the main list and A is set aside. The question below
  // depends on this state, hence the ASSERT.
  ASSERT_TRUE(Command(40174));
  EXPECT_EQ(Describe(page.MainList()), "B* C*");
  dialogs.answer = false;
  EXPECT_TRUE(Command(40109));
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], "Confirmer la restauration du filtre au sein d'un groupement");
  EXPECT_EQ(Describe(page.FilteredList()), "F") << "No ends the command";
  dialogs.answer = true;
  EXPECT_TRUE(Command(40109));
  // F comes back unselected because B and C are already selected.
  EXPECT_EQ(Describe(page.MainList()), "B* C* F");
  ASSERT_TRUE(Command(40175));
  // F was restored while the group was open, so closing it makes F a child of the group. A returns
  // behind the group.
  EXPECT_EQ(Describe(page.MainList()), "(B* C* F*)* A") << "the group comes back selected, its children with it";
}

TEST_F(GraphPageCommands, DialogsOfNamesLibrariesAndArchives)
{
  Fill(page.MainList(), "A* B C*");
  // A value other than the dialog's own 0x21, so the check of seenClass shows that the proposal
  // comes from the selected element.
  page.MainList().First()->classWord = 7;
  EXPECT_TRUE(Command(40072));
  EXPECT_EQ(dialogs.seenName, "A");
  EXPECT_EQ(dialogs.seenClass, 7u);
  EXPECT_EQ(Describe(page.MainList()), "PORTE* B PORTE*");
  EXPECT_EQ(page.MainList().Last()->classWord, 0x21u);

  for (int id : {40073, 32795, 40113})
    EXPECT_TRUE(Command(id));
  // The same id is sent again as a 2D page and gives the fourth entry, "2D libraries".
  page.kind = kPageKind2D;
  EXPECT_TRUE(Command(40073));
  EXPECT_EQ(dialogs.libraryKinds, (std::vector<std::string>{"3D libraries", "3D manager", "3D delete", "2D libraries"}));
  page.kind = kPageKind3D;

  // Archive: a copy placed by the page's matrix goes to the dialog; a new name comes back upper case
  // with the library noted in the element's text.
  page.MainList().Last()->Select(false);
  page.placement = true;
  // A save that failed after renaming the copy used to rename the element and record the library
  // it is not in: the page now records nothing.
  dialogs.archiveName = "Table ronde";
  dialogs.archiveLibrary = "MOBILIER";
  dialogs.archiveStored = false;
  EXPECT_TRUE(Command(40071));
  EXPECT_STREQ(page.MainList().First()->Name(), "PORTE");
  EXPECT_EQ(page.MainList().First()->Text(), nullptr);
  dialogs.archiveStored = true;
  // The same command with a save that succeeds: now the name and the library are both taken over.
  EXPECT_TRUE(Command(40071));
  // The translation of 10 is found in the copy only; the element itself still has 0 further down.
  EXPECT_DOUBLE_EQ(dialogs.archivedMatrix.m[12], 10.0);
  EXPECT_STREQ(page.MainList().First()->Name(), "TABLE RONDE");
  // Has to stop the test on null, since the next line builds a std::string from this pointer.
  ASSERT_TRUE(page.MainList().First()->Text());
  EXPECT_NE(std::string(page.MainList().First()->Text()).find("Library=MOBILIER"), std::string::npos);
  EXPECT_DOUBLE_EQ(static_cast<cAtomBox *>(page.MainList().First())->m_matrix.m[12], 0.0) << "the element stays";
}

TEST_F(GraphPageCommands, FindKeepsTheTextAndResetAsksBeforeTurning)
{
  Fill(page.MainList(), "A* B A");
  dialogs.input = "a";
  page.FindElements();
  // The literal is split because a hex escape takes in every hex digit that follows, and the f
  // would be read as part of it.
  EXPECT_EQ(dialogs.inputTitle, "R\xC3\xA9" "f\xC3\xA9rence *?");
  EXPECT_EQ(Describe(page.MainList()), "A* B A*") << "typed in upper case";
  dialogs.input = std::nullopt;
  page.FindElements();
  EXPECT_EQ(dialogs.inputInitial, "A") << "the previous text comes back";

  // The search left both A elements selected; only the first one may stay so for the rotation.
  for (cAtom *c = page.MainList().First(); c; c = c->next)
    c->Select(c == page.MainList().First());
  cConstruct3D points;
  // The angle is atan2(z1 - z2, x2 - x1), here atan2(5 - 3, 2 - 0), which is 45 degrees.
  cVector3D first{0, 0, 5}, second{2, 0, 3};
  points.AddPoint(0, first, false, false);
  points.AddPoint(0, second, false, false);
  dialogs.answer = false;
  page.ResetInternalRotation(&points);
  EXPECT_EQ(points.Count(), 2) << "No changes nothing";
  dialogs.answer = true;
  page.ResetInternalRotation(&points);
  EXPECT_DOUBLE_EQ(page.MainList().First()->roty, std::atan2(2.0, 2.0));
  // A confirmed turn uses the points up, so the next call finds none and sets the rotation to 0.
  EXPECT_EQ(points.Count(), 0);
  EXPECT_EQ(dialogs.questions.back(), "Z\xC3\xA9roter Rotation Interne");
  page.ResetInternalRotation(&points);
  EXPECT_DOUBLE_EQ(page.MainList().First()->roty, 0.0);
}

TEST_F(GraphPageCommands, WindowImageIsTheRenderedClientArea)
{
  // The clear below acts on whichever context is current, so it has to be the page's.
  ASSERT_TRUE(page.MakeCurrent());
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  EXPECT_TRUE(Command(40131));
  ASSERT_TRUE(clipboard.picture);
  RECT client{};
  ASSERT_TRUE(GetClientRect(page.hWnd, &client));
  // Keeps the size checks from passing on a window that has no real extent.
  ASSERT_GT(client.right, 50);
  EXPECT_EQ(clipboard.picture->width, client.right);
  EXPECT_EQ(clipboard.picture->height, client.bottom);
  // 5000 dots per metre are 5000 * 0.0254 = 127 dots per inch.
  EXPECT_EQ(clipboard.pictureDotsPerMeter, 5000);
  // The bytes of a pixel are in the order blue, green, red, alpha, so index 2 is red and index 0
  // is blue.
  EXPECT_EQ(clipboard.picture->bgra[2], 255) << "red";
  EXPECT_EQ(clipboard.picture->bgra[0], 0);
  // A clipboard that refuses the picture: one box says so (it once passed in silence).
  clipboard.refuse = true;
  std::vector<std::string> boxes;
  // Takes the place of the real box while in scope: it collects the text and gives the default
  // answer, so the test does not block.
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::MessageBoxDefaultAnswer(request.style);
  });
  // A refused picture still counts as a handled command.
  EXPECT_TRUE(Command(40131));
  EXPECT_EQ(boxes, std::vector<std::string>{"The view's picture cannot be put on the clipboard."});
}

TEST_F(GraphPageCommands, LibraryBrowserTogglesAndOtherIdsGoToThePageWindow)
{
  struct cWindows : cPageLibraryWindows {
    void ToggleLibraryPanel(cGraphPage &) override {}
    void ToggleLibraryBrowser(cGraphPage &p) override { toggled.push_back(&p); }
    bool PanelOpen(cGraphPage &) override { return false; }
    bool BrowserOpen(cGraphPage &) override { return false; }
    std::vector<cGraphPage *> toggled;
  } windows;
  cPageLibraryWindows *old = SetPageLibraryWindows(&windows);
  EXPECT_TRUE(Command(40070));
  // Put back before the checks, because windows is a local object and the global pointer must not
  // outlive it.
  SetPageLibraryWindows(old);
  EXPECT_EQ(windows.toggled, std::vector<cGraphPage *>{&page});
  EXPECT_NE(std::find(page.calls.begin(), page.calls.end(), "UpdateStatus true"), page.calls.end());
  // An id that no handler takes comes back as false.
  EXPECT_FALSE(Command(12345));
}

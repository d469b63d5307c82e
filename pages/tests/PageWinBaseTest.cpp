// The page window: typed page requests, the information text as INI document, the toolbar slot
// layout, the script-toolbar kind tags, the scroll-bar setting, and the page-window record read
// from records written by an independent script.
#include "cPageWinBase.h"

#include "ChildProcess.h"
#include "PageInfoDialog.h"
#include "CViewIniInfoString.h"
#include "PageMainWindowDouble.h"
#include "PageScriptHooks.h"
#include "QtTestFixture.h"
#include "cMemArc.h"
#include "cRegistry.h"
#include "WinRegistered.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The plain page window, whose kind a test may change (the plain page answers 1).
class cKindOverride : public cPageWinBase {
public:
  // Open to change on a living page, so a test can build the toolbars first and choose the kind
  // just before activation.
  int kind = kPageKindPlain;
  int GetKind() override { return kind; }
};

class PageWinTest : public mdlt::testing::QtTestFixture {
protected:
  // A fatal failure here keeps the test body from running on a page without a window.
  void SetUp() override { ASSERT_NE(page.CreatePageWindow(main.Desk()), nullptr); }
  void TearDown() override
  {
    // Some tests destroy the page window themselves; the check keeps it from being destroyed a
    // second time.
    if (page.hWnd)
      DestroyWindow(page.hWnd);
  }
  // Declared before the page so that it is destroyed after it: the page's window lives on this
  // main window's desk.
  cPageMainWindowDouble main;
  cKindOverride page;
};

// ---- page requests ------------------------------------------------------------------------------

struct cRequestCase {
  // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  const char *name;
  int code;
  cPageRequestArgument argument;
  // 0 stands for a refusal, whatever the reason.
  LRESULT expected;
};

class PageRequestTest : public PageWinTest, public ::testing::WithParamInterface<cRequestCase> {};

TEST_P(PageRequestTest, AnswersItsCodesAndRefusesWrongForms)
{
  const cRequestCase &c = GetParam();
  cPageRequest request;
  request.argument = c.argument;
  EXPECT_EQ(SendPageRequest(page.hWnd, c.code, request), c.expected);
}

// The scale comes back as the bits of the float, not as a converted number: 1.0f is 0x3F800000,
// where a plain cast would give 1. Going through uint32_t keeps the upper half of a 64-bit LRESULT
// zero.
const LRESULT kOneBits = static_cast<LRESULT>(std::bit_cast<uint32_t>(1.0f));

// Beside the two good requests, the cases send a known code with an argument of the wrong form, a
// null document, codes that belong to other kinds of page, and codes just past and far past the
// end of the table.
INSTANTIATE_TEST_SUITE_P(
    Codes, PageRequestTest,
    ::testing::Values(cRequestCase{"kind", PageRequest::kPageKind, std::monostate{}, kPageKindPlain},
                      cRequestCase{"kindWithArgument", PageRequest::kPageKind, int32_t{3}, 0},
                      cRequestCase{"scale", PageRequest::kPageScale, std::monostate{}, kOneBits},
                      cRequestCase{"scaleWithArgument", PageRequest::kPageScale, std::string("x"), 0},
                      cRequestCase{"infoWrongForm", PageRequest::kInfoDocument, int32_t{1}, 0},
                      cRequestCase{"infoNullDocument", PageRequest::kInfoDocument, static_cast<CIniString *>(nullptr), 0},
                      cRequestCase{"graphicCodeOnPlainPage", PageRequest::kMainList, std::monostate{}, 0},
                      cRequestCase{"viewCodeOnPlainPage", PageRequest::kPointAt, int32_t{0}, 0},
                      cRequestCase{"pastTheTable", PageRequest::kLastCode + 1, std::monostate{}, 0},
                      cRequestCase{"farPastTheTable", 100000, std::monostate{}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PageWinTest, TakesARawIntegerArgumentForNoArgument)
{
  // Older senders pass integers: they are never read as an address.
  EXPECT_EQ(SendMessage(page.hWnd, WM_USER_PAGE_REQUEST, PageRequest::kPageKind, 0x12345), kPageKindPlain);
  EXPECT_EQ(SendMessage(page.hWnd, WM_USER_PAGE_REQUEST, PageRequest::kInfoDocument, 0x12345), 0)
      << "a document is handed out only through a request record";
  // A refused request must not mark the text as in use, or no later request could get the
  // document.
  EXPECT_FALSE(page.InfoInUse());
}

TEST_F(PageWinTest, ScaleRequestAlsoAnswersTheFloat)
{
  cPageRequest request;
  SendPageRequest(page.hWnd, PageRequest::kPageScale, request);
  // Checked first because std::get throws when the variant holds another form.
  ASSERT_TRUE(std::holds_alternative<float>(request.answer));
  EXPECT_EQ(std::get<float>(request.answer), 1.0f);
}

// ---- the information text as INI document ----------------------------------------------------------

std::unique_ptr<CIniString> TakeDocument(HWND page)
{
  cPageRequest request;
  // A refusal, for instance while another document is out, comes back as null, which the tests use
  // to see that the text is taken.
  if (SendPageRequest(page, PageRequest::kInfoDocument, request) != kPageRequestDone)
    return nullptr;
  // Ownership moves to the caller. Left in the request, the document would be released at the end
  // of this function, and that release ends its use of the text.
  return std::move(request.document);
}

TEST_F(PageWinTest, HandsOutOneDocumentAtATimeAndTakesItsTextBack)
{
  page.SetInfoText("[Info]\r\nA=1");
  auto first = TakeDocument(page.hWnd);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetProfileString("A", ""), std::string()) << "no section chosen yet";
  first->SetSection("Info");
  EXPECT_EQ(first->GetProfileString("A", ""), "1");
  EXPECT_TRUE(page.InfoInUse());
  EXPECT_EQ(TakeDocument(page.hWnd), nullptr) << "the text is in use";

  // A new key goes in directly below the section line, so B comes before A in the text expected
  // further down. The page's text is checked only after the release, which writes it back.
  first->WritePrivateProfileString("B", "2");
  first.reset();
  EXPECT_FALSE(page.InfoInUse());
  EXPECT_EQ(page.InfoText(), "[Info]\r\nB=2\r\nA=1");

  auto second = TakeDocument(page.hWnd);
  ASSERT_NE(second, nullptr) << "after the first is released a new one is handed out";
  second.reset(); // unmodified: the text stays
  EXPECT_EQ(page.InfoText(), "[Info]\r\nB=2\r\nA=1");
  EXPECT_FALSE(page.InfoInUse());
}

TEST_F(PageWinTest, ATextOfAtMostTwoCharactersIsDropped)
{
  // Deleting the section leaves the first line alone as the written-back text.
  for (const auto &[first, kept] : {std::pair<std::string, std::string>{"ab", ""}, {"abc", "abc"}, {"", ""}}) {
    SCOPED_TRACE(first);
    // With "ab" the text is ab, [S] and k=v on three lines. Once the section is deleted only ab is
    // left, and two characters are dropped; abc has three and stays.
    page.SetInfoText(first + "\r\n[S]\r\nk=v");
    auto document = TakeDocument(page.hWnd);
    ASSERT_NE(document, nullptr);
    document->SetSection("S");
    // A null text deletes the whole section together with its heading line.
    document->WriteSectionText(nullptr);
    // Flush writes back while the document object still exists, so the use of the text ends here
    // and not only at its release.
    document->Flush();
    EXPECT_FALSE(page.InfoInUse()) << "a flush ends the edit";
    EXPECT_EQ(page.InfoText(), kept);
  }
}

TEST_F(PageWinTest, ADocumentOfAnotherPageOrAClosedPageWritesNothing)
{
  auto other = std::make_unique<cPageWinBase>();
  ASSERT_NE(other->CreatePageWindow(main.Desk()), nullptr);
  other->SetInfoText("[O]\r\nx=1");
  auto foreign = TakeDocument(other->hWnd);
  ASSERT_NE(foreign, nullptr);
  foreign->SetSection("O");
  // Gives the document a change to write back; without one, its release later on would have
  // nothing to store and would prove little.
  foreign->WritePrivateProfileString("y", "2");

  cPageRequest request;
  // Only the bare pointer is passed, so the test keeps ownership. The page must notice that the
  // document was not handed out by itself and leave its own text alone.
  request.argument = foreign.get();
  EXPECT_EQ(SendPageRequest(page.hWnd, PageRequest::kInfoDocument, request), 0);
  EXPECT_EQ(page.InfoText(), "");

  // The order matters: first the window goes, then the page object, while the changed document
  // outlives both. Flush and release must then manage without the page they came from.
  DestroyWindow(other->hWnd);
  other.reset(); // the page closes while its document is out
  foreign->Flush();
  foreign.reset(); // writes back to nothing (the sanitizer build checks no freed memory is touched)
  SUCCEED();
}

TEST_F(PageWinTest, CommonDialogHelpGoesOnToTheMainWindow)
{
  // Registering the same text again gives the same number for the whole session, so this is the
  // number the page knows for common-dialog help.
  const UINT help = RegisterWindowMessage("commdlg_help");
  const UINT other = RegisterWindowMessage("some other message");
  SendMessage(page.hWnd, other, 0, 0);
  SendMessage(page.hWnd, help, 1, 2);
  // Comparing the whole list shows two things at once: help arrives exactly once, and the other
  // registered message does not arrive at all.
  EXPECT_EQ(main.deskObject.messages, std::vector<UINT>{help});
}

// Leaving the page hides the windows it owns; coming back shows again only those that were open
// (a closed modeless dialog of the page stays closed), and never a window of no page.
TEST_F(PageWinTest, ActivationShowsAgainOnlyTheOwnedWindowsThatDeactivationHid)
{
  cWin open, closed, unrelated;
  // Ownership is recorded in hParent alone. The windows are created with a null parent, so the
  // system knows of no tie to the page and does not hide or show them along with it.
  open.hParent = closed.hParent = page.hWnd;
  for (cWin *w : {&open, &closed, &unrelated}) {
    // Names the object that the window about to be created belongs to; its hWnd is used right
    // afterwards. It is reset after each creation so that a later window is not tied to the same
    // object.
    WinMapCreating = w;
    ASSERT_NE(CreateWindowEx(0, kPageWindowClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr), nullptr);
    WinMapCreating = nullptr;
  }
  ShowWindow(open.hWnd, SW_SHOW);
  // Nothing has been hidden yet, so this first activation has nothing to bring back and must leave
  // the closed window as it is.
  page.OnActivatePage();
  EXPECT_TRUE(IsWindowVisible(open.hWnd));
  EXPECT_FALSE(IsWindowVisible(closed.hWnd)) << "a window never opened is not shown by the page";
  // Hiding has to remember which windows were visible at this moment; the next activation relies
  // on that and not on ownership alone.
  page.OnDeactivatePage();
  EXPECT_FALSE(IsWindowVisible(open.hWnd));
  EXPECT_FALSE(IsWindowVisible(closed.hWnd));
  page.OnActivatePage();
  EXPECT_TRUE(IsWindowVisible(open.hWnd));
  EXPECT_FALSE(IsWindowVisible(closed.hWnd));
  EXPECT_FALSE(IsWindowVisible(unrelated.hWnd));
  // A window that went away while the page was behind is not looked for.
  page.OnDeactivatePage();
  // The window goes while it is among those to be shown again, so activation has to cope with an
  // entry whose window no longer exists.
  DestroyWindow(open.hWnd);
  page.OnActivatePage();
  EXPECT_FALSE(IsWindowVisible(closed.hWnd));
  DestroyWindow(closed.hWnd);
  DestroyWindow(unrelated.hWnd);
}

TEST_F(PageWinTest, ClosingTakesTheWindowsOwnedByThePageAlongAndNothingElse)
{
  // Two program windows: one recorded with the page as parent, one top-level without parent.
  cWin owned, unrelated;
  owned.hParent = page.hWnd;
  for (cWin *w : {&owned, &unrelated}) {
    WinMapCreating = w;
    ASSERT_NE(CreateWindowEx(0, kPageWindowClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr), nullptr);
    WinMapCreating = nullptr;
  }
  // The handles are copied beforehand because the objects' own hWnd need not survive the
  // destruction, and IsWindow needs the old values.
  HWND ownedWindow = owned.hWnd, unrelatedWindow = unrelated.hWnd;
  DestroyWindow(page.hWnd);
  EXPECT_FALSE(IsWindow(ownedWindow));
  EXPECT_TRUE(IsWindow(unrelatedWindow));
  // The tab bar tells the page again once its window is gone (no window, no parent to match).
  unrelated.hParent = nullptr;
  // The page has no window by now and the unrelated one has no parent. Comparing the two null
  // handles would count as a match and close a window that is not the page's.
  EXPECT_TRUE(page.OnDestroy());
  EXPECT_TRUE(IsWindow(unrelatedWindow));
  DestroyWindow(unrelatedWindow);
}

// ---- toolbar slots ----------------------------------------------------------------------------------

struct cLayoutCase {
  const char *name;
  std::array<cSlotSize, kToolbarSlotCount> slots;
  // A closed slot has no entry here, so an index in this list is not a slot number.
  std::vector<RECT> placed; // of the open slots, in order
  RECT page;
};

class ToolbarLayoutTest : public ::testing::TestWithParam<cLayoutCase> {};

// RECT is a plain Windows struct without a comparison of its own.
bool SameRect(const RECT &a, const RECT &b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_P(ToolbarLayoutTest, PlacesOpenSlotsInOrderAndGivesThePageTheRest)
{
  const cLayoutCase &c = GetParam();
  // Each open slot cuts a strip off the rectangle left by those before it, and the page gets what
  // remains. The order of the slots therefore decides which bar runs the full length of its side.
  const cToolbarLayout layout = LayoutToolbarSlots(c.slots, RECT{0, 0, 800, 600});
  // Must hold before the loop, which uses the same index for both lists.
  ASSERT_EQ(layout.slots.size(), c.placed.size());
  for (size_t i = 0; i < c.placed.size(); ++i) {
    const RECT &r = layout.slots[i].rect;
    EXPECT_TRUE(SameRect(r, c.placed[i])) << i << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  EXPECT_TRUE(SameRect(layout.page, c.page))
      << layout.page.left << "," << layout.page.top << "," << layout.page.right << "," << layout.page.bottom;
}

// Only one of the two sizes counts: the width for a bar at the left or right, the height at the
// top or bottom. The cases put 999 or 1 in the other to show that it is ignored.
cSlotSize Open(int dock, int w, int h) { return cSlotSize{true, dock, w, h}; }
const cSlotSize kClosed{};

// In the last case the right bar takes 800 - 50 = 750, the bottom bar 600 - 20 = 580, and the last
// one 580 - 10 = 570. Its dock value lies beyond kDockBottom and is still laid out at the bottom.
INSTANTIATE_TEST_SUITE_P(
    Docks, ToolbarLayoutTest,
    ::testing::Values(
        cLayoutCase{"none", {kClosed, kClosed, kClosed, kClosed}, {}, {0, 0, 800, 600}},
        // Left then top: the left bar takes the full height, the top one starts right of it.
        cLayoutCase{"leftThenTop",
                    {Open(kDockLeft, 40, 999), Open(kDockTop, 999, 30), kClosed, kClosed},
                    {{0, 0, 40, 600}, {40, 0, 800, 30}},
                    {40, 30, 800, 600}},
        cLayoutCase{"topThenLeft",
                    {Open(kDockTop, 999, 30), Open(kDockLeft, 40, 999), kClosed, kClosed},
                    {{0, 0, 800, 30}, {0, 30, 40, 600}},
                    {40, 30, 800, 600}},
        cLayoutCase{"rightAndBottomWithAClosedSlot",
                    {Open(kDockRight, 50, 1), kClosed, Open(kDockBottom, 1, 20), Open(kDockBottom + 4, 1, 10)},
                    {{750, 0, 800, 600}, {0, 580, 750, 600}, {0, 570, 750, 580}},
                    {0, 0, 750, 570}}),
    [](const auto &info) { return std::string(info.param.name); });

struct cTagCase {
  // The tag is what follows the last bar: each digit in it names a kind, so 23 enables the button
  // on both the 2D and the 3D page. Without a bar the button is enabled on all three kinds; with a
  // bar and nothing after it, on none.
  const char *text;
  bool on2D, on3D, onNote;
};

class ScriptButtonTagTest : public ::testing::TestWithParam<cTagCase> {};

TEST_P(ScriptButtonTagTest, EnablesButtonsForTheKindsTheirTagLists)
{
  const cTagCase &c = GetParam();
  EXPECT_EQ(ScriptButtonEnabledForKind(c.text, kPageKind2D), c.on2D);
  EXPECT_EQ(ScriptButtonEnabledForKind(c.text, kPageKind3D), c.on3D);
  EXPECT_EQ(ScriptButtonEnabledForKind(c.text, kPageKindNote), c.onNote);
}

INSTANTIATE_TEST_SUITE_P(Tags, ScriptButtonTagTest,
                         ::testing::Values(cTagCase{"1 Wall|wall.lua|3", false, true, false},
                                           cTagCase{"2 Note|n.lua|1", false, false, true},
                                           cTagCase{"3 Both|x|2|23", true, true, false},
                                           cTagCase{"4 Last bar counts|3|2", true, false, false},
                                           cTagCase{"5 Untagged", true, true, true},
                                           cTagCase{"6 Empty tag|", false, false, false}));

TEST_F(PageWinTest, ActivationMarksScriptButtonsByTheirKindTag)
{
  // The entry of zeros ends the list.
  const ToolbarButtonEntry entries[] = {{101, 1}, {102, 2}, {103, 3}, {0, 0}};
  ASSERT_NE(page.toolbars[0].bar.Create(page.hWnd, 0, 0, entries), nullptr);
  const std::pair<int, const char *> buttons[] = {{101, "1 Mur|mur.lua|3"}, {102, "2 Note|n.lua|1"}, {103, "3 Libre"}};
  for (const auto &[id, text] : buttons) {
    SetWindowText(GetDlgItem(page.toolbars[0].bar.hWnd, id), text);
    // Start from the opposite of what each should end as.
    SetWindowLongPtr(GetDlgItem(page.toolbars[0].bar.hWnd, id), GWLP_USERDATA, id == 101 ? kButtonDisabled : 0);
  }
  // The disabled state is one bit of the button's user data, so it is masked out rather than
  // compared as a whole.
  const auto disabled = [this](int id) {
    return (GetWindowLongPtr(GetDlgItem(page.toolbars[0].bar.hWnd, id), GWLP_USERDATA) & kButtonDisabled) != 0;
  };
  // Set before the activation, since the buttons are marked at that point from the kind the page
  // answers then.
  page.kind = kPageKind3D;
  page.OnActivatePage();
  EXPECT_FALSE(disabled(101));
  EXPECT_TRUE(disabled(102));
  EXPECT_FALSE(disabled(103));
}

// ---- scroll bars, commands, key hook -------------------------------------------------------------------

class cEditPage : public cPageWinBase {
public:
  // Unlike the class above, this page reports itself as an edit view, which the scroll-bar setting
  // and the key hook both depend on. The tests use it without creating a window.
  explicit cEditPage(int kind) : kind(kind) {}
  int GetKind() override { return kind; }
  bool IsEditView() override { return true; }
  int kind;
};

TEST_F(PageWinTest, ScrollBarSettingIsPerKindAndOnlyForEditViews)
{
  // Clears what an earlier run may have left, so that the missing value is really what is tested
  // first.
  RegDeleteValue("SHOW_SCROLLBAR_2D");
  RegDeleteValue("SHOW_SCROLLBAR_3D");
  EXPECT_FALSE(page.ScrollBarsVisible()) << "not an edit view";
  cEditPage view2D(kPageKind2D), view3D(kPageKind3D);
  EXPECT_TRUE(view2D.ScrollBarsVisible()) << "missing value: shown";
  // The command turns the setting over and stores it: from missing, which counts as shown, to
  // false. It returns false all the same, so that others get the command too.
  EXPECT_FALSE(view2D.OnCommand(kCmdPageScrollBars, 0, nullptr)) << "the command travels on";
  // Starts as the opposite of what is expected, so a read that leaves it untouched does not pass.
  bool stored = true;
  ASSERT_TRUE(RegReadBool("SHOW_SCROLLBAR_2D", stored));
  EXPECT_FALSE(stored);
  EXPECT_FALSE(view2D.ScrollBarsVisible());
  EXPECT_TRUE(view3D.ScrollBarsVisible()) << "the 3D setting is its own";
  view2D.OnCommand(kCmdPageScrollBars, 0, nullptr);
  EXPECT_TRUE(view2D.ScrollBarsVisible());
}

std::string gEdited;
// Starts as Element so that Page, expected later, can only have come from the call.
cInfoTextRole gRole = cInfoTextRole::Element;
// Stands in for the editor dialog: it notes what it was given, replaces the text in place and
// returns true, as if the user had accepted the change.
bool EditorDouble(HWND, cInfoTextRole role, std::string &text)
{
  gEdited = text;
  gRole = role;
  text = "[Edited]";
  return true;
}

TEST_F(PageWinTest, InformationCommandEditsTheTextUnlessInUse)
{
  // The editor is shared by the whole program, so the previous one is kept and put back at the
  // end; otherwise later tests would run with this double.
  const cInfoTextEditor previous = SetInfoTextEditor(EditorDouble);
  page.SetInfoText("[Old]");
  EXPECT_TRUE(page.OnCommand(kCmdPageInformation, 0, nullptr));
  EXPECT_EQ(gEdited, "[Old]");
  EXPECT_EQ(gRole, cInfoTextRole::Page);
  EXPECT_EQ(page.InfoText(), "[Edited]");
  EXPECT_TRUE(main.modified);

  main.modified = false;
  // Emptied so that the old text from the first command cannot pass for a second call of the
  // editor.
  gEdited.clear();
  // Holding the document keeps the text in use until the end of the test.
  auto document = TakeDocument(page.hWnd);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(page.OnCommand(kCmdPageInformation, 0, nullptr)) << "handled: a beep";
  EXPECT_EQ(gEdited, "") << "no second editor while a document is out";
  EXPECT_FALSE(main.modified);
  SetInfoTextEditor(previous);
}

struct cHooksDouble : cPageScriptHooks {
  std::vector<int> keys;
  void RunOnKey(int key) override { keys.push_back(key); }
  void RunOnEstimate() override {}
};

TEST_F(PageWinTest, KeyHookRunsOnlyOnEditViews)
{
  // The hooks live on the stack, so the previous ones must be back in place before the function
  // ends, or a dangling pointer would stay behind.
  cHooksDouble hooks;
  cPageScriptHooks *previous = SetPageScriptHooks(&hooks);
  page.OnKey(3);
  cEditPage view(kPageKind3D);
  // The code 16 + 5 = 21 reaches the hook unchanged. The 3 sent to the plain page is missing from
  // the list because that page is no edit view.
  view.OnKey(16 + 5);
  SetPageScriptHooks(previous);
  EXPECT_EQ(hooks.keys, std::vector<int>{21});
}

// ---- the page-window record ------------------------------------------------------------------------

std::vector<uint8_t> ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageRecord, ReadsVersions50To53AndWritesVersion53)
{
  const fs::path out = fs::path(::testing::TempDir()) / "page_records";
  // Files of an earlier run must not stand in for ones the script fails to write this time.
  fs::remove_all(out);
  mdlt::ChildProcessOptions options;
  options.arguments = {"python3", (fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "make_page_records.py").string(),
                       out.string()};
  options.input = mdlt::ChildStream::Null;
  mdlt::cChildProcess child;
  std::string why;
  ASSERT_TRUE(child.Start(options, &why)) << "python3 (tools/deps.sh installs it): " << why;
  ASSERT_TRUE(child.Communicate("", nullptr, nullptr, 60000));
  ASSERT_EQ(child.ExitCode(), 0);

  std::ifstream manifest(out / "manifest.txt");
  std::string line;
  int cases = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, outcome, rewrite;
    // Each line of the manifest holds the name of a record, ok or another outcome, and the file
    // with the bytes expected when the record is written again.
    fields >> name >> outcome >> rewrite;
    SCOPED_TRACE(name);
    ++cases;
    const std::vector<uint8_t> bytes = ReadFile(out / (name + ".bin"));
    cMemArc in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cPageWinBase page;
    const bool read = page.ReadPage(in);
    EXPECT_EQ(read, outcome == "ok");
    if (!read)
      continue;
    // An archive that cannot tell what remains gives 99 here and so fails the check instead of
    // passing as empty.
    EXPECT_EQ(in.Remaining().value_or(99), 0u) << "the record is read whole";
    cMemArc written;
    ASSERT_TRUE(page.WritePage(written));
    // The expected bytes come from a file of their own and not from the input, because a record
    // read in an older version is written back in version 53.
    const std::vector<uint8_t> expected = ReadFile(out / rewrite);
    EXPECT_EQ(std::vector<uint8_t>(written.Data(), written.Data() + written.Size()), expected);
  }
  // A missing or empty manifest would skip the loop, and the test would pass without having read a
  // single record.
  EXPECT_GT(cases, 0) << "the script wrote no cases";
}

} // namespace

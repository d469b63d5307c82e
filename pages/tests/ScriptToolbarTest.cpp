// The page script toolbar: the template of a fixture "ToolBar" table read back item by item (the
// two-column cells, labels on rows of their own, entries ending at a gap or after 63, refused
// image indexes), and the toolbar a page makes from it: kept for the run, enabled by page kind,
// its buttons calling the script runner.
#include "ScriptToolbar.h"
#include "cPageWinBase.h"

#include "DialogTemplate.h"
#include "FuzzReplay.h"
#include "ScriptToolbarCheck.h"
#include "PageMainWindowDouble.h"
#include "QtTestFixture.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cExToolBar.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace mdlt::win;

namespace {

using Entry = std::map<std::string, std::string>;

// Feeds hand-made script tables to the template builder and to real pages, then checks the
// resulting controls by place, id and text. Button and Label make table entries; the builder turns
// a table into 16-bit words, which Read parses back and Items flattens for comparison. The page
// tests install cToolbarHooks as the script side and RecordRun as the runner. The built template
// outlives the pages, so the fixture forgets it before and after each test. A button's id is 100
// plus its image index: image 5 gives 105, and the runner receives 5 again.
Entry Button(const std::string &image, const std::string &text, const std::string &context = "23")
{
  return {{"id_img", image}, {"text", text}, {"source", "tool.lua"}, {"context", context}};
}
// Having text but no id_img is what makes an entry a label.
Entry Label(const std::string &text) { return {{"text", text}}; }

// Parses the words back and, if that fails, records the error and answers an empty template, so
// the caller's own checks can go on without touching an empty optional.
cDialogTemplate Read(const std::vector<uint16_t> &words)
{
  EXPECT_EQ(words.size() % 2, 0u) << "a whole number of 32-bit units";
  std::string error;
  const auto t = ReadDialogTemplate(words.data(), words.size(), &error);
  EXPECT_TRUE(t) << error;
  return t ? *t : cDialogTemplate{};
}

// The part of a control that the layout tests compare, as one value, so whole lists can be checked
// with a single equality. Labels carry the id 0xFFFF.
struct cPlaced {
  int x, y, cx, cy, id;
  std::string text;
  bool operator==(const cPlaced &) const = default;
};
// Lets a failed list comparison print readable controls instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const cPlaced &p)
{
  return os << "(" << p.x << ", " << p.y << ") " << p.cx << "x" << p.cy << " id " << p.id << " \"" << p.text << "\"";
}

std::vector<cPlaced> Items(const cDialogTemplate &t)
{
  std::vector<cPlaced> out;
  for (const cDialogItem &i : t.items)
    out.push_back({i.x, i.y, i.cx, i.cy, i.id, i.text});
  return out;
}

TEST(ScriptToolbarTemplate, ButtonsFillTwoColumnsAndLabelsTakeRowsOfTheirOwn)
{
  const ScriptSectionTable table = {
      {"1", Button("5", "Cinq")},
      {"2", Label("Outils")},       // after a single button: a new row, its right cell left empty
      {"3", Button("0", "Zero", "")},
      {"4", Button("7", "Sept")},
      {"5", Button("2", "")},       // an empty text: one cell, no control
      {"6", Button("3", "Trois")},  // the next row's first cell
      {"7", {{"id_img", "4"}}},     // no text: skipped
      {"8", Label("Fin")},
      {"10", Button("9", "after the gap")},
  };
  const cDialogTemplate t = Read(BuildScriptToolbarTemplate(table));
  EXPECT_EQ(t.title, "Modelith.png");
  // Two cells of 18 with a margin of 3 on both sides: 3 + 36 + 3.
  EXPECT_EQ(t.cx, 42);
  EXPECT_EQ(t.cy, 400);
  EXPECT_EQ(t.face, "Ms Shell Dlg");
  EXPECT_EQ(t.pointSize, 9);
  // DS_SETFONT is what makes a dialog template carry a point size and a face name, both checked
  // above.
  EXPECT_EQ(t.style & (WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT), WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT);
  // Cells are 18 units square at x 3 and 21, and rows advance by 18. The first label's row starts
  // at 21; the label sits 2 units inside it, at 23, and the next row starts at 39. In the row at
  // 57, entry 5 uses up the left cell without a control, so entry 6 lands at x 21.
  const std::vector<cPlaced> expected = {
      {3, 3, 18, 18, 105, "5 Cinq|tool.lua|23"},    {3, 23, 36, 14, 0xFFFF, "Outils"},
      {3, 39, 18, 18, 100, "0 Zero|tool.lua|"},     {21, 39, 18, 18, 107, "7 Sept|tool.lua|23"},
      {21, 57, 18, 18, 103, "3 Trois|tool.lua|23"}, {3, 77, 36, 14, 0xFFFF, "Fin"},
  };
  EXPECT_EQ(Items(t), expected);
  // The comparison above does not stop the test, so the size is asserted before items are indexed.
  ASSERT_EQ(t.items.size(), expected.size());
  EXPECT_EQ(t.items[0].className, "BUTTON");
  // The low four bits hold the button type as a number, not as separate flags, so the whole field
  // is compared.
  EXPECT_EQ(t.items[0].style & 0xF, BS_OWNERDRAW);
  EXPECT_EQ(t.items[1].className, "STATIC");
  EXPECT_EQ(t.items[1].style & (SS_CENTER | SS_CENTERIMAGE), SS_CENTER | SS_CENTERIMAGE);
  EXPECT_EQ(t.items[1].exStyle & WS_EX_STATICEDGE, WS_EX_STATICEDGE);
}

TEST(ScriptToolbarTemplate, EntriesStopAtAGapOrAfter63)
{
  ScriptSectionTable table = {{"1", Button("1", "a")}, {"2", Button("2", "b")}, {"4", Button("4", "d")}};
  EXPECT_EQ(Read(BuildScriptToolbarTemplate(table)).items.size(), 2u) << "entries 1, 2 and 4: the first two";
  // Number 3 now exists and 4 follows it directly, yet the list still ends at 3 because the entry
  // has no keys.
  table["3"] = {};
  EXPECT_EQ(Read(BuildScriptToolbarTemplate(table)).items.size(), 2u) << "an empty entry ends the list too";
  table.clear();
  for (int i = 1; i <= 64; ++i)
    table[std::to_string(i)] = Button(std::to_string(i), "b");
  const cDialogTemplate t = Read(BuildScriptToolbarTemplate(table));
  ASSERT_EQ(t.items.size(), 63u);
  EXPECT_EQ(t.items.back().id, 163);
  // The 63rd button has index 62, which is the left cell of row 31, so y is 3 + 31 * 18 = 561. Its
  // id is 100 + 63.
  EXPECT_EQ(t.items.back().y, 3 + 31 * 18);
  EXPECT_TRUE(Read(BuildScriptToolbarTemplate({})).items.empty()) << "no table: the header alone";
}

// A control id of 0xFFFF or above cannot be a button's: id_img 65435 made the label id, larger
// ones wrapped round to other buttons' ids. Such entries are skipped.
TEST(ScriptToolbarTemplate, ImageIndexesThatGiveNoButtonIdAreSkipped)
{
  // 70000 would give 70100, which wraps to 4564 in 16 bits. The last three show that the text must
  // be a decimal number as a whole: a leading digit is not enough, nor is a hexadecimal form. The
  // good entry uses 65434, the highest index accepted, since 65534 is the last id below the
  // label's.
  for (const char *bad : {"65435", "70000", "99999999999", "-1", "abc", "3x", "0x10"}) {
    const ScriptSectionTable table = {{"1", Button(bad, "bad")}, {"2", Button("65434", "last", "3")}};
    const cDialogTemplate t = Read(BuildScriptToolbarTemplate(table));
    ASSERT_EQ(t.items.size(), 1u) << bad;
    EXPECT_EQ(t.items[0].id, 65534) << bad;
    EXPECT_EQ(t.items[0].x, 3) << bad << ": the skipped entry took no cell";
  }
  // Blanks around the number are accepted: " 12 " gives 112.
  const cDialogTemplate t = Read(BuildScriptToolbarTemplate({{"1", Button(" 12 ", "blanks")}}));
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].id, 112);
}

// ---- the page's toolbar -------------------------------------------------------------------------------

class cToolbarPage : public cPageWinBase {
public:
  // Kind and edit flag are set apart from each other: the kind decides which buttons are enabled,
  // the flag whether the page may build the template.
  cToolbarPage(int kind, bool edit) : kind(kind), edit(edit) {}
  int GetKind() override { return kind; }
  bool IsEditView() override { return edit; }
  int kind;
  bool edit;
};

struct cToolbarHooks : cPageScriptHooks {
  void RunOnKey(int) override {}
  void RunOnEstimate() override {}
  // Counts its calls, so a test can tell a kept template from one built again. Images 5 and 6 have
  // opposite contexts, which leaves one of the two disabled on every page kind used here.
  bool ReadToolBar(ScriptSectionTable &sections) override
  {
    ++reads;
    sections = {{"1", Button("5", "Cinq", "23")}, {"2", Button("6", "Note", "1")}, {"3", Label("Script")}};
    return true;
  }
  int reads = 0;
};

// RecordRun is a free function with no fixture to write to, so its calls are kept here and cleared
// by SetUp.
std::vector<std::pair<std::string, int>> runs;
void RecordRun(const std::string &source, int value) { runs.emplace_back(source, value); }

class ScriptToolbar : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    // A template left by an earlier test would be reused, and the hooks would then count no read.
    ForgetScriptToolbarTemplate();
    previous = SetPageScriptHooks(&hooks);
    previousRunner = ScriptButtonRunner();
    SetScriptButtonRunner(&RecordRun);
    runs.clear();
  }
  void TearDown() override
  {
    // The hooks are a member of this fixture, so the previous ones must be back before it is
    // destroyed.
    SetPageScriptHooks(previous);
    SetScriptButtonRunner(previousRunner);
    ForgetScriptToolbarTemplate();
  }
  cPageMainWindowDouble main;
  cToolbarHooks hooks;
  cPageScriptHooks *previous = nullptr;
  cScriptButtonRunner previousRunner = nullptr;
};

// The disabled state is read from a flag in the button's user data, not from the window's enabled
// style.
bool Enabled(HWND bar, int id) { return !(GetWindowLongPtr(GetDlgItem(bar, id), GWLP_USERDATA) & kButtonDisabled); }

TEST_F(ScriptToolbar, EditPagesBuildTheTemplateOnceAndButtonsRunTheirScript)
{
  // The note page goes first, while no template exists. Its second build, after the edit pages
  // made one, does give it a toolbar.
  cToolbarPage note(kPageKindNote, false);
  ASSERT_NE(note.CreatePageWindow(main.Desk()), nullptr);
  note.BuildScriptToolbar();
  EXPECT_EQ(hooks.reads, 0) << "a page that is no edit view never builds the template";
  EXPECT_EQ(note.toolbars[0].bar.hWnd, nullptr) << "and has no toolbar while it is empty";

  cToolbarPage page3D(kPageKind3D, true), page2D(kPageKind2D, true);
  ASSERT_NE(page3D.CreatePageWindow(main.Desk()), nullptr);
  ASSERT_NE(page2D.CreatePageWindow(main.Desk()), nullptr);
  page3D.BuildScriptToolbar();
  page2D.BuildScriptToolbar();
  page3D.BuildScriptToolbar(); // rebuilt: the old window goes
  note.BuildScriptToolbar();
  EXPECT_EQ(hooks.reads, 1) << "once per run";
  // Read after the rebuild, because the window of the first build no longer exists.
  HWND bar = page3D.toolbars[0].bar.hWnd;
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(page3D.toolbars[0].bar.script);
  EXPECT_EQ(page3D.toolbars[0].bar.hParent, page3D.hWnd) << "owned by the page";
  ASSERT_NE(note.toolbars[0].bar.hWnd, nullptr);

  // Context "23": enabled on 2D and 3D pages, not on note pages; "1" the other way round.
  page3D.OnActivatePage();
  page2D.OnActivatePage();
  note.OnActivatePage();
  EXPECT_TRUE(Enabled(bar, 105));
  EXPECT_FALSE(Enabled(bar, 106));
  EXPECT_TRUE(Enabled(page2D.toolbars[0].bar.hWnd, 105));
  EXPECT_FALSE(Enabled(note.toolbars[0].bar.hWnd, 105));
  EXPECT_TRUE(Enabled(note.toolbars[0].bar.hWnd, 106));

  // A click on the button of image 5 calls OnCommand(5) of its source; a disabled one nothing.
  SendMessage(bar, WM_COMMAND, 105, 0);
  // Image 6 has context "1" and is disabled on this 3D page, so the runs hold the first click
  // alone.
  SendMessage(bar, WM_COMMAND, 106, 0);
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"tool.lua", 5}}));
  for (cToolbarPage *p : {&note, &page3D, &page2D})
    DestroyWindow(p->hWnd);
}

TEST_F(ScriptToolbar, WithoutAToolBarListPagesGetNoStrip)
{
  // ReadToolBar is not overridden, so the base class's answer stands for a script without a
  // toolbar list.
  struct : cPageScriptHooks {
    void RunOnKey(int) override {}
    void RunOnEstimate() override {}
  } none;
  SetPageScriptHooks(&none);
  cToolbarPage page(kPageKind3D, true);
  ASSERT_NE(page.CreatePageWindow(main.Desk()), nullptr);
  page.BuildScriptToolbar();
  EXPECT_FALSE(ScriptToolbarTemplate().empty()) << "the header is kept: the script is not read again";
  // The kept template has no items, and a page makes no window for such a template.
  EXPECT_EQ(page.toolbars[0].bar.hWnd, nullptr);
  DestroyWindow(page.hWnd);
}

// The fuzz target's corpus and bounded mutations of its seeds through the target's own body.
TEST(ScriptToolbarReplay, CorpusAndSeededMutationsGiveSoundTemplates)
{
  using mdlt::testing::FuzzInput;
  const auto bytes = [](const std::string &text) { return FuzzInput(text.begin(), text.end()); };
  // Each line holds an entry number, a key and a value, separated by tabs. The second seed covers
  // the highest accepted image index and an entry whose text is empty.
  const std::vector<FuzzInput> seeds = {bytes("1\tid_img\t5\n1\ttext\tA\n1\tsource\ts\n1\tcontext\t23\n2\ttext\tL\n"),
                                        bytes("1\tid_img\t65434\n1\ttext\tx\n2\ttext\t\n3\ttext\ty\n")};
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_script_toolbar", seeds);
  EXPECT_GE(corpus.size(), 3u);
  for (const FuzzInput &input : corpus)
    toolbarcheck::CheckToolbar(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(
      seeds, 2000, 20, [](int, const FuzzInput &input) { toolbarcheck::CheckToolbar(input.data(), input.size()); });
}

} // namespace

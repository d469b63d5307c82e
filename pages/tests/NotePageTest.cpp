// The note page: its record (round trip, the empty page, damaged records refused before anything is
// allocated), its printout through a recording device (pages of 64 lines, titles, tabs, matrices
// paired), Enter in its edit control and its editing commands and menu states.
#include "NotePage.h"

#include "ArithmeticEvaluator.h"
#include "Element2DTestSupport.h"
#include "PdfExport.h"
#include "QtTestFixture.h"
#include "MessageLoop.h"
#include "WinMenu.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace mdlt::win;
using elem2dtest::cRecordingDC;

// Takes the buffer by pointer and length, so the zero bytes inside the tag and length fields don't
// end the string early.
std::string Bytes(cMemArc &arc) { return std::string(reinterpret_cast<const char *>(arc.Data()), arc.Size()); }

// Builds the expected bytes without the code under test: a 4-byte tag, a 4-byte length, then the
// text. The length is a separate argument so that a record can declare more than it holds:
// Record(5000, 3, "ab") is 10 bytes long but claims 11.
std::string Record(int32_t tag, int32_t length, const std::string &text)
{
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &tag, 4);
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes + text;
}

TEST(NoteRecord, TextRoundTripsInWindows1252AndAnEmptyPageWritesTagAndZero)
{
  cNotePage page;
  // The accented letter takes two bytes in UTF-8 in memory but one in the record, so the 17 bytes
  // here become the declared 16: 4 letters, a space, 5 for the sum, CR, LF, a tab and 3 letters.
  page.SetText("Caf\u00e9 2+3=5\r\n\tfin");
  cMemArc arc;
  ASSERT_TRUE(page.WritePage(arc));
  EXPECT_EQ(Bytes(arc), Record(5000, 16, "Caf\xe9 2+3=5\r\n\tfin")) << "one byte for the accented letter, CR LF kept";
  arc.Seek(0, 0);
  cNotePage again;
  ASSERT_TRUE(again.ReadPage(arc));
  EXPECT_EQ(again.Text(), "Caf\u00e9 2+3=5\r\n\tfin");

  cNotePage empty;
  cMemArc blank;
  ASSERT_TRUE(empty.WritePage(blank));
  EXPECT_EQ(Bytes(blank), Record(5000, 0, ""));
  blank.Seek(0, 0);
  cNotePage kept;
  // The page gets a text first, so that a read which cleared or replaced it would show.
  kept.SetText("kept");
  ASSERT_TRUE(kept.ReadPage(blank));
  EXPECT_EQ(kept.Text(), "kept") << "a record of length 0 leaves the text as it is";
}

TEST(NoteRecord, DamagedRecordsAreRefusedAndChangeNothing)
{
  // Each row spoils one thing in an otherwise plausible record. The length 0x7FFFFFF0 would ask
  // for about 2 GB if it were believed before being compared with the two bytes that follow it.
  // The cut tag is given an explicit size of 2, half of the four bytes a tag needs.
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"another tag", Record(5001, 2, "ab")},
      {"a negative length", Record(5000, -1, "ab")},
      {"a length beyond the bytes left", Record(5000, 0x7FFFFFF0, "ab")},
      {"one byte short", Record(5000, 3, "ab")},
      {"the length cut", Record(5000, 2, "").substr(0, 6)},
      {"the tag cut", std::string("\x88\x13", 2)},
      {"nothing", std::string()},
  };
  for (const auto &c : cases) {
    cMemArc arc(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    // The text starts with a known value because a refused read must leave the caller's string
    // alone, not just return false.
    std::string text = "before";
    EXPECT_FALSE(ReadNoteRecord(arc, text)) << c.what;
    EXPECT_EQ(text, "before") << c.what;
  }
}

// The fuzz target's kept corpus: the whole records read and write back to their bytes, the damaged
// ones are refused.
TEST(NoteRecord, TheFuzzCorpusReplays)
{
  const std::filesystem::path corpus = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_note_record";
  int read = 0, files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    // Binary mode matters: a translated CR LF would change both the text and the number of bytes
    // the length field has to match.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Counted before the read, so the refused files are included here and only the whole records
    // reach the second counter.
    ++files;
    cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::string text;
    if (!ReadNoteRecord(arc, text))
      continue;
    ++read;
    cMemArc out;
    ASSERT_TRUE(WriteNoteRecord(out, text));
    // Compared only up to where the reader stopped, so bytes that follow a complete record in a
    // corpus file don't count as a difference.
    EXPECT_EQ(Bytes(out), bytes.substr(0, arc.Tell())) << entry.path();
  }
  // The number of files is a lower bound, so damaged samples can be added freely. The number of
  // readable ones is exact and has to be raised with each whole record added.
  EXPECT_GE(files, 5);
  EXPECT_EQ(read, 2) << "the text and the empty page";
}

// Prints the lines in its constructor and then tallies the recorded calls: one SetScale per page,
// one Text per line, and the nesting of the matrix pushes.
struct cPrinted {
  cRecordingDC device;
  int pushes = 0, pops = 0, deepest = 0, pages = 0, texts = 0;
  std::vector<std::string> shown;
  explicit cPrinted(const std::vector<std::string> &lines)
  {
    // The flags have a bit above the low byte on purpose: 0x102 & 0xFF is 2, plus 8 gives the 10
    // that ends the expected SetScale call.
    PrintNoteLines(&device, "Notes", lines, 0x102, "/tmp/out.pdf");
    // The running depth exposes a page that pushes its matrix before the last one is popped: the
    // deepest level would then be 2, even if the totals of pushes and pops still matched.
    int depth = 0;
    for (const std::string &call : device.calls) {
      if (call == "PushMatrix")
        deepest = std::max(deepest, ++depth), ++pushes;
      else if (call == "PopMatrix")
        --depth, ++pops;
      else if (call.rfind("SetScale", 0) == 0)
        ++pages;
      else if (call.rfind("Text ", 0) == 0)
        ++texts, shown.push_back(call);
    }
  }
};

TEST(NotePrint, SixtyFourLinesFillOnePageAndTheNextPageIsTitledWithItsBreakCount)
{
  std::vector<std::string> lines(64, "x");
  cPrinted one(lines);
  EXPECT_EQ(one.pages, 1);
  EXPECT_EQ(one.texts, 64);
  EXPECT_EQ(one.device.commandTexts, std::vector<std::string>{"Notes"});
  EXPECT_EQ(one.device.calls.front(), "SetScale 210.0 293.0 1.0 8 8 8 8 10") << "flags & 0xFF, plus 8";
  EXPECT_EQ(one.device.outputPath, "/tmp/out.pdf");
  EXPECT_NE(one.device.IndexOf("SetFont Courier New"), std::string::npos);
  EXPECT_NE(one.device.IndexOf("MultMatrix2D 1.000 0.000 0.000 1.000 8.000 285.000"), std::string::npos);

  // The 65th line is the first that doesn't fit, so it alone opens the second page.
  lines.push_back("y");
  cPrinted two(lines);
  EXPECT_EQ(two.pages, 2);
  EXPECT_EQ(two.texts, 65);
  EXPECT_EQ(two.device.commandTexts, (std::vector<std::string>{"Notes", "Notes (1)"}));
  EXPECT_EQ(two.pushes, two.pops) << "every page's matrix is popped";
  EXPECT_EQ(two.deepest, 1) << "a new page pops the last one's matrix first";
  // The search starts at index 1 to pass the first page's SetScale, which is call 0. That also
  // keeps the index minus one below in range.
  const size_t secondPage = two.device.IndexOf("SetScale", 1);
  ASSERT_NE(secondPage, std::string::npos);
  EXPECT_EQ(two.device.calls[secondPage - 1], "PopMatrix");
  // The first text after the page break must be the new line, so it was neither printed on page
  // one nor preceded by a repeated line.
  EXPECT_EQ(two.device.IndexOf("Text [y]"), two.device.IndexOf("Text ", secondPage));
}

// A tab fills up to the next multiple of 4: after "ab" it is 2 spaces, after "abcd" it is 4. In
// the last row the tab would run from column 248 to 252, but the cut at 250 leaves 2 spaces and
// drops the q.
TEST(NotePrint, TabsExpandToColumnsOfFourAndLinesAreCutAt250)
{
  const struct {
    std::string line, shown;
  } cases[] = {
      {"ab\tc", "ab  c"},
      {"abcd\te", "abcd    e"},
      {"\t", "    "},
      {std::string(300, 'z'), std::string(250, 'z')},
      {std::string(248, 'z') + "\tq", std::string(248, 'z') + "  "},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExpandNoteTabs(c.line), c.shown) << c.line;
  cPrinted printed({"ab\tc"});
  ASSERT_EQ(printed.shown.size(), 1u);
  EXPECT_EQ(printed.shown[0], "Text [ab  c] 0x0 10.583 3.810 0.000") << "5 characters of 2.1166666 mm";
}

// The device is a member of the source, so its recorded calls can still be read after the page has
// closed it, and whoever receives the pointer must not delete it.
class cOneDevice : public cPdfDeviceSource {
public:
  cDC *OpenDevice() override { return give ? &device : nullptr; }
  struct cDevice : cRecordingDC {
    int32_t valid = 1;
    int32_t IsValid() override { return valid; }
  } device;
  bool give = true;
};

// Gives each test a page window inside a plain parent, with an arithmetic evaluator installed as
// the program-wide one.
class NotePage : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    previous = GetExpressionEvaluator();
    SetExpressionEvaluator(&evaluator);
    RegisterWindowClass("NotePageDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "NotePageDesk", "desk", WS_POPUP, 0, 0, 400, 300, nullptr, 0, nullptr);
    ASSERT_NE(page.CreatePageWindow(desk), nullptr);
    // This title is the page's name in the tests below: it heads the printout and appears in the
    // list of texts that lost characters.
    SetWindowText(page.hWnd, "Memo");
    ASSERT_NE(page.Edit(), nullptr);
  }
  void TearDown() override
  {
    // TearDown also runs when an assertion stops SetUp, so the page may have no window yet.
    if (page.hWnd)
      DestroyWindow(page.hWnd);
    DestroyWindow(desk);
    // The global pointer refers to a member of this fixture, so it has to be put back before the
    // fixture is destroyed.
    SetExpressionEvaluator(previous);
  }
  void TypeEnterAtEnd(const std::string &text)
  {
    page.SetText(text);
    // The caret position comes from the control and not from text.size(), which counts an accented
    // letter as two bytes.
    const int n = static_cast<int>(GetWindowTextLength(page.Edit()));
    SendMessage(page.Edit(), EM_SETSEL, n, n);
    // Sent straight to the edit's window procedure, so no message loop or accelerator table takes
    // part.
    SendMessage(page.Edit(), WM_KEYDOWN, VK_RETURN, 1);
  }
  cArithmeticEvaluator evaluator;
  cExpressionEvaluator *previous = nullptr;
  HWND desk = nullptr;
  cNotePage page;
};

TEST_F(NotePage, EnterAfterAnEqualsSignWritesTheValueThroughTheSubclassedEdit)
{
  EXPECT_EQ(page.GetKind(), 4);
  // Only the caret's line is evaluated; the line above it stays out of the expression.
  TypeEnterAtEnd("first\r\n2+3=");
  EXPECT_EQ(page.Text(), "first\r\n2+3=5");
  TypeEnterAtEnd("Caf\u00e9: 4*5=");
  EXPECT_EQ(page.Text(), "Caf\u00e9: 4*5=20") << "the caret counts characters, the accent included";
  TypeEnterAtEnd("2+3==");
  EXPECT_EQ(page.Text(), "2+3==");
  // The caret inside a line: the "=" before it ends the expression.
  page.SetText("7-1=\r\nnext");
  // Position 4 is just behind the "=", before the CR, so the value must be inserted there and not
  // at the end of the text.
  SendMessage(page.Edit(), EM_SETSEL, 4, 4);
  SendMessage(page.Edit(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(page.Text(), "7-1=6\r\nnext");
}

TEST_F(NotePage, EditingCommandsGoToTheEditControlAndTheMenusFollowTheSelection)
{
  page.SetText("alpha beta");
  SendMessage(page.hWnd, WM_COMMAND, 40040, 0); // select all
  // Starting values that no selection can have, so a message that fills in nothing fails the
  // checks.
  DWORD start = 1, end = 0;
  SendMessage(page.Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 10u);

  HMENU edit = CreatePopupMenu();
  for (int id : {40006, 40019, 40041, 40042, 40044, 40040, 40075, 40061, 40162})
    AppendMenu(edit, MF_STRING, static_cast<uintptr_t>(id), "item");
  const auto greyed = [&](int id) { return (GetMenuState(edit, UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0; };
  page.UpdateMenuState(edit, 1);
  EXPECT_FALSE(greyed(40019));
  EXPECT_FALSE(greyed(40041));
  EXPECT_FALSE(greyed(40040));
  EXPECT_TRUE(greyed(40075));
  EXPECT_TRUE(greyed(40061));
  EXPECT_TRUE(greyed(40162));
  EXPECT_TRUE(greyed(40006)) << "nothing to undo in text the program set";

  SendMessage(page.hWnd, WM_COMMAND, 40044, 0); // delete the selection
  EXPECT_EQ(page.Text(), "");
  // The greying is worked out only on this call, so it has to be repeated after each change of
  // text or selection before the menu is looked at.
  page.UpdateMenuState(edit, 1);
  EXPECT_TRUE(greyed(40019)) << "no selection: nothing to cut";
  EXPECT_TRUE(greyed(40044));
  EXPECT_FALSE(greyed(40006)) << "the deletion can be undone";
  SendMessage(page.hWnd, WM_COMMAND, 40006, 0);
  EXPECT_EQ(page.Text(), "alpha beta");
  DestroyMenu(edit);

  HMENU file = CreatePopupMenu();
  for (int id : {40284, 40286, 40036, 40037})
    AppendMenu(file, MF_STRING, static_cast<uintptr_t>(id), "item");
  page.UpdateMenuState(file, 0);
  EXPECT_TRUE((GetMenuState(file, 40284, MF_BYCOMMAND) & MF_GRAYED) != 0);
  EXPECT_TRUE((GetMenuState(file, 40037, MF_BYCOMMAND) & MF_GRAYED) != 0);
  EXPECT_FALSE((GetMenuState(file, 40036, MF_BYCOMMAND) & MF_GRAYED) != 0);
  EXPECT_FALSE((GetMenuState(file, 40286, MF_BYCOMMAND) & MF_GRAYED) != 0);
  DestroyMenu(file);
}

TEST_F(NotePage, PrintingGoesThroughTheOutsideDeviceWhichIsClosedOnce)
{
  page.SetText("one\r\ntwo");
  cOneDevice source;
  page.PrintThroughDevice(&source);
  EXPECT_EQ(source.device.commandTexts, std::vector<std::string>{"Memo"}) << "titled by the page's name";
  EXPECT_NE(source.device.IndexOf("Text [two]"), std::string::npos);
  EXPECT_EQ(source.device.calls.back(), "Close");
  EXPECT_NE(source.device.outputPath.find("2D2PDF.PDF"), std::string::npos);

  cOneDevice invalid;
  invalid.device.valid = 0;
  page.PrintThroughDevice(&invalid);
  EXPECT_EQ(invalid.device.calls, std::vector<std::string>{"Close"}) << "a device that is not valid prints nothing";
  cOneDevice none;
  none.give = false;
  page.PrintThroughDevice(&none); // nothing to print into: nothing happens
}

// The main window's activation (after a dialog) makes the main table current, whose one-key
// commands would take "=", "D" and Tab: the edit taking the focus back gives the page its own.
TEST_F(NotePage, TheEditTakingTheFocusBackMakesThePagesAcceleratorsCurrent)
{
  // A reference, so the assignments below change the table the message loop really uses. It
  // outlives the test, hence the copy put back at the end.
  HACCEL &current = mdlt::win::MessageLoopState().accelerators;
  const HACCEL kept = current;
  SendMessage(page.hWnd, WM_SETFOCUS, 0, 0);
  const HACCEL note = current;
  ASSERT_NE(note, nullptr);
  current = nullptr; // what the main window's activation leaves
  // Imitates the notice an edit control sends its parent: the control's id in the low word, the
  // code in the high word.
  SendMessage(page.hWnd, WM_COMMAND, MAKEWPARAM(kNoteEditId, EN_SETFOCUS), reinterpret_cast<LPARAM>(page.Edit()));
  EXPECT_EQ(current, note);
  current = kept;
}

// Windows-1252 is the record's coding: a character it cannot hold is saved as '?' and listed by
// the archive, which the save command shows to the user; a text it holds is listed by nobody.
TEST_F(NotePage, CharactersTheRecordCannotHoldAreListedForTheUser)
{
  // The accent exists in Windows-1252 but the Greek letter doesn't, so only one of the two may
  // turn into '?'. The list must hold the original text, not the reduced one.
  page.SetText("caf\u00e9 \u03c0=3.14");
  cMemArc arc;
  ASSERT_TRUE(page.WritePage(arc));
  ASSERT_EQ(arc.LossyTexts().size(), 1u);
  EXPECT_EQ(arc.LossyTexts()[0].field, "note page Memo");
  EXPECT_EQ(arc.LossyTexts()[0].text, "caf\u00e9 \u03c0=3.14");
  EXPECT_EQ(Bytes(arc), Record(5000, 11, "caf\xe9 ?=3.14"));
  // A fresh archive, because the first one already holds an entry.
  cMemArc kept;
  page.SetText("caf\u00e9");
  ASSERT_TRUE(page.WritePage(kept));
  EXPECT_TRUE(kept.LossyTexts().empty());
}

// The right margin: measured once with the edit's font; the text is laid out from (digit, digit)
// to the margin column when the page is wider, else to its right edge, and the dotted line stands
// at the column only when it lies inside the page.
TEST_F(NotePage, TextWrapsAtTheRightMarginWhoseLineShowsWhenInsideThePage)
{
  const int digit = NoteDigitWidth(), column = NoteMarginColumn();
  ASSERT_GT(digit, 2);
  // The digit width is a whole number of pixels, up to one pixel off the measured average.
  // Multiplied by 92.65 digits, that allows a difference of about 93.
  EXPECT_NEAR(column, digit * 92.65355, 93) << "92.65 digits of a tenth of the ten digits' width";
  const auto format = [&] {
    RECT r{};
    SendMessage(page.Edit(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  };
  // Recognises the margin line by its width of one pixel among the children other than the edit,
  // so a second child that thin would confuse it.
  const auto marginLine = [&]() -> HWND {
    for (HWND child : GetChildWindows(page.hWnd)) {
      RECT r{};
      GetWindowRect(child, &r);
      if (child != page.Edit() && r.right - r.left == 1)
        return child;
    }
    return nullptr;
  };
  // One width on each side of the column, in the same window, so the second pass also checks that
  // a line already shown is hidden again.
  for (int width : {column + 200, column - 100}) {
    MoveWindow(page.hWnd, 0, 0, width, 300, true);
    SendMessage(page.hWnd, WM_SIZE, 0, MAKELPARAM(width, 300));
    const RECT r = format();
    EXPECT_EQ(r.left, digit);
    EXPECT_EQ(r.top, digit);
    EXPECT_EQ(r.right, std::min(column, width)) << width;
    HWND line = marginLine();
    ASSERT_NE(line, nullptr);
    // Reads the style bit itself because the parent window is created without WS_VISIBLE, and
    // IsWindowVisible would answer false for every child of it.
    EXPECT_EQ((GetWindowLongPtr(line, GWL_STYLE) & WS_VISIBLE) != 0, width > column) << width;
    RECT placed{};
    GetWindowRect(line, &placed);
    if (width > column) {
      RECT pageRect{};
      GetWindowRect(page.hWnd, &pageRect);
      EXPECT_EQ(placed.left - pageRect.left, column);
      EXPECT_EQ(placed.right - placed.left, 1);
    }
  }
}

} // namespace

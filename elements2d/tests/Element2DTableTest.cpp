// 2D tables: the cell syntax, the parsed widths, geometry, records, clones, the dialog and the
// script's text changes.
#include "Element2DTestSupport.h"

#include "AtomStream.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "cAtomTable2D.h"

#include <cstring>
#include <memory>

using namespace elem2dtest;

namespace {

class Element2DTable : public Element2DTest {};

struct Cell {
  int row, column;
  std::string text;
  // Lets the test compare whole cell lists, row, column and text together.
  bool operator==(const Cell &) const = default;
};

struct Walk {
  std::vector<Cell> cells;
  int stopAfter = -1; // the callback answers false at this cell (0-based)
};

bool Record(int row, int column, const std::string &text, void *user)
{
  auto &walk = *static_cast<Walk *>(user);
  walk.cells.push_back({row, column, text});
  // The cell just added has the index size - 1. With stopAfter 3 the fourth cell answers false;
  // the default -1 never matches, as the size is at least 1 here.
  return int(walk.cells.size()) - 1 != walk.stopAfter;
}

std::unique_ptr<cAtom> Read(const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  // The caller owns the element read; a refused record gives a null pointer, which is what
  // ExpectCutsRefused looks for.
  return std::unique_ptr<cAtom>(ReadAtom(arc));
}

} // namespace

TEST_F(Element2DTable, CellSyntaxWalksCellsAndCountsRowsAndColumns)
{
  struct Case {
    const char *name;
    std::string text;
    int stopAfter;
    std::vector<Cell> cells;
    uint32_t walked;  // columns << 16 | rows with the callback
    uint32_t counted; // without it
  };
  // A cell ends at its bar, so the y in "3|\rx|y" is dropped. In the case with "none", the
  // callback walk numbers every line and answers 4 rows, but plain counting sees only the 2 lines
  // that have cells. Stopped at cell "4" (row 1, column 1), the walk answers 2 and 1, where the
  // full count is 3 and 2.
  const Case cases[] = {
      {"default",
       "4|4|\r\n1|3|\r\n2|4|",
       -1,
       {{0, 0, "4"}, {0, 1, "4"}, {1, 0, "1"}, {1, 1, "3"}, {2, 0, "2"}, {2, 1, "4"}},
       2 << 16 | 3,
       2 << 16 | 3},
      {"trailing text is no cell", "3|\rx|y", -1, {{0, 0, "3"}, {1, 0, "x"}}, 1 << 16 | 2, 1 << 16 | 2},
      {"line feeds and controls dropped",
       "a\n|b\tc|\r\n\x01!7|",
       -1,
       {{0, 0, "a"}, {0, 1, "bc"}, {1, 0, "!7"}},
       2 << 16 | 2,
       2 << 16 | 2},
      {"lines without cells count in rows only with a callback",
       "1|\rnone\r\r2|3|4|\r",
       -1,
       {{0, 0, "1"}, {3, 0, "2"}, {3, 1, "3"}, {3, 2, "4"}},
       3 << 16 | 4,
       3 << 16 | 2},
      {"no cells at all", "plain text", -1, {}, 1 << 16 | 1, 1 << 16 | 1},
      {"empty", "", -1, {}, 1 << 16 | 1, 1 << 16 | 1},
      {"a stop answers the stopped cell",
       "1|2|\r3|4|5|",
       3,
       {{0, 0, "1"}, {0, 1, "2"}, {1, 0, "3"}, {1, 1, "4"}},
       2 << 16 | 1,
       3 << 16 | 2},
      {"empty cells", "||\r|", -1, {{0, 0, ""}, {0, 1, ""}, {1, 0, ""}}, 2 << 16 | 2, 2 << 16 | 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Walk walk;
    walk.stopAfter = c.stopAfter;
    EXPECT_EQ(ParseTableText(c.text, Record, &walk), c.walked);
    EXPECT_EQ(walk.cells, c.cells);
    // Without a callback the text is only counted, and the answer may differ from the walk, so
    // both are checked for each text.
    EXPECT_EQ(ParseTableText(c.text, nullptr, nullptr), c.counted);
  }
}

TEST_F(Element2DTable, ParsedWidthsGiveColumnsDataRowsAndTotalWidth)
{
  struct Case {
    const char *text;
    std::vector<float> widths;
    int32_t dataRows;
    float total;
  };
  // The first line holds the column widths and isn't a data row. A negative width keeps its sign
  // in the list but adds its size to the total: "3|-2|" gives 3 + 2 = 5. Text that is no number,
  // like x, counts as width 0.
  const Case cases[] = {
      {"4|4|\r\n1|3|\r\n2|4|", {4, 4}, 2, 8},
      {"3|-2|\r\nA|B|", {3, -2}, 1, 5},
      {"2.5|x|\r\n1|2|3|", {2.5f, 0, 0}, 1, 2.5f}, // a wider data row adds columns of width 0
      {"1e999|2|\r", {0, 2}, 0, 2},                // an infinite width counts as 0
      {"7|", {7}, 0, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    cAtomTable2D table;
    table.text = c.text;
    table.ParseCells();
    EXPECT_EQ(table.widths, c.widths);
    EXPECT_EQ(table.columns, int32_t(c.widths.size()));
    EXPECT_EQ(table.dataRows, c.dataRows);
    EXPECT_FLOAT_EQ(table.totalWidth, c.total);
  }
  // An empty text has no columns, yet keeps a total width of 1 and one row of height 1.2, so the
  // table still has an extent.
  cAtomTable2D table;
  table.text.clear();
  table.ParseCells();
  EXPECT_EQ(table.columns, 0);
  EXPECT_EQ(table.dataRows, 0);
  EXPECT_TRUE(table.widths.empty());
  EXPECT_FLOAT_EQ(table.totalWidth, 1);
  EXPECT_FLOAT_EQ(table.Bottom(), -1.2f);
}

TEST_F(Element2DTable, MoreThan65535ColumnsAreAllGivenAWidth)
{
  cAtomTable2D table;
  // The first line has 65537 empty cells, one more than 65536, so the 16 bits for columns in the
  // packed answer keep only 1. ParseCells therefore can't take its column count from that answer.
  table.text = std::string(65537, '|') + "\r1|";
  table.ParseCells();
  EXPECT_EQ(table.columns, 65537);
  EXPECT_EQ(table.widths.size(), 65537u);
  EXPECT_EQ(ParseTableText(table.text, nullptr, nullptr) >> 16, 1u); // the packed form wraps
}

TEST_F(Element2DTable, CornersFollowTheMatrixAndTheDataRows)
{
  cAtomTable2D table;
  // The default text gives a total width of 8 and two data rows of 1.2 each. With scale 2 and
  // shift 10, 20 the right edge is 10 + 2 × 8 = 26 and the bottom 20 - 2 × 2.4 = 15.2.
  table.ParseCells();
  table.matrix = {2, 0, 0, 2, 10, 20};
  cExtentBox2D box;
  table.ExtentPoints2D(nullptr, box);
  EXPECT_FLOAT_EQ(box.minX, 10);
  EXPECT_FLOAT_EQ(box.maxX, 26);
  EXPECT_FLOAT_EQ(box.minY, 20 - 4.8f);
  EXPECT_FLOAT_EQ(box.maxY, 20);
  // The outer matrix applies on top of the table's own, so the left edge moves from 10 to 110.
  const cMatrix2D shift{1, 0, 0, 1, 100, 0};
  cExtentBox2D moved;
  table.ExtentPoints2D(&shift, moved);
  EXPECT_FLOAT_EQ(moved.minX, 110);

  // Without text: the width of "?" and one row of height for the extent; the pick corners of a
  // table without data rows lie on its top edge.
  table.text.clear();
  table.ParseCells();
  const float question = table.EnsureFont()->TextWidth("?"); // 0 until the font has outline lists
  cExtentBox2D empty;
  table.ExtentPoints2D(nullptr, empty);
  EXPECT_FLOAT_EQ(empty.maxX, 10 + 2 * 1.0f); // total width 1
  EXPECT_FLOAT_EQ(empty.minY, 20 - 2.4f);
  // ShownWidth falls back to the width of "?" only when the total is 0; parsing the empty text
  // left it at 1, so it is cleared by hand.
  table.totalWidth = 0;
  EXPECT_FLOAT_EQ(table.ShownWidth(), question);

  // Static, so the lambda below can reach it without a capture; it outlives the test, hence the
  // clear.
  static std::vector<cPoint2D> points;
  points.clear();
  {
    cPickScope scope(0, 0, [](float x, float y, float, uint32_t) {
      points.push_back({x, y});
      return true;
    });
    ASSERT_TRUE(scope.Open());
    table.EnumPoints();
  }
  ASSERT_EQ(points.size(), 4u);
  EXPECT_FLOAT_EQ(points[1].x, 10 + 2 * question);
  EXPECT_FLOAT_EQ(points[2].y, 20);
}

TEST_F(Element2DTable, RecordReadsBackParsedAndRefusesEveryTruncation)
{
  cAtomTable2D table;
  table.SetName("bom", true);
  table.text = "3|-2|\r\n!A|B|\r\nC|D|";
  table.flags = 3;
  table.matrix = {0.5, 0, 0, 0.5, 7, 8};
  table.lineColor.Rgba() = {1, 2, 3, 255};
  table.highlightColor.Rgba() = {4, 5, 6, 255};
  table.headerColor.Rgba() = {7, 8, 9, 255};
  table.headerColor.SetTextureId(5);
  table.ruleWidth = 9;
  table.ParseCells();
  const std::vector<uint8_t> bytes = SaveBytes(table);

  // The text's record, then the tag, three colours and the rule width.
  cAtomText2D asText;
  asText.SetName("bom", true);
  asText.text = table.text;
  asText.flags = 3;
  asText.matrix = table.matrix;
  asText.color = table.color;
  asText.font = table.EnsureFont();
  const std::vector<uint8_t> textBytes = SaveBytes(asText);
  ASSERT_EQ(bytes.size(), textBytes.size() + 1 + 3 * 13 + 1);
  EXPECT_TRUE(std::equal(textBytes.begin() + 4, textBytes.end(), bytes.begin() + 4)); // after the type id
  const uint8_t *tail = bytes.data() + textBytes.size();
  // One tag byte, then the start of the first 13-byte colour, in which the line colour 1, 2, 3,
  // 255 follows one leading byte.
  const uint8_t expected[] = {100, 106, 1, 2, 3, 255};
  EXPECT_EQ(std::memcmp(tail, expected, sizeof expected), 0);
  EXPECT_EQ(bytes.back(), 9);

  std::unique_ptr<cAtom> read = Read(bytes);
  ASSERT_TRUE(read);
  auto &copy = dynamic_cast<cAtomTable2D &>(*read);
  EXPECT_EQ(SaveBytes(copy), bytes);
  // The widths and the row count aren't stored in the record; they show that reading parses the
  // text again.
  EXPECT_EQ(copy.widths, (std::vector<float>{3, -2}));
  EXPECT_EQ(copy.dataRows, 2);
  EXPECT_EQ(copy.headerColor.GetTextureId(), 5);
  std::unique_ptr<cAtom> clone(table.Clone());
  EXPECT_EQ(SaveBytes(*clone), bytes);
  EXPECT_EQ(dynamic_cast<cAtomTable2D &>(*clone).widths, copy.widths);

  // The font record at the text's end may fail (the table's head font stands in); anything that
  // cuts into the table's own fields is refused.
  ExpectCutsRefused(bytes, 0, textBytes.size() - 64, Read);
  // The first cut holds the complete text record without the tag, the last lacks only the rule
  // width.
  ExpectCutsRefused(bytes, textBytes.size(), bytes.size(), Read);
}

namespace {
class FakeTableDialog : public cTable2DDialog {
public:
  bool RunTable2DDialog(void *, cAtomTable2D &table, bool creatingNow) override
  {
    creating = creatingNow;
    // Taken before the text changes, so it shows whether the cells were already parsed when the
    // dialog opened.
    seenColumns = table.columns;
    // Only the text is changed, as a dialog would; columns and widths stay stale until the caller
    // parses again.
    if (ok)
      table.text = newText;
    return ok;
  }
  bool ok = true, creating = false;
  int32_t seenColumns = -1;
  std::string newText = "1|2|3|\r\na|b|c|";
};

class TableScriptHost : public cScriptHost {
public:
  int PushMethod(lua_State *, ScriptMethodFunction f, int id) override
  {
    function = f;
    methodId = id;
    return 1;
  }
  // Leaves function alone, so a setText that ended up here would fail the test's check for a
  // function.
  int AtomLuaMethodDefault(lua_State *, cAtom &, const char *) override { return 1; }
  int AtomLuaPropertyDefault(lua_State *, cAtom &, const char *) override { return 0; }
  ScriptMethodFunction function = nullptr;
  int methodId = 0;
};

class TextCall : public cScriptCall {
public:
  // The element and one string argument, which is all that setText needs.
  int Top() override { return 2; }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int) override { return std::nullopt; }
  std::optional<std::string> ArgString(int position) override
  {
    if (position == 2)
      return text;
    return std::nullopt;
  }
  void PushAtom(cAtom *) override {}
  void PushNil() override {}
  void PushInteger(int64_t) override {}
  void PushListIterator(cAtom *) override {}
  int Fail(const std::string &) override { return kScriptError; }
  std::string text;
};
} // namespace

TEST_F(Element2DTable, DialogAndScriptTextChangesParseTheCellsAgain)
{
  FakeTableDialog dialog;
  cTable2DDialog *old = SetTable2DDialog(&dialog);
  // Size 100 at drawing scale 2 gives the same matrix scale of 2 as size 50 at scale 1 in the next
  // test: the size is divided by 25 and by the drawing scale.
  Default2DText().size = 100;
  Current2DScale = 2;
  std::unique_ptr<cAtomTable2D> made(CreateTable2D(V(10, 20), nullptr, nullptr));
  ASSERT_TRUE(made);
  EXPECT_TRUE(dialog.creating);
  EXPECT_EQ(dialog.seenColumns, 2); // parsed before the dialog
  // The dialog's new text has three columns, so creation parses a second time after the dialog.
  EXPECT_EQ(made->columns, 3);
  EXPECT_DOUBLE_EQ(made->matrix.m00, 2.0);
  EXPECT_DOUBLE_EQ(made->matrix.m11, 2.0);
  EXPECT_DOUBLE_EQ(made->matrix.tx, 10.0);
  EXPECT_DOUBLE_EQ(made->matrix.ty, 20.0);
  EXPECT_EQ(made->font, cFontTable::CurrentFont());

  dialog.newText = "5|\r\nx|";
  EXPECT_EQ(made->Edit(nullptr, nullptr), 1);
  EXPECT_FALSE(dialog.creating);
  EXPECT_EQ(made->widths, std::vector<float>{5});
  // A cancelled dialog makes Edit answer 0, and creation gives no table at all.
  dialog.ok = false;
  EXPECT_EQ(made->Edit(nullptr, nullptr), 0);
  EXPECT_EQ(CreateTable2D(V(0, 0), nullptr, nullptr), nullptr);
  // The dialog is a local object, so the previous one is put back before it goes out of scope.
  SetTable2DDialog(old);

  TableScriptHost host;
  cScriptHost *oldHost = SetScriptHost(&host);
  EXPECT_EQ(made->LuaMethod(nullptr, "setText"), 1);
  ASSERT_TRUE(host.function);
  TextCall call;
  call.text = "1|1|1|1|\r\na|b|c|d|";
  // The script sets the text through the method it looked up; four columns and a total width of 4
  // show that the table parsed it without a separate call.
  EXPECT_EQ(host.function(*made, call, host.methodId), 0);
  EXPECT_EQ(made->columns, 4);
  EXPECT_EQ(made->widths.size(), 4u);
  EXPECT_FLOAT_EQ(made->totalWidth, 4);
  SetScriptHost(oldHost);
}

TEST_F(Element2DTable, ScriptCreatorPlacesTheParsedTableAtThePoint)
{
  Default2DText().size = 50;
  Current2DScale = 1;
  std::unique_ptr<cAtomTable2D> table(ScriptNewTable2D(V(3, 4), "2|2|\r\n1|2|\r\n3|4|\r\n5|6|", 2));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->flags, 2);
  // Four lines less the line of widths.
  EXPECT_EQ(table->dataRows, 3);
  EXPECT_DOUBLE_EQ(table->matrix.m00, 2.0);
  EXPECT_DOUBLE_EQ(table->matrix.tx, 3.0);
  EXPECT_DOUBLE_EQ(table->matrix.ty, 4.0);
  // A device gets the raw text, as a text element draws it.
  cRecordingDC dc;
  table->DrawToDC(&dc, 0);
  bool rawText = false;
  // Only the start of the recorded call is compared, up to the second bar, so the line breaks in
  // the raw text don't matter.
  for (const std::string &call : dc.calls)
    rawText |= call.rfind("Text [2|2|", 0) == 0;
  EXPECT_TRUE(rawText);
}

// The 2D element edit dialogs, the table dialog and the polygon cut's choice driven through their
// controls under the offscreen platform, through the elements' own Edit where they have one.
#include "Element2DDialogs.h"

#include "DialogDriver.h"
#include "Dimension2DServices.h"
#include "Element2DServices.h"
#include "QtTestFixture.h"
#include "cAtomArcDim2D.h"
#include "cAtomBmp2D.h"
#include "cAtomDim2D.h"
#include "cAtomLine2D.h"
#include "cAtomTable2D.h"
#include "cConstruct.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Checked;
using mdlt::testing::Enabled;
using mdlt::testing::Click;
using mdlt::testing::Type;
// The visible dialog titled `title` (the nested parameters dialog stands over the table dialog).
HWND DialogTitled(const char *title)
{
  // "#32770" is the window class Windows gives to dialogs. The title tells two open dialogs apart,
  // and the caller must handle null when none matches.
  for (HWND h : GetTopLevelWindows())
    if (GetClassNameString(h) == "#32770" && IsWindowVisible(h) && GetWindowTextString(h) == title)
      return h;
  return nullptr;
}

class Element2DDialogs : public mdlt::testing::QtTestFixture {
protected:
  // The cut option and the segment action outlive a dialog, so they are reset here or one test's
  // choice would be preselected in the next. With -1 no cut has been chosen yet.
  void SetUp() override
  {
    InstallElement2DDialogs();
    CutOption() = -1;
    LineSegmentAction() = 0;
  }
};

// ---- linear dimension ---------------------------------------------------------------------------

struct DimCase {
  // The last five fields are the values expected on the element after closing. pointSize is in
  // hundredths of a point, so 800 means 8 points.
  const char *name;
  std::function<void(HWND)> edit;
  int closeId;
  int32_t decimals, pointSize, flags;
  float scale;
  std::string units;
};

// The dialog has no way to discard edits: a case that leaves through IDCANCEL expects its typed
// size to be stored just like one that leaves through button 8.
TEST_F(Element2DDialogs, DimensionFieldsAreAppliedHowEverTheDialogIsLeft)
{
  // Untouched fields fall back to the values set in the loop below: 2 decimals, scale 2.5, "cm".
  // The huge size would need 9999999900 hundredths, so it is held to 2147483600, the largest
  // multiple of 100 in an int32. "abcdé" with one more letter in front of the accent takes 7
  // bytes; cutting at 6 would split the two-byte character, so 5 bytes remain.
  const DimCase cases[] = {
      {"Fermer applies every field", [](HWND d) { Type(d, 1190, "3"); Type(d, 1191, "mm"); }, 8, 3, 800, 0x13,
       2.5f, "mm"},
      {"Escape applies too", [](HWND d) { Type(d, 1196, "12"); }, IDCANCEL, 2, 1200, 0x11, 2.5f, "cm"},
      {"size 0 and an empty size become 1", [](HWND d) { Type(d, 1196, "0"); Type(d, 1197, "0"); }, 8, 2, 100,
       0x11, 1.0f, "cm"},
      {"empty size", [](HWND d) { Type(d, 1196, ""); }, 8, 2, 100, 0x11, 2.5f, "cm"},
      {"no arrow radio gives style 1", [](HWND d) { CheckDlgButton(d, 1471, BST_UNCHECKED); }, 8, 2, 800, 0x01,
       2.5f, "cm"},
      {"options rebuilt, unknown bits cleared",
       [](HWND d) {
         // This case starts from 0x1013 and must end at 0x41C. Of the starting bits 0x10 alone
         // remains, which shows that the flags are rebuilt from the controls and not merged into
         // the old value.
         Click(d, 1470);
         Click(d, 1194);
         Click(d, 1195);
         Click(d, 1233);
         Click(d, 1234);
       },
       8, 2, 800, 0x10 | 0x08 | 0x04 | 0x400, 2.5f, "cm"},
      // Decimals beyond a double's digits and sizes whose hundredths overflow int32 used to be
      // stored as typed; a non-finite scale used to pass the "below 0.001" test.
      {"decimals held to 0..15", [](HWND d) { Type(d, 1190, "99"); }, 8, 15, 800, 0x11, 2.5f, "cm"},
      {"negative decimals held to 0", [](HWND d) { Type(d, 1190, "-4"); }, 8, 0, 800, 0x11, 2.5f, "cm"},
      {"a huge size stays within int32", [](HWND d) { Type(d, 1196, "99999999"); }, 8, 2, (INT32_MAX / 100) * 100,
       0x11, 2.5f, "cm"},
      {"an infinite scale becomes 1", [](HWND d) { Type(d, 1197, "1/0"); }, 8, 2, 800, 0x11, 1.0f, "cm"},
      {"units cut to 6 bytes at a character", [](HWND d) { Type(d, 1191, "abcde\xC3\xA9"); }, 8, 2, 800, 0x11,
       2.5f, "abcde"},
  };
  for (const DimCase &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomDim2D dimension;
    dimension.decimals = 2;
    // 850 hundredths are shown as the whole number 8, and closing stores 8 * 100. That is why
    // cases that leave the size alone still expect 800 and not 850.
    dimension.pointSize = 850;
    dimension.flags = 0x11 | 0x1000; // an unknown bit
    dimension.scale = 2.5f;
    dimension.units = "cm";
    // The starting flags depend on the case name. Renaming either case without changing this test
    // would drop the 0x02 bit from its start and alter what it checks.
    if (std::string(c.name) == "options rebuilt, unknown bits cleared" || std::string(c.name).rfind("Fermer", 0) == 0)
      dimension.flags = 0x11 | 0x02 | 0x1000;
    // The steps are registered before Edit is called, because Edit does not return until the
    // dialog has been closed.
    WhenDialogShows([&](HWND d) {
      EXPECT_EQ(GetDlgItemTextString(d, 1196), "8") << "the size shown in points";
      EXPECT_TRUE(Checked(d, 1471));
      c.edit(d);
      Press(d, c.closeId);
    });
    EXPECT_EQ(dimension.Edit(nullptr, nullptr), 1) << "every ending reports a change";
    EXPECT_EQ(dimension.decimals, c.decimals);
    EXPECT_EQ(dimension.pointSize, c.pointSize);
    EXPECT_EQ(dimension.flags, c.flags);
    EXPECT_FLOAT_EQ(dimension.scale, c.scale);
    EXPECT_EQ(dimension.units, c.units);
  }
}

TEST_F(Element2DDialogs, DimensionDefaultsAreStoredOnlyWhenKept)
{
  // 77 lies outside the 0..15 range the dialog stores, so finding it again proves that the setting
  // was not written.
  const int32_t sentinel = 77;
  ASSERT_TRUE(RegWriteBinary("DIM2D_DECIMALS", &sentinel, 4));
  cAtomDim2D dimension;
  WhenDialogShows([](HWND d) {
    Type(d, 1190, "4");
    Press(d, 8);
  });
  RunDim2DDialog(nullptr, dimension);
  int32_t stored = 0;
  ASSERT_TRUE(RegReadBinary("DIM2D_DECIMALS", &stored, 4));
  EXPECT_EQ(stored, sentinel) << "\"Garder ces paramètres\" unchecked leaves the settings alone";

  // This run also asks to keep the parameters, so the same kind of edit must now reach the
  // settings as well as the element.
  WhenDialogShows([](HWND d) {
    Type(d, 1190, "4");
    Type(d, 1191, "m");
    Type(d, 1197, "0.5");
    Click(d, 1469);
    Click(d, 1192);
    Press(d, 8);
  });
  RunDim2DDialog(nullptr, dimension);
  ASSERT_TRUE(RegReadBinary("DIM2D_DECIMALS", &stored, 4));
  EXPECT_EQ(stored, 4);
  int32_t flags = -1;
  ASSERT_TRUE(RegReadBinary("DIM2D_FLAGS", &flags, 4));
  EXPECT_EQ(flags, dimension.flags);
  // The scale setting is an 8-byte double although the element is compared as a float. 0.5 is
  // exact in both types, so no rounding can disturb the comparison.
  double scale = 0;
  ASSERT_TRUE(RegReadBinary("DIM2D_SCALE", &scale, 8));
  EXPECT_DOUBLE_EQ(scale, 0.5);
  // The next new dimension takes the kept values.
  const cVertex2D points[2] = {{0, 0, 0, 0}, {10, 0, 0, 0}};
  // NewDim2D returns a raw pointer that the caller owns, hence the unique_ptr. The new element was
  // never shown in a dialog, so its values can come from the kept defaults alone.
  std::unique_ptr<cAtomDim2D> next(NewDim2D(2, points));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->decimals, 4);
  EXPECT_EQ(next->units, "m");
  EXPECT_EQ(next->flags & 0x11, 0x00);
  // The kept values are shared by later dimensions, so they are reset before the test ends.
  ResetDim2DDefaults();
}

// ---- angle dimension ----------------------------------------------------------------------------

TEST_F(Element2DDialogs, AngleDimensionTakesTheUnitAndClearsTheDialogBits)
{
  // stored is the complete status word expected afterwards, which lets a case check the bits that
  // must survive as well as the unit.
  struct Case {
    const char *name;
    int32_t status;
    int radio; // 0: none checked
    bool ok;
    int32_t stored;
  };
  // The mask 0x3EE covers bits 1-3 and 5-9, and the unit sits in bits 6-7: 0 for degrees, 0x40
  // decimal degrees, 0x80 radians, 0xC0 grades. For 0x3FF with decimal degrees, clearing the mask
  // leaves 0x11 and adding the unit gives 0x51. Bits outside the mask, such as 0x40000, pass
  // through.
  const Case cases[] = {
      {"same unit still clears bits 1-3 and 5-9", 0x3FF, 40251, true, (0x3FF & ~0x3EE) | 0xC0},
      {"decimal degrees", 0x3FF, 1007, true, (0x3FF & ~0x3EE & ~0xC0) | 0x40},
      {"radians", 0x11, 1009, true, 0x11 | 0x80},
      {"grades, high bits kept", 0x40000 | 0x40, 40251, true, 0x40000 | 0xC0},
      {"no radio gives degrees", 0x80 | 0x1, 0, true, 0x1},
      {"cancel leaves the status", 0x3FF, 1006, false, 0x3FF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomArcDim2D dimension;
    dimension.status = c.status;
    WhenDialogShows([&](HWND d) {
      // The dialog opens with a unit checked, so the state without a choice has to be made by
      // unchecking the four radios directly; a click can only move the choice.
      if (c.radio)
        Click(d, c.radio);
      else
        for (int id : {1006, 1007, 1009, 40251})
          CheckDlgButton(d, id, BST_UNCHECKED);
      Press(d, c.ok ? IDOK : IDCANCEL);
    });
    // Unlike the linear dimension, cancelling here returns 0 and must leave the status word
    // exactly as it was.
    EXPECT_EQ(dimension.Edit(nullptr, nullptr), c.ok ? 1 : 0);
    EXPECT_EQ(dimension.status, c.stored);
  }
}

// ---- polyline -----------------------------------------------------------------------------------

TEST_F(Element2DDialogs, LineFlagsAndSegmentsFollowTheConstructionPoints)
{
  // These two points are the ends of the path's first segment, (0,0) to (10,0), so the segment
  // actions have something to act on.
  cConstruct2D two;
  two.AddVertex({0, 0, 0, 0});
  two.AddVertex({10, 0, 0, 0});
  const cVertex2D path[3] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  std::unique_ptr<cAtomLine2D> line(NewLine2D(3, path));
  ASSERT_TRUE(line);
  // Value 2 is the end flag behind box 1216. 0x100 belongs to neither box, and the expected result
  // of 3 shows that it is dropped when the flags are rebuilt.
  line->markerFlags = 2 | 0x100;

  // Without two points the segment boxes are disabled and only the end flags change.
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Checked(d, 1216));
    EXPECT_FALSE(Enabled(d, 1042));
    EXPECT_FALSE(Enabled(d, 1043));
    Click(d, 1215);
    Press(d, IDOK);
  });
  // The null third argument stands for no construction points. The accepted flags also become the
  // default for later lines, while the segment action stays at 0.
  EXPECT_TRUE(RunLine2DDialog(nullptr, *line, nullptr));
  EXPECT_EQ(line->markerFlags, 3);
  EXPECT_EQ(DefaultLineMarkerFlags, 3);
  EXPECT_EQ(LineSegmentAction(), 0);

  // With two points: checking one box unchecks the other; "&Supprimer" removes the segment.
  const int vertices = line->VertexCount();
  // Boxes 1042 and 1043 exclude each other although each can also be clear. Clicking 1042 and then
  // 1043 must leave the second one, which is action 2.
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Enabled(d, 1042));
    Click(d, 1042);
    Click(d, 1043);
    EXPECT_FALSE(Checked(d, 1042));
    Press(d, IDOK);
  });
  EXPECT_TRUE(RunLine2DDialog(nullptr, *line, &two));
  EXPECT_EQ(LineSegmentAction(), 2);
  // The vertex count was taken before the dialog ran, because removal changes the line in place.
  EXPECT_NE(line->VertexCount(), vertices) << "the segment between the points is gone";

  // The last action is pre-checked next time; Cancel changes nothing.
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Checked(d, 1043));
    Press(d, IDCANCEL);
  });
  // The construction points are passed again so the boxes are enabled. The preselected box comes
  // from the remembered action of the run before.
  EXPECT_FALSE(RunLine2DDialog(nullptr, *line, &two));
}

// ---- bitmap -------------------------------------------------------------------------------------

TEST_F(Element2DDialogs, BitmapFormWritesTheTwoFlagsAndStartsTheEditorOnRequest)
{
  cAtomBmp2D bitmap;
  // 0x100 is a bit that the form does not show. Here it must survive OK, unlike the extra bit of
  // the line dialog.
  bitmap.flags = cAtomBmp2D::kBorder | 0x100;
  int edits = 0;
  // The editor is replaced by a counter, which shows whether the form asked for it without opening
  // one.
  auto editor = [&](cAtomBmp2D &) { ++edits; };
  // The boxes are found by kind and used in child order, so no control ids are needed. The low
  // four style bits hold the button type, and the class name is compared without regard to case.
  auto checks = [](HWND d) {
    std::vector<HWND> boxes;
    for (HWND child : GetChildWindows(d))
      if (strcasecmp(GetClassNameString(child).c_str(), "Button") == 0 &&
          (GetWindowLongPtr(child, GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX)
        boxes.push_back(child);
    return boxes;
  };
  WhenDialogShows([&](HWND d) {
    auto boxes = checks(d);
    ASSERT_EQ(boxes.size(), 3u);
    // Each click flips one box: the border goes off, the key colour goes on and the editor is
    // requested. Cancel must then discard the three changes together.
    SendMessage(boxes[0], BM_CLICK, 0, 0);
    SendMessage(boxes[1], BM_CLICK, 0, 0);
    SendMessage(boxes[2], BM_CLICK, 0, 0);
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunBitmapForm(bitmap, editor));
  EXPECT_EQ(bitmap.flags, cAtomBmp2D::kBorder | 0x100) << "Cancel changes nothing";
  EXPECT_EQ(edits, 0) << "and starts no editor";

  WhenDialogShows([&](HWND d) {
    auto boxes = checks(d);
    ASSERT_EQ(boxes.size(), 3u);
    SendMessage(boxes[0], BM_CLICK, 0, 0);
    SendMessage(boxes[1], BM_CLICK, 0, 0);
    SendMessage(boxes[2], BM_CLICK, 0, 0);
    Press(d, IDOK);
  });
  EXPECT_TRUE(RunBitmapForm(bitmap, editor));
  // The same three clicks now take effect: kBorder is gone, kKeyColour is set and 0x100 is
  // untouched. The editor has run once, from this second form alone.
  EXPECT_EQ(bitmap.flags, cAtomBmp2D::kKeyColour | 0x100);
  EXPECT_EQ(edits, 1);
}

// ---- table --------------------------------------------------------------------------------------

std::vector<std::vector<std::string>> Cells(const std::string &text)
{
  // Splits the stored text back into rows for checking. Row 0 is the line of column widths, so the
  // first line of texts is row 1.
  std::vector<std::vector<std::string>> rows;
  ParseTableText(
      text,
      [](int row, int column, const std::string &cell, void *user) {
        auto &r = *static_cast<std::vector<std::vector<std::string>> *>(user);
        // Rows and columns grow to fit the indices received, so rows of different lengths are kept
        // as they are and a skipped cell would read as empty.
        if (int(r.size()) <= row)
          r.resize(size_t(row) + 1);
        if (int(r[size_t(row)].size()) <= column)
          r[size_t(row)].resize(size_t(column) + 1);
        r[size_t(row)][size_t(column)] = cell;
        return true;
      },
      &rows);
  return rows;
}

std::unique_ptr<cAtomTable2D> Table(const std::string &text)
{
  // Setting the text does not update the element's cells and counts by itself, so ParseCells has
  // to follow before the element is handed to a dialog.
  auto table = std::make_unique<cAtomTable2D>();
  table->text = text;
  table->ParseCells();
  return table;
}

TEST_F(Element2DDialogs, TableReopenedAndConfirmedKeepsItsTextByteForByte)
{
  // The samples cover what a rewrite could easily change: a negative width, a leading '!', a row
  // shorter than the others, a row of empty cells, and the absence of a final line break.
  const std::string texts[] = {
      "10.0000|-6.5000|\r\nName|Qty|\r\nDoor|2|\r\n!Hinge|12|",
      "4.2500|\r\nonly|",
      "12.0000|8.0000|3.0000|\r\na|b|c|\r\n|||",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    // The pointer is released and owned again on the next line, so the reference stays valid until
    // the end of the loop body.
    cAtomTable2D &table = *Table(text).release();
    std::unique_ptr<cAtomTable2D> owner(&table);
    WhenDialogShows([](HWND d) { Press(d, IDOK); });
    ASSERT_TRUE(RunTable2DDialog(nullptr, table, 0));
    EXPECT_EQ(table.text, text);
  }
}

TEST_F(Element2DDialogs, TableCellEditsStoreCleanTextsAndCancelKeepsTheElement)
{
  const std::string text = "10.0000|10.0000|\r\nA|B|\r\nC|D|";
  auto owner = Table(text);
  cAtomTable2D &table = *owner;
  // Sends the notification a list view gives its parent when a label edit ends, so no real cell
  // editor is needed. The text is copied into a local string because pszText wants a writable
  // buffer; it lives until SendMessage has returned.
  auto edit = [](HWND d, int row, int column, const char *typed) {
    NMLVDISPINFO info;
    info.hdr.hwndFrom = GetDlgItem(d, 1060);
    info.hdr.idFrom = 1060;
    info.hdr.code = LVN_ENDLABELEDITA;
    info.item.iItem = row;
    info.item.iSubItem = column;
    std::string t = typed;
    info.item.pszText = t.data();
    SendMessage(d, WM_NOTIFY, 1060, reinterpret_cast<LPARAM>(&info));
  };
  // The edit reaches the dialog's own cells, so after Cancel the element's text must still be the
  // original.
  WhenDialogShows([&](HWND d) {
    edit(d, 0, 1, "x");
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunTable2DDialog(nullptr, table, 0));
  EXPECT_EQ(table.text, text);

  // A pasted '|', CR or LF would split the cell; they are left out.
  WhenDialogShows([&](HWND d) {
    // Dialog rows do not count the width line: row 0, column 1 here is cells[1][1] below, and row
    // 1, column 0 is cells[2][0]. The 300 letters are cut to the 254-byte limit of a cell.
    edit(d, 0, 1, "a|b\r\nc");
    edit(d, 1, 0, std::string(300, 'z').c_str());
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunTable2DDialog(nullptr, table, 0));
  const auto cells = Cells(table.text);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[1][1], "abc");
  EXPECT_EQ(cells[2][0], std::string(254, 'z'));
  EXPECT_EQ(cells[2][1], "D");
}

TEST_F(Element2DDialogs, TableColumnWidthKeepsItsSignForAlignmentOnly)
{
  // pixels is the width of the list column, cw the width of one character, stored the element's
  // previous width and right its alignment. The sign of the result carries the alignment.
  struct Case {
    int pixels, cw;
    double stored;
    bool right;
    double expected;
  };
  // The width in characters is pixels / cw - 3, so 160 / 10 - 3 gives 13. For 131 pixels it is
  // 10.1, close enough to the stored 10.05 to keep that value. For 10 pixels it would be -2, so it
  // is held at 0.0001 before the alignment sign is applied.
  const Case cases[] = {
      {130, 10, 10.0, false, 10.0},   // unchanged width keeps its exact stored value
      {131, 10, 10.05, true, -10.05}, // within 0.2
      {160, 10, 10.0, false, 13.0},   // widened
      // A column narrower than three characters gave a negative width that read back as
      // right-aligned (and a right-aligned one as left-aligned).
      {10, 10, -1, false, 0.0001},
      {10, 10, -1, true, -0.0001},
      {0, 0, -1, true, -0.0001}, // no width, no character width
  };
  for (const Case &c : cases) {
    const double e = TableColumnWidth(c.pixels, c.cw, c.stored, c.right);
    EXPECT_NEAR(e, c.expected, 1e-9) << c.pixels << " px";
    EXPECT_EQ(e < 0, c.right);
  }
  // With 253 letters the two-byte character would end at byte 255, beyond the limit of 254, so it
  // is dropped whole and 253 bytes remain.
  EXPECT_EQ(TableCellText("a\xC3\xA9"), "a\xC3\xA9");
  EXPECT_EQ(TableCellText(std::string(253, 'x') + "\xC3\xA9").size(), 253u) << "never cut inside a character";
}

TEST_F(Element2DDialogs, TableParametersAddAndRemoveColumnsAndRows)
{
  auto owner = Table("10.0000|10.0000|\r\nA|B|\r\nC|D|");
  cAtomTable2D &table = *owner;
  // The header colour is saved here because the parameters dialog must leave it alone when it has
  // not been chosen.
  cRGBA header = table.headerColor.Rgba();
  WhenDialogShows([](HWND d) {
    // The nested steps are queued before button 1167 is pressed, because that press does not
    // return until the parameters dialog has closed.
    RunLater([] {
      HWND p = DialogTitled("Paramètres Table");
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(GetDlgItemTextString(p, 1000), "2");
      EXPECT_EQ(GetDlgItemTextString(p, 1001), "2");
      // Field 1001 holds the number of columns and 1000 the number of rows. 40 becomes 32 at once,
      // without waiting for OK.
      Type(p, 1001, "40");
      EXPECT_EQ(GetDlgItemTextString(p, 1001), "32") << "counts are clamped while typing";
      Type(p, 1001, "4");
      Type(p, 1000, "1");
      Click(p, 1306);
      Press(p, IDOK);
    });
    Press(d, 1167);
    // LVM_GETCOLUMN copies the title into the caller's buffer, so its address and size must be set
    // first. Columns 2 and 3 are the new ones and take the next letters, as in a spreadsheet.
    LVCOLUMN c;
    char title[8] = {};
    c.mask = LVCF_TEXT;
    c.pszText = title;
    c.cchTextMax = sizeof title;
    HWND list = GetDlgItem(d, 1060);
    ASSERT_EQ(SendMessage(list, LVM_GETCOLUMN, 2, reinterpret_cast<LPARAM>(&c)), 1);
    EXPECT_STREQ(title, "C");
    ASSERT_EQ(SendMessage(list, LVM_GETCOLUMN, 3, reinterpret_cast<LPARAM>(&c)), 1);
    EXPECT_STREQ(title, "D");
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 1);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunTable2DDialog(nullptr, table, 0));
  EXPECT_EQ(table.columns, 4);
  EXPECT_EQ(table.dataRows, 1);
  // The mask limits the check to the two header bits, so other table flags do not matter here.
  EXPECT_EQ(table.flags & (cAtomTable2D::kHeaderColumn | cAtomTable2D::kHeaderRow), cAtomTable2D::kHeaderRow);
  EXPECT_TRUE(table.headerColor.Rgba() == header);
  const auto cells = Cells(table.text);
  // Two rows remain: the width line and one row of texts. The row with C and D went when the row
  // count was lowered to 1.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].size(), 4u) << "one width entry per column";
  EXPECT_EQ(cells[1][0], "A");
  EXPECT_EQ(cells[1][1], "B");
  // Parsing the stored text again must give the same column count, which shows that the text and
  // the element's fields agree.
  table.ParseCells();
  EXPECT_EQ(table.columns, 4);
}

// ---- polygon cut --------------------------------------------------------------------------------

TEST_F(Element2DDialogs, CutChoiceIsRememberedForTheNextCut)
{
  // SetUp left the option at -1, so radio 1419 is checked as the fallback and not as a remembered
  // choice.
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Checked(d, 1419)) << "the first use shows the first option";
    EXPECT_TRUE(Enabled(d, 1421));
    Click(d, 1421);
    Press(d, IDOK);
  });
  // The result is the option number of the radio: 1421 gives 3, and 1420 gives 1 further down.
  EXPECT_EQ(RunCutDialog(nullptr), 3);
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Checked(d, 1421));
    Click(d, 1420);
    Press(d, IDCANCEL);
  });
  // -1 reports the cancel to the caller. The click on 1420 is forgotten and the remembered option
  // stays at 3.
  EXPECT_EQ(RunCutDialog(nullptr), -1);
  EXPECT_EQ(CutOption(), 3) << "Cancel keeps the option";
  WhenDialogShows([](HWND d) {
    Click(d, 1420);
    Press(d, IDOK);
  });
  EXPECT_EQ(RunCutDialog(nullptr), 1);
}

} // namespace

// The library browser without windows: the category menu's identifiers and filters, the object
// list with its name and category filters (hostile libraries included), and the thumbnails'
// geometry, lines and cache.
#include "ChildProcess.h"
#include "LibraryCategories.h"
#include "LibraryObjectList.h"
#include "LibraryThumbnails.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "Vectors.h"
#include "cAtom.h"
#include "cDB_sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- category menu ---------------------------------------------------------------------------------

// _CATEGORY_ held in memory: table name -> rows in DESCRIPTION order.
struct cFakeCategories {
  std::map<std::string, std::vector<cCategoryRow>> tables;
  int reads = 0;
  // The returned reader captures this object by address, so the struct has to outlive the reader
  // and stay where it is. A table name that is not in the map still reads successfully, with no
  // rows, and whatever the caller's vector held is replaced.
  cCategoryRowSource Source()
  {
    return [this](const std::string &table, std::vector<cCategoryRow> &rows) {
      ++reads;
      auto found = tables.find(table);
      rows = found == tables.end() ? std::vector<cCategoryRow>{} : found->second;
      return true;
    };
  }
};

// Searches depth first and steps into a submenu as soon as it meets one. An entry that opens a
// submenu is never returned itself, which is why the tests reach such entries by index. The result
// points into the menu and lives no longer than it does.
const cCategoryItem *ItemById(const cCategoryMenu &menu, int id)
{
  for (const cCategoryItem &item : menu.items) {
    if (item.id == id && !item.submenu)
      return &item;
    if (item.submenu)
      if (const cCategoryItem *found = ItemById(*item.submenu, id))
        return found;
  }
  return nullptr;
}

TEST(LibraryCategoryMenu, IdentifiersFollowRowsAndSubmenusTakeTheirBlock)
{
  cFakeCategories categories;
  // The running number n starts at 2. Armchairs takes 2; Blank uses no number; Chairs finds n = 3,
  // bases its submenu on 3 + 1 and takes 4; Doors follows with 5.
  categories.tables["LIB"] = {{"Armchairs", "Ref LIKE 'A%'", ""},
                              {"Blank", "", "SUBS"}, // no SQL text: skipped with its sub-category
                              {"Chairs", "Ref LIKE 'CH%'", "SUBS"},
                              {"Doors", "Ref LIKE 'D%'", ""}};
  categories.tables["SUBS"] = {{"Red", "Ref LIKE '%RED'", ""}, {"Oak", "Ref LIKE '%OAK'", ""}};
  cCategoryMenu menu;
  ASSERT_TRUE(BuildCategoryMenu(categories.Source(), "LIB", kCategoryTopId, menu));

  struct Case {
    int id;
    const char *text;
  };
  // Top "*.*" 1, entries from 2; the sub-category row at n = 3 gives base (3 + 1) x 64 = 256 and
  // takes 4 itself; its submenu's "*.*" is 256 and its entries 257, 258.
  for (const Case &c : {Case{1, "*.*"}, Case{2, "Armchairs"}, Case{5, "Doors"}, Case{256, "*.*"}, Case{257, "Red"},
                        Case{258, "Oak"}}) {
    const cCategoryItem *item = ItemById(menu, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(item->text, c.text) << c.id;
  }
  ASSERT_EQ(menu.items.size(), 4u); // "*.*", Armchairs, Chairs, Doors: "Blank" is not there
  EXPECT_EQ(menu.items[2].text, "Chairs");
  EXPECT_EQ(menu.items[2].id, 4);
  ASSERT_NE(menu.items[2].submenu, nullptr);
  EXPECT_EQ(menu.items[2].submenu->base, 256);
  // Number 3 stays unused because a row with a submenu takes n + 1 for itself, not n. The skipped
  // row is not what causes this gap.
  EXPECT_EQ(ItemById(menu, 3), nullptr);
}

TEST(LibraryCategoryMenu, FiltersJoinParentAndChildAndTheChildsStarIsTrue)
{
  cFakeCategories categories;
  categories.tables["LIB"] = {{"Chairs", "Ref LIKE 'CH%'", "SUBS"}, {"Doors", "Ref LIKE 'D%'", ""}};
  categories.tables["SUBS"] = {{"Red", "Ref LIKE '%RED'", ""}};
  cCategoryMenu menu;
  ASSERT_TRUE(BuildCategoryMenu(categories.Source(), "LIB", kCategoryTopId, menu));
  // Chairs at n = 2: submenu base (2 + 1) x 64 = 192, Chairs 3, Doors 4, Red 193.
  struct Case {
    int id;
    const char *title;
    const char *clause;
  };
  // Each level's condition stands in its own parentheses before the AND, so an OR inside one
  // category's text cannot regroup the whole. The submenu's "*.*" adds TRUE, which leaves the
  // parent's condition as the one that decides.
  for (const Case &c : {Case{4, "Doors", "(Ref LIKE 'D%')"},
                        Case{193, "Chairs / Red", "(Ref LIKE 'CH%') AND (Ref LIKE '%RED')"},
                        Case{192, "Chairs / *.*", "(Ref LIKE 'CH%') AND (TRUE)"}}) {
    std::string title, clause;
    ASSERT_TRUE(FindCategoryFilter(menu, c.id, title, clause)) << c.id;
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(clause, c.clause);
  }
  std::string title, clause;
  EXPECT_FALSE(FindCategoryFilter(menu, 3, title, clause)) << "an entry with a submenu is not a choice";
  EXPECT_FALSE(FindCategoryFilter(menu, 999, title, clause));
}

TEST(LibraryCategoryMenu, NestingEndsAboveTheHighestIdentifierAndDepthFiveIsUnreachable)
{
  // A sub-category naming its own table: the nesting stops once a base passes 100000.
  cFakeCategories categories;
  categories.tables["LOOP"] = {{"Again", "Ref > ''", "LOOP"}};
  cCategoryMenu menu;
  ASSERT_TRUE(BuildCategoryMenu(categories.Source(), "LOOP", kCategoryTopId, menu));
  int depth = 0;
  const cCategoryMenu *level = &menu;
  // Index 1 is the table's single row, since index 0 is "*.*". By the (n + 1) x 64 rule the bases
  // run (2 + 1) x 64 = 192, then (193 + 1) x 64 = 12416, then (12417 + 1) x 64 = 794752. The third
  // is past the limit, so that menu exists but has no entries and the walk ends at depth 3.
  while (level->items.size() > 1 && level->items[1].submenu) {
    for (const cCategoryItem &item : level->items)
      EXPECT_LE(item.id, kCategoryMaxId);
    level = level->items[1].submenu.get();
    ++depth;
  }
  EXPECT_GT(level->base, kCategoryMaxId);
  EXPECT_TRUE(level->items.empty());
  EXPECT_EQ(depth, 3);

  // Submenus six deep built by hand, each with a leaf: the leaf of depth 4 is found, the one of
  // depth 5 is not.
  cCategoryMenu top;
  top.base = 1;
  cCategoryMenu *at = &top;
  // Each turn adds to the current menu first the leaf of the level above, then the entry that
  // opens the next menu. That order matters because back() must be the entry with the submenu.
  // Leaf Y4, identifier 2004, therefore lies below L1 to L4. The menus are held by unique_ptr, so
  // growing a vector does not move the one that the pointer refers to.
  for (int i = 1; i <= 6; ++i) {
    if (i > 1)
      at->items.push_back({2000 + i - 1, "Y" + std::to_string(i - 1), "Y" + std::to_string(i - 1), nullptr});
    at->items.push_back({1000 + i, "L" + std::to_string(i), "X" + std::to_string(i), std::make_unique<cCategoryMenu>()});
    at = at->items.back().submenu.get();
  }
  std::string title, clause;
  EXPECT_TRUE(FindCategoryFilter(top, 2004, title, clause)) << "the leaf of depth 4";
  // Four enclosing conditions and the leaf's own, listed from the outermost inwards. The title
  // follows the same path.
  EXPECT_EQ(clause, "(X1) AND (X2) AND (X3) AND (X4) AND (Y4)");
  EXPECT_EQ(title, "L1 / L2 / L3 / L4 / Y4");
  EXPECT_FALSE(FindCategoryFilter(top, 2005, title, clause)) << "the leaf of depth 5";
}

TEST(LibraryCategoryMenu, OversizedSubmenuLeavesOutAndTracesTheEntriesThatWouldCollide)
{
  // Regression: a submenu of more than 63 entries ran into the identifiers of the next block, so
  // choosing one entry filtered by another.
  cFakeCategories categories;
  // Big finds n = 2, so its submenu starts at 3 x 64 = 192 and it takes 3. Second finds n = 4, so
  // its submenu starts at 5 x 64 = 320 and it takes 5. The rows added to this table below continue
  // from 6 and would reach 192.
  categories.tables["LIB"] = {{"Big", "Ref > ''", "BIG"}, {"Second", "Ref > 'B'", "SMALL"}};
  for (int i = 0; i < 200; ++i)
    categories.tables["BIG"].push_back({"E" + std::to_string(1000 + i), "Ref > '" + std::to_string(i) + "'", ""});
  categories.tables["SMALL"] = {{"Only", "Ref > 'S'", ""}};
  for (int i = 0; i < 300; ++i) // top entries walking into the submenus' blocks
    categories.tables["LIB"].push_back({"T" + std::to_string(1000 + i), "Ref > 'T'", ""});
  mdlt::testing::cTraceCapture trace;
  cCategoryMenu menu;
  ASSERT_TRUE(BuildCategoryMenu(categories.Source(), "LIB", kCategoryTopId, menu));

  std::map<int, int> uses;
  // A lambda cannot call itself by name, so it is held in a std::function and captured by
  // reference. Entries that open submenus are counted too, because they draw on the same
  // identifiers.
  std::function<void(const cCategoryMenu &)> count = [&](const cCategoryMenu &m) {
    for (const cCategoryItem &item : m.items) {
      ++uses[item.id];
      if (item.submenu)
        count(*item.submenu);
    }
  };
  count(menu);
  for (const auto &[id, n] : uses)
    EXPECT_EQ(n, 1) << "identifier " << id << " given twice";
  const cCategoryMenu &big = *menu.items[1].submenu;
  EXPECT_EQ(big.base, 192);
  // The block runs from 192 to 255: one identifier for "*.*" and 63 for entries, so the last entry
  // has 255 and 256 is not touched.
  EXPECT_EQ(big.items.size(), 64u); // its "*.*" and 63 entries
  EXPECT_EQ(big.items.back().id, 255);
  // Big alone leaves out 200 - 63 = 137 entries. A count above that shows that top-level rows
  // running into a submenu's block were left out and traced as well.
  EXPECT_GT(trace.Count("left out"), 137);
}

TEST(LibraryCategoryMenu, MissingCategoryTableIsCreatedAndTheMenuStaysEmpty)
{
  const fs::path dir = mdlt::testing::MakeTempDir("categories");
  const std::string file = (dir / "none.db3").string();
  {
    std::ofstream touch(file); // an empty file: no initial schema, no _CATEGORY_
  }
  cDB_sqlite db(file);
  ASSERT_TRUE(db.Connect());
  cCategoryMenu menu;
  // The build reports failure even though the table is created on the way, so a caller cannot take
  // false to mean that the database was left as it was.
  EXPECT_FALSE(BuildCategoryMenu(DatabaseCategoryRows(db), "LIB", kCategoryTopId, menu));
  EXPECT_TRUE(menu.items.empty());
  // This query can open only if the table now exists, and the count of 0 shows that it was created
  // without rows.
  ASSERT_TRUE(db.OpenRecordset("SELECT count(*) FROM _CATEGORY_"));
  EXPECT_EQ(db.GetColVal(0), "0");
  db.CloseRecordset();
}

// ---- object list -----------------------------------------------------------------------------------

class LibraryObjectList : public ::testing::Test {
protected:
  // The fixture's library is made once and copied for each test.
  static std::string &Made()
  {
    // Stays empty until the script has succeeded. SetUp relies on that to fail each test with a
    // clear message when the suite's setup stopped early.
    static std::string made;
    return made;
  }
  static void SetUpTestSuite()
  {
    const std::string target = (mdlt::testing::MakeTempDir("objlist-made") / "hostile.db3").string();
    fs::path script = fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "make_hostile_library.py";
    mdlt::ChildProcessOptions options;
    options.arguments = {"python3", script.string(), target};
    // The script's error output is piped so that the exit code check below can print it.
    options.error = mdlt::ChildStream::Pipe;
    mdlt::cChildProcess child;
    std::string why, out, errors;
    ASSERT_TRUE(child.Start(options, &why)) << "python3 (tools/deps.sh installs it): " << why;
    ASSERT_TRUE(child.Communicate("", &out, &errors, 60000));
    ASSERT_EQ(child.ExitCode(), 0) << errors;
    // Set last, because a failed ASSERT above returns from this function and must leave the path
    // empty.
    Made() = target;
  }
  void SetUp() override
  {
    ASSERT_FALSE(Made().empty()) << "the fixture library was not made";
    // The copy has to come before Connect: copy_file with its default options refuses to overwrite
    // an existing file, and the connection must open the filled library.
    fs::copy_file(Made(), file);
    ASSERT_TRUE(db.Connect());
  }

  std::vector<char> FileBytes() const
  {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }

  // Declared before db because members are initialised in this order and db takes its path from
  // here. GoogleTest builds a new fixture for each test, so each one changes its own copy.
  std::string file = (mdlt::testing::MakeTempDir("objlist") / "hostile.db3").string();
  cDB_sqlite db{file};
  // The order counts as well as the names, since the tests compare whole vectors against the list
  // as it is read.
  const std::vector<std::string> all{"100%", "A]B", "BENCH", "CHAIR", "CHARLIE", "CHEST", "O'NEIL", "TABLE"};
};

TEST_F(LibraryObjectList, NamePatternIsABoundLikeAndShowsAsTyped)
{
  struct Case {
    const char *typed;
    std::vector<std::string> names;
  };
  // The star stands for any run of characters and the underscore for exactly one, so "C_A*" finds
  // CHAIR and CHARLIE but not CHEST. Letter case is ignored. The pattern with quotes and OR is
  // plain data to match against, so it finds nothing instead of every object.
  for (const Case &c : {Case{"CH*", {"CHAIR", "CHARLIE", "CHEST"}}, Case{"ch*", {"CHAIR", "CHARLIE", "CHEST"}},
                        Case{"C_A*", {"CHAIR", "CHARLIE"}}, Case{"O'*", {"O'NEIL"}}, Case{"*]*", {"A]B"}},
                        Case{"x' OR '1'='1", {}}, Case{"", all}}) {
    cLibraryFilter filter;
    filter.SetNamePattern(c.typed);
    std::vector<std::string> names;
    // A pattern that matches nothing still gives Listed with no names; Failed is kept for a table
    // that cannot be read, as checked further down.
    EXPECT_EQ(ReadLibraryObjectNames(db, "LIB3D", filter, names), ObjectListResult::Listed) << c.typed;
    EXPECT_EQ(names, c.names) << c.typed;
    EXPECT_EQ(filter.TypedPattern(), c.typed); // reopening the filter dialog shows the same pattern
    EXPECT_EQ(filter.Title(), *c.typed ? std::string(c.typed) : std::string("*.*"));
  }
  cLibraryFilter filter;
  filter.SetNamePattern("CH*");
  filter.Clear(); // a library change
  EXPECT_EQ(filter.Title(), "*.*");
  std::vector<std::string> names;
  EXPECT_EQ(ReadLibraryObjectNames(db, "LIB3D", filter, names), ObjectListResult::Listed);
  EXPECT_EQ(names, all);
  EXPECT_EQ(ReadLibraryObjectNames(db, "NO\"SUCH", filter, names), ObjectListResult::Failed);
  EXPECT_EQ(ReadLibraryObjectNames(db, "", filter, names), ObjectListResult::Failed);
}

TEST_F(LibraryObjectList, LongNamesAreCutToEightyCharactersOnACharacterBoundary)
{
  // 79 ASCII letters, then two-byte characters: the 80th character ends at byte 81.
  const std::string stored = std::string(79, 'L') + "\xC3\xA9\xC3\xA8\xC3\xAA";
  // 80 characters make 81 bytes here, so a cut at 80 bytes would split the last character and
  // leave invalid UTF-8.
  const std::string shown = std::string(79, 'L') + "\xC3\xA9";
  ASSERT_EQ(db.ExecuteSQL("INSERT INTO LIB3D VALUES (?, x'00')", {stored}), 1);
  struct Case {
    cLibraryFilter::Kind kind;
    const char *clause;
  };
  // The cases cover no filter, a name pattern, a simple category condition and one with a function
  // call; the cut must be the same for all of them. The last one also shows that conditions see
  // the stored name, which has 82 characters, and not the shortened one.
  for (const Case &c : {Case{cLibraryFilter::Kind::None, ""}, Case{cLibraryFilter::Kind::Name, "L%"},
                        Case{cLibraryFilter::Kind::Category, "Ref LIKE 'L%'"},
                        Case{cLibraryFilter::Kind::Category, "length(Ref) > 80"}}) {
    cLibraryFilter filter;
    filter.kind = c.kind;
    filter.clause = c.clause;
    std::vector<std::string> names;
    EXPECT_EQ(ReadLibraryObjectNames(db, "LIB3D", filter, names), ObjectListResult::Listed) << c.clause;
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << c.clause;
  }
}

TEST_F(LibraryObjectList, HostileCategoryClausesListNothingAndChangeNothing)
{
  // Regression: a category's SQL text was put into the list's query as it stood, so a received
  // library could run any statement (drop tables, attach files) or a query without end.
  db.SetOutsideQueryLimits({500'000 /* steps */, 1 << 20 /* value bytes */});
  cCategoryMenu menu;
  ASSERT_TRUE(BuildCategoryMenu(DatabaseCategoryRows(db), "LIB3D", kCategoryTopId, menu));
  // "*.*" and seven categories. Checking the number first makes sure the loop below really meets
  // each category and none was dropped while the menu was built.
  ASSERT_EQ(menu.items.size(), 8u);
  // Taken after the menu is built, so the comparison at the end covers just the category reads.
  const std::vector<char> before = FileBytes();
  for (const cCategoryItem &item : menu.items) {
    if (item.id == kCategoryTopId)
      continue;
    SCOPED_TRACE(item.text);
    cLibraryFilter filter;
    filter.kind = cLibraryFilter::Kind::Category;
    ASSERT_TRUE(FindCategoryFilter(menu, item.id, filter.title, filter.clause));
    mdlt::testing::cTraceCapture trace;
    std::vector<std::string> names;
    const ObjectListResult result = ReadLibraryObjectNames(db, "LIB3D", filter, names);
    // The one harmless category proves that reading works under these limits, so the refusals of
    // the others are not simply a list that never fills.
    if (item.text == "a-fine") {
      EXPECT_EQ(result, ObjectListResult::Listed);
      EXPECT_EQ(names, (std::vector<std::string>{"CHAIR", "CHARLIE", "CHEST"}));
    } else {
      EXPECT_EQ(result, ObjectListResult::Refused);
      EXPECT_TRUE(names.empty()) << "a refused category lists nothing, not every object";
      EXPECT_EQ(trace.Count("nothing is listed"), 1) << trace.Text();
    }
  }
  EXPECT_EQ(FileBytes(), before);
  // Comparing the library's bytes would not show a statement that wrote to another file, so that
  // is checked separately.
  EXPECT_FALSE(fs::exists("/tmp/elsewhere.db"));
  std::vector<std::string> rows;
  EXPECT_EQ(db.ReadOutsideQuery("SELECT count(*) FROM LIB3D", {}, rows), 1);
  EXPECT_EQ(rows, std::vector<std::string>{"8"});
}

TEST_F(LibraryObjectList, SqliteRunsClausesBeyondTheGrammarUnderItsGuardAndBoundsTheRows)
{
  const auto read = [&](const char *clause, std::vector<std::string> &names) {
    cLibraryFilter filter;
    filter.kind = cLibraryFilter::Kind::Category;
    filter.clause = clause;
    return ReadLibraryObjectNames(db, "LIB3D", filter, names);
  };
  std::vector<std::string> names;
  // A function is outside our grammar: SQLite's own guard lets this read run as it stands.
  EXPECT_EQ(read("length(Ref) = 5", names), ObjectListResult::Listed);
  // The names with exactly five characters: CHARLIE has seven and O'NEIL six.
  EXPECT_EQ(names, (std::vector<std::string>{"BENCH", "CHAIR", "CHEST", "TABLE"}));
  // The row limit is inclusive: two matches are listed. The three names starting with CH exceed
  // it, and then the whole list is refused instead of being cut to the first two.
  db.SetOutsideQueryLimits({500'000 /* steps */, 1 << 20 /* value bytes */, 2 /* rows */});
  EXPECT_EQ(read("Ref LIKE 'B%' OR Ref = 'TABLE'", names), ObjectListResult::Listed);
  EXPECT_EQ(names, (std::vector<std::string>{"BENCH", "TABLE"}));
  mdlt::testing::cTraceCapture trace;
  EXPECT_EQ(read("Ref LIKE 'CH%'", names), ObjectListResult::Refused);
  // The vector still held BENCH and TABLE from the call before, so this also shows that a refusal
  // empties it.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(trace.Count("more than 2 rows"), 1) << trace.Text();
}

TEST_F(LibraryObjectList, OutsideQueriesRefuseWritesAndStopAtTheirBudget)
{
  db.SetOutsideQueryLimits({500'000 /* steps */, 4096 /* value bytes */});
  struct Case {
    const char *sql;
    int expected;
  };
  // Three outcomes: 1 for a query that ran, kCommandRefused for a statement that is not allowed at
  // all, and 0 for one that was allowed but exceeded a limit. The blob of 100000 bytes is over the
  // 4096 allowed, and joining eight rows seven times gives 8^7 = 2097152 combinations, far more
  // than 500000 steps can count.
  for (const Case &c : {Case{"SELECT Ref FROM LIB3D WHERE Ref = ?", 1},
                        Case{"DELETE FROM LIB3D RETURNING Ref", cDB::kCommandRefused},
                        Case{"PRAGMA table_info(LIB3D)", cDB::kCommandRefused},
                        Case{"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x FROM c) SELECT x FROM c",
                             cDB::kCommandRefused},
                        Case{"SELECT 1; SELECT 2", cDB::kCommandRefused},
                        Case{"SELECT randomblob(100000)", 0},
                        Case{"SELECT count(*) FROM LIB3D a, LIB3D b, LIB3D c, LIB3D d, LIB3D e, LIB3D f, LIB3D g", 0}}) {
    // A leftover row is put in first, so the check below catches a call that fails without
    // clearing its output.
    std::vector<std::string> rows{"stale"};
    std::vector<std::string> values;
    if (std::string(c.sql).find('?') != std::string::npos)
      values = {"CHAIR"};
    EXPECT_EQ(db.ReadOutsideQuery(c.sql, values, rows), c.expected) << c.sql;
    EXPECT_EQ(rows.empty(), c.expected != 1) << c.sql;
  }
  // The guards were for that query only: the connection reads and writes as before.
  EXPECT_EQ(db.ExecuteSQL("DELETE FROM LIB3D WHERE Ref = ?", {"TABLE"}), 1);
  // The same size of blob exceeded the limit above, so this would fail if the limit had stayed on
  // the connection.
  ASSERT_TRUE(db.OpenRecordset("SELECT length(randomblob(100000))"));
  EXPECT_EQ(db.GetColVal(0), "100000");
  db.CloseRecordset();
}

// ---- thumbnails ------------------------------------------------------------------------------------

TEST(LibraryThumbnails, ItemOfEightyPixelsHasBandSixteen)
{
  // The expected heights fit a plain row of 17 - 1 = 16 and a picture row of five times that, 80.
  // With the last argument true the row is plain even though pictures are asked for.
  EXPECT_EQ(LibraryListItemHeight(17, true, false), 80);
  EXPECT_EQ(LibraryListItemHeight(17, false, false), 16);
  EXPECT_EQ(LibraryListItemHeight(17, true, true), 16);
  // For an item at y = 160 with height 80 the band is 80 / 5 = 16 and the picture takes the
  // remaining 64, starting at 160 + 16 = 176. The text starts half a band further in: 64 + 8 = 72
  // across and 176 + 8 = 184 down.
  const cThumbnailLayout layout = ThumbnailLayout(0, 160, 80);
  EXPECT_EQ(layout.b, 16);
  EXPECT_EQ(layout.pictureSize, 64);
  EXPECT_EQ(layout.pictureX, 0);
  EXPECT_EQ(layout.pictureY, 176);
  EXPECT_EQ(layout.linesX, 72);
  EXPECT_EQ(layout.linesY, 184);
}

TEST(LibraryThumbnails, DimensionLines)
{
  cExtentBox2D flat;
  flat.minX = 2.5f, flat.maxX = -10.0f, flat.minY = 1.0f, flat.maxY = 4.0f; // reversed x comes in order
  // The width is 2.5 - (-10) = 12.5 once the ends are put in order, and the height is 4 - 1 = 3.
  // Both are printed with two decimals.
  EXPECT_EQ(ThumbnailLines2D(flat), (std::vector<std::string>{"12.50", "3.00"}));
  EXPECT_TRUE(ThumbnailLines2D(cExtentBox2D{}).empty());
  cBoundBox3D box;
  box.Add(0, 0, 0);
  box.Add(10, 10, 10);
  EXPECT_EQ(ThumbnailLines3D(box), (std::vector<std::string>{"10.00", "10.00", "10.00"}));
  EXPECT_TRUE(ThumbnailLines3D(cBoundBox3D{}).empty());
}

// Keeps a count of its living instances in an integer owned by the test, so the test can see when
// the cache deletes an object. That integer must outlive every instance.
class cCountedAtom : public cAtom {
public:
  explicit cCountedAtom(int *alive) : alive(alive) { ++*alive; }
  ~cCountedAtom() override { --*alive; }
  int32_t TypeId() const override { return 0; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }

private:
  int *alive;
};

TEST(LibraryThumbnails, CacheKeepsSixtyFourObjectsFirstInFirstOutByLibraryAndRefIgnoringCase)
{
  // Declared outside the inner block because the cache's destructor still changes the count
  // through the atoms it deletes.
  int alive = 0, loads = 0;
  {
    cLibraryPreviewCache cache;
    // The loader hands over a newly allocated object that the cache then owns. A null result means
    // there is no such object.
    const cLibraryPreviewCache::cLoader load = [&](const std::string &, const std::string &ref) -> cAtom * {
      ++loads;
      return ref == "MISSING" ? nullptr : new cCountedAtom(&alive);
    };
    cAtom *first = cache.Get("LIB", "OBJ0", load);
    for (int i = 1; i < 64; ++i)
      cache.Get("LIB", "OBJ" + std::to_string(i), load);
    EXPECT_EQ(loads, 64);
    EXPECT_EQ(cache.Get("lib", "obj0", load), first) << "names differing in case share one entry";
    EXPECT_EQ(loads, 64);
    EXPECT_NE(cache.Get("OTHER", "OBJ0", load), first) << "another library's object of that name";
    EXPECT_EQ(loads, 65);
    EXPECT_EQ(cache.Size(), 64u);
    EXPECT_EQ(alive, 64);
    // OBJ0 goes although it was asked for just before: a hit does not renew an entry's place, so
    // the order of loading decides. Find only looks and does not load, which keeps the load count
    // exact.
    EXPECT_EQ(cache.Find("LIB", "OBJ0"), nullptr) << "the 65th object evicts the first";
    EXPECT_NE(cache.Find("LIB", "OBJ1"), nullptr);
    cache.Get("LIB", "OBJ0", load);
    EXPECT_EQ(loads, 66) << "asking for the first again reloads it";
    // Loading OBJ0 again puts it at the end of the queue and pushes out OBJ1, by then the oldest.
    EXPECT_EQ(cache.Find("LIB", "OBJ1"), nullptr);
    EXPECT_EQ(cache.Get("LIB", "MISSING", load), nullptr);
    EXPECT_EQ(cache.Size(), 64u);
    cache.Clear();
    EXPECT_EQ(alive, 0);
    // Leaves one object in the emptied cache, so the check after the block tests the destructor
    // and not Clear.
    cache.Get("LIB", "A", load);
  }
  EXPECT_EQ(alive, 0) << "the cache owns its objects";
}

} // namespace

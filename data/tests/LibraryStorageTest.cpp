// Object libraries on a real SQLite file: the element stream's links, reading and writing by key,
// marks, replacing, moving between libraries and database updates.
#include "AtomStream.h"
#include "AtomTypes.h"
#include "DatabaseConnection.h"
#include "GrowthCheck.h"
#include "Elements3D.h"
#include "LibraryPlaceholders.h"
#include "LibraryStorage.h"
#include "MessageBox.h"
#include "Sqlite3Tool.h"
#include "TraceCapture.h"
#include "TestEnvironment.h"
#include "UserMessages.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cDB_sqlite.h"
#include "cMemArc.h"
#include "cMemBlob.h"
#include "cRegistry.h"
#include "cVirtualArc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 3D element kind of the tests: the header, its material and a count of numbered floats.
class cLibTestAtom : public cAtom3D {
public:
  static constexpr int32_t kTypeId = ATOM_BOX3D;
  int32_t TypeId() const override { return kTypeId; }
  bool Save(cVirtualArc &arc) override
  {
    if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue<int32_t>(static_cast<int32_t>(values.size())))
      return false;
    for (float v : values)
      if (!arc.WriteValue(v))
        return false;
    return true;
  }
  bool Load(cVirtualArc &arc) override
  {
    int32_t count = 0;
    if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(count) || count < 0 || count > 100000)
      return false;
    values.resize(static_cast<size_t>(count));
    for (float &v : values)
      if (!arc.ReadValue(v))
        return false;
    return true;
  }
  std::vector<float> values;
};

std::vector<unsigned char> RecordOf(cAtom &element)
{
  cMemArc arc;
  EXPECT_TRUE(element.Save(arc));
  return std::vector<unsigned char>(arc.Data(), arc.Data() + arc.Size());
}

class LibraryStorage : public ::testing::Test {
protected:
  void SetUp() override
  {
    previousFactory = RegisterAtomClass(cLibTestAtom::kTypeId, [] { return static_cast<cAtom *>(new cLibTestAtom); });
    previousBoxes = SetErrorBoxHandler([this](std::string_view text, std::string_view) { boxes.emplace_back(text); });
    ASSERT_TRUE(db.Connect());
    previousConnection = SetDatabaseConnection(&db);
    ASSERT_TRUE(db.CreateLibTable("CHAIRS", true));
  }
  void TearDown() override
  {
    SetDatabaseConnection(previousConnection);
    SetErrorBoxHandler(previousBoxes);
    RegisterAtomClass(cLibTestAtom::kTypeId, previousFactory);
  }

  std::unique_ptr<cLibTestAtom> MakeAtom(const char *name, int n)
  {
    auto atom = std::make_unique<cLibTestAtom>();
    atom->SetName(name, true);
    for (int i = 0; i < n; ++i)
      atom->values.push_back(static_cast<float>(i) * 0.5f);
    return atom;
  }

  void StoreAlias(const std::string &library, const std::string &ref, const std::string &targetLibrary,
                  const std::string &target)
  {
    cMemBlob blob;
    ASSERT_TRUE(MakeLibraryAliasBlob(true, targetLibrary.c_str(), target.c_str(), blob));
    ASSERT_EQ(StoreLibraryObject(true, library, ref, blob, false), LibraryStoreResult::Stored);
  }

  // Error boxes of the element stream and the program's boxes (errors and questions) alike.
  bool Saw(std::string_view fragment) const
  {
    for (const std::string &box : boxes)
      if (box.find(fragment) != std::string::npos)
        return true;
    for (const mdlt::cMessageBoxRequest &box : shownBoxes)
      if (box.text.find(fragment) != std::string::npos)
        return true;
    return false;
  }

  std::string file = (mdlt::testing::MakeTempDir("library") / "lib.db3").string();
  cDB_sqlite db{file};
  std::vector<std::string> boxes;
  std::vector<mdlt::cMessageBoxRequest> shownBoxes;
  int answer = mdlt::IDYES; // the answer to every question
  mdlt::cScopedMessageBoxPresenter presenter{[this](const mdlt::cMessageBoxRequest &request) {
    shownBoxes.push_back(request);
    return mdlt::MessageBoxButtons(request.style).size() > 1 ? answer : mdlt::IDOK;
  }};

private:
  AtomFactory previousFactory;
  ErrorBoxHandler previousBoxes;
  cDB *previousConnection = nullptr;
};

TEST_F(LibraryStorage, SavedObjectLoadsBackAndTheFileHoldsItsRecordAndFourZeros)
{
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("armchair", 25);
  ASSERT_EQ(SaveLibraryAtom(*chair, true, "CHAIRS"), SAVE_LIBRARY_STORED);
  std::unique_ptr<cAtom> loaded(LoadLibraryAtom(true, "CHAIRS", "ARMCHAIR"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(RecordOf(*loaded), RecordOf(*chair));
  // Saving again replaces the row.
  chair->values.push_back(99.0f);
  ASSERT_EQ(SaveLibraryAtom(*chair, true, "CHAIRS"), SAVE_LIBRARY_STORED);
  loaded.reset(LoadLibraryAtom(true, "CHAIRS", "ARMCHAIR"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(RecordOf(*loaded), RecordOf(*chair));

  const size_t n = RecordOf(*chair).size();
  EXPECT_EQ(Sqlite3(file, "SELECT count(*), length(Data3D), hex(substr(Data3D, -4)) FROM CHAIRS"),
            "1|" + std::to_string(n + 4) + "|00000000\n");
  EXPECT_EQ(SaveLibraryAtom(*chair, true, "NO_SUCH_LIBRARY"), SAVE_LIBRARY_NO_TABLE);
}

// Growth check: the time per row to read every object of a library by its key stays flat from a
// library of 50 rows to one of 500. The libraries are filled before the times are taken.
TEST_F(LibraryStorage, TimePerRowReadStaysFlatAsLibrariesGrow)
{
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("chair", 25);
  cMemBlob blob;
  ASSERT_TRUE(MakeLibraryObjectBlob(*chair, blob));
  const auto library = [](int rows) { return "LIB" + std::to_string(rows); };
  const auto ref = [](int row) { return "CHAIR" + std::to_string(row); };
  std::string hex;
  for (uint32_t i = 0; i < blob.Size(); ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", blob.Data()[i]);
    hex += digits;
  }
  for (int rows : {50, 500}) {
    ASSERT_TRUE(db.CreateLibTable(library(rows), true));
    ASSERT_NE(db.ExecuteSQL("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                                std::to_string(rows) + ") INSERT INTO " + db.QuoteIdentifier(library(rows)) +
                                " SELECT 'CHAIR' || i, X'" + hex + "' FROM n"),
              0);
  }
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [&](int rows) {
        for (int row = 0; row < rows; ++row) {
          std::unique_ptr<cAtom> loaded(LoadLibraryAtom(true, library(rows), ref(row)));
          ASSERT_NE(loaded, nullptr) << row;
        }
      },
      50, 500);
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
}

TEST_F(LibraryStorage, AliasResolvesThroughItsLinkAndFallsBackToItsOwnLibrary)
{
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("armchair", 3);
  ASSERT_EQ(SaveLibraryAtom(*chair, true, "CHAIRS"), SAVE_LIBRARY_STORED);
  StoreAlias("CHAIRS", "SEAT", "CHAIRS", "ARMCHAIR");
  std::unique_ptr<cAtom> loaded(LoadLibraryAtom(true, "CHAIRS", "SEAT"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(RecordOf(*loaded), RecordOf(*chair));
  // A link naming a library that lost the object finds it in the library holding the link.
  StoreAlias("CHAIRS", "MOVED", "OLD_LIBRARY", "ARMCHAIR");
  loaded.reset(LoadLibraryAtom(true, "CHAIRS", "MOVED"));
  ASSERT_NE(loaded, nullptr);
}

// A document's link to K1, then links K1 -> ... -> K<n>, K<n> holding the element: a chain of four
// links (the document's counted) resolves, the fifth is refused.
class LinkDepth : public LibraryStorage, public ::testing::WithParamInterface<int> {};

TEST_P(LinkDepth, FourLinksResolveAndTheFifthIsRefused)
{
  const int links = GetParam();
  const std::string last = "K" + std::to_string(links);
  std::unique_ptr<cLibTestAtom> target = MakeAtom(last.c_str(), 2);
  ASSERT_EQ(SaveLibraryAtom(*target, true, "CHAIRS"), SAVE_LIBRARY_STORED);
  for (int i = 1; i < links; ++i)
    StoreAlias("CHAIRS", "K" + std::to_string(i), "CHAIRS", "K" + std::to_string(i + 1));
  cMemArc document;
  ASSERT_TRUE(WriteLibraryLink(document, true, "CHAIRS", "K1"));
  document.Seek(0, 0);
  std::unique_ptr<cAtom> loaded(ReadAtom(document));
  if (links <= 4) {
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name(), last);
  } else {
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(Saw("recursive links or more than five indirect links found in library"));
  }
  EXPECT_EQ(LibraryLinkDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Library, LinkDepth, ::testing::Values(4, 5));

TEST_F(LibraryStorage, CycleOfLinksIsRefused)
{
  StoreAlias("CHAIRS", "A", "CHAIRS", "B");
  StoreAlias("CHAIRS", "B", "CHAIRS", "A");
  EXPECT_EQ(LoadLibraryAtom(true, "CHAIRS", "A"), nullptr);
  EXPECT_TRUE(Saw("recursive links"));
  EXPECT_EQ(LibraryLinkDepth(), 0);
}

TEST_F(LibraryStorage, HostileLibraryNameStoresAndLoadsLikeAnyOther)
{
  const std::string library = "x\"; DROP TABLE CHAIRS; --`]'";
  ASSERT_TRUE(db.CreateLibTable(library, true));
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("o'hara \"chair\"", 4);
  ASSERT_EQ(SaveLibraryAtom(*chair, true, library.c_str()), SAVE_LIBRARY_STORED);
  std::unique_ptr<cAtom> loaded(LoadLibraryAtom(true, library, chair->Name()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(RecordOf(*loaded), RecordOf(*chair));
  EXPECT_EQ(db.CheckTableDesign("CHAIRS"), 2);
}

TEST_F(LibraryStorage, InteractiveLoadMarksTheObject)
{
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("stool", 3);
  chair->SetText("[INFO]\r\nScaled=2\r\n");
  cMemBlob blob;
  ASSERT_TRUE(MakeLibraryObjectBlob(*chair, blob));
  ASSERT_EQ(StoreLibraryObject(true, "CHAIRS", "STOOL", blob, false), LibraryStoreResult::Stored);

  std::unique_ptr<cAtom> plain(LoadLibraryObject(true, "CHAIRS", "STOOL", false));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(RecordOf(*plain), RecordOf(*chair)); // not interactive: as stored

  DecorSettings() = cDecorSettings{};
  DecorSettings().decorsLibraries = "TREES;chairs";
  std::string info;
  std::unique_ptr<cAtom> marked(LoadLibraryObject(true, "CHAIRS", "STOOL", true, &info));
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(info, "STOOL");
  const std::string text = marked->Text();
  EXPECT_NE(text.find("Scaled=2"), std::string::npos);
  EXPECT_NE(text.find("[0]"), std::string::npos);
  EXPECT_NE(text.find("Library=CHAIRS"), std::string::npos);
  EXPECT_NE(text.find("Checksum="), std::string::npos);
  EXPECT_EQ(text.find("Error="), std::string::npos);
  EXPECT_EQ(marked->classWord, 1u << 29);
  DecorSettings() = cDecorSettings{};

  EXPECT_EQ(LoadLibraryObject(true, "CHAIRS", "NOTHERE", true), nullptr);
  EXPECT_TRUE(Saw("cannot find object"));
  EXPECT_EQ(LoadLibraryObject(true, "", "STOOL", true), nullptr);
  EXPECT_TRUE(Saw("cannot open library"));
  ASSERT_FALSE(shownBoxes.empty());
  EXPECT_EQ(shownBoxes.back().caption, "Erreur"); // the program's error box
  EXPECT_EQ(shownBoxes.back().style, mdlt::MB_OK | mdlt::MB_ICONEXCLAMATION);
}

// The browser's info field: the object's name, or the library's extra column named by SQLFLD_<library>
// (the column name itself when it cannot be read), at most 255 characters of it, never a character
// cut in two.
TEST_F(LibraryStorage, InfoFieldShowsTheExtraColumnOfItsSetting)
{
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("stool", 1);
  cMemBlob blob;
  ASSERT_TRUE(MakeLibraryObjectBlob(*chair, blob));
  ASSERT_EQ(StoreLibraryObject(true, "CHAIRS", "STOOL", blob, false), LibraryStoreResult::Stored);
  ASSERT_NE(db.ExecuteSQL("ALTER TABLE CHAIRS ADD COLUMN Maker TEXT"), 0);
  std::string accented;
  for (int i = 0; i < 200; ++i)
    accented += "\xC3\xA9"; // 200 characters, 400 bytes
  ASSERT_NE(db.ExecuteSQL("UPDATE CHAIRS SET Maker = ? WHERE Ref = 'STOOL'", {accented}), 0);
  ASSERT_NE(db.ExecuteSQL("ALTER TABLE CHAIRS ADD COLUMN Note TEXT"), 0);
  ASSERT_NE(db.ExecuteSQL("UPDATE CHAIRS SET Note = 'caf\xE9' WHERE Ref = 'STOOL'"), 0); // an old library's byte

  const struct {
    const char *setting; // null: no SQLFLD value
    std::string shown;
  } cases[] = {
      {nullptr, "STOOL"},
      {"", ""},
      {"Missing", "Missing"},
      {"Maker", accented},
      {"Note", "caf\xC3\xA9"},
  };
  for (const auto &c : cases) {
    if (c.setting)
      ASSERT_TRUE(RegWriteString("SQLFLD_CHAIRS", c.setting));
    else
      RegDeleteValue("SQLFLD_CHAIRS");
    std::string info = "stale";
    std::unique_ptr<cAtom> loaded(LoadLibraryObject(true, "CHAIRS", "STOOL", true, &info));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(info, c.shown) << (c.setting ? c.setting : "(none)");
  }

  // A value longer than 255 characters shows its first 255, whole.
  std::string longer;
  for (int i = 0; i < 300; ++i)
    longer += "\xC3\xA9";
  ASSERT_NE(db.ExecuteSQL("UPDATE CHAIRS SET Maker = ? WHERE Ref = 'STOOL'", {longer}), 0);
  ASSERT_TRUE(RegWriteString("SQLFLD_CHAIRS", "Maker"));
  std::string info;
  std::unique_ptr<cAtom> loaded(LoadLibraryObject(true, "CHAIRS", "STOOL", true, &info));
  RegDeleteValue("SQLFLD_CHAIRS");
  ASSERT_NE(loaded, nullptr);
  std::string expected;
  for (int i = 0; i < 255; ++i)
    expected += "\xC3\xA9";
  EXPECT_EQ(info, expected);
}

TEST_F(LibraryStorage, ObjectWithoutGraphicDataGetsAPlaceholderAndAnErrorMark)
{
  cMemBlob seven;
  const unsigned char bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  seven.Set(bytes, sizeof bytes);
  ASSERT_EQ(StoreLibraryObject(true, "CHAIRS", "EMPTY", seven, false), LibraryStoreResult::Stored);
  EXPECT_EQ(LoadLibraryObject(true, "CHAIRS", "EMPTY", true), nullptr); // nobody makes placeholders
  SetLibraryPlaceholderMaker([](bool, const std::string &) { return static_cast<cAtom *>(new cLibTestAtom); });
  std::unique_ptr<cAtom> placeholder(LoadLibraryObject(true, "CHAIRS", "EMPTY", true));
  SetLibraryPlaceholderMaker({});
  ASSERT_NE(placeholder, nullptr);
  EXPECT_STREQ(placeholder->Name(), "EMPTY");
  EXPECT_NE(std::string(placeholder->Text()).find("Error=no graphic data"), std::string::npos);
  // The link reader finds nothing in such a row.
  EXPECT_EQ(LoadLibraryAtom(true, "CHAIRS", "EMPTY"), nullptr);
}

// Start-up installs the stand-ins of the kinds that exist: the box for 3D; the 2D text comes
// from its own folder (a double here).
TEST_F(LibraryStorage, InstalledPlaceholdersAreATenUnitBoxAndTheTwoDTextOfItsMaker)
{
  RegisterElements3D();
  ASSERT_TRUE(db.CreateLibTable("SIGNS", false));
  cMemBlob empty;
  ASSERT_EQ(StoreLibraryObject(true, "CHAIRS", "EMPTY", empty, false), LibraryStoreResult::Stored);
  ASSERT_EQ(StoreLibraryObject(false, "SIGNS", "EXIT", empty, false), LibraryStoreResult::Stored);

  InstallLibraryPlaceholders();
  std::unique_ptr<cAtom> box(LoadLibraryObject(true, "CHAIRS", "EMPTY", true));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->TypeId(), ATOM_BOX3D);
  cBoundBox3D extent;
  box->ExtentPoints(nullptr, extent);
  EXPECT_EQ((std::vector<float>{extent.minX, extent.minY, extent.minZ, extent.maxX, extent.maxY, extent.maxZ}),
            (std::vector<float>{0, 0, 0, 10, 10, 10}));
  EXPECT_EQ(dynamic_cast<cAtomBox &>(*box).m_flags, 0);
  EXPECT_NE(std::string(box->Text()).find("Error=no graphic data"), std::string::npos);
  EXPECT_EQ(LoadLibraryObject(false, "SIGNS", "EXIT", true), nullptr) << "no 2D text kind yet";

  std::vector<std::string> asked;
  InstallLibraryPlaceholders([&](const std::string &name) {
    asked.push_back(name);
    auto *text = new cLibTestAtom;
    text->SetText(name);
    return static_cast<cAtom *>(text);
  });
  std::unique_ptr<cAtom> sign(LoadLibraryObject(false, "SIGNS", "EXIT", true));
  SetLibraryPlaceholderMaker({});
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"EXIT"}));
  EXPECT_STREQ(sign->Name(), "EXIT");
  EXPECT_NE(std::string(sign->Text()).find("Error=no graphic data"), std::string::npos);
}

TEST_F(LibraryStorage, DecorMarkFollowsItsSettings)
{
  struct Case {
    int32_t mask;
    const char *libraries, *prefix, *library, *name;
    uint32_t classWord;
  };
  const std::vector<Case> cases = {
      {30, "TREES;DECORS", "", "decors", "X", 1u << 29}, {0, "TREES;DECORS", "", "decors", "X", 0},
      {30, "TREES;DECORS", "dec", "OTHER", "DECO1", 1u << 29}, {30, "TREES", "", "OTHER", "DECO1", 0},
      {1, "A", "", "a", "X", 1u}, {32, "A", "", "a", "X", 1u << 31},
  };
  for (const Case &c : cases) {
    cLibTestAtom atom;
    cDecorSettings settings{c.mask, c.libraries, c.prefix};
    ApplyDecorMark(atom, c.library, c.name, settings);
    EXPECT_EQ(atom.classWord, c.classWord) << c.mask << " " << c.library << " " << c.name;
  }
  ASSERT_TRUE(RegWriteInt("MASK_DECORS", 33));
  LoadDecorSettings();
  EXPECT_EQ(DecorSettings().maskDecors, 0);
  RegDeleteValue("MASK_DECORS");
  DecorSettings() = cDecorSettings{};
}

TEST_F(LibraryStorage, ReplacingAsksAndNoKeepsTheObject)
{
  cMemBlob first, second;
  const unsigned char a[] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, b[] = {2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0};
  first.Set(a, sizeof a);
  second.Set(b, sizeof b);
  answer = mdlt::IDNO;
  ASSERT_EQ(StoreLibraryObject(true, "CHAIRS", "OBJ", first, true), LibraryStoreResult::Stored);
  EXPECT_TRUE(shownBoxes.empty());
  EXPECT_EQ(StoreLibraryObject(true, "CHAIRS", "OBJ", second, true), LibraryStoreResult::Declined);
  // The program's question 40043: caption "Confirmer", Yes and No with No the default.
  ASSERT_EQ(shownBoxes.size(), 1u);
  EXPECT_EQ(shownBoxes[0].text, "Cet objet existe. Voulez-vous le remplacer ?");
  EXPECT_EQ(shownBoxes[0].caption, "Confirmer");
  EXPECT_EQ(shownBoxes[0].style, mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2);
  EXPECT_EQ(Sqlite3(file, "SELECT hex(substr(Data3D, 1, 1)) FROM CHAIRS"), "01\n");
  answer = mdlt::IDYES;
  EXPECT_EQ(StoreLibraryObject(true, "CHAIRS", "OBJ", second, true), LibraryStoreResult::Stored);
  EXPECT_EQ(Sqlite3(file, "SELECT count(*), hex(substr(Data3D, 1, 1)) FROM CHAIRS"), "1|02\n");
}

TEST_F(LibraryStorage, MovingIsAllOrNothing)
{
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("chair", 5);
  ASSERT_EQ(SaveLibraryAtom(*chair, true, "CHAIRS"), SAVE_LIBRARY_STORED);
  ASSERT_TRUE(db.CreateLibTable("ARCHIVE", true));
  auto count = [&](const char *table) { return Sqlite3(file, std::string("SELECT count(*) FROM ") + table); };

  // A move to a library that does not exist copies nothing and so deletes nothing.
  EXPECT_FALSE(CopyLibraryObject(true, "CHAIRS", "NO_SUCH", "CHAIR", "CHAIR", false));
  EXPECT_EQ(count("CHAIRS"), "1\n");
  // A move of an object that does not exist changes nothing.
  EXPECT_FALSE(CopyLibraryObject(true, "CHAIRS", "ARCHIVE", "GHOST", "GHOST", false));
  EXPECT_EQ(count("ARCHIVE"), "0\n");
  // Onto itself: kept.
  EXPECT_TRUE(CopyLibraryObject(true, "CHAIRS", "chairs", "CHAIR", "CHAIR", false));
  EXPECT_EQ(count("CHAIRS"), "1\n");

  EXPECT_TRUE(CopyLibraryObject(true, "CHAIRS", "ARCHIVE", "CHAIR", "CHAIR", true));
  EXPECT_EQ(count("CHAIRS"), "1\n");
  EXPECT_TRUE(CopyLibraryObject(true, "ARCHIVE", "CHAIRS", "CHAIR", "CHAIR2", false));
  EXPECT_EQ(count("ARCHIVE"), "0\n");
  EXPECT_EQ(Sqlite3(file, "SELECT Ref FROM CHAIRS ORDER BY Ref"), "CHAIR\nCHAIR2\n");
  std::unique_ptr<cAtom> moved(LoadLibraryAtom(true, "CHAIRS", "CHAIR2"));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(RecordOf(*moved), RecordOf(*chair));
}

// Keys the database compares as equal ("chair" and "CHAIR" under a case-blind collation, as on
// Access and MySQL): a move used to write the new key over the source row and then delete that
// same row as the "source", losing the object.
TEST_F(LibraryStorage, MovingToAKeyTheDatabaseComparesAsEqualKeepsTheObject)
{
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE SEATS ( Ref VARCHAR(31) COLLATE NOCASE NOT NULL PRIMARY KEY, Data3D BLOB )"), 0);
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE OTHER ( Ref VARCHAR(31) COLLATE NOCASE NOT NULL PRIMARY KEY, Data3D BLOB )"), 0);
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("chair", 6);
  cMemBlob blob;
  ASSERT_TRUE(MakeLibraryObjectBlob(*chair, blob));
  ASSERT_EQ(StoreLibraryObject(true, "SEATS", "chair", blob, false), LibraryStoreResult::Stored);

  EXPECT_TRUE(CopyLibraryObject(true, "SEATS", "SEATS", "chair", "CHAIR", false));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref FROM SEATS"), "CHAIR\n");
  // The same table under another spelling, and back to the first key.
  EXPECT_TRUE(CopyLibraryObject(true, "SEATS", "seats", "CHAIR", "Chair", false));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref FROM SEATS"), "Chair\n");
  std::unique_ptr<cAtom> moved(LoadLibraryAtom(true, "SEATS", "CHAIR"));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(RecordOf(*moved), RecordOf(*chair));

  // Into another table holding an equal key: that object is replaced, the source goes.
  std::unique_ptr<cLibTestAtom> old = MakeAtom("old", 1);
  ASSERT_TRUE(MakeLibraryObjectBlob(*old, blob));
  ASSERT_EQ(StoreLibraryObject(true, "OTHER", "CHAIR", blob, false), LibraryStoreResult::Stored);
  EXPECT_TRUE(CopyLibraryObject(true, "SEATS", "OTHER", "chair", "chair", false));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM SEATS"), "0\n");
  EXPECT_EQ(Sqlite3(file, "SELECT Ref FROM OTHER"), "chair\n");
  moved.reset(LoadLibraryAtom(true, "OTHER", "CHAIR"));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(RecordOf(*moved), RecordOf(*chair));
}

class DatabaseUpdate : public LibraryStorage {
protected:
  void AddCommand(const std::string &ref, const std::string &sql)
  {
    ASSERT_GT(db.ExecuteSQL("INSERT INTO _SQL_ (REF, SQLCMD) VALUES (?, ?)", {ref, sql}), 0);
  }
  void SetUp() override
  {
    LibraryStorage::SetUp();
    ASSERT_GT(db.ExecuteSQL("CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023))"), 0);
  }
  // The first value of a query on the connection itself (which alone sees its temporary schema).
  std::string Scalar(const std::string &sql)
  {
    std::string value = "?";
    if (db.OpenRecordset(sql)) {
      if (!db.IsEOF())
        value = db.GetColVal(0);
      db.CloseRecordset();
    }
    return value;
  }
  int Questions() const
  {
    int n = 0;
    for (const mdlt::cMessageBoxRequest &box : shownBoxes)
      n += box.caption == "Confirmer";
    return n;
  }
};

TEST_F(DatabaseUpdate, ShowsItsCommandsAsksOnceAndRunsThemInOrder)
{
  AddCommand("2", "INSERT INTO NOTES (T) VALUES ('second')");
  AddCommand("1", "CREATE TABLE NOTES (T TEXT)");
  AddCommand("3", "INSERT INTO NOTES (T) VALUES (<MDB>)");
  std::vector<std::string> order;
  ASSERT_TRUE(RunDatabaseUpdate(db, "/home/o'brien/update.mdb", [&](const std::string &r) { order.push_back(r); }));
  EXPECT_EQ(Questions(), 1);
  EXPECT_NE(shownBoxes[0].details.find("1: CREATE TABLE NOTES (T TEXT)\n2: INSERT INTO NOTES"), std::string::npos);
  EXPECT_EQ(shownBoxes[0].text.find("drop, delete or change"), std::string::npos) << "nothing destructive";
  EXPECT_EQ(shownBoxes[0].style & mdlt::MB_DEFBUTTON2, mdlt::MB_DEFBUTTON2);
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Sqlite3(file, "SELECT T FROM NOTES ORDER BY rowid"), "second\n/home/o'brien/update.mdb\n");
  EXPECT_EQ(db.CheckTableDesign("_SQL_"), 0);
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = '_SQL_'"), "0\n");
}

// A long first command cut the question at 255 characters and hid a later DROP TABLE: Yes
// dropped the user's library. Every command is listed whole, and the destructive ones are named
// in the question itself.
TEST_F(DatabaseUpdate, TheQuestionListsEveryCommandAndNamesTheDestructiveOnes)
{
  const std::string longInsert = "INSERT INTO NOTES (T) VALUES ('" + std::string(400, 'x') + "')";
  AddCommand("1", "CREATE TABLE NOTES (T TEXT)");
  AddCommand("2", longInsert);
  AddCommand("3", "/* tidy */ drop TABLE MEUBLES");
  AddCommand("4", "DELETE FROM NOTES");
  answer = mdlt::IDNO;
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb"));
  ASSERT_EQ(Questions(), 1);
  const mdlt::cMessageBoxRequest &question = shownBoxes[0];
  for (const std::string &line : {std::string("1: CREATE TABLE NOTES (T TEXT)\n"), "2: " + longInsert + "\n",
                                  std::string("3: /* tidy */ drop TABLE MEUBLES\n"), std::string("4: DELETE FROM NOTES\n")})
    EXPECT_NE(question.details.find(line), std::string::npos) << line;
  EXPECT_NE(question.text.find("2 of them drop, delete or change"), std::string::npos) << question.text;
  EXPECT_NE(question.text.find("3: /* tidy */ drop TABLE MEUBLES"), std::string::npos) << question.text;
  EXPECT_NE(question.text.find("4: DELETE FROM NOTES"), std::string::npos) << question.text;
  EXPECT_EQ(question.text.find("2: INSERT"), std::string::npos) << "not named: it destroys nothing";
  EXPECT_EQ(db.CheckTableDesign("NOTES"), 0) << "declined: nothing ran";
}

TEST_F(DatabaseUpdate, DeclinedOrFailingUpdatesChangeNothing)
{
  AddCommand("1", "CREATE TABLE NOTES (T TEXT)");
  AddCommand("2", "INSERT INTO MISSING_TABLE VALUES (1)");
  answer = mdlt::IDNO;
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb"));
  EXPECT_EQ(db.CheckTableDesign("NOTES"), 0);
  answer = mdlt::IDYES;
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb"));
  EXPECT_TRUE(Saw("Update failed at 2"));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name IN ('NOTES', '_SQL_')"), "1\n");
}

// The guard used to look at the first word only: "/* */ COMMIT" committed the commands before it
// and left _SQL_ in place to run again. The database's own parser now checks each command.
TEST_F(DatabaseUpdate, CommandsThatAreNotOnePlainStatementRefuseTheWholeUpdate)
{
  std::unique_ptr<cLibTestAtom> chair = MakeAtom("chair", 2);
  ASSERT_EQ(SaveLibraryAtom(*chair, true, "CHAIRS"), SAVE_LIBRARY_STORED);
  const std::string elsewhere = (mdlt::testing::MakeTempDir("update") / "copy.db3").string();
  for (const std::string &sql : std::vector<std::string>{"/* */ COMMIT", "COMMIT", "-- x\nEND", "ROLLBACK", "SAVEPOINT s", "RELEASE s", "BEGIN",
        "ATTACH '" + elsewhere + "' AS other", "DETACH other", "PRAGMA writable_schema = 1",
        "DELETE FROM CHAIRS; DROP TABLE CHAIRS", "", "/* nothing */ ;",
        // A trigger or view would stay and run later, outside the update: a trigger planted this
        // way emptied the library at a later save.
        "CREATE TRIGGER wipe AFTER INSERT ON CHAIRS BEGIN DELETE FROM CHAIRS; END",
        "CREATE TEMP TRIGGER wipe AFTER INSERT ON CHAIRS BEGIN DELETE FROM CHAIRS; END",
        "CREATE VIEW seen AS SELECT Ref FROM CHAIRS", "CREATE TEMP VIEW seen AS SELECT Ref FROM CHAIRS"}) {
    SCOPED_TRACE(sql);
    ASSERT_GT(db.ExecuteSQL("DELETE FROM _SQL_"), 0);
    AddCommand("1", "DELETE FROM CHAIRS"); // runs first, and must not stay done
    AddCommand("2", sql);
    shownBoxes.clear();
    EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb"));
    EXPECT_TRUE(Saw("Update refused: command 2")) << (shownBoxes.empty() ? "" : shownBoxes.back().text);
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM _SQL_"), "2\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')") +
                  Scalar("SELECT count(*) FROM sqlite_temp_master WHERE type IN ('trigger', 'view')"),
              "00");
  }
  // Nothing was left behind in the connection either: a new object is kept.
  ASSERT_EQ(SaveLibraryAtom(*MakeAtom("stool", 3), true, "CHAIRS"), SAVE_LIBRARY_STORED);
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "2\n");
  ASSERT_GT(db.ExecuteSQL("DELETE FROM CHAIRS WHERE upper(Ref) = 'STOOL'"), 0);
  // VACUUM INTO would write another file: it cannot run inside the update's transaction.
  ASSERT_GT(db.ExecuteSQL("DELETE FROM _SQL_"), 0);
  AddCommand("1", "DELETE FROM CHAIRS");
  AddCommand("2", "VACUUM INTO '" + elsewhere + "'");
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "1\n");
  // The connection is left outside any transaction, and its own statements run as before.
  EXPECT_TRUE(db.BeginTransaction());
  EXPECT_TRUE(db.CommitTransaction());
  // One statement with white space, comments and ';' after it, and ';' inside quotes or remarks.
  ASSERT_GT(db.ExecuteSQL("DELETE FROM _SQL_"), 0);
  AddCommand("1", "CREATE TABLE \"a;b\" (T TEXT DEFAULT 'x;y') -- done; really");
  AddCommand("2", "DELETE FROM CHAIRS /* x */; -- gone");
  EXPECT_TRUE(RunDatabaseUpdate(db, "x.mdb"));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "0\n");
  EXPECT_EQ(db.CheckTableDesign("a;b"), 0);
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name IN ('a;b', '_SQL_')"), "1\n");
}

// A command that never ends (a recursive query) ran until the studio was killed, and a huge
// value was made before it was refused: each command has a time limit (a short one here) and a
// size limit, and either fails the update whole.
TEST_F(DatabaseUpdate, CommandsOverTheTimeOrSizeLimitFailTheWholeUpdate)
{
  cDB_sqlite::OutsideCommandLimits limits;
  limits.timeMs = 100;
  db.SetOutsideCommandLimits(limits);
  ASSERT_EQ(SaveLibraryAtom(*MakeAtom("chair", 2), true, "CHAIRS"), SAVE_LIBRARY_STORED);
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE NOTES (T)"), 0);
  for (const std::string &sql : {
           std::string("INSERT INTO NOTES SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                       "FROM c) SELECT x FROM c) WHERE x < 0"),
           std::string("INSERT INTO NOTES VALUES (randomblob(900000000))"),
           std::string("INSERT INTO NOTES VALUES (zeroblob(900000000))"),
       }) {
    SCOPED_TRACE(sql);
    ASSERT_GT(db.ExecuteSQL("DELETE FROM _SQL_"), 0);
    AddCommand("1", "DELETE FROM CHAIRS"); // runs first, and must not stay done
    AddCommand("2", sql);
    shownBoxes.clear();
    EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb"));
    EXPECT_TRUE(Saw("Update failed at 2")) << (shownBoxes.empty() ? "" : shownBoxes.back().text);
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM NOTES"), "0\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM _SQL_"), "2\n");
  }
  // The limits hold for outside commands only: the program's own statements and values are not
  // cut, and an update within the limits runs.
  ASSERT_GT(db.ExecuteSQL("SELECT length(zeroblob(80000000))"), 0);
  ASSERT_GT(db.ExecuteSQL("DELETE FROM _SQL_"), 0);
  AddCommand("1", "INSERT INTO NOTES SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                  "WHERE x < 1000) SELECT x FROM c)");
  EXPECT_TRUE(RunDatabaseUpdate(db, "x.mdb"));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM NOTES"), "1000\n");
}

TEST_F(DatabaseUpdate, TheQuestionShowsWhatFitsAndTheTraceListsEveryCommand)
{
  for (int i = 0; i < 20; ++i)
    AddCommand(std::to_string(10 + i), "INSERT INTO CHAIRS (Ref) VALUES ('R" + std::to_string(i) + "')");
  mdlt::testing::cTraceCapture trace;
  answer = mdlt::IDNO;
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb"));
  ASSERT_EQ(Questions(), 1);
  const std::string &question = shownBoxes[0].text;
  EXPECT_LE(question.size(), 255u);
  EXPECT_NE(question.find("20 SQL command(s)"), std::string::npos);
  EXPECT_NE(question.find("Run the update?"), std::string::npos);
  EXPECT_EQ(trace.Count("INSERT INTO CHAIRS (Ref) VALUES ('R19')"), 1) << trace.Text();
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "0\n");
}

} // namespace

namespace {

// The update's Cancel: asked before each command and while one runs. A command that never ends
// used to run until the studio was killed or its time was over; the user's cancel ends it now,
// and the whole update rolls back.
TEST_F(DatabaseUpdate, CancelStopsARunningCommandAndRollsEverythingBack)
{
  ASSERT_EQ(SaveLibraryAtom(*MakeAtom("chair", 2), true, "CHAIRS"), SAVE_LIBRARY_STORED);
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE NOTES (T)"), 0);
  AddCommand("1", "DELETE FROM CHAIRS");
  AddCommand("2", "INSERT INTO NOTES SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                  "SELECT x FROM c) WHERE x < 0");
  AddCommand("3", "INSERT INTO NOTES VALUES ('never')");
  std::vector<std::string> order;
  int asked = 0;
  EXPECT_FALSE(RunDatabaseUpdate(
      db, "x.mdb", [&](const std::string &ref) { order.push_back(ref); },
      [&] { return ++asked > 3; })); // the cancel comes while command 2 runs
  EXPECT_TRUE(Saw("Update cancelled"));
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "1\n");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM NOTES"), "0\n");
  // A cancel before the first command runs nothing; without one the next commands stop nothing.
  shownBoxes.clear();
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.mdb", {}, [] { return true; }));
  EXPECT_TRUE(Saw("Update cancelled"));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "1\n");
  ASSERT_GT(db.ExecuteSQL("DELETE FROM _SQL_ WHERE REF = '2'"), 0);
  EXPECT_TRUE(RunDatabaseUpdate(db, "x.mdb", {}, [] { return false; }));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "0\n");
  EXPECT_EQ(Sqlite3(file, "SELECT T FROM NOTES"), "never\n");
}

} // namespace

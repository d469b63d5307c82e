// Saving to a library, library management and the object operations of the browser and the
// manager, on a real SQLite file whose rows the sqlite3 tool reads back; the save dialog driven
// through its controls.
#include "AtomStream.h"
#include "AtomTypes.h"
#include "DatabaseConnection.h"
#include "DialogDriver.h"
#include "DrawModes.h"
#include "Elements2D.h"
#include "FileDialogs.h"
#include "GraphPageDialogs.h"
#include "LibraryBrowserWindows.h"
#include "LibraryDialogs.h"
#include "LibraryManagement.h"
#include "LibraryStorage.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "Sqlite3Tool.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "UserMessages.h"
#include "cAtom3D.h"
#include "cAtomLine2D.h"
#include "cDB_sqlite.h"
#include "cMemArc.h"
#include "cMemBlob.h"
#include "cRegistry.h"
#include "cVIEW_PARAM2D.h"
#include "cVirtualArc.h"

#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinMessages.h"
#include "WinPaint.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <strings.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mdlt::win;

// An element kind of the tests: the header (name, text), its material and numbered floats.
class cManagedAtom : public cAtom3D {
public:
  static constexpr int32_t kTypeId = ATOM_BOX3D;
  int32_t TypeId() const override { return kTypeId; }
  bool Save(cVirtualArc &arc) override
  {
    if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue<int32_t>(int32_t(values.size())))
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
    values.resize(size_t(count));
    for (float &v : values)
      if (!arc.ReadValue(v))
        return false;
    return true;
  }
  std::vector<float> values;
};

std::string Hex(cMemBlob &blob)
{
  std::string hex;
  for (uint32_t i = 0; i < blob.Size(); ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", blob.ConstData()[i]);
    hex += digits;
  }
  return hex;
}

class LibraryManagement : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    previousFactory = RegisterAtomClass(cManagedAtom::kTypeId, [] { return static_cast<cAtom *>(new cManagedAtom); });
    previousBoxes = SetErrorBoxHandler([this](std::string_view text, std::string_view) {
      shown.push_back(mdlt::cMessageBoxRequest{});
      shown.back().text = std::string(text);
    });
    ASSERT_TRUE(db.Connect());
    previousConnection = SetDatabaseConnection(&db);
    DatabaseProvider = 0;
    ASSERT_TRUE(db.CreateLibTable("CHAIRS", true));
    ASSERT_TRUE(db.CreateLibTable("TABLES", true));
    ASSERT_TRUE(db.CreateLibTable("PLANS", false));
  }
  void TearDown() override
  {
    DatabaseProvider = 0;
    SetDatabaseConnection(previousConnection);
    SetErrorBoxHandler(previousBoxes);
    RegisterAtomClass(cManagedAtom::kTypeId, previousFactory);
  }

  std::unique_ptr<cManagedAtom> Make(const char *name, int n)
  {
    auto atom = std::make_unique<cManagedAtom>();
    atom->SetName(name, true);
    for (int i = 0; i < n; ++i)
      atom->values.push_back(float(i) * 0.25f);
    return atom;
  }
  void Store(const std::string &library, const char *name, int n = 3, bool is3D = true)
  {
    std::unique_ptr<cManagedAtom> atom = Make(name, n);
    float scale = 0;
    ASSERT_EQ(SaveArchiveObject(*atom, is3D, library, name, scale, false), ArchiveSaveOutcome::Stored);
  }
  std::string Rows(const std::string &library)
  {
    return Sqlite3(file, "SELECT Ref, hex(Data3D) FROM \"" + library + "\" ORDER BY Ref");
  }
  bool Saw(std::string_view fragment) const
  {
    for (const mdlt::cMessageBoxRequest &box : shown)
      if (box.text.find(fragment) != std::string::npos)
        return true;
    return false;
  }

  std::string file = (mdlt::testing::MakeTempDir("libmanage") / "lib.db3").string();
  cDB_sqlite db{file};
  std::vector<mdlt::cMessageBoxRequest> shown;
  int answer = mdlt::IDYES; // the answer to every question
  mdlt::cScopedMessageBoxPresenter presenter{[this](const mdlt::cMessageBoxRequest &request) {
    shown.push_back(request);
    return mdlt::MessageBoxButtons(request.style).size() > 1 ? answer : mdlt::IDOK;
  }};

private:
  AtomFactory previousFactory;
  ErrorBoxHandler previousBoxes;
  cDB *previousConnection = nullptr;
};

// ---- saving ------------------------------------------------------------------------------------

TEST_F(LibraryManagement, SaveStoresTheRecordUnderTheUpperCaseNameCutToThirtyCharacters)
{
  std::unique_ptr<cManagedAtom> chair = Make("old", 5);
  float scale = 0;
  const std::string typed = "fauteuil club en cuir, modele 31";
  ASSERT_EQ(typed.size(), 32u);
  ASSERT_EQ(SaveArchiveObject(*chair, true, "CHAIRS", typed, scale, false), ArchiveSaveOutcome::Stored);
  const std::string ref = "FAUTEUIL CLUB EN CUIR, MODELE ";
  EXPECT_STREQ(chair->Name(), ref.c_str()) << "the element takes the stored name";
  cMemBlob expected;
  ASSERT_TRUE(MakeLibraryObjectBlob(*chair, expected));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, hex(Data3D), hex(substr(Data3D, -4)) FROM CHAIRS"),
            ref + "|" + Hex(expected) + "|00000000\n");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS WHERE Ref = upper(Ref)"), "1\n");
  std::string current;
  ASSERT_TRUE(RegReadString("CURRENT_LIBRARY_3D", current, 80));
  EXPECT_EQ(current, "CHAIRS");
  EXPECT_EQ(chair->Text(), nullptr) << "a 3D save never touches the text";

  // Existing: 40043 is asked; No writes nothing and keeps the dialog open.
  chair->values.push_back(7);
  answer = mdlt::IDNO;
  EXPECT_EQ(SaveArchiveObject(*chair, true, "CHAIRS", ref, scale, false), ArchiveSaveOutcome::StayOpen);
  EXPECT_TRUE(Saw("Cet objet existe"));
  EXPECT_EQ(Sqlite3(file, "SELECT hex(Data3D) FROM CHAIRS"), Hex(expected) + "\n");
}

TEST_F(LibraryManagement, SaveRefusalsKeepTheDialogOpenAndAFailedWriteIsReported)
{
  std::unique_ptr<cManagedAtom> chair = Make("chair", 2);
  float scale = 0;
  struct Case {
    std::string library, name, message;
  };
  for (const Case &c : {Case{"CHAIRS", "", "object must have a name"}, Case{"", "CHAIR", "cannot open library"},
                        Case{"NO_SUCH_TABLE", "CHAIR", "cannot open library"}}) {
    shown.clear();
    EXPECT_EQ(SaveArchiveObject(*chair, true, c.library, c.name, scale, false), ArchiveSaveOutcome::StayOpen);
    EXPECT_TRUE(Saw(c.message)) << c.message;
  }
  // The write itself fails: the message stays, and the outcome says so (the page then records
  // nothing; it used to take this for a save).
  ASSERT_GT(db.ExecuteSQL("CREATE TRIGGER deny BEFORE INSERT ON CHAIRS BEGIN SELECT RAISE(ABORT, 'no'); END"), 0);
  shown.clear();
  EXPECT_EQ(SaveArchiveObject(*chair, true, "CHAIRS", "chair", scale, false), ArchiveSaveOutcome::Failed);
  EXPECT_TRUE(Saw("Unknow error - cannot save in library"));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "0\n");
}

// The "Scaled" mark of 2D saves: (text before, scale, box) -> text stored, scale after.
struct ScaledCase {
  const char *text;
  float scale;
  bool keepSize;
  const char *stored; // the INFO section stored ("" for none)
  float scaleAfter;
};

class ScaledMark : public LibraryManagement, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(ScaledMark, IsSettledBeforeTheElementIsStored)
{
  const ScaledCase &c = GetParam();
  std::unique_ptr<cManagedAtom> plan = Make("plan", 1);
  if (*c.text)
    plan->SetText(c.text);
  float scale = c.scale;
  ASSERT_EQ(SaveArchiveObject(*plan, false, "PLANS", "plan", scale, c.keepSize), ArchiveSaveOutcome::Stored);
  EXPECT_FLOAT_EQ(scale, c.scaleAfter);
  // The stored row, as an outside reader sees it: the mark is in the blob or not at all.
  const std::string mark = *c.stored ? c.stored : "Scaled";
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, instr(Data2D, CAST('" + mark + "' AS BLOB)) > 0 FROM PLANS"),
            std::string("PLAN|") + (*c.stored ? "1" : "0") + "\n");
  std::unique_ptr<cAtom> loaded(LoadLibraryObject(false, "PLANS", "PLAN", false));
  ASSERT_NE(loaded, nullptr);
  const std::string text = loaded->Text() ? loaded->Text() : "";
  EXPECT_EQ(text.find("Scaled") != std::string::npos, *c.stored != 0) << text;
  if (*c.stored) {
    EXPECT_NE(text.find(c.stored), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Library, ScaledMark,
    ::testing::Values(ScaledCase{"", 0.5f, true, "Scaled=0.5", 0.5f},            // box checked: written
                      ScaledCase{"[INFO]\r\nScaled=0.5", 0.0f, false, "", 0.5f}, // cleared: read back, removed
                      ScaledCase{"[INFO]\r\nScaled=2", 0.5f, false, "", 2.0f},   // its value wins
                      ScaledCase{"", 0.0f, true, "", 0.0f},                      // no scale: nothing written
                      ScaledCase{"[INFO]\r\nScaled=", 3.0f, false, "", 3.0f}));  // empty: removed, scale kept

TEST_F(LibraryManagement, ScaledMarkIsReadAsFoundWithItsValue)
{
  std::unique_ptr<cManagedAtom> plan = Make("plan", 1);
  EXPECT_FALSE(ReadScaledMark(*plan).found);
  plan->SetText("[INFO]\r\nScaled=0");
  const cScaledMark zero = ReadScaledMark(*plan);
  EXPECT_TRUE(zero.found && zero.hasValue);
  EXPECT_EQ(zero.value, 0.0f);
  plan->SetText("[INFO]\r\nScaled=12.5");
  EXPECT_FLOAT_EQ(ReadScaledMark(*plan).value, 12.5f);
}

TEST_F(LibraryManagement, AliasStoresALinkOfFifteenBytesAndTheNamesAndLoadsAsItsTarget)
{
  Store("CHAIRS", "CHAIR", 6);
  std::unique_ptr<cAtom> chair(LoadLibraryObject(true, "CHAIRS", "CHAIR", true));
  ASSERT_NE(chair, nullptr);
  EXPECT_EQ(SaveArchiveAlias(chair.get(), true, "CHAIRS", "SEAT"), ArchiveSaveOutcome::Stored);
  EXPECT_STREQ(chair->Name(), "CHAIR") << "the object itself keeps its name";
  EXPECT_EQ(Sqlite3(file, "SELECT length(Data3D), hex(substr(Data3D, 1, 9)) FROM CHAIRS WHERE Ref = 'SEAT'"),
            std::to_string(15 + 6 + 5) + "|03000000F40100000"
                                         "1\n");
  std::unique_ptr<cAtom> seat(LoadLibraryObject(true, "CHAIRS", "SEAT", true));
  ASSERT_NE(seat, nullptr);
  EXPECT_STREQ(seat->Name(), "SEAT");
  EXPECT_EQ(static_cast<cManagedAtom &>(*seat).values, static_cast<cManagedAtom &>(*chair).values);

  struct Case {
    const cAtom *element;
    std::string name, message;
  };
  const std::unique_ptr<cManagedAtom> anonymous = std::make_unique<cManagedAtom>();
  for (const Case &c : {Case{chair.get(), "chair", "object must have a different name"},
                        Case{chair.get(), "", "object must have a name"},
                        Case{anonymous.get(), "OTHER", "target must be selected in object list"},
                        Case{nullptr, "OTHER", "target must be selected in object list"}}) {
    shown.clear();
    EXPECT_EQ(SaveArchiveAlias(c.element, true, "CHAIRS", c.name), ArchiveSaveOutcome::StayOpen);
    EXPECT_TRUE(Saw(c.message)) << c.message;
  }
}

// The browser's "&Archiver Alias..." without a library or a selected object says that a target
// must be selected, and writes nothing.
TEST_F(LibraryManagement, BrowserAliasWithoutASelectedObjectAsksForOne)
{
  cGraphPageDialogs *const pageDialogs = GraphPageDialogs();
  const cLibraryArchiveCommand previous = SetLibraryArchiveCommand({});
  InstallLibraryPageDialogs();
  SetGraphPageDialogs(pageDialogs);
  ASSERT_TRUE(LibraryArchiveCommand());
  for (const auto &[library, object] : {std::pair<std::string, std::string>{"CHAIRS", ""}, {"", ""}}) {
    shown.clear();
    std::string selected = object;
    EXPECT_FALSE(LibraryArchiveCommand()(40071, true, library, selected, nullptr)) << library;
    EXPECT_TRUE(Saw("target must be selected in object list")) << library;
  }
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "0\n");
  SetLibraryArchiveCommand(previous);
}

// The dialog: 3D shows no scale box, a typed lower-case name is stored upper case; a failed write
// closes the dialog and answers false; Cancel writes nothing.
TEST_F(LibraryManagement, SaveDialogStoresWhatIsTypedAndAnswersWhetherItStored)
{
  RegWriteString("CURRENT_LIBRARY_3D", "TABLES");
  std::unique_ptr<cManagedAtom> table = Make("old", 2);
  mdlt::testing::WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetDlgItem(d, 1232), nullptr) << "no scale box in 3D";
    EXPECT_EQ(GetDlgItemTextString(d, 1160), "TABLES") << "the current library is chosen";
    EXPECT_EQ(GetDlgItemTextString(d, 1000), "OLD");
    SetDlgItemText(d, 1000, "round");
    mdlt::testing::Press(d, IDOK);
  });
  std::string library;
  EXPECT_TRUE(RunSaveArchiveDialog(nullptr, *table, true, 0.0f, library));
  EXPECT_EQ(library, "TABLES");
  EXPECT_EQ(Sqlite3(file, "SELECT Ref FROM TABLES"), "ROUND\n");

  ASSERT_GT(db.ExecuteSQL("CREATE TRIGGER deny BEFORE INSERT ON TABLES BEGIN SELECT RAISE(ABORT, 'no'); END"), 0);
  mdlt::testing::WhenDialogShows([](HWND d) {
    SetDlgItemText(d, 1000, "square");
    mdlt::testing::Press(d, IDOK);
  });
  EXPECT_FALSE(RunSaveArchiveDialog(nullptr, *table, true, 0.0f, library));
  EXPECT_TRUE(Saw("Unknow error - cannot save in library"));

  mdlt::testing::WhenDialogShows([](HWND d) { mdlt::testing::Press(d, IDCANCEL); });
  EXPECT_FALSE(RunSaveArchiveDialog(nullptr, *table, true, 0.0f, library));

  // 2D: the scale box is checked by a Scaled mark above 2^-23, not by Scaled=0.
  for (const char *text : {"[INFO]\r\nScaled=0.5", "[INFO]\r\nScaled=0"}) {
    std::unique_ptr<cManagedAtom> plan = Make("plan", 1);
    plan->SetText(text);
    const bool expectChecked = std::string(text).find("0.5") != std::string::npos;
    mdlt::testing::WhenDialogShows([expectChecked](HWND d) {
      EXPECT_EQ(IsDlgButtonChecked(d, 1232) == BST_CHECKED, expectChecked);
      mdlt::testing::Press(d, IDCANCEL);
    });
    EXPECT_FALSE(RunSaveArchiveDialog(nullptr, *plan, false, 0.0f, library));
  }
}

// ---- libraries -----------------------------------------------------------------------------------

TEST_F(LibraryManagement, CreateDescribeAndDropLibraries)
{
  EXPECT_TRUE(CreateLibrary(db, "LAMPS", true));
  EXPECT_EQ(DescribeLibrary(db, "LAMPS"), "LAMPS   ( 3D )");
  EXPECT_EQ(DescribeLibrary(db, "PLANS"), "PLANS   ( 2D )");
  // SQLite: a library of the other dimension keeps only its own column.
  EXPECT_TRUE(CreateLibrary(db, "PLANS", true));
  EXPECT_EQ(DescribeLibrary(db, "PLANS"), "PLANS   ( 2D )");
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE NOTES (T)"), 0);
  EXPECT_EQ(DescribeLibrary(db, "NOTES"), "NOTES");
  EXPECT_FALSE(CreateLibrary(db, "", true));
  // Names with quotes, '%' and ']' are names like any other.
  const std::string odd = "we\"ird %] 'lib'";
  EXPECT_TRUE(CreateLibrary(db, odd, true));
  EXPECT_EQ(DescribeLibrary(db, odd), odd + "   ( 3D )");
  Store(odd, "LAMP");
  EXPECT_TRUE(DropLibrary(db, odd));
  EXPECT_TRUE(DropLibrary(db, "LAMPS"));
  EXPECT_EQ(Sqlite3(file, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                          "ORDER BY name)"),
            "CHAIRS,NOTES,PLANS,TABLES,_CATEGORY_\n");
}

TEST_F(LibraryManagement, CheckCountsEveryObjectReSavesNothingAndMovesTheBarByQuarters)
{
  for (const char *name : {"A", "B", "C"})
    Store("CHAIRS", name);
  // A blob that is no element record counts as an error; the readers' reasons open no box while
  // the check runs (one once came for every such object), the first is kept for its end.
  ASSERT_GT(db.ExecuteSQL("INSERT INTO CHAIRS VALUES ('D', X'FFFFFFFF00112233445566778899')"), 0);
  ASSERT_GT(db.ExecuteSQL("INSERT INTO CHAIRS VALUES ('E', X'3F420F0000000000')"), 0);
  const std::string before = Rows("CHAIRS");
  std::vector<cCheckProgress> steps;
  shown.clear();
  ASSERT_TRUE(CheckLibrary("CHAIRS", [&](const cCheckProgress &p) { steps.push_back(p); }));
  EXPECT_TRUE(shown.empty()) << shown.front().text;
  ASSERT_EQ(steps.size(), 5u);
  std::vector<int> percents;
  for (const cCheckProgress &p : steps)
    percents.push_back(p.percent);
  EXPECT_EQ(percents, (std::vector<int>{20, 40, 60, 80, 100}));
  EXPECT_EQ(steps.back().ok, 3);
  EXPECT_EQ(steps.back().errors, 2);
  EXPECT_EQ(steps.back().convert, 0);
  EXPECT_EQ(steps.back().ref, "E");
  EXPECT_EQ(steps.back().firstError.rfind("D: Unknown element type -1", 0), 0u) << steps.back().firstError;
  EXPECT_EQ(Rows("CHAIRS"), before) << "nothing is stored again";
  EXPECT_FALSE(CheckLibrary("NO_SUCH", {}));
  EXPECT_TRUE(Saw("Cannot open [NO_SUCH] library"));
}

TEST_F(LibraryManagement, ImportCopiesANewTableAndMergesIntoALibraryOfBothDimensions)
{
  const std::string other = (mdlt::testing::MakeTempDir("libimport") / "other.db3").string();
  {
    cDB_sqlite source(other);
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.CreateLibTable("SOFAS", true));
    ASSERT_GT(source.ExecuteSQL("INSERT INTO SOFAS VALUES ('NEW', X'01020304'), ('BOTH', X'0A0B')"), 0);
  }
  EXPECT_TRUE(ImportLibraryFile(db, other, "SOFAS", ""));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, hex(Data3D) FROM SOFAS ORDER BY Ref"), "BOTH|0A0B\nNEW|01020304\n");

  // A destination with both columns: asked with the code 32, the 3D column merged.
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE MIXED (Ref VARCHAR(31) PRIMARY KEY, Data2D BLOB, Data3D BLOB)"), 0);
  ASSERT_GT(db.ExecuteSQL("INSERT INTO MIXED VALUES ('BOTH', X'22', X'33'), ('OLD', X'44', X'55')"), 0);
  answer = mdlt::IDNO;
  EXPECT_FALSE(ImportLibraryFile(db, other, "SOFAS", "MIXED"));
  EXPECT_TRUE(Saw("La biblioth\xC3\xA8que [MIXED] (32D) existe d\xC3\xA9ja.\nD\xC3\xA9sirez-vous la mettre \xC3\xA0 jour ?"));
  answer = mdlt::IDYES;
  EXPECT_TRUE(ImportLibraryFile(db, other, "SOFAS", "MIXED"));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, hex(Data2D), hex(Data3D) FROM MIXED ORDER BY Ref"),
            "BOTH|22|0A0B\nNEW||01020304\nOLD|44|55\n");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = 'imported_table_temp'"), "0\n");
  // Into a 2D library from a 3D one: nothing in common.
  shown.clear();
  EXPECT_FALSE(ImportLibraryFile(db, other, "SOFAS", "PLANS"));
  const std::string incompatible =
      "Les biblioth\xC3\xA8ques source et destination sont incompatibles\nOp\xC3\xA9ration annul\xC3\xA9"
      "e.";
  EXPECT_TRUE(Saw(incompatible));
  // Into a table that is no library (neither data column): refused before anything is asked.
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE NOTES (Ref VARCHAR(31) PRIMARY KEY, Note TEXT)"), 0);
  shown.clear();
  EXPECT_FALSE(ImportLibraryFile(db, other, "SOFAS", "NOTES"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "La biblioth\xC3\xA8que source doit \xC3\xAAtre 2D ou 3D pour \xC3\xAAtre import\xC3\xA9"
                           "e.\nOp\xC3\xA9ration annul\xC3\xA9"
                           "e");
  ASSERT_GT(db.ExecuteSQL("DROP TABLE NOTES"), 0);
  // A merge the database refuses part of (a new key cannot go in: the destination wants a value
  // the file does not have) changes nothing and is no success.
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE OWNED (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB, Owner TEXT NOT NULL)"), 0);
  ASSERT_GT(db.ExecuteSQL("INSERT INTO OWNED VALUES ('BOTH', X'33', 'me')"), 0);
  shown.clear();
  EXPECT_FALSE(ImportLibraryFile(db, other, "SOFAS", "OWNED"));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, hex(Data3D), Owner FROM OWNED"), "BOTH|33|me\n");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = 'imported_table_temp'"), "0\n");
  EXPECT_TRUE(Saw("La mise \xC3\xA0 jour de la biblioth\xC3\xA8que [OWNED] a \xC3\xA9"
                  "chou\xC3\xA9")) << "the user is told";
  // The new row goes in, then the update of an existing one is refused: the new row goes too.
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE CHECKED (Ref VARCHAR(31) PRIMARY KEY, "
                          "Data3D BLOB CHECK (Ref <> 'BOTH' OR length(Data3D) = 1))"),
            0);
  ASSERT_GT(db.ExecuteSQL("INSERT INTO CHECKED VALUES ('BOTH', X'33')"), 0);
  EXPECT_FALSE(ImportLibraryFile(db, other, "SOFAS", "CHECKED"));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, hex(Data3D) FROM CHECKED"), "BOTH|33\n");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = 'imported_table_temp'"), "0\n");
  // A library named as the merge's work table is not merged into (the merge would drop it first).
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE Imported_Table_Temp (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB)"), 0);
  ASSERT_GT(db.ExecuteSQL("INSERT INTO Imported_Table_Temp VALUES ('KEPT', X'77')"), 0);
  shown.clear();
  EXPECT_FALSE(ImportLibraryFile(db, other, "SOFAS", "Imported_Table_Temp"));
  EXPECT_TRUE(Saw(incompatible));
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, hex(Data3D) FROM Imported_Table_Temp"), "KEPT|77\n");
  ASSERT_GT(db.ExecuteSQL("DROP TABLE Imported_Table_Temp"), 0);
  // A copy that failed for another reason (no such table in the file, no database at all) asks
  // nothing about a merge.
  const std::string junk = (mdlt::testing::MakeTempDir("libimport") / "junk.db3").string();
  mdlt::testing::WriteFileBytes(junk, "not a database");
  for (const auto &[from, table] : {std::pair{other, "NO_SUCH"}, std::pair{junk, "SOFAS"}}) {
    shown.clear();
    EXPECT_FALSE(ImportLibraryFile(db, from, table, "MIXED"));
    EXPECT_TRUE(shown.empty()) << table;
  }
}

// Runs `drive` on the visible dialog titled `title` once the event loop turns (its modal loop).
void WhenTitled(const std::string &title, std::function<void(HWND)> drive)
{
  RunLater([title, drive] {
    for (HWND h : GetTopLevelWindows())
      if (GetClassNameString(h) == "#32770" && IsWindowVisible(h) && GetWindowTextString(h) == title) {
        drive(h);
        return;
      }
    ADD_FAILURE() << "no dialog " << title;
  });
}

// An update file in a new folder: its _SQL_ table holds the given rows (REF, SQLCMD); empty when
// it could not be made.
std::string UpdateFile(const char *folder, const std::string &rows)
{
  const std::string path = (mdlt::testing::MakeTempDir(folder) / "update.db3").string();
  cDB_sqlite source(path);
  const bool made = source.Connect() &&
                    source.ExecuteSQL("CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023))") > 0 &&
                    (rows.empty() || source.ExecuteSQL("INSERT INTO _SQL_ VALUES " + rows) > 0);
  return made ? path : std::string();
}

// The libraries dialog: its buttons for SQLite (the update on: this provider copies _SQL_ from
// another file), the description, and an update from a file, once cancelled from its progress
// dialog while it runs (everything rolled back, _SQL_ gone) and once run to its end.
TEST_F(LibraryManagement, LibrariesDialogDescribesDropsAndRunsOrCancelsAnUpdate)
{
  Store("CHAIRS", "CHAIR");
  const std::string update = UpdateFile("libupdate", "('1', 'DELETE FROM CHAIRS'), ('2', 'CREATE TABLE NOTES (T TEXT)'), "
                                                     "('3', 'INSERT INTO NOTES VALUES (<MDB>)')");
  ASSERT_FALSE(update.empty());
  SetFileChooser([&](const FileDialogRequest &) { return FileDialogAnswer{update, 1}; });
  const auto selectTable = [](HWND d, const char *name) {
    HWND list = GetDlgItem(d, 1167);
    SendMessage(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1167, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  };
  std::vector<std::string> progressTexts;
  WhenTitled("Biblioth\xC3\xA8ques 3D", [&](HWND d) {
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1168)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1001))) << "the check is for ODBC libraries";
    selectTable(d, "CHAIRS");
    EXPECT_EQ(GetDlgItemTextString(d, 1031), "CHAIRS   ( 3D )");
    // Cancel posted before OK: handled as the first command is about to run.
    WhenTitled("Mise \xC3\xA0 Jour", [&](HWND p) {
      progressTexts.push_back(GetDlgItemTextString(p, 40249));
      PostMessage(p, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(p, IDCANCEL)));
      mdlt::testing::Press(p, IDOK);
    });
    mdlt::testing::Press(d, 1168);
    EXPECT_TRUE(Saw("Update cancelled"));
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name IN ('NOTES', '_SQL_')"), "0\n");
    // Run to its end.
    WhenTitled("Mise \xC3\xA0 Jour", [&](HWND p) { mdlt::testing::Press(p, IDOK); });
    mdlt::testing::Press(d, 1168);
    EXPECT_TRUE(Saw("La biblioth\xC3\xA8que est remise \xC3\xA0 jour."));
    // The drop asks, then selects the same place.
    selectTable(d, "NOTES");
    mdlt::testing::Press(d, 1166);
    EXPECT_TRUE(Saw("Tous les objets de la biblioth\xC3\xA8que [NOTES] seront supprim\xC3\xA9s."));
    EXPECT_EQ(GetDlgItemTextString(d, 1031), "PLANS   ( 2D )");
    mdlt::testing::Press(d, IDCANCEL);
  });
  RunLibrariesDialog(nullptr, true);
  SetFileChooser({});
  EXPECT_EQ(progressTexts, (std::vector<std::string>{"Confirmer la mise \xC3\xA0 jour."}));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "0\n");
  EXPECT_EQ(Sqlite3(file, "SELECT group_concat(name) FROM sqlite_master WHERE name IN ('NOTES', '_SQL_')"), "\n");
}

// "Importer" on a file that is no database: one box names the file, nothing is asked or copied.
TEST_F(LibraryManagement, ImportOfAFileThatIsNoDatabaseSaysSoOnce)
{
  const std::filesystem::path garbage = mdlt::testing::MakeTempDir("libimport-garbage") / "notes.db3";
  { std::ofstream(garbage, std::ios::binary) << std::string(2048, 'z'); }
  SetFileChooser([&](const FileDialogRequest &) { return FileDialogAnswer{garbage.string(), 1}; });
  const std::string tablesBefore = Sqlite3(file, "SELECT group_concat(name) FROM sqlite_master");
  shown.clear();
  WhenTitled("Biblioth\xC3\xA8ques 3D", [&](HWND d) {
    mdlt::testing::Press(d, 1169);
    mdlt::testing::Press(d, IDCANCEL);
  });
  RunLibrariesDialog(nullptr, true);
  SetFileChooser({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Le fichier [" + garbage.string() + "] n'est pas une base de donn\xC3\xA9" "es lisible.");
  EXPECT_EQ(Sqlite3(file, "SELECT group_concat(name) FROM sqlite_master"), tablesBefore);
}

// A connection whose database refuses to drop a table.
class cRefusesDrops : public cDB_sqlite {
public:
  using cDB_sqlite::cDB_sqlite;
  int ExecuteSQL(const std::string &statement, const std::vector<std::string> &values = {}) override
  {
    return statement.rfind("DROP TABLE ", 0) == 0 ? 0 : cDB_sqlite::ExecuteSQL(statement, values);
  }
};

// A drop the database refuses: after the question, one box names the library, which stays in the
// list and in the file. The refusal once passed in silence.
TEST_F(LibraryManagement, ADropTheDatabaseRefusesSaysSoOnce)
{
  Store("CHAIRS", "CHAIR");
  cRefusesDrops refusing(file);
  ASSERT_TRUE(refusing.Connect());
  SetDatabaseConnection(&refusing);
  shown.clear();
  std::string described;
  WhenTitled("Biblioth\xC3\xA8ques 3D", [&](HWND d) {
    HWND list = GetDlgItem(d, 1167);
    SendMessage(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("CHAIRS"));
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1167, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    mdlt::testing::Press(d, 1166);
    described = GetDlgItemTextString(d, 1031);
    mdlt::testing::Press(d, IDCANCEL);
  });
  RunLibrariesDialog(nullptr, true);
  SetDatabaseConnection(&db);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find("Tous les objets de la biblioth\xC3\xA8que [CHAIRS]"), std::string::npos);
  EXPECT_EQ(shown[1].text, "La biblioth\xC3\xA8que [CHAIRS] n'a pas pu \xC3\xAAtre supprim\xC3\xA9" "e.");
  EXPECT_EQ(described, "CHAIRS   ( 3D )");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS"), "1\n");
}

// What the update's progress dialog shows: its text each time the bar moves.
struct cShownStep {
  std::string text;
  int percent;
  bool operator==(const cShownStep &) const = default;
  friend void PrintTo(const cShownStep &step, std::ostream *out) { *out << '"' << step.text << "\" " << step.percent; }
};
std::vector<cShownStep> gShownSteps;
std::string gProgressText;
WNDPROC gTextProc = nullptr, gBarProc = nullptr;

LRESULT ProgressTextSpy(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_SETTEXT)
    gProgressText = reinterpret_cast<const char *>(lParam);
  return CallWindowProc(gTextProc, h, message, wParam, lParam);
}
LRESULT ProgressBarSpy(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == PBM_SETPOS)
    gShownSteps.push_back({gProgressText, int(wParam)});
  return CallWindowProc(gBarProc, h, message, wParam, lParam);
}

// Runs the libraries dialog's update (1168) through its progress form, recording what the form
// shows at each step of its bar.
void RunUpdateWatchingItsProgress()
{
  gShownSteps.clear();
  WhenTitled("Biblioth\xC3\xA8ques 3D", [&](HWND d) {
    WhenTitled("Mise \xC3\xA0 Jour", [&](HWND p) {
      gProgressText = GetDlgItemTextString(p, 40249);
      gTextProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtr(GetDlgItem(p, 40249), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressTextSpy)));
      gBarProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtr(GetDlgItem(p, 1207), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressBarSpy)));
      mdlt::testing::Press(p, IDOK);
    });
    mdlt::testing::Press(d, 1168);
    mdlt::testing::Press(d, IDCANCEL);
  });
  RunLibrariesDialog(nullptr, true);
}

// A connection that cannot drop the update table.
class cKeepsUpdateTable : public cDB_sqlite {
public:
  using cDB_sqlite::cDB_sqlite;
  int ExecuteSQL(const std::string &statement, const std::vector<std::string> &values = {}) override
  {
    return statement == "DROP TABLE _SQL_" ? 0 : cDB_sqlite::ExecuteSQL(statement, values);
  }
};

// The update run first goes through every row (the bar 5 a row), then runs the commands (the bar
// at 100 k / n), and says at its end whether _SQL_ went: "Update OK", or, when the table cannot be
// dropped, "End of Update - _SQL_ not deleted" with nothing of the update kept.
TEST_F(LibraryManagement, UpdateCountsItsRowsThenRunsThemAndSaysWhetherItsTableWent)
{
  const std::string update =
      UpdateFile("libupdatesteps", "('C third', 'INSERT INTO NOTES VALUES (3)'), ('A first', 'CREATE TABLE NOTES (T "
                                   "INTEGER)'), ('B second', 'INSERT INTO NOTES VALUES (2)')");
  ASSERT_FALSE(update.empty());
  SetFileChooser([&](const FileDialogRequest &) { return FileDialogAnswer{update, 1}; });
  const std::vector<cShownStep> countingAndRun = {{"A first", 0},  {"B second", 5},  {"C third", 10},
                                                  {"A first", 33}, {"B second", 66}, {"C third", 100}};

  RunUpdateWatchingItsProgress();
  std::vector<cShownStep> expected = countingAndRun;
  expected.push_back({"Update OK", 100});
  EXPECT_EQ(gShownSteps, expected);
  EXPECT_EQ(Sqlite3(file, "SELECT group_concat(T) FROM NOTES"), "2,3\n");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = '_SQL_'"), "0\n");

  ASSERT_GT(db.ExecuteSQL("DROP TABLE NOTES"), 0);
  cKeepsUpdateTable keeping(file);
  ASSERT_TRUE(keeping.Connect());
  SetDatabaseConnection(&keeping);
  shown.clear();
  RunUpdateWatchingItsProgress();
  SetDatabaseConnection(&db);
  expected = countingAndRun;
  expected.push_back({"End of Update - _SQL_ not deleted", 100});
  EXPECT_EQ(gShownSteps, expected);
  EXPECT_TRUE(Saw("Update failed; nothing was changed."));
  EXPECT_FALSE(Saw("La biblioth\xC3\xA8que est remise \xC3\xA0 jour."));
  EXPECT_EQ(Sqlite3(file, "SELECT group_concat(name) FROM sqlite_master WHERE name IN ('NOTES', '_SQL_')"), "_SQL_\n");
  SetFileChooser({});
}

// An update file whose _SQL_ has no row: "Table _SQL_ is empty", then the run ends as one that ran
// its commands: the table dropped, "Update OK" and 40067.
TEST_F(LibraryManagement, AnEmptyUpdateTableIsSaidEmptyAndTheRunEndsAsDone)
{
  const std::string update = UpdateFile("libupdateempty", "");
  ASSERT_FALSE(update.empty());
  SetFileChooser([&](const FileDialogRequest &) { return FileDialogAnswer{update, 1}; });
  RunUpdateWatchingItsProgress();
  SetFileChooser({});
  EXPECT_TRUE(Saw("Table _SQL_ is empty"));
  EXPECT_EQ(gShownSteps, (std::vector<cShownStep>{{"Update OK", 100}}));
  EXPECT_TRUE(Saw("La biblioth\xC3\xA8que est remise \xC3\xA0 jour."));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = '_SQL_'"), "0\n");
}

// The check from the libraries dialog (on for the ODBC providers' 3D libraries): its progress
// dialog, titled with the library, runs the check on OK and ends with "OK".
TEST_F(LibraryManagement, CheckRunsFromItsProgressDialog)
{
  Store("CHAIRS", "CHAIR");
  Store("CHAIRS", "STOOL");
  DatabaseProvider = 1; // the rule of the ODBC providers, over this file
  std::string progress;
  WhenTitled("Biblioth\xC3\xA8ques 3D", [&](HWND d) {
    HWND list = GetDlgItem(d, 1167);
    SendMessage(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("PLANS"));
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1167, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1001))) << "a 2D library";
    SendMessage(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("CHAIRS"));
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1167, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1001)));
    WhenTitled("CHAIRS", [&](HWND p) {
      EXPECT_EQ(GetDlgItemTextString(p, 40249), "Click <OK> to check library");
      mdlt::testing::Press(p, IDOK);
      progress = GetDlgItemTextString(p, 40249);
    });
    mdlt::testing::Press(d, 1001);
    mdlt::testing::Press(d, IDCANCEL);
  });
  RunLibrariesDialog(nullptr, true);
  EXPECT_EQ(progress, "2: STOOL\nOK=2\nConvert=0\nErrors=0");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "OK");
}

// The manager's two lists: the same library on both sides switches the right side off; ">>" moves
// the left selection to the right library (gone from the left list), "Supprimer>" deletes after
// the question.
TEST_F(LibraryManagement, ManagerDialogMovesBetweenItsTwoLibraries)
{
  Store("CHAIRS", "CHAIR");
  Store("CHAIRS", "STOOL");
  Store("TABLES", "DESK");
  const auto count = [](HWND list) { return int(SendMessage(list, LB_GETCOUNT, 0, 0)); };
  WhenTitled("Classer en Biblioth\xC3\xA8ques", [&](HWND d) {
    HWND left = GetDlgItem(d, 1060), right = GetDlgItem(d, 1061);
    EXPECT_EQ(GetDlgItemTextString(d, IDOK), "Fermer");
    EXPECT_EQ(count(left), 2);
    EXPECT_FALSE(IsWindowEnabled(right)) << "both sides show CHAIRS";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1008)));
    HWND combo = GetDlgItem(d, 1007);
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1007, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_TRUE(IsWindowEnabled(right));
    EXPECT_EQ(count(right), 1);
    mdlt::testing::Press(d, 1008); // ">>": CHAIR, the first of the left list
    EXPECT_EQ(count(left), 1);
    EXPECT_EQ(count(right), 2);
    answer = mdlt::IDNO;
    mdlt::testing::Press(d, 1015); // "Supprimer>" asked, and No
    EXPECT_EQ(count(right), 2);
    mdlt::testing::Press(d, IDCANCEL);
  });
  RunLibraryManager(nullptr, true);
  EXPECT_EQ(LibraryKeys("CHAIRS"), (std::vector<std::string>{"STOOL"}));
  EXPECT_EQ(LibraryKeys("TABLES"), (std::vector<std::string>{"CHAIR", "DESK"}));
  EXPECT_TRUE(Saw("Confirmer la suppression. [ CHAIR ]"));
}

// The manager's previews draw a 2D object at the 2D scale 1, as the browser does, whatever the
// scale of the page it was opened from (an arrow line, whose head's size is divided by the 2D
// scale, comes out the same under a page at 1:50), and give the page its scale back.
TEST_F(LibraryManagement, ManagerPreviewDrawsTwoDimensionalObjectsAtScaleOneAndKeepsThePageScale)
{
  RegisterOglDrawModes();
  RegisterElements2D();
  cVertex2D ends[2];
  ends[1].x = 40;
  std::unique_ptr<cAtomLine2D> arrow(NewLine2D(2, ends));
  ASSERT_NE(arrow, nullptr);
  arrow->markerFlags = cAtomLine2D::kArrowAtEnd;
  float scale = 0;
  ASSERT_EQ(SaveArchiveObject(*arrow, false, "PLANS", "ARROW", scale, false), ArchiveSaveOutcome::Stored);
  const float kept = Current2DScale;
  // The left preview (1013) as the dialog draws it, pixel by pixel.
  const auto picture = [&](float pageScale) {
    Current2DScale = pageScale;
    std::vector<COLORREF> pixels;
    WhenTitled("Classer en Biblioth\xC3\xA8ques", [&](HWND d) {
      EXPECT_EQ(Current2DScale, pageScale) << "the page's scale comes back";
      HWND control = GetDlgItem(d, 1013);
      RECT box{};
      GetClientRect(control, &box);
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, box.right, box.bottom);
      HBITMAP old = SelectObject(dc, bitmap);
      DRAWITEMSTRUCT draw{};
      draw.CtlID = 1013;
      draw.hwndItem = control;
      draw.hDC = dc;
      draw.rcItem = box;
      SendMessage(d, WM_DRAWITEM, 1013, reinterpret_cast<LPARAM>(&draw));
      for (int y = 0; y < box.bottom; ++y)
        for (int x = 0; x < box.right; ++x)
          pixels.push_back(GetPixel(dc, x, y));
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      mdlt::testing::Press(d, IDCANCEL);
    });
    RunLibraryManager(nullptr, false);
    return pixels;
  };
  const std::vector<COLORREF> atOne = picture(1.0f), underAPlan = picture(0.02f);
  Current2DScale = kept;
  ASSERT_FALSE(atOne.empty());
  EXPECT_GT(std::count_if(atOne.begin(), atOne.end(), [](COLORREF c) { return c != 0xFFFFFF; }), 0)
      << "the arrow is drawn";
  EXPECT_TRUE(atOne == underAPlan) << "the same picture under a page at 1:50";
}

// The manager's "<Renommer": a generated form titled "Renommer" of one upper-case field of 16
// characters labelled Ref, holding the selected key; OK with a new key renames the object.
TEST_F(LibraryManagement, ManagerRenamesThroughTheRefForm)
{
  Store("CHAIRS", "CHAIR");
  Store("CHAIRS", "STOOL");
  WhenTitled("Classer en Biblioth\xC3\xA8ques", [&](HWND d) {
    HWND left = GetDlgItem(d, 1060);
    SendMessage(left, LB_SETCURSEL, 1, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1060, LBN_SELCHANGE), reinterpret_cast<LPARAM>(left));
    WhenTitled("Renommer", [&](HWND form) {
      std::vector<std::string> labels;
      for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (strcasecmp(GetClassNameString(c).c_str(), "STATIC") == 0 && !GetWindowTextString(c).empty())
          labels.push_back(GetWindowTextString(c));
      EXPECT_EQ(labels, (std::vector<std::string>{"Ref "}));
      HWND field = GetDlgItem(form, 100);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(GetWindowTextString(field), "STOOL");
      EXPECT_TRUE(GetWindowLongPtr(field, GWL_STYLE) & ES_UPPERCASE);
      EXPECT_EQ(SendMessage(field, EM_GETLIMITTEXT, 0, 0), 16);
      SetWindowText(field, "BENCH");
      mdlt::testing::Press(form, IDOK);
    });
    mdlt::testing::Press(d, 1011);
    mdlt::testing::Press(d, IDCANCEL);
  });
  RunLibraryManager(nullptr, true);
  EXPECT_EQ(LibraryKeys("CHAIRS"), (std::vector<std::string>{"BENCH", "CHAIR"}));
}

// ---- objects ---------------------------------------------------------------------------------------

TEST_F(LibraryManagement, RenameAsksOnlyForAnExistingObjectAndRefusesATakenKey)
{
  Store("CHAIRS", "CHAIR");
  Store("CHAIRS", "STOOL");
  int asked = 0;
  const auto answerWith = [&](std::optional<std::string> name) {
    return [&asked, name](const std::string &) {
      ++asked;
      return name;
    };
  };
  EXPECT_EQ(RenameLibraryObject("CHAIRS", "MISSING", answerWith("X")), RenameOutcome::Failed);
  EXPECT_TRUE(Saw("cannot find 'MISSING' in 'CHAIRS'"));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(RenameLibraryObject("CHAIRS", "CHAIR", answerWith("stool")), RenameOutcome::Failed);
  EXPECT_TRUE(Saw("cannot rename 'CHAIR' to 'STOOL' inside 'CHAIRS'"));
  EXPECT_EQ(RenameLibraryObject("CHAIRS", "CHAIR", answerWith(std::nullopt)), RenameOutcome::Unchanged);
  EXPECT_EQ(RenameLibraryObject("CHAIRS", "CHAIR", answerWith("chair")), RenameOutcome::Unchanged);
  std::string renamedTo;
  EXPECT_EQ(RenameLibraryObject("CHAIRS", "CHAIR", answerWith("armchair"), &renamedTo), RenameOutcome::Renamed);
  EXPECT_EQ(renamedTo, "ARMCHAIR") << "the name the browser selects";
  EXPECT_EQ(Sqlite3(file, "SELECT Ref FROM CHAIRS ORDER BY Ref"), "ARMCHAIR\nSTOOL\n");
  EXPECT_EQ(RenameLibraryObject("", "CHAIR", answerWith("X")), RenameOutcome::Failed);
  EXPECT_TRUE(Saw("object must have a name"));
}

// The manager's ">>" used to delete the source once an INSERT "succeeded", also when it copied no
// row, and its replace deleted the destination before inserting: both now copy in one
// transaction through the library storage.
TEST_F(LibraryManagement, ManagerCopiesMovesRenamesAndDeletesWithoutLosingAnObject)
{
  Store("CHAIRS", "CHAIR", 2);
  Store("CHAIRS", "STOOL", 4);
  Store("TABLES", "STOOL", 9);
  const std::string chairs = Rows("CHAIRS"), tables = Rows("TABLES");

  // Moving onto an existing key: No leaves both libraries as they were.
  answer = mdlt::IDNO;
  EXPECT_FALSE(ManagerCopyObject(true, "CHAIRS", "TABLES", "STOOL", true, true));
  EXPECT_TRUE(Saw("Cet objet existe"));
  EXPECT_EQ(Rows("CHAIRS"), chairs);
  EXPECT_EQ(Rows("TABLES"), tables);
  // An object that is not there: nothing copied, nothing deleted.
  answer = mdlt::IDYES;
  EXPECT_FALSE(ManagerCopyObject(true, "CHAIRS", "TABLES", "GHOST", false, true));
  EXPECT_FALSE(ManagerCopyObject(true, "CHAIRS", "NO_SUCH_TABLE", "CHAIR", false, true));
  EXPECT_EQ(Rows("CHAIRS"), chairs);
  // A write that fails keeps the source of a move, and says so.
  ASSERT_GT(db.ExecuteSQL("CREATE TRIGGER deny BEFORE UPDATE ON TABLES BEGIN SELECT RAISE(ABORT, 'no'); END"), 0);
  shown.clear();
  EXPECT_FALSE(ManagerCopyObject(true, "CHAIRS", "TABLES", "STOOL", true, true));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "Object [STOOL] cannot be moved to library [TABLES] - Operation canceled.");
  EXPECT_EQ(Rows("CHAIRS"), chairs);
  EXPECT_EQ(Rows("TABLES"), tables);
  ASSERT_GT(db.ExecuteSQL("DROP TRIGGER deny"), 0);

  // Replace by a move: the destination gets the source's bytes, the source loses the row.
  const std::string stool = Sqlite3(file, "SELECT hex(Data3D) FROM CHAIRS WHERE Ref = 'STOOL'");
  EXPECT_TRUE(ManagerCopyObject(true, "CHAIRS", "TABLES", "STOOL", true, true));
  EXPECT_EQ(Sqlite3(file, "SELECT hex(Data3D) FROM TABLES WHERE Ref = 'STOOL'"), stool);
  EXPECT_EQ(Sqlite3(file, "SELECT Ref FROM CHAIRS"), "CHAIR\n");
  // Copy keeps the source.
  EXPECT_TRUE(ManagerCopyObject(true, "CHAIRS", "TABLES", "CHAIR", false, false));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM CHAIRS WHERE Ref = 'CHAIR'"), "1\n");
  EXPECT_EQ(LibraryKeys("TABLES"), (std::vector<std::string>{"CHAIR", "STOOL"}));

  // Rename: no change issues nothing; a taken name is refused with its message.
  EXPECT_FALSE(ManagerRenameObject("TABLES", "CHAIR", "CHAIR", false));
  EXPECT_FALSE(ManagerRenameObject("TABLES", "CHAIR", "STOOL", true));
  EXPECT_TRUE(Saw("Object [STOOL] already exists - Operation canceled."));
  EXPECT_TRUE(ManagerRenameObject("TABLES", "CHAIR", "BENCH", false));
  EXPECT_EQ(LibraryKeys("TABLES"), (std::vector<std::string>{"BENCH", "STOOL"}));

  // Delete asks with its string and the key; No keeps the row.
  answer = mdlt::IDNO;
  shown.clear();
  EXPECT_FALSE(ManagerDeleteObject("TABLES", "BENCH", true));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "Confirmer la suppression. [ BENCH ]");
  EXPECT_EQ(shown.back().style & mdlt::MB_DEFBUTTON2, mdlt::MB_DEFBUTTON2);
  answer = mdlt::IDYES;
  // A rename or a delete the database refuses: one box each after the question, the row kept.
  // Both once passed in silence.
  ASSERT_GT(db.ExecuteSQL("CREATE TRIGGER deny BEFORE UPDATE ON TABLES BEGIN SELECT RAISE(ABORT, 'no'); END"), 0);
  ASSERT_GT(db.ExecuteSQL("CREATE TRIGGER keep BEFORE DELETE ON TABLES BEGIN SELECT RAISE(ABORT, 'no'); END"), 0);
  shown.clear();
  EXPECT_FALSE(ManagerRenameObject("TABLES", "BENCH", "SEAT", false));
  EXPECT_FALSE(ManagerDeleteObject("TABLES", "BENCH", true));
  std::vector<std::string> texts;
  for (const mdlt::cMessageBoxRequest &box : shown)
    texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Object [BENCH] cannot be renamed [SEAT] - Operation canceled.",
                                             "Confirmer la suppression. [ BENCH ]",
                                             "Object [BENCH] cannot be deleted from library [TABLES] - Operation canceled."}));
  EXPECT_EQ(LibraryKeys("TABLES"), (std::vector<std::string>{"BENCH", "STOOL"}));
  ASSERT_GT(db.ExecuteSQL("DROP TRIGGER deny"), 0);
  ASSERT_GT(db.ExecuteSQL("DROP TRIGGER keep"), 0);
  EXPECT_TRUE(ManagerDeleteObject("TABLES", "BENCH", true));
  EXPECT_TRUE(DeleteLibraryObject("TABLES", "STOOL"));
  EXPECT_TRUE(Saw("Delete 'STOOL'"));
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM TABLES"), "0\n");
}

TEST_F(LibraryManagement, AliasesAreReplacedByCopiesAndOtherRowsStayAsTheyWere)
{
  Store("CHAIRS", "CHAIR", 4);
  std::unique_ptr<cAtom> chair(LoadLibraryObject(true, "CHAIRS", "CHAIR", false));
  ASSERT_NE(chair, nullptr);
  ASSERT_EQ(SaveArchiveAlias(chair.get(), true, "CHAIRS", "SEAT"), ArchiveSaveOutcome::Stored);
  const std::string original = Sqlite3(file, "SELECT hex(Data3D) FROM CHAIRS WHERE Ref = 'CHAIR'");

  answer = mdlt::IDNO;
  EXPECT_EQ(UpdateLibraryAliases(true, "CHAIRS"), 0);
  EXPECT_EQ(Sqlite3(file, "SELECT length(Data3D) FROM CHAIRS WHERE Ref = 'SEAT'"), "26\n");
  answer = mdlt::IDYES;
  mdlt::testing::cTraceCapture trace;
  EXPECT_EQ(UpdateLibraryAliases(true, "CHAIRS"), 1);
  const std::string traced = trace.Text();
  EXPECT_NE(traced.find("CHAIR"), std::string::npos) << traced;
  EXPECT_NE(traced.find("SEAT"), std::string::npos) << traced;
  EXPECT_EQ(trace.Count(" - updated"), 1) << traced;
  EXPECT_EQ(Sqlite3(file, "SELECT hex(Data3D) FROM CHAIRS WHERE Ref = 'CHAIR'"), original);
  std::unique_ptr<cAtom> seat(LoadLibraryObject(true, "CHAIRS", "SEAT", false));
  ASSERT_NE(seat, nullptr);
  EXPECT_EQ(seat->TypeId(), cManagedAtom::kTypeId) << "a copy now, no link";
  EXPECT_EQ(Sqlite3(file, "SELECT hex(substr(Data3D, 1, 4)) FROM CHAIRS WHERE Ref = 'SEAT'"), "0B000000\n");
  // Without links nothing changes.
  const std::string rows = Rows("CHAIRS");
  EXPECT_EQ(UpdateLibraryAliases(true, "CHAIRS"), 0);
  EXPECT_EQ(Rows("CHAIRS"), rows);
  // Links to objects that are gone stay as they are; the first reason is said once, after the run.
  for (const char *name : {"GONE1", "GONE2"}) {
    cMemBlob link;
    ASSERT_TRUE(MakeLibraryAliasBlob(true, "CHAIRS", name, link));
    ASSERT_EQ(StoreLibraryObject(true, "CHAIRS", std::string("TO") + name, link, false), LibraryStoreResult::Stored);
  }
  const std::string withLinks = Rows("CHAIRS");
  shown.clear();
  EXPECT_EQ(UpdateLibraryAliases(true, "CHAIRS"), 0);
  ASSERT_EQ(shown.size(), 2u) << shown.back().text; // the question (Yes), then one box
  EXPECT_TRUE(mdlt::MessageBoxButtons(shown[0].style).size() > 1) << shown[0].text;
  EXPECT_EQ(shown[1].text.rfind("cannot link to [GONE1] from libraries [CHAIRS]", 0), 0u) << shown[1].text;
  EXPECT_EQ(Rows("CHAIRS"), withLinks);
}

} // namespace

// The behaviour every database provider owes its callers, as a typed test suite over a provider
// factory: each provider's test file instantiates it with its own factory.
//
// A factory is a type with
//   static std::unique_ptr<cDB> Open();       // connected to a fresh, empty database
//   static std::string BinaryType();          // the column type of byte strings in CREATE TABLE
//   static bool CountsRows();                 // GetRecordCount counts a query's rows (ODBC: the
//                                             // driver's report, which may be 0)
#pragma once

#include "cDB.h"
#include "cMemBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dbcontract {

// Each test gets its own database: SetUp opens it through the factory, and helpers and test bodies
// share that one connection in db. A test first creates its table, VALS or a library table, then
// writes through AddNew or Edit, PutColVal and Update, and reads the result back with a new query.
// The helpers close their record set before they return, because the next step opens another on
// the same connection. The tests stay templates until a provider's file instantiates the
// registered suite with its factory type.
template <class Factory>
class DbContract : public ::testing::Test {
protected:
  void SetUp() override
  {
    db = Factory::Open();
    // A fatal failure in SetUp makes gtest skip the test body, which would otherwise use a null
    // db.
    ASSERT_NE(db, nullptr);
  }

  // Table names go through the provider's own quoting, since the quote characters differ between
  // SQL dialects.
  std::string Q(const std::string &name) { return db->QuoteIdentifier(name); }

  // A table of every value type: K key text, I integer, D double, S text, B bytes.
  void MakeValueTable()
  {
    // Only K is NOT NULL, so a test can add a row that leaves the other four columns unset.
    ASSERT_NE(db->ExecuteSQL("CREATE TABLE " + Q("VALS") + " (K VARCHAR(31) NOT NULL PRIMARY KEY, I INTEGER, D DOUBLE "
                             "PRECISION, S VARCHAR(200), B " +
                             Factory::BinaryType() + ")"),
              0);
  }

  // Inserts rows with keys "A", "B", "C" (I = 1, 2, 3) through the edit buffer.
  void InsertThreeRows()
  {
    MakeValueTable();
    for (int i = 0; i < 3; ++i) {
      // The select list fixes the column numbers that PutColVal takes: 0 is K and 1 is I. For i =
      // 1 the row stored is "B" with 2.
      ASSERT_TRUE(db->OpenRecordset("SELECT K, I FROM " + Q("VALS")));
      ASSERT_TRUE(db->AddNew());
      const std::string key(1, char('A' + i));
      ASSERT_TRUE(db->PutColVal(0, key.c_str()));
      ASSERT_TRUE(db->PutColVal(1, i + 1));
      ASSERT_TRUE(db->Update()) << key;
      db->CloseRecordset();
    }
  }

  // Opening already stands on the first row, so the loop starts from IsEOF; a MoveNext before the
  // first read would lose a key. A query that does not open gives an empty list, as an empty table
  // does.
  std::vector<std::string> Keys(const std::string &table)
  {
    std::vector<std::string> keys;
    if (db->OpenRecordset("SELECT Ref FROM " + Q(table) + " ORDER BY Ref"))
      for (bool row = !db->IsEOF(); row; row = db->MoveNext())
        keys.push_back(db->GetColVal(0));
    db->CloseRecordset();
    return keys;
  }

  // Writes `blob` under `ref` in a library table with AddNew or Edit, as the library code does.
  bool Store(const std::string &table, const std::string &ref, cBlob &blob)
  {
    if (!db->OpenRecordset("SELECT Ref, Data3D FROM " + Q(table) + " WHERE Ref = ?", {ref}))
      return false;
    // MoveFirst succeeds only if the key has a row already, which is then edited; otherwise a row
    // is added. A second Store under the same key therefore replaces the value.
    const bool started = db->MoveFirst() ? db->Edit() : db->AddNew();
    // The chain stops at the first call that fails, so Update never runs on a half-filled buffer,
    // while the record set is closed either way.
    const bool ok = started && db->PutColVal(0, ref.c_str()) && db->PutColVal(1, blob) && db->Update();
    db->CloseRecordset();
    return ok;
  }

  // The result is empty-handed when the key has no row: blob is then returned as it was
  // constructed.
  std::vector<unsigned char> Load(const std::string &table, const std::string &ref)
  {
    cMemBlob blob;
    if (db->OpenRecordset("SELECT Ref, Data3D FROM " + Q(table) + " WHERE Ref = ?", {ref}) && db->MoveFirst())
      db->GetColVal(1, blob);
    db->CloseRecordset();
    return blob.Bytes();
  }

  // gtest builds a new fixture object for each test, so this connection ends with its test.
  std::unique_ptr<cDB> db;
};

TYPED_TEST_SUITE_P(DbContract);

TYPED_TEST_P(DbContract, QueryWithoutRowsIsOpenAndAtItsEnd)
{
  this->MakeValueTable();
  ASSERT_TRUE(this->db->OpenRecordset("SELECT K, I FROM " + this->Q("VALS")));
  // A query without rows differs from a failed one: it is open and at its end at once, and every
  // move returns false.
  EXPECT_TRUE(this->db->IsOpen());
  EXPECT_TRUE(this->db->IsEOF());
  EXPECT_FALSE(this->db->MoveFirst());
  EXPECT_FALSE(this->db->MoveNext());
  EXPECT_FALSE(this->db->MoveLast());
  if (TypeParam::CountsRows()) {
    EXPECT_EQ(this->db->GetRecordCount(), 0);
  }
  // The column count comes from the query and not from its rows, so it is 2 here and drops to 0 on
  // closing.
  EXPECT_EQ(this->db->GetColCount(), 2);
  this->db->CloseRecordset();
  EXPECT_FALSE(this->db->IsOpen());
  EXPECT_EQ(this->db->GetColCount(), 0);
  // An unknown table has to show as a failed open, not as an empty result.
  EXPECT_FALSE(this->db->OpenRecordset("SELECT nothing FROM " + this->Q("NO_SUCH_TABLE")));
}

TYPED_TEST_P(DbContract, MovesStandOnTheRowsTheyName)
{
  this->InsertThreeRows();
  cDB &db = *this->db;
  ASSERT_TRUE(db.OpenRecordset("SELECT K, I FROM " + this->Q("VALS") + " ORDER BY K"));
  EXPECT_EQ(db.GetColVal(0), "A");
  EXPECT_TRUE(db.MoveNext());
  EXPECT_EQ(db.GetColVal(0), "B");
  EXPECT_TRUE(db.MoveLast());
  EXPECT_EQ(db.GetColVal(0), "C");
  // Stepping past "C" fails and leaves the record set at its end. MoveFirst must still lead back
  // to "A", so a provider has to be able to return to rows it has passed.
  EXPECT_FALSE(db.MoveNext());
  EXPECT_TRUE(db.IsEOF());
  EXPECT_TRUE(db.MoveFirst());
  EXPECT_FALSE(db.IsEOF());
  EXPECT_EQ(db.GetColVal(0), "A");
  if (TypeParam::CountsRows()) {
    EXPECT_EQ(db.GetRecordCount(), 3);
  }
  // The lookup ignores case: the query says I, the caller asks for "i", and both mean column 1. An
  // unknown name gives -1, which is no valid column number.
  EXPECT_EQ(db.GetColNum("i"), 1);
  EXPECT_EQ(db.GetColNum("missing"), -1);
  // The column names are not quoted in the SQL, and some databases fold such names to lower case.
  EXPECT_TRUE(db.GetColName(0) == "K" || db.GetColName(0) == "k");
  db.CloseRecordset();
}

// One value of each type written through the edit buffer and read back through every reader.
TYPED_TEST_P(DbContract, EveryValueTypeRoundTrips)
{
  this->MakeValueTable();
  cDB &db = *this->db;
  // Zero bytes stand at the start, in the middle and at the end, so code that took the value for a
  // C string would store nothing, and code that trimmed trailing zeros would return five bytes
  // instead of nine.
  const std::vector<unsigned char> bytes = {0, 1, 2, 0, 255, 0, 0, 0, 0};
  ASSERT_TRUE(db.OpenRecordset("SELECT K, I, D, S, B FROM " + this->Q("VALS")));
  ASSERT_TRUE(db.AddNew());
  EXPECT_TRUE(db.PutColVal(0, "ROW"));
  EXPECT_TRUE(db.PutColVal(1, -123456));
  EXPECT_TRUE(db.PutColVal(2, 2.5));
  EXPECT_TRUE(db.PutColVal(3, "caf\xC3\xA9 'quoted' \"text\""));
  EXPECT_TRUE(db.PutColVal(4, bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(db.Update());
  // Only K is put, so the other columns must become null. Values left in the edit buffer from
  // "ROW" would turn up in this row.
  ASSERT_TRUE(db.AddNew());
  EXPECT_TRUE(db.PutColVal(0, "NULLS"));
  ASSERT_TRUE(db.Update());
  db.CloseRecordset();

  struct Case {
    const char *key;
    int column;
    int asInt;
    double asDouble;
    std::string asText;
    bool isNull;
  };
  // Reading 2.5 as an integer drops the fraction and gives 2. The empty text in that row means
  // that its full text is not compared, because its format may vary; in the "NULLS" rows an empty
  // text is really expected.
  const std::vector<Case> cases = {
      {"ROW", 1, -123456, -123456.0, "-123456", false},
      {"ROW", 2, 2, 2.5, "", false},
      {"ROW", 3, 0, 0.0, "caf\xC3\xA9 'quoted' \"text\"", false},
      {"NULLS", 1, 0, 0.0, "", true},
      {"NULLS", 2, 0, 0.0, "", true},
      {"NULLS", 3, 0, 0.0, "", true},
      {"NULLS", 4, 0, 0.0, "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " column " + std::to_string(c.column));
    ASSERT_TRUE(db.OpenRecordset("SELECT K, I, D, S, B FROM " + this->Q("VALS") + " WHERE K = ?", {c.key}));
    ASSERT_FALSE(db.IsEOF());
    EXPECT_EQ(db.IsColValNull(c.column), c.isNull);
    // 99 is not an expected value, so a reader that returns true without writing its target is
    // noticed. A null must write 0.
    int i = 99;
    double d = 99;
    float f = 99;
    EXPECT_TRUE(db.GetColVal(c.column, i));
    EXPECT_TRUE(db.GetColVal(c.column, d));
    EXPECT_TRUE(db.GetColVal(c.column, f));
    // What number a text turns into is left to the provider; for column 3 the calls only have to
    // succeed.
    if (c.column != 3) {
      EXPECT_EQ(i, c.asInt);
      EXPECT_DOUBLE_EQ(d, c.asDouble);
      EXPECT_FLOAT_EQ(f, static_cast<float>(c.asDouble));
    }
    if (!c.asText.empty() || c.isNull) {
      EXPECT_EQ(db.GetColVal(c.column), c.asText);
    }
    // Room for four bytes and the terminator: -123456 becomes "-123". The cut counts bytes and not
    // characters, so the text of "ROW" ends after the first of the two bytes of its accented
    // letter.
    char small[5];
    EXPECT_TRUE(db.GetColVal(c.column, small, sizeof small));
    // Cut and terminated; a double may be written with two decimals ("2.50").
    if (c.column == 2 && !c.isNull)
      EXPECT_EQ(std::string(small).substr(0, 3), "2.5");
    else
      EXPECT_EQ(std::string(small), db.GetColVal(c.column).substr(0, 4));
    db.CloseRecordset();
  }

  ASSERT_TRUE(db.OpenRecordset("SELECT K, B FROM " + this->Q("VALS") + " WHERE K = ?", {"ROW"}));
  cMemBlob blob;
  ASSERT_TRUE(db.GetColVal(1, blob));
  EXPECT_EQ(blob.Bytes(), bytes);
  db.CloseRecordset();
}

// Library values: an element record of n bytes and its four zero bytes come back byte for byte.
TYPED_TEST_P(DbContract, LibraryBlobsOfEverySizeRoundTrip)
{
  cDB &db = *this->db;
  ASSERT_TRUE(db.CreateLibTable("LIB", true));
  // With the four zero bytes the stored values are 5, 8, 259, 4100 and 300004 bytes long. Long
  // ones matter because a driver may hand over a value in pieces.
  for (size_t n : {size_t(1), size_t(4), size_t(255), size_t(4096), size_t(300000)}) {
    SCOPED_TRACE(n);
    // The pattern starts 7, 138, 13 and repeats only after 256 bytes, so a lost or doubled byte
    // shifts the rest and shows in the comparison.
    std::vector<unsigned char> bytes(n + 4, 0);
    for (size_t i = 0; i < n; ++i)
      bytes[i] = static_cast<unsigned char>((i * 131 + 7) & 0xFF);
    cMemBlob blob;
    ASSERT_TRUE(blob.Set(bytes.data(), static_cast<uint32_t>(bytes.size())));
    const std::string ref = "OBJ" + std::to_string(n);
    ASSERT_TRUE(this->Store("LIB", ref, blob));
    EXPECT_EQ(this->Load("LIB", ref), bytes);
  }
  // Replacing keeps one row per key.
  cMemBlob other;
  // As long as the first value of "OBJ1" (1 + 4 bytes) but starting with 9 instead of 7, so the
  // new content itself has to arrive. The five sizes above made five keys, and the count must stay
  // there.
  const unsigned char tiny[] = {9, 0, 0, 0, 0};
  other.Set(tiny, sizeof tiny);
  ASSERT_TRUE(this->Store("LIB", "OBJ1", other));
  EXPECT_EQ(this->Load("LIB", "OBJ1"), std::vector<unsigned char>(tiny, tiny + sizeof tiny));
  EXPECT_EQ(this->Keys("LIB").size(), 5u);
}

TYPED_TEST_P(DbContract, EditBufferRefusesMisuse)
{
  this->InsertThreeRows();
  cDB &db = *this->db;
  ASSERT_TRUE(db.OpenRecordset("SELECT K, I FROM " + this->Q("VALS") + " ORDER BY K"));
  EXPECT_FALSE(db.PutColVal(0, "X")); // no AddNew or Edit yet
  ASSERT_TRUE(db.AddNew());
  EXPECT_FALSE(db.PutColVal(2, 5)); // column number equal to the column count
  EXPECT_FALSE(db.PutColVal(-1, 5));
  EXPECT_TRUE(db.PutColVal(0, "A")); // the primary key exists already
  // The buffer only collects values, so the duplicate key is accepted by PutColVal and refused
  // when Update writes the row.
  EXPECT_FALSE(db.Update());
  db.CloseRecordset();

  // Edit on a record set at its end writes nothing.
  ASSERT_TRUE(db.OpenRecordset("SELECT K, I FROM " + this->Q("VALS") + " WHERE K = ?", {"NONE"}));
  // The results of Edit and PutColVal are not checked: a provider may refuse at either step, as
  // long as Update reports failure.
  db.Edit();
  db.PutColVal(1, 7);
  EXPECT_FALSE(db.Update());
  db.CloseRecordset();
}

TYPED_TEST_P(DbContract, EditChangesOnlyTheCurrentRowAndDeleteRemovesIt)
{
  this->InsertThreeRows();
  cDB &db = *this->db;
  ASSERT_TRUE(db.OpenRecordset("SELECT K, I FROM " + this->Q("VALS") + " WHERE K = ?", {"B"}));
  ASSERT_TRUE(db.Edit());
  ASSERT_TRUE(db.PutColVal(1, 20));
  ASSERT_TRUE(db.Update());
  db.CloseRecordset();
  std::vector<int> values;
  ASSERT_TRUE(db.OpenRecordset("SELECT K, I FROM " + this->Q("VALS") + " ORDER BY K"));
  for (bool row = !db.IsEOF(); row; row = db.MoveNext()) {
    int v = 0;
    db.GetColVal(1, v);
    values.push_back(v);
  }
  db.CloseRecordset();
  // 20 in the middle shows that the edit reached "B" and left the rows on both sides alone.
  EXPECT_EQ(values, (std::vector<int>{1, 20, 3}));

  ASSERT_TRUE(db.OpenRecordset("SELECT K, I FROM " + this->Q("VALS") + " WHERE K = ?", {"A"}));
  // Delete acts on the current row at once, without an Update.
  EXPECT_TRUE(db.Delete());
  db.CloseRecordset();
  ASSERT_TRUE(db.OpenRecordset("SELECT K FROM " + this->Q("VALS") + " ORDER BY K"));
  if (TypeParam::CountsRows()) {
    EXPECT_EQ(db.GetRecordCount(), 2);
  }
  EXPECT_EQ(db.GetColVal(0), "B");
  db.CloseRecordset();
  ASSERT_TRUE(db.OpenRecordset("SELECT K FROM " + this->Q("VALS") + " WHERE K = ?", {"A"}));
  EXPECT_FALSE(db.Delete()); // no current row
  db.CloseRecordset();
}

// Library names holding quote characters of every dialect, statement separators and comment marks
// name exactly their table and run nothing else.
TYPED_TEST_P(DbContract, HostileLibraryNamesNameExactlyTheirTable)
{
  cDB &db = *this->db;
  // This table gives a DROP hidden in one of the names something to destroy; the last check of the
  // test is that it still has its design.
  ASSERT_TRUE(db.CreateLibTable("victim", true));
  const std::vector<std::string> names = {
      "plain",       "quote\"d",         "it's",          "bra]cket",   "[brackets]",
      "back`quote",  "semi; DROP TABLE victim; --", "dash--dash", "x\" ; DROP TABLE \"victim", "caf\xC3\xA9",
  };
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(db.CreateLibTable(name, true));
    EXPECT_EQ(db.CheckTableDesign(name), 2);
    cMemBlob blob;
    const std::string payload = "payload of " + name;
    blob.Set(payload.data(), static_cast<uint32_t>(payload.size()));
    // The key carries both kinds of quotes and a comment mark as well, so the parameter values are
    // tested together with the table names.
    const std::string ref = "REF'\"; --" + name.substr(0, 3); // whole characters: a server may refuse broken UTF-8
    ASSERT_TRUE(this->Store(name, ref, blob));
    std::vector<unsigned char> back = this->Load(name, ref);
    EXPECT_EQ(std::string(back.begin(), back.end()), payload);
  }
  std::set<std::string> listed;
  // Ten names and "victim" make 11. The set would hide a table reported twice, but the returned
  // count does not.
  EXPECT_EQ(db.SendTablesToCB([&](const std::string &n) { listed.insert(n); }, 2), int(names.size() + 1));
  for (const std::string &name : names)
    EXPECT_EQ(listed.count(name), 1u) << name;
  EXPECT_EQ(listed.count("victim"), 1u);
  EXPECT_EQ(db.CheckTableDesign("victim"), 2);
}

TYPED_TEST_P(DbContract, TableDesignCodesAndListingFilters)
{
  cDB &db = *this->db;
  ASSERT_TRUE(db.CreateLibTable("L3", true));
  ASSERT_TRUE(db.CreateLibTable("L2", false));
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE " + this->Q("BOTH") + " (Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data2D " +
                          TypeParam::BinaryType() + ", Data3D " + TypeParam::BinaryType() + ")"),
            0);
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE " + this->Q("NOREF") + " (Name VARCHAR(10), Data3D " +
                          TypeParam::BinaryType() + ")"),
            0);
  // The code adds 1 for Data2D and 2 for Data3D, so a table with both gives 3. Without a Ref
  // column it is 0, the same as for a missing table.
  EXPECT_EQ(db.CheckTableDesign("L3"), 2);
  EXPECT_EQ(db.CheckTableDesign("L2"), 1);
  EXPECT_EQ(db.CheckTableDesign("BOTH"), 3);
  EXPECT_EQ(db.CheckTableDesign("NOREF"), 0);
  EXPECT_EQ(db.CheckTableDesign("MISSING"), 0);
  auto list = [&](int filter) {
    std::set<std::string> names;
    db.SendTablesToCB([&](const std::string &n) { names.insert(n); }, filter);
    return names;
  };
  // A table is listed if its design code contains all bits of the filter: 2 admits "L3" (2) and
  // "BOTH" (3) but not "L2" (1). Filter 0 asks for nothing, so even "NOREF" appears.
  EXPECT_EQ(list(3), (std::set<std::string>{"BOTH"}));
  EXPECT_EQ(list(2), (std::set<std::string>{"BOTH", "L3"}));
  EXPECT_EQ(list(1), (std::set<std::string>{"BOTH", "L2"}));
  EXPECT_TRUE(list(0).count("NOREF"));
  std::string column;
  EXPECT_TRUE(db.GetThColumnName(1, "L3", column));
  EXPECT_EQ(column, "Data3D");
  // Number 2 lies past the last column of "L3", which has to be reported as false.
  EXPECT_FALSE(db.GetThColumnName(2, "L3", column));
}

// Keys of 24 to 30 characters (element names keep 30) are stored whole and stay distinct.
TYPED_TEST_P(DbContract, KeysOfUpToThirtyCharactersStayDistinct)
{
  cDB &db = *this->db;
  ASSERT_TRUE(db.CreateLibTable("LIB", true));
  // The keys share these 23 characters and differ only after them, from 23 + "1" (24 long) to 23 +
  // "7777777" (30 long). If a provider cut them to 23, Store would find the same row again and
  // fewer than seven keys would remain.
  const std::string stem(23, 'K');
  cMemBlob blob;
  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
  blob.Set(bytes, sizeof bytes);
  std::vector<std::string> refs;
  for (int extra = 1; extra <= 7; ++extra)
    refs.push_back(stem + std::string(size_t(extra), char('0' + extra)));
  for (const std::string &ref : refs)
    ASSERT_TRUE(this->Store("LIB", ref, blob)) << ref;
  std::vector<std::string> keys = this->Keys("LIB");
  // Keys returns the rows ordered by Ref, so the expected list has to be in ascending order too.
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(keys, refs);
}

TYPED_TEST_P(DbContract, RolledBackWritesLeaveNoTrace)
{
  cDB &db = *this->db;
  ASSERT_TRUE(db.CreateLibTable("LIB", true));
  cMemBlob blob;
  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
  blob.Set(bytes, sizeof bytes);
  ASSERT_TRUE(db.BeginTransaction());
  // Store opens and closes a record set inside the transaction. Closing it must not commit, or
  // "GONE" would survive the rollback.
  ASSERT_TRUE(this->Store("LIB", "GONE", blob));
  EXPECT_EQ(db.ChangedRows(), 1);
  ASSERT_TRUE(db.RollbackTransaction());
  EXPECT_TRUE(this->Keys("LIB").empty());
  // A second transaction on the same connection needs the first one to be fully ended by the
  // rollback.
  ASSERT_TRUE(db.BeginTransaction());
  ASSERT_TRUE(this->Store("LIB", "KEPT", blob));
  ASSERT_TRUE(db.CommitTransaction());
  EXPECT_EQ(this->Keys("LIB"), std::vector<std::string>{"KEPT"});
}

// A new TYPED_TEST_P has to be added to this list: gtest reports a defined test that is absent
// here as an error, and a listed name without a test does not compile.
REGISTER_TYPED_TEST_SUITE_P(DbContract, QueryWithoutRowsIsOpenAndAtItsEnd, MovesStandOnTheRowsTheyName,
                            EveryValueTypeRoundTrips, LibraryBlobsOfEverySizeRoundTrip, EditBufferRefusesMisuse,
                            EditChangesOnlyTheCurrentRowAndDeleteRemovesIt, HostileLibraryNamesNameExactlyTheirTable,
                            TableDesignCodesAndListingFilters, KeysOfUpToThirtyCharactersStayDistinct,
                            RolledBackWritesLeaveNoTrace);

} // namespace dbcontract

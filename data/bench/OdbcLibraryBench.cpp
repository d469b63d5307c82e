// Stores then loads library objects (1 to 64 KiB) through the library storage, once on the native
// SQLite provider and once through the ODBC provider on SQLite's ODBC driver, with the same data
// in a file each; prints both times and their ratio.
#include "DatabaseConnection.h"
#include "LibraryStorage.h"
#include "cDB_odbc.h"
#include "cDB_sqlite.h"
#include "cMemBlob.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Prepares one set of objects in memory and runs it through two providers in turn, each writing
// its own database file in a new temporary folder. The ODBC side needs its ini files and
// environment variables in place before it connects. Each run installs its provider as the current
// connection, because the store call takes no connection argument, and then puts the former one
// back.
constexpr const char *kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// Parallel lists: refs[i] is the key of data[i], so both must grow together.
struct Objects {
  std::vector<std::string> refs;
  std::vector<std::vector<unsigned char>> data;
};

Objects MakeObjects(int count)
{
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> size(1024, 64 * 1024);
  Objects objects;
  for (int i = 0; i < count; ++i) {
    objects.refs.push_back("OBJ" + std::to_string(i));
    // The loop below stops four bytes short, so a drawn size of 1024 gives 1028 bytes, of which
    // the last four stay zero.
    std::vector<unsigned char> bytes(static_cast<size_t>(size(random)) + 4, 0);
    for (size_t k = 0; k + 4 < bytes.size(); ++k)
      bytes[k] = static_cast<unsigned char>(random());
    objects.data.push_back(std::move(bytes));
  }
  return objects;
}

// Seconds to store every object, then to load every one back (checked).
double StoreThenLoad(cDB &db, const Objects &objects)
{
  cDB *previous = SetDatabaseConnection(&db);
  // Started before the table is made, so its creation counts in the time, as does comparing the
  // loaded bytes.
  const auto start = std::chrono::steady_clock::now();
  db.CreateLibTable("BENCH", true);
  for (size_t i = 0; i < objects.refs.size(); ++i) {
    cMemBlob blob;
    blob.Set(objects.data[i].data(), static_cast<uint32_t>(objects.data[i].size()));
    if (StoreLibraryObject(true, "BENCH", objects.refs[i], blob, false) != LibraryStoreResult::Stored) {
      std::fprintf(stderr, "storing %s failed\n", objects.refs[i].c_str());
      std::exit(1);
    }
  }
  const std::string select = "SELECT Ref, Data3D FROM " + db.QuoteIdentifier("BENCH") + " WHERE Ref = ?";
  for (size_t i = 0; i < objects.refs.size(); ++i) {
    cMemBlob blob;
    // Column 1 is Data3D, the second in the SELECT.
    if (!db.OpenRecordset(select, {objects.refs[i]}) || !db.GetColVal(1, blob) ||
        blob.Bytes() != objects.data[i]) {
      std::fprintf(stderr, "loading %s failed\n", objects.refs[i].c_str());
      std::exit(1);
    }
    db.CloseRecordset();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetDatabaseConnection(previous);
  return seconds;
}

} // namespace

int main(int argc, char **argv)
{
  // Text that is not a number gives 0, not 1000: then only the table creation is timed.
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (!std::filesystem::exists(kDriver)) {
    std::printf("SQLite's ODBC driver is not installed: no ODBC figure\n");
    return 0;
  }
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/mdlt-odbc-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  std::ofstream(folder / "odbcinst.ini") << "[SQLite3]\nDriver=" << kDriver << "\n";
  // Modelith5 must match the name cDB_odbc::Connect falls back to when no data source name is set.
  std::ofstream(folder / "odbc.ini") << "[Modelith5]\nDriver=SQLite3\nDatabase=" << (folder / "odbc.db3").string()
                                     << "\nTimeout=2000\n";
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);

  const Objects objects = MakeObjects(count);
  cDB_sqlite native((folder / "native.db3").string());
  if (!native.Connect())
    return 1;
  const double nativeSeconds = StoreThenLoad(native, objects);
  native.Disconnect();

  // Must precede Connect, which refuses provider 2; with 0, names get double quotes and the data
  // column is a BLOB.
  DatabaseProvider = 0; // the generic dialect of an ODBC source that is not a MySQL server
  cDB_odbc odbc;
  if (!odbc.Connect())
    return 1;
  const double odbcSeconds = StoreThenLoad(odbc, objects);
  odbc.Disconnect();
  std::filesystem::remove_all(folder);

  std::printf("%d library objects (1-64 KiB) stored then loaded: native SQLite %.2f s, ODBC on the SQLite driver "
              "%.2f s\n",
              count, nativeSeconds, odbcSeconds);
  // For example, 3.0 s over 2.0 s prints 1.50; the exit code stays 0 whatever the ratio.
  std::printf("ODBC over native store+load ratio %.2f (goal <= 1.5)\n", odbcSeconds / nativeSeconds);
  return 0;
}

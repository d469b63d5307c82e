// The settings store: typed values with exact sizes, names without case, atomic and shared file.
#include "SettingsStore.h"

#include "TraceCapture.h"
#include "Paths.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <random>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace mdlt {
namespace {

using testing::cTraceCapture;
using testing::MakeTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Returns the bare names of a folder's entries. They are sorted because directory_iterator gives
// them in no fixed order; the tests can then compare a whole folder with a fixed list, so one
// leftover temporary file is enough to fail.
std::vector<std::string> FolderListing(const fs::path &dir)
{
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Builds a byte string from numbers. The result knows its length, so zero bytes in the middle or
// at the end survive: Bytes({0x2a, 0, 0, 0}) has size 4.
std::string Bytes(std::initializer_list<int> list)
{
  std::string s;
  for (int b : list)
    s += static_cast<char>(b);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Round trips

struct RoundTrip {
  // Becomes part of the test name through the lambda at the instantiation, so labels must differ
  // from one another and hold no spaces.
  const char *label;
  SettingsType type;
  // A std::string and not a const char *, because some values contain zero bytes and their length
  // is part of what is tested.
  std::string bytes;
};
// GoogleTest finds this function by argument-dependent lookup and prints the label in its messages
// instead of a dump of the struct's memory.
void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.label; }

// The 256 byte values in rising order, starting with zero. The counter is an int because an 8-bit
// one could never reach 256 and the loop would not end.
std::string AllBytes()
{
  std::string s;
  for (int b = 0; b < 256; ++b)
    s += static_cast<char>(b);
  return s;
}

class SettingsRoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SettingsRoundTrips, KeepTypeAndEveryByte)
{
  const RoundTrip &c = GetParam();
  const fs::path file = MakeTempDir("roundtrip") / "settings.reg";
  {
    // The writer is destroyed at the end of this block, so the value can reach the reader only
    // through the file.
    cSettingsStore writer(file);
    ASSERT_TRUE(writer.Write("value", c.type, c.bytes));
  }
  cSettingsStore reader(file); // a fresh object reads the file itself
  const std::optional<cSettingsValue> v = reader.Read("value");
  // Fatal on failure, because the lines below dereference the optional. An empty value must also
  // pass here: it is a value with zero bytes, not a missing one.
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, c.type);
  // The size is checked apart from the bytes so that a lost final zero shows plainly: "abc" with
  // its zero must come back as 4 bytes, not 3.
  EXPECT_EQ(v->bytes.size(), c.bytes.size());
  EXPECT_EQ(v->bytes, c.bytes);
}

// The same bytes are tried as text and as binary because the file spells the two differently: text
// is quoted with escapes, binary is plain hex digits. Text that is not valid UTF-8 must come back
// unrepaired.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, SettingsRoundTrips,
    ::testing::Values(RoundTrip{"dword", SettingsType::Dword, Bytes({0x2a, 0, 0, 0x80})},
                      RoundTrip{"bool", SettingsType::Binary, Bytes({1})},
                      RoundTrip{"int", SettingsType::Binary, Bytes({0xff, 0xff, 0xff, 0xff})},
                      RoundTrip{"double", SettingsType::Binary, Bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
                      RoundTrip{"emptyBinary", SettingsType::Binary, ""},
                      RoundTrip{"emptyText", SettingsType::Sz, ""},
                      // the settings layer stores texts without their zero; others may keep it
                      RoundTrip{"text", SettingsType::Sz, "C:\\Plans\\house.320"},
                      RoundTrip{"textWithZero", SettingsType::Sz, std::string("abc\0", 4)},
                      RoundTrip{"accents", SettingsType::Sz, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
                      RoundTrip{"escapes", SettingsType::Sz, "q\"b\\s\n\r\t\x01\x7f end"},
                      RoundTrip{"notUtf8", SettingsType::Sz, "caf\xE9 \xC3 \xE2\x82"},
                      RoundTrip{"everyByteAsText", SettingsType::Sz, AllBytes()},
                      RoundTrip{"everyByteAsBinary", SettingsType::Binary, AllBytes()}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SettingsStore, KeepsALargeBinaryValue)
{
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  // 1 << 20 is 1,048,576 bytes. At two hex digits a byte, the value takes 2,097,152 digits in the
  // file.
  std::string big(1 << 20, '\0');
  for (char &c : big)
    c = static_cast<char>(random());
  const fs::path file = MakeTempDir("large") / "settings.reg";
  ASSERT_TRUE(cSettingsStore(file).Write("big", SettingsType::Binary, big));
  EXPECT_EQ(cSettingsStore(file).Read("big")->bytes, big);
}

TEST(SettingsStore, RefusesADwordThatIsNotFourBytes)
{
  const fs::path file = MakeTempDir("dword") / "settings.reg";
  cSettingsStore store(file);
  cTraceCapture diagnostics;
  EXPECT_FALSE(store.Write("d", SettingsType::Dword, "abc"));
  // A type number forced in by a cast is refused as well, so the store has to check the type
  // itself and not only the length of a dword.
  EXPECT_FALSE(store.Write("t", static_cast<SettingsType>(7), "abc"));
  // One line for each refused write. The refusal comes before the disk is touched, so neither the
  // file nor the key exists afterwards.
  EXPECT_EQ(diagnostics.Lines().size(), 2u);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(store.KeyExists());
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(SettingsStore, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
  const fs::path file = MakeTempDir("names") / "settings.reg";
  cSettingsStore store(file);
  ASSERT_TRUE(store.Write("Dlg.WINRECT", SettingsType::Binary, "1234"));
  ASSERT_TRUE(store.Write("recent_file[0]", SettingsType::Sz, "a.320"));
  // Replaces the bytes stored under "Dlg.WINRECT" and adds no second entry. The list below
  // therefore has three names for four writes, with the first spelling in its first place.
  ASSERT_TRUE(store.Write("DLG.winrect", SettingsType::Binary, "5678"));
  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, the "b" and "e" of "ber" would be read as part of \x9C.
  ASSERT_TRUE(store.Write("\xC3\x9C" "ber", SettingsType::Sz, "x")); // Über
  EXPECT_EQ(store.Read("dlg.WinRect")->bytes, "5678");
  // Ignoring case reaches beyond ASCII: the bytes C3 9C and C3 BC count as the same letter.
  EXPECT_TRUE(store.Read("\xC3\xBC" "BER")); // über
  // One letter short of a stored name: a prefix must not match.
  EXPECT_FALSE(store.Read("Dlg.WINREC"));
  const std::vector<std::string> expected{"Dlg.WINRECT", "recent_file[0]", "\xC3\x9C" "ber"};
  EXPECT_EQ(store.Names(), expected);
  // A fresh store gives the same spellings in the same order, so the file keeps both.
  EXPECT_EQ(cSettingsStore(file).Names(), expected);
}

TEST(SettingsStore, DeletesOnlyWhatIsThere)
{
  const fs::path file = MakeTempDir("delete") / "settings.reg";
  cSettingsStore store(file);
  ASSERT_TRUE(store.Write("recent_file[1]", SettingsType::Sz, "b.320"));
  ASSERT_TRUE(store.Write("keep", SettingsType::Binary, "k"));
  // Delete ignores case as Read does and answers true only if the value was there, so the second
  // call, with the original spelling, answers false.
  EXPECT_TRUE(store.Delete("RECENT_FILE[1]"));
  EXPECT_FALSE(store.Delete("recent_file[1]"));
  EXPECT_FALSE(store.Delete("never"));
  // A second store shows that the deletion reached the file and left the other value in it.
  cSettingsStore other(file);
  EXPECT_FALSE(other.Read("recent_file[1]"));
  EXPECT_EQ(other.Read("keep")->bytes, "k");
}

// A value written again as it is leaves the file alone (no new file, no sync): views write their
// settings back each time one closes. Another type or other bytes are written.
TEST(SettingsStore, WritesAnUnchangedValueOnlyOnce)
{
  const fs::path file = MakeTempDir("unchanged") / "settings.reg";
  cSettingsStore store(file);
  // Tells whether the file was replaced. A replacement is made as a new file beside the old one
  // and renamed over it, so its inode number differs from the one it replaces. Compare only with
  // the file just before: the number of an older, removed file may be used again.
  const auto inode = [&file] {
    struct stat st{};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
  };
  // The length is given explicitly; without it the string would end at its first zero and be
  // empty.
  ASSERT_TRUE(store.Write("DIM3D_FLAGS", SettingsType::Binary, std::string("\0\0\0\0", 4)));
  const auto first = inode();
  // Another spelling of the name with the same type and bytes still counts as unchanged, and the
  // answer is true although nothing is written.
  EXPECT_TRUE(store.Write("dim3d_flags", SettingsType::Binary, std::string("\0\0\0\0", 4)));
  EXPECT_EQ(inode(), first);
  // Only the type differs here, the four bytes are the same. A comparison of bytes alone would
  // skip this write and leave the value binary.
  ASSERT_TRUE(store.Write("DIM3D_FLAGS", SettingsType::Dword, std::string("\0\0\0\0", 4)));
  const auto second = inode();
  EXPECT_NE(second, first);
  EXPECT_EQ(cSettingsStore(file).Read("DIM3D_FLAGS")->type, SettingsType::Dword);
  ASSERT_TRUE(store.Write("DIM3D_FLAGS", SettingsType::Dword, std::string("\1\0\0\0", 4)));
  EXPECT_NE(inode(), second);
  EXPECT_EQ(cSettingsStore(file).Read("DIM3D_FLAGS")->bytes, std::string("\1\0\0\0", 4));
}

// ---------------------------------------------------------------------------------------------
// The file

TEST(SettingsStore, CreatesItsPrivateFolderAndFileOnTheFirstWrite)
{
  // Two folder levels are missing, so the first write has to create both "config" and "modelith".
  const fs::path dir = MakeTempDir("first") / "config" / "modelith";
  cSettingsStore store(dir / "settings.reg");
  EXPECT_FALSE(store.KeyExists());
  EXPECT_FALSE(store.Read("anything"));
  EXPECT_TRUE(store.Names().empty());
  EXPECT_FALSE(fs::exists(dir)); // reading creates nothing
  ASSERT_TRUE(store.Write("a", SettingsType::Binary, "1"));
  EXPECT_TRUE(store.KeyExists());
  // Mode 0700 for the folder and 0600 for the file: other users can neither list the settings nor
  // read them.
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir / "settings.reg").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Only the file and the writers' lock remain: no temporary file.
  EXPECT_EQ(FolderListing(dir), (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));
  const std::string text = ReadFileBytes(dir / "settings.reg");
  // rfind with position 0 can match only at the very start, so this tests that the text begins
  // with the header line.
  EXPECT_EQ(text.rfind("MODELITH SETTINGS 1\n", 0), 0u) << text;
  // The character "1" is byte 0x31, hence "binary:31".
  EXPECT_NE(text.find("\"a\" = binary:31\n"), std::string::npos) << text;
}

TEST(SettingsStore, ReadsAFileWrittenByHand)
{
  const fs::path file = MakeTempDir("hand") / "settings.reg";
  // Layout the store does not write itself but must accept, such as CR LF line ends, indentation
  // and no blanks around "=". The doubled backslashes put the characters \xC3\xA9 into the file as
  // an escape, which the reader turns into two bytes.
  WriteFileBytes(file, "MODELITH SETTINGS 1\r\n"
                       "# a comment\r\n"
                       "\r\n"
                       "  \"count\"=dword:2A\r\n"
                       "\"sqlite_file\" = sz:\"/data/m\\xC3\\xA9.db3\"   \r\n"
                       "\"empty\" = binary:\r\n"
                       "END\r\n"
                       "# trailing comment\n");
  cSettingsStore store(file);
  // The dword is read as a number, so fewer than eight digits are allowed, and is returned lowest
  // byte first: 2A gives 2a 00 00 00.
  EXPECT_EQ(store.Read("COUNT")->bytes, Bytes({0x2a, 0, 0, 0}));
  EXPECT_EQ(store.Read("count")->type, SettingsType::Dword);
  EXPECT_EQ(store.Read("sqlite_file")->bytes, "/data/m\xC3\xA9.db3");
  EXPECT_EQ(store.Read("empty")->bytes, "");
}

// Every step of the atomic write may fail: the answer is false, the old file stays whole and no
// temporary file is left behind. Only a failed folder sync leaves the new file in place.
class SettingsWriteFaults : public ::testing::TestWithParam<const char *> {};

TEST_P(SettingsWriteFaults, LeaveTheOldFileWhole)
{
  const std::string failing = GetParam();
  const fs::path dir = MakeTempDir("fault");
  const fs::path file = dir / "settings.reg";
  // Written by a store without the fault hook, so a whole file and its lock file exist before
  // anything fails.
  ASSERT_TRUE(cSettingsStore(file).Write("old", SettingsType::Sz, "kept"));
  const std::string before = ReadFileBytes(file);

  // The store calls this function with the name of each step, and an answer of true makes that
  // step fail.
  cSettingsStore store(file, [&](std::string_view step) { return step == failing; });
  cTraceCapture diagnostics;
  EXPECT_FALSE(store.Write("new", SettingsType::Sz, "value"));
  EXPECT_NE(diagnostics.Text().find(file.string()), std::string::npos) << diagnostics.Text();
  EXPECT_EQ(FolderListing(dir), (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));

  cSettingsStore reader(file);
  EXPECT_EQ(reader.Read("old")->bytes, "kept");
  // The folder is synced after the rename, so the new file is already in place when this step
  // fails. A false answer from Write therefore does not prove that the old value still stands.
  if (failing == "sync folder") {
    EXPECT_EQ(reader.Read("new")->bytes, "value");
    EXPECT_EQ(store.Read("new")->bytes, "value");
  } else {
    EXPECT_EQ(ReadFileBytes(file), before);
    // The store must not go on answering a value in memory that never reached the file.
    EXPECT_FALSE(store.Read("new"));
  }
}

// These strings must equal the step names the store passes to its hook. With a name that never
// matches, nothing would fail, Write would answer true and the test would break.
INSTANTIATE_TEST_SUITE_P(SettingsStore, SettingsWriteFaults,
                         ::testing::Values("create", "write", "sync", "rename", "sync folder"),
                         [](const auto &info) {
                           // Test names may not contain spaces, so "sync folder" is shown as
                           // "sync_folder"; the parameter itself stays unchanged.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A damaged file is moved aside whole, reported, and the store starts empty.
struct DamageCase {
  const char *label;
  const char *text;
};
void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.label; }

class SettingsDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SettingsDamage, IsKeptAsideWithADiagnostic)
{
  const fs::path dir = MakeTempDir("damaged");
  const fs::path file = dir / "settings.reg";
  WriteFileBytes(file, GetParam().text);
  cSettingsStore store(file);
  {
    // The capture starts after the store is built, so the report has to come from the first read
    // and not from the constructor.
    cTraceCapture diagnostics;
    EXPECT_FALSE(store.Read("a"));
    const std::string text = diagnostics.Text();
    EXPECT_NE(text.find("damaged file " + file.string()), std::string::npos) << text;
    EXPECT_NE(text.find("kept aside as " + file.string() + ".damaged-"), std::string::npos) << text;
  }
  // With the damaged file moved away, the store counts as one that was never written.
  EXPECT_FALSE(store.KeyExists());

  // The damaged bytes survive under the new name; writing again makes a sound file.
  std::vector<fs::path> aside;
  // The end of the new name is not fixed, so the file is looked for by its prefix.
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("settings.reg.damaged-", 0) == 0)
      aside.push_back(e.path());
  // Fatal on failure, because aside[0] is used below.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFileBytes(aside[0]), GetParam().text);
  ASSERT_TRUE(store.Write("a", SettingsType::Binary, "1"));
  EXPECT_EQ(cSettingsStore(file).Read("a")->bytes, "1");
  EXPECT_EQ(ReadFileBytes(aside[0]), GetParam().text);
}

// "cutShort" holds a sound value but no END line, which is how a truncated file is recognised.
// "oddHex" has three digits, not whole bytes; "longDword" has nine where four bytes take eight;
// "twice" repeats one name in another case. "newerVersion" is refused for its header alone.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, SettingsDamage,
    ::testing::Values(DamageCase{"garbage", "\x01\x02 not settings\n"}, DamageCase{"empty", ""},
                      DamageCase{"cutShort", "MODELITH SETTINGS 1\n\"a\" = binary:31\n"},
                      DamageCase{"oddHex", "MODELITH SETTINGS 1\n\"a\" = binary:313\nEND\n"},
                      DamageCase{"longDword", "MODELITH SETTINGS 1\n\"a\" = dword:123456789\nEND\n"},
                      DamageCase{"unknownType", "MODELITH SETTINGS 1\n\"a\" = qword:00\nEND\n"},
                      DamageCase{"openQuote", "MODELITH SETTINGS 1\n\"a\" = sz:\"abc\nEND\n"},
                      DamageCase{"badEscape", "MODELITH SETTINGS 1\n\"a\" = sz:\"\\q\"\nEND\n"},
                      DamageCase{"twice", "MODELITH SETTINGS 1\n\"a\" = binary:31\n\"A\" = binary:32\nEND\n"},
                      DamageCase{"afterEnd", "MODELITH SETTINGS 1\nEND\n\"a\" = binary:31\n"},
                      DamageCase{"newerVersion", "MODELITH SETTINGS 2\nEND\n"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SettingsStore, NeverOverwritesAnEarlierDamagedFile)
{
  const fs::path dir = MakeTempDir("damaged2");
  const fs::path file = dir / "settings.reg";
  cSettingsStore store(file);
  cTraceCapture diagnostics;
  WriteFileBytes(file, "first damage");
  // Asking for the key also loads the file, and so moves it aside. The same store must then notice
  // the second file that appears at the old path.
  EXPECT_FALSE(store.KeyExists());
  WriteFileBytes(file, "second damage"); // within the same second: the name needs a suffix
  EXPECT_FALSE(store.KeyExists());
  std::vector<std::string> contents;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".damaged-") != std::string::npos)
      contents.push_back(ReadFileBytes(e.path()));
  // Sorted because neither the folder order nor the names show which file was damaged first.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST(SettingsStore, AFileItCannotReadIsNeverReplaced)
{
  const fs::path dir = MakeTempDir("unreadable");
  const fs::path file = dir / "settings.reg";
  fs::create_directory(file); // something that is not a settings file and cannot be moved aside as one
  WriteFileBytes(file / "inside", "x");
  cSettingsStore store(file);
  cTraceCapture diagnostics;
  // Unlike a damaged file, something that cannot be read still counts as existing. Treating it as
  // absent would let the next write start from an empty store.
  EXPECT_TRUE(store.KeyExists());
  EXPECT_FALSE(store.Write("a", SettingsType::Binary, "1"));
  EXPECT_FALSE(diagnostics.Lines().empty());
  EXPECT_EQ(ReadFileBytes(file / "inside"), "x");
}

TEST(SettingsStore, WritesThroughALinkedFile)
{
  const fs::path dir = MakeTempDir("linked");
  const fs::path real = MakeTempDir("dotfiles") / "modelith.reg";
  ASSERT_TRUE(cSettingsStore(real).Write("a", SettingsType::Binary, "1"));
  fs::create_symlink(real, dir / "settings.reg");
  cSettingsStore store(dir / "settings.reg");
  EXPECT_EQ(store.Read("a")->bytes, "1");
  ASSERT_TRUE(store.Write("b", SettingsType::Binary, "2"));
  // A rename onto the link's own path would put a plain file in its place. The link has to remain
  // and the new value has to arrive in the file it points to.
  EXPECT_TRUE(fs::is_symlink(dir / "settings.reg"));
  EXPECT_EQ(cSettingsStore(real).Read("b")->bytes, "2");
}

// ---------------------------------------------------------------------------------------------
// Sharing the file

TEST(SettingsStore, TwoStoresOnOneFileSeeEachOthersWrites)
{
  const fs::path file = MakeTempDir("shared") / "settings.reg";
  cSettingsStore a(file), b(file);
  ASSERT_TRUE(a.Write("x", SettingsType::Sz, "from a"));
  EXPECT_EQ(b.Read("X")->bytes, "from a");
  ASSERT_TRUE(b.Write("y", SettingsType::Sz, "from b"));
  EXPECT_EQ(a.Read("y")->bytes, "from b");
  // a writes after b without reading first: b's value is kept.
  ASSERT_TRUE(a.Write("z", SettingsType::Sz, "from a again"));
  // All three names are there, so a's last write was added to the file as b had left it and not to
  // what a had read earlier.
  EXPECT_EQ(cSettingsStore(file).Names(), (std::vector<std::string>{"x", "y", "z"}));
  ASSERT_TRUE(b.Delete("x"));
  EXPECT_FALSE(a.Read("x"));
}

TEST(SettingsStore, SeesAFileEditedInPlace)
{
  const fs::path file = MakeTempDir("inplace") / "settings.reg";
  cSettingsStore store(file);
  ASSERT_TRUE(store.Write("a", SettingsType::Binary, "1"));
  EXPECT_TRUE(store.Read("a"));
  {
    // The inode stays the same, so a store that watched only for a new inode would miss this
    // change. The block closes the stream, and so flushes the text, before the store reads again.
    std::ofstream out(file, std::ios::binary | std::ios::trunc); // same inode, as an editor may do
    out << "MODELITH SETTINGS 1\n\"b\" = binary:3232\nEND\n";
  }
  EXPECT_FALSE(store.Read("a"));
  EXPECT_EQ(store.Read("b")->bytes, "22");
}

TEST(SettingsStore, ConcurrentWritersLoseNoValue)
{
  // Two store objects lock the file like two processes would (flock is per open file).
  const fs::path file = MakeTempDir("concurrent") / "settings.reg";
  constexpr int kEach = 40;
  // Each thread has a store of its own and its own names, a0 to a39 and b0 to b39, so no write
  // replaces another's value. If one writer loaded the file and saved it after the other had
  // replaced it, a name would vanish and the count would fall below 80.
  auto writer = [&](char tag) {
    cSettingsStore store(file);
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(store.Write(std::string(1, tag) + std::to_string(i), SettingsType::Binary, std::string(1, tag)));
  };
  std::thread t1(writer, 'a'), t2(writer, 'b');
  t1.join();
  t2.join();
  EXPECT_EQ(cSettingsStore(file).Names().size(), 2u * kEach);
}

// A batch: the values written meanwhile are this store's at once and the file's in one
// replacement at its end, applied to the file as it is then.
TEST(SettingsStore, ABatchSavesItsValuesOnceWhenItEnds)
{
  const fs::path file = MakeTempDir("batch") / "settings.reg";
  int renames = 0;
  bool failRename = false;
  // Counts how often the file is about to be replaced, and makes that step fail once failRename is
  // set. Both variables are captured by reference because the test changes them later, and they
  // are declared first so that they outlive the store.
  cSettingsStore store(file, [&](std::string_view step) {
    if (step == "rename")
      ++renames;
    return step == "rename" && failRename;
  });
  cSettingsStore other(file);
  ASSERT_TRUE(store.Write("kept", SettingsType::Sz, "old"));
  ASSERT_TRUE(store.Write("gone", SettingsType::Sz, "x"));
  // Forgets the two writes above, which each replaced the file; from here on only the batch is
  // counted.
  renames = 0;
  {
    cSettingsBatch outer(store);
    {
      cSettingsBatch inner(store);
      EXPECT_TRUE(store.Write("WINRECT", SettingsType::Binary, "1234"));
      EXPECT_TRUE(store.Write("winrect", SettingsType::Binary, "5678")); // first spelling kept
      EXPECT_TRUE(store.Write("KEPT", SettingsType::Sz, "new"));
      EXPECT_TRUE(store.Delete("gone"));
      EXPECT_FALSE(store.Delete("gone")) << "already deleted in the batch";
      // Created and deleted inside the batch, so this name must never show up in the file.
      EXPECT_TRUE(store.Write("temp", SettingsType::Sz, "t"));
      EXPECT_TRUE(store.Delete("TEMP"));
      EXPECT_FALSE(store.Write("bad", SettingsType::Dword, "123")) << "refused at once, as outside a batch";
    }
    EXPECT_EQ(renames, 0) << "the inner batch ends inside the outer one";
    EXPECT_EQ(store.Read("WinRect")->bytes, "5678");
    EXPECT_EQ(store.Read("kept")->bytes, "new");
    EXPECT_FALSE(store.Read("gone"));
    EXPECT_FALSE(store.Read("temp"));
    // "KEPT" changed the value but not the spelling, and "WINRECT" follows as a new name.
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"kept", "WINRECT"}));
    // Nothing reached the file yet; a value another writer saves meanwhile is kept.
    EXPECT_FALSE(other.Read("WINRECT"));
    EXPECT_EQ(other.Read("gone")->bytes, "x");
    ASSERT_TRUE(other.Write("theirs", SettingsType::Sz, "t"));
    // A read during the batch still looks at the file, so another writer's value shows beside the
    // unsaved ones.
    EXPECT_EQ(store.Read("theirs")->bytes, "t");
  }
  EXPECT_EQ(renames, 1);
  cSettingsStore fresh(file);
  // "theirs" stands before "WINRECT" because the batch is applied to the file as it is at the end,
  // when "theirs" is already in it.
  EXPECT_EQ(fresh.Names(), (std::vector<std::string>{"kept", "theirs", "WINRECT"}));
  EXPECT_EQ(fresh.Read("WINRECT")->bytes, "5678");
  EXPECT_EQ(fresh.Read("kept")->bytes, "new");

  // A batch that cannot be saved leaves the file whole, and the store answers the file's values.
  const std::string before = ReadFileBytes(file);
  failRename = true;
  // The batch is opened and closed by hand here because the test needs the answer of EndBatch,
  // which a destructor cannot return.
  store.BeginBatch();
  // Inside a batch, true means only that the value was accepted; a failure to save shows up in
  // EndBatch.
  EXPECT_TRUE(store.Write("kept", SettingsType::Sz, "lost"));
  {
    cTraceCapture trace;
    EXPECT_FALSE(store.EndBatch());
  }
  EXPECT_EQ(ReadFileBytes(file), before);
  // The values of a failed batch are dropped, so "lost" is gone from memory too.
  EXPECT_EQ(store.Read("kept")->bytes, "new");
  // On a first run the batch makes the file, as a first write does.
  const fs::path first = MakeTempDir("batch-first") / "settings.reg";
  cSettingsStore empty(first);
  {
    cSettingsBatch batch(empty);
    ASSERT_TRUE(empty.Write("a", SettingsType::Binary, "1"));
    // A value still waiting in the batch is enough for the key to exist, although there is no file
    // yet.
    EXPECT_TRUE(empty.KeyExists());
    EXPECT_FALSE(fs::exists(first));
  }
  EXPECT_EQ(cSettingsStore(first).Read("a")->bytes, "1");
}

TEST(SettingsStore, DefaultStoreLivesInTheUserConfigurationFolder)
{
  EXPECT_EQ(DefaultSettingsStore().File(), UserConfigDir() / "settings.reg");
  // Two steps up from settings.reg: first the program's own folder, then the "config" folder that
  // holds it.
  EXPECT_EQ(DefaultSettingsStore().File().parent_path().parent_path(),
            testing::TestRoot() / "config"); // the test main's private folder, never the user's
}

} // namespace
} // namespace mdlt

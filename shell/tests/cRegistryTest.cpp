// cRegistry: typed values as raw bytes in the settings store.
#include "cRegistry.h"

#include "Paths.h"
#include "ProgramFolder.h"

#include "SettingsStore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Each test gets a store of its own, as on a first run.
class cRegistryTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The settings file sits in a temporary directory, so the tests do not touch the settings of
    // the person running them.
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("registry") / "settings.reg");
    Registry.UseStore(store.get());
  }
  // Registry holds a plain pointer into the fixture. It is detached here because the fixture's
  // unique_ptr frees the store right after TearDown.
  void TearDown() override { Registry.UseStore(nullptr); }
  // Writes straight to the store, past the RegWrite functions, so a test can plant any type and
  // length. A failed ASSERT_TRUE only leaves this helper; the test itself goes on.
  void Store(const char *name, mdlt::SettingsType type, std::string bytes)
  {
    ASSERT_TRUE(store->Write(name, type, bytes));
  }
  std::unique_ptr<mdlt::cSettingsStore> store;
};

TEST_F(cRegistryTest, FirstRunReadsNothingAndLeavesTargets)
{
  int i = 7;
  bool b = true;
  float f = 2.5f;
  std::string s = "kept";
  EXPECT_FALSE(RegReadBinary("x", &i, 4));
  EXPECT_FALSE(RegReadBool("x", b));
  EXPECT_FALSE(RegReadFloat("x", f));
  EXPECT_FALSE(RegReadStdString("x", s));
  EXPECT_EQ(RegValueSize("x"), 0); // the key cannot be opened yet
  // Failed reads leave the four targets as they were, so callers can preset a default and ignore
  // the result.
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(b);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(s, "kept");
  EXPECT_FALSE(Registry.Open(true));
  EXPECT_TRUE(RegWriteInt("first", 1)); // the first write creates the key
  // With the key present a missing value gives -1. The 0 above meant that the key did not open,
  // and 0 is also the size of an empty value.
  EXPECT_EQ(RegValueSize("x"), -1);
  EXPECT_EQ(Registry.Key(), nullptr); // never left open
}

TEST_F(cRegistryTest, ValuesAreTheProgramsOwnBytes)
{
  ASSERT_TRUE(RegWriteBool("b", true));
  ASSERT_TRUE(RegWriteInt("i", -2));
  ASSERT_TRUE(RegWriteDouble("d", 0.1));
  ASSERT_TRUE(RegWriteString("s", "abc"));
  // The bytes are the little-endian memory image: -2 is 0xFFFFFFFE, stored as FE FF FF FF, and the
  // double 0.1 is 0x3FB999999999999A, stored from 9A up to 3F.
  struct Case {
    const char *name;
    mdlt::SettingsType type;
    std::string bytes;
  } cases[] = {
      {"b", mdlt::SettingsType::Binary, std::string("\x01", 1)},
      {"i", mdlt::SettingsType::Binary, std::string("\xFE\xFF\xFF\xFF", 4)},
      {"d", mdlt::SettingsType::Binary, std::string("\x9A\x99\x99\x99\x99\x99\xB9\x3F", 8)},
      {"s", mdlt::SettingsType::Sz, "abc"}, // no terminating zero
  };
  for (const auto &c : cases) {
    auto value = store->Read(c.name);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(value->type, c.type) << c.name;
    EXPECT_EQ(value->bytes, c.bytes) << c.name;
  }
  float f = 0;
  // The value was written as an eight-byte double; the float reader takes it and narrows it to
  // 0.1f.
  EXPECT_TRUE(RegReadFloat("d", f));
  EXPECT_EQ(f, 0.1f);
}

// Raw reads: a shorter value replaces only the leading bytes, a longer one is not read, and the
// stored type does not matter.
TEST_F(cRegistryTest, ShorterValuesReplaceLeadingBytesLongerOnesFail)
{
  Store("one_byte", mdlt::SettingsType::Binary, std::string("\x05", 1));
  Store("dword", mdlt::SettingsType::Dword, std::string("\x2A\x00\x00\x00", 4));
  Store("text_as_int", mdlt::SettingsType::Sz, "AB");
  Store("eight", mdlt::SettingsType::Binary, std::string(8, '\x01'));
  // On a little-endian int the leading bytes are the low ones. One byte 05 turns 0x11223344 into
  // 0x11223305, and "AB" (41 42) replaces the low half, giving 0x11224241. Eight bytes exceed the
  // four asked for, so nothing is copied.
  struct Case {
    const char *name;
    uint32_t before;
    bool ok;
    uint32_t after;
  } cases[] = {
      {"one_byte", 0x11223344, true, 0x11223305}, // an int stored as 1 byte by an older build
      {"dword", 0xFFFFFFFF, true, 42},
      {"text_as_int", 0x11223344, true, 0x11224241},
      {"eight", 0x11223344, false, 0x11223344},
      {"missing", 0x11223344, false, 0x11223344},
  };
  for (const auto &c : cases) {
    uint32_t target = c.before;
    EXPECT_EQ(RegReadBinary(c.name, &target, 4), c.ok) << c.name;
    EXPECT_EQ(target, c.after) << c.name;
  }
  float f = 1.0f;
  Store("four", mdlt::SettingsType::Binary, std::string(4, '\0'));
  EXPECT_TRUE(RegReadFloat("four", f)); // the double's low half becomes zero
  // The same steps by hand: 1.0 is 0x3FF0000000000000, whose low four bytes are already zero, so
  // the result is still 1.0.
  double expected = 1.0;
  std::memset(&expected, 0, 4);
  EXPECT_EQ(f, static_cast<float>(expected));
}

TEST_F(cRegistryTest, ReadBoolNormalisesTheTargetEvenWhenMissing)
{
  Store("zero", mdlt::SettingsType::Binary, std::string("\x00", 1));
  Store("two", mdlt::SettingsType::Binary, std::string("\x02", 1));
  Store("empty", mdlt::SettingsType::Binary, "");
  Store("long", mdlt::SettingsType::Binary, std::string("\x00\x00", 2));
  // Any non-zero byte reads as true. An empty value succeeds yet keeps the old target, while two
  // bytes are too long for a bool and fail.
  struct Case {
    const char *name;
    bool before, ok, after;
  } cases[] = {
      {"zero", true, true, false}, {"two", false, true, true},     {"empty", true, true, true},
      {"long", true, false, true}, {"missing", true, false, true}, {"missing", false, false, false},
  };
  for (const auto &c : cases) {
    bool target = c.before;
    EXPECT_EQ(RegReadBool(c.name, target), c.ok) << c.name;
    EXPECT_EQ(target, c.after) << c.name;
  }
}

TEST_F(cRegistryTest, StringsUpToTheirLimit)
{
  ASSERT_TRUE(RegWriteString("five", "12345"));
  ASSERT_TRUE(RegWriteString("empty", ""));
  // The explicit length 5 keeps the bytes after the zero; a plain literal would be cut at "ab".
  Store("zero_inside", mdlt::SettingsType::Sz, std::string("ab\0cd", 5));
  std::string out = "old";
  EXPECT_TRUE(RegReadString("five", out, 5));
  EXPECT_EQ(out, "12345");
  out = "old";
  // The limit counts characters without a terminator: five fit into 5 but not into 4, and the
  // refused read returns no shortened text.
  EXPECT_FALSE(RegReadString("five", out, 4));
  EXPECT_EQ(out, "old");
  EXPECT_EQ(RegValueSize("empty"), 0);
  EXPECT_TRUE(RegReadStdString("empty", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(RegReadStdString("zero_inside", out));
  EXPECT_EQ(out, "ab");
  // Far longer than a typical fixed buffer, so the unlimited reader has to size its result from
  // the stored value.
  std::string big(100000, 'x');
  ASSERT_TRUE(RegWriteString("big", big));
  EXPECT_TRUE(RegReadStdString("big", out));
  EXPECT_EQ(out, big);
  EXPECT_TRUE(RegDeleteValue("big"));
  EXPECT_EQ(RegValueSize("big"), -1);
  EXPECT_FALSE(RegReadStdString("big", out));
}

TEST_F(cRegistryTest, DatabaseFileDefaultsToTheUserDataFolder)
{
  std::string file;
  GetDatabaseFile(file);
  EXPECT_EQ(file, (mdlt::UserDataDir() / "modelith.db3").string());
  EXPECT_TRUE(std::filesystem::is_directory(mdlt::UserDataDir()));
  // A stored path replaces the default and comes back exactly as written.
  ASSERT_TRUE(RegWriteString("sqlite_file", "/data/lib.db3"));
  GetDatabaseFile(file);
  EXPECT_EQ(file, "/data/lib.db3");
}

} // namespace

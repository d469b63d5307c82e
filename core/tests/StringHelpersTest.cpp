// Bounded copies, printf into text objects and the file-exists test.
#include "StringHelpers.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(StringHelpers, BoundedCopiesCutAndTerminate)
{
  char buffer[8];
  EXPECT_STREQ(StrCopyN(buffer, "short", sizeof buffer), "short");
  EXPECT_STREQ(StrCopyN(buffer, "exactly8", sizeof buffer), "exactly");
  EXPECT_EQ(StrCopyCount(buffer, "abcdefghij", 4), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(StrCopyCount(buffer, "ab", 4), 2u);
  // A cut never splits a UTF-8 character: "aé" is 3 bytes and does not fit 2.
  EXPECT_STREQ(StrCopyN(buffer, "aéb", 3), "a");
  char path[300];
  EXPECT_EQ(StrCopyPath(path, std::string(280, 'p').c_str()), 259u);
}

TEST(StringHelpers, FormatStdStringHandlesLongTexts)
{
  std::string text;
  EXPECT_TRUE(FormatStdString(text, "%d-%s", 12, "x"));
  EXPECT_EQ(text, "12-x");
  const std::string big(500, 'q');
  EXPECT_TRUE(FormatStdString(text, "<%s>", big.c_str()));
  EXPECT_EQ(text, "<" + big + ">");
}

TEST(StringHelpers, FileExistsIsTrueForFilesOnly)
{
  const auto dir = mdlt::testing::MakeTempDir("exists");
  const std::string file = (dir / "f.txt").string();
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.string()));
  EXPECT_FALSE(FileExists((dir / "missing").string()));
}

} // namespace

// CIniString: the in-memory INI text edited through CIni's slots.
#include "CIniString.h"

#include "MessageBox.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pins how CIniString splits text into lines, edits them by section and key, and gives the text
// back to its source. Tests open a short text, pick a section, make their calls and often compare
// the whole list of lines, so that an edit that strays into a neighbouring line shows. The last
// ones follow the modified flag through Commit and Flush into a string or a fixed buffer. Each
// test builds its own documents; the message box log is shared, so the test that reads it clears
// it first.
const char *const kAB = "[A]\nx=1\n[B]\ny=2";

std::vector<std::string> LinesOf(const char *text)
{
  CIniString doc;
  doc.Open(text);
  return doc.Lines();
}

// Open keeps what follows the last line end, so a text ending in CR LF gets a final empty line and
// an empty text is one empty line. LoadString gives no line in either place.
TEST(CIniString, LoadingSplitsLinesAsEachSourceDoes)
{
  EXPECT_EQ(LinesOf("[A]\r\nx=1\r\n"), (std::vector<std::string>{"[A]", "x=1", ""}));
  EXPECT_EQ(LinesOf("a=1\nok"), (std::vector<std::string>{"a=1", "ok"}));
  EXPECT_EQ(LinesOf(""), (std::vector<std::string>{""}));
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a=1\nok", {"a=1"}}, // a last part of two characters or less is dropped
      {"a=1\nyes", {"a=1", "yes"}},
      {"a=1\r\n", {"a=1"}},
      {"", {}},
  };
  for (const auto &c : cases) {
    // LoadString takes the address of a string that a later commit writes into, so the case's text
    // is copied first.
    std::string source = c.text;
    CIniString doc;
    doc.LoadString(&source);
    EXPECT_EQ(doc.Lines(), c.lines) << c.text;
  }
}

// The answer is the header with its brackets, and asking does not move the document: its section
// is still "A" afterwards. An empty section name starts the walk before the first header.
TEST(CIniString, NextSectionAnswersTheFollowingHeaderLine)
{
  CIniString doc;
  doc.Open(kAB);
  EXPECT_EQ(doc.Section(), "0"); // a fresh document's section
  EXPECT_EQ(doc.NextSection(), std::nullopt);
  doc.SetSection("A");
  EXPECT_EQ(doc.NextSection(), "[B]");
  EXPECT_EQ(doc.Section(), "A");
  doc.SetSection("B");
  EXPECT_EQ(doc.NextSection(), std::nullopt);
  doc.SetSection("");
  EXPECT_EQ(doc.NextSection(), "[A]");
}

// Each case edits the text "[A] x=1 [B] y=2" once and shows the lines after it.
struct EditCase {
  const char *what;
  const char *section, *key, *value;
  std::vector<std::string> lines;
};

class CIniStringEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(CIniStringEdit, ChangesTheLines)
{
  const EditCase &c = GetParam();
  CIniString doc;
  doc.Open(kAB);
  doc.SetSection(c.section);
  EXPECT_TRUE(doc.WritePrivateProfileString(c.key, c.value));
  EXPECT_EQ(doc.Lines(), c.lines);
}

// A new key goes directly under its header, not at the section's end. Section names ignore case,
// so "a" finds [A], but the key X is not x. A null value for a missing section changes nothing and
// still counts as success.
INSTANTIATE_TEST_SUITE_P(
    Cases, CIniStringEdit,
    ::testing::Values(EditCase{"new key at the top", "A", "z", "3", {"[A]", "z=3", "x=1", "[B]", "y=2"}},
                      EditCase{"replace", "a", "x", "9", {"[A]", "x=9", "[B]", "y=2"}},
                      EditCase{"delete key", "B", "y", nullptr, {"[A]", "x=1", "[B]"}},
                      EditCase{"delete section", "A", nullptr, nullptr, {"[B]", "y=2"}},
                      EditCase{"new section at the end", "C", "w", "4", {"[A]", "x=1", "[B]", "y=2", "[C]", "w=4"}},
                      EditCase{"null value in a missing section", "C", "w", nullptr, {"[A]", "x=1", "[B]", "y=2"}},
                      EditCase{"keys are case-sensitive", "A", "X", "5", {"[A]", "X=5", "x=1", "[B]", "y=2"}},
                      EditCase{"line breaks escaped", "B", "y", "a\r\nb", {"[A]", "x=1", "[B]", "y=a\\nb"}}),
    mdlt::testing::NameFromWhat{});

// Here the last of equal keys wins, the reverse of CIni, and text after the header's ']' does not
// hide the section.
TEST(CIniString, ReadsTheLastOfEqualKeysAndOnlyExactKeys)
{
  CIniString doc;
  doc.Open("[S] remark\nx=1\nx=2\ny = 3\nmulti=a\\nb\n[T]\nx=9");
  doc.SetSection("s");
  EXPECT_EQ(doc.GetProfileString("x", nullptr), "2");
  EXPECT_EQ(doc.LastOperationFlag(), 1);
  EXPECT_EQ(doc.GetProfileString("y", "none"), "none"); // blanks around '=' hide the key
  EXPECT_EQ(doc.LastOperationFlag(), 0);
  EXPECT_EQ(doc.GetProfileString("multi", nullptr), "a\r\nb");
  EXPECT_EQ(doc.GetProfileString("", "d"), "d");
  EXPECT_EQ(doc.NextEntry(""), "x");
  // Names are given as they stand before '=', so the blank in "y " stays, although that entry
  // cannot be read as "y".
  EXPECT_EQ(doc.NextEntry("x"), "y "); // after the last x
  EXPECT_EQ(doc.NextEntry("multi"), std::nullopt);
  EXPECT_EQ(doc.GetSectionText(), "x=1\nx=2\ny = 3\nmulti=a\\nb\n");
}

// The read still hands back the caller's default after the error box, where CIni gives an empty
// string. The refused write must not mark the document as modified.
TEST(CIniString, EmptySectionShowsTheErrorAndGivesTheDefault)
{
  mdlt::ClearMessageBoxLog();
  CIniString doc;
  doc.Open("x=1");
  doc.SetSection("");
  EXPECT_EQ(doc.GetProfileString("x", "d"), "d");
  EXPECT_FALSE(doc.WritePrivateProfileString("x", "2"));
  auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].request.text, "CIniString::GetProfileString - strSection Empty !");
  EXPECT_EQ(log[1].request.text, "CIniString::WritePrivateProfileString - strSection Empty !");
  EXPECT_FALSE(doc.Modified());
}

// Just the two headers trade names; the entries stay where they were, so x=1 now belongs to [B].
TEST(CIniString, SwapSectionsExchangesTheNames)
{
  CIniString doc;
  doc.Open(kAB);
  EXPECT_TRUE(doc.SwapSections("A", "B"));
  EXPECT_EQ(doc.Lines(), (std::vector<std::string>{"[B]", "x=1", "[A]", "y=2"}));
  EXPECT_FALSE(doc.SwapSections("A", "Z"));
}

// The old entries are replaced and the section moves to the end of the text, behind [B]. The empty
// entry leaves no line.
TEST(CIniString, WriteSectionTextAppendsAtMost1024Entries)
{
  CIniString doc;
  doc.Open(kAB);
  doc.SetSection("A");
  std::vector<std::string> entries = {"p=1", "q=2", ""};
  EXPECT_TRUE(doc.WriteSectionText(&entries));
  EXPECT_EQ(doc.Lines(), (std::vector<std::string>{"[B]", "y=2", "[A]", "p=1", "q=2"}));
  std::vector<std::string> many;
  for (int i = 0; i < 1100; ++i)
    many.push_back("k" + std::to_string(i) + "=1");
  EXPECT_TRUE(doc.WriteSectionText(&many));
  // Two lines of [B], the header [A] and the first 1024 of the 1100 entries.
  EXPECT_EQ(doc.Lines().size(), 2u + 1u + 1024u);
  EXPECT_EQ(doc.Lines().back(), "k1023=1");
  EXPECT_TRUE(doc.WriteSectionText(nullptr));
  EXPECT_EQ(doc.Lines(), (std::vector<std::string>{"[B]", "y=2"}));
}

// The limit counts characters, not bytes: 1024 times "é" is 2048 bytes in UTF-8, so the cut does
// not split a character.
TEST(CIniString, WrittenValuesHoldAtMost1024Characters)
{
  CIniString doc;
  doc.Open("[A]");
  doc.SetSection("A");
  std::string value;
  for (int i = 0; i < 1100; ++i)
    value += "é";
  doc.WritePrivateProfileString("k", value.c_str());
  EXPECT_EQ(doc.GetProfileString("k", nullptr), value.substr(0, 2048));
}

TEST(CIniString, FlushWritesBackOnceJoinedWithCrLf)
{
  std::string source = "[A]\nx=1\n[B]\ny=2";
  CIniString doc;
  doc.LoadString(&source);
  doc.SetSection("A");
  doc.WritePrivateProfileString("z", "3");
  EXPECT_TRUE(doc.Modified());
  EXPECT_TRUE(doc.Commit());
  EXPECT_EQ(source, "[A]\r\nz=3\r\nx=1\r\n[B]\r\ny=2");
  EXPECT_FALSE(doc.Modified());
  // With nothing modified, Flush must leave the source alone, even when someone else has changed
  // it since.
  source = "changed elsewhere";
  EXPECT_TRUE(doc.Flush()); // nothing modified: nothing written
  EXPECT_EQ(source, "changed elsewhere");

  std::string saved;
  doc.WritePrivateProfileString("x", nullptr);
  doc.SaveTo(saved);
  EXPECT_EQ(saved, "[A]\r\nz=3\r\n[B]\r\ny=2");
}

// The Windows program wrote the flushed text into the source buffer whatever its size.
TEST(CIniString, FlushRefusesABufferTooSmallForTheText)
{
  // The first edit needs 8 characters and a zero, 9 bytes of the 16. The second needs 26 and a
  // zero, so it cannot fit.
  char buffer[16];
  std::strcpy(buffer, "[A]\nx=1");
  char guard[8] = "GUARD";
  CIniString doc;
  doc.OpenBuffer(buffer, sizeof buffer);
  doc.SetSection("A");
  doc.WritePrivateProfileString("x", "2");
  EXPECT_TRUE(doc.Flush());
  EXPECT_STREQ(buffer, "[A]\r\nx=2");
  doc.WritePrivateProfileString("x", "a much longer value");
  EXPECT_FALSE(doc.Flush());
  // After a refusal the edit stays pending and the buffer keeps the last text that fitted.
  EXPECT_TRUE(doc.Modified());
  EXPECT_STREQ(buffer, "[A]\r\nx=2");
  EXPECT_STREQ(guard, "GUARD");

  CIniString own;
  own.Open("[A]");
  own.SetSection("A");
  own.WritePrivateProfileString("k", "v");
  own.Flush();
  EXPECT_EQ(own.Text(), "[A]\r\nk=v");
}

} // namespace

// CIni: profile semantics, escaped line ends, multi-field values, sections and entries.
#include "CIni.h"
#include "IniProfile.h"

#include "MessageBox.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using mdlt::testing::ReadFileBytes;
using mdlt::testing::WriteFileBytes;

// Drives CIni against a real file in a temporary folder. Tests either put exact bytes on disk and
// read them through CIni, or write through CIni and compare the file's bytes, which pins encoding,
// line ends and the lines an edit must leave alone. Errors appear as message boxes in a log that
// outlives a test, so the fixture clears it before each of its tests, and the texts gathered here
// are compared in the order shown.
std::vector<std::string> ShownErrors()
{
  std::vector<std::string> texts;
  for (const auto &record : mdlt::MessageBoxLog())
    texts.push_back(record.request.text);
  return texts;
}

class CIniTest : public ::testing::Test {
protected:
  // The file itself is not created here: tests that write first rely on CIni to make it, and one
  // checks that refused calls do not.
  void SetUp() override
  {
    mdlt::ClearMessageBoxLog();
    dir = mdlt::testing::MakeTempDir("cini");
    file = (dir / "tools.ini").string();
  }
  // Each call gives a separate object on the same file; the section need not exist yet.
  CIni Opened(const char *section = "S")
  {
    CIni ini(file.c_str());
    ini.SetSection(section);
    return ini;
  }
  fs::path dir;
  std::string file;
};

TEST_F(CIniTest, ReadsWithWindowsProfileRules)
{
  WriteFileBytes(file, "junk=before any section\r\n"
                       "[Colours]\r\n"
                       "  Red = 255  \r\n"
                       "quoted=\"a b\"\r\n"
                       "single='x'\r\n"
                       "half=\"open\r\n"
                       "red=second\r\n"
                       "bare\r\n"
                       ";remark=1\r\n"
                       "empty=\r\n"
                       "[colours]\r\n"
                       "green=1\r\n");
  // The second [colours] header does not add to the first, which is why "green" gives the default
  // below.
  CIni ini = Opened("COLOURS");
  EXPECT_EQ(ini.GetProfileString("RED", nullptr), "255"); // case-insensitive, first wins, trimmed
  EXPECT_EQ(ini.LastOperationFlag(), 1);
  EXPECT_EQ(ini.GetProfileString("quoted", nullptr), "a b");
  EXPECT_EQ(ini.GetProfileString("single", nullptr), "x");
  // Quotes come off only as a pair; a lone opening quote is part of the value.
  EXPECT_EQ(ini.GetProfileString("half", nullptr), "\"open");
  // Missing, empty and bare values give the default, with the flag 0.
  for (const char *key : {"missing", "empty", "bare", "green"}) {
    EXPECT_EQ(ini.GetProfileString(key, "dflt"), "dflt") << key;
    EXPECT_EQ(ini.LastOperationFlag(), 0) << key;
  }
  EXPECT_EQ(ini.GetProfileString("missing", nullptr), "");
  ini.SetSection("nowhere");
  EXPECT_EQ(ini.GetProfileString("red", "d"), "d");
}

// Section names are compared without their surrounding blanks, in the file and in the call: the
// menu bar's section "MENU " (trailing blank) is the header [MENU ] of the resource INI.
TEST_F(CIniTest, SectionNamesAreTrimmedOnBothSides)
{
  WriteFileBytes(file, "[MENU ]\r\n0=FILE\r\n[ Tools]\r\nx=1\r\n");
  CIni ini = Opened("MENU ");
  EXPECT_EQ(ini.GetProfileString("0", nullptr), "FILE");
  ini.SetSection("MENU");
  EXPECT_EQ(ini.GetProfileString("0", nullptr), "FILE");
  ini.SetSection(" tools ");
  EXPECT_EQ(ini.GetProfileString("x", nullptr), "1");
  EXPECT_TRUE(ini.WritePrivateProfileString("y", "2"));
  ini.SetSection("MENU ");
  EXPECT_TRUE(ini.WritePrivateProfileString("1", "EDIT"));
  // The blanks inside both headers survive the writes, since lookup ignores them and the header
  // lines are left as they were.
  EXPECT_EQ(ReadFileBytes(file), "[MENU ]\r\n0=FILE\r\n1=EDIT\r\n[ Tools]\r\nx=1\r\ny=2\r\n")
      << "the existing sections are written to, none is added";
}

// A replaced line keeps the key as the file spells it: writing "a" gives "A=10". A new key goes
// after the section's last entry but before the blank line that parts it from [T]; a new section
// goes to the end of the file. Untouched lines such as "b = 2" keep their blanks.
TEST_F(CIniTest, WritesInPlaceAndKeepsWhatItDidNotTouch)
{
  WriteFileBytes(file, "; settings of the tools\r\n[S]\r\nA=1\r\n; keep me\r\nb = 2\r\n\r\n[T]\r\nc=3\r\n");
  CIni ini = Opened();
  EXPECT_TRUE(ini.WritePrivateProfileString("a", "10"));
  EXPECT_TRUE(ini.WritePrivateProfileString("new", "n"));
  ini.SetSection("U");
  EXPECT_TRUE(ini.WritePrivateProfileString("d", "4"));
  EXPECT_EQ(ReadFileBytes(file), "; settings of the tools\r\n[S]\r\nA=10\r\n; keep me\r\nb = 2\r\nnew=n\r\n\r\n"
                                 "[T]\r\nc=3\r\n[U]\r\nd=4\r\n");
}

// Section and key are found without regard to case, so "s" and "X" reach [S] and x. A null key
// removes the header along with the remaining entries.
TEST_F(CIniTest, NullValueDeletesTheKeyAndNullKeyTheSection)
{
  CIni ini = Opened();
  ini.WritePrivateProfileString("x", "1");
  ini.WritePrivateProfileString("y", "2");
  ini.SetSection("Other");
  ini.WritePrivateProfileString("z", "3");
  ini.SetSection("s");
  EXPECT_TRUE(ini.WritePrivateProfileString("X", nullptr));
  EXPECT_EQ(ini.GetProfileString("x", "gone"), "gone");
  EXPECT_EQ(ini.GetProfileString("y", nullptr), "2");
  EXPECT_TRUE(ini.WritePrivateProfileString(nullptr, nullptr));
  EXPECT_EQ(ReadFileBytes(file), "[Other]\r\nz=3\r\n");
}

// Both orders of the pair, CR LF and LF CR, are stored as the same two characters and read back as
// CR LF, so the reversed order is not preserved.
TEST_F(CIniTest, LineBreaksAreStoredAsBackslashN)
{
  CIni ini = Opened();
  ini.WritePrivateProfileString("two", "a\r\nb");
  ini.WritePrivateProfileString("reversed", "a\n\rb");
  ini.WritePrivateProfileString("lone", "a\nb");
  EXPECT_NE(ReadFileBytes(file).find("two=a\\nb\r\n"), std::string::npos);
  EXPECT_EQ(ini.GetProfileString("two", nullptr), "a\r\nb");
  EXPECT_EQ(ini.GetProfileString("reversed", nullptr), "a\r\nb");
  EXPECT_EQ(ini.GetProfileString("lone", nullptr), "a"); // a lone LF is kept: the line ends there

  // With escaping off the pair reaches the file as a real line end, so the value reads back as "a"
  // and "b" becomes a line of its own.
  CIni raw = Opened("R");
  raw.SetNewlineEscaping(false);
  raw.WritePrivateProfileString("two", "a\r\nb");
  EXPECT_NE(ReadFileBytes(file).find("[R]\r\ntwo=a\r\nb\r\n"), std::string::npos);
  EXPECT_EQ(raw.GetProfileString("two", nullptr), "a");
}

// The longest value accepted is 1023 characters. One more is refused and the old value stays,
// whereas CIniString cuts what is too long.
TEST_F(CIniTest, ValuesLongerThanTheWindowsBufferAreRefusedNotCut)
{
  CIni ini = Opened();
  std::string longest(1023, 'v');
  EXPECT_TRUE(ini.WritePrivateProfileString("k", longest.c_str()));
  EXPECT_EQ(ini.GetProfileString("k", nullptr), longest);
  std::string tooLong(1024, 'w');
  EXPECT_FALSE(ini.WritePrivateProfileString("k", tooLong.c_str()));
  EXPECT_EQ(ini.GetProfileString("k", nullptr), longest);
  // Characters, not UTF-8 bytes, count: each is one byte in the file.
  std::string accents;
  for (int i = 0; i < 1023; ++i)
    accents += "é";
  EXPECT_TRUE(ini.WritePrivateProfileString("e", accents.c_str()));
  EXPECT_EQ(ini.GetProfileString("e", nullptr), accents);
  // The header takes 5 bytes with its line end; each entry takes 2 for key and '=', 1023 for the
  // value and 2 for the line end. In memory the accents take 2046 bytes as UTF-8.
  EXPECT_EQ(fs::file_size(file), 5 + (2 + 1023 + 2) + (2 + 1023 + 2));
}

TEST_F(CIniTest, TextIsWindows1252OnDisk)
{
  // In Windows-1252 the byte EA is "ê" and 80 is "€"; callers see both as UTF-8.
  WriteFileBytes(file, "[S]\r\nt=Fen\xEAtre \x80\r\n");
  CIni ini = Opened();
  EXPECT_EQ(ini.GetProfileString("t", nullptr), "Fenêtre €");
  ini.WritePrivateProfileString("u", "été");
  EXPECT_EQ(ReadFileBytes(file), "[S]\r\nt=Fen\xEAtre \x80\r\nu=\xE9t\xE9\r\n");
  // A file that starts with a UTF-8 byte-order mark stays UTF-8.
  WriteFileBytes(file, "\xEF\xBB\xBF[S]\r\nt=été\r\n");
  // The file was replaced while the object was in use, so Flush comes before the next read, which
  // must answer from the new bytes.
  ini.Flush();
  EXPECT_EQ(ini.GetProfileString("t", nullptr), "été");
  ini.WritePrivateProfileString("u", "ü");
  EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF[S]\r\nt=été\r\nu=ü\r\n");
}

// A read without a section or key gives an empty string, not the caller's default. Every refused
// call shows one box, and none of them creates the file.
TEST_F(CIniTest, EmptySectionOrKeyShowsTheErrorAndDoesNothing)
{
  CIni ini(file.c_str()); // no section yet
  EXPECT_EQ(ini.GetProfileString("k", "d"), "");
  EXPECT_FALSE(ini.WritePrivateProfileString("k", "v"));
  ini.SetSection("S");
  EXPECT_EQ(ini.GetProfileString("", "d"), "");
  EXPECT_FALSE(CIni().Open(""));
  EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"CIni::GetProfileString - section-or-entry Empty !",
                                                     "CIni::WritePrivateProfileString - strSection Empty !",
                                                     "CIni::GetProfileString - section-or-entry Empty !",
                                                     "CIni::Open - section empty"}));
  EXPECT_FALSE(fs::exists(file));
}

// A dot anywhere in the path counts, also one in a folder name, so "dir.d/tools" gets no
// extension. An object given a file name starts with an empty section, while a default one starts
// in "Settings".
TEST(CIniOpen, AppendsIniOnlyToNamesWithoutDot)
{
  struct Case {
    const char *given, *expected;
  } cases[] = {{"tools", "tools.INI"}, {"tools.cfg", "tools.cfg"}, {"dir.d/tools", "dir.d/tools"}};
  for (const auto &c : cases) {
    CIni ini(c.given);
    EXPECT_EQ(ini.FileName(), c.expected);
    EXPECT_EQ(ini.Section(), "");
  }
  CIni defaults;
  EXPECT_EQ(defaults.FileName(), "Modelith.INI");
  EXPECT_EQ(defaults.Section(), "Settings");
  defaults.SetSection(nullptr);
  EXPECT_EQ(defaults.Section(), "Settings");
}

TEST_F(CIniTest, ReadFillsTypedFieldsInOrder)
{
  CIni ini = Opened();
  ini.WritePrivateProfileString("rect", "10|20|300|200");
  int a = 0, b = 0, c = 0, d = 0;
  EXPECT_TRUE(ini.Read("rect", "%d|%d|%d|%d", &a, &b, &c, &d));
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{10, 20, 300, 200}));

  // Fields are split at the bars, so a text field may hold blanks; "%x" reads "ff" as 255.
  ini.WritePrivateProfileString("mixed", "1.5|name with blanks|7|ff");
  double x = 0;
  std::string name;
  unsigned u = 0, h = 0;
  EXPECT_TRUE(ini.Read("mixed", "%lf|%S|%u|%x", &x, &name, &u, &h));
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(name, "name with blanks");
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(h, 255u);
}

// Fields are stored as they are found, so a false answer does not mean that the targets are
// untouched: a and b are already set, c and d keep -1.
TEST_F(CIniTest, ReadOfTooFewFieldsShowsTheDataErrorAfterFillingThoseThere)
{
  CIni ini = Opened();
  ini.WritePrivateProfileString("rect", "10|20");
  int a = 0, b = 0, c = -1, d = -1;
  EXPECT_FALSE(ini.Read("rect", "%d|%d|%d|%d", &a, &b, &c, &d));
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(ini.LastOperationFlag(), 0);
  EXPECT_EQ(ShownErrors(),
            std::vector<std::string>{"ERROR INI DATA\r\nFILE: " + file + "\r\nSECTION: S\r\nENTRY: rect"});
  mdlt::ClearMessageBoxLog();
  // An entry that is missing altogether fails without a box; the data error is for entries that
  // exist but fall short.
  EXPECT_FALSE(ini.Read("missing", "%d", &a));
  EXPECT_TRUE(ShownErrors().empty());
}

// The Windows program copied a "%s" field into the caller's buffer whatever its length, and let
// any scanf item write through any pointer: a long field or a %s/%n/%c item overran memory.
TEST_F(CIniTest, ReadNeverWritesPastItsTargets)
{
  CIni ini = Opened();
  std::string big(1000, 'z');
  // The 1000 characters of "big" and its number stay below the limit of 1023, so both fields
  // arrive whole. "huge" goes straight into the file because a write of that length would be
  // refused.
  WriteFileBytes(file, "[S]\r\nbig=" + big + "|12\r\nhuge=" + std::string(5000, 'h') + "\r\n");
  std::string text;
  int n = 0;
  EXPECT_TRUE(ini.Read("big", "%s|%d", &text, &n));
  EXPECT_EQ(text, big);
  EXPECT_EQ(n, 12);
  EXPECT_TRUE(ini.Read("huge", "%s", &text));
  EXPECT_EQ(text, std::string(1023, 'h')); // values are read as the Windows program read them
  ini.WritePrivateProfileString("v", "abc|12|3");
  float f = 0;
  long l = 0;
  EXPECT_FALSE(ini.Read("v", "%d", &f)); // item and target disagree
  // Field widths, "%c", a skipped item and "%n" are all refused, even when a target of some kind
  // is supplied.
  EXPECT_FALSE(ini.Read("v", "%2s", &text));
  EXPECT_FALSE(ini.Read("v", "%c", &n));
  EXPECT_FALSE(ini.Read("v", "%*d%d", &n));
  EXPECT_FALSE(ini.Read("v", "%s|%n", &text, &n));
  // Three items for two targets fail, as a null target does below.
  EXPECT_FALSE(ini.Read("v", "%s|%d%d", &text, &n));
  EXPECT_TRUE(ini.Read("v", "%s|%ld|%f", &text, &l, &f));
  EXPECT_EQ(l, 12);
  EXPECT_EQ(f, 3.0f);
  int *none = nullptr;
  EXPECT_FALSE(ini.Read("v", "%s|%d", &text, none));
  EXPECT_FALSE(ini.Read("v", "%s|%d", &text)); // fewer targets than items
}

TEST_F(CIniTest, WriteJoinsItemsWithBars)
{
  CIni ini = Opened();
  // Blanks, commas and bars between items all come out as a single bar, so the layout of the
  // format does not reach the file.
  EXPECT_TRUE(ini.Write("pair", "%d, %d", 3, 4));
  EXPECT_EQ(ini.GetProfileString("pair", nullptr), "3|4");
  EXPECT_TRUE(ini.Write("mix", "%d %f|%s %x %g", -1, 0.25, std::string("t"), 255u, 1.5f));
  EXPECT_EQ(ini.GetProfileString("mix", nullptr), "-1|0.250000|t|ff|1.5");
  // An empty text therefore cannot be stored: the entry goes away and the read falls back to its
  // default.
  EXPECT_TRUE(ini.Write("text", "%s", ""));
  EXPECT_EQ(ini.GetProfileString("text", "deleted"), "deleted"); // an empty result deletes
  // An item that is not supported fails, as does a value that does not match its item.
  EXPECT_FALSE(ini.Write("bad", "%n", 1));
  EXPECT_FALSE(ini.Write("bad", "%d", "not a number"));
}

TEST_F(CIniTest, AtMost49FieldItems)
{
  CIni ini = Opened();
  // The format becomes "%d|%d|..." and the value "0|1|...|48", with 49 parts each.
  std::string items49, value49;
  for (int i = 0; i < 49; ++i) {
    items49 += i ? "|%d" : "%d";
    value49 += (i ? "|" : "") + std::to_string(i);
  }
  std::vector<IniWriteValue> values50;
  // The type is named so that the number is held as a long long and no conversion picks another
  // alternative.
  for (long long i = 0; i < 50; ++i)
    values50.emplace_back(std::in_place_type<long long>, i);
  std::vector<IniWriteValue> values(values50.begin(), values50.begin() + 49);
  EXPECT_TRUE(ini.WriteFields("k", items49.c_str(), values));
  EXPECT_EQ(ini.GetProfileString("k", nullptr), value49);
  // The targets point into this vector, so it is made at its full size of 50 and must not grow
  // afterwards.
  std::vector<int> ints(50, -1);
  std::vector<IniReadTarget> targets;
  for (int i = 0; i < 49; ++i)
    targets.push_back(&ints[i]);
  EXPECT_TRUE(ini.ReadFields("k", items49.c_str(), targets));
  // The last permitted field is filled too, which shows that the limit is not one short.
  EXPECT_EQ(ints[48], 48);

  mdlt::ClearMessageBoxLog();
  std::string items50 = items49 + "|%d";
  targets.push_back(&ints[49]);
  EXPECT_FALSE(ini.WriteFields("k", items50.c_str(), values50));
  EXPECT_FALSE(ini.ReadFields("k", items50.c_str(), targets));
  EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"CIni::Write(k, " + items50 + ", ...) too many or 0 arg",
                                                     "CIni::Read(k, " + items50 + ", ...) too many arg"}));
  // A format of nothing but separators holds no item and is refused.
  EXPECT_FALSE(ini.Write("k", " , |"));
}

// An empty or null name asks for the first key. The given key is matched without case and the
// answer keeps the file's spelling; remarks are skipped, but a bare line such as "third" counts as
// a key.
TEST_F(CIniTest, NextEntryWalksTheKeysOfTheSection)
{
  WriteFileBytes(file, "[S]\r\nfirst=1\r\n;remark\r\nSecond=2\r\nthird\r\n[T]\r\n");
  CIni ini = Opened();
  EXPECT_EQ(ini.NextEntry(""), "first");
  EXPECT_EQ(ini.NextEntry("FIRST"), "Second");
  EXPECT_EQ(ini.NextEntry("second"), "third");
  EXPECT_EQ(ini.NextEntry("third"), std::nullopt);
  EXPECT_EQ(ini.NextEntry("unknown"), std::nullopt);
  ini.SetSection("T");
  EXPECT_EQ(ini.NextEntry(nullptr), std::nullopt);
  // Entries are each ended by a zero, 8 + 9 + 6 = 23 bytes. The length is passed because a string
  // made from the literal alone would stop at the first zero.
  EXPECT_EQ(std::string(Opened().GetSectionText()), std::string("first=1\0Second=2\0third\0", 23));
}

// Unlike CIniString, the call moves the object to the section it answers, so repeated calls walk
// the file. After the last one the section is cleared, which ends the loop and leaves the object
// without a section.
TEST_F(CIniTest, NextSectionWalksEverySectionThenClears)
{
  std::string text;
  for (int i = 1; i <= 60; ++i) // more names than the Windows program's 256-byte list held
    text += "[Section number " + std::to_string(i) + "]\r\nk=v\r\n";
  WriteFileBytes(file, text);
  CIni ini(file.c_str());
  int count = 0;
  while (auto name = ini.NextSection()) {
    ++count;
    EXPECT_EQ(*name, "Section number " + std::to_string(count));
    EXPECT_EQ(ini.Section(), *name);
  }
  EXPECT_EQ(count, 60);
  EXPECT_EQ(ini.Section(), "");
  // Reads find a section whatever its case, but this walk does not, so the lower-case name has no
  // successor.
  ini.SetSection("section number 3"); // names are matched with their case
  EXPECT_EQ(ini.NextSection(), std::nullopt);
}

// The section keeps its place before [T], where CIniString would move it to the end. A null list
// removes it with its header.
TEST_F(CIniTest, WriteSectionTextReplacesTheSection)
{
  WriteFileBytes(file, "[S]\r\nold=1\r\n[T]\r\nt=1\r\n");
  CIni ini = Opened();
  std::vector<std::string> entries = {"a=1", "b=2"};
  EXPECT_TRUE(ini.WriteSectionText(&entries));
  EXPECT_EQ(ReadFileBytes(file), "[S]\r\na=1\r\nb=2\r\n[T]\r\nt=1\r\n");
  EXPECT_TRUE(ini.WriteSectionText(nullptr));
  EXPECT_EQ(ReadFileBytes(file), "[T]\r\nt=1\r\n");
  // [S] is already gone at this point, and the call answers false.
  EXPECT_FALSE(ini.SwapSections("S", "T"));
}

} // namespace

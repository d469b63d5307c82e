// The string codings of archives: byte layouts, limits and cuts, Windows-1252 on disk, staying in step.
#include "cArcFile.h"
#include "cMemArc.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(cMemArc &arc)
{
  return {arc.Data(), arc.Data() + arc.Size()};
}

// A text of `n` ASCII characters that are not all the same, so cuts show.
std::string Text(size_t n)
{
  std::string text(n, 'a');
  for (size_t i = 0; i < n; ++i)
    text[i] = char('a' + i % 26);
  return text;
}

struct LengthCase {
  size_t length;   // characters written
  uint32_t prefix; // bytes of the length prefix expected
  uint32_t stored; // characters expected on disk after the cut
};

class StringLengths : public ::testing::TestWithParam<std::tuple<bool, LengthCase>> {};

// WriteString / ReadLongText / ReadStdString over the lengths where the coding changes or cuts.
TEST_P(StringLengths, LongFormRoundTrips)
{
  const auto [inFile, c] = GetParam();
  const std::string text = Text(c.length);
  std::unique_ptr<cVirtualArc> arc;
  std::string path;
  if (inFile) {
    path = (mdlt::testing::MakeTempDir("len") / "s.bin").string();
    auto f = std::make_unique<cArcFile>();
    ASSERT_TRUE(f->Create(path));
    arc = std::move(f);
  } else {
    arc = std::make_unique<cMemArc>();
  }
  ASSERT_TRUE(arc->WriteString(text));
  ASSERT_TRUE(arc->WriteValue<int32_t>(0x12345678)); // the next field must stay in step
  ASSERT_TRUE(arc->WriteString(text));
  ASSERT_TRUE(arc->WriteValue<int32_t>(0x9abcdef0));
  EXPECT_EQ(arc->Tell(), 2 * (c.prefix + c.stored + 4));
  if (inFile) {
    ASSERT_TRUE(arc->Close());
    ASSERT_TRUE(arc->OpenRead(path));
  } else {
    arc->Seek(0, CVirtualFile::kSeekBegin);
  }
  std::string back;
  int32_t marker = 0;
  ASSERT_TRUE(arc->ReadLongText(back));
  EXPECT_EQ(back, text.substr(0, c.stored));
  ASSERT_TRUE(arc->ReadValue(marker));
  EXPECT_EQ(marker, 0x12345678);
  ASSERT_TRUE(arc->ReadStdString(back, 31));
  EXPECT_EQ(back, text.substr(0, std::min<size_t>(c.stored, 30)));
  ASSERT_TRUE(arc->ReadValue(marker));
  EXPECT_EQ(uint32_t(marker), 0x9abcdef0u);
  EXPECT_EQ(arc->Remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, StringLengths,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(LengthCase{0, 1, 0}, LengthCase{1, 1, 1}, LengthCase{254, 1, 254},
                                         LengthCase{255, 5, 255}, LengthCase{256, 5, 256}, LengthCase{61439, 5, 61439},
                                         LengthCase{61440, 5, 61440}, LengthCase{65535, 5, 65535},
                                         LengthCase{65536, 5, 65536}, LengthCase{70000, 5, 70000},
                                         LengthCase{3145726, 5, 3145726}, LengthCase{3145727, 5, 3145726},
                                         LengthCase{3200000, 5, 3145726})));

// WriteShortText / ReadShortText over the lengths where the coding changes or cuts.
TEST(ArchiveStrings, ShortFormRoundTrips)
{
  for (size_t length : {0, 1, 254, 255, 256, 61438, 61439, 61440, 65535, 65536, 70000}) {
    SCOPED_TRACE(length);
    cMemArc arc;
    const std::string text = Text(length);
    ASSERT_TRUE(arc.WriteShortText(text));
    ASSERT_TRUE(arc.WriteValue<uint8_t>(0x5A));
    const uint32_t stored = std::min<uint32_t>(uint32_t(length), cVirtualArc::kMaxShortText);
    const uint32_t prefix = stored < 255 ? 1 : 3;
    EXPECT_EQ(arc.Size(), prefix + stored + 1);
    arc.Seek(0, CVirtualFile::kSeekBegin);
    std::string back = "x";
    ASSERT_TRUE(arc.ReadShortText(back));
    EXPECT_EQ(back, text.substr(0, stored));
    uint8_t marker = 0;
    ASSERT_TRUE(arc.ReadValue(marker));
    EXPECT_EQ(marker, 0x5A);
  }
}

TEST(ArchiveStrings, LayoutsOfTheTwoFormsAtTheirBoundaries)
{
  cMemArc arc;
  arc.WriteString(Text(254));
  EXPECT_EQ(arc.Size(), 255u);
  EXPECT_EQ(arc.Data()[0], 254);

  cMemArc arc255;
  arc255.WriteString(Text(255));
  ASSERT_EQ(arc255.Size(), 1u + 4u + 255u);
  EXPECT_EQ(arc255.Data()[0], 255);
  uint32_t stored;
  std::memcpy(&stored, arc255.Data() + 1, 4);
  EXPECT_EQ(stored, 255u);

  cMemArc shortArc;
  shortArc.WriteShortText(Text(70000));
  ASSERT_EQ(shortArc.Size(), 1u + 2u + 61439u);
  uint16_t shortStored;
  std::memcpy(&shortStored, shortArc.Data() + 1, 2);
  EXPECT_EQ(shortStored, 61439u);
}

TEST(ArchiveStrings, NullAndEmptyWriteOneZeroByte)
{
  for (int form = 0; form < 4; ++form) {
    cMemArc arc;
    switch (form) {
    case 0:
      arc.WriteString(static_cast<const char *>(nullptr));
      break;
    case 1:
      arc.WriteString("");
      break;
    case 2:
      arc.WriteShortText(static_cast<const char *>(nullptr));
      break;
    case 3:
      arc.WriteShortText(std::string_view());
      break;
    }
    ASSERT_EQ(arc.Size(), 1u) << form;
    EXPECT_EQ(arc.Data()[0], 0) << form;
    arc.Seek(0, 0);
    std::string text = "old";
    EXPECT_TRUE(form < 2 ? arc.ReadLongText(text) : arc.ReadShortText(text));
    EXPECT_EQ(text, "");
    arc.Seek(0, 0);
    char buffer[8] = "old";
    EXPECT_TRUE(arc.ReadStringBuf(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
  }
}

TEST(ArchiveStrings, ReadStringBufKeepsNMinusOneAndSkipsTheRest)
{
  cMemArc arc;
  const std::string forty = Text(40);
  arc.WriteString(forty);
  arc.WriteValue<int32_t>(77);
  arc.Seek(0, 0);
  char name[31];
  ASSERT_TRUE(arc.ReadStringBuf(name, sizeof name));
  EXPECT_EQ(std::string(name), forty.substr(0, 30));
  int32_t next = 0;
  ASSERT_TRUE(arc.ReadValue(next));
  EXPECT_EQ(next, 77);
}

TEST(ArchiveStrings, AccentsAreWindows1252OnDiskAndUtf8InMemory)
{
  const std::string text = "Café crème – 5 € ÿ"; // é è – € ÿ: one disk byte each
  cMemArc arc;
  ASSERT_TRUE(arc.WriteString(text));
  const std::vector<uint8_t> disk = Bytes(arc);
  const std::vector<uint8_t> expected = {18,  'C', 'a',  'f', 0xE9, ' ', 'c',  'r', 0xE8, 'm',
                                         'e', ' ', 0x96, ' ', '5',  ' ', 0x80, ' ', 0xFF};
  EXPECT_EQ(disk, expected);
  arc.Seek(0, 0);
  std::string back;
  ASSERT_TRUE(arc.ReadLongText(back));
  EXPECT_EQ(back, text);

  // A buffer cut keeps whole characters: 4 disk characters "Café" need 5 UTF-8 bytes.
  arc.Seek(0, 0);
  char buffer[5];
  ASSERT_TRUE(arc.ReadStringBuf(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Caf");
  // The text object keeps n - 1 characters, whatever their UTF-8 size.
  arc.Seek(0, 0);
  ASSERT_TRUE(arc.ReadStdString(back, 5));
  EXPECT_EQ(back, "Café");
}

TEST(ArchiveStrings, LimitsCountDiskBytesNotUtf8Bytes)
{
  // 61,439 'é' are 122,878 UTF-8 bytes but exactly the short-text limit on disk: kept whole.
  std::string accents;
  for (int i = 0; i < 61439; ++i)
    accents += "é";
  cMemArc arc;
  ASSERT_TRUE(arc.WriteShortText(accents + "é"));
  EXPECT_EQ(arc.Size(), 3u + 61439u);
  arc.Seek(0, 0);
  std::string back;
  ASSERT_TRUE(arc.ReadShortText(back));
  EXPECT_EQ(back, accents);
}

// Regression: a stored length above the limit used to answer "no text" without consuming the
// bytes, so every later field was read out of step. Now the bytes are skipped and false says the
// record is bad.
TEST(ArchiveStrings, OverLongStoredLengthsFailButKeepTheStreamInStep)
{
  {
    cMemArc arc;
    arc.WriteValue<uint8_t>(255);
    arc.WriteValue<uint16_t>(61440);
    const std::string body(61440, 'x');
    arc.Write(body.data(), uint32_t(body.size()));
    arc.WriteValue<int32_t>(4242);
    arc.Seek(0, 0);
    std::string text;
    EXPECT_FALSE(arc.ReadShortText(text));
    EXPECT_EQ(text, "");
    int32_t next = 0;
    ASSERT_TRUE(arc.ReadValue(next));
    EXPECT_EQ(next, 4242);
  }
  {
    cMemArc arc;
    arc.WriteValue<uint8_t>(255);
    arc.WriteValue<uint32_t>(cVirtualArc::kMaxLongText + 1);
    const std::string body(cVirtualArc::kMaxLongText + 1, 'y');
    arc.Write(body.data(), uint32_t(body.size()));
    arc.WriteValue<int32_t>(4343);
    arc.Seek(0, 0);
    std::string text;
    EXPECT_FALSE(arc.ReadLongText(text));
    int32_t next = 0;
    ASSERT_TRUE(arc.ReadValue(next));
    EXPECT_EQ(next, 4343);
  }
}

// A damaged length far beyond the data fails at once: no allocation of its size, no reading on.
TEST(ArchiveStrings, HugeStoredLengthsFailWithoutAllocatingOrReading)
{
  const uint8_t record[] = {255, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'};
  for (int reader = 0; reader < 4; ++reader) {
    cMemArc arc(record, sizeof record);
    std::string text;
    char buffer[16];
    bool ok = true;
    switch (reader) {
    case 0:
      ok = arc.ReadLongText(text);
      break;
    case 1:
      ok = arc.ReadStdString(text);
      break;
    case 2:
      ok = arc.ReadStringBuf(buffer, sizeof buffer);
      break;
    case 3:
      ok = arc.ReadShortText(text);
      break; // reads 0xFFF0 as its uint16 length
    }
    EXPECT_FALSE(ok) << reader;
    EXPECT_LE(arc.Tell(), sizeof record);
  }
}

TEST(ArchiveStrings, PrintfWritesWholeTextsWithoutPrefixOrZero)
{
  cMemArc arc;
  const std::string k1024 = Text(1024);
  ASSERT_TRUE(arc.Printf("%s", k1024.c_str()));
  EXPECT_EQ(arc.Size(), 1024u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(arc.Data()), arc.Size()), k1024);

  cMemArc small;
  EXPECT_FALSE(small.Printf("%s", ""));
  EXPECT_EQ(small.Size(), 0u);
  ASSERT_TRUE(small.Printf("v %.2f é\r\n", 1.5));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(small.Data()), small.Size()), "v 1.50 \xE9\r\n");
}

TEST(ArchiveStrings, ReadBoolTakesAnyNonZeroByteAndKeepsTheFlagAtTheEnd)
{
  const uint8_t bytes[] = {0, 1, 0x80};
  cMemArc arc(bytes, sizeof bytes);
  bool flag = true;
  ASSERT_TRUE(arc.ReadBool(flag));
  EXPECT_FALSE(flag);
  ASSERT_TRUE(arc.ReadBool(flag));
  EXPECT_TRUE(flag);
  flag = false;
  ASSERT_TRUE(arc.ReadBool(flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(arc.ReadBool(flag));
  EXPECT_TRUE(flag);
}

} // namespace

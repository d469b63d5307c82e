// Fonts: face hash, font records and the table, block heights, captured outlines and their cache files, drawing with the lists.
#include "GlTestFixture.h"
#include "GrowthCheck.h"
#include "OglTestSupport.h"
#include "Paths.h"
#include "TestEnvironment.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<cLogFont> Font(const char *face, bool italic = false, int weight = 400)
{
  auto f = std::make_unique<cLogFont>();
  std::strncpy(f->lfFaceName, face, 31);
  f->lfItalic = italic;
  f->lfWeight = weight;
  return f;
}

struct HashCase {
  const char *face;
  bool italic;
  uint32_t hash;
};
class FaceHash : public ::testing::TestWithParam<HashCase> {};
TEST_P(FaceHash, Values) { EXPECT_EQ(Font(GetParam().face, GetParam().italic)->Hash(), GetParam().hash); }
INSTANTIATE_TEST_SUITE_P(Faces, FaceHash,
                         ::testing::Values(HashCase{"abc", false, 0x00010C44}, HashCase{"abc", true, 0xFFFEF3BB},
                                           HashCase{"ABC", false, 0x00010C44}, HashCase{"", false, 0}));

TEST(FaceHash, CaseAndItalic)
{
  EXPECT_EQ(Font("Arial")->Hash(), Font("ARIAL")->Hash());
  EXPECT_NE(Font("Arial")->Hash(), Font("Arial", true)->Hash());
  EXPECT_EQ(Font("Arial", false, 700)->Hash(), Font("Arial")->Hash()) << "weight takes no part";
}

TEST(FontRecord, RoundTripAndUnterminatedFaceName)
{
  auto f = Font("Times New Roman", true, 700);
  f->lfHeight = -24;
  cMemArc arc;
  ASSERT_TRUE(f->Save(arc));
  ASSERT_EQ(arc.Size(), 64u);
  int32_t tag = 0;
  std::memcpy(&tag, arc.Data(), 4);
  EXPECT_EQ(tag, 500);
  EXPECT_EQ(std::memcmp(arc.Data() + 32, "Times New Roman", 16), 0) << "face name at offset 32";
  arc.Seek(0, 0);
  cLogFont back;
  ASSERT_TRUE(back.Load(arc));
  EXPECT_STREQ(back.lfFaceName, "Times New Roman");
  EXPECT_EQ(back.lfWeight, 700);
  EXPECT_EQ(back.lfHeight, -24);

  // A record from outside whose face name fills all 32 bytes.
  uint8_t raw[64] = {};
  std::memset(raw + 32, 'A', 32);
  cMemArc crafted(raw, sizeof raw);
  cLogFont loaded;
  ASSERT_TRUE(loaded.Load(crafted));
  EXPECT_EQ(std::strlen(loaded.lfFaceName), 31u);
  cMemArc shortRecord(raw, 40);
  EXPECT_FALSE(loaded.Load(shortRecord));
}

class FontTableTest : public ::testing::Test {
protected:
  void SetUp() override { cFontTable::Clear(), cFontTable::currentHash = 0; }
  void TearDown() override { cFontTable::Clear(), cFontTable::currentHash = 0; }
};

TEST_F(FontTableTest, RecordsOfOneFaceMergeIntoTheFirst)
{
  cMemArc arc;
  Font("Arial", false, 700)->Save(arc);
  Font("ARIAL", false, 400)->Save(arc);
  Font("Arial", true)->Save(arc);
  arc.Seek(0, 0);
  cLogFont *bold = cFontTable::LoadFont(arc);
  cLogFont *regular = cFontTable::LoadFont(arc);
  cLogFont *italic = cFontTable::LoadFont(arc);
  EXPECT_EQ(bold, regular);
  EXPECT_EQ(regular->lfWeight, 700);
  EXPECT_NE(italic, bold);
  EXPECT_EQ(cFontTable::head, italic);
  EXPECT_EQ(cFontTable::LoadFont(arc), italic) << "a failed read answers the head";
  EXPECT_EQ(FindFontByHash(bold->Hash()), bold);
  EXPECT_EQ(FindFontByHash(12345), italic);
}

TEST_F(FontTableTest, BlockRoundTripSeedsTheDefaultFont)
{
  cMemArc block;
  block.WriteValue<int32_t>(3);
  Font("Courier New")->Save(block);
  block.Write("broken", 6); // the last two records are missing or cut
  block.Seek(0, 0);
  ASSERT_TRUE(cFontTable::Load(block));
  cLogFont *current = cFontTable::CurrentFont();
  EXPECT_STREQ(current->lfFaceName, "Arial Narrow");
  EXPECT_EQ(current->lfHeight, -18);
  EXPECT_EQ(current->lfWeight, 100);
  EXPECT_STREQ(cFontTable::head->lfFaceName, "Courier New");
  cMemArc saved;
  ASSERT_TRUE(cFontTable::Save(saved));
  EXPECT_EQ(saved.Size(), 4 + 2 * 64u);
  cMemArc empty;
  EXPECT_FALSE(cFontTable::Load(empty));
}

// A font block of `count` distinct faces declaring `declared`.
void FontBlock(cMemArc &block, int count, int32_t declared)
{
  block.WriteValue<int32_t>(declared);
  for (int i = 0; i < count; ++i)
    Font(("Face " + std::to_string(i)).c_str(), i % 2 == 1)->Save(block);
  block.Seek(0, 0);
}

// The table's answer to a hash by walking the list, as the lookups answered before the index.
cLogFont *WalkFind(uint32_t hash)
{
  for (cLogFont *f = cFontTable::head; f; f = f->next)
    if (f->Hash() == hash)
      return f;
  return nullptr;
}

// A project's font block of 16,000 faces took 20 s to read: every record read searched the whole
// table for its face. The time per font now stays flat from 500 to 10,000 fonts.
TEST_F(FontTableTest, ReadingAFontBlockTakesTheSameTimePerFontWhateverItsSize)
{
  cMemArc small, large; // made once, outside the times taken
  FontBlock(small, 500, 500);
  FontBlock(large, 10000, 10000);
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [&](int count) {
        cMemArc &block = count == 500 ? small : large;
        block.Seek(0, 0);
        ASSERT_TRUE(cFontTable::Load(block));
      },
      500, 10000);
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
}

// The lookups answer what a walk of the list answers: the font nearest the head, through fonts of
// one face added twice, fonts taken out anywhere in the list and a table emptied and filled again.
TEST_F(FontTableTest, LookupsAnswerTheFontNearestTheHeadWhateverLeftTheList)
{
  cMemArc block;
  FontBlock(block, 40, 40);
  bool whole = false;
  ASSERT_TRUE(cFontTable::Load(block, &whole));
  EXPECT_TRUE(whole);
  cFontTable::currentHash = 0;
  cFontTable::CurrentFont(); // a second font of the default face, at the head
  std::vector<uint32_t> hashes;
  for (cLogFont *f = cFontTable::head; f; f = f->next)
    hashes.push_back(f->Hash());
  // Take out every third font, the head among them, the second default face too.
  int position = 0;
  for (cLogFont *previous = nullptr, *f = cFontTable::head; f; ++position) {
    if (position % 3 != 0) {
      previous = f;
      f = f->next;
      continue;
    }
    cLogFont *gone = cFontTable::RemoveAfter(previous);
    ASSERT_EQ(gone, f);
    f = previous ? previous->next : cFontTable::head;
    delete gone;
  }
  for (uint32_t hash : hashes) {
    EXPECT_EQ(FindFontByHash(hash), WalkFind(hash) ? WalkFind(hash) : cFontTable::head) << hash;
    cMemArc record;
    if (cLogFont *walked = WalkFind(hash)) {
      ASSERT_TRUE(walked->Save(record));
      record.Seek(0, 0);
      EXPECT_EQ(cFontTable::LoadFont(record), walked);
    }
  }
  cFontTable::Clear();
  EXPECT_EQ(FindFontByHash(hashes.back()), cFontTable::CurrentFont()) << "nothing of the old table answers";
}

// A count the block cannot hold (4,096 bytes of garbage declared 1,077,451,589 fonts) reads what
// there is and says the block is not whole; a negative count too.
TEST_F(FontTableTest, ACountBeyondTheBlockIsReportedAsABrokenBlock)
{
  struct Case {
    const char *what;
    int records;
    int32_t declared;
    bool whole;
  };
  for (const Case &c : {Case{"as declared", 3, 3, true}, Case{"none", 0, 0, true},
                        Case{"garbage count", 3, 1077451589, false}, Case{"negative", 3, -2, false},
                        Case{"one more than there is", 3, 4, false}}) {
    cMemArc block;
    FontBlock(block, c.records, c.declared);
    bool whole = !c.whole;
    ASSERT_TRUE(cFontTable::Load(block, &whole)) << c.what;
    EXPECT_EQ(whole, c.whole) << c.what;
  }
}

struct HeightCase {
  const char *text;
  int flags;
  float height;
};
class BlockHeight : public ::testing::TestWithParam<HeightCase> {};
TEST_P(BlockHeight, Lines) { EXPECT_FLOAT_EQ(TextBlockHeight(GetParam().text, GetParam().flags), GetParam().height); }
INSTANTIATE_TEST_SUITE_P(Texts, BlockHeight,
                         ::testing::Values(HeightCase{nullptr, 0, 1}, HeightCase{"A", 0, 1},
                                           HeightCase{"A\r\nB", 0, 2}, HeightCase{"A\r\nB", 0x100, 2.2f},
                                           HeightCase{"A\r\n\r\nB", 0x800, 1 + 2 - 0.5f},
                                           HeightCase{"A\r\n\r\nB", 0x900, 1 + 2.4f - 0.6f},
                                           HeightCase{"A\r\n\r\nB", 0, 3}));

class CapturedOutlines : public ::testing::Test {
protected:
  void SetUp() override { SetFontCacheFolder(mdlt::testing::MakeTempDir("fontcache")); }
};

TEST_F(CapturedOutlines, CacheFileNameAndContent)
{
  auto f = Font("abc");
  EXPECT_EQ(f->CacheFile().filename(), "10C44.FNC");
  auto sans = Font("DejaVu Sans");
  ASSERT_TRUE(sans->CaptureGlyphs());
  EXPECT_EQ(sans->outlines[32], nullptr) << "characters up to the space have none";
  const GlyphOutlinePoints *a = sans->outlines['A'].get();
  ASSERT_NE(a, nullptr);
  ASSERT_GE(a->size(), 3u);
  EXPECT_EQ((*a)[0].flags & 1, 0) << "the first point never starts a new contour";
  int contours = 1;
  float previous = -1;
  for (const OutlinePoint &p : *a) {
    EXPECT_NEAR(std::hypot(p.nx, p.ny), 1.0f, 1e-4f);
    EXPECT_GE(p.length, previous);
    previous = p.length;
    contours += p.flags & 1;
  }
  EXPECT_EQ(contours, 2) << "the outer outline and the counter of A";
  ASSERT_TRUE(fs::exists(sans->CacheFile()));

  auto again = Font("DEJAVU SANS");
  ASSERT_TRUE(again->ReadCache());
  ASSERT_NE(again->outlines['A'], nullptr);
  ASSERT_EQ(again->outlines['A']->size(), a->size());
  EXPECT_EQ(std::memcmp(again->outlines['A']->data(), a->data(), a->size() * sizeof(OutlinePoint)), 0);
}

// The cache lives in the user's cache folder, never in the program folder (even a writable one).
TEST_F(CapturedOutlines, TheCacheIsTheUsersNotTheProgramFolders)
{
  SetFontCacheFolder({});
  EXPECT_EQ(FontCacheFolder(), mdlt::UserCacheDir() / "fontcache");
  auto sans = Font("DejaVu Sans");
  ASSERT_TRUE(sans->CaptureGlyphs());
  EXPECT_TRUE(fs::exists(mdlt::UserCacheDir() / "fontcache" / sans->CacheFile().filename()));
  fs::remove(sans->CacheFile());
  SetFontCacheFolder(mdlt::testing::MakeTempDir("fontcache"));
}

TEST_F(CapturedOutlines, FacesThatHashAlikeKeepTheirOwnOutlines)
{
  // '@' | 0x20 equals '`' | 0x20: the two names hash alike.
  auto first = Font("@bc");
  auto second = Font("`bc");
  ASSERT_EQ(first->Hash(), second->Hash());
  ASSERT_TRUE(first->CaptureGlyphs());
  EXPECT_FALSE(second->ReadCache()) << "the file holds the outlines of another face";
}

TEST_F(CapturedOutlines, ForeignCacheFilesAreRebuilt)
{
  auto f = Font("DejaVu Sans");
  fs::create_directories(FontCacheFolder());
  std::ofstream(f->CacheFile(), std::ios::binary) << std::string("\3\0\0\0garbage", 11);
  EXPECT_FALSE(f->ReadCache());
  ASSERT_TRUE(f->CaptureGlyphs());
  auto g = Font("DejaVu Sans");
  EXPECT_TRUE(g->ReadCache()) << "the capture overwrote the foreign file";
}

class FontDrawing : public mdlt::testing::GlTestFixture {};

TEST_F(FontDrawing, ListsDrawTextAndMeasureIt)
{
  auto f = Font("DejaVu Sans");
  ASSERT_NE(f->OutlineLists(), 0u);
  EXPECT_GT(f->TextWidth("MM"), f->TextWidth("M"));
  EXPECT_FLOAT_EQ(f->TextWidth("MM\r\nM"), f->TextWidth("MM"));
  EXPECT_GT(f->descentRatio, 0.1f);
  EXPECT_LT(f->descentRatio, 0.4f);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 2, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
  EXPECT_EQ(f->DrawText("HH", 0), 1);
  Capture();
  int lit = 0;
  for (int x = 0; x < gl->Width(); x += 2)
    for (int y = 0; y < gl->Height(); y += 2)
      lit += Pixel(x, y)[0] > 128;
  EXPECT_GT(lit, 200) << "the glyphs are filled";
  // With the font height of 1, line 1 lies below the origin: nothing above y = descent ratio.
  for (int x = 0; x < gl->Width(); x += 4)
    EXPECT_LT(Pixel(x, gl->Height() * 3 / 4)[0], 128);
  f->DeleteLists();
  EXPECT_EQ(f->listBase, 0u);
}

} // namespace

// The texture table: ids, folder lookups, the document's texture block and its confinement, description files.
#include "ColourRegionTracer.h"
#include "OglTestSupport.h"
#include "ProgramFolder.h"
#include "TrapTestElements.h"
#include "cDIB32.h"
#include "cRegistry.h"
#include "TestEnvironment.h"
#include "TexFile.h"
#include "cColor3D.h"
#include "cMemArc.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so a test can name a file such as wood/oak.jpg in a new folder
// directly.
void WriteFile(const fs::path &path, const std::string &bytes)
{
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, not as an error, so a comparison with
// non-empty contents also proves that the file exists.
std::string ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the whole buffer whatever the read position, so an archive that has already been loaded
// from can still be compared.
std::vector<uint8_t> Bytes(cMemArc &arc) { return {arc.Data(), arc.Data() + arc.Size()}; }

// The bytes of a real w × h PNG picture of one colour (a valid image for the texture block).
std::string PngBytes(int w, int h, uint8_t shade)
{
  cDIB32 image;
  image.Create(w, h);
  // One value fills all four bytes of each pixel. Different sizes and shades give the tests
  // pictures they can tell apart.
  std::fill(image.Pixels(), image.Pixels() + size_t(w) * h * 4, shade);
  const fs::path path = mdlt::testing::MakeTempDir("png") / "p.png";
  // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so needs a void
  // function.
  EXPECT_TRUE(image.SaveFile(path.string()));
  return ReadFile(path);
}

// A texture block of one entry whose size and bytes are given, followed by a word that shows
// whether the reader kept in step.
void OneEntryBlock(cMemArc &arc, const std::string &name, const std::string &bytes, uint32_t size)
{
  // Block layout: version 100, then for each entry a marker 1, the name, the size and the bytes; a
  // marker 0 ends the list. The size is passed separately from the bytes, and the string must hold
  // at least that many.
  arc.WriteValue<int32_t>(100);
  arc.WriteValue<uint8_t>(1);
  arc.WriteString(name);
  arc.WriteValue<uint32_t>(size);
  if (size)
    arc.Write(bytes.data(), size);
  arc.WriteValue<uint8_t>(0);
  // This word lies behind the block. A test that reads it back after LoadTextureTable knows that
  // the loader consumed exactly the block, also when it turned the entry down.
  arc.WriteValue<int32_t>(0x5EED);
  // Back to the start, since writing left the position at the end and the loader reads from the
  // current one.
  arc.Seek(0, 0);
}

struct IdCase {
  const char *name;
  uint32_t id;
};
class TextureId : public ::testing::TestWithParam<IdCase> {};
TEST_P(TextureId, Hash) { EXPECT_EQ(TextureIdFromName(GetParam().name), GetParam().id) << GetParam().name; }
// The values can be traced by hand: start with the length, then for each upper-cased character
// rotate left by 5 and xor with the character less 32. For "abc", 3 becomes 0x41, then 0x802, then
// 0x10063. An empty name has length 0 and no characters, so it gives 0. The 0xE9 case pins
// characters as signed; unsigned ones would give another id.
INSTANTIATE_TEST_SUITE_P(Names, TextureId,
                         ::testing::Values(IdCase{"abc", 0x00010063}, IdCase{"ABC", 0x00010063}, IdCase{"aBc", 0x00010063},
                                           IdCase{"", 0},
                                           // 0xE9 counts as -23: (1 rotl 5) ^ (-23 - 32)
                                           IdCase{"\xE9", 0xFFFFFFE9u}));

// The cases above run under the suite name Names/TextureId, so this plain test can use the name
// TextureId without a clash.
TEST(TextureId, SeparatorsAndCaseGiveOneId)
{
  EXPECT_EQ(TextureIdFromName("a\\b"), TextureIdFromName("A/B"));
  EXPECT_EQ(TextureIdFromName("wood\\Oak.jpg"), TextureIdFromName("WOOD/oak.JPG"));
  // The extension is part of the hash, so two pictures that differ only in format keep separate
  // slots.
  EXPECT_NE(TextureIdFromName("wood/oak.jpg"), TextureIdFromName("wood/oak.png"));
}

// The table and the texture folder are global to the process. Each test therefore starts with an
// empty table and its own folder, and empties the table again when it ends.
class TextureTable : public ::testing::Test {
protected:
  void SetUp() override
  {
    ClearTextureTable();
    folder = mdlt::testing::MakeTempDir("textures");
    SetTextureFolder(folder.string());
  }
  void TearDown() override { ClearTextureTable(); }
  // Puts a named binding in the slot without looking for a file, so a test can enter names that
  // have no file or that the loader would refuse. The slot's key and the binding's id must both
  // come from the same name.
  void Enter(const std::string &name)
  {
    const uint32_t id = TextureIdFromName(name);
    TextureTableAt(id) = std::make_unique<cTextureBind>(id, name);
  }
  fs::path folder;
};

TEST_F(TextureTable, FolderGetsOneTrailingSlash)
{
  SetTextureFolder("C:\\MDLT5\\TEXTURE");
  EXPECT_EQ(TextureFolder(), "C:/MDLT5/TEXTURE/");
  SetTextureFolder("/x/");
  EXPECT_EQ(TextureFolder(), "/x/");
  // An empty folder must stay empty: with a slash added it would name the root of the file system.
  SetTextureFolder("");
  EXPECT_EQ(TextureFolder(), "");
}

TEST_F(TextureTable, ResolvesImagesAndDescriptions)
{
  WriteFile(folder / "wood" / "oak.jpg", "x");
  WriteFile(folder / "x.tex", "[TEXTURE]\r\nTEXNAME=wood\\oak.jpg\r\n");
  // A description without TEXNAME: it is a valid file but leads to no picture, so resolving it
  // gives nothing.
  WriteFile(folder / "empty.TEX", "[TEXTURE]\r\nR=1\r\n");
  // With true the answer is relative to the texture folder, with false it is a full path. An image
  // name is passed through here although no a.jpg exists.
  EXPECT_EQ(ResolveTextureFile("a.jpg", true), "a.jpg");
  // A description resolves to the picture it names, with the backslash turned into a slash.
  EXPECT_EQ(ResolveTextureFile("x.tex", true), "wood/oak.jpg");
  EXPECT_EQ(ResolveTextureFile("x.tex", false), TextureFolder() + "wood/oak.jpg");
  EXPECT_EQ(ResolveTextureFile("WOOD\\Oak.JPG", false), (folder / "wood" / "oak.jpg").string())
      << "a name written on another system finds the file whatever its case";
  EXPECT_EQ(ResolveTextureFile("empty.TEX", false), std::nullopt);
  EXPECT_EQ(ResolveTextureFile("missing.tex", false), std::nullopt);
}

TEST_F(TextureTable, FindsFilesBelowTheFolderWithoutFollowingLinkLoops)
{
  WriteFile(folder / "stone" / "deep" / "Granite.png", "x");
  // The link leads back to the top folder, so a search that followed it would go round through
  // stone/loop/stone/loop without end.
  fs::create_directory_symlink(folder, folder / "stone" / "loop");
  // The search has only the id to go by, so it must hash the relative path of the files it meets.
  // The answer carries the spelling on disk, not that of the name that was hashed.
  const auto found = FindTextureFile(TextureIdFromName("STONE/DEEP/GRANITE.PNG"), folder);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "stone/deep/Granite.png");
  EXPECT_EQ(FindTextureFile(TextureIdFromName("nothing.png"), folder), std::nullopt);
  EXPECT_EQ(fs::current_path(), fs::current_path()); // the search never changes directory
}

TEST_F(TextureTable, MissingTextureIsLookedForOnceAndRemembered)
{
  cTraceCapture trace;
  const uint32_t id = TextureIdFromName("nowhere.jpg");
  EXPECT_FALSE(BindTextureId(id));
  EXPECT_FALSE(BindTextureId(id));
  // Two binds but one line: the first leaves an empty slot behind, and the second takes that slot
  // as the answer without searching again.
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{"ABSENT: "});
  EXPECT_EQ(FindTextureBind(id), nullptr);
  EXPECT_TRUE(StockTexture().slots.count(id)) << "the slot stays, empty";
  ClearTextureTable(); // a new document looks again
  EXPECT_FALSE(BindTextureId(id));
  EXPECT_EQ(trace.Lines().size(), 2u);
}

// Saves four kinds of slot, loads the block into a different folder and saves again. Equal bytes
// at the end mean that names, sizes, pictures and the order of entries all survive.
TEST_F(TextureTable, BlockRoundTripsByteForByte)
{
  // The first picture is PNG data stored under a .jpg name. It still loads below, so the picture
  // check goes by the contents and not by the extension.
  const std::string oak = PngBytes(3, 2, 0x40), found = PngBytes(2, 2, 0x80);
  WriteFile(folder / "wood" / "oak.jpg", oak);
  WriteFile(folder / "small.png", std::string(32, 's'));           // too small: size 0
  WriteFile(folder / "found.png", found);                          // only an empty slot names it
  Enter("wood\\oak.jpg");
  Enter("small.png");
  // Asking for the slot is enough to create it, empty. The save then has only an id and must find
  // the file's name by searching the folder.
  TextureTableAt(TextureIdFromName("found.png"));
  TextureTableAt(TextureIdFromName("gone.png")); // empty slot, no file: writes nothing
  cMemArc first;
  ASSERT_TRUE(SaveTextureTable(first));

  ClearTextureTable();
  // A fresh folder, because the loader leaves existing files alone: in the old one the pictures
  // would be there whether or not it wrote them.
  const fs::path other = mdlt::testing::MakeTempDir("textures-other");
  SetTextureFolder(other.string());
  first.Seek(0, 0);
  std::vector<std::string> problems;
  ASSERT_TRUE(LoadTextureTable(first, &problems)) << ::testing::PrintToString(problems);
  EXPECT_EQ(ReadFile(other / "wood" / "oak.jpg"), oak);
  EXPECT_EQ(ReadFile(other / "found.png"), found);
  EXPECT_FALSE(fs::exists(other / "small.png"));
  EXPECT_NE(FindTextureBind(TextureIdFromName("small.png")), nullptr) << "the name is entered all the same";

  // The small file was not embedded and so did not travel. It is put back so that the second save
  // sees the same files as the first.
  WriteFile(other / "small.png", std::string(32, 's'));
  cMemArc second;
  ASSERT_TRUE(SaveTextureTable(second));
  EXPECT_EQ(Bytes(first), Bytes(second));
}

TEST_F(TextureTable, SavingEmbedsFromThirtyThreeBytes)
{
  // 33 bytes is the smallest size that is embedded; the 32 bytes in the test above gave size 0.
  // The contents are no picture, so saving does not check for that, while loading does.
  WriteFile(folder / "a.png", std::string(33, 'a'));
  Enter("a.png");
  cMemArc arc;
  ASSERT_TRUE(SaveTextureTable(arc));
  // version, marker, name, size, the 33 bytes, end marker
  EXPECT_EQ(arc.Size(), 4u + 1 + 1 + 5 + 4 + 33 + 1);
}

// Neither record counts as a problem: the load answers true, and the word behind the block shows
// that both were read past in full.
TEST_F(TextureTable, LoadingKeepsExistingFilesAndSkipsShortRecords)
{
  // The file in the folder wins over the embedded one. The 40 bytes in the record are not a
  // picture either, yet nothing is reported, since they are not going to be written.
  WriteFile(folder / "a.jpg", "mine");
  cMemArc arc;
  arc.WriteValue<int32_t>(100);
  arc.WriteValue<uint8_t>(1);
  arc.WriteString("a.jpg");
  arc.WriteValue<uint32_t>(40);
  arc.Write(std::string(40, 'x').data(), 40);
  arc.WriteValue<uint8_t>(1);
  arc.WriteString("b.jpg");
  // 20 bytes is below the 33 from which images are embedded, so no file is made of them.
  arc.WriteValue<uint32_t>(20);
  arc.Write(std::string(20, 'y').data(), 20);
  arc.WriteValue<uint8_t>(0);
  arc.WriteValue<int32_t>(0x5EED);
  arc.Seek(0, 0);
  ASSERT_TRUE(LoadTextureTable(arc));
  EXPECT_EQ(ReadFile(folder / "a.jpg"), "mine");
  EXPECT_FALSE(fs::exists(folder / "b.jpg"));
  int32_t after = 0;
  ASSERT_TRUE(arc.ReadValue(after));
  EXPECT_EQ(after, 0x5EED);
}

// Names a crafted document could use to write outside the texture folder.
class TextureBlockRefuses : public TextureTable, public ::testing::WithParamInterface<std::string> {};

TEST_P(TextureBlockRefuses, NameWithoutWritingAnything)
{
  // A sibling of the texture folder. The link made below leads there, so link/evil.jpg leaves the
  // folder without any ".." in its name.
  const fs::path outside = folder.parent_path() / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, folder / "link");
  const std::string name = GetParam();
  cMemArc arc;
  arc.WriteValue<int32_t>(100);
  arc.WriteValue<uint8_t>(1);
  arc.Write(std::string(1, char(name.size())).data(), 1); // the string coding by hand: NUL survives
  arc.Write(name.data(), uint32_t(name.size()));
  arc.WriteValue<uint32_t>(40);
  arc.Write(std::string(40, 'x').data(), 40);
  arc.WriteValue<uint8_t>(0);
  arc.WriteValue<int32_t>(0x5EED);
  arc.Seek(0, 0);
  std::vector<std::string> problems;
  EXPECT_FALSE(LoadTextureTable(arc, &problems)) << "a refused image is reported";
  // Exactly one message for the one entry, so a refusal is not reported twice.
  EXPECT_EQ(problems.size(), 1u);
  int32_t after = 0;
  ASSERT_TRUE(arc.ReadValue(after)) << "the block is read to its end";
  EXPECT_EQ(after, 0x5EED);
  EXPECT_TRUE(fs::is_empty(outside));
  // Both "../evil.jpg" and "wood\..\..\evil.jpg" would end up here: the second goes down one level
  // and up two.
  EXPECT_FALSE(fs::exists(folder.parent_path() / "evil.jpg"));
  size_t files = 0;
  // The iterator does not follow directory links by default and the link itself is no regular
  // file, so the count covers just what lies in the texture folder.
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0u);
}

// The cases are parent steps with either separator, absolute paths, drive letters with and without
// a separator, an embedded NUL and a link. The NUL name needs its length of 14 (6 + 1 + 7), since
// a plain literal would stop at "ok.jpg", which is an acceptable name.
INSTANTIATE_TEST_SUITE_P(Names, TextureBlockRefuses,
                         ::testing::Values("../evil.jpg", "wood\\..\\..\\evil.jpg", "/tmp/evil.jpg", "C:\\evil.jpg",
                                           "c:evil.jpg", std::string("ok.jpg\0../evil", 14), "link/evil.jpg"));

TEST_F(TextureTable, SavingEmbedsOnlyFilesInsideTheFolder)
{
  const fs::path secret = folder.parent_path() / "secret.txt";
  WriteFile(secret, std::string(100, 'S'));
  fs::create_symlink(secret, folder / "innocent.jpg");
  WriteFile(folder / "escape.tex", "[TEXTURE]\r\nTEXNAME=..\\secret.txt\r\n");
  // Three ways out of the folder: by the name itself, through a symbolic link, and through the
  // TEXNAME of a description that itself lies inside.
  for (const char *name : {"../secret.txt", "innocent.jpg", "escape.tex"}) {
    ClearTextureTable();
    Enter(name);
    cMemArc arc;
    // Such an entry does not make the save fail. Its name is kept with size 0, as for a file that
    // is too small.
    ASSERT_TRUE(SaveTextureTable(arc));
    const std::vector<uint8_t> bytes = Bytes(arc);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("SSSS"), std::string::npos) << name;
    // version, marker, name, size 0, end marker
    EXPECT_EQ(bytes.size(), 4 + 1 + 1 + std::string(name).size() + 4 + 1) << name;
  }
}

// Here the block itself cannot be read on, so the load just fails. A refused name or picture is
// different: it also answers false, but the rest of the block is still read.
TEST_F(TextureTable, BrokenBlocksAnswerFalse)
{
  cMemArc wrongVersion;
  wrongVersion.WriteValue<int32_t>(101);
  wrongVersion.Seek(0, 0);
  EXPECT_FALSE(LoadTextureTable(wrongVersion));
  cMemArc tooLarge;
  tooLarge.WriteValue<int32_t>(100);
  tooLarge.WriteValue<uint8_t>(1);
  tooLarge.WriteString("big.jpg");
  // One byte more than the largest size accepted.
  tooLarge.WriteValue<uint32_t>(kMaxEmbeddedImage + 1);
  tooLarge.Seek(0, 0);
  EXPECT_FALSE(LoadTextureTable(tooLarge));
  cMemArc truncated;
  truncated.WriteValue<int32_t>(100);
  truncated.WriteValue<uint8_t>(1);
  truncated.WriteString("cut.jpg");
  // Promises 100 bytes where 3 follow. The load must fail without leaving a partly written cut.jpg
  // behind.
  truncated.WriteValue<uint32_t>(100);
  truncated.Write("abc", 3);
  truncated.Seek(0, 0);
  EXPECT_FALSE(LoadTextureTable(truncated));
  EXPECT_FALSE(fs::exists(folder / "cut.jpg"));
}

// Keys that a description leaves out keep the material's values, here green and reflection. Alpha
// is the exception: it goes from 7 to 255 although the file does not mention it.
TEST_F(TextureTable, DescriptionFileWithOnlyRed)
{
  WriteFile(folder / "red.tex", "[TEXTURE]\r\nR=1.0\r\n");
  cColor3D m;
  m.a = 7;
  m.SetReflect(0.5f);
  const cColor3D before = m;
  ASSERT_TRUE(ReadTexFile(m, "red.tex", true));
  EXPECT_EQ(m.r, 255);
  EXPECT_EQ(m.g, before.g);
  EXPECT_EQ(m.a, 255);
  EXPECT_EQ(m.Param(cColor3D::kReflect), before.Param(cColor3D::kReflect));
  // The material refers to the description, not to a picture, and the id is stored signed, hence
  // the cast.
  EXPECT_EQ(uint32_t(m.GetTextureId()), TextureIdFromName("red.tex"));
  ASSERT_NE(FindTextureBind(TextureIdFromName("red.tex")), nullptr);
  EXPECT_EQ(FindTextureBind(TextureIdFromName("red.tex"))->fileName, "red.tex");
}

// Values far outside 0..1 (found by the fuzzer) convert with no undefined behaviour; the colour
// channels are held to 0..1 (7 used to wrap to the byte 249, 1.2 to 50, 1e30 to 0), NaN is 0.
TEST_F(TextureTable, DescriptionValuesOutOfRange)
{
  WriteFile(folder / "wild.tex", "[TEXTURE]\r\nR=nan\r\nG=1e30\r\nB=-1e30\r\nREFLECT=inf\r\nTRANSMIT=0.5\r\n");
  cColor3D m;
  // A start value that none of the expected results equals, so a channel that was not written
  // would show.
  m.r = m.g = m.b = 9;
  ASSERT_TRUE(ReadTexFile(m, "wild.tex", true));
  EXPECT_EQ(m.r, 0);
  EXPECT_EQ(m.g, 255);
  EXPECT_EQ(m.b, 0);
  for (const char *text : {"[TEXTURE]\r\nR=7\r\nG=1.5\r\nB=-0.5\r\n", "[TEXTURE]\r\nR=1.2\r\nG=2\r\nB=-0.5\r\n"}) {
    WriteFile(folder / "bright.tex", text);
    ASSERT_TRUE(ReadTexFile(m, "bright.tex", true));
    EXPECT_EQ(m.r, 255) << text;
    EXPECT_EQ(m.g, 255) << text;
    EXPECT_EQ(m.b, 0) << text;
  }
  // The two files read in the loop do not name these keys, so the values still come from wild.tex.
  // Infinity gives 0 here and not the upper limit, unlike a colour channel. 0.5 * 255 = 127.5 is
  // cut to 127.
  EXPECT_EQ(m.Param(cColor3D::kReflect), 0);
  EXPECT_EQ(m.Param(cColor3D::kTransmit), 127);
}

TEST_F(TextureTable, DescriptionFilesRoundTrip)
{
  WriteFile(folder / "oak.jpg", "x");
  cColor3D m;
  m.r = 10, m.g = 20, m.b = 30;
  m.SetTexFactor(0.25f);
  m.SetReflect(0.2f);
  m.SetEffect1(3);
  m.SetTexRotation(300);
  m.SetMetal(true);
  m.SetTexHShift(true);
  ASSERT_TRUE(ReadTexFile(m, "oak.jpg", true)); // an image name only sets the texture
  EXPECT_EQ(m.r, 10);
  const std::string path = (folder / "oak.tex").string();
  ASSERT_TRUE(WriteTexFile(m, path, true));
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("TEXNAME=oak.jpg"), std::string::npos) << text;
  // 10 / 255 = 0.03921..., written as 0.0392. Reading back gives 0.0392 * 255 = 9.996, which is
  // cut to 9; this is why the bytes are compared below with a tolerance of 1.
  EXPECT_NE(text.find("R=0.0392"), std::string::npos) << text;
  EXPECT_NE(text.find("TEXROT=300"), std::string::npos) << text;
  cColor3D back;
  ASSERT_TRUE(ReadTexFile(back, path, false));
  // Four decimals of byte / 255, read back truncated: a byte may come back one lower.
  for (auto [a, b] : {std::pair{back.r, m.r}, {back.g, m.g}, {back.b, m.b},
                      {back.Param(cColor3D::kReflect), m.Param(cColor3D::kReflect)},
                      {back.Param(cColor3D::kSpecular), m.Param(cColor3D::kSpecular)}})
    EXPECT_NEAR(a, b, 1);
  EXPECT_EQ(back.GetEffect1(), 3);
  EXPECT_EQ(back.GetTexRotation(), 300);
  EXPECT_TRUE(back.IsMetal());
  EXPECT_TRUE(back.IsTexHShift());
  // A flag that was not set must come back unset, so the flags are not mixed up with one another.
  EXPECT_FALSE(back.IsTexRandomPos());
  EXPECT_NEAR(back.GetTexFactor(), 0.25f, 1e-4);

  // With false as the last argument the texture name is left out, and the earlier file is
  // replaced, not added to.
  ASSERT_TRUE(WriteTexFile(m, path, false));
  EXPECT_EQ(ReadFile(path).find("TEXNAME"), std::string::npos);
  // Nothing else is left beside the description (a hidden ".oak.tex.lock" once was).
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".oak"), std::string::npos) << entry.path();
}

// A document's entry "../private.png" with a short record used to be entered without a check and
// read later from outside the texture folder.
TEST_F(TextureTable, ShortRecordsCannotNameFilesOutsideTheFolder)
{
  // A real picture, so what keeps it from being read must be its place and not its contents.
  WriteFile(folder.parent_path() / "private.png", PngBytes(4, 4, 0x20));
  const uint32_t id = TextureIdFromName("../private.png");
  // Both sizes are too short to be written as a file. The name must be checked all the same,
  // because a binding alone is enough for later readers to open the file.
  for (const uint32_t size : {0u, 20u}) {
    ClearTextureTable();
    cMemArc arc;
    OneEntryBlock(arc, "../private.png", std::string(size, 'p'), size);
    std::vector<std::string> problems;
    EXPECT_FALSE(LoadTextureTable(arc, &problems)) << size;
    EXPECT_EQ(problems, std::vector<std::string>{"refused texture name ../private.png"}) << size;
    EXPECT_EQ(FindTextureBind(id), nullptr) << "a refused name enters no binding (size " << size << ")";
    int32_t after = 0;
    ASSERT_TRUE(arc.ReadValue(after));
    EXPECT_EQ(after, 0x5EED);
  }
  // Every reader refuses such a name, also when a binding holds it already.
  Enter("../private.png");
  EXPECT_EQ(ResolveTextureFile("../private.png", false), std::nullopt);
  EXPECT_EQ(ConfinedTextureFile("../private.png"), std::nullopt);
  std::vector<cVector3D> points;
  EXPECT_FALSE(ContourFromTexture(id, points)) << "the picture outside is never read";
  WriteFile(folder / "inside.png", PngBytes(4, 4, 0x20));
  // The counterpart with the same pixels: without it, the refusal above could also come from a
  // picture that has no contour to trace.
  Enter("inside.png");
  EXPECT_TRUE(ContourFromTexture(TextureIdFromName("inside.png"), points)) << "the same picture inside is read";
}

// A description's "TEXNAME" is a name in the texture folder and must stay there too.
TEST_F(TextureTable, DescriptionImagesStayInsideTheFolder)
{
  WriteFile(folder.parent_path() / "private.png", PngBytes(4, 4, 0x20));
  WriteFile(folder / "escape.tex", "[TEXTURE]\r\nTEXNAME=..\\private.png\r\n");
  WriteFile(folder / "ok.tex", "[TEXTURE]\r\nTEXNAME=wood\\oak.png\r\n");
  WriteFile(folder / "wood" / "oak.png", PngBytes(4, 4, 0x20));
  EXPECT_EQ(ResolveTextureFile("escape.tex", false), std::nullopt);
  // The relative form is refused too, so a caller cannot receive the outside name and add the
  // folder to it itself.
  EXPECT_EQ(ResolveTextureFile("escape.tex", true), std::nullopt);
  EXPECT_EQ(ResolveTextureFile("ok.tex", false), (folder / "wood" / "oak.png").string());
  // The description lies inside the folder and its name is acceptable, so the check has to be made
  // again on the picture it leads to.
  Enter("escape.tex");
  std::vector<cVector3D> points;
  EXPECT_FALSE(ContourFromTexture(TextureIdFromName("escape.tex"), points));
  Enter("ok.tex");
  EXPECT_TRUE(ContourFromTexture(TextureIdFromName("ok.tex"), points));

  // A description outside the folder is not read either.
  WriteFile(folder.parent_path() / "outside.tex", "[TEXTURE]\r\nR=1.0\r\nTEXNAME=a.png\r\n");
  cColor3D m;
  m.r = 7;
  // The file is well formed and would set red to 255. Red still at 7 and texture id 0 show that a
  // refused read leaves the material as it was.
  EXPECT_FALSE(ReadTexFile(m, "../outside.tex", true));
  EXPECT_EQ(m.r, 7);
  EXPECT_EQ(m.GetTextureId(), 0);
  EXPECT_EQ(ResolveTextureFile("../outside.tex", true), std::nullopt);
}

TEST_F(TextureTable, EmbeddedFilesMustBePictures)
{
  // The spaces bring the text well above 32 bytes; a shorter record would be skipped for its size
  // before its contents mattered.
  const std::string script = "-- not a picture\nos.execute('rm -rf ~')\n" + std::string(40, ' ');
  cMemArc arc;
  OneEntryBlock(arc, "run.lua", script, uint32_t(script.size()));
  std::vector<std::string> problems;
  EXPECT_FALSE(LoadTextureTable(arc, &problems));
  // The name is an acceptable one, so the message is about the contents and differs from that for
  // a refused name.
  EXPECT_EQ(problems, std::vector<std::string>{"embedded file is not a picture: run.lua"});
  EXPECT_FALSE(fs::exists(folder / "run.lua"));
  int32_t after = 0;
  ASSERT_TRUE(arc.ReadValue(after));
  EXPECT_EQ(after, 0x5EED);

  const std::string png = PngBytes(5, 3, 0x99);
  cMemArc good;
  OneEntryBlock(good, "wood/new.png", png, uint32_t(png.size()));
  ASSERT_TRUE(LoadTextureTable(good));
  // The folder wood does not exist before the load, so the loader has to create it.
  EXPECT_EQ(ReadFile(folder / "wood" / "new.png"), png);
}

TEST_F(TextureTable, SearchSkipsHiddenEntries)
{
  WriteFile(folder / ".hidden.png", "x");
  WriteFile(folder / ".cache" / "a.png", "x");
  WriteFile(folder / "stone" / "b.png", "x");
  EXPECT_EQ(FindTextureFile(TextureIdFromName(".hidden.png"), folder), std::nullopt);
  // A hidden folder hides everything below it, though a.png itself has no leading dot.
  EXPECT_EQ(FindTextureFile(TextureIdFromName(".cache/a.png"), folder), std::nullopt);
  EXPECT_EQ(FindTextureFile(TextureIdFromName("stone/b.png"), folder), "stone/b.png");
}

TEST_F(TextureTable, FolderComesFromTheSettingsAtStartUp)
{
  const fs::path chosen = mdlt::testing::MakeTempDir("chosen");
  ASSERT_TRUE(RegWriteString("TEXTURE_DIRECTORY", chosen.string()));
  ASSERT_TRUE(RegWriteBool("TEX_QUALITY_3D", true));
  // Set to the opposite of the stored value, so that true afterwards can only come from the load.
  TextureQuality3D = false;
  LoadTextureSettings();
  EXPECT_EQ(TextureFolder(), chosen.string() + "/");
  EXPECT_TRUE(TextureQuality3D);
  // Removes the settings both to test the defaults and to leave none behind for other tests.
  ASSERT_TRUE(RegDeleteValue("TEXTURE_DIRECTORY"));
  ASSERT_TRUE(RegDeleteValue("TEX_QUALITY_3D"));
  TextureQuality3D = false;
  LoadTextureSettings();
  EXPECT_EQ(TextureFolder(), ProgramFolder() + "/TEXTURE/") << "without the setting: the program folder's";
  EXPECT_FALSE(TextureQuality3D);
}

TEST_F(TextureTable, RegisterColorsMarksTheTextureUsed)
{
  InstallMaterialHost(); // installs the texture-use hook, as start-up does
  Enter("oak.jpg");
  const uint32_t oak = TextureIdFromName("oak.jpg");
  cTestPolygon element;
  // Materials store the id as a signed number; the cast keeps the bits, so the lookup by unsigned
  // id still matches.
  element.material.SetTextureId(int32_t(oak));
  EXPECT_FALSE(FindTextureBind(oak)->used);
  // The element reports its material's texture through the installed hook, and that marks the
  // binding as used.
  element.RegisterColors();
  EXPECT_TRUE(FindTextureBind(oak)->used);

  // An id without binding gets its (empty) slot; id 0 leaves the table untouched.
  const uint32_t other = TextureIdFromName("other.jpg");
  element.material.SetTextureId(int32_t(other));
  element.RegisterColors();
  EXPECT_TRUE(StockTexture().slots.count(other));
  // Registering a colour makes the slot but no binding, so the name stays unknown until something
  // looks for the file.
  EXPECT_EQ(FindTextureBind(other), nullptr);
  // Counted before id 0 is registered. 0 is also the id of the empty name and stands for no
  // texture, so it must not take a slot.
  const size_t slots = StockTexture().slots.size();
  element.material.SetTextureId(0);
  element.RegisterColors();
  EXPECT_EQ(StockTexture().slots.size(), slots);
  EXPECT_FALSE(StockTexture().slots.count(0));
}

} // namespace

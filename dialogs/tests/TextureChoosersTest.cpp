// The material dialog's texture operations: names taken from chosen paths, the description path
// of "Enregistrer", and "X" on descriptions and images.
#include "TextureChoosers.h"

#include "TexFile.h"
#include "cColor3D.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include "ChildProcess.h"
#include "IniProfile.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Exercises the material's texture operations without opening a dialog: first on plain strings,
// then on small files in a temporary folder. ApplyChosenTexture puts a texture's id into a
// material and RemoveMaterialTexture takes it off again, while WriteTexFile and ReadTexFile carry
// a material through a description file. The texture folder and the texture table are shared by
// the process, so the fixture installs its own folder, empties the table and restores the old
// folder afterwards.
TEST(TextureChoosers, NamesAndDescriptionPaths)
{
  // The last folder called TEXTURE counts, so "old" is not part of the name. The next case shows
  // that neither capitals nor the kind of slash matter.
  EXPECT_EQ(TextureNameOfPath("C:\\data\\TEXTURE\\old\\TEXTURE\\stone.bmp"), "stone.bmp");
  EXPECT_EQ(TextureNameOfPath("/home/u/texture/wood/oak.jpg"), "wood/oak.jpg");
  EXPECT_EQ(TextureNameOfPath("/home/u/textures/oak.jpg"), "") << "TEXTURES is another folder";
  EXPECT_EQ(TextureNameOfPath("/home/u/pictures/oak.jpg"), "");
  // Everything from the first dot of the file name on is replaced, so "a.b.c" becomes "a.tex";
  // dots in folder names do not count.
  const struct {
    const char *chosen, *written;
  } cases[] = {
      {"C:\\tex\\my.stone", "C:\\tex\\my.tex"},
      {"/data/marble", "/data/marble.tex"},
      {"/data/a.b.c", "/data/a.tex"},
      // A '.' in a folder name used to cut the path there: "my.tex" was written one folder up.
      {"/data/my.textures/stone", "/data/my.textures/stone.tex"},
      {"/data/my.textures/stone.TEX", "/data/my.textures/stone.tex"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TexDescriptionPath(c.chosen), c.written) << c.chosen;
  // A path of 401 characters is cut to 259.
  EXPECT_EQ(TexDescriptionPath("/" + std::string(400, 'a')).size(), 259u);
}

class TextureRemoval : public ::testing::Test {
protected:
  void SetUp() override
  {
    folder = fs::temp_directory_path() / ("mdlt-texchoosers-" + std::to_string(::getpid()));
    // Write does not create folders, so "marble" has to exist before a file goes into it.
    fs::create_directories(folder / "marble");
    previous = TextureFolder();
    SetTextureFolder(folder.string());
    ClearTextureTable();
  }
  void TearDown() override
  {
    ClearTextureTable();
    SetTextureFolder(previous);
    fs::remove_all(folder);
  }
  // Binary mode keeps the "\r\n" line ends exactly as the tests spell them.
  void Write(const std::string &name, const std::string &text) { std::ofstream(folder / name, std::ios::binary) << text; }
  fs::path folder;
  std::string previous;
};

TEST_F(TextureRemoval, DescriptionGivesWayToItsImage)
{
  Write("marble/m1.jpg", "x");
  Write("marble.tex", "[TEXTURE]\r\nTEXNAME=marble/m1.jpg\r\nR=0.5\r\n");
  cColor3D m;
  ASSERT_TRUE(ApplyChosenTexture(m, "marble.tex"));
  EXPECT_EQ(uint32_t(m.GetTextureId()), TextureIdFromName("marble.tex"));
  // Removal goes in steps: the description is replaced by the image it names, the next call takes
  // the image off, and one more on a bare material changes nothing.
  RemoveMaterialTexture(m);
  EXPECT_EQ(uint32_t(m.GetTextureId()), TextureIdFromName("marble/m1.jpg"));
  ASSERT_NE(FindTextureBind(TextureIdFromName("marble/m1.jpg")), nullptr);
  RemoveMaterialTexture(m);
  EXPECT_EQ(m.GetTextureId(), 0) << "an image goes";
  RemoveMaterialTexture(m);
  EXPECT_EQ(m.GetTextureId(), 0);
}

TEST_F(TextureRemoval, HostileDescriptionsLeaveNoTexture)
{
  for (const char *texname : {"", "../../etc/passwd", "/etc/passwd"}) {
    SCOPED_TRACE(texname);
    Write("bad.tex", std::string("[TEXTURE]\r\nTEXNAME=") + texname + "\r\n");
    // Each round writes another "bad.tex" under the same name and so the same id; an entry left
    // from the round before could stand in for the new file.
    ClearTextureTable();
    cColor3D m;
    // The description itself lies inside the folder and is accepted. Its TEXNAME matters only at
    // the removal, which finds no usable image and leaves the id at 0.
    ASSERT_TRUE(ApplyChosenTexture(m, "bad.tex"));
    RemoveMaterialTexture(m);
    EXPECT_EQ(m.GetTextureId(), 0);
  }
  cColor3D m;
  m.r = 3;
  EXPECT_FALSE(ApplyChosenTexture(m, "../outside.tex")) << "a name leaving the folder";
  // A refused name leaves the material alone; an accepted one would have made r 255.
  EXPECT_EQ(m.r, 3);
}

TEST_F(TextureRemoval, ChosenTextureMakesTheMaterialWhite)
{
  Write("wood.jpg", "x");
  cColor3D m;
  m.r = 10, m.g = 20, m.b = 30, m.a = 40;
  ASSERT_TRUE(ApplyChosenTexture(m, "wood.jpg"));
  EXPECT_EQ(m.r, 255);
  EXPECT_EQ(m.g, 255);
  EXPECT_EQ(m.b, 255);
  EXPECT_EQ(m.a, 255);
  EXPECT_EQ(uint32_t(m.GetTextureId()), TextureIdFromName("wood.jpg"));
  // The description written for it reads back through the texture files' own reader.
  const std::string path = TexDescriptionPath((folder / "saved.stone").string());
  ASSERT_TRUE(WriteTexFile(m, path, true));
  cColor3D back;
  ASSERT_TRUE(ReadTexFile(back, path, false));
  EXPECT_EQ(back.r, 255);
}

// "Enregistrer" writes a description that Python's configparser reads as the program's own INI
// reader does, key for key, and that gives the material back.
TEST_F(TextureRemoval, SavedDescriptionReadsBackInConfigparserAndTheIniReader)
{
  Write("marble/m1.jpg", "x");
  cColor3D material;
  ASSERT_TRUE(ApplyChosenTexture(material, "marble/m1.jpg"));
  // Set after ApplyChosenTexture, which turns the material white and would overwrite these values.
  material.r = 12, material.g = 200, material.b = 255;
  material.SetTexFactor(0.5f);
  material.SetTexRotation(90);
  material.SetReflect(0.25f);
  material.SetMetal(true);
  material.SetEffect1(2);
  const std::string path = TexDescriptionPath((folder / "saved.stone").string());
  ASSERT_TRUE(WriteTexFile(material, path, true));

  mdlt::ChildProcessOptions options;
  // The script reads the description with configparser and prints one KEY=VALUE line for each
  // entry.
  options.arguments = {"python3", (fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "tex_reference.py").string(), path};
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess reference;
  std::string output, errors;
  ASSERT_TRUE(reference.Start(options)) << "python3 is needed (tools/deps.sh installs it)";
  ASSERT_TRUE(reference.Communicate("", &output, &errors, 20000)) << errors;
  std::map<std::string, std::string> python;
  std::istringstream lines(output);
  // Splits at the first '=', so a value may contain that sign itself.
  for (std::string line; std::getline(lines, line);)
    python[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  // Checked with count() because python["TEXNAME"] would add an empty entry when the key is
  // absent.
  ASSERT_EQ(python.count("TEXNAME"), 1u) << output << errors;
  EXPECT_EQ(python["TEXNAME"], "marble/m1.jpg");
  const std::vector<std::string> keys = mdlt::ini::ProfileKeyNames(path, "TEXTURE");
  // Compared before the loop, since python[key] adds missing keys. The same number of keys and
  // equal values for each one mean that both readers saw the same file.
  EXPECT_EQ(keys.size(), python.size());
  for (const std::string &key : keys)
    EXPECT_EQ(mdlt::ini::ProfileGetString(path, "TEXTURE", key).value_or("?"), python[key]) << key;
  // The conversion cuts and does not round, so the file needs enough digits: 12 / 255 is
  // 0.04705..., and a value written as 0.0470 would come back as 11.
  EXPECT_EQ(int(std::stod(python["R"]) * 255), 12);
  EXPECT_EQ(int(std::stod(python["B"]) * 255), 255);
  EXPECT_EQ(python["TEXROT"], "90");

  cColor3D back;
  ASSERT_TRUE(ReadTexFile(back, path, false));
  // A channel passes through a decimal fraction and back, which may cost one step.
  EXPECT_NEAR(back.g, 200, 1);
  EXPECT_NEAR(back.GetTexFactor(), 0.5f, 1e-4);
  EXPECT_TRUE(back.IsMetal());
  EXPECT_EQ(back.GetEffect1(), 2);
}

} // namespace

// Where the programs of the studio find their helpers and plug-ins: an installed tree (bin beside
// lib/modelith), a build folder (programs at its top, plug-ins in its lib/modelith), and neither.
#include "SharedLibrary.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path &file)
{
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

TEST(CompanionProgram, InstalledBuiltAndMissingLayouts)
{
  const fs::path root = mdlt::testing::MakeTempDir("companions");
  // Installed: P/bin/modelith, P/bin/mdlt_rt, P/lib/modelith/{mdlt_cut, Vectrel.so}.
  const fs::path prefix = root / "prefix";
  Touch(prefix / "bin" / "modelith");
  Touch(prefix / "bin" / "mdlt_rt");
  Touch(prefix / "lib" / "modelith" / "mdlt_cut");
  // A build folder: B/modelith, B/mdlt_rt, B/mdlt_cut, B/lib/modelith/Vectrel.so; also a
  // B/lib/modelith/mdlt_rt that must not be taken over the one beside the program.
  const fs::path build = root / "src" / "build";
  Touch(build / "modelith");
  Touch(build / "mdlt_rt");
  Touch(build / "mdlt_cut");
  Touch(build / "lib" / "modelith" / "mdlt_rt");
  const fs::path installed = prefix / "bin" / "modelith", built = build / "modelith";

  EXPECT_EQ(PluginFolderOf(installed), prefix / "lib" / "modelith");
  EXPECT_EQ(PluginFolderOf(built), build / "lib" / "modelith");
  // A test program one folder down in a build folder: <build>/lib/modelith by the installed rule.
  EXPECT_EQ(PluginFolderOf(build / "pages" / "pages_tests"), build / "lib" / "modelith");

  const struct {
    fs::path executable;
    const char *name;
    fs::path expected;
  } cases[] = {
      {installed, "mdlt_rt", prefix / "bin" / "mdlt_rt"},            // beside, in bin
      {installed, "mdlt_cut", prefix / "lib" / "modelith" / "mdlt_cut"}, // a helper
      {installed, "echoport", prefix / "bin" / "echoport"},          // nowhere: the path beside, named when it fails
      {built, "mdlt_rt", build / "mdlt_rt"},                          // beside wins over the plug-in folder
      {built, "mdlt_cut", build / "mdlt_cut"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CompanionProgramOf(c.executable, c.name), c.expected) << c.executable << " " << c.name;
  // A folder named like a program is no program: the helper of the plug-in folder is taken.
  fs::create_directories(build / "mdlt_view");
  Touch(build / "lib" / "modelith" / "mdlt_view");
  EXPECT_EQ(CompanionProgramOf(built, "mdlt_view"), build / "lib" / "modelith" / "mdlt_view");
  EXPECT_EQ(PluginFolderOf(fs::path()), fs::path());
  EXPECT_TRUE(CompanionProgram("mdlt_rt").is_absolute());
}

} // namespace

// Program folder, starting programs, the processor vendor and help topics.
#include "HelpTopics.h"
#include "ProgramFolder.h"
#include "ProgramUtils.h"

#include "ChildProcess.h"
#include "MessageBox.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the shell's dealings with other programs by the files they leave: a started program has
// run once its file appears, and an opener script writes down the address it was given. Such a
// program may still be running when the call returns, so WaitForFile polls every 10 ms and looks
// once more after the deadline, in case the file came during the last sleep. The other tests
// compare direct answers about the program folder, the processor vendor and help topics. Tests
// that change process-wide settings use ShellGlobals, which saves and restores them.
bool WaitForFile(const fs::path &path, int timeoutMs)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(path);
}

using mdlt::testing::ReadFileBytes;

// Program folder and help settings are process-wide: each test puts them back.
class ShellGlobals : public ::testing::Test {
protected:
  void SetUp() override
  {
    folder = ProgramFolder();
    language = UiLanguage;
    local = UseLocalHelpFile;
  }
  void TearDown() override
  {
    SetProgramFolder(folder);
    UiLanguage = language;
    UseLocalHelpFile = local;
  }
  std::string folder, language;
  bool local = true;
};

TEST_F(ShellGlobals, ProgramFolderHasNoTrailingSlash)
{
  SetProgramFolder("/opt/modelith/share/");
  EXPECT_EQ(ProgramFolder(), "/opt/modelith/share");
  // The root is the exception: without its slash nothing would be left of it.
  SetProgramFolder("/");
  EXPECT_EQ(ProgramFolder(), "/");
}

// Arguments reach the program one by one: nothing is read by a shell.
TEST(RunProgramWait, PassesArgumentsWithoutAShell)
{
  fs::path dir = mdlt::testing::MakeTempDir("run");
  // A shell would split this name at the space and the semicolon and create a file called
  // "injected", in the current folder as its argument has no path. That is why both folders are
  // checked below.
  fs::path odd = dir / "a b;touch $(echo injected)&`x`";
  std::string error;
  int pid = RunProgramWait({"touch", odd.string()}, true, &error);
  EXPECT_GT(pid, 0) << error;
  EXPECT_TRUE(WaitForFile(odd, 10000));
  EXPECT_FALSE(fs::exists(dir / "injected"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
}

TEST(RunProgramWait, AnswersZeroWhenTheProgramCannotStart)
{
  std::string error;
  EXPECT_EQ(RunProgramWait({"/nonexistent/program"}, false, &error), 0);
  EXPECT_FALSE(error.empty());
  // An empty command line counts as a failed start too, and the error text is optional.
  EXPECT_EQ(RunProgramWait({}, false), 0);
}

TEST(StartProgram, WaitsWithATimeOut)
{
  auto child = StartProgram({"sleep", "5"});
  ASSERT_TRUE(child);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(child->Wait(100));
  // The child sleeps for 5 seconds, so returning within 3 shows that the time-out ended the wait;
  // the margin over 100 ms is for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(child->Terminate(1000));
}

TEST(CpuVendor, KnowsIntelAndAmd)
{
  EXPECT_EQ(CpuVendorFromText("GenuineIntel"), 1);
  EXPECT_EQ(CpuVendorFromText("genuineintel"), 1);
  EXPECT_EQ(CpuVendorFromText("AuthenticAMD"), 2);
  EXPECT_EQ(CpuVendorFromText("HygonGenuine"), 0);
  // The whole text must match apart from case; a known name at its start is not enough.
  EXPECT_EQ(CpuVendorFromText("GenuineIntelX"), 0);
  int vendor = CpuVendor();
  // The machine running the test may have any processor, so only the range can be checked.
  EXPECT_TRUE(vendor >= 0 && vendor <= 2);
}

// Folding applies when the language is French, in either case of "FR", or when the web help is
// used. English with the local file leaves even the listed É as it is.
TEST_F(ShellGlobals, HelpTopicsAreFoldedForFrenchAndWebHelp)
{
  struct Case {
    const char *language;
    bool local;
    const char *topic, *name;
  } cases[] = {
      {"FR", true, "Éléments Façade", "elements facade"},
      {"fr", true, "ÀÂàâ ÇÈÉÊËèéêë ÎîÔôÙÛùû", "aaaa ceeeeeeee iioouuuu"},
      {"EN", false, "Ïle", "Ïle"}, // only the listed letters fold; A to Z become lower case
      {"EN", true, "Éléments", "Éléments"},
  };
  for (const auto &c : cases) {
    UiLanguage = c.language;
    UseLocalHelpFile = c.local;
    EXPECT_EQ(NormalizeHelpTopic(c.topic), c.name) << c.topic;
  }
}

TEST_F(ShellGlobals, HelpTopicAddressPrefersTheLocalPage)
{
  fs::path dir = mdlt::testing::MakeTempDir("help");
  fs::create_directories(dir / "help");
  std::ofstream(dir / "help" / "Murs.htm") << "<html></html>";
  SetProgramFolder(dir.string());
  UiLanguage = "FR";
  UseLocalHelpFile = true;
  // The page is found whatever the case of the topic, and the answer carries the file's real name.
  EXPECT_EQ(HelpTopicAddress("MURS"), (dir / "help" / "Murs.htm").string());
  EXPECT_EQ(HelpTopicAddress("Toits et façades"), HelpSiteAddress + "/help/menu/toits%20et%20facades.htm");
  // The slashes are escaped as %2F, so the topic stays a single part of the address.
  EXPECT_EQ(HelpTopicAddress("../help/murs"), HelpSiteAddress + "/help/menu/..%2Fhelp%2Fmurs.htm");
  UseLocalHelpFile = false;
  EXPECT_EQ(HelpTopicAddress("MURS"), HelpSiteAddress + "/help/menu/murs.htm");
}

TEST_F(ShellGlobals, ShowHelpTopicHandsTheAddressToTheOpener)
{
  fs::path dir = mdlt::testing::MakeTempDir("opener");
  fs::path seen = dir / "seen.txt";
  fs::path opener = dir / "opener.sh";
  {
    // The inner block closes the script before it is started; a file still open for writing may be
    // incomplete or refused by the system.
    std::ofstream script(opener);
    // The script writes to another name and then renames, so that the awaited file is complete as
    // soon as it exists.
    script << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir / "partial").string() << "\"\nmv \""
           << (dir / "partial").string() << "\" \"" << seen.string() << "\"\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  UseLocalHelpFile = false;
  UiLanguage = "FR";
  EXPECT_TRUE(ShowHelpTopic("Cotation 3D", opener.string()));
  ASSERT_TRUE(WaitForFile(seen, 10000));
  EXPECT_EQ(ReadFileBytes(seen), HelpSiteAddress + "/help/menu/cotation%203d.htm");
}

TEST_F(ShellGlobals, HelpThatCannotBeShownIsSaidOnce)
{
  // An opener that fails, as the desktop's does for a page that does not exist.
  fs::path dir = mdlt::testing::MakeTempDir("opener-fails");
  fs::path opener = dir / "opener.sh";
  std::ofstream(opener) << "#!/bin/sh\nexit 3\n";
  fs::permissions(opener, fs::perms::owner_all);
  std::vector<std::string> texts;
  mdlt::cScopedMessageBoxPresenter boxes{[&](const mdlt::cMessageBoxRequest &request) {
    texts.push_back(request.text);
    return mdlt::MessageBoxDefaultAnswer(request.style);
  }};
  UseLocalHelpFile = false;
  UiLanguage = "FR";
  // The opener does start here; it is its exit code 3 that makes the answer false and brings up
  // the single box, whose text includes the address.
  EXPECT_FALSE(ShowHelpTopicOrSay("Murs", opener.string()));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(HelpSiteAddress + "/help/menu/murs.htm"), std::string::npos) << texts[0];
}

} // namespace

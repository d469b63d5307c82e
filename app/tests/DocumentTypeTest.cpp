// The project type of this user, checked by the desktop's own tools in a private data folder.
#include "DocumentType.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Runs a tool with the private folders; answers its exit code and standard output.
int RunTool(const std::vector<std::string> &arguments, const fs::path &home, std::string *output = nullptr)
{
  mdlt::ChildProcessOptions options;
  options.arguments = arguments;
  options.environment = {{"HOME", home.string()},
                         {"XDG_DATA_HOME", (home / "data").string()},
                         {"XDG_CONFIG_HOME", (home / "config").string()},
                         {"XDG_CURRENT_DESKTOP", ""},
                         {"DISPLAY", ""}};
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::ToStdout;
  mdlt::cChildProcess tool;
  std::string error;
  if (!tool.Start(options, &error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  std::string text, errors;
  EXPECT_TRUE(tool.Communicate({}, &text, &errors, 20000)) << arguments[0];
  if (output)
    *output = text;
  return tool.ExitCode();
}

TEST(DocumentTypeTest, DesktopToolsAcceptTheTypeAndASecondStartWritesNothing)
{
  const fs::path home = mdlt::testing::MakeTempDir("doctype");
  const fs::path data = home / "data";
  // A program path with the characters the desktop entry format reserves.
  const fs::path program = home / "my \"studio\" $HOME `x` 100%" / "modelith";
  ASSERT_EQ(RegisterDocumentType(program, data), 2);
  const cDocumentTypeFiles files = DocumentTypeFiles(data);

  std::string report;
  EXPECT_EQ(RunTool({"desktop-file-validate", files.desktopEntry.string()}, home, &report), 0) << report;
  mdlt::testing::WriteFileBytes(home / "x.320", std::string("\x98\x67\x32\x54\x29\x23\0\0", 8));
  std::string type;
  EXPECT_EQ(RunTool({"xdg-mime", "query", "filetype", (home / "x.320").string()}, home, &type), 0) << type;
  EXPECT_EQ(type, std::string(kProjectMimeType) + "\n");
  // The Exec line gives the program back as one argument.
  const std::string entry = mdlt::testing::ReadFileBytes(files.desktopEntry);
  EXPECT_NE(entry.find("Exec=\"" + home.string() + "/my \\\\\"studio\\\\\" \\\\$HOME \\\\`x\\\\` 100%%/modelith\" %f\n"),
            std::string::npos)
      << entry;

  const auto stamp = fs::last_write_time(files.desktopEntry);
  EXPECT_EQ(RegisterDocumentType(program, data), 0);
  EXPECT_EQ(fs::last_write_time(files.desktopEntry), stamp);
  // Another program folder rewrites the entry only.
  EXPECT_EQ(RegisterDocumentType(home / "elsewhere" / "modelith", data), 1);
  EXPECT_NE(mdlt::testing::ReadFileBytes(files.desktopEntry).find("elsewhere"), std::string::npos);
}

TEST(DocumentTypeTest, ToolsStartedWithoutWaitingAreDoneAfterTheFinish)
{
  const fs::path data = mdlt::testing::MakeTempDir("doctype-nowait") / "data";
  ASSERT_EQ(RegisterDocumentType(data / "modelith", data, false), 2);
  EXPECT_EQ(FinishDesktopTools(20000), 0) << "the tools end on their own";
  // The user's MIME database was rebuilt before the finish answered: nothing of the run is left
  // writing into the folder.
  EXPECT_TRUE(fs::is_regular_file(data / "mime" / "mime.cache"));
  EXPECT_EQ(FinishDesktopTools(0), 0) << "nothing left to wait for";
}

// The studio's start: the unique message at once, the files and the tools on a thread that the
// finish waits for before it waits for the tools.
TEST(DocumentTypeTest, TheStartedRegistrationIsDoneWhenTheFinishAnswers)
{
  const fs::path data = UserDesktopDataHome(); // the test run's private data folder
  const cDocumentTypeFiles files = DocumentTypeFiles(data);
  std::error_code ec;
  fs::remove_all(data / "mime", ec);
  fs::remove(files.desktopEntry, ec);
  StartDocumentTypeRegistration();
  EXPECT_NE(UniqueMessage(), 0u);
  StartDocumentTypeRegistration(); // while the first runs or after it: one at a time, no harm
  EXPECT_EQ(FinishDesktopTools(20000), 0);
  std::error_code self;
  const fs::path program = fs::read_symlink("/proc/self/exe", self);
  ASSERT_FALSE(self);
  EXPECT_EQ(mdlt::testing::ReadFileBytes(files.desktopEntry), DesktopEntryText(program));
  EXPECT_EQ(mdlt::testing::ReadFileBytes(files.mimePackage), MimePackageText());
  // The MIME database was rebuilt by a tool the thread started, before the finish answered.
  EXPECT_TRUE(fs::is_regular_file(data / "mime" / "mime.cache"));
  WaitForDocumentTypeRegistration(); // nothing left to wait for
  EXPECT_EQ(FinishDesktopTools(0), 0);
}

// What the three desktop tools leave in the test run's private folders: the MIME database, the
// desktop entries' MIME cache, the user's default application for the type.
struct cToolResults {
  fs::path mimeCache, entryCache, defaults;
  static cToolResults Of(const fs::path &data)
  {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    return {data / "mime" / "mime.cache", data / "applications" / "mimeinfo.cache",
            fs::path(config ? config : "") / "mimeapps.list"};
  }
  void Remove() const
  {
    std::error_code ec;
    for (const fs::path &file : {mimeCache, entryCache, defaults})
      fs::remove(file, ec);
  }
  // Every tool ran: each result is there and names the type.
  void ExpectAll() const
  {
    for (const fs::path &file : {mimeCache, entryCache, defaults})
      EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_NE(mdlt::testing::ReadFileBytes(entryCache).find(std::string(kProjectMimeType) + "=modelith.desktop;"),
              std::string::npos);
    EXPECT_NE(mdlt::testing::ReadFileBytes(defaults).find(std::string(kProjectMimeType) + "=modelith.desktop"),
              std::string::npos);
  }
  void ExpectNone() const
  {
    for (const fs::path &file : {mimeCache, entryCache, defaults})
      EXPECT_FALSE(fs::exists(file)) << file << ": a tool ran";
  }
};

// The started registration writes its files at once but starts no tool before the release (the
// main window's first paint): nothing has rebuilt the MIME database until then, and the tools run
// once released.
TEST(DocumentTypeTest, TheStartedRegistrationsToolsWaitForTheRelease)
{
  const fs::path data = UserDesktopDataHome();
  const cDocumentTypeFiles files = DocumentTypeFiles(data);
  const cToolResults results = cToolResults::Of(data);
  std::error_code ec;
  fs::remove(files.mimePackage, ec);
  fs::remove(files.desktopEntry, ec);
  results.Remove();
  StartDocumentTypeRegistration();
  WaitForDocumentTypeRegistration();
  EXPECT_EQ(mdlt::testing::ReadFileBytes(files.mimePackage), MimePackageText());
  EXPECT_TRUE(fs::is_regular_file(files.desktopEntry));
  results.ExpectNone();
  EXPECT_TRUE(fs::exists(files.toolsPending)) << "a start ending now would not retry the tools";
  // The MIME database, the desktop entries' cache and the default application: all three held.
  EXPECT_EQ(ReleaseDesktopTools(), 3);
  EXPECT_TRUE(fs::exists(files.toolsPending)) << "the tools are started, not yet seen to end";
  EXPECT_EQ(ReleaseDesktopTools(), 0) << "each tool is started once";
  EXPECT_EQ(FinishDesktopTools(20000), 0);
  results.ExpectAll();
  EXPECT_FALSE(fs::exists(files.toolsPending)) << "the tools ended";

  // Tools the finish has to stop half done leave the marker: the next start runs them again.
  fs::remove(files.mimePackage, ec);
  fs::remove(files.desktopEntry, ec);
  results.Remove();
  StartDocumentTypeRegistration();
  WaitForDocumentTypeRegistration();
  {
    // A MIME database tool that takes its time, found first on the path when the tools start.
    const fs::path slow = mdlt::testing::MakeTempDir("slow-tools");
    mdlt::testing::WriteFileBytes(slow / "update-mime-database", "#!/bin/sh\nexec sleep 30\n");
    fs::permissions(slow / "update-mime-database", fs::perms::owner_all);
    const char *path = std::getenv("PATH");
    const std::string slowFirst = slow.string() + ":" + (path ? path : "/usr/bin:/bin");
    mdlt::testing::ScopedEnv first("PATH", slowFirst.c_str());
    EXPECT_EQ(ReleaseDesktopTools(), 3);
    EXPECT_GE(FinishDesktopTools(0), 1) << "the slow tool is stopped (others may be as well)";
  }
  EXPECT_TRUE(fs::exists(files.toolsPending));

  // Released before the registration asks for its tools: they start as it asks.
  fs::remove(files.mimePackage, ec);
  fs::remove(files.desktopEntry, ec);
  results.Remove();
  StartDocumentTypeRegistration();
  ReleaseDesktopTools();
  WaitForDocumentTypeRegistration();
  EXPECT_EQ(ReleaseDesktopTools(), 0) << "nothing held after the release";
  EXPECT_EQ(FinishDesktopTools(20000), 0);
  results.ExpectAll();
  EXPECT_FALSE(fs::exists(files.toolsPending));
}

// A start that wrote the files and ended before its tools were started (killed before the first
// paint) leaves its marker: the next start finds the files current and still runs every tool,
// once. Without the marker a start with current files runs none.
TEST(DocumentTypeTest, ToolsALostStartNeverStartedRunOnTheNextStart)
{
  const fs::path data = UserDesktopDataHome();
  const cDocumentTypeFiles files = DocumentTypeFiles(data);
  const cToolResults results = cToolResults::Of(data);
  StartDocumentTypeRegistration(); // the files current for this program
  ASSERT_EQ(FinishDesktopTools(20000), 0);
  const struct {
    bool lostRun;
    int held;
  } cases[] = {{true, 3}, {false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lostRun ? "the last start's tools never ran" : "the last start's tools ran");
    results.Remove();
    if (c.lostRun)
      mdlt::testing::WriteFileBytes(files.toolsPending, "");
    StartDocumentTypeRegistration();
    WaitForDocumentTypeRegistration();
    EXPECT_EQ(ReleaseDesktopTools(), c.held);
    EXPECT_EQ(FinishDesktopTools(20000), 0);
    EXPECT_FALSE(fs::exists(files.toolsPending));
    if (c.lostRun)
      results.ExpectAll();
    else
      results.ExpectNone();
  }
  // The tools of a registration that waits for them retry the lost run as well.
  results.Remove();
  mdlt::testing::WriteFileBytes(files.toolsPending, "");
  std::error_code self;
  const fs::path program = fs::read_symlink("/proc/self/exe", self);
  ASSERT_FALSE(self);
  EXPECT_EQ(RegisterDocumentType(program, data), 0) << "the files are current";
  results.ExpectAll();
  EXPECT_FALSE(fs::exists(files.toolsPending));
}

TEST(DocumentTypeTest, AnUnwritableFolderIsReportedAsFailure)
{
  const fs::path home = mdlt::testing::MakeTempDir("doctype-blocked");
  // A file where the data folder's "mime" folder should be.
  mdlt::testing::WriteFileBytes(home / "mime", "not a folder");
  EXPECT_EQ(RegisterDocumentType(home / "modelith", home), -1);
}

} // namespace

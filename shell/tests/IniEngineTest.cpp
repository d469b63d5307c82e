// The INI engine on disk: where files live, the parse cache, atomic writes and concurrent writers.
#include "CIni.h"
#include "IniLocation.h"
#include "IniProfile.h"
#include "ProgramFolder.h"

#include "Paths.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using mdlt::ini::IniFolders;
using mdlt::ini::ResolveIniPaths;

using mdlt::testing::ReadFileBytes;
using mdlt::testing::WriteFileBytes;

// ---------------------------------------------------------------------------------------------
// Where files live

TEST(IniLocation, ProgramFolderFilesAreTheUsersCopies)
{
  fs::path root = mdlt::testing::MakeTempDir("location");
  IniFolders folders{(root / "program").string(), (root / "user").string()};
  fs::create_directories(root / "program" / "sub");
  fs::create_directories(root / "user");
  WriteFileBytes(root / "program" / "RT.INI", "[renderer]\r\nkLight=1\r\n");
  WriteFileBytes(root / "program" / "sub" / "Lower.ini", "");

  struct Case {
    std::string name, read, write;
  } cases[] = {
      // A bare name is the Windows folder's: the user folder.
      {"Modelith.INI", "user/Modelith.INI", "user/Modelith.INI"},
      // Program-folder files are read there until the user has a copy, and written to the copy.
      {folders.programFolder + "\\RT.INI", "program/RT.INI", "user/RT.INI"},
      {folders.programFolder + "/rt.ini", "program/RT.INI", "user/rt.ini"},
      {folders.programFolder + "/sub/LOWER.INI", "program/sub/Lower.ini", "user/sub/LOWER.INI"},
      {folders.programFolder + "/sub/../RT.INI", "program/RT.INI", "user/RT.INI"},
      // Other paths stand as they are.
      {(root / "elsewhere" / "x.ini").string(), "elsewhere/x.ini", "elsewhere/x.ini"},
  };
  for (const auto &c : cases) {
    auto paths = ResolveIniPaths(c.name, folders);
    EXPECT_EQ(paths.read, (root / c.read).string()) << c.name;
    EXPECT_EQ(paths.write, (root / c.write).string()) << c.name;
  }
  // Once the user has a copy, it is read and written, whatever the case of the name.
  WriteFileBytes(root / "user" / "RT.INI", "");
  auto paths = ResolveIniPaths(folders.programFolder + "/rt.INI", folders);
  EXPECT_EQ(paths.read, (root / "user" / "RT.INI").string());
  EXPECT_EQ(paths.write, paths.read);
}

TEST(IniLocation, FirstWriteCopiesTheProgramFoldersFileToTheUser)
{
  fs::path root = mdlt::testing::MakeTempDir("copy-on-write");
  fs::create_directories(root / "program");
  WriteFileBytes(root / "program" / "RT.INI", "[renderer]\r\nkLight=1\r\nambient_ao=0.5\r\n");
  std::string previous = ProgramFolder();
  SetProgramFolder((root / "program").string());
  {
    CIni ini((ProgramFolder() + "\\RT.INI").c_str());
    ini.SetSection("renderer");
    EXPECT_EQ(ini.GetProfileString("kLight", nullptr), "1");
    EXPECT_TRUE(ini.WriteInt("kLight", 2));
    EXPECT_EQ(ini.GetProfileString("kLight", nullptr), "2");
    EXPECT_EQ(ini.GetProfileString("ambient_ao", nullptr), "0.5");
  }
  SetProgramFolder(previous);
  EXPECT_EQ(ReadFileBytes(root / "program" / "RT.INI"), "[renderer]\r\nkLight=1\r\nambient_ao=0.5\r\n");
  EXPECT_EQ(ReadFileBytes(mdlt::UserConfigDir() / "RT.INI"), "[renderer]\r\nkLight=2\r\nambient_ao=0.5\r\n");
}

TEST(IniLocation, DefaultFileLivesInTheUserFolder)
{
  CIni ini;
  EXPECT_TRUE(ini.WritePrivateProfileString("probe", "1"));
  EXPECT_EQ(ReadFileBytes(mdlt::UserConfigDir() / "Modelith.INI"), "[Settings]\r\nprobe=1\r\n");
  EXPECT_TRUE(ini.WritePrivateProfileString(nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------------
// The parse cache

// Two versions of a file with the same size and the same modification time (as a coarse file
// clock gives for two quick writes), the second written in place: the cache must not keep the first.
TEST(IniCache, SeesAChangeThatKeepsSizeAndTime)
{
  fs::path file = mdlt::testing::MakeTempDir("cache") / "same.ini";
  WriteFileBytes(file, "[S]\r\nk=1\r\n");
  auto time = fs::last_write_time(file);
  EXPECT_EQ(mdlt::ini::ProfileGetString(file.string(), "S", "k"), "1");
  {
    std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
    inPlace.seekp(7);
    inPlace << '2';
  }
  fs::last_write_time(file, time);
  EXPECT_EQ(mdlt::ini::ProfileGetString(file.string(), "S", "k"), "2");
}

TEST(IniCache, SeesAReplacedFileAndAMissingOne)
{
  fs::path dir = mdlt::testing::MakeTempDir("cache-replace");
  fs::path file = dir / "r.ini";
  WriteFileBytes(file, "[S]\r\nk=1\r\n");
  auto old = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, old); // an old file: its stamp alone is trusted
  EXPECT_EQ(mdlt::ini::ProfileGetString(file.string(), "S", "k"), "1");
  WriteFileBytes(dir / "next", "[S]\r\nk=3\r\n");
  fs::last_write_time(dir / "next", old);
  fs::rename(dir / "next", file); // same size, same time, another inode
  EXPECT_EQ(mdlt::ini::ProfileGetString(file.string(), "S", "k"), "3");
  fs::remove(file);
  EXPECT_EQ(mdlt::ini::ProfileGetString(file.string(), "S", "k"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Writes

// A write that fails half-way (here: the file size limit stops it, as a full disk would) must
// leave the previous file whole and no temporary file behind.
TEST(IniWrite, AFailedWriteLeavesTheFileAsItWas)
{
  fs::path dir = mdlt::testing::MakeTempDir("failing");
  fs::path file = dir / "k.ini";
  WriteFileBytes(file, "[S]\r\nk=1\r\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    CIni ini(file.string().c_str());
    ini.SetSection("S");
    bool ok = ini.WritePrivateProfileString("k", std::string(500, 'x').c_str());
    _exit(ok ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write was reported as a success";
  EXPECT_EQ(ReadFileBytes(file), "[S]\r\nk=1\r\n");
  std::vector<fs::path> left;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".tmp") != std::string::npos)
      left.push_back(entry.path());
  EXPECT_TRUE(left.empty());
}

TEST(IniWrite, KeepsThePermissionBitsOfTheFile)
{
  fs::path file = mdlt::testing::MakeTempDir("perms") / "p.ini";
  WriteFileBytes(file, "[S]\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  CIni ini(file.string().c_str());
  ini.SetSection("S");
  ASSERT_TRUE(ini.WritePrivateProfileString("k", "v"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Two processes write their own keys into one file at the same time (as the studio and the photon
// renderer share RT.INI) while a third reads it: no key may be lost and no read may see a half file.
TEST(IniWrite, ConcurrentWritersLoseNothingAndReadersNeverSeeAHalfFile)
{
  fs::path file = mdlt::testing::MakeTempDir("concurrent") / "RT.INI";
  WriteFileBytes(file, "[app]\r\nstart=1\r\n[renderer]\r\n[tone_mapper]\r\n[end]\r\nlast=1\r\n");
  constexpr int kKeys = 60;
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      CIni ini(file.string().c_str());
      ini.SetSection(w == 0 ? "renderer" : "tone_mapper");
      for (int k = 0; k < kKeys; ++k)
        ok = ini.WriteInt(("key" + std::to_string(k)).c_str(), k * 10 + w) && ok;
      _exit(ok ? 0 : 1);
    }
    writers.push_back(pid);
  }
  int reads = 0;
  std::vector<int> statuses;
  while (statuses.size() < writers.size()) {
    std::string text = ReadFileBytes(file);
    ++reads;
    ASSERT_EQ(text.rfind("[app]\r\nstart=1\r\n", 0), 0u) << "half file after " << reads << " reads";
    ASSERT_EQ(text.rfind("[end]\r\nlast=1\r\n"), text.size() - 15) << "half file after " << reads << " reads";
    for (pid_t &pid : writers) {
      int status = 0;
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        statuses.push_back(status);
        pid = 0;
      }
    }
  }
  for (int status : statuses)
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char *section : {"renderer", "tone_mapper"}) {
    int w = std::string(section) == "renderer" ? 0 : 1;
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(mdlt::ini::ProfileGetString(file.string(), section, "key" + std::to_string(k)),
                std::to_string(k * 10 + w))
          << section << " key" << k;
  }
  EXPECT_EQ(mdlt::ini::ProfileGetString(file.string(), "app", "start"), "1");
}

} // namespace

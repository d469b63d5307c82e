// Atomic replacement of whole files.
#include "FileAccess.h"

#include "SideWork.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <unistd.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <thread>

namespace mdlt {
namespace {

namespace fs = std::filesystem;

using testing::ReadFileBytes;

TEST(FileAccess, ReplacesAFileWholeAndLeavesNoTemporaryFile)
{
  const fs::path dir = testing::MakeTempDir("replace");
  const fs::path file = dir / "a.txt";
  std::ofstream(file) << "old";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(file.string(), "new bytes", &error)) << error;
  EXPECT_EQ(ReadFileBytes(file), "new bytes");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(FileAccess, NeverReplacesSomethingThatIsNotARegularFile)
{
  // Renaming over a device or a pipe would destroy it (as root the rename succeeds): a writer
  // handed such a path must fail and leave it as it was.
  const fs::path dir = testing::MakeTempDir("replace");
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(ReplaceFileAtomically(fifo.string(), "bytes", &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_FALSE(ReplaceFileAtomically(dir.string(), "bytes", &error));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(FileAccess, WholeFileReadsTakeOnlyRegularFilesAndNeverWaitInTheOpen)
{
  const fs::path dir = testing::MakeTempDir("read");
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] {
    std::string bytes;
    FileStamp stamp;
    bool missing = true;
    return ReadWholeFile(fifo.string(), bytes, stamp, &missing) || missing;
  });
  if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the open waited for a writer";
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  }
  EXPECT_FALSE(read.get());

  std::ofstream(dir / "a.txt") << "12345";
  std::string bytes;
  FileStamp stamp;
  bool missing = false;
  EXPECT_TRUE(ReadWholeFile((dir / "a.txt").string(), bytes, stamp, &missing, nullptr, 5));
  EXPECT_EQ(bytes, "12345");
  EXPECT_FALSE(ReadWholeFile((dir / "a.txt").string(), bytes, stamp, &missing, nullptr, 4)) << "over the limit";
  EXPECT_FALSE(missing);
  EXPECT_FALSE(ReadWholeFile(dir.string(), bytes, stamp, &missing)) << "a folder";
  EXPECT_FALSE(ReadWholeFile((dir / "none").string(), bytes, stamp, &missing));
  EXPECT_TRUE(missing);
}

TEST(FileAccess, ASetOfFilesIsReplacedWholeOrNotAtAll)
{
  const fs::path dir = testing::MakeTempDir("replace");
  const fs::path model = dir / "part.obj", materials = dir / "part.mtl";
  std::ofstream(model) << "old model";
  std::ofstream(materials) << "old materials";
  std::string error;
  // The second file cannot be written (its folder is missing): the first is not replaced either.
  EXPECT_FALSE(ReplaceFilesTogether({{materials.string(), "new materials"}, {(dir / "missing" / "x").string(), "x"}},
                                    &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(materials), "old materials");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  ASSERT_TRUE(ReplaceFilesTogether({{materials.string(), "new materials"}, {model.string(), "new model"}}, &error))
      << error;
  EXPECT_EQ(ReadFileBytes(materials), "new materials");
  EXPECT_EQ(ReadFileBytes(model), "new model");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// A content handed over in pieces: nothing replaces the target before ReplaceTogether, a cut goes
// back to a length reached before and the next piece follows it; a set given up (destroyed) or
// failing in one member leaves every target as it was and no temporary file.
TEST(FileAccess, AContentWrittenInPiecesReplacesItsTargetOnlyWhenTheSetIsComplete)
{
  const fs::path dir = testing::MakeTempDir("pieces");
  const fs::path model = dir / "part.obj", materials = dir / "part.mtl";
  std::ofstream(model) << "old model";
  std::ofstream(materials) << "old materials";
  ASSERT_EQ(::chmod(model.c_str(), 0640), 0);
  auto entries = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
  const std::string big(3 << 20, 'v');
  {
    Replacement given(model.string());
    ASSERT_TRUE(given.Write(big, true));
    EXPECT_EQ(entries(), 3); // the temporary file beside the target
    EXPECT_EQ(ReadFileBytes(model), "old model");
  }
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(ReadFileBytes(model), "old model");

  std::string error;
  {
    Replacement obj(model.string()), mtl(dir.string()); // a folder is never replaced
    ASSERT_TRUE(obj.Write(big, true));
    EXPECT_FALSE(mtl.Write("materials"));
    EXPECT_FALSE(mtl.Ok());
    EXPECT_NE(mtl.Error().find("not a regular file"), std::string::npos) << mtl.Error();
    EXPECT_FALSE(ReplaceTogether({&obj, &mtl}, &error));
    EXPECT_EQ(error, mtl.Error());
    EXPECT_EQ(entries(), 2);
    // The sound member of the failed set is failed too: its content went with its temporary file,
    // and an empty one must not replace the target later.
    EXPECT_FALSE(obj.Ok());
    EXPECT_FALSE(obj.Write("more"));
    EXPECT_FALSE(ReplaceTogether({&obj}, &error));
    EXPECT_EQ(entries(), 2);
  }
  EXPECT_EQ(ReadFileBytes(model), "old model");
  EXPECT_TRUE(fs::is_directory(dir));

  Replacement mtl(materials.string()), obj(model.string());
  ASSERT_TRUE(obj.Write("v 1 2 3\r\n", true));
  ASSERT_TRUE(obj.Write(big, true));
  EXPECT_FALSE(obj.Truncate(obj.Size() + 1)); // never longer: the content is failed from then on
  EXPECT_NE(obj.Error().find("beyond its end"), std::string::npos) << obj.Error();
  EXPECT_FALSE(obj.Write("more"));
  EXPECT_FALSE(ReplaceTogether({&mtl, &obj}, &error));
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(ReadFileBytes(materials), "old materials");

  Replacement mtl2(materials.string()), obj2(model.string());
  ASSERT_TRUE(obj2.Write("v 1 2 3\r\n", true));
  ASSERT_TRUE(obj2.ForceWritten()); // forced part way: the content goes on from there
  ASSERT_TRUE(obj2.Write(big, true));
  int forcedAside = -1;
  std::thread([&] { forcedAside = obj2.ForceWrittenAside(); }).join();
  EXPECT_EQ(forcedAside, 0);
  ASSERT_TRUE(obj2.ForceWritten());
  ASSERT_TRUE(obj2.Truncate(9)); // a cut into what was forced
  ASSERT_TRUE(obj2.Write("f 1 1 1\r\n", true));
  EXPECT_EQ(obj2.Size(), 18u);
  ASSERT_TRUE(mtl2.Write("newmtl M0\r\n"));
  ASSERT_TRUE(ReplaceTogether({&mtl2, &obj2}, &error)) << error;
  EXPECT_EQ(ReadFileBytes(model), "v 1 2 3\r\nf 1 1 1\r\n");
  EXPECT_EQ(ReadFileBytes(materials), "newmtl M0\r\n");
  EXPECT_EQ(entries(), 2);
  // Replaced: nothing more is taken (a new temporary file would be left behind), the file stays.
  EXPECT_FALSE(obj2.Write("more"));
  EXPECT_FALSE(obj2.ForceWritten());
  EXPECT_NE(obj2.ForceWrittenAside(), 0);
  EXPECT_FALSE(obj2.Open());
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(ReadFileBytes(model), "v 1 2 3\r\nf 1 1 1\r\n");
  // A writer's own failure: refused from then on, its reason given, the target untouched.
  {
    Replacement given(materials.string());
    ASSERT_TRUE(given.Write("newmtl M1\r\n"));
    EXPECT_FALSE(given.Abandon("out of memory"));
    EXPECT_FALSE(given.Write("more"));
    EXPECT_FALSE(given.ForceWritten());
    EXPECT_NE(given.Error().find("out of memory"), std::string::npos) << given.Error();
    EXPECT_FALSE(ReplaceTogether({&given}, &error));
  }
  EXPECT_EQ(ReadFileBytes(materials), "newmtl M0\r\n");
  EXPECT_EQ(entries(), 2);
  struct stat st;
  ASSERT_EQ(::stat(model.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u); // the replaced file keeps its permission bits
}

// The process's descriptors on anything in `dir` (a kept old file shows as its path, "(deleted)").
int DescriptorsInto(const fs::path &dir)
{
  int count = 0;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    const std::string target = fs::read_symlink(entry.path(), failed).string();
    if (!failed && target.rfind(dir.string() + "/", 0) == 0)
      ++count;
  }
  return count;
}

// Replacements let their old files go aside (as every one does unless told otherwise): whatever was at the names (a file, a file with a
// second name, a symbolic link, nothing), with a thread to close them or none, and with a rename
// that fails after the old file was taken: the names hold the new contents (or the old, on
// failure), the folder holds nothing else, no descriptor is left on any old file once they are let
// go, and a second name keeps the old content.
TEST(FileAccess, OldFilesLetGoAsideAreClosedAndLeaveTheNamesAsAPlainReplacement)
{
  enum What { kNothing, kFile, kSecondName, kLink };
  const std::string big(3 << 20, 'o');
  for (const bool threads : {true, false}) {
    for (const What what : {kNothing, kFile, kSecondName, kLink}) {
      SCOPED_TRACE(::testing::Message() << "threads " << threads << ", case " << what);
      const fs::path dir = testing::MakeTempDir("letgo");
      const fs::path model = dir / "part.obj", materials = dir / "part.mtl", other = dir / "kept.obj";
      size_t entries = 2;
      if (what != kNothing) {
        std::ofstream(what == kLink ? other : model) << big;
        std::ofstream(materials) << "old materials";
      }
      if (what == kSecondName)
        fs::create_hard_link(model, other);
      if (what == kLink)
        fs::create_symlink(other, model);
      if (what == kSecondName || what == kLink)
        ++entries;
      Replacement mtl(materials.string()), obj(model.string());
      ASSERT_TRUE(mtl.Write("newmtl M0\r\n"));
      ASSERT_TRUE(obj.Write(std::string(2 << 20, 'n'), true));
      std::string error;
      cSideWork::AllowThreads(threads);
      EXPECT_TRUE(ReplaceTogether({&mtl, &obj}, &error)) << error;
      WaitForOldFilesLetGo();
      cSideWork::AllowThreads(true);
      EXPECT_EQ(DescriptorsInto(dir), 0);
      EXPECT_EQ(ReadFileBytes(model), std::string(2 << 20, 'n'));
      EXPECT_EQ(ReadFileBytes(materials), "newmtl M0\r\n");
      EXPECT_FALSE(fs::is_symlink(model));
      EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())), entries);
      if (what == kSecondName || what == kLink) {
        EXPECT_EQ(ReadFileBytes(other), big);
      }

      // The second rename fails (its temporary file went meanwhile) once its old file is held:
      // the first is replaced (as a plain replacement leaves it), the second keeps its old content.
      Replacement mtl2(materials.string()), obj2(model.string());
      ASSERT_TRUE(mtl2.Write("newmtl M1\r\n"));
      ASSERT_TRUE(obj2.Write("v 1 2 3\r\n"));
      for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".part.obj.", 0) == 0)
          fs::remove(entry.path());
      cSideWork::AllowThreads(threads);
      EXPECT_FALSE(ReplaceTogether({&mtl2, &obj2}, &error));
      WaitForOldFilesLetGo();
      cSideWork::AllowThreads(true);
      EXPECT_EQ(error, "cannot replace " + model.string() + ": " + std::strerror(ENOENT)); // the rename's own cause
      EXPECT_EQ(DescriptorsInto(dir), 0);
      EXPECT_EQ(ReadFileBytes(materials), "newmtl M1\r\n");
      EXPECT_EQ(ReadFileBytes(model), std::string(2 << 20, 'n'));
      EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())), entries);
    }
  }
}

// A process forked while the parent's old file is being let go (the studio's readers in a child,
// the tests' concurrent writers) has a copy of the releasing thread's handle but not the thread:
// its own replacements must not wait for that thread, which will never end there.
TEST(FileAccess, AProcessForkedWhileAnOldFileIsLetGoReplacesItsFilesWithoutWaitingForIt)
{
  const fs::path dir = testing::MakeTempDir("letgo-fork");
  const fs::path big = dir / "big.bin", small = dir / "small.ini";
  testing::WriteFileBytes(small, "[S]\r\n");
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // A large old file, so that its release is still under way when the child starts.
    testing::WriteFileBytes(big, std::string(size_t(48) << 20, char('a' + round)));
    ASSERT_TRUE(ReplaceFileAtomically(big.string(), "new"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool ok = ReplaceFileAtomically(small.string(), "[S]\r\nk=1\r\n") &&
                      ReplaceFileAtomically(small.string(), "[S]\r\nk=2\r\n");
      WaitForOldFilesLetGo();
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 1000 && ended == 0; ++wait) { // ten seconds at most
      ended = waitpid(child, &status, WNOHANG);
      if (ended == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child) << "the child waited for its parent's releasing thread";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFileBytes(small), "[S]\r\nk=2\r\n");
    WaitForOldFilesLetGo();
  }
}

} // namespace
} // namespace mdlt

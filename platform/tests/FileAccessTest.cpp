// Atomic replacement of whole files.
#include "FileAccess.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <unistd.h>
#include <fstream>
#include <sys/stat.h>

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

} // namespace
} // namespace mdlt

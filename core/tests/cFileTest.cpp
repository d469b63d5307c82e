// cFile: the write-behind buffer, read-ahead coherence, sticky write errors, open and create.
#include "CMemFile.h"
#include "cArcFile.h"
#include "cFile.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string TempFile(const char *tag)
{
  return (mdlt::testing::MakeTempDir(tag) / "f.bin").string();
}

TEST(cFile, SmallWritesStayInTheBufferAndLargeOnesGoStraightToDisk)
{
  const std::string path = TempFile("buf");
  cFile file;
  ASSERT_EQ(file.Create(path, CVirtualFile::kGenericWrite), 1);
  std::vector<char> block(8192, 'b');
  ASSERT_TRUE(file.Write(block.data(), 8191));
  EXPECT_EQ(fs::file_size(path), 0u) << "8191 bytes fit the empty buffer";
  EXPECT_EQ(file.Tell(), 8191u) << "Tell counts pending bytes";
  EXPECT_EQ(file.GetLength(), 8191u);
  ASSERT_TRUE(file.Write(block.data(), 1)); // fills the room: the pending bytes go out first
  EXPECT_EQ(fs::file_size(path), 8191u);
  ASSERT_TRUE(file.Write(block.data(), 8192)); // a full block bypasses the buffer
  EXPECT_EQ(fs::file_size(path), 8191u + 1u + 8192u);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(fs::file_size(path), 16384u);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetFileName(), "");
}

// Random writes, reads and seeks on a file and on a memory file give the same results: the
// read-ahead and write-behind buffers never show stale bytes.
TEST(cFile, BehavesLikeAMemoryFileUnderRandomOperations)
{
  const std::string path = TempFile("model");
  cFile file;
  ASSERT_EQ(file.Create(path, CVirtualFile::kGenericRead | CVirtualFile::kGenericWrite), 1);
  CMemFile model;
  std::mt19937 rng(20261217);
  std::vector<unsigned char> data(20000), got(20000), expected(20000);
  for (int op = 0; op < 3000; ++op) {
    SCOPED_TRACE(op);
    const int kind = rng() % 4;
    const uint32_t count = (rng() % 3 == 0) ? rng() % 20000 : rng() % 64;
    if (kind == 0) {
      for (uint32_t i = 0; i < count; ++i)
        data[i] = static_cast<unsigned char>(rng());
      ASSERT_EQ(file.Write(data.data(), count), model.Write(data.data(), count));
    } else if (kind == 1) {
      const uint32_t n = file.Read(got.data(), count);
      ASSERT_EQ(n, model.Read(expected.data(), count));
      ASSERT_EQ(0, memcmp(got.data(), expected.data(), n));
    } else if (kind == 2) {
      const int origin = rng() % 3;
      const int32_t offset = int32_t(rng() % 40000) - 20000;
      ASSERT_EQ(file.Seek(offset, origin), model.Seek(offset, origin));
    } else {
      ASSERT_EQ(file.Tell(), model.Tell());
      ASSERT_EQ(file.GetLength(), model.GetLength());
    }
  }
  ASSERT_TRUE(file.Close());
  ASSERT_EQ(fs::file_size(path), model.GetLength());
}

// Runs of small fields long enough to switch to the stream buffer, with seeks, overwrites, a
// read that turns into a write and large blocks between them, give what a memory file gives.
TEST(cFile, LongRunsOfSmallFieldsBehaveLikeAMemoryFile)
{
  const std::string path = TempFile("runs");
  cArcFile arc;
  cFile &file = arc.DiskFile();
  ASSERT_EQ(file.Create(path, CVirtualFile::kGenericRead | CVirtualFile::kGenericWrite), 1);
  CMemFile model;
  std::mt19937 rng(20261219);
  std::vector<unsigned char> piece(3 * cFile::kStreamBufferSize), got(piece.size()), expected(piece.size());
  const auto writeRun = [&](size_t bytes) {
    for (size_t done = 0; done < bytes;) {
      const uint32_t n = 1 + rng() % 12;
      for (uint32_t i = 0; i < n; ++i)
        piece[i] = static_cast<unsigned char>(rng());
      if (n <= 8 && n % 4 == 0) {
        uint32_t value;
        std::memcpy(&value, piece.data(), 4);
        ASSERT_TRUE(arc.WriteValue(value));
        ASSERT_TRUE(model.Write(piece.data(), 4));
        done += 4;
      } else {
        ASSERT_TRUE(arc.Write(piece.data(), n));
        ASSERT_TRUE(model.Write(piece.data(), n));
        done += n;
      }
    }
  };
  const auto readRun = [&](size_t bytes) {
    for (size_t done = 0; done < bytes;) {
      const uint32_t n = 1 + rng() % 12;
      if (n == 4) {
        uint32_t value = 0, want = 0;
        const bool ok = arc.ReadValue(value);
        ASSERT_EQ(ok, model.Read(&want, 4) == 4);
        if (ok) {
          ASSERT_EQ(value, want);
        }
      } else {
        const uint32_t a = file.Read(got.data(), n), b = model.Read(expected.data(), n);
        ASSERT_EQ(a, b);
        ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), a));
      }
      done += n;
    }
  };
  EXPECT_EQ(file.BufferSize(), cFile::kBufferSize);
  writeRun(5 * cFile::kStreamBufferSize / 2); // past two full buffers: the stream buffer
  EXPECT_EQ(file.BufferSize(), cFile::kStreamBufferSize);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const int32_t at = int32_t(rng() % model.GetLength());
    ASSERT_EQ(file.Seek(at, CVirtualFile::kSeekBegin), model.Seek(at, CVirtualFile::kSeekBegin));
    readRun(rng() % (cFile::kStreamBufferSize / 2));
    ASSERT_EQ(file.Tell(), model.Tell());
    writeRun(rng() % (2 * cFile::kStreamBufferSize)); // over the old bytes and past the end
    const uint32_t block = uint32_t(rng() % piece.size());
    for (uint32_t i = 0; i < block; ++i)
      piece[i] = static_cast<unsigned char>(rng());
    ASSERT_EQ(file.Write(piece.data(), block), model.Write(piece.data(), block));
    ASSERT_EQ(file.GetLength(), model.GetLength());
  }
  ASSERT_EQ(file.Seek(0, CVirtualFile::kSeekBegin), 0u);
  model.Seek(0, CVirtualFile::kSeekBegin);
  readRun(model.GetLength() + 100); // to the end and beyond it
  ASSERT_TRUE(arc.Close());
  ASSERT_EQ(fs::file_size(path), model.GetLength());
  // Read straight through again in a new opening: every byte as stored.
  ASSERT_TRUE(arc.OpenRead(path));
  EXPECT_EQ(file.BufferSize(), cFile::kBufferSize) << "a new opening starts small";
  model.Seek(0, CVirtualFile::kSeekBegin);
  readRun(model.GetLength() + 100);
  EXPECT_EQ(file.BufferSize(), cFile::kStreamBufferSize);
}

// A failed write of the pending buffer is never lost: it is reported by the next Write, Flush and
// Close, even when the write-out happened inside a Seek that answers no error.
TEST(cFile, WriteErrorsOfThePendingBufferAreSticky)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "/dev/full is not available";
  // Attached: a device is no file that Open takes.
  const int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  cFile file;
  file.Attach(fd, "/dev/full");
  const char bytes[100] = {};
  EXPECT_TRUE(file.Write(bytes, sizeof bytes)); // buffered: nothing has failed yet
  file.Seek(0, CVirtualFile::kSeekCurrent);     // writes the buffer out, which fails
  EXPECT_TRUE(file.Failed());
  EXPECT_FALSE(file.Write(bytes, 1));
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(file.Failed()) << "closing ends the failure";
}

TEST(cFile, WriteErrorsReachClose)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "/dev/full is not available";
  const int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  cArcFile arc;
  arc.DiskFile().Attach(fd, "/dev/full");
  EXPECT_TRUE(arc.WriteString("buffered"));
  EXPECT_FALSE(arc.Close());
}

TEST(cFile, AClosedDescriptorFailsTheFirstWriteOut)
{
  const int fd = ::open(TempFile("fd").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd); // the file now holds a descriptor that is no longer valid
  cFile file;
  file.Attach(fd, "closed");
  EXPECT_TRUE(file.Write("abc", 3));
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.Write("abc", 3));
  std::vector<char> big(9000, 'x');
  EXPECT_FALSE(file.Write(big.data(), uint32_t(big.size())));
  EXPECT_FALSE(file.Close());
}

// A FIFO without a writer once blocked the open for ever (a project, a drop, a script's file);
// it and a device are refused at once, for reading and for update.
TEST(cFile, OpenFailsOnMissingFilesFoldersFifosAndDevices)
{
  const std::string fifo = (mdlt::testing::MakeTempDir("fifo") / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const uint32_t access : {CVirtualFile::kGenericRead, CVirtualFile::kGenericRead | CVirtualFile::kGenericWrite})
    for (const std::string &path : {fifo, std::string("/dev/zero")}) {
      cFile refused;
      EXPECT_EQ(refused.Open(path, access), 0) << path;
      EXPECT_FALSE(refused.IsOpen());
    }
  cFile file;
  EXPECT_EQ(file.Open((mdlt::testing::TestRoot() / "no such file").string(), CVirtualFile::kGenericRead), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Open(mdlt::testing::MakeTempDir("dir").string(), CVirtualFile::kGenericRead), 0);
  EXPECT_FALSE(file.IsOpen());
  cArcFile arc;
  EXPECT_FALSE(arc.OpenRead("/nonexistent/x"));
  EXPECT_FALSE(arc.Create("/nonexistent/x"));
}

TEST(cFile, SetEndAndSetLengthCutOrExtendTheFile)
{
  const std::string path = TempFile("end");
  cFile file;
  ASSERT_EQ(file.Create(path, CVirtualFile::kGenericWrite | CVirtualFile::kGenericRead), 1);
  ASSERT_TRUE(file.Write("0123456789", 10));
  file.Seek(4, CVirtualFile::kSeekBegin);
  ASSERT_TRUE(file.SetEnd());
  EXPECT_EQ(file.GetLength(), 4u);
  ASSERT_TRUE(file.SetLength(6));
  file.Seek(0, CVirtualFile::kSeekBegin);
  char back[8] = {};
  EXPECT_EQ(file.Read(back, 8), 6u);
  EXPECT_EQ(std::string(back, 6), std::string("0123\0\0", 6));
  EXPECT_TRUE(file.Lock(0, 4));
  EXPECT_TRUE(file.Unlock(0, 4));
  EXPECT_TRUE(file.Close());
}

TEST(cFile, ArchiveDestructionWritesPendingBytes)
{
  const std::string path = TempFile("dtor");
  {
    cArcFile arc;
    ASSERT_TRUE(arc.Create(path));
    arc.WriteValue<int32_t>(5);
  }
  EXPECT_EQ(fs::file_size(path), 4u);
}

} // namespace

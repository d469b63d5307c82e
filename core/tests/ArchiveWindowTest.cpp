// The buffer window of memory and disk files: fields taken through it agree with Read and Write
// under any mix of operations, it never shows bytes beyond the data, and errors stay sticky.
#include "CMemFile.h"
#include "cArcFile.h"
#include "cFile.h"
#include "cMemArc.h"

#include "Text1252.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The bytes of a file and a position, as every file should see them.
struct Model {
  std::vector<unsigned char> bytes;
  uint32_t position = 0;

  void Write(const void *data, uint32_t count)
  {
    if (position + count > bytes.size())
      bytes.resize(position + count, 0);
    if (count > 0)
      std::memcpy(bytes.data() + position, data, count);
    position += count;
  }
  // Bytes read (as Read answers: what there is, up to count).
  uint32_t Read(void *data, uint32_t count)
  {
    const uint32_t n = position >= bytes.size() ? 0 : std::min<uint32_t>(count, uint32_t(bytes.size()) - position);
    if (n > 0)
      std::memcpy(data, bytes.data() + position, n);
    position += n;
    return n;
  }
  uint32_t Left() const { return position >= bytes.size() ? 0 : uint32_t(bytes.size()) - position; }
};

enum class ArchiveKind { Memory, Disk };

std::unique_ptr<cVirtualArc> MakeArchive(ArchiveKind kind, const std::string &path)
{
  if (kind == ArchiveKind::Memory)
    return std::make_unique<cMemArc>();
  auto arc = std::make_unique<cArcFile>();
  EXPECT_EQ(arc->DiskFile().Create(path, CVirtualFile::kGenericRead | CVirtualFile::kGenericWrite), 1);
  return arc;
}

class WindowAgreement : public ::testing::TestWithParam<ArchiveKind> {};

// Typed fields (through the window) mixed at random with the file's own operations (which settle
// and move the window) give exactly the bytes, positions and lengths of the model.
TEST_P(WindowAgreement, TypedFieldsAndFileOperationsAgreeWithAModel)
{
  const std::string path = (mdlt::testing::MakeTempDir("window") / "w.bin").string();
  std::unique_ptr<cVirtualArc> arc = MakeArchive(GetParam(), path);
  CVirtualFile &file = *arc->File();
  Model model;
  std::mt19937 rng(7041);
  std::vector<unsigned char> block(20000), got(20000), expected(20000);
  for (int op = 0; op < 20000; ++op) {
    SCOPED_TRACE(op);
    ASSERT_EQ(arc->Position(), model.position); // read from the window when one is open
    switch (rng() % 9) {
    case 0: { // small typed write
      const uint32_t value = rng();
      ASSERT_TRUE(arc->WriteValue(value));
      model.Write(&value, sizeof value);
      break;
    }
    case 1: { // small typed read
      uint16_t value = 0xABCD;
      unsigned char want[2];
      const bool whole = model.Left() >= 2;
      model.Read(want, 2); // a short read consumes what there is, as the archive's does
      ASSERT_EQ(arc->ReadValue(value), whole);
      if (whole) {
        ASSERT_EQ(std::memcmp(&value, want, 2), 0);
      }
      break;
    }
    case 2: { // a string, written or read
      if (rng() % 2) {
        const std::string text(rng() % 40, char('a' + rng() % 26));
        ASSERT_TRUE(arc->WriteString(text));
        const unsigned char length = static_cast<unsigned char>(text.size());
        model.Write(&length, 1);
        model.Write(text.data(), uint32_t(text.size()));
      } else {
        std::string text;
        const bool ok = arc->ReadStdString(text, 16);
        // The model's answer: a length (byte, or 255 and a uint32) and that many bytes.
        Model probe = model;
        unsigned char first = 0;
        uint32_t length = 0;
        bool there = probe.Read(&first, 1) == 1;
        length = first;
        if (there && first == 255)
          there = probe.Read(&length, 4) == 4;
        if (there && probe.Left() >= length) {
          ASSERT_TRUE(ok);
          const std::string stored(reinterpret_cast<const char *>(probe.bytes.data()) + probe.position,
                                   std::min<uint32_t>(length, 15));
          ASSERT_EQ(text, mdlt::Utf8FromCp1252(stored)) << "15 disk bytes kept, then converted";
          model.position = probe.position + length;
        } else {
          ASSERT_FALSE(ok);
          ASSERT_EQ(text, "");
          model.position = arc->Tell(); // where a failed string read stops is the reader's own
        }
      }
      break;
    }
    case 3: { // a block through the file itself
      const uint32_t count = (rng() % 4 == 0) ? rng() % 20000 : rng() % 64;
      for (uint32_t i = 0; i < count; ++i)
        block[i] = static_cast<unsigned char>(rng());
      ASSERT_TRUE(file.Write(block.data(), count));
      model.Write(block.data(), count);
      break;
    }
    case 4: { // a block read through the file itself
      const uint32_t count = (rng() % 4 == 0) ? rng() % 20000 : rng() % 64;
      const uint32_t n = file.Read(got.data(), count);
      ASSERT_EQ(n, model.Read(expected.data(), count));
      ASSERT_EQ(std::memcmp(got.data(), expected.data(), n), 0);
      break;
    }
    case 5: { // seek within or beyond the data
      const uint32_t length = uint32_t(model.bytes.size());
      const uint32_t target = rng() % (length + 100);
      ASSERT_EQ(arc->Seek(int32_t(target), CVirtualFile::kSeekBegin), target);
      model.position = target;
      break;
    }
    case 6: { // HasBytes agrees with the bytes left
      const uint32_t count = rng() % 64;
      ASSERT_EQ(arc->HasBytes(count), count <= model.Left());
      break;
    }
    case 7: // position and length
      ASSERT_EQ(arc->Tell(), model.position);
      ASSERT_EQ(arc->Length(), uint32_t(model.bytes.size()));
      break;
    default: { // cut the data short now and then
      if (rng() % 8 != 0 || model.bytes.empty())
        break;
      const uint32_t length = rng() % uint32_t(model.bytes.size());
      ASSERT_TRUE(arc->SetLength(length));
      model.bytes.resize(length);
      if (GetParam() == ArchiveKind::Memory && model.position > length)
        model.position = length; // the memory file pulls its position back
      if (GetParam() == ArchiveKind::Disk && model.position > length) {
        ASSERT_EQ(arc->Seek(int32_t(length), CVirtualFile::kSeekBegin), length);
        model.position = length;
      }
      break;
    }
    }
  }
  ASSERT_EQ(arc->Tell(), model.position);
  ASSERT_EQ(arc->Length(), uint32_t(model.bytes.size()));
  ASSERT_TRUE(arc->Close());
  if (GetParam() == ArchiveKind::Disk) {
    ASSERT_EQ(fs::file_size(path), model.bytes.size());
  }
}

// A disk file run straight through moves to its large buffer on the way: the position read from
// the window stays the file's own across that move, writing and then reading.
TEST(ArchiveWindow, APositionFromTheWindowHoldsAcrossTheMoveToTheLargeBuffer)
{
  const std::string path = (mdlt::testing::MakeTempDir("window") / "run.bin").string();
  cArcFile arc;
  ASSERT_EQ(arc.DiskFile().Create(path, CVirtualFile::kGenericRead | CVirtualFile::kGenericWrite), 1);
  const uint32_t count = 3 * cFile::kStreamBufferSize / 4;
  bool moved = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % 509 == 0) {
      ASSERT_EQ(arc.Position(), 4 * i);
      moved = moved || arc.DiskFile().BufferSize() == cFile::kStreamBufferSize;
    }
    ASSERT_TRUE(arc.WriteValue(i));
  }
  EXPECT_TRUE(moved) << "the run did not reach the large buffer";
  ASSERT_EQ(arc.Position(), 4 * count);
  ASSERT_EQ(arc.Seek(0, CVirtualFile::kSeekBegin), 0u);
  moved = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % 509 == 0) {
      ASSERT_EQ(arc.Position(), 4 * i);
      moved = moved || arc.DiskFile().BufferSize() == cFile::kStreamBufferSize;
    }
    uint32_t value = 0;
    ASSERT_TRUE(arc.ReadValue(value));
    ASSERT_EQ(value, i);
  }
  EXPECT_TRUE(moved) << "the read did not reach the large buffer";
  EXPECT_EQ(arc.Position(), 4 * count);
  EXPECT_TRUE(arc.Close());
}

INSTANTIATE_TEST_SUITE_P(Archives, WindowAgreement, ::testing::Values(ArchiveKind::Memory, ArchiveKind::Disk),
                         [](const auto &info) { return info.param == ArchiveKind::Memory ? "Memory" : "Disk"; });

// Bytes a disk file holds beyond the length it knew at opening (another program appended them)
// may stand in the read-ahead, but the window must not hand them to a bounds check: HasBytes
// answers from the known length, as it did without the window.
TEST(ArchiveWindow, HasBytesKeepsToTheLengthKnownAtOpening)
{
  const std::string path = (mdlt::testing::MakeTempDir("grown") / "g.bin").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "abcdefgh";
  }
  cArcFile arc;
  ASSERT_TRUE(arc.OpenRead(path));
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "appended after opening";
  }
  char first[4];
  ASSERT_TRUE(arc.Read(first, 4)); // fills the read-ahead with all the bytes now on disk
  EXPECT_TRUE(arc.HasBytes(4));
  EXPECT_FALSE(arc.HasBytes(5)) << "the known length is 8 bytes";
  uint32_t value;
  EXPECT_TRUE(arc.ReadValue(value));
  EXPECT_FALSE(arc.HasBytes(1));
}

// Once writing has failed, every later field fails too, also the small ones that the window would
// otherwise take: the window closes with the failure.
TEST(ArchiveWindow, AFailedWriteOutClosesTheWindow)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "/dev/full is not available";
  const int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC); // a device is no file that Open takes
  ASSERT_GE(fd, 0);
  cArcFile arc;
  arc.DiskFile().Attach(fd, "/dev/full");
  int accepted = 0;
  while (arc.WriteValue<uint64_t>(0) && accepted < 100000)
    ++accepted;
  EXPECT_EQ(accepted, int(cFile::kBufferSize - 1) / 8) << "the buffer fills, then its write-out fails";
  for (int i = 0; i < 10; ++i)
    EXPECT_FALSE(arc.WriteValue<uint8_t>(1));
  EXPECT_FALSE(arc.WriteString("x"));
  EXPECT_FALSE(arc.Close());
}

// An archive whose Read does more than forward (here: counting) opts out of the window and sees
// every field; one that forwards lets the window serve the fields.
class CountingArc : public cVirtualArc {
public:
  explicit CountingArc(bool window) : cVirtualArc(&memFile, window) {}
  bool Read(void *buffer, uint32_t count) override
  {
    ++reads;
    return cVirtualArc::Read(buffer, count);
  }
  CMemFile memFile;
  int reads = 0;
};

TEST(ArchiveWindow, AnArchiveWithoutTheWindowSeesEveryRead)
{
  for (const bool window : {false, true}) {
    CountingArc arc(window);
    for (int i = 0; i < 10; ++i)
      ASSERT_TRUE(arc.WriteValue<int32_t>(i));
    arc.Seek(0, CVirtualFile::kSeekBegin);
    for (int i = 0; i < 10; ++i) {
      int32_t value = -1;
      ASSERT_TRUE(arc.ReadValue(value));
      EXPECT_EQ(value, i);
    }
    if (window)
      EXPECT_EQ(arc.reads, 1) << "the first read opens the window, which serves the rest";
    else
      EXPECT_EQ(arc.reads, 10);
  }
}

} // namespace

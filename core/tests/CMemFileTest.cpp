// CMemFile: seeks and reads at the edges, geometric growth, allocation failure, memory archives and blobs.
#include "CMemFile.h"
#include "cMemArc.h"
#include "cMemArcBlob.h"
#include "cMemBlob.h"

#include "MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A refused seek must leave the position alone, so it is set to 2 first and read again after three
// refusals; the last of them would land at 6 - 7 = -1.
TEST(CMemFile, SeekRefusesNegativePositionsAndUnknownOrigins)
{
  CMemFile file;
  file.Write("abcdef", 6);
  file.Seek(2, CVirtualFile::kSeekBegin);
  EXPECT_EQ(file.Seek(-1, CVirtualFile::kSeekBegin), CVirtualFile::kSeekError);
  EXPECT_EQ(file.Seek(10, 3), CVirtualFile::kSeekError);
  EXPECT_EQ(file.Seek(-7, CVirtualFile::kSeekEnd), CVirtualFile::kSeekError);
  EXPECT_EQ(file.Tell(), 2u);
  EXPECT_EQ(file.Seek(-1, CVirtualFile::kSeekEnd), 5u);
}

// Seeking past the end is allowed, and the write there sets the new length: one byte at position
// 10 makes 11.
TEST(CMemFile, ReadsBeyondTheEndGiveNothingAndWritesThereExtendTheLength)
{
  CMemFile file;
  file.Write("abc", 3);
  EXPECT_EQ(file.Seek(10, CVirtualFile::kSeekBegin), 10u);
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 4), 0u);
  ASSERT_TRUE(file.Write("z", 1));
  EXPECT_EQ(file.GetLength(), 11u);
  file.Seek(0, CVirtualFile::kSeekBegin);
  char all[11];
  ASSERT_EQ(file.Read(all, 11), 11u);
  // The length is passed because the literal holds zero bytes: three letters, seven zeros for
  // positions 3 to 9, then z.
  EXPECT_EQ(std::string(all, 11), std::string("abc\0\0\0\0\0\0\0z", 11)) << "the gap reads as zeros";
}

// Counts reallocations, and can be told to fail them.
class CountingMemFile : public CMemFile {
public:
  // Closes while this class's overrides are still in force; once the base destructor runs, virtual
  // calls no longer reach them.
  ~CountingMemFile() override { Close(); }
  int reallocs = 0;
  bool failAllocations = false;
  size_t largest = SIZE_MAX; // larger blocks are refused

protected:
  void *Alloc(size_t size) override
  {
    // First allocations and refused requests count too, so an unchanged count means no block was
    // even asked for.
    ++reallocs;
    return failAllocations || size > largest ? nullptr : std::malloc(size);
  }
  void *Realloc(void *buffer, size_t size) override
  {
    ++reallocs;
    // A refusal returns before std::realloc is called, so the old block and its data stay valid.
    return failAllocations || size > largest ? nullptr : std::realloc(buffer, size);
  }
};

// The buffer grows geometrically: 16 MB written 16 bytes at a time costs a few dozen
// reallocations, not 16,384 steps of 1 KB.
TEST(CMemFile, GrowsGeometrically)
{
  CountingMemFile file;
  const char chunk[16] = {};
  for (int i = 0; i < (16 << 20) / 16; ++i)
    ASSERT_TRUE(file.Write(chunk, sizeof chunk));
  EXPECT_EQ(file.GetLength(), 16u << 20);
  // Doubling from 1 KB to 16 MB takes 14 steps and growing by half about 24, so the bound does not
  // tie the test to one factor.
  EXPECT_LT(file.reallocs, 40);
  EXPECT_GE(file.Capacity(), file.GetLength());
}

TEST(CMemFile, AFailedGrowthAnswersFalseAndKeepsTheData)
{
  CountingMemFile file;
  ASSERT_TRUE(file.Write("keep", 4));
  file.failAllocations = true;
  std::vector<char> big(1 << 20, 'x');
  EXPECT_FALSE(file.Write(big.data(), uint32_t(big.size())));
  EXPECT_EQ(file.GetLength(), 4u);
  EXPECT_EQ(file.Tell(), 4u);
  EXPECT_EQ(std::memcmp(file.Buffer(), "keep", 4), 0);
  cMemArc arc;
  EXPECT_TRUE(arc.Write("x", 1));
}

// Where twice the room cannot be had, the room the write needs still may.
TEST(CMemFile, AGrowthRefusedItsDoubleTakesWhatTheWriteNeeds)
{
  CountingMemFile file;
  std::vector<char> first(1 << 16, 'a');
  ASSERT_TRUE(file.Write(first.data(), uint32_t(first.size())));
  const uint32_t room = file.Capacity();
  // The second write ends at room + 50, which is 50 bytes over the capacity. Twice the room is
  // above this cap and refused, while the exact need is under it and granted, so the capacity ends
  // at room + 50 too.
  file.largest = room + 100;
  std::vector<char> more(room - first.size() + 50, 'b');
  ASSERT_TRUE(file.Write(more.data(), uint32_t(more.size())));
  EXPECT_EQ(file.GetLength(), room + 50);
  EXPECT_EQ(file.Capacity(), room + 50);
  EXPECT_EQ(file.Buffer()[first.size() - 1], 'a');
  EXPECT_EQ(file.Buffer()[room + 49], 'b');
  // Another 100 bytes would need room + 150, above the cap of room + 100, so even the exact
  // request fails.
  std::vector<char> tooMuch(100, 'c');
  EXPECT_FALSE(file.Write(tooMuch.data(), uint32_t(tooMuch.size()))) << "beyond what can be had";
  EXPECT_EQ(file.GetLength(), room + 50);
  // A length of 4 GB less one byte is beyond what a memory file holds: refused before any
  // allocation (the room was capped a byte short of it, and the zeros went past the buffer).
  file.largest = SIZE_MAX;
  // With the cap lifted an allocation could succeed, so the refusal has to come from the length
  // itself.
  const int reallocs = file.reallocs;
  EXPECT_FALSE(file.SetLength(0xFFFFFFFFu));
  EXPECT_EQ(file.reallocs, reallocs);
  EXPECT_EQ(file.GetLength(), room + 50);
}

// After six bytes the position is 6; cutting the length to 3 must move it to 3, or it would stay
// beyond the end.
TEST(CMemFile, SetLengthPullsThePositionBackAndCloseEmptiesForReuse)
{
  CMemFile file;
  file.Write("abcdef", 6);
  ASSERT_TRUE(file.SetLength(3));
  EXPECT_EQ(file.Tell(), 3u);
  ASSERT_TRUE(file.SetLength(5));
  EXPECT_EQ(file.GetLength(), 5u);
  file.Close();
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(file.Buffer(), nullptr);
  ASSERT_TRUE(file.Write("again", 5)) << "a closed memory file can be filled again";
  EXPECT_EQ(file.GetLength(), 5u);
}

TEST(cMemArc, ReadsOnlyWhatIsThere)
{
  cMemArc arc("abcd", 4);
  EXPECT_TRUE(arc.OpenRead("ignored"));
  EXPECT_EQ(arc.Tell(), 0u);
  char buffer[8];
  EXPECT_TRUE(arc.Read(buffer, 0));
  // Five bytes are asked of four: the read fails, yet the position moves to the end, so a caller
  // cannot simply retry from the old place.
  EXPECT_FALSE(arc.Read(buffer, 5));
  EXPECT_EQ(arc.Tell(), 4u) << "a short read consumes what there was";
}

TEST(cMemArc, TheReservedOperationsAnswerAnErrorWithoutABox)
{
  // Any box raised here is answered at once with IDOK, and the log is cleared so that entries from
  // earlier tests cannot fail the check below.
  mdlt::cScopedMessageBoxPresenter presenter([](const mdlt::cMessageBoxRequest &) { return mdlt::IDOK; });
  mdlt::ClearMessageBoxLog();
  cMemArc arc("abcd", 4);
  EXPECT_EQ(arc.Unsupported1(), cVirtualArc::kUnsupported);
  EXPECT_EQ(arc.Unsupported2(), cVirtualArc::kUnsupported);
  EXPECT_TRUE(mdlt::MessageBoxLog().empty());
  EXPECT_EQ(arc.Tell(), 0u) << "the archive is left as it was";
}

TEST(Blobs, MemBlobSetsResizesAndResets)
{
  cMemBlob blob;
  ASSERT_TRUE(blob.Set("abc", 3));
  EXPECT_EQ(blob.Size(), 3u);
  EXPECT_EQ(std::memcmp(blob.ConstData(), "abc", 3), 0);
  ASSERT_TRUE(blob.Resize(5));
  EXPECT_EQ(blob.Data()[4], 0);
  blob.Reset();
  EXPECT_EQ(blob.Size(), 0u);
}

TEST(Blobs, MemArcBlobWritesAtThePositionAndResetReleases)
{
  cMemArcBlob blob;
  ASSERT_TRUE(blob.Set("abc", 3));
  // A second Set does not replace the first: it writes on from position 3, so 3 + 2 = 5 bytes are
  // held.
  ASSERT_TRUE(blob.Set("de", 2));
  EXPECT_EQ(blob.Size(), 5u);
  EXPECT_GE(blob.Capacity(), 5u);
  EXPECT_EQ(std::memcmp(blob.Data(), "abcde", 5), 0);
  ASSERT_TRUE(blob.Resize(2));
  EXPECT_EQ(blob.Size(), 2u);
  blob.Reset();
  EXPECT_EQ(blob.Size(), 0u);
  EXPECT_EQ(blob.ConstData(), nullptr);
  EXPECT_TRUE(blob.Set("f", 1));
}

} // namespace

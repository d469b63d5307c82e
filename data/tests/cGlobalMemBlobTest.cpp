// The clipboard's blob: block reuse, sizes, and handing the block over.
#include "cGlobalMemBlob.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(cGlobalMemBlob, EmptySetAllocatesNothingAndSmallerSetsKeepTheBlock)
{
  cGlobalMemBlob blob;
  EXPECT_TRUE(blob.Set(nullptr, 0));
  EXPECT_EQ(blob.Size(), 0u);
  EXPECT_EQ(blob.Capacity(), 0u);
  const char text[] = "0123456789";
  ASSERT_TRUE(blob.Set(text, 10));
  const unsigned char *block = blob.ConstData();
  ASSERT_TRUE(blob.Set("ab", 2));
  EXPECT_EQ(blob.ConstData(), block);
  EXPECT_EQ(blob.Size(), 2u);
  EXPECT_EQ(blob.Capacity(), 10u);
  EXPECT_EQ(std::memcmp(blob.ConstData(), "ab23", 4), 0); // the rest of the block is kept
  ASSERT_TRUE(blob.Resize(100));
  EXPECT_EQ(blob.Capacity(), 100u);
  blob.Reset();
  EXPECT_EQ(blob.Capacity(), 0u);
  EXPECT_EQ(blob.Data(), nullptr);
}

TEST(cGlobalMemBlob, DetachedBlockOutlivesTheBlobAndAttachReadsIt)
{
  GlobalMemHandle handle;
  {
    cGlobalMemBlob copy;
    ASSERT_TRUE(copy.Set("clip", 4));
    handle = copy.Detach();
    EXPECT_EQ(copy.Size(), 0u);
  } // the destructor frees nothing (the sanitizer run would see a use after free below)
  ASSERT_NE(handle, nullptr);
  {
    cGlobalMemBlob paste;
    paste.Attach(handle);
    EXPECT_EQ(paste.Size(), 4u);
    EXPECT_EQ(std::memcmp(paste.ConstData(), "clip", 4), 0);
    EXPECT_EQ(paste.Detach(), handle);
  }
  GlobalMemFree(handle);
}

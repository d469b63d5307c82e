// A blob held in a byte vector.
#include "cMemBlob.h"

#include <algorithm>
#include <new>

// Sizes a byte vector to the data, so Set replaces whatever the blob held.
bool cMemBlob::Set(const void *data, uint32_t count)
{
  if (!Resize(count))
    return false;
  const auto *p = static_cast<const unsigned char *>(data);
  std::copy_n(p, count, bytes.begin());
  return true;
}

bool cMemBlob::Resize(uint32_t count)
{
  try {
    bytes.resize(count);
  } catch (const std::bad_alloc &) {
    // The vector keeps its old bytes when growing fails.
    return false;
  }
  return true;
}

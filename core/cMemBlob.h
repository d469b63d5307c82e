// A blob held in a byte vector.
#pragma once

#include "cBlob.h"

#include <vector>

class cMemBlob : public cBlob {
public:
  cMemBlob() = default;
  virtual ~cMemBlob() = default;

  bool Set(const void *bytes, uint32_t count) override; // false when memory runs out
  bool Resize(uint32_t count) override;                 // new bytes are zero
  uint32_t Capacity() override { return static_cast<uint32_t>(bytes.size()); }
  uint32_t Size() override { return static_cast<uint32_t>(bytes.size()); }
  void Reset() override { bytes.clear(); } // keeps the storage
  unsigned char *Data() override { return bytes.data(); }
  const unsigned char *ConstData() override { return bytes.data(); }
  void Unlock() override {}

  const std::vector<unsigned char> &Bytes() const { return bytes; }

private:
  std::vector<unsigned char> bytes;
};

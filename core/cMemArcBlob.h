// A blob held in a memory archive.
#pragma once

#include "cBlob.h"
#include "cMemArc.h"

class cMemArcBlob : public cBlob {
public:
  cMemArcBlob() = default;
  virtual ~cMemArcBlob() = default;

  bool Set(const void *bytes, uint32_t count) override; // written at the archive's position
  bool Resize(uint32_t count) override;                 // sets the memory file's length
  uint32_t Capacity() override { return arc.MemFile().Capacity(); }
  uint32_t Size() override { return arc.MemFile().GetLength(); }
  void Reset() override { arc.Close(); } // releases the buffer
  unsigned char *Data() override { return arc.MemFile().Buffer(); }
  const unsigned char *ConstData() override { return arc.MemFile().Buffer(); }
  void Unlock() override {}

  cMemArc &Arc() { return arc; }

private:
  cMemArc arc;
};

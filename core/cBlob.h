// Byte-buffer interface through which database BLOB columns and the clipboard are filled and read.
#pragma once

#include <cstdint>

// Data and ConstData give the same pointer, which callers may also fill after Resize; an access
// begun with Data/ConstData ends with Unlock. Implementations: cMemBlob, cMemArcBlob (here) and the
// clipboard's global-memory blob.
class cBlob {
public:
  virtual bool Set(const void *bytes, uint32_t count) = 0;
  virtual bool Resize(uint32_t count) = 0;
  virtual uint32_t Capacity() = 0;
  virtual uint32_t Size() = 0;
  virtual void Reset() = 0;
  virtual unsigned char *Data() = 0;
  virtual const unsigned char *ConstData() = 0;
  virtual void Unlock() = 0;

protected:
  ~cBlob() = default; // not deleted through the interface
};

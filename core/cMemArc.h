// An archive over its own memory file (clipboard data, database BLOBs, settings blobs, library objects).
#pragma once

#include "CMemFile.h"
#include "cVirtualArc.h"

#include <cstdint>

// Typically filled with Write, rewound with Seek(0, 0) and read back. OpenRead, OpenReadWrite
// and Create do nothing and answer true. Write answers false only when memory runs out.
class cMemArc : public cVirtualArc {
public:
  cMemArc() : cVirtualArc(&memFile) {}
  // A memory archive holding a copy of `count` bytes, positioned at the first one.
  cMemArc(const void *bytes, uint32_t count);
  ~cMemArc() override = default;

  bool Close() override;
  bool OpenRead(const std::string &name) override;
  bool OpenReadWrite(const std::string &name) override;
  bool Create(const std::string &name) override;
  uint32_t Length() override;
  bool SetLength(uint32_t length) override;
  bool Write(const void *bytes, uint32_t count) override;
  bool Read(void *buffer, uint32_t count) override;
  uint32_t Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  std::optional<uint32_t> Remaining() override
  {
    const uint32_t length = memFile.GetLength(), position = memFile.Tell();
    return position >= length ? 0 : length - position;
  }

  CMemFile &MemFile() { return memFile; }
  const unsigned char *Data() const { return memFile.Buffer(); } // null while empty
  uint32_t Size() { return memFile.GetLength(); }

private:
  CMemFile memFile{1024};
};

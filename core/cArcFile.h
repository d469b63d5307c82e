// An archive over its own disk file (project files, exports).
#pragma once

#include "cFile.h"
#include "cVirtualArc.h"

// Destroying the archive closes its file (pending bytes written). Call Close() yourself to learn
// whether every byte reached the disk.
class cArcFile : public cVirtualArc {
public:
  cArcFile() : cVirtualArc(&diskFile) {}
  ~cArcFile() override = default;

  cFile &DiskFile() { return diskFile; }
  std::optional<uint32_t> Remaining() override
  {
    if (!diskFile.LengthKnown())
      return std::nullopt;
    const uint32_t length = diskFile.GetLength(), position = diskFile.Tell();
    return position >= length ? 0 : length - position;
  }
  uint32_t Tell() override { return diskFile.Tell(); } // read before every record: no second call
  bool Write(const void *bytes, uint32_t count) override { return count == 0 || diskFile.Write(bytes, count); }
  bool Read(void *buffer, uint32_t count) override { return count == 0 || diskFile.Read(buffer, count) == count; }

private:
  cFile diskFile;
};

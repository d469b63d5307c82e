// Reading back what the metafile device wrote: its records by type and their fields.
#pragma once

#include "EmfWriter.h"
#include "WinGdi.h"
#include "cMetafileDC.h"

#include <string>
#include <vector>

namespace mdlt::testing {

// A metafile device opened on a new memory metafile with scale 1 (model units are logical units).
struct cOpenMetafile {
  cMetafileDC device;
  cOpenMetafile(float scale = 1)
  {
    device.SetScale(0, 0, scale, nullptr, 0, nullptr);
    device.Command("handle", nullptr);
  }
  // Closes the metafile and answers its bytes.
  std::vector<uint8_t> Bytes()
  {
    auto metafile = reinterpret_cast<mdlt::win::HENHMETAFILE>(device.Command("copy", nullptr));
    std::vector<uint8_t> bytes = mdlt::win::EnhMetaFileBytes(metafile);
    mdlt::win::DeleteEnhMetaFile(metafile);
    return bytes;
  }
};

struct cEmfReader {
  std::vector<uint8_t> bytes;
  std::vector<EmfRecordView> records;
  explicit cEmfReader(std::vector<uint8_t> b) : bytes(std::move(b)), records(ListEmfRecords(bytes)) {}
  std::vector<EmfRecordView> OfType(EmfType type) const
  {
    std::vector<EmfRecordView> out;
    for (const auto &r : records)
      if (r.type == uint32_t(type))
        out.push_back(r);
    return out;
  }
  size_t Count(EmfType type) const { return OfType(type).size(); }
  // The field at byte `at` of a record (counted from the record's start).
  int32_t Field(const EmfRecordView &r, size_t at) const { return EmfI32(bytes, r.offset + at); }
  // The record types in order, drawing records only (no header or end).
  std::vector<uint32_t> Types() const
  {
    std::vector<uint32_t> out;
    for (const auto &r : records)
      if (r.type != uint32_t(EmfType::Header) && r.type != uint32_t(EmfType::Eof))
        out.push_back(r.type);
    return out;
  }
};

} // namespace mdlt::testing

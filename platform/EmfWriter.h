// Enhanced-metafile (EMF) records written from the published record format: a header whose
// bounds and frame come from what was drawn, the drawing records, and the end-of-file record.
//
// The writer knows nothing of drawing: the window layer's metafile contexts hand it records in
// logical units together with the device area each drawing covered. Sizes and counts are checked
// here: a record that would not fit the 32-bit sizes of the format is refused (false).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt {

struct EmfRect {
  int32_t left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left: empty
};

// EMF record types written.
enum class EmfType : uint32_t {
  Header = 1,
  PolyBezierTo = 5,
  PolylineTo = 6,
  Eof = 14,
  SetWindowExtEx = 9,
  SetWindowOrgEx = 10,
  SetViewportExtEx = 11,
  SetViewportOrgEx = 12,
  SetMapMode = 17,
  SetBkMode = 18,
  SetPolyFillMode = 19,
  SetStretchBltMode = 21,
  SetTextAlign = 22,
  SetTextColor = 24,
  SetBkColor = 25,
  MoveToEx = 27,
  SelectObject = 37,
  CreatePen = 38,
  CreateBrushIndirect = 39,
  DeleteObject = 40,
  LineTo = 54,
  BeginPath = 59,
  EndPath = 60,
  CloseFigure = 61,
  FillPath = 62,
  StrokeAndFillPath = 63,
  StrokePath = 64,
  AbortPath = 68,
  StretchDIBits = 81,
  ExtCreateFontIndirectW = 82,
  ExtTextOutW = 84,
  ExtCreatePen = 95,
};

// Little-endian bytes of one record's body (after its type and size).
class cEmfBody {
public:
  cEmfBody &U32(uint32_t v);
  cEmfBody &I32(int32_t v) { return U32(uint32_t(v)); }
  cEmfBody &F32(float v);
  cEmfBody &U16(uint16_t v);
  cEmfBody &U8(uint8_t v);
  cEmfBody &Rect(const EmfRect &r) { return I32(r.left).I32(r.top).I32(r.right).I32(r.bottom); }
  cEmfBody &Bytes(const void *data, size_t size);
  cEmfBody &Pad4(); // zero bytes up to a multiple of four
  // Where the next byte goes, counted from the start of the record (type and size included).
  uint32_t Offset() const { return uint32_t(bytes.size() + 8); }
  const std::vector<uint8_t> &Data() const { return bytes; }

private:
  std::vector<uint8_t> bytes;
};

class cEmfWriter {
public:
  // The reference device: its size in pixels and in millimetres (96 dots per inch).
  struct Device {
    int32_t widthPixels, heightPixels;
    int32_t widthMm, heightMm;
  };
  static constexpr Device kScreen{1920, 1080, 508, 286};

  // `description`: the program's name; written as "name\0\0" in UTF-16.
  explicit cEmfWriter(std::string_view description, Device device = kScreen);

  const Device &ReferenceDevice() const { return device; }

  // Appends a record; false when it would exceed the format's sizes (nothing is appended).
  bool Add(EmfType type, const cEmfBody &body);
  // Widens the header's bounds by a device-unit rectangle that was drawn on.
  void IncludeBounds(const EmfRect &deviceArea);
  const EmfRect &Bounds() const { return bounds; }

  // Object table: the lowest free index (1 and up; 0 stands for the metafile itself) and its release.
  uint32_t AllocateObject();
  void FreeObject(uint32_t index);

  // The whole metafile: header, records, end of file. The writer can go on adding afterwards.
  std::vector<uint8_t> Bytes() const;
  size_t RecordCount() const { return records; }

private:
  Device device;
  std::u16string description;
  std::vector<uint8_t> body; // the records after the header
  size_t records = 0;
  EmfRect bounds;
  std::vector<bool> used{true}; // index 0: the metafile
};

// The records of an EMF file, for readers of what was written (tests, checks): type, offset and
// size of each; stops at the first record whose size is not a multiple of four or runs past the end.
struct EmfRecordView {
  uint32_t type = 0;
  size_t offset = 0;
  uint32_t size = 0;
};
std::vector<EmfRecordView> ListEmfRecords(const std::vector<uint8_t> &bytes);
uint32_t EmfU32(const std::vector<uint8_t> &bytes, size_t offset); // 0 past the end
int32_t EmfI32(const std::vector<uint8_t> &bytes, size_t offset);

} // namespace mdlt

// Enhanced-metafile records and the header computed from them.
#include "EmfWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace mdlt {

namespace {

constexpr uint32_t kSignature = 0x464D4520; // " EMF"
constexpr uint32_t kVersion = 0x10000;
constexpr size_t kHeaderFixed = 108; // with both header extensions
constexpr size_t kEofSize = 20;
// Sizes are held to the signed 32-bit maximum although the size fields are written unsigned.
constexpr size_t kLargest = std::numeric_limits<int32_t>::max();

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
  // Shifting puts the lowest byte first whatever the host's byte order: 0x10000 becomes 00 00 01
  // 00.
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

cEmfBody &cEmfBody::U32(uint32_t v)
{
  Put32(bytes, v);
  return *this;
}

cEmfBody &cEmfBody::F32(float v)
{
  uint32_t u;
  // Copies the float's bit pattern, not its value: 1.0f goes out as 0x3F800000.
  std::memcpy(&u, &v, 4);
  return U32(u);
}

cEmfBody &cEmfBody::U16(uint16_t v)
{
  bytes.push_back(uint8_t(v));
  bytes.push_back(uint8_t(v >> 8));
  return *this;
}

cEmfBody &cEmfBody::U8(uint8_t v)
{
  bytes.push_back(v);
  return *this;
}

cEmfBody &cEmfBody::Bytes(const void *data, size_t size)
{
  const auto *p = static_cast<const uint8_t *>(data);
  bytes.insert(bytes.end(), p, p + size);
  return *this;
}

cEmfBody &cEmfBody::Pad4()
{
  while (bytes.size() % 4)
    bytes.push_back(0);
  return *this;
}

cEmfWriter::cEmfWriter(std::string_view name, Device dev) : device(dev)
{
  // Each byte outside ASCII becomes its own '?', so a two-byte UTF-8 character gives two.
  for (unsigned char ch : name)
    description.push_back(char16_t(ch < 0x80 ? ch : '?'));
  description.push_back(0);
  description.push_back(0);
}

bool cEmfWriter::Add(EmfType type, const cEmfBody &record)
{
  const size_t size = 8 + record.Data().size();
  // The body must be padded before it comes here: 6 bytes make a size of 14, which is refused.
  if (size % 4 || size > kLargest || body.size() + size + kHeaderFixed + 64 > kLargest)
    return false;
  Put32(body, uint32_t(type));
  Put32(body, uint32_t(size));
  body.insert(body.end(), record.Data().begin(), record.Data().end());
  ++records;
  return true;
}

void cEmfWriter::IncludeBounds(const EmfRect &r)
{
  if (r.right < r.left || r.bottom < r.top)
    return;
  // The first area replaces the empty bounds. Merging with their initial left and top of 0 would
  // stretch a drawing at 100..200 back to the origin.
  if (bounds.right < bounds.left) {
    bounds = r;
    return;
  }
  bounds.left = std::min(bounds.left, r.left);
  bounds.top = std::min(bounds.top, r.top);
  bounds.right = std::max(bounds.right, r.right);
  bounds.bottom = std::max(bounds.bottom, r.bottom);
}

uint32_t cEmfWriter::AllocateObject()
{
  // Freed slots are reused but the table never shrinks, so its size stays the highest number of
  // objects held at once, plus index 0. Bytes() writes that as the header's handle count.
  for (size_t i = 1; i < used.size(); ++i)
    if (!used[i]) {
      used[i] = true;
      return uint32_t(i);
    }
  used.push_back(true);
  return uint32_t(used.size() - 1);
}

void cEmfWriter::FreeObject(uint32_t index)
{
  if (index > 0 && index < used.size())
    used[index] = false;
}

std::vector<uint8_t> cEmfWriter::Bytes() const
{
  // Two bytes per character, rounded up to a multiple of four: "abc" with its two zeros is 5
  // characters, 10 bytes, padded to 12, for a header of 120. Pad4 below must arrive at the same
  // length, or the sizes written would be wrong.
  const size_t descriptionBytes = (description.size() * 2 + 3) / 4 * 4;
  const size_t headerSize = kHeaderFixed + descriptionBytes;
  const size_t total = headerSize + body.size() + kEofSize;
  // The frame (0.01 mm) is the bounds (device pixels) in the reference device's millimetres; an
  // empty drawing keeps both empty.
  EmfRect frame;
  if (bounds.right >= bounds.left) {
    // Hundredths of a millimetre per pixel: 100 * 508 / 1920 is about 26.46 on the default device,
    // so pixel 960 lies near 25400, or 254 mm.
    const double sx = 100.0 * device.widthMm / device.widthPixels;
    const double sy = 100.0 * device.heightMm / device.heightPixels;
    // A drawing reaching far out has a frame beyond 32 bits: it is clamped.
    auto clamp = [](double v) { return int32_t(std::clamp(v, -2147483647.0, 2147483647.0)); };
    frame = EmfRect{clamp(bounds.left * sx), clamp(bounds.top * sy), clamp(bounds.right * sx), clamp(bounds.bottom * sy)};
  }
  std::vector<uint8_t> out;
  out.reserve(total);
  cEmfBody header;
  header.Rect(bounds).Rect(frame).U32(kSignature).U32(kVersion).U32(uint32_t(total));
  // The two extra records are the header and the end of file, which Add never counts.
  header.U32(uint32_t(records + 2)).U16(uint16_t(std::min<size_t>(used.size(), 0xFFFF))).U16(0);
  header.U32(uint32_t(description.size())).U32(uint32_t(kHeaderFixed)).U32(0 /* palette entries */);
  header.I32(device.widthPixels).I32(device.heightPixels).I32(device.widthMm).I32(device.heightMm);
  header.U32(0).U32(0).U32(0); // no pixel format, not OpenGL
  // The device size again, in micrometres: 508 mm becomes 508000.
  header.I32(device.widthMm * 1000).I32(device.heightMm * 1000);
  for (char16_t ch : description)
    header.U16(uint16_t(ch));
  header.Pad4();
  Put32(out, uint32_t(EmfType::Header));
  Put32(out, uint32_t(headerSize));
  out.insert(out.end(), header.Data().begin(), header.Data().end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, uint32_t(EmfType::Eof));
  Put32(out, uint32_t(kEofSize));
  Put32(out, 0);  // no palette
  Put32(out, 16); // palette offset
  // The record's size is repeated as its last field, so a reader can find its start from the end
  // of the file.
  Put32(out, uint32_t(kEofSize));
  return out;
}

uint32_t EmfU32(const std::vector<uint8_t> &b, size_t at)
{
  // The second test catches an offset so large that adding 4 wraps round to a small number.
  if (at + 4 > b.size() || at + 4 < at)
    return 0;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

int32_t EmfI32(const std::vector<uint8_t> &b, size_t at) { return int32_t(EmfU32(b, at)); }

std::vector<EmfRecordView> ListEmfRecords(const std::vector<uint8_t> &bytes)
{
  std::vector<EmfRecordView> list;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = EmfU32(bytes, at + 4);
    // A size below 8 could not cover the type and size fields, and 0 would keep the loop in place
    // for ever. Comparing with the bytes left avoids an overflowing sum.
    if (size < 8 || size % 4 || size > bytes.size() - at)
      break;
    list.push_back({EmfU32(bytes, at), at, size});
    at += size;
  }
  return list;
}

} // namespace mdlt

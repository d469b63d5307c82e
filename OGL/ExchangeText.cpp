// Text of exchange files written in blocks.
#include "ExchangeText.h"

#include "cPolygTess.h"

#include "cMemArc.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <bit>
#include <charconv>

cExchangeText &cExchangeText::Put(float value)
{
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  cFloatText &slot = floats[(bits ^ (bits >> 7) ^ (bits >> 17)) % kFloatSlots];
  char *out = Room(kNumberRoom);
  if (slot.length != 0 && slot.bits == bits) {
    std::memcpy(out, slot.text, sizeof slot.text); // the whole slot: a copy of fixed size
    used += slot.length;
    return *this;
  }
  // The same call as mdlt::FormatFloat, without its string, straight into the pending text.
  const auto res = std::to_chars(out, out + kNumberRoom, value, std::chars_format::fixed);
  const size_t n = static_cast<size_t>(res.ptr - out);
  if (n <= sizeof slot.text) {
    slot.bits = bits;
    slot.length = static_cast<uint8_t>(n);
    std::memcpy(slot.text, out, sizeof slot.text);
  }
  used += n;
  return *this;
}

cExchangeText &cExchangeText::Put(int32_t value)
{
  char *out = Room(kNumberRoom);
  const auto res = std::to_chars(out, out + kNumberRoom, value);
  used += static_cast<size_t>(res.ptr - out);
  return *this;
}

// The number's text at `at` (room for a slot's whole text after it), from the kept texts when
// the number was met lately; the end of the text.
char *cExchangeText::PutCornerNumber(char *at, int32_t value)
{
  cIntText &slot = ints[uint32_t(value) % kIntSlots];
  if (slot.value == value && slot.length != 0) {
    std::memcpy(at, slot.text, sizeof slot.text); // the whole slot: a copy of fixed size
    return at + slot.length;
  }
  char *end = std::to_chars(at, at + sizeof slot.text, value).ptr; // an int32_t takes at most 11
  slot.value = value;
  slot.length = static_cast<uint8_t>(end - at);
  std::memcpy(slot.text, at, sizeof slot.text);
  return end;
}

// The text "/b/c" at `at` (room for a slot's whole text after it), from the kept texts when the
// pair was met lately; the end of the text.
char *cExchangeText::PutCornerTail(char *at, int32_t b, int32_t c)
{
  const uint32_t hash = uint32_t(b) * 0x9e3779b1u ^ uint32_t(c) * 0x85ebca77u;
  cTailText &slot = tails[(hash >> 16) % kTailSlots];
  if (slot.length != 0 && slot.b == b && slot.c == c) {
    std::memcpy(at, slot.text, sizeof slot.text); // the whole slot: a copy of fixed size
    return at + slot.length;
  }
  char *end = at;
  *end++ = '/';
  end = std::to_chars(end, end + 11, b).ptr; // an int32_t takes at most 11
  *end++ = '/';
  end = std::to_chars(end, end + 11, c).ptr;
  const size_t n = static_cast<size_t>(end - at);
  if (n <= sizeof slot.text) {
    slot.b = b;
    slot.c = c;
    slot.length = static_cast<uint8_t>(n);
    std::memcpy(slot.text, at, sizeof slot.text);
  }
  return end;
}

cExchangeText &cExchangeText::PutCorner(int32_t a, int32_t b, int32_t c)
{
  char *out = Room(3 * kNumberRoom);
  char *at = out;
  *at++ = ' ';
  at = PutCornerNumber(at, a);
  at = PutCornerTail(at, b, c);
  used += static_cast<size_t>(at - out);
  return *this;
}

void cExchangeText::Expect(size_t bytes)
{
  auto *memory = dynamic_cast<cMemArc *>(arc);
  if (!memory)
    return;
  CMemFile &file = memory->MemFile();
  const uint64_t wanted = uint64_t(file.Tell()) + used + bytes;
  if (wanted < uint64_t(CVirtualFile::kSeekError))
    file.Grow(static_cast<uint32_t>(wanted)); // a failure only leaves the growth to the writes
}

cExchangeText &cExchangeText::PutName(const char *prefix, const char *name, const char *suffix)
{
  Flush();
  if (!arc || !arc->Printf("%s%s%s", prefix, name ? name : "", suffix))
    ok = false;
  return *this;
}

void cExchangeText::Write(const char *bytes, size_t count)
{
  if (!arc || !arc->Write(bytes, static_cast<uint32_t>(count)))
    ok = false;
}

bool cExchangeText::Flush()
{
  if (used != 0) {
    Write(pending.get(), used);
    used = 0;
  }
  return ok;
}

bool TessellateFiniteTrapPolygon(std::unique_ptr<cPolygTess> &tess, int32_t n,
                                 const std::function<void(int32_t, int32_t, int32_t)> &triangle)
{
  cTrapVertexStore &V = TrapVertices();
  for (int32_t i = 0; i < n; ++i)
    if (!FiniteTrapPoint(V.At(i)))
      return false;
  if (!tess)
    tess = std::make_unique<cPolygTess>();
  TessellatePolygon(*tess, n);
  tess->ForEachTriangle([&](int32_t a, int32_t b, int32_t c) { triangle(a, b, c); });
  return true;
}

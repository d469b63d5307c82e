// Text of exchange files written in blocks.
#include "ExchangeText.h"

#include "cPolygTess.h"

#include "cMemArc.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

cExchangeText &cExchangeText::Put(float value)
{
  Taken(PutFloatAt(Room(kNumberRoom), value));
  return *this;
}

char *cExchangeText::PutFloatAt(char *out, float value)
{
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  cFloatText &slot = floats[(bits ^ (bits >> 7) ^ (bits >> 17)) % kFloatSlots];
  if (slot.length != 0 && slot.bits == bits) {
    std::memcpy(out, slot.text, sizeof slot.text); // the whole slot: a copy of fixed size
    return out + slot.length;
  }
  // The same call as mdlt::FormatFloat, without its string, straight into the pending text.
  const auto res = std::to_chars(out, out + kNumberRoom, value, std::chars_format::fixed);
  const size_t n = static_cast<size_t>(res.ptr - out);
  if (n <= sizeof slot.text) {
    slot.bits = bits;
    slot.length = static_cast<uint8_t>(n);
    std::memcpy(slot.text, out, sizeof slot.text);
  }
  return res.ptr;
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
  std::vector<std::array<int32_t, 3>> triangles;
  tess->ForEachTriangle([&](int32_t a, int32_t b, int32_t c) { triangles.push_back({a, b, c}); });
  // Corners mostly come from single-precision elements (a polygon's, a macro's): flat within a
  // few of its units.
  RemoveFlatTriangles(triangles, 1e-6);
  for (const auto &t : triangles)
    triangle(t[0], t[1], t[2]);
  return true;
}

void RemoveFlatTriangles(std::vector<std::array<int32_t, 3>> &triangles, double flatness)
{
  // The tessellator joins collinear corners of an outline (the inner edge of a letter's stem, cut
  // by its bar) with triangles of no area: those leave the corner inside the neighbour's edge, a
  // T-junction, once dropped. Each one is folded into the triangle across its long edge, which is
  // split at the corner; one on the border is dropped.
  cTrapVertexStore &V = TrapVertices();
  auto at = [&](int32_t i) {
    const TrapVertex &v = V.At(i);
    return std::array<double, 3>{v.x, v.y, v.z};
  };
  auto flat = [&](const std::array<int32_t, 3> &t, int &longest) {
    const auto a = at(t[0]), b = at(t[1]), c = at(t[2]);
    const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    double edge2 = 0;
    longest = 0;
    for (int k = 0; k < 3; ++k) {
      const auto p = at(t[size_t(k)]), q = at(t[size_t((k + 1) % 3)]);
      const double d = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
      if (d > edge2)
        edge2 = d, longest = k;
    }
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) <= flatness * edge2;
  };
  for (size_t guard = 0, limit = 4 * triangles.size() + 4; guard < limit; ++guard) {
    size_t i = 0;
    int longest = 0;
    while (i < triangles.size() && !flat(triangles[i], longest))
      ++i;
    if (i == triangles.size())
      return;
    const std::array<int32_t, 3> t = triangles[i];
    const int32_t p = t[size_t(longest)], q = t[size_t((longest + 1) % 3)], m = t[size_t((longest + 2) % 3)];
    // The triangle that runs the long edge the other way, as (q, p, r).
    size_t j = 0;
    int32_t r = -1;
    for (; j < triangles.size() && r < 0; ++j)
      for (int k = 0; k < 3 && j != i; ++k)
        if (triangles[j][size_t(k)] == q && triangles[j][size_t((k + 1) % 3)] == p)
          r = triangles[j][size_t((k + 2) % 3)];
    const auto pm = at(m), pp = at(p), pq = at(q);
    if (r < 0 || pm == pp || pm == pq) {
      triangles.erase(triangles.begin() + std::ptrdiff_t(i));
      continue;
    }
    --j;
    triangles[i] = {q, m, r};
    triangles[j] = {m, p, r};
  }
}

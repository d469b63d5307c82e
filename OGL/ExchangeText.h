// Text of exchange files (DXF, OBJ, MTL): lines gathered in memory and written to an archive in blocks, numbers without
// the locale.
#pragma once

#include "TrapVertex.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class cVirtualArc;

// Gathers text and writes it to the archive whenever 64 KiB are pending, on Flush and on
// destruction. Every write's result is kept: Ok() is false from the first failed write on (a
// full disk, a closed file), so callers never report a truncated file as written. Floats are
// written in the shortest fixed notation that reads back to the same float (the text of
// mdlt::FormatFloat), formatted straight into the pending text; the texts of the floats met last
// are kept, since exported coordinates repeat (a box has two values per axis).
class cExchangeText {
public:
  explicit cExchangeText(cVirtualArc *arc) : arc(arc) {}
  // Writes into `arc` from now on (the pending text goes to the archive it was gathered for).
  void Reset(cVirtualArc *newArc)
  {
    Flush();
    arc = newArc;
    ok = true;
  }
  ~cExchangeText() { Flush(); }
  cExchangeText(const cExchangeText &) = delete;
  cExchangeText &operator=(const cExchangeText &) = delete;

  cExchangeText &Put(std::string_view text)
  {
    if (text.size() > kBlock - used) {
      Flush();
      if (text.size() >= kBlock) { // a text larger than the block goes out by itself
        Write(text.data(), text.size());
        return *this;
      }
    }
    std::memcpy(pending.get() + used, text.data(), text.size());
    used += text.size();
    return *this;
  }
  cExchangeText &Put(const char *text) { return Put(std::string_view(text)); }
  cExchangeText &Put(float value);
  // Texts made in place: Reserve gives the pending text's end with room for `count` (at most
  // 64 KiB) bytes after it, the caller writes there and hands the end of what it wrote to Taken.
  // PutFloatAt writes a float's text at `at` (kNumberRoom bytes free there) and answers its end.
  static constexpr size_t kNumberRoom = 80; // fixed notation of a float takes at most 48 characters
  char *Reserve(size_t count) { return Room(count); }
  void Taken(char *end) { used = static_cast<size_t>(end - pending.get()); }
  char *PutFloatAt(char *at, float value);
  cExchangeText &Put(int32_t value);
  // " a/b/c": a face corner of an OBJ file, its three numbers formatted in one go.
  cExchangeText &PutCorner(int32_t a, int32_t b, int32_t c);
  // Tells a memory archive that about `bytes` more are coming, so that it takes its room at once
  // instead of growing (and copying itself) step by step; other archives ignore it.
  void Expect(size_t bytes);
  // A text that may hold characters outside ASCII (an element name): through the archive's
  // Printf, which converts it to the file's code page.
  cExchangeText &PutName(const char *prefix, const char *name, const char *suffix);
  bool Flush();
  bool Ok() const { return ok; }

private:
  static constexpr size_t kBlock = 1 << 16;
  // Texts of recent floats by bit pattern (direct-mapped): fixed notation of a float takes at
  // most 47 characters; longer texts are not kept.
  struct cFloatText {
    uint32_t bits = 0;
    uint8_t length = 0; // 0: empty slot
    char text[23];
  };
  static constexpr size_t kFloatSlots = 64;
  // Texts of recent face corner numbers (direct-mapped by the number): a face's corners come back
  // in the faces around them.
  struct cIntText {
    int32_t value = -1; // -1: empty slot (corner numbers start at 1)
    uint8_t length = 0;
    char text[11];
  };
  static constexpr size_t kIntSlots = 64;
  // Texts "/b/c" of recent corner ends (direct-mapped by both numbers): the texture coordinate and
  // the normal of a corner mostly come as a pair seen shortly before.
  struct cTailText {
    int32_t b = 0, c = 0;
    uint8_t length = 0; // 0: empty slot
    char text[23];
  };
  static constexpr size_t kTailSlots = 64;
  char *PutCornerNumber(char *at, int32_t value);
  char *PutCornerTail(char *at, int32_t b, int32_t c);
  // The pending text's end, with at least `count` (<= kBlock) bytes of room after it: the
  // pending text is written out first when the room is smaller. Numbers are formatted there.
  char *Room(size_t count)
  {
    if (count > kBlock - used)
      Flush();
    return pending.get() + used;
  }
  void Write(const char *bytes, size_t count);
  cVirtualArc *arc;
  std::unique_ptr<char[]> pending{new char[kBlock]};
  size_t used = 0;
  bool ok = true;
  cFloatText floats[kFloatSlots];
  cIntText ints[kIntSlots];
  cTailText tails[kTailSlots];
};

// Two captured points are the same when they differ by less than 2^-23 on every coordinate
// (taken as the floats that are written).
inline bool SameTrapPoint(const TrapVertex &a, const TrapVertex &b)
{
  constexpr double kEpsilon = 1.0 / 8388608.0;
  return std::fabs(float(a.x) - float(b.x)) < kEpsilon && std::fabs(float(a.y) - float(b.y)) < kEpsilon &&
         std::fabs(float(a.z) - float(b.z)) < kEpsilon;
}

// True when the position, as floats, is finite (a file never gets "nan" or "inf").
inline bool FiniteTrapPoint(const TrapVertex &v)
{
  return std::isfinite(float(v.x)) && std::isfinite(float(v.y)) && std::isfinite(float(v.z));
}

class cPolygTess;
// The triangles of a polygon held in the trap's records 0 to n - 1 (contours marked), each handed
// on as three record numbers. The tessellator is made at the first call and kept in `tess`. False,
// with nothing handed on, when a point is not finite: the tessellator never sees one.
bool TessellateFiniteTrapPolygon(std::unique_ptr<cPolygTess> &tess, int32_t n,
                                 const std::function<void(int32_t, int32_t, int32_t)> &triangle);
// Folds the triangles of no area among `triangles` (record numbers, as the tessellator wound them)
// into their neighbours across their long edge, split at the flat corner, so no corner is left
// inside an edge; one with no such neighbour is dropped. TessellateFiniteTrapPolygon does it with a
// flatness of 1e-6 (a concave corner of single precision on the diagonal of a polygon a few units
// wide lies up to about 1e-7 off it). A triangle is flat when twice its area is at most `flatness`
// times its longest edge squared.
void RemoveFlatTriangles(std::vector<std::array<int32_t, 3>> &triangles, double flatness = 1e-9);

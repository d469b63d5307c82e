// Text of exchange files (DXF, OBJ, MTL): lines gathered in memory and written to an archive in blocks, numbers without
// the locale.
#pragma once

#include "TrapVertex.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

class cVirtualArc;

// Gathers text and writes it to the archive whenever 64 KiB are pending, on Flush and on
// destruction. Every write's result is kept: Ok() is false from the first failed write on (a
// full disk, a closed file), so callers never report a truncated file as written. Floats are
// written in the shortest fixed notation that reads back to the same float.
class cExchangeText {
public:
  explicit cExchangeText(cVirtualArc *arc) : arc(arc) {}
  ~cExchangeText() { Flush(); }
  cExchangeText(const cExchangeText &) = delete;
  cExchangeText &operator=(const cExchangeText &) = delete;

  cExchangeText &Put(std::string_view text)
  {
    pending.append(text);
    if (pending.size() >= kBlock)
      Flush();
    return *this;
  }
  cExchangeText &Put(float value);
  cExchangeText &Put(int32_t value);
  // A text that may hold characters outside ASCII (an element name): through the archive's
  // Printf, which converts it to the file's code page.
  cExchangeText &PutName(const char *prefix, const char *name, const char *suffix);
  bool Flush();
  bool Ok() const { return ok; }

private:
  static constexpr size_t kBlock = 1 << 16;
  cVirtualArc *arc;
  std::string pending;
  bool ok = true;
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

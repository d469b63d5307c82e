// The body of the Db getAtom fuzz target, shared with the test that replays its corpus.
//
// A script reads library objects from any column of the database with Db's getAtom, so the bytes
// are whatever the database holds: a received library, a value a script wrote. For any bytes the
// reader answers an element or none, never crashes, reads no further than the bytes, and an
// element it answers saves again. A link record finds no connection here and gives no element.
#pragma once

#include "Elements2D.h"
#include "Elements3D.h"
#include "LuaDb.h"
#include "UserMessages.h"
#include "cAtom.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace dbatomfuzz {

constexpr size_t kMaxInput = 8192;

inline void FuzzDbAtom(const uint8_t *data, size_t size)
{
  static const bool ready = [] {
    RegisterElements3D();
    RegisterElements2D();
    SetErrorBoxHandler([](std::string_view, std::string_view) {});
    return true;
  }();
  (void)ready;
  if (size > kMaxInput)
    return;
  // A copy of exactly the input's size, so that a read past its end shows under the sanitizers.
  const std::vector<unsigned char> bytes(data, data + size);
  std::unique_ptr<cAtom> element(DbBlobToAtom(bytes.data(), bytes.size()));
  if (size <= 7 && element)
    std::abort();
  if (element) {
    cMemArc arc;
    element->Save(arc);
  }
}

} // namespace dbatomfuzz

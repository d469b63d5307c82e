// The body shared by the 2D element-stream fuzz target and its replay test: the core's stream
// check with the 2D kinds registered, and seeds holding every 2D kind.
#pragma once

#include "AtomFuzzHarness.h"
#include "Elements2D.h"
#include "cFontTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elem2dfuzz {

// Records of polygons (rounded corners, Bezier spans, several contours), polylines (markers, pen
// ups), texts (both font forms) and a group holding them.
std::vector<std::vector<unsigned char>> Element2DFuzzSeeds();

inline void ReadElement2DStream(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterElements2D(), true);
  (void)registered;
  coretest::ReadAtomStream(data, size < (64u << 10) ? size : (64u << 10));
  // Fonts read with the texts join the process-wide table: empty it, so inputs stay independent
  // and the table does not grow from one input to the next.
  cFontTable::Clear();
  cFontTable::currentHash = 0;
}

} // namespace elem2dfuzz

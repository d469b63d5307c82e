// The property the page record fuzz target and its replay test check on any bytes: reading never
// faults, and a record that reads writes the newest version, which reads back to the same text and
// writes the same bytes again.
#pragma once

#include "cMemArc.h"
#include "cPageWinBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pages_testing {

// Empty when the property holds, else what failed.
inline std::string CheckPageRecord(const uint8_t *bytes, size_t size)
{
  cMemArc in(bytes, static_cast<uint32_t>(size));
  cPageWinBase page;
  if (!page.ReadPage(in))
    return {};
  cMemArc first;
  if (!page.WritePage(first))
    return "a read record does not write";
  cMemArc again(first.Data(), first.Size());
  cPageWinBase reread;
  if (!reread.ReadPage(again))
    return "the written record does not read";
  if (reread.InfoText() != page.InfoText())
    return "the text changed on the way";
  cMemArc second;
  if (!reread.WritePage(second) || second.Size() != first.Size() ||
      std::memcmp(second.Data(), first.Data(), first.Size()) != 0)
    return "writing again gives other bytes";
  return {};
}

} // namespace pages_testing

// The fuzz body over the 3D page's record reader, shared by the fuzz target and its replay test:
// any bytes read without harm (no window, no context); what reads back writes a record that reads
// back, whose bytes are stable from the second writing on.
#pragma once

#include "Elements3D.h"
#include "UserMessages.h"
#include "cGraphPage3D.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace pagestest {

inline void CheckPage3DRecord(const uint8_t *data, size_t size)
{
  static const bool once = [] {
    RegisterElements3D();
    SetErrorBoxHandler([](std::string_view, std::string_view) {});
    return true;
  }();
  (void)once;
  constexpr size_t kMaxInput = 16 * 1024; // a few elements and keyframes reach every path
  if (size > kMaxInput)
    size = kMaxInput;
  cMemArc in(data, static_cast<uint32_t>(size));
  auto page = std::make_unique<cGraphPage3D>();
  if (!page->ReadPage(in))
    return;
  std::string written[3];
  for (int round = 0; round < 3; ++round) {
    cMemArc out;
    if (!page->WritePage(out))
      std::abort();
    written[round].assign(reinterpret_cast<const char *>(out.Data()), out.Size());
    out.Seek(0, 0);
    auto again = std::make_unique<cGraphPage3D>();
    if (!again->ReadPage(out) || again->cameraPath.keyframes.size() != page->cameraPath.keyframes.size() ||
        again->renderStyle != page->renderStyle || again->flat != page->flat)
      std::abort();
    page = std::move(again);
  }
  if (written[1] != written[2])
    std::abort();
}

} // namespace pagestest

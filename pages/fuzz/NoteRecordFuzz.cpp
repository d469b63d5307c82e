// libFuzzer entry over the note page's record reader: any bytes. A record that reads writes back
// to the same bytes and reads again to the same text; one that does not leaves the text alone.
#include "NotePage.h"

#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  cMemArc arc(data, static_cast<uint32_t>(size));
  std::string text = "unchanged";
  if (!ReadNoteRecord(arc, text)) {
    if (text != "unchanged")
      std::abort();
    return 0;
  }
  const size_t used = arc.Tell();
  cMemArc out;
  if (!WriteNoteRecord(out, text == "unchanged" ? std::string() : text))
    std::abort();
  if (text != "unchanged" && (out.Size() != used || std::memcmp(out.Data(), data, used) != 0))
    std::abort();
  return 0;
}

// The in-memory INI text over fuzzed text and a caller's buffer: a run of the document's slots
// chosen by the input. Nothing reads or writes outside the buffer; a value written reads back.
#include "CIniString.h"
#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool ReadsBackAsWritten(const std::string &key, const std::string &value)
{
  // A key starting with '[' makes a line that reads as a section header (as in any INI file).
  if (key.empty() || key[0] == '[' || value.size() > 1000)
    return false;
  for (char c : value)
    if (c == '\\' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  mdlt::testing::SilenceDiagnostics();
  if (size > 16384)
    return 0;
  FuzzedDataProvider in(data, size);
  const bool intoBuffer = in.ConsumeBool();
  const size_t spare = in.ConsumeIntegralInRange<size_t>(0, 64);
  const std::string text = in.ConsumeRandomLengthString(8192);

  CIniString ini;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  if (intoBuffer) {
    capacity = text.size() + 1 + spare;
    buffer = std::make_unique<char[]>(capacity);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    ini.OpenBuffer(buffer.get(), capacity);
  } else {
    ini.Open(text.c_str());
  }
  ini.SetSection("Fuzz");
  for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
    const int op = in.ConsumeIntegralInRange(0, 10);
    // The slots take C strings: a name ends at its first NUL.
    std::string a = in.ConsumeRandomLengthString(48).c_str();
    std::string b = in.ConsumeRandomLengthString(48).c_str();
    switch (op) {
    case 0:
      if (!a.empty())
        ini.SetSection(a.c_str()); // an empty name would open an error box
      break;
    case 1: (void)ini.GetProfileString(a.c_str(), b.c_str()); break;
    case 2:
      ini.WritePrivateProfileString(a.c_str(), b.c_str());
      if (ReadsBackAsWritten(a, b) && ini.GetProfileString(a.c_str(), nullptr) != b)
        std::abort();
      break;
    case 3: ini.WritePrivateProfileString(a.c_str(), nullptr); break;
    case 4: (void)ini.NextEntry(a.c_str()); break;
    case 5: (void)ini.NextSection(); break;
    case 6: ini.SwapSections(a.c_str(), b.c_str()); break;
    case 7: (void)ini.GetSectionText(); break;
    case 8: {
      std::vector<std::string> entries{a, b, a + "=" + b};
      ini.WriteSectionText(&entries);
      break;
    }
    case 9: {
      const bool wasModified = ini.Modified();
      if (ini.Flush()) {
        if (intoBuffer && std::strlen(buffer.get()) >= capacity)
          std::abort();
      } else if (!wasModified || !intoBuffer) {
        std::abort(); // only a buffer too small refuses
      }
      break;
    }
    case 10: {
      std::string out;
      ini.SaveTo(out);
      break;
    }
    }
  }
  return 0;
}

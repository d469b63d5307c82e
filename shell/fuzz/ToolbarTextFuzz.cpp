// The texts the toolbars read from outside: script button texts (from the application script),
// render-toolbar menu item texts (from the translation file) and the split of a text at
// delimiters; and toolbar templates from any table. Every answer keeps its stated shape.
#include "cExToolBar.h"
#include "cStatus.h"
#include "cToolbarRebar.h"

#include "DialogTemplate.h"
#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  mdlt::testing::SilenceDiagnostics();
  if (size > 4096)
    return 0;
  FuzzedDataProvider in(data, size);
  const std::string text = in.ConsumeRandomLengthString(1024);
  const std::string delimiters = in.ConsumeRandomLengthString(8);

  // Script buttons: two '|' at least, the parts between them, a tooltip without '|'.
  const auto button = cExToolBar::ParseScriptButton(text);
  const std::string tip = cExToolBar::ScriptTooltip(text);
  if (button) {
    if (button->source.find('|') != std::string::npos || button->tooltip != tip)
      std::abort();
  }
  if (text.find(' ') != std::string::npos && tip.find('|') != std::string::npos)
    std::abort();

  // Menu items: the name stops before the first '(' and the glyph is a code point.
  const cToolbarRebar::cButton item = cToolbarRebar::ParseItem(1, text);
  if (item.name.find('(') != std::string::npos || item.glyph == 0 || item.glyph > 0x10FFFF)
    std::abort();

  // Splitting: no empty part, no delimiter in a part, every other character kept.
  std::vector<std::string> parts;
  const std::string cText = text.c_str(), cDelimiters = delimiters.c_str(); // up to a zero, as C texts
  const int n = StrSplit(cText.c_str(), cDelimiters.c_str(), parts);
  if (n != static_cast<int>(parts.size()))
    std::abort();
  size_t kept = 0;
  for (const std::string &part : parts) {
    if (part.empty() || part.find_first_of(cDelimiters) != std::string::npos)
      std::abort();
    kept += part.size();
  }
  size_t others = 0;
  for (char c : cText)
    others += cDelimiters.find(c) == std::string::npos;
  if (kept != others)
    std::abort();

  // Toolbar tables: one control a nonzero entry, read back in table order.
  std::vector<ToolbarButtonEntry> entries;
  while (entries.size() < 64 && in.remaining_bytes() >= 4)
    entries.push_back({in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint16_t>()});
  entries.push_back({0, 0});
  const int flags = static_cast<int>(size % 32);
  const std::vector<uint16_t> words = ToolbarTemplate(flags, entries.data());
  const auto t = mdlt::win::ReadDialogTemplate(words.data(), words.size(), nullptr);
  if (!t)
    std::abort();
  size_t k = 0;
  for (const ToolbarButtonEntry &e : entries) {
    if (!e.id)
      break;
    if (k >= t->items.size() || t->items[k].id != (e.image ? e.id : 0xFFFF))
      std::abort();
    ++k;
  }
  if (k != t->items.size())
    std::abort();
  return 0;
}

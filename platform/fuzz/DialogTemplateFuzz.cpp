// Dialog templates from bytes (as scripts may hand them over): the reader refuses or reads
// without going past the words given; a template read is written again by the writer, and after
// that one normalisation (flags the writer adds, texts made valid) reading and writing are a
// fixed point.
#include "DialogTemplate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using mdlt::win::cDialogTemplate;

std::vector<uint16_t> Write(const cDialogTemplate &t)
{
  mdlt::win::cDialogTemplateWriter w;
  w.Begin(t.style, t.exStyle, t.title.c_str(), t.x, t.y, t.cx, t.cy, t.pointSize, t.face);
  for (const auto &item : t.items)
    if (!w.AddItem(item.style, item.exStyle, item.text.c_str(), 0, item.className, item.x, item.y, item.cx, item.cy,
                   item.id))
      std::abort();
  return w.Words();
}

std::optional<cDialogTemplate> Read(const std::vector<uint16_t> &words)
{
  return mdlt::win::ReadDialogTemplate(words.data(), words.size(), nullptr);
}

bool Same(const cDialogTemplate &a, const cDialogTemplate &b)
{
  if (a.style != b.style || a.exStyle != b.exStyle || a.x != b.x || a.y != b.y || a.cx != b.cx || a.cy != b.cy ||
      a.title != b.title || a.pointSize != b.pointSize || a.face != b.face || a.items.size() != b.items.size())
    return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    const auto &p = a.items[i], &q = b.items[i];
    if (p.style != q.style || p.exStyle != q.exStyle || p.x != q.x || p.y != q.y || p.cx != q.cx || p.cy != q.cy ||
        p.id != q.id || p.className != q.className || p.text != q.text)
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16384)
    return 0;
  // An exact-size copy, so a read past the end shows under the address sanitizer.
  std::vector<uint16_t> words(size / 2);
  if (!words.empty())
    std::memcpy(words.data(), data, words.size() * 2);
  std::string why;
  const auto first = mdlt::win::ReadDialogTemplate(words.data(), words.size(), &why);
  if (!first) {
    if (why.empty())
      std::abort();
    return 0;
  }
  const auto second = Read(Write(*first));
  if (!second || second->items.size() != first->items.size())
    std::abort();
  const auto third = Read(Write(*second));
  if (!third || !Same(*second, *third))
    std::abort();
  return 0;
}

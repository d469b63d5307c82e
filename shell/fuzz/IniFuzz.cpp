// An INI file from its stored bytes: decoding gives back the bytes when encoded again; the parsed
// document answers every query; writing it back is a fixed point; edits read back.
#include "IniDocument.h"
#include "IniProfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using mdlt::ini::IniDocument;

namespace {

// A name or value that the file's line rules keep as it is: no line end, no blanks around it,
// no '=' or '[' or ';' that would change how the line reads, no quotes.
bool Plain(const std::string &s)
{
  if (s.empty() || s.size() > 200)
    return false;
  for (char c : s)
    if (c == '\n' || c == '\r' || c == '=' || c == '[' || c == ']' || c == ';' || c == '"' || c == '\'' ||
        c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\0')
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 4096)
    return 0;
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(40);
  const std::string key = in.ConsumeRandomLengthString(40);
  const std::string value = in.ConsumeRandomLengthString(80);
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  bool utf8 = false;
  const std::string text = mdlt::ini::DecodeIniBytes(bytes, &utf8);
  if (mdlt::ini::EncodeIniText(text, utf8) != bytes)
    std::abort(); // the file boundary keeps every byte

  IniDocument doc = IniDocument::Parse(text);
  // Every lookup is a linear search: a sample of sections and keys keeps each input fast.
  const auto names = doc.SectionNames();
  for (size_t i = 0; i < names.size() && i < 32; ++i) {
    if (!doc.HasSection(names[i]) || !doc.SectionEntries(names[i]))
      std::abort();
    const auto keys = doc.KeyNames(names[i]);
    for (size_t k = 0; k < keys.size() && k < 32; ++k)
      if (!doc.Get(names[i], keys[k]))
        std::abort();
  }
  const std::string written = doc.Serialize();
  if (IniDocument::Parse(written).Serialize() != written)
    std::abort();

  // Edits with names and values the line rules keep whole read back as given.
  if (Plain(section) && Plain(key) && Plain(value)) {
    doc.Set(section, key, value);
    if (doc.Get(section, key) != value)
      std::abort();
    const IniDocument reread = IniDocument::Parse(doc.Serialize());
    if (reread.Get(section, key) != value)
      std::abort();
    doc.DeleteKey(section, key);
    doc.DeleteSection(section);
    if (doc.HasSection(section))
      (void)doc.Serialize(); // a second section of that name may remain: first wins, not an error
  }
  return 0;
}

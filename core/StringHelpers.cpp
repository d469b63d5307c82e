// Bounded string helpers, printf into text objects, and the file-exists test.
#include "StringHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Bytes of `source` to copy into a buffer of n bytes: all of it when it fits n - 1, else the
// longest prefix that does not split a UTF-8 character.
size_t FittingLength(const char *source, size_t n)
{
  const size_t length = std::strlen(source);
  if (length < n)
    return length;
  size_t cut = n - 1;
  while (cut > 0 && (static_cast<unsigned char>(source[cut]) & 0xC0) == 0x80)
    --cut;
  return cut;
}

} // namespace

char *StrCopyN(char *destination, const char *source, size_t n)
{
  if (n == 0)
    return destination;
  const size_t count = FittingLength(source, n);
  std::memmove(destination, source, count);
  destination[count] = '\0';
  return destination;
}

size_t StrCopyPath(char *destination, const char *source)
{
  return StrCopyCount(destination, source, 260);
}

size_t StrCopyCount(char *destination, const char *source, size_t n)
{
  if (n == 0)
    return 0;
  const size_t count = FittingLength(source, n);
  std::memmove(destination, source, count);
  destination[count] = '\0';
  return count;
}

bool FormatStdString(std::string &text, const char *format, ...)
{
  char small[128];
  va_list args;
  va_start(args, format);
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    text.clear();
    return true;
  }
  if (size_t(needed) < sizeof small) {
    text.assign(small, size_t(needed));
    return true;
  }
  text.resize(size_t(needed) + 1);
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(size_t(needed));
  return true;
}

bool FileExists(const std::string &path)
{
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

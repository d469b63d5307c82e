// Bounded string helpers, printf into text objects, and the file-exists test.
#include "StringHelpers.h"

#include "Utf8Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

// Copies text into caller-owned buffers, formats into strings and tests paths. The other two copy
// functions delegate to StrCopyCount, so its truncation and termination rules hold for all three.
char *StrCopyN(char *destination, const char *source, size_t n)
{
  StrCopyCount(destination, source, n);
  return destination;
}

size_t StrCopyPath(char *destination, const char *source)
{
  return StrCopyCount(destination, source, 260);
}

size_t StrCopyCount(char *destination, const char *source, size_t n)
{
  // Without this exit, n - 1 would wrap to a huge limit and the terminator would land outside a
  // zero-sized buffer.
  if (n == 0)
    return 0;
  // Never splits a UTF-8 character; memmove, as the source may lie in the destination buffer.
  const size_t count = mdlt::Utf8FitLength(source, n - 1);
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
  // A formatting error empties the text and still answers true.
  if (needed < 0) {
    text.clear();
    return true;
  }
  if (size_t(needed) < sizeof small) {
    text.assign(small, size_t(needed));
    return true;
  }
  // The first pass used up args, so they are started again. A 200-character result is sized to 201
  // for the terminator vsnprintf writes, then trimmed to 200.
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

// The serialization archive: forwarding to its file, bounds, and the string codings of records.
#include "cVirtualArc.h"

#include "Text1252.h"
#include "TraceOutput.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Bytes below 0x80 mean the same character in UTF-8 and Windows-1252, so both directions of
// conversion can be left out when this holds. An empty text counts as ASCII.
bool IsAscii(std::string_view text)
{
  // The cast matters where char is signed: a byte such as 0xE9 would compare as negative and pass
  // for ASCII.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// Memory text (UTF-8) to disk bytes (Windows-1252). ASCII text is its own disk form and is not
// copied: the view then refers to `text` itself.
std::string_view cVirtualArc::DiskForm(std::string_view text, std::string &converted, const char *field)
{
  if (IsAscii(text))
    return text;
  bool lossless = true;
  converted = mdlt::Cp1252FromUtf8(text, &lossless);
  if (!lossless) {
    // The string writers call this before they write the length byte, so the position is still the
    // start of the record.
    const uint32_t offset = Tell();
    lossyTexts.push_back({field ? field : "text", std::string(text), offset});
    // The cut shortens the trace line only; the list entry keeps the whole text.
    const std::string shown = mdlt::Utf8Cut(text, 80);
    TracePrintf("The %s \"%s\" has characters that Windows-1252 cannot hold: saved as '?' (offset %u)\n",
                lossyTexts.back().field.c_str(), shown.c_str(), offset);
  }
  return converted;
}

// ---- forwarding to the file -------------------------------------------------------------------

bool cVirtualArc::Close()
{
  return file->Close();
}
bool cVirtualArc::OpenRead(const std::string &name)
{
  return file->Open(name, CVirtualFile::kGenericRead) == 1;
}
bool cVirtualArc::OpenReadWrite(const std::string &name)
{
  return file->Open(name, CVirtualFile::kGenericRead | CVirtualFile::kGenericWrite) == 1;
}
bool cVirtualArc::Create(const std::string &name)
{
  return file->Create(name, CVirtualFile::kGenericWrite) == 1;
}
uint32_t cVirtualArc::Length()
{
  return file->GetLength();
}
bool cVirtualArc::SetLength(uint32_t length)
{
  return file->SetLength(length);
}

int cVirtualArc::Unsupported1()
{
  TraceWrite("archive: a reserved operation was asked for; it is not supported\n");
  return kUnsupported;
}

int cVirtualArc::Unsupported2()
{
  TraceWrite("archive: a reserved operation was asked for; it is not supported\n");
  return kUnsupported;
}

bool cVirtualArc::Write(const void *bytes, uint32_t count)
{
  // A count of 0 succeeds without reaching the file, so an empty text needs no valid pointer.
  return count == 0 || file->Write(bytes, count);
}

bool cVirtualArc::Read(void *buffer, uint32_t count)
{
  // A short read is a failure even though the start of the buffer may already be filled, so
  // callers must not use the buffer then.
  return count == 0 || file->Read(buffer, count) == count;
}

uint32_t cVirtualArc::Seek(int32_t offset, int origin)
{
  return file->Seek(offset, origin);
}
uint32_t cVirtualArc::Tell()
{
  return file->Tell();
}

// ---- bounds -----------------------------------------------------------------------------------

std::optional<uint32_t> cVirtualArc::Remaining()
{
  if (!file->LengthKnown())
    return std::nullopt;
  const uint32_t length = Length();
  const uint32_t position = Tell();
  // The position can be at or past the end. Unsigned subtraction would wrap there: length 100 and
  // position 120 would give 4294967276 bytes left instead of 0.
  return position >= length ? 0 : length - position;
}

bool cVirtualArc::HasBytesLeft(uint64_t count)
{
  const std::optional<uint32_t> left = Remaining();
  // An unknown end lets every count through, so such archives find a truncated record only when
  // the read itself fails.
  return !left || count <= *left;
}

bool cVirtualArc::Skip(uint32_t count)
{
  if (count == 0)
    return true;
  // Checked before anything moves, because a seek by itself does not show whether the bytes are
  // there.
  if (!HasBytes(count))
    return false;
  if (!file->LengthKnown()) {
    // No seeking in a stream: read the bytes away.
    char scratch[4096];
    while (count > 0) {
      const uint32_t n = std::min<uint32_t>(count, sizeof scratch);
      if (!Read(scratch, n))
        return false;
      count -= n;
    }
    return true;
  }
  while (count > 0) {
    // Seek takes a signed 32-bit offset, so large skips are split: 0xFFFFFFFF goes as 0x7FFFFFFF,
    // 0x7FFFFFFF and 1.
    const uint32_t step = std::min<uint32_t>(count, 0x7FFFFFFF);
    if (Seek(static_cast<int32_t>(step), CVirtualFile::kSeekCurrent) == CVirtualFile::kSeekError)
      return false;
    count -= step;
  }
  return true;
}

bool cVirtualArc::ReadBool(bool &flag)
{
  // Read as a number first, since a bool holding a byte other than 0 or 1 is undefined behaviour.
  uint8_t byte;
  if (!ReadValue(byte))
    return false;
  flag = byte != 0;
  return true;
}

// ---- string codings ---------------------------------------------------------------------------

bool cVirtualArc::WriteCoded(std::string_view disk, bool shortForm)
{
  // Clamped before the cast, so a size beyond 32 bits cannot wrap to a small length.
  uint32_t length = static_cast<uint32_t>(std::min<size_t>(disk.size(), 0xFFFFFFFFu));
  if (shortForm) {
    length = std::min(length, kMaxShortText);
  } else if (length > kMaxLongText) {
    TracePrintf("View info doc truncated to %0X", kMaxLongText);
    length = kMaxLongText;
  }
  // 255 is the marker of the wide form, so a length of exactly 255 must use it too: 254 is stored
  // as FE, 255 as FF FF 00 in the short form and FF FF 00 00 00 in the long one.
  if (length < 255) {
    if (!WriteValue(static_cast<uint8_t>(length)))
      return false;
  } else {
    if (!WriteValue<uint8_t>(255))
      return false;
    if (!(shortForm ? WriteValue(static_cast<uint16_t>(length)) : WriteValue(length)))
      return false;
  }
  return WriteBytes(disk.data(), length);
}

bool cVirtualArc::WriteString(const char *text, const char *field)
{
  // Null is handled here because a string_view must not be built from a null pointer.
  return text ? WriteString(std::string_view(text), field) : WriteValue<uint8_t>(0);
}

bool cVirtualArc::WriteString(std::string_view text, const char *field)
{
  // Must outlive the WriteCoded call, as the view from DiskForm may point into it.
  std::string converted;
  return WriteCoded(DiskForm(text, converted, field), false);
}

bool cVirtualArc::WriteShortText(const char *text, const char *field)
{
  return text ? WriteShortText(std::string_view(text), field) : WriteValue<uint8_t>(0);
}

bool cVirtualArc::WriteShortText(std::string_view text, const char *field)
{
  std::string converted;
  return WriteCoded(DiskForm(text, converted, field), true);
}

bool cVirtualArc::ReadStdString(std::string &text, uint32_t n)
{
  text.clear();
  uint32_t length;
  if (!ReadLength(length, false) || !HasBytes(length))
    return false;
  if (length > kMaxLongText && !Remaining())
    return false; // no writer stores more; without a known end this is damage, not a text
  // With n = 256 and a stored length of 300, 255 bytes are kept and 45 skipped. The test for 0
  // stops n - 1 from wrapping to the largest value.
  const uint32_t keep = n == 0 ? 0 : std::min(length, n - 1);
  // The disk bytes go straight into the text; only text outside ASCII needs converting.
  const unsigned char *whole = keep == length && fileWindow ? file->TakeFromWindow(keep) : nullptr;
  // The window is tried only when the whole string is kept, so nothing remains to be skipped on
  // this path.
  if (whole) {
    if (keep > 0)
      text.assign(reinterpret_cast<const char *>(whole), keep);
  } else {
    text.resize(keep);
    if (!ReadBytes(text.data(), keep) || (length > keep && !Skip(length - keep))) {
      text.clear();
      return false;
    }
  }
  if (!IsAscii(text))
    text = mdlt::Utf8FromCp1252(text);
  return true;
}

bool cVirtualArc::ReadStringBuf(char *buffer, uint32_t n)
{
  if (n == 0)
    return false;
  // Set first, so that each early return below leaves a terminated text.
  buffer[0] = '\0';
  uint32_t length;
  if (!ReadLength(length, false) || !HasBytes(length))
    return false;
  if (length > kMaxLongText && !Remaining())
    return false;
  const uint32_t keep = std::min(length, n - 1);
  // The disk bytes go straight into the buffer; only text outside ASCII needs converting.
  if (!ReadBytes(buffer, keep) || (length > keep && !Skip(length - keep))) {
    // A failed read may have overwritten the terminator set above.
    buffer[0] = '\0';
    return false;
  }
  const std::string_view disk(buffer, keep);
  if (IsAscii(disk)) {
    buffer[keep] = '\0';
    return true;
  }
  const std::string text = mdlt::Utf8FromCp1252(disk);
  // Conversion can lengthen the text: with n = 11, ten stored é become 20 UTF-8 bytes, of which
  // the first 10, five letters, are kept.
  const size_t kept = mdlt::Utf8FitLength(text, n - 1);
  std::copy_n(text.data(), kept, buffer);
  buffer[kept] = '\0';
  return true;
}

bool cVirtualArc::ReadTextBytes(std::string &text, uint32_t length)
{
  text.resize(length);
  if (!ReadBytes(text.data(), length)) {
    text.clear();
    return false;
  }
  if (!IsAscii(text))
    text = mdlt::Utf8FromCp1252(text);
  return true;
}

bool cVirtualArc::ReadShortText(std::string &text)
{
  text.clear();
  uint32_t length;
  if (!ReadLength(length, true))
    return false;
  if (length > kMaxShortText) {
    // The result is ignored because the answer is false either way.
    Skip(length); // keeps the stream in step when the bytes are there; the record is bad anyway
    return false;
  }
  if (!HasBytes(length))
    return false;
  return ReadTextBytes(text, length);
}

bool cVirtualArc::ReadLongText(std::string &text)
{
  text.clear();
  uint32_t length;
  if (!ReadLength(length, false))
    return false;
  if (length > kMaxLongText) {
    Skip(length);
    return false;
  }
  if (!HasBytes(length))
    return false;
  return ReadTextBytes(text, length);
}

bool cVirtualArc::Printf(const char *format, ...)
{
  char small[1024];
  va_list args;
  va_start(args, format);
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // Negative means a formatting error, 0 an empty result.
  if (needed <= 0)
    return false;
  std::string text;
  // vsnprintf reports the full length without the terminator, even when it had to cut. 1023
  // characters still fit in the array; 1024 need the second pass.
  if (size_t(needed) < sizeof small) {
    text.assign(small, size_t(needed));
  } else {
    text.resize(size_t(needed) + 1);
    // The first pass used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Drops the extra byte that was only there for the terminator.
    text.resize(size_t(needed));
  }
  std::string converted;
  const std::string_view disk = DiskForm(text, converted, "formatted text");
  return Write(disk.data(), static_cast<uint32_t>(disk.size()));
}

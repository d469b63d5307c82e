// The serialization archive: a byte stream over a CVirtualFile with the typed string codings of all records.
#pragma once

#include "CVirtualFile.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Numbers are written as their raw little-endian bytes of their own width, with no tag or padding.
// Strings are UTF-8 in memory and Windows-1252 on disk: the string codings convert at this
// boundary, and every length limit and cut below counts disk bytes (one byte per character).
//
// Failure convention (what element loaders rely on):
// - Write/Read answer false when not every byte could be written or read; a Read never returns
//   bytes from beyond the end of the data. No operation of an archive throws.
// - Remaining() tells how many bytes are left to read when the archive knows it (memory
//   archives and files always do). Every reader of a count or length checks it with
//   HasBytes() before it allocates or loops, so a damaged record answers false instead of
//   reading past the end or allocating a huge buffer.
// - The string readers answer false on a truncated string and on a stored length above their
//   limit; in the latter case the stored bytes are skipped when present, so the stream stays in
//   step, but the caller must treat the record as bad.
//
// Fast path: the typed readers and writers (ReadValue, WriteValue, the string codings, HasBytes)
// take their bytes through the file's buffer window (see CVirtualFile) when it can serve them,
// and call the virtual Read and Write only when it cannot. The results are the same: the window
// holds exactly the bytes that Read would answer and the room where Write cannot fail. A derived
// archive whose Read or Write does more than forward to the file must construct its base with
// `fileWindow` false, so that every byte goes through its overrides; one that keeps the window
// answers its file's position from Tell (Position reads it from the window).
class cVirtualArc {
public:
  // Longest string that WriteString stores (longer texts are cut) and ReadLongText accepts.
  static constexpr uint32_t kMaxLongText = 0x2FFFFE; // 3,145,726 bytes
  // Longest text that WriteShortText stores (longer texts are cut) and ReadShortText accepts.
  static constexpr uint32_t kMaxShortText = 0xEFFF; // 61,439 bytes
  // ReadStdString without a limit.
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

  explicit cVirtualArc(CVirtualFile *file, bool fileWindow = true) : file(file), fileWindow(fileWindow) {}
  cVirtualArc(const cVirtualArc &) = delete;
  cVirtualArc &operator=(const cVirtualArc &) = delete;
  virtual ~cVirtualArc() = default;

  virtual bool Close();                           // false when the file reports a lost write
  virtual bool OpenRead(const std::string &name); // true on success
  virtual bool OpenReadWrite(const std::string &name);
  virtual bool Create(const std::string &name);
  virtual uint32_t Length();
  virtual bool SetLength(uint32_t length);
  // The two reserved operations: nothing in the program asks for them (no file, script or request
  // reaches them); they answer kUnsupported, with a trace line and no box.
  static constexpr int kUnsupported = -1;
  virtual int Unsupported1();
  virtual int Unsupported2();
  virtual bool Write(const void *bytes, uint32_t count); // true when all bytes were written
  virtual bool Read(void *buffer, uint32_t count);       // true when all bytes were read
  virtual uint32_t Seek(int32_t offset, int origin);     // new position, or CVirtualFile::kSeekError
  virtual uint32_t Tell();
  // Tell without a call while the archive takes bytes through an open window of its file (an
  // archive that does answers its file's position from Tell), else Tell itself.
  uint32_t Position()
  {
    uint64_t at;
    if (fileWindow && file->WindowPosition(at))
      return at < CVirtualFile::kSeekError ? uint32_t(at) : CVirtualFile::kSeekError;
    return Tell();
  }

  CVirtualFile *File() const { return file; }

  // ---- bounds -------------------------------------------------------------------------------

  // Bytes left between the position and the end of the data, when known.
  virtual std::optional<uint32_t> Remaining();
  // True when at least `count` bytes are left to read (or the archive cannot know).
  bool HasBytes(uint64_t count) { return (fileWindow && count <= file->WindowReadable()) || HasBytesLeft(count); }
  // Moves the position forward by `count` bytes without reading them; false (position kept)
  // when fewer bytes are left.
  bool Skip(uint32_t count);

  // ---- runs of fields through the window ---------------------------------------------------

  // The next `count` bytes to read, straight from the file's window, or null when the window
  // holds fewer or the archive takes no bytes through it: the caller then reads field by field.
  // SkipWindow moves past what it used (at most `count`).
  const unsigned char *PeekWindow(size_t count) const { return fileWindow ? file->PeekWindow(count) : nullptr; }
  void SkipWindow(size_t count) { file->SkipWindow(count); }
  // Room for the next `count` bytes to write, or null as above; PutWindow keeps what was written.
  unsigned char *WindowRoom(size_t count) const { return fileWindow ? file->WindowRoom(count) : nullptr; }
  void PutWindow(size_t count) { file->PutWindow(count); }

  // ---- raw numbers --------------------------------------------------------------------------

  // Any arithmetic value (int32, uint16, float, double, bytes ...) as its raw little-endian bytes.
  template <typename T> bool WriteValue(T value)
  {
    static_assert(std::is_arithmetic_v<T>, "WriteValue takes numbers");
    static_assert(std::endian::native == std::endian::little, "records are little-endian");
    // Into the window as a T (see CVirtualFile::PutToWindow), else through Write.
    return (fileWindow && file->PutToWindow(value)) || WriteValueThroughWrite(value);
  }
  template <typename T> bool ReadValue(T &value)
  {
    static_assert(std::is_arithmetic_v<T>, "ReadValue takes numbers");
    static_assert(std::endian::native == std::endian::little, "records are little-endian");
    // From the window the value is stored as a T, not as bytes: the compiler then knows the store
    // leaves the archive and its window alone, and the next field reads them without loading again.
    if constexpr (!std::is_same_v<T, bool>) {
      if (const unsigned char *bytes = fileWindow ? file->TakeFromWindow(sizeof(T)) : nullptr) {
        T read;
        __builtin_memcpy(&read, bytes, sizeof(T));
        value = read;
        return true;
      }
      return Read(&value, sizeof(T));
    }
    return ReadBytes(&value, sizeof(T));
  }
  // One byte; non-zero reads as true. Answers whether the byte was read (flag kept otherwise).
  bool ReadBool(bool &flag);
  bool WriteBool(bool flag) { return WriteValue<uint8_t>(flag ? 1 : 0); }

  // ---- string codings -----------------------------------------------------------------------

  // Length byte L (0..254) then L bytes; or byte 255, uint32 L, then L bytes. A null or empty
  // text writes one byte 0. Texts longer than kMaxLongText disk bytes are cut (with a trace line).
  // `field` names the text for the report of characters the format cannot hold (LossyTexts).
  bool WriteString(const char *text, const char *field = nullptr);
  bool WriteString(std::string_view text, const char *field = nullptr);
  // Length byte L (0..254) then L bytes; or byte 255, uint16 L, then L bytes. A null or empty
  // text writes one byte 0. Texts longer than kMaxShortText disk bytes are cut.
  bool WriteShortText(const char *text, const char *field = nullptr);
  bool WriteShortText(std::string_view text, const char *field = nullptr);

  // Texts that lost characters on the way to disk. Windows-1252 is the file format, so a character
  // it has no byte for (typed in the interface: Greek, CJK, emoji ...) is stored as '?'. Every such
  // write is traced with its field and kept here, so that a save command can tell the user which
  // texts changed; the list grows until cleared.
  struct cLossyText {
    std::string field; // what the text is ("element name" ...; "text" when the writer did not say)
    std::string text;  // the text as it was in memory (UTF-8)
    uint32_t offset;   // position of its string record in the archive
  };
  const std::vector<cLossyText> &LossyTexts() const { return lossyTexts; }
  // The disk form of a memory text (a view of `text` itself when it is ASCII, else of
  // `converted`); a text that loses characters is traced and listed. For records that write
  // their text bytes themselves.
  std::string_view DiskForm(std::string_view text, std::string &converted, const char *field);
  void ClearLossyTexts() { lossyTexts.clear(); }

  // Reads the WriteString form into a zero-terminated buffer of n bytes (n >= 1): keeps at most
  // n - 1 characters and skips the rest of the stored string, so the next field reads in step.
  // The kept characters are converted to UTF-8 and cut at a character boundary to fit n - 1 bytes.
  // False on a truncated string (the buffer then holds an empty text).
  bool ReadStringBuf(char *buffer, uint32_t n);
  // The same into a text object: at most n - 1 characters kept (the UTF-8 text may hold more
  // bytes than characters). On failure the text is emptied.
  bool ReadStdString(std::string &text, uint32_t n = kNoLimit);
  // Reads the WriteShortText form; a stored length of 0 gives an empty text. A stored length above
  // kMaxShortText, or a truncated text, answers false with an empty text (see the class comment).
  bool ReadShortText(std::string &text);
  // Reads the WriteString form; a stored length of 0 gives an empty text. A stored length above
  // kMaxLongText, or a truncated text, answers false with an empty text.
  bool ReadLongText(std::string &text);

  // Writes the formatted text (UTF-8, converted to Windows-1252) with no length prefix and no
  // terminating zero; texts of any length are written whole. An empty result writes nothing and
  // answers false; otherwise the result of Write.
  bool Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));

protected:
  CVirtualFile *file; // the file this archive reads and writes; owned by the derived archive

private:
  // Read and Write through the file's window when it can serve the bytes (see the class comment).
  bool ReadBytes(void *buffer, uint32_t count)
  {
    return (fileWindow && file->ReadFromWindow(buffer, count)) || Read(buffer, count);
  }
  bool WriteBytes(const void *bytes, uint32_t count)
  {
    return (fileWindow && file->WriteToWindow(bytes, count)) || Write(bytes, count);
  }
  bool HasBytesLeft(uint64_t count); // HasBytes through Remaining
  // WriteValue through Write, out of the caller's way: a value whose address is taken in the
  // caller must be kept in its memory, and the caller's next field then loads the window again.
  template <typename T> [[gnu::noinline]] bool WriteValueThroughWrite(T value) { return Write(&value, sizeof(T)); }

  bool fileWindow; // Read and Write only forward to the file: the window may serve them
  std::vector<cLossyText> lossyTexts;
  bool WriteCoded(std::string_view diskBytes, bool shortForm);
  // Reads a stored length of the WriteString (long) or WriteShortText (short) form.
  bool ReadLength(uint32_t &length, bool shortForm)
  {
    uint8_t first;
    if (!ReadValue(first))
      return false;
    if (first < 255) {
      length = first;
      return true;
    }
    if (shortForm) {
      uint16_t value;
      if (!ReadValue(value))
        return false;
      length = value;
      return true;
    }
    return ReadValue(length);
  }
  // Reads `length` disk bytes (checked against the end by the caller) into the text, converted
  // to UTF-8; false with an empty text when they are not all there.
  bool ReadTextBytes(std::string &text, uint32_t length);
};

// CIni: an INI file with a current section, read and written through the profile semantics; its virtual slots are also
// those of the in-memory INI texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// Where CIni::Read puts one field: an item "%s" takes the whole field into a std::string (of
// any length); other items are scanf conversions and must match the pointer's type
// (%d %i: int, %u %x %o: unsigned, %ld: long, %lld: long long, %lu: unsigned long,
// %f %e %g: float, %lf %le %lg: double).
using IniReadTarget =
    std::variant<int *, unsigned *, long *, long long *, unsigned long *, float *, double *, std::string *>;
// One value of CIni::Write, formatted by the printf conversion of its item.
using IniWriteValue = std::variant<long long, unsigned long long, double, std::string>;

class CIni {
public:
  // "Modelith.INI" in the Windows folder (here: the user's configuration folder), section "Settings".
  CIni();
  // The given file (see Open); the section stays empty until SetSection.
  explicit CIni(const char *file);
  virtual ~CIni(); // flushes the file's cached parse; writes nothing

  // Slot 1. A null or empty name shows "CIni::Open - section empty" and answers false.
  // ".INI" is appended to a name holding no '.'. Backslash paths are accepted; where the file is
  // read and written follows IniLocation (program-folder files live in the user's folder).
  virtual bool Open(const char *file);
  // Slot 2: drops the cached parse of the file (every write is already on disk); true.
  virtual bool Flush();
  // Slot 3: a null name gives "Settings".
  virtual void SetSection(const char *name);
  // Slot 4: the current section's entries "key=value", each followed by a zero byte (the
  // profile functions' section text without its final zero); empty for a missing section.
  virtual std::string GetSectionText();
  // Slot 5: replaces the current section by the entries ("key=value"); null deletes it.
  virtual bool WriteSectionText(const std::vector<std::string> *entries);
  // Slot 6: the key after `name` in the current section (the first key for a null or empty
  // name); std::nullopt after the last key, for an unknown name or an empty section.
  virtual std::optional<std::string> NextEntry(const char *name);
  // Slot 7: not supported by files: false.
  virtual bool SwapSections(const char *a, const char *b);
  // Slot 8: Flush.
  virtual bool Commit();
  // Slot 9: moves to the section after the current one (the first when none is current) and
  // answers its name; at the end the current section is cleared and std::nullopt comes back.
  virtual std::optional<std::string> NextSection();
  // Slot 10: writes `value` under `key` of the current section (line breaks CR LF / LF CR
  // escaped as backslash + 'n' while the switch is on); a null value deletes the key, a null key
  // the section. False for an empty current section, a failed write, or a value longer than
  // the 1023 characters a read can give back.
  virtual bool WritePrivateProfileString(const char *key, const char *value);
  // Slot 11: the value of `key`, at most 1023 characters (a missing or empty value gives `def`,
  // or ""); backslash + 'n' becomes CR LF while the switch is on. The last-operation flag says whether a value was
  // found.
  virtual std::string GetProfileString(const char *key, const char *def);

  // Multi-field values, fields separated by '|'. Read: at most 49 items in `formats` split at
  // '|'; each item fills one target. Write: `formats` is split at blanks, ',' and '|' into at
  // most 49 items; each item with a conversion formats one value.
  template <class... T> bool Read(const char *entry, const char *formats, T *...targets)
  {
    return ReadFields(entry, formats, std::vector<IniReadTarget>{IniReadTarget(targets)...});
  }
  template <class... T> bool Write(const char *entry, const char *formats, const T &...values)
  {
    return WriteFields(entry, formats, std::vector<IniWriteValue>{ToWriteValue(values)...});
  }
  bool ReadFields(const char *entry, const char *formats, const std::vector<IniReadTarget> &targets);
  bool WriteFields(const char *entry, const char *formats, const std::vector<IniWriteValue> &values);
  bool WriteFloat(const char *key, float value); // "%g"
  bool WriteInt(const char *key, int value);

  const std::string &FileName() const { return fileName; }
  const std::string &Section() const { return section; }
  int LastOperationFlag() const { return lastFlag; } // 1: the value was found or written
  void SetNewlineEscaping(bool on) { escapeNewlines = on; }
  bool NewlineEscaping() const { return escapeNewlines; }

  // The escaping of line breaks in stored values, shared with the in-memory INI texts.
  static std::string EscapeLineBreaks(std::string_view value);   // CR LF and LF CR -> "\n"
  static std::string UnescapeLineBreaks(std::string_view value); // "\n" -> CR LF

protected:
  static IniWriteValue ToWriteValue(const std::string &v) { return v; }
  static IniWriteValue ToWriteValue(const char *v) { return std::string(v ? v : ""); }
  static IniWriteValue ToWriteValue(double v) { return v; }
  static IniWriteValue ToWriteValue(float v) { return static_cast<double>(v); }
  template <class T> static IniWriteValue ToWriteValue(const T &v)
  {
    static_assert(std::is_integral_v<T>, "CIni::Write takes numbers and texts");
    if constexpr (std::is_signed_v<T>)
      return static_cast<long long>(v);
    else
      return static_cast<unsigned long long>(v);
  }

  std::string fileName;  // as opened (backslashes turned to '/')
  std::string section;   // current section; empty = none
  std::string lastEntry; // result storage of NextEntry
  int lastFlag = 1;
  bool escapeNewlines = true;
};

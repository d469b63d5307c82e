// CIniString: an INI document held as text lines in memory, edited through CIni's slots and written back into its
// source.
#pragma once

#include "CIni.h"

#include <cstddef>
#include <string>
#include <vector>

// Sections are lines "[name]" (a line that starts with the header matches, so "[Name] remark"
// is the section Name); entries are lines "key=value" without blanks around '='. Unlike files,
// key names compare with their case, the last of two equal keys wins, new keys go to the top
// of their section, and NextSection answers the whole header line without moving.
class CIniString : public CIni {
public:
  CIniString();
  ~CIniString() override; // does not write back: unflushed changes are lost

  // Slot 1: loads `text` (null reads as empty): every LF ends a line, every CR is dropped, the
  // text after the last LF is the last line even when empty. The current section becomes "0".
  // The document's own copy is its source: Flush rewrites it (see Text()).
  bool Open(const char *text) override;
  // Loads a caller's character buffer of `capacity` bytes (terminating zero included) and keeps
  // it as the source: Flush writes back into it only when the joined text fits.
  bool OpenBuffer(char *buffer, size_t capacity);
  // Slot 12: loads a string object and keeps it as the source; the text after the last LF
  // becomes a line only when longer than two characters, and an empty text gives no line.
  virtual bool LoadString(std::string *source);

  // Slot 2: when modified, writes the lines joined by CR LF into the source. False (nothing
  // written, still modified) when a character buffer is too small for the text.
  bool Flush() override;
  // When modified, `out` becomes the joined lines and the modified flag is cleared.
  bool SaveTo(std::string &out);

  // Slot 4: the non-empty lines of the current section, each followed by LF.
  std::string GetSectionText() override;
  // Slot 5: deletes the current section, then (entries given and not empty) appends it at the
  // end with at most 1024 entries; the 1024th sounds the warning beep and the rest are dropped.
  bool WriteSectionText(const std::vector<std::string> *entries) override;
  std::optional<std::string> NextEntry(const char *name) override;             // slot 6
  bool SwapSections(const char *a, const char *b) override;                    // slot 7
  std::optional<std::string> NextSection() override;                           // slot 9
  bool WritePrivateProfileString(const char *key, const char *value) override; // slot 10
  std::string GetProfileString(const char *key, const char *def) override;     // slot 11

  const std::vector<std::string> &Lines() const { return lines; }
  bool Modified() const { return modified; }
  // The text of a document opened with Open, as last flushed.
  const std::string &Text() const { return ownText; }

  static constexpr size_t kMaxValueLength = 1024;  // characters of a written value
  static constexpr size_t kMaxSectionLines = 1024; // entries of WriteSectionText

protected:
  // Line of the section's header, or -1.
  int FindSection(const std::string &name) const;
  // Last line from `start` up to the next header that begins with `keyEquals`; -1 when none.
  int FindKeyLine(int start, const std::string &keyEquals) const;
  // The line after the section's last line (the next header, or the end).
  int SectionEnd(int header) const;
  bool DeleteSection(const std::string &name);
  std::string JoinedText() const;
  void Reset();

  std::vector<std::string> lines;
  bool modified = false;

private:
  std::string *sourceString = nullptr;
  char *sourceBuffer = nullptr;
  size_t sourceCapacity = 0;
  bool sourceOwn = false;
  std::string ownText;
};

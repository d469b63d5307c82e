// CIniString: an INI document held as text lines in memory.
#include "CIniString.h"

#include "CaseFold.h"
#include "ShellErrorBox.h"
#include "Utf8Text.h"

#include <cstring>

namespace {

// The line of the section found last, by any document: a hint for repeated lookups, checked
// before use.
int rememberedSectionLine = -1;

// The '[' must be the first character. A line with a blank before it counts as part of the section
// above.
bool IsHeaderLine(const std::string &line)
{
  return !line.empty() && line[0] == '[';
}

// Section headers are compared through this, so case is ignored and text after the ']' does not
// prevent a match.
bool StartsWithNoCase(const std::string &line, const std::string &prefix)
{
  if (line.size() < prefix.size())
    return false;
  return mdlt::FoldCase(std::string_view(line).substr(0, prefix.size())) == mdlt::FoldCase(prefix);
}

std::vector<std::string> SplitLines(const std::string &text)
{
  // Starts with one line, so the result is never empty: an empty text gives one empty line, and
  // "a\r\n" gives "a" and "". CR is dropped wherever it stands, and JoinedText puts CR LF between
  // the lines again.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else if (c != '\r')
      lines.back() += c;
  }
  return lines;
}

} // namespace

CIniString::CIniString()
{
  // With an empty fileName, the CIni destructor skips its ProfileForget call.
  fileName.clear();
}

CIniString::~CIniString()
{
  lines.clear();
}

// The open methods call this first, so at most one source is set afterwards and Flush has one
// place to write to. Edits that were not flushed are dropped.
void CIniString::Reset()
{
  modified = false;
  lines.clear();
  sourceString = nullptr;
  sourceBuffer = nullptr;
  sourceCapacity = 0;
  sourceOwn = false;
  ownText.clear();
  section = "0";
}

bool CIniString::Open(const char *text)
{
  Reset();
  ownText = text ? text : "";
  sourceOwn = true;
  lines = SplitLines(ownText);
  return true;
}

// The buffer is not copied as a whole but remembered for Flush, so it must outlive this object or
// the next open. strnlen keeps the read within capacity even when no zero byte is present.
bool CIniString::OpenBuffer(char *buffer, size_t capacity)
{
  Reset();
  if (buffer && capacity > 0) {
    lines = SplitLines(std::string(buffer, strnlen(buffer, capacity)));
    sourceBuffer = buffer;
    sourceCapacity = capacity;
  } else {
    lines = SplitLines(std::string());
  }
  return true;
}

// The pointer is kept, and Flush stores the text through it, so the string must live as long as it
// is the source. With an empty source, lines stays empty until the first write.
bool CIniString::LoadString(std::string *source)
{
  Reset();
  sourceString = source;
  if (!source || source->empty())
    return true;
  lines = SplitLines(*source);
  if (lines.back().size() <= 2)
    lines.pop_back();
  return true;
}

std::string CIniString::JoinedText() const
{
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += lines[i];
  }
  return text;
}

// On a refusal modified stays true, so the edits remain pending. A buffer of 10 bytes takes at
// most 9 bytes of text, as the terminating zero needs the last one.
bool CIniString::Flush()
{
  if (!modified)
    return true;
  std::string text = JoinedText();
  if (sourceBuffer) {
    // The source buffer's size is known: a text that does not fit is refused, not cut.
    if (text.size() + 1 > sourceCapacity)
      return false;
    std::memcpy(sourceBuffer, text.c_str(), text.size() + 1);
  } else if (sourceString) {
    *sourceString = text;
  } else if (sourceOwn) {
    ownText = text;
  }
  modified = false;
  return true;
}

// Leaves out untouched when nothing was modified. It also clears modified, so a following Flush
// will not write these edits to the source.
bool CIniString::SaveTo(std::string &out)
{
  if (modified) {
    out = JoinedText();
    modified = false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

int CIniString::FindSection(const std::string &name) const
{
  // The closing ']' is part of the compared text, so looking for "View" matches "[view]" but not
  // "[Viewer]".
  const std::string header = "[" + name + "]";
  int n = static_cast<int>(lines.size());
  // Lines may have moved, or another document may have set the hint, so both its range and its
  // header are tested before it is used. Otherwise the first matching header is taken.
  if (rememberedSectionLine >= 0 && rememberedSectionLine < n &&
      StartsWithNoCase(lines[static_cast<size_t>(rememberedSectionLine)], header))
    return rememberedSectionLine;
  rememberedSectionLine = -1;
  for (int i = 0; i < n; ++i)
    if (StartsWithNoCase(lines[static_cast<size_t>(i)], header)) {
      rememberedSectionLine = i;
      break;
    }
  return rememberedSectionLine;
}

// Start must be the line after the header, since the search stops at the first header it meets. It
// does not stop at a match, so the last duplicate wins: with "a=1" and "a=2" the second is found.
// Keys are compared with their case, unlike sections. The '=' in keyEquals keeps "Size" from
// matching "SizeX=1", and a lone "=" stands for an empty key and finds nothing.
int CIniString::FindKeyLine(int start, const std::string &keyEquals) const
{
  if (keyEquals.size() <= 1)
    return -1;
  int found = -1;
  for (int i = start; i < static_cast<int>(lines.size()); ++i) {
    const std::string &line = lines[static_cast<size_t>(i)];
    if (IsHeaderLine(line))
      break;
    if (line.compare(0, keyEquals.size(), keyEquals) == 0)
      found = i;
  }
  return found;
}

// Gives the index one past the section's last line, as erase needs it: with headers at 3 and 6,
// SectionEnd(3) is 6.
int CIniString::SectionEnd(int header) const
{
  int i = header + 1;
  while (i < static_cast<int>(lines.size()) && !IsHeaderLine(lines[static_cast<size_t>(i)]))
    ++i;
  return i;
}

bool CIniString::DeleteSection(const std::string &name)
{
  int header = FindSection(name);
  if (header < 0)
    return false;
  lines.erase(lines.begin() + header, lines.begin() + SectionEnd(header));
  // The lines below have moved up, so the remembered index no longer belongs to this section.
  rememberedSectionLine = -1;
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Values

std::string CIniString::GetProfileString(const char *key, const char *def)
{
  lastFlag = 0;
  std::string value;
  if (section.empty()) {
    ShellErrorBox("CIniString::GetProfileString - strSection Empty !");
    return def ? def : "";
  }
  int header = FindSection(section);
  // A null key becomes "=" and is never found, so the strlen below runs only on a real key. A key
  // with an empty value counts as found and sets lastFlag, where CIni would give the default.
  int line = header < 0 ? -1 : FindKeyLine(header + 1, std::string(key ? key : "") + "=");
  if (line >= 0) {
    value = lines[static_cast<size_t>(line)].substr(std::strlen(key) + 1);
    lastFlag = 1;
  } else if (def) {
    value = def;
  }
  return escapeNewlines ? UnescapeLineBreaks(value) : value;
}

bool CIniString::WritePrivateProfileString(const char *key, const char *value)
{
  lastFlag = 1;
  if (section.empty()) {
    ShellErrorBox("CIniString::WritePrivateProfileString - strSection Empty !");
    return false;
  }
  if (!key) {
    DeleteSection(section);
    return true;
  }
  std::string stored = value ? (escapeNewlines ? EscapeLineBreaks(value) : std::string(value)) : std::string();
  // An overlong value is cut here, while CIni refuses it.
  stored = mdlt::Utf8FirstCharacters(stored, kMaxValueLength);
  std::string newLine = std::string(key) + "=" + stored;
  int header = FindSection(section);
  if (header < 0) {
    if (!value)
      return true;
    lines.push_back("[" + section + "]");
    lines.push_back(newLine);
    modified = true;
    return true;
  }
  int line = FindKeyLine(header + 1, std::string(key) + "=");
  if (line >= 0) {
    if (!value)
      lines.erase(lines.begin() + line);
    else
      lines[static_cast<size_t>(line)] = newLine;
    modified = true;
  } else if (value) {
    // A new key goes directly below the header, ahead of the existing ones, which leaves the
    // header's index unchanged.
    lines.insert(lines.begin() + header + 1, newLine);
    modified = true;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sections and entries

std::string CIniString::GetSectionText()
{
  int header = FindSection(section);
  if (header < 0)
    return std::string();
  std::string text;
  for (int i = header + 1; i < SectionEnd(header); ++i) {
    const std::string &line = lines[static_cast<size_t>(i)];
    // Blank lines are left out, and entries end with '\n' instead of the zero byte that CIni uses.
    if (!line.empty())
      text += line + "\n";
  }
  return text;
}

bool CIniString::WriteSectionText(const std::vector<std::string> *entries)
{
  // The old section goes first and the new one is added at the end of the document, so the section
  // can change its place. An empty list or an empty first entry leaves it deleted.
  DeleteSection(section);
  if (!entries || entries->empty() || entries->front().empty())
    return true;
  lines.push_back("[" + section + "]");
  size_t added = 0;
  for (const std::string &entry : *entries) {
    if (entry.empty())
      break; // the empty text ends the list
    lines.push_back(entry);
    if (++added == kMaxSectionLines) {
      ShellWarningBeep();
      break;
    }
  }
  modified = true;
  return true;
}

std::optional<std::string> CIniString::NextEntry(const char *name)
{
  lastEntry.clear();
  if (section.empty())
    return std::nullopt;
  int header = FindSection(section);
  if (header < 0)
    return std::nullopt;
  int start = header + 1;
  if (name && *name) {
    int line = FindKeyLine(header + 1, std::string(name) + "=");
    if (line < 0)
      return std::nullopt;
    // FindKeyLine gives the last duplicate, so the search continues below it and each step moves
    // down.
    start = line + 1;
  }
  for (int i = start; i < static_cast<int>(lines.size()); ++i) {
    const std::string &line = lines[static_cast<size_t>(i)];
    if (IsHeaderLine(line))
      return std::nullopt;
    auto eq = line.find('=');
    // Lines without '=' or with nothing before it are passed over, as they hold no key.
    if (eq != std::string::npos && eq >= 1) {
      lastEntry = line.substr(0, eq);
      return lastEntry;
    }
  }
  return std::nullopt;
}

bool CIniString::SwapSections(const char *a, const char *b)
{
  if (!a || !b)
    return false;
  // Both headers are found before either is changed. Only the names are exchanged and the entries
  // stay where they are: "[A]" over x=1 and "[B]" over y=2 become "[B]" over x=1 and "[A]" over
  // y=2.
  int lineA = FindSection(a);
  int lineB = FindSection(b);
  if (lineA < 0 || lineB < 0)
    return false;
  lines[static_cast<size_t>(lineA)] = "[" + std::string(b) + "]";
  lines[static_cast<size_t>(lineB)] = "[" + std::string(a) + "]";
  modified = true;
  return true;
}

// Searches below the current header, or from the top when section is empty. The current section is
// not changed here, so the answer stays the same until SetSection selects another one.
std::optional<std::string> CIniString::NextSection()
{
  int start = 0;
  if (!section.empty()) {
    int header = FindSection(section);
    if (header < 0)
      return std::nullopt;
    start = header + 1;
  }
  for (int i = start; i < static_cast<int>(lines.size()); ++i)
    if (IsHeaderLine(lines[static_cast<size_t>(i)]))
      return lines[static_cast<size_t>(i)];
  return std::nullopt;
}

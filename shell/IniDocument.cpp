// One INI file parsed with the Windows profile functions' rules.
#include "IniDocument.h"

#include "CaseFold.h"

#include <unordered_set>

namespace mdlt::ini {

namespace {

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, so it lives only as long as that text. A string of
// blanks gives an empty view.
std::string_view Trim(std::string_view s)
{
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

} // namespace

// Splits at the first '=' only: "Path = a=b" gives key "Path" and value "a=b". "Path=" has an
// empty value, "Path" has none. Quotes stay in the value; Get removes them on reading.
IniDocument::Line IniDocument::ParseLine(std::string_view raw)
{
  Line line;
  line.raw = std::string(raw);
  std::string_view text = Trim(raw);
  auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    line.key = std::string(text);
  } else {
    line.key = std::string(Trim(text.substr(0, eq)));
    line.value = std::string(Trim(text.substr(eq + 1)));
  }
  line.folded = FoldCase(line.key);
  return line;
}

// Cuts the text at each LF and drops one CR before it. A line end at the very end adds no blank
// line. A repeated header opens a Section of its own, so Serialize can give both back in place.
IniDocument IniDocument::Parse(std::string_view text)
{
  IniDocument doc;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!raw.empty() && raw.back() == '\r')
      raw.remove_suffix(1);
    std::string_view trimmed = Trim(raw);
    // A line with '[' but no ']' falls through and is stored as an ordinary line.
    if (!trimmed.empty() && trimmed.front() == '[') {
      auto close = trimmed.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        Section section;
        section.header = std::string(raw);
        // For "[ Menu ]" the last ']' is at 7, so the six characters from 1 are " Menu ", trimmed
        // to "Menu".
        section.name = std::string(Trim(trimmed.substr(1, close - 1)));
        section.folded = FoldCase(section.name);
        doc.sections.push_back(std::move(section));
        continue;
      }
    }
    // Before the first header this is sections[0], which the constructor made; without it back()
    // would have nothing to refer to.
    doc.sections.back().lines.push_back(ParseLine(raw));
  }
  return doc;
}

std::string IniDocument::Serialize() const
{
  std::string out;
  for (size_t s = 0; s < sections.size(); ++s) {
    // sections[0] has no header line, so only its lines are written.
    if (s > 0)
      out += sections[s].header + "\r\n";
    for (const Line &line : sections[s].lines)
      out += line.raw + "\r\n";
  }
  return out;
}

// The search starts at 1, so an empty name cannot match the lines before the first header. The
// pointer holds only until a section is added or erased.
IniDocument::Section *IniDocument::Find(std::string_view name)
{
  // The name asked is trimmed as the headers of the file are: "MENU " is the section [MENU ].
  const std::string folded = FoldCase(Trim(name));
  for (size_t s = 1; s < sections.size(); ++s)
    if (sections[s].folded == folded)
      return &sections[s];
  return nullptr;
}

const IniDocument::Section *IniDocument::Find(std::string_view name) const
{
  return const_cast<IniDocument *>(this)->Find(name);
}

IniDocument::Section &IniDocument::FindOrAdd(std::string_view name)
{
  if (Section *s = Find(name))
    return *s;
  Section added;
  added.name = std::string(Trim(name));
  added.folded = FoldCase(added.name);
  added.header = "[" + added.name + "]";
  sections.push_back(std::move(added));
  return sections.back();
}

bool IniDocument::HasSection(std::string_view section) const
{
  return Find(section) != nullptr;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const
{
  const Section *s = Find(section);
  if (!s)
    return std::nullopt;
  const std::string folded = FoldCase(key);
  for (const Line &line : s->lines) {
    if (!line.IsEntry() || line.folded != folded)
      continue;
    if (!line.value)
      return std::string();
    const std::string &v = *line.value;
    // Takes off one pair at most. The size test keeps a value that is a single quote character
    // from counting as its own pair; 'a" has unlike ends and stays whole.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      return v.substr(1, v.size() - 2);
    return v;
  }
  return std::nullopt;
}

std::vector<std::string> IniDocument::SectionNames() const
{
  std::vector<std::string> names;
  // The views point into the folded names of the sections, which stay put because nothing here
  // changes the document.
  std::unordered_set<std::string_view> seen; // one pass: a file of many sections stays linear
  for (size_t s = 1; s < sections.size(); ++s) {
    if (seen.insert(sections[s].folded).second)
      names.push_back(sections[s].name);
  }
  return names;
}

// A key that occurs twice is listed twice. A missing section and one without entries both give an
// empty list; SectionEntries tells them apart.
std::vector<std::string> IniDocument::KeyNames(std::string_view section) const
{
  std::vector<std::string> names;
  if (const Section *s = Find(section))
    for (const Line &line : s->lines)
      if (line.IsEntry())
        names.push_back(line.key);
  return names;
}

std::optional<std::vector<std::string>> IniDocument::SectionEntries(std::string_view section) const
{
  const Section *s = Find(section);
  if (!s)
    return std::nullopt;
  std::vector<std::string> entries;
  // Entries are rebuilt from key and value, so "Size = 4" is listed as "Size=4".
  for (const Line &line : s->lines)
    if (line.IsEntry())
      entries.push_back(line.value ? line.key + "=" + *line.value : line.key);
  return entries;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
  Section *s = &FindOrAdd(section);
  const std::string folded = FoldCase(key);
  for (Line &line : s->lines) {
    if (!line.IsEntry() || line.folded != folded)
      continue;
    // An equal value is not enough to leave the line alone: "Size = 4" set to 4 is rewritten as
    // "Size=4" and counts as a change.
    if (line.value && *line.value == value && line.raw == line.key + "=" + *line.value)
      return false;
    line = ParseLine(line.key + "=" + std::string(value));
    return true;
  }
  // Steps back over the blank lines that end the section, so they still stand before the next
  // header. With "A=1" and two blank lines, at goes from 3 to 1. A remark is not blank, so a new
  // entry goes below a closing remark.
  size_t at = s->lines.size();
  while (at > 0 && Trim(s->lines[at - 1].raw).empty())
    --at;
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at),
                  ParseLine(std::string(key) + "=" + std::string(value)));
  return true;
}

// Removes the first match only; a later entry of the same name then becomes the one Get finds.
bool IniDocument::DeleteKey(std::string_view section, std::string_view key)
{
  Section *s = Find(section);
  if (!s)
    return false;
  const std::string folded = FoldCase(key);
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (it->IsEntry() && it->folded == folded) {
      s->lines.erase(it);
      return true;
    }
  }
  return false;
}

bool IniDocument::DeleteSection(std::string_view section)
{
  const std::string folded = FoldCase(section);
  // Starts at 1 because sections[0] must stay: Parse and Serialize count on it.
  for (size_t s = 1; s < sections.size(); ++s) {
    if (sections[s].folded == folded) {
      sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(s));
      return true;
    }
  }
  return false;
}

bool IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string> &entries)
{
  Section *s = &FindOrAdd(section);
  std::vector<Line> lines;
  for (const std::string &entry : entries)
    lines.push_back(ParseLine(entry));
  // Compares the stored lines one by one, remarks and blank lines included, so a different order
  // or a dropped remark counts as a change.
  bool same = lines.size() == s->lines.size();
  for (size_t i = 0; same && i < lines.size(); ++i)
    same = lines[i].raw == s->lines[i].raw;
  if (same)
    return false;
  s->lines = std::move(lines);
  return true;
}

} // namespace mdlt::ini

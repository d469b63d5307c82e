// One INI file parsed with the Windows profile functions' rules, edited in place and written back line for line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt::ini {

// Reading rules (those of the Windows profile functions):
// - a header is a line whose first non-blank character is '[' and that holds a ']'; the name is
//   the text between the '[' and the last ']', without surrounding blanks;
// - an entry line is split at its first '='; key and value lose their surrounding blanks;
//   a line without '=' is an entry with a key and no value;
// - lines whose key starts with ';' are remarks; blank lines and remarks are kept but never
//   listed; lines before the first header belong to no section;
// - section and key names compare without regard to case (FoldCase: the Windows-1252 letters);
//   when a name occurs twice, the first section and the first entry win;
// - a value enclosed in a pair of the same quote (' or ") is read without them.
// Lines that no edit touched are written back exactly as they were read; the file is written
// with CR LF line ends, as the Windows program writes it.
class IniDocument {
public:
  IniDocument() : sections(1) {} // an empty file: only the (empty) part before any header
  // `text` is UTF-8 (the file boundary converts); LF or CR LF line ends.
  static IniDocument Parse(std::string_view text);
  std::string Serialize() const; // UTF-8, CR LF line ends, a line end after the last line

  // The value of a key; std::nullopt when the section or the key is missing.
  // A key line without '=' reads as an empty value.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  std::vector<std::string> SectionNames() const;                     // in file order, first of each name
  std::vector<std::string> KeyNames(std::string_view section) const; // remarks and blank lines left out
  // The section's entries as "key=value" (value as stored, quotes kept; a line without '='
  // gives its key alone), remarks and blank lines left out; std::nullopt when it is missing.
  std::optional<std::vector<std::string>> SectionEntries(std::string_view section) const;

  // Each edit answers whether it changed the document.
  // Sets a key: an existing entry keeps its place and the spelling of its key; a new entry goes
  // after the last entry of its section; a missing section is appended at the end.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section); // header and every line up to the next header
  // Replaces every line of the section by the given entries ("key=value" or a bare key);
  // a missing section is appended. An empty list leaves the header alone.
  bool ReplaceSection(std::string_view section, const std::vector<std::string> &entries);

private:
  struct Line {
    std::string raw;                  // the line as stored, without its line end
    std::string key;                  // blank for blank lines
    std::string folded;               // the key as names compare (FoldCase)
    std::optional<std::string> value; // std::nullopt for a line without '='
    bool IsEntry() const { return !key.empty() && key[0] != ';'; }
  };
  struct Section {
    std::string name;   // empty for the lines before the first header
    std::string folded; // the name as names compare (FoldCase)
    std::string header; // the header line as stored
    std::vector<Line> lines;
  };

  static Line ParseLine(std::string_view raw);
  Section *Find(std::string_view name);
  const Section *Find(std::string_view name) const;
  // The section of that name, added at the end (header only) when missing.
  Section &FindOrAdd(std::string_view name);

  std::vector<Section> sections; // sections[0] holds the lines before the first header; never empty
};

} // namespace mdlt::ini

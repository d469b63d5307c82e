// CIni: an INI file with a current section over the profile semantics of IniProfile.
#include "CIni.h"

#include "IniLocation.h"
#include "IniProfile.h"
#include "Paths.h"
#include "ShellErrorBox.h"
#include "CaseFold.h"
#include "Utf8Text.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

// ReadFields and WriteFields share this limit: 49 items pass, while 50 bring up an error box and a
// false result.
constexpr size_t kMaxFieldItems = 49;
// The Windows program passes every value through a 1024-byte buffer: a value holds at most
// 1023 characters (one Windows-1252 byte each) when read, and a longer one is refused when written.
constexpr size_t kMaxValueCharacters = 1023;

// Cuts at each character found in separators, so " ,|" means any one of the three and not that
// sequence. With keepEmpty, empty parts keep their place: "3||7" gives "3", "" and "7", and an
// empty text gives one empty part. Without it, runs of separators count as one, and an empty text
// gives no parts at all.
std::vector<std::string> Split(std::string_view text, std::string_view separators, bool keepEmpty)
{
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      if (keepEmpty || !current.empty())
        parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The last part has no separator after it, so it has to be added after the loop.
  if (keepEmpty || !current.empty())
    parts.push_back(current);
  return parts;
}

// The casts to unsigned char are needed because std::tolower is undefined for negative values
// other than EOF, which bytes above 127 would give where char is signed.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The one conversion of a scanf/printf item: its length modifier and conversion letter.
// Items with a '*' (suppressed or run-time width), %n, %c, %[ or %p, or with more than one
// conversion, are refused: they would write where no target is, or past a target.
struct Conversion {
  std::string length;  // "", "h", "l", "ll"
  char letter = 0;     // 0: the item holds no conversion
  // The two offsets let FormatItem replace the modifier. In "%05ld" lengthAt is 3 and letterAt is
  // 4, so the item can be rebuilt from "%05", "ll" and "d".
  size_t lengthAt = 0; // where the length modifier (or the letter, without one) starts in the item
  size_t letterAt = 0;
};

// Gives three answers that callers must tell apart: std::nullopt for a refused item, letter 0 for
// an item of plain text, and a filled Conversion for exactly one conversion. The item later
// becomes the format argument of sscanf or snprintf with a single argument, so whatever passes
// here must consume just that one.
std::optional<Conversion> ItemConversion(std::string_view item, bool forScan)
{
  Conversion found;
  int count = 0;
  for (size_t i = 0; i < item.size(); ++i) {
    if (item[i] != '%')
      continue;
    ++i;
    // "%%" prints or matches a percent sign and takes no argument, so it is not counted. "%d%%"
    // therefore still holds one conversion.
    if (i < item.size() && item[i] == '%')
      continue;
    // flags and width (digits only), precision for printf
    while (i < item.size() && std::string_view(forScan ? "" : "-+ #0").find(item[i]) != std::string_view::npos)
      ++i;
    while (i < item.size() && std::isdigit(static_cast<unsigned char>(item[i])))
      ++i;
    // scanf has no precision, so with forScan the '.' of "%.2f" is left standing and is refused
    // below as an unknown letter.
    if (!forScan && i < item.size() && item[i] == '.') {
      ++i;
      while (i < item.size() && std::isdigit(static_cast<unsigned char>(item[i])))
        ++i;
    }
    Conversion c;
    c.lengthAt = i;
    // The whole run of modifiers is collected first, so that "hh" or "lll" arrives complete at the
    // check below and is refused there.
    while (i < item.size() && (item[i] == 'h' || item[i] == 'l'))
      c.length += item[i++];
    if (i >= item.size())
      return std::nullopt;
    c.letter = item[i];
    c.letterAt = i;
    // A '*' ends up here as well, since it is neither a flag nor a digit. It would make printf
    // take an additional int argument that no caller passes.
    if (std::string_view("diuxXofeEgGaAs").find(c.letter) == std::string_view::npos)
      return std::nullopt;
    if (c.length != "" && c.length != "h" && c.length != "l" && c.length != "ll")
      return std::nullopt;
    found = c;
    ++count;
  }
  if (count > 1)
    return std::nullopt;
  return found;
}

bool IsIntegerLetter(char c)
{
  return std::string_view("diuxXo").find(c) != std::string_view::npos;
}
bool IsSignedLetter(char c)
{
  return c == 'd' || c == 'i';
}

// Parses one field with a checked scanf item into the target of the matching type.
bool ScanField(const std::string &field, const std::string &item, const IniReadTarget &target)
{
  // Text items are turned away because "%s" in sscanf would write characters through the target
  // pointer without a limit. ReadFields copies a plain "%s" itself before it gets here.
  auto conv = ItemConversion(item, true);
  if (!conv || conv->letter == 0 || conv->letter == 's')
    return false;
  const char *f = field.c_str();
  const char *fmt = item.c_str();
  const std::string &len = conv->length;
  bool integer = IsIntegerLetter(conv->letter);
  bool isSigned = IsSignedLetter(conv->letter);
  // The lambda is compiled once for each pointer type of IniReadTarget. In each, sscanf is reached
  // only when letter and length name exactly that type, as a mismatch would write the wrong number
  // of bytes: "%ld" is accepted for a long target and refused for an int. "%hd" is refused
  // throughout, because there is no short target.
  return std::visit(
      [&](auto *p) -> bool {
        using P = std::remove_pointer_t<decltype(p)>;
        if (!p)
          return false;
        if constexpr (std::is_same_v<P, std::string>) {
          return false;
        } else {
          bool matches = false;
          if constexpr (std::is_same_v<P, int>)
            matches = integer && isSigned && len.empty();
          else if constexpr (std::is_same_v<P, unsigned>)
            matches = integer && !isSigned && len.empty();
          else if constexpr (std::is_same_v<P, long>)
            matches = integer && isSigned && len == "l";
          else if constexpr (std::is_same_v<P, unsigned long>)
            matches = integer && !isSigned && len == "l";
          else if constexpr (std::is_same_v<P, long long>)
            matches = integer && isSigned && len == "ll";
          else if constexpr (std::is_same_v<P, float>)
            matches = !integer && len.empty();
          else if constexpr (std::is_same_v<P, double>)
            matches = !integer && len == "l";
          if (!matches)
            return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
          // An empty field gives EOF and a non-numeric one gives 0, so both count as failures.
          // Text after the number is not looked at: "12abc" read with "%d" stores 12.
          return std::sscanf(f, fmt, p) == 1;
#pragma GCC diagnostic pop
        }
      },
      target);
}

// Formats one item with its value; the item's conversion must suit the value's kind.
bool FormatItem(const std::string &item, const Conversion &conv, const IniWriteValue &value, std::string &out)
{
  std::string fmt = item;
  bool integer = IsIntegerLetter(conv.letter);
  char buffer[512];
  int n = -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (conv.letter == 's') {
    const std::string *text = std::get_if<std::string>(&value);
    if (!text || !conv.length.empty())
      return false;
    // The first call only measures, so text has no length limit here, unlike numbers, which must
    // fit the fixed buffer. The additional byte makes room for the terminating zero that snprintf
    // writes, and resize takes it off again.
    n = std::snprintf(nullptr, 0, fmt.c_str(), text->c_str());
    if (n < 0)
      return false;
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), fmt.c_str(), text->c_str());
    s.resize(static_cast<size_t>(n));
    out += s;
    return true;
  }
  if (integer) {
    // Every integer is passed as long long with an "ll" modifier, whatever the item said.
    long long v;
    if (auto *i = std::get_if<long long>(&value))
      v = *i;
    else if (auto *u = std::get_if<unsigned long long>(&value))
      v = static_cast<long long>(*u);
    else
      return false;
    // With a single argument type, one snprintf call serves every integer item: "%5d" becomes
    // "%5lld" and "%hx" becomes "%llx".
    fmt = fmt.substr(0, conv.lengthAt) + "ll" + fmt.substr(conv.letterAt);
    // The value has to be narrowed by hand, because the "ll" modifier would otherwise print all
    // its bits. 70000 under "%hd" gives 70000 - 65536 = 4464, and -1 under "%u" goes through
    // unsigned and gives 4294967295 where int has 32 bits.
    if (!conv.length.empty() && conv.length != "ll") {
      // Narrower items show the value as the narrower type would.
      if (conv.length == "h")
        v = IsSignedLetter(conv.letter) ? static_cast<short>(v) : static_cast<unsigned short>(v);
    } else if (conv.length.empty()) {
      v = IsSignedLetter(conv.letter) ? static_cast<int>(v) : static_cast<long long>(static_cast<unsigned>(v));
    }
    n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), v);
  } else {
    double v;
    if (auto *d = std::get_if<double>(&value))
      v = *d;
    else if (auto *i = std::get_if<long long>(&value))
      v = static_cast<double>(*i);
    else if (auto *u = std::get_if<unsigned long long>(&value))
      v = static_cast<double>(*u);
    else
      return false;
    // "%lf" means the same as "%f" to printf, so "l" is let through. "h" and "ll" have no meaning
    // with a floating-point letter.
    if (!conv.length.empty() && conv.length != "l")
      return false;
    n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), v);
  }
#pragma GCC diagnostic pop
  // snprintf returns the length the full text would have had, so a result of 512 or more means the
  // number was cut. An item such as "%600d" is refused instead of being stored short.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer)
    return false;
  out.append(buffer, static_cast<size_t>(n));
  return true;
}

// Does every single-key write and delete of CIni. A null key deletes the section and a null value
// deletes the key, and the key is tested first because it decides what is removed.
bool WriteProfile(const std::string &file, const std::string &section, const char *key, const char *value)
{
  auto paths = mdlt::ini::ResolveIniPaths(file, mdlt::ini::CurrentIniFolders());
  std::filesystem::path parent = std::filesystem::path(paths.write).parent_path();
  std::error_code ec;
  // The folder is created before the edit, since a file cannot be created in a folder that does
  // not exist. The error_code overload keeps a failing check from throwing.
  if (!parent.empty() && !std::filesystem::exists(parent, ec))
    mdlt::CreatePrivateDirs(parent);
  std::string error;
  bool ok = mdlt::ini::ProfileEdit(
      paths.read, paths.write,
      [&](mdlt::ini::IniDocument &doc) {
        if (!key)
          return doc.DeleteSection(section);
        if (!value)
          return doc.DeleteKey(section, key);
        return doc.Set(section, key, value);
      },
      &error);
  return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and the file

CIni::CIni() : fileName("Modelith.INI"), section("Settings") {}

// During construction the virtual call runs CIni::Open, even when the object is the base of a
// derived class. With a null or empty name Open fails and fileName stays empty.
CIni::CIni(const char *file)
{
  Open(file);
}

CIni::~CIni()
{
  // An empty fileName means that no file was opened, so there is no path to resolve and nothing to
  // forget.
  if (!fileName.empty())
    mdlt::ini::ProfileForget(mdlt::ini::ResolveIniPaths(fileName, mdlt::ini::CurrentIniFolders()).read);
}

bool CIni::Open(const char *file)
{
  // A refused name leaves the previous fileName in place. The current section is not touched by
  // Open in either case.
  if (!file || !*file) {
    ShellErrorBox("CIni::Open - section empty");
    lastFlag = 0;
    return false;
  }
  fileName = file;
  // A dot anywhere in the name counts: "Viewer" becomes "Viewer.INI", while "Viewer.cfg" stays as
  // it is.
  if (fileName.find('.') == std::string::npos)
    fileName += ".INI";
  lastFlag = 1;
  return true;
}

bool CIni::Flush()
{
  // Reading and writing may resolve to different paths, so both are forgotten.
  auto paths = mdlt::ini::ResolveIniPaths(fileName, mdlt::ini::CurrentIniFolders());
  mdlt::ini::ProfileForget(paths.read);
  mdlt::ini::ProfileForget(paths.write);
  return true;
}

bool CIni::Commit()
{
  return Flush();
}

void CIni::SetSection(const char *name)
{
  // Only null selects "Settings". An empty name is kept and means no current section, which makes
  // GetProfileString and WritePrivateProfileString fail with an error box.
  section = name ? name : "Settings";
}

// ---------------------------------------------------------------------------------------------
// Values

std::string CIni::EscapeLineBreaks(std::string_view value)
{
  std::string out;
  out.reserve(value.size());
  // Only a pair of CR and LF is replaced, and i then skips its second half. A lone CR or LF is
  // copied unchanged. Both pair orders become the same two characters, so LF CR comes back as CR
  // LF.
  for (size_t i = 0; i < value.size(); ++i) {
    if (i + 1 < value.size() &&
        ((value[i] == '\r' && value[i + 1] == '\n') || (value[i] == '\n' && value[i + 1] == '\r'))) {
      out += "\\n";
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string CIni::UnescapeLineBreaks(std::string_view value)
{
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string CIni::GetProfileString(const char *key, const char *def)
{
  if (section.empty() || !key || !*key) {
    ShellErrorBox("CIni::GetProfileString - section-or-entry Empty !");
    return std::string();
  }
  // The value is cut in its stored form, before line breaks are restored. A missing key and an
  // empty value are treated alike from here on: both clear lastFlag and give def. The default
  // passes through UnescapeLineBreaks too, so a backslash followed by 'n' in it becomes a line
  // break.
  auto paths = mdlt::ini::ResolveIniPaths(fileName, mdlt::ini::CurrentIniFolders());
  std::string value = mdlt::Utf8FirstCharacters(
      mdlt::ini::ProfileGetString(paths.read, section, key).value_or(std::string()), kMaxValueCharacters);
  lastFlag = value.empty() ? 0 : 1;
  if (value.empty() && def)
    value = def;
  return escapeNewlines ? UnescapeLineBreaks(value) : value;
}

bool CIni::WritePrivateProfileString(const char *key, const char *value)
{
  if (section.empty()) {
    ShellErrorBox("CIni::WritePrivateProfileString - strSection Empty !");
    return false;
  }
  lastFlag = 1;
  if (!value)
    return WriteProfile(fileName, section, key, nullptr);
  std::string stored = escapeNewlines ? EscapeLineBreaks(value) : std::string(value);
  // The escaped text is measured, as that is what a read cuts: 1023 characters are stored and 1024
  // are refused.
  if (mdlt::Utf8CharacterCount(stored) > kMaxValueCharacters)
    return false; // it could not be read back whole
  return WriteProfile(fileName, section, key, stored.c_str());
}

bool CIni::WriteFloat(const char *key, float value)
{
  char text[64];
  // "%g" keeps six significant digits, so 1234567 is stored as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return WritePrivateProfileString(key, text);
}

bool CIni::WriteInt(const char *key, int value)
{
  return WritePrivateProfileString(key, std::to_string(value).c_str());
}

// ---------------------------------------------------------------------------------------------
// Sections and entries

std::string CIni::GetSectionText()
{
  auto paths = mdlt::ini::ResolveIniPaths(fileName, mdlt::ini::CurrentIniFolders());
  std::string text;
  if (auto entries = mdlt::ini::ProfileGetSection(paths.read, section))
    for (const std::string &entry : *entries) {
      text += entry;
      // The zero byte marks the end of each entry, and NextEntry relies on it to take the text
      // apart.
      text += '\0';
    }
  return text;
}

bool CIni::WriteSectionText(const std::vector<std::string> *entries)
{
  if (section.empty())
    return false;
  auto paths = mdlt::ini::ResolveIniPaths(fileName, mdlt::ini::CurrentIniFolders());
  std::filesystem::path parent = std::filesystem::path(paths.write).parent_path();
  std::error_code ec;
  if (!parent.empty() && !std::filesystem::exists(parent, ec))
    mdlt::CreatePrivateDirs(parent);
  return mdlt::ini::ProfileEdit(paths.read, paths.write, [&](mdlt::ini::IniDocument &doc) {
    return entries ? doc.ReplaceSection(section, *entries) : doc.DeleteSection(section);
  });
}

// To list the keys, start with null and pass each answer back in. The section is read anew on each
// call, so no position is kept between calls.
std::optional<std::string> CIni::NextEntry(const char *name)
{
  lastEntry.clear();
  if (section.empty())
    return std::nullopt;
  std::string text = GetSectionText();
  std::vector<std::string> keys;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    std::string entry = text.substr(start, end - start);
    // An entry without '=' is taken whole as the key, because find then gives npos and substr runs
    // to the end.
    keys.push_back(entry.substr(0, entry.find('=')));
    start = end + 1;
  }
  if (keys.empty())
    return std::nullopt;
  if (!name || !*name) {
    lastEntry = keys.front();
    return lastEntry;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (mdlt::EqualsNoCase(keys[i], name)) {
      if (i + 1 == keys.size())
        return std::nullopt;
      lastEntry = keys[i + 1];
      return lastEntry;
    }
  }
  return std::nullopt;
}

bool CIni::SwapSections(const char *, const char *)
{
  return false;
}

// The position is the section member itself, so each call moves on. With sections A and B, a start
// at A gives B, the next call gives std::nullopt and clears section, and one more call starts
// again at A. An unknown current section also counts as the end.
std::optional<std::string> CIni::NextSection()
{
  auto paths = mdlt::ini::ResolveIniPaths(fileName, mdlt::ini::CurrentIniFolders());
  std::vector<std::string> names = mdlt::ini::ProfileSectionNames(paths.read);
  size_t next = 0;
  if (!section.empty()) {
    // The current section is matched as a whole name, with its case.
    next = names.size();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == section) {
        next = i + 1;
        break;
      }
  }
  if (next < names.size() && !names[next].empty()) {
    section = names[next];
    return section;
  }
  section.clear();
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Multi-field values

bool CIni::ReadFields(const char *entry, const char *formats, const std::vector<IniReadTarget> &targets)
{
  lastFlag = 1;
  std::string value = GetProfileString(entry, "");
  if (value.empty()) {
    lastFlag = 0;
    return false;
  }
  // Empty parts are kept here and for the fields below, so that item i always belongs to field i.
  std::vector<std::string> items = Split(formats ? formats : "", "|", true);
  if (items.size() > kMaxFieldItems) {
    ShellErrorBox("CIni::Read(" + std::string(entry ? entry : "") + ", " + (formats ? formats : "") +
                  ", ...) too many arg");
    return false;
  }
  std::vector<std::string> fields = Split(value, "|", true);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i >= targets.size() || std::visit([](auto *p) { return p == nullptr; }, targets[i]))
      return false;
    if (i >= fields.size()) {
      ShellErrorBox("ERROR INI DATA\r\nFILE: " + fileName + "\r\nSECTION: " + section +
                    "\r\nENTRY: " + std::string(entry ? entry : ""));
      lastFlag = 0;
      return false;
    }
    // Only a bare "%s" takes this path. "%10s" goes on to ScanField and is refused there.
    if (EqualsNoCaseAscii(items[i], "%s")) {
      auto *text = std::get_if<std::string *>(&targets[i]);
      if (!text)
        return false;
      **text = fields[i];
      continue;
    }
    if (!ScanField(fields[i], items[i], targets[i]))
      return false;
  }
  return true;
}

// The text is built completely before anything is stored, so a bad item or a missing value leaves
// the file unchanged.
bool CIni::WriteFields(const char *entry, const char *formats, const std::vector<IniWriteValue> &values)
{
  std::vector<std::string> items = Split(formats ? formats : "", " ,|", false);
  if (items.empty() || items.size() > kMaxFieldItems) {
    ShellErrorBox("CIni::Write(" + std::string(entry ? entry : "") + ", " + (formats ? formats : "") +
                  ", ...) too many or 0 arg");
    return false;
  }
  std::string text;
  // Counts values separately from items, because literal items use none: "%d|px|%d" with 3 and 4
  // gives "3|px|4".
  size_t next = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      text += '|';
    auto conv = ItemConversion(items[i], false);
    if (!conv)
      return false;
    if (conv->letter == 0) {
      // No conversion: the item is literal text ("%%" stands for '%').
      std::string literal;
      for (size_t k = 0; k < items[i].size(); ++k) {
        literal += items[i][k];
        if (items[i][k] == '%')
          ++k;
      }
      text += literal;
      continue;
    }
    if (next >= values.size() || !FormatItem(items[i], *conv, values[next], text))
      return false;
    ++next;
  }
  // An empty text, for instance from a single "%s" with an empty string, is passed as null and so
  // deletes the key.
  WritePrivateProfileString(entry, text.empty() ? nullptr : text.c_str());
  return true;
}

// The resource INI: General texts, dialog and menu translation, string-table texts, accent folding.
#include "ResIni.h"

#include "CIni.h"
#include "IniLocation.h"
#include "ProgramFolder.h"
#include "TextUtils.h"
#include "TraceOutput.h"
#include "Utf8Text.h"

#include "WinMenu.h"

#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// Looks up translated texts in the resource INI and puts them in dialogs, menus and buffers,
// leaving the built-in text where the file gives none. ResFilePresent tells dialogs and menus
// whether there is a file to read, and remembers the answer while a cResIniRun is open on the
// thread. ResIniReady fills the one cGeneral, whose cancel text doubles as its state; the getters
// and the dialog's buttons just read it, so ResIniReady must run first for the file's General
// texts to show. AccentsFold brings section names and control texts to plain letters before they
// are used for a lookup.
struct cGeneral {
  std::string cancel;            // empty: not read yet; "*": unusable
  std::string ok = "OK";
  std::string apply = "Appliquer";
  std::string close = "Fermer";
  std::string lang = "FR";
  char helpSeparator = '-';
};

cGeneral &General()
{
  static cGeneral general;
  return general;
}

// While a cResIniRun lives: how many are open, and whether the file was found (once looked for).
thread_local int resIniRunDepth = 0;
// Empty means not looked for yet, which differs from a stored false: that is a missing file,
// remembered until the run ends.
thread_local std::optional<bool> resIniRunFound;

bool LookForResFile()
{
  // With an error code, exists does not throw; a place that cannot be examined counts as no file.
  std::error_code ec;
  return std::filesystem::exists(mdlt::ini::ResolveIniPaths(ResIniFileName(), mdlt::ini::CurrentIniFolders()).read, ec);
}

// False when there is no resource file to read: every lookup would then answer nothing, so a run
// of them (a whole menu) is skipped at the cost of one resolution of the file's place (one for a
// whole cResIniRun).
bool ResFilePresent()
{
  if (resIniRunDepth == 0)
    return LookForResFile();
  if (!resIniRunFound)
    resIniRunFound = LookForResFile();
  return *resIniRunFound;
}

// One lookup: the value of key in section, or std::nullopt when the key is missing.
// `ini` is open on the resource file without newline escaping; a run of lookups (the items of a
// menu) shares one, so that the file is read once for all of them.
std::optional<std::string> Lookup(CIni &ini, const std::string &section, const std::string &key)
{
  ini.SetSection(section.c_str());
  std::string value = ini.GetProfileString(key.c_str(), "");
  // Flag 1 lets a key that is there with an empty value answer "" rather than nothing. Callers
  // that want a text therefore test for empty as well.
  if (ini.LastOperationFlag() != 1 && value.empty())
    return std::nullopt;
  return value;
}

std::optional<std::string> Lookup(const std::string &section, const std::string &key)
{
  CIni ini(ResIniFileName().c_str());
  ini.SetNewlineEscaping(false);
  return Lookup(ini, section, key);
}

// The text of a control cleaned for the comparison with entry keys.
std::string CleanControlText(std::string text)
{
  // Example: "&Créer..." followed by a tab and "Ctrl+N" loses the shortcut, the dots, the
  // ampersand and then its accent, and gives "Creer". Trailing spaces go last, because cutting at
  // the dots can uncover one.
  text = mdlt::Utf8Cut(text, 78);
  if (size_t tab = text.find('\t'); tab != std::string::npos)
    text.resize(tab);
  if (size_t dots = text.find(".."); dots != std::string::npos)
    text.resize(dots);
  std::erase(text, '&');
  AccentsFold(text, false);
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// One printf conversion, reduced to what decides how an argument is read.
struct cConversion {
  int stars = 0;
  std::string length;
  char kind = 0;
  bool operator==(const cConversion &) const = default;
};

// The conversions of a format; std::nullopt for a malformed one, %n, or positional arguments.
std::optional<std::vector<cConversion>> Conversions(std::string_view f)
{
  // "%-*.2lf" gives one star, length "l" and kind 'f'. Flags, digits and plain text are not
  // recorded, so "%5d" and "%d" compare equal.
  std::vector<cConversion> out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%')
      continue;
    ++i;
    if (i < f.size() && f[i] == '%')
      continue;
    cConversion c;
    while (i < f.size() && std::strchr("-+ #0'", f[i]))
      ++i;
    auto number = [&] {
      if (i < f.size() && f[i] == '*') {
        ++c.stars;
        ++i;
        return;
      }
      while (i < f.size() && f[i] >= '0' && f[i] <= '9')
        ++i;
    };
    number();
    if (i < f.size() && f[i] == '$')
      return std::nullopt;
    if (i < f.size() && f[i] == '.') {
      ++i;
      number();
    }
    while (i < f.size() && std::strchr("hlLqjzt", f[i]))
      c.length += f[i++];
    if (i >= f.size())
      return std::nullopt;
    const char k = f[i];
    // Conversions that read the same type of argument share a kind: d and i, the unsigned ones,
    // the floating ones. "%d" and "%x" stay different.
    if (std::strchr("di", k))
      c.kind = 'd';
    else if (std::strchr("ouxX", k))
      c.kind = 'u';
    else if (std::strchr("fFeEgGaA", k))
      c.kind = 'f';
    else if (std::strchr("csp", k))
      c.kind = k;
    else
      return std::nullopt; // %n and anything unknown
    out.push_back(c);
  }
  return out;
}

void ResIniTranslateMenuItems(CIni &ini, HMENU menu, const std::string &section, const std::string &prefix, int depth)
{
  if (depth <= 0)
    return;
  const int count = GetMenuItemCount(menu);
  int n = 0;
  for (int pos = 0; pos < count; ++pos) {
    auto item = GetMenuItem(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    if (!item || (item->flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK)))
      continue;
    // Items skipped by the test above take no number, so a separator leaves no gap: New,
    // separator, Recent have the keys "0" and "1", and the first item under Recent is "1.0".
    const std::string key = mdlt::Utf8Cut(prefix + std::to_string(n++), 31);
    if (auto value = Lookup(ini, section, key); value && !value->empty()) {
      std::string text = *value;
      // The file writes a tab as a backslash and a t; the menu text needs the real character.
      StrReplaceAll("\\t", "\t", text);
      SetMenuItemText(menu, static_cast<UINT>(pos), MF_BYPOSITION, text.c_str());
    }
    if (item->submenu)
      ResIniTranslateMenuItems(ini, item->submenu, section, mdlt::Utf8Cut(key + ".", 31), depth - 1);
  }
}

} // namespace

std::string ResIniFileName()
{
  const std::string &folder = ProgramFolder();
  if (folder.empty())
    return {};
  return folder == "/" ? "/MDLT5_RES.INI" : folder + "/MDLT5_RES.INI";
}

cResIniRun::cResIniRun() { ++resIniRunDepth; }

cResIniRun::~cResIniRun()
{
  // Runs nest: the answer is forgotten when the outermost one ends, so a file added meanwhile is
  // found by the next run.
  if (--resIniRunDepth == 0)
    resIniRunFound.reset();
}

bool ResIniReady()
{
  // The cancel text carries the state. "*" holds until ResIniReset, any other text means that
  // General has been read, and empty sends the next call back to the file, also when the file is
  // there but has no Cancel.
  cGeneral &g = General();
  if (g.cancel == "*")
    return false;
  if (!g.cancel.empty())
    return true;
  if (ResIniFileName().empty()) {
    g.cancel = "*";
    return false;
  }
  if (!ResFilePresent())
    return true; // nothing read yet: the built-in texts hold, and the next call looks again
  CIni ini(ResIniFileName().c_str());
  ini.SetNewlineEscaping(false);
  auto take = [&ini](const char *key, std::string &target, size_t capacity) {
    if (auto v = Lookup(ini, "General", key); v && !v->empty())
      target = mdlt::Utf8Cut(*v, capacity);
  };
  take("Cancel", g.cancel, 15);
  take("OK", g.ok, 15);
  take("Close", g.close, 31);
  take("Apply", g.apply, 31);
  take("Lang", g.lang, 7);
  std::string separator = "-";
  take("HHSubMenuSeparator", separator, 1);
  // A '/' is not accepted as separator, and a value whose one-byte cut leaves nothing gives '-'
  // too.
  g.helpSeparator = separator.empty() || separator[0] == '/' ? '-' : separator[0];
  return true;
}

// Assigns in place, so references handed out by the getters stay valid but then show the built-in
// texts. An open cResIniRun keeps its answer about the file.
void ResIniReset() { General() = cGeneral(); }

const std::string &ResIniCancelText() { return General().cancel; }
const std::string &ResIniOkText() { return General().ok; }
const std::string &ResIniApplyText() { return General().apply; }
const std::string &ResIniCloseText() { return General().close; }
const std::string &ResIniLanguage() { return General().lang; }
char ResIniHelpSeparator() { return General().helpSeparator; }

void ResIniTranslateDialog(HWND dialog, const char *name)
{
  if (!IsWindow(dialog))
    return;
  const bool translator = GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0;
  HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
  HWND close = GetDlgItem(dialog, IDCLOSE), apply = GetDlgItem(dialog, 6);

  std::string title = GetWindowTextString(dialog);
  // 251 bytes and the four of "DLG " make a section name of at most 255. The title is read before
  // it is replaced below.
  std::string part = name ? mdlt::Utf8Cut(name, 251) : mdlt::Utf8Cut(title, 251);
  if (part.empty())
    return;
  AccentsFold(part, false);
  const std::string section = "DLG " + part;
  if (translator) {
    TracePrintf("[%s]\n", section.c_str());
    return;
  }
  // The file's place is resolved once for the dialog and the file read once for its title and its
  // entries; without a file, neither has anything to give.
  const cResIniRun run;
  std::string entries;
  if (ResFilePresent()) {
    CIni ini(ResIniFileName().c_str());
    ini.SetNewlineEscaping(false);
    if (auto t = Lookup(ini, section, "Title"); t && !t->empty())
      SetWindowText(dialog, t->c_str());
    ini.SetSection(section.c_str());
    entries = mdlt::Utf8Cut(ini.GetSectionText(), 3072);
  }
  std::vector<HWND> children = GetChildWindows(dialog);
  if (children.size() > 128)
    children.resize(128);
  std::vector<bool> done(children.size(), false);
  bool okDone = false, cancelDone = false, closeDone = false;
  size_t pos = 0;
  for (int n = 0; n < 128 && pos < entries.size(); ++n) {
    size_t end = entries.find('\0', pos);
    if (end == std::string::npos)
      end = entries.size();
    const std::string entry = entries.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = entry.find('=');
    // An entry that is too short or has no '=' ends the whole list, while one with an empty key is
    // passed over.
    if (entry.size() < 2 || eq == std::string::npos)
      break;
    const std::string key = entry.substr(0, eq), value = entry.substr(eq + 1);
    if (key.empty())
      continue;
    // One entry may rename several controls, but a control keeps the first entry that fits: with
    // the key "Copy" ahead of "Copy all", the control "Copy all" takes the text of "Copy".
    for (size_t i = 0; i < children.size(); ++i) {
      if (done[i])
        continue;
      const std::string raw = GetWindowTextString(children[i]);
      if (raw.size() < 2)
        continue;
      const std::string clean = CleanControlText(raw);
      // The key may stand anywhere in the control's text. Only the control's side is folded here,
      // so keys are best written in plain letters.
      if (clean.size() < key.size() || !StrIStr(clean, key))
        continue;
      SetWindowText(children[i], value.c_str());
      done[i] = true;
      okDone = okDone || children[i] == ok;
      cancelDone = cancelDone || children[i] == cancel;
      closeDone = closeDone || children[i] == close;
    }
  }
  const cGeneral &g = General();
  // General gives OK, Cancel and Close their text where no entry did; without a usable Cancel
  // text, that button keeps its own.
  if (ok && !okDone)
    SetWindowText(ok, g.ok.c_str());
  if (apply)
    SetWindowText(apply, g.apply.c_str());
  if (cancel && !cancelDone && !g.cancel.empty() && g.cancel != "*")
    SetWindowText(cancel, g.cancel.c_str());
  if (close && !closeDone)
    SetWindowText(close, g.close.c_str());
}

void ResIniTranslateMenu(HMENU menu, const char *name, int depth)
{
  if (!ResIniReady() || !IsMenu(menu))
    return;
  std::string part = mdlt::Utf8Cut(name ? name : "", 31);
  AccentsFold(part, false);
  if (!ResFilePresent())
    return;
  CIni ini(ResIniFileName().c_str());
  ini.SetNewlineEscaping(false);
  ResIniTranslateMenuItems(ini, menu, "MENU " + part, "", depth);
}

int ResIniString(int id, std::string &buffer)
{
  if (!ResIniReady() || id < 40000 || id > 40100)
    return 0;
  // Id 40005 has the key "5". Without a translation the buffer's own length is answered, so a
  // result above 0 does not prove that a text was found.
  if (auto v = Lookup("STRINGS", std::to_string(id - 40000)); v && !v->empty())
    buffer = *v;
  return static_cast<int>(buffer.size());
}

int ResIniGetText(const char *key, std::string &buffer, size_t size, const char *section)
{
  if (!ResIniReady() || !key || !*key)
    return 0;
  if (auto v = Lookup(section ? section : "Settings", key); v && !v->empty())
    buffer = mdlt::Utf8Cut(*v, size);
  return static_cast<int>(buffer.size());
}

bool SameConversions(std::string_view format, std::string_view other)
{
  auto a = Conversions(format), b = Conversions(other);
  // A format that Conversions refuses matches nothing, not even itself.
  return a && b && *a == *b;
}

std::string ResIniStringFormat(int id, const std::string &builtin)
{
  std::string text = builtin;
  if (ResIniString(id, text) == 0 || text == builtin)
    return builtin;
  if (!SameConversions(builtin, text)) {
    TracePrintf("MDLT5_RES.INI: STRINGS %d refused: its conversions differ from \"%s\"\n", id - 40000,
                builtin.c_str());
    return builtin;
  }
  return text;
}

std::string ResIniGetFormat(const char *key, const std::string &builtin, const char *section)
{
  std::string text = builtin;
  // The cut to 1023 bytes comes before the comparison, so a text whose last conversion is broken
  // by it is refused.
  if (ResIniGetText(key, text, 1023, section) == 0 || text == builtin)
    return builtin;
  if (!SameConversions(builtin, text)) {
    TracePrintf("MDLT5_RES.INI: [%s] %s refused: its conversions differ from \"%s\"\n",
                section ? section : "Settings", key, builtin.c_str());
    return builtin;
  }
  return text;
}

void AccentsFold(std::string &text, bool upper)
{
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xC3 && i + 1 < text.size()) {
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      // é is C3 A9: 0xC0 + (0xA9 - 0x80) = 0xE9, which folds to 'e'. Its capital lies 0x20 lower,
      // at C3 89.
      const int code = 0xC0 + (d - 0x80); // the Latin-1 letter
      char plain = 0;
      switch (code) {
      case 0xE0: case 0xE2: plain = 'a'; break;
      case 0xE7: plain = 'c'; break;
      case 0xE8: case 0xE9: case 0xEA: case 0xEB: plain = 'e'; break;
      case 0xEE: plain = 'i'; break;
      case 0xF4: plain = 'o'; break;
      case 0xF9: case 0xFB: plain = 'u'; break;
      default: break;
      }
      if (plain) {
        if (upper) {
          out += static_cast<char>(0xC3);
          out += static_cast<char>(d - 0x20);
        } else {
          out += plain;
        }
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  text = std::move(out);
}

void MenuCheckMnemonics(HMENU menu, int depth)
{
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    auto a = GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (!a || (a->flags & MF_SEPARATOR))
      continue;
    const size_t amp = a->text.find('&');
    if (amp == std::string::npos || amp + 1 >= a->text.size())
      continue;
    // Each pair is traced once, from its earlier item: three items sharing a letter give three
    // lines. The letters are compared as written, so 'a' and 'A' do not clash.
    for (int k = i + 1; k < count; ++k) {
      auto b = GetMenuItem(menu, static_cast<UINT>(k), MF_BYPOSITION);
      if (!b)
        continue;
      const size_t bamp = b->text.find('&');
      if (bamp != std::string::npos && bamp + 1 < b->text.size() && b->text[bamp + 1] == a->text[amp + 1])
        TracePrintf("%*sConflict: %d=%s, %d=%s\n", 4 * depth, "", i, a->text.c_str(), k, b->text.c_str());
    }
  }
  // A submenu is checked on its own, its lines indented four columns more than its parent's.
  for (int i = 0; i < count; ++i)
    if (auto item = GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION); item && item->submenu)
      MenuCheckMnemonics(item->submenu, depth + 1);
}

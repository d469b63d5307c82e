// The resource catalogue: reading the resource text format and answering lookups by id.
#include "ResourceCatalogue.h"

#include "DialogTemplate.h"
#include "Diagnostics.h"
#include "WinInternal.h"

#include <QByteArray>
#include <QImage>

#include <charconv>
#include <map>
#include <memory>

namespace mdlt::win {

namespace {

// ---------------------------------------------------------------------------------------------
// Names of flags and keys

const std::map<std::string, DWORD, std::less<>> &FlagNames()
{
// Builds the key from the constant's spelling and the value from the constant itself, so
// F(WS_TABSTOP) gives {"WS_TABSTOP", WS_TABSTOP}. A name missing from this table makes
// ParseResourceFlags refuse the whole flag word, so a new flag must be added here before a
// resource text can use it by name.
#define F(name) {#name, name}
  static const std::map<std::string, DWORD, std::less<>> names = {
      F(WS_OVERLAPPED), F(WS_TABSTOP), F(WS_MAXIMIZEBOX), F(WS_GROUP), F(WS_MINIMIZEBOX), F(WS_THICKFRAME),
      F(WS_SYSMENU), F(WS_HSCROLL), F(WS_VSCROLL), F(WS_DLGFRAME), F(WS_BORDER), F(WS_CAPTION), F(WS_MAXIMIZE),
      F(WS_CLIPCHILDREN), F(WS_CLIPSIBLINGS), F(WS_DISABLED), F(WS_VISIBLE), F(WS_MINIMIZE), F(WS_CHILD),
      F(WS_POPUP), F(WS_OVERLAPPEDWINDOW), F(WS_EX_DLGMODALFRAME), F(WS_EX_TOPMOST), F(WS_EX_TRANSPARENT),
      F(WS_EX_TOOLWINDOW), F(WS_EX_CLIENTEDGE), F(WS_EX_CONTEXTHELP), F(WS_EX_STATICEDGE), F(DS_SETFONT),
      F(DS_MODALFRAME), F(DS_NOIDLEMSG), F(DS_NOFAILCREATE), F(DS_CONTROL), F(DS_CENTER), F(DS_CENTERMOUSE),
      F(DS_CONTEXTHELP), F(DS_FIXEDSYS), F(DS_SHELLFONT), F(BS_PUSHBUTTON), F(BS_DEFPUSHBUTTON), F(BS_CHECKBOX),
      F(BS_AUTOCHECKBOX), F(BS_RADIOBUTTON), F(BS_3STATE), F(BS_AUTO3STATE), F(BS_GROUPBOX),
      F(BS_AUTORADIOBUTTON), F(BS_OWNERDRAW), F(BS_LEFTTEXT), F(BS_BITMAP), F(BS_PUSHLIKE), F(BS_MULTILINE),
      F(BS_FLAT), F(ES_LEFT), F(ES_CENTER), F(ES_RIGHT), F(ES_MULTILINE), F(ES_UPPERCASE), F(ES_LOWERCASE),
      F(ES_PASSWORD), F(ES_AUTOVSCROLL), F(ES_AUTOHSCROLL), F(ES_NOHIDESEL), F(ES_READONLY), F(ES_WANTRETURN),
      F(ES_NUMBER), F(SS_LEFT), F(SS_CENTER), F(SS_RIGHT), F(SS_ICON), F(SS_BLACKRECT), F(SS_GRAYRECT),
      F(SS_WHITERECT), F(SS_SIMPLE), F(SS_LEFTNOWORDWRAP), F(SS_BITMAP), F(SS_ETCHEDHORZ), F(SS_ETCHEDVERT),
      F(SS_ETCHEDFRAME), F(SS_NOPREFIX), F(SS_NOTIFY), F(SS_CENTERIMAGE), F(SS_SUNKEN), F(CBS_SIMPLE),
      F(CBS_DROPDOWN), F(CBS_DROPDOWNLIST), F(CBS_AUTOHSCROLL), F(CBS_SORT), F(CBS_HASSTRINGS), F(CBS_OWNERDRAWFIXED), F(CBS_OWNERDRAWVARIABLE), F(LBS_NOTIFY),
      F(LBS_SORT), F(LBS_MULTIPLESEL), F(LBS_OWNERDRAWFIXED), F(LBS_HASSTRINGS), F(LBS_NOINTEGRALHEIGHT), F(LBS_MULTICOLUMN), F(LBS_EXTENDEDSEL),
      F(LBS_STANDARD), F(SBS_HORZ), F(SBS_VERT), F(SBS_SIZEBOXBOTTOMRIGHTALIGN), F(SBS_SIZEBOX), F(SBS_SIZEGRIP),
  };
#undef F
  return names;
}

// Turns the key word of an accelerator line into a virtual-key code. Names are case-sensitive: "A"
// is a key, "a" is not. Anything unrecognised gives nullopt, which the caller reports.
std::optional<int> KeyOfName(std::string_view name)
{
  // Virtual-key codes of capital letters and digits equal their character codes, so the character
  // is the answer.
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
    return name[0];
#define K(key) {#key, key}
  static const std::map<std::string, int, std::less<>> keys = {
      K(VK_BACK), K(VK_TAB), K(VK_RETURN), K(VK_ESCAPE), K(VK_SPACE), K(VK_PRIOR), K(VK_NEXT), K(VK_END),
      K(VK_HOME), K(VK_LEFT), K(VK_UP), K(VK_RIGHT), K(VK_DOWN), K(VK_INSERT), K(VK_DELETE), K(VK_HELP),
      K(VK_ADD), K(VK_SUBTRACT), K(VK_MULTIPLY), K(VK_DIVIDE), K(VK_DECIMAL), K(VK_OEM_PLUS), K(VK_OEM_MINUS),
      K(VK_OEM_COMMA), K(VK_OEM_PERIOD),
  };
#undef K
  if (auto it = keys.find(name); it != keys.end())
    return it->second;
  // Function keys are computed instead of listed. "VK_F12" parses 12 and gives VK_F1 + 11;
  // "VK_F25" and "VK_F1x" are refused by the range and the end-of-text check.
  if (name.size() >= 5 && name.substr(0, 4) == "VK_F") {
    int n = 0;
    auto [p, ec] = std::from_chars(name.data() + 4, name.data() + name.size(), n);
    if (ec == std::errc() && p == name.data() + name.size() && n >= 1 && n <= 24)
      return VK_F1 + n - 1;
  }
  if (name.size() == 10 && name.substr(0, 9) == "VK_NUMPAD" && name[9] >= '0' && name[9] <= '9')
    return VK_NUMPAD0 + (name[9] - '0');
  return std::nullopt;
}

// Reads a whole word as a decimal or 0x number with an optional leading minus, so "-0x10" is -16.
// Trailing characters, a leading plus and values too large for long long give nullopt.
// ParseResourceFlags relies on that to tell numbers from names.
std::optional<long long> Number(std::string_view s)
{
  if (s.empty())
    return std::nullopt;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // More than two characters are required, so a bare "0x" stays decimal and then fails on the
  // leftover "x".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // from_chars accepts a minus itself, so without this test "--5" would become 5 and "0x-5" would
  // pass too.
  if (s.empty() || s[0] == '-' || s[0] == '+')
    return std::nullopt; // one sign only ("--5" is no number)
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size())
    return std::nullopt;
  // The magnitude was parsed as a non-negative long long, so negating it cannot overflow.
  return negative ? -v : v;
}

// ---------------------------------------------------------------------------------------------
// Lines split into words and quoted texts

struct cToken {
  std::string text;
  // Kept apart from the text so that the parser can tell a title or picture row from a keyword or
  // number spelled the same way.
  bool quoted = false;
};

// Splits one line into bare words and quoted texts. Only a quote at the start of a token opens a
// text; inside a bare word it is an ordinary character. An empty text "" still yields a token, so
// the token counts checked by the parser stay right. On failure `out` may hold the tokens before
// the bad one.
bool Tokenise(std::string_view line, std::vector<cToken> &out, std::string &error)
{
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    cToken t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // \t, \n, \" and \\ are escapes; any other backslash is part of the text ("Angl/\Diag").
        if (d == '\\' && i < line.size()) {
          // Looks at the next character without consuming it. Only a known escape moves `i` on;
          // otherwise the backslash is stored now and the next character is read normally in the
          // following round.
          const char e = line[i];
          if (e == 't' || e == 'n' || e == '"' || e == '\\') {
            ++i;
            d = e == 't' ? '\t' : e == 'n' ? '\n' : e;
          }
        }
        t.text += d;
      }
      if (!closed) {
        error = "text without its closing quote";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The catalogue

struct cMenuNode {
  // MF_ bits handed to AppendMenu when the menu is built; popups and plain items may carry
  // MF_GRAYED and MF_CHECKED.
  UINT flags = 0;
  // Command id of a plain item; stays 0 for popups and separators.
  UINT id = 0;
  std::string text;
  std::vector<cMenuNode> children; // for popups
  bool popup = false;
  bool separator = false;
};

// Parsed resources by id, one map per kind. The parser adds with emplace, so the first definition
// of an id is kept and a later one is ignored without an error. Menus and accelerators are stored
// as plain descriptions, from which the Load functions create handles on request.
struct cCatalogue {
  std::map<int, std::vector<uint16_t>> dialogs;
  std::map<int, std::vector<cMenuNode>> menus;
  std::map<int, std::vector<cAccelerator>> accelerators;
  std::map<int, std::string> strings;
  std::map<int, QImage> bitmaps;
};

// The process-wide catalogue that AddResourceText fills and the lookups read. There is no locking
// here. CheckResourceText uses a catalogue of its own instead.
cCatalogue &Catalogue()
{
  static cCatalogue catalogue;
  return catalogue;
}

// Menus nested deeper than this are refused (each level is a recursion while reading and building).
constexpr int kMaxMenuDepth = 16;

// Reads the text in one forward pass. Run picks a method by the first word of a statement, and
// that method consumes lines up to its own END, so Run continues at the next statement. Errors are
// collected and reading goes on, which lets one pass report many mistakes. The text, origin, error
// list and catalogue are only referenced and must outlive the parser.
class cParser {
public:
  cParser(std::string_view text, std::string_view origin, std::vector<std::string> &errors, cCatalogue &catalogue,
          std::vector<std::vector<uint16_t>> *dialogsInOrder = nullptr)
      : text(text), origin(origin), errors(errors), catalogue(catalogue), dialogsInOrder(dialogsInOrder)
  {
  }

  void Run()
  {
    std::vector<cToken> t;
    while (NextLine(t)) {
      if (t.empty())
        continue;
      // This reference stays valid while the block is read, because each block method reads its
      // lines into a token vector of its own.
      const std::string &kind = t[0].text;
      if (kind == "DIALOG")
        Dialog(t);
      else if (kind == "MENU")
        Menu(t);
      else if (kind == "ACCELERATORS")
        Accelerators(t);
      else if (kind == "STRINGTABLE")
        Strings();
      else if (kind == "BITMAP")
        Bitmap(t);
      else
        Error("unknown statement \"" + kind + "\"");
    }
  }

private:
  // Fetches the next line that has content, skipping blank lines and those whose first visible
  // character is '#'. A line that cannot be split is reported and dropped here, so the block being
  // read never sees it. False means the end of the text.
  bool NextLine(std::vector<cToken> &t)
  {
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos)
        end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      // For a last line without a newline this is one past the size, which ends the loop on the
      // next call.
      pos = end + 1;
      ++lineNo;
      size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string_view::npos || line[first] == '#')
        continue;
      std::string error;
      if (!Tokenise(line, t, error)) {
        Error(error);
        continue;
      }
      return true;
    }
    return false;
  }

  // The position is that of the line last read. Methods that must point at the start of a block
  // save `lineNo` before reading on.
  void Error(const std::string &message)
  {
    errors.push_back(std::string(origin) + ":" + std::to_string(lineNo) + ": " + message);
  }

  // Skips to the END closing the block just opened (nested blocks counted).
  void SkipBlock(int depth = 1)
  {
    // POPUP is the only word that opens a block within a block. From depth 1, the lines POPUP,
    // END, END give 2, 1, 0. The end of the text also stops the skipping.
    std::vector<cToken> t;
    while (depth > 0 && NextLine(t)) {
      if (t.empty())
        continue;
      if (t[0].text == "END")
        --depth;
      else if (t[0].text == "POPUP")
        ++depth;
    }
  }

  // Accepts -1 to 65535 as a bare word and reports anything else. -1 becomes 0xFFFF, so -1 and
  // 65535 name the same 16-bit id.
  std::optional<int> Id(const cToken &t)
  {
    auto n = Number(t.text);
    if (!n || t.quoted || *n < -1 || *n > 65535) {
      Error("bad id \"" + t.text + "\"");
      return std::nullopt;
    }
    return static_cast<int>(*n == -1 ? 0xFFFF : *n);
  }

  // Positions, sizes and the font's point size go into the template as 16-bit signed values, so a
  // larger number is refused here instead of being cut off.
  std::optional<int16_t> Unit(const cToken &t)
  {
    auto n = Number(t.text);
    if (!n || t.quoted || *n < -32768 || *n > 32767) {
      Error("bad dialog unit \"" + t.text + "\"");
      return std::nullopt;
    }
    return static_cast<int16_t>(*n);
  }

  // Reports a bad flag word and gives nullopt; a quoted word is refused even when its content
  // would parse.
  std::optional<DWORD> Flags(const cToken &t)
  {
    auto f = ParseResourceFlags(t.text);
    if (!f || t.quoted)
      Error("bad flags \"" + t.text + "\"");
    return t.quoted ? std::nullopt : f;
  }

  // Reads a whole dialog before writing any of it. The template is stored only if the END was
  // found and neither the head nor a body line set `ok` to false.
  void Dialog(const std::vector<cToken> &head)
  {
    const int line = lineNo;
    if (head.size() != 7 || !head[6].quoted) {
      Error("DIALOG <id> <x> <y> <cx> <cy> \"<title>\" expected");
      // The body is skipped up to its END; otherwise Run would report each of its lines as an
      // unknown statement.
      SkipBlock();
      return;
    }
    auto id = Id(head[1]);
    // All values are converted before they are tested together, so every bad one gets its own
    // error.
    auto x = Unit(head[2]), y = Unit(head[3]), cx = Unit(head[4]), cy = Unit(head[5]);
    bool ok = id && x && y && cx && cy;
    // Used as they stand when the body has no STYLE, EXSTYLE or FONT line. A STYLE line replaces
    // this value and does not add to it.
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, exStyle = 0;
    int16_t points = 8;
    std::string face = "MS Shell Dlg";
    // Controls are collected first because STYLE and FONT may follow them, while the writer needs
    // the final style and font at Begin. A control has either a non-zero atom or a class name.
    struct cControl {
      DWORD style, exStyle;
      std::string text, className;
      WORD atom;
      int16_t x, y, cx, cy;
      WORD id;
    };
    std::vector<cControl> controls;
    std::vector<cToken> t;
    bool closed = false;
    while (NextLine(t)) {
      if (t.empty())
        continue;
      const std::string &kind = t[0].text;
      if (kind == "END") {
        closed = true;
        break;
      }
      if (kind == "STYLE" && t.size() == 2) {
        auto f = Flags(t[1]);
        ok = ok && f;
        if (f)
          style = *f;
      } else if (kind == "EXSTYLE" && t.size() == 2) {
        auto f = Flags(t[1]);
        ok = ok && f;
        if (f)
          exStyle = *f;
      } else if (kind == "FONT" && t.size() == 3 && t[2].quoted) {
        auto p = Unit(t[1]);
        ok = ok && p;
        if (p)
          points = *p;
        face = t[2].text;
      } else if (kind == "CONTROL" && t.size() >= 8 && t.size() <= 10 && t[3].quoted) {
        // Token order: CONTROL, id, class, quoted text, x, y, cx, cy, then optionally style and
        // extended style. That is why 8 to 10 tokens are accepted.
        cControl c{};
        auto cid = Id(t[1]);
        auto px = Unit(t[4]), py = Unit(t[5]), pcx = Unit(t[6]), pcy = Unit(t[7]);
        // These start as present zeros, so an omitted style passes the check below as 0, while a
        // style that fails to parse becomes nullopt and rejects the control.
        std::optional<DWORD> cs = DWORD{0}, ces = DWORD{0};
        if (t.size() >= 9)
          cs = Flags(t[8]);
        if (t.size() == 10)
          ces = Flags(t[9]);
        if (!(cid && px && py && pcx && pcy && cs && ces)) {
          ok = false;
          continue;
        }
        // The six predefined classes are stored by atom. The match is case-sensitive, so "Button"
        // would be kept as a class name instead.
        static const std::map<std::string, WORD, std::less<>> atoms = {
            {"BUTTON", ATOM_BUTTON}, {"EDIT", ATOM_EDIT},           {"STATIC", ATOM_STATIC},
            {"LISTBOX", ATOM_LISTBOX}, {"SCROLLBAR", ATOM_SCROLLBAR}, {"COMBOBOX", ATOM_COMBOBOX}};
        if (auto a = atoms.find(t[2].text); a != atoms.end())
          c.atom = a->second;
        else
          c.className = t[2].text;
        c.id = static_cast<WORD>(*cid);
        c.text = t[3].text;
        c.x = *px;
        c.y = *py;
        c.cx = *pcx;
        c.cy = *pcy;
        c.style = *cs;
        c.exStyle = *ces;
        controls.push_back(std::move(c));
      } else {
        // Also reached by a known keyword with the wrong number of tokens or a missing quoted
        // text.
        Error("in DIALOG: STYLE, EXSTYLE, FONT, CONTROL or END expected, not \"" + kind + "\"");
        ok = false;
      }
    }
    if (!closed) {
      Error("DIALOG of line " + std::to_string(line) + " has no END");
      return;
    }
    if (!ok)
      return;
    cDialogTemplateWriter w;
    w.Begin(style, exStyle, head[6].text.c_str(), *x, *y, *cx, *cy, points, face);
    for (const cControl &c : controls)
      w.AddItem(c.style, c.exStyle, c.text.c_str(), c.atom, c.className, c.x, c.y, c.cx, c.cy, c.id);
    // Receives each valid dialog in text order, including one whose id is already in the catalogue
    // and which the emplace below therefore ignores.
    if (dialogsInOrder)
      dialogsInOrder->push_back(w.Words());
    catalogue.dialogs.emplace(*id, w.Words());
  }

  // Reads items up to the END of the current block into `out`; false on an error.
  bool MenuItems(std::vector<cMenuNode> &out, int depth = 1)
  {
    // Calls itself for each popup, and the child call consumes the popup's END. After an error it
    // keeps reading, so that the nesting stays in step and further errors are found; the false
    // result then keeps Menu from storing anything.
    std::vector<cToken> t;
    bool ok = true;
    while (NextLine(t)) {
      if (t.empty())
        continue;
      const std::string &kind = t[0].text;
      if (kind == "END")
        return ok;
      cMenuNode node;
      // Index of the first option word: 2 after POPUP and its text, 3 after ITEM, its id and its
      // text. 0 marks a separator, which has no options.
      size_t optionsFrom = 0;
      if (kind == "SEPARATOR" && t.size() == 1) {
        node.separator = true;
        node.flags = MF_SEPARATOR;
      } else if (kind == "POPUP" && t.size() >= 2 && t[1].quoted) {
        node.popup = true;
        node.text = t[1].text;
        optionsFrom = 2;
      } else if (kind == "ITEM" && t.size() >= 3 && t[2].quoted) {
        auto id = Id(t[1]);
        if (!id)
          ok = false;
        // The 0 only fills the field while reading goes on; `ok` is already false, so this menu is
        // never stored.
        node.id = id ? static_cast<UINT>(*id) : 0;
        node.text = t[2].text;
        optionsFrom = 3;
      } else {
        Error("in MENU: POPUP, ITEM, SEPARATOR or END expected");
        ok = false;
        // A malformed POPUP still opens a block. Its content must be skipped here, or its END
        // would close the current block too early.
        if (kind == "POPUP")
          SkipBlock();
        continue;
      }
      for (size_t i = optionsFrom; optionsFrom && i < t.size(); ++i) {
        if (t[i].text == "GRAYED")
          node.flags |= MF_GRAYED;
        else if (t[i].text == "CHECKED")
          node.flags |= MF_CHECKED;
        else {
          Error("unknown menu option \"" + t[i].text + "\"");
          ok = false;
        }
      }
      // The menu's own block has depth 1 and a popup's content is one deeper. A popup found at
      // depth 15 is read at depth 16; one found at depth 16 is refused and its block skipped, so
      // popups nest at most 15 deep.
      if (node.popup && depth >= kMaxMenuDepth) {
        Error("menus nested deeper than " + std::to_string(kMaxMenuDepth));
        ok = false;
        SkipBlock();
        continue;
      }
      if (node.popup && !MenuItems(node.children, depth + 1))
        ok = false;
      out.push_back(std::move(node));
    }
    // If the text ends inside popups, each open level reports this once as the recursion unwinds.
    Error("MENU without END");
    return false;
  }

  void Menu(const std::vector<cToken> &head)
  {
    std::optional<int> id;
    if (head.size() == 2)
      id = Id(head[1]);
    else
      Error("MENU <id> expected");
    // The items are read even when the head is bad, which consumes the block and reports its
    // errors as well.
    std::vector<cMenuNode> items;
    const bool ok = MenuItems(items);
    if (ok && id)
      catalogue.menus.emplace(*id, std::move(items));
  }

  void Accelerators(const std::vector<cToken> &head)
  {
    std::optional<int> id;
    if (head.size() == 2)
      id = Id(head[1]);
    else
      Error("ACCELERATORS <id> expected");
    // A bad head does not stop the reading: the lines are still checked up to END, but nothing is
    // stored.
    bool ok = id.has_value();
    std::vector<cAccelerator> entries;
    std::vector<cToken> t;
    while (NextLine(t)) {
      if (t.empty())
        continue;
      if (t[0].text == "END") {
        if (ok)
          catalogue.accelerators.emplace(*id, std::move(entries));
        return;
      }
      cAccelerator a;
      auto key = KeyOfName(t[0].text);
      // The size test comes first because a line with only a key has no second token to read.
      auto command = t.size() >= 2 ? Id(t[1]) : std::nullopt;
      if (!key || !command || t[0].quoted) {
        Error("<key> <command> [SHIFT] [CONTROL] [ALT] expected");
        ok = false;
        continue;
      }
      a.key = static_cast<WORD>(*key);
      a.command = static_cast<WORD>(*command);
      // Marks the key as a virtual-key code, which is what KeyOfName returns, and not a character.
      // The options below add the modifier keys.
      a.flags = FVIRTKEY;
      for (size_t i = 2; i < t.size(); ++i) {
        if (t[i].text == "SHIFT")
          a.flags |= FSHIFT;
        else if (t[i].text == "CONTROL")
          a.flags |= FCONTROL;
        else if (t[i].text == "ALT")
          a.flags |= FALT;
        else {
          Error("unknown accelerator option \"" + t[i].text + "\"");
          ok = false;
        }
      }
      entries.push_back(a);
    }
    Error("ACCELERATORS without END");
  }

  // The lines of an XPM picture, read as a whole XPM file (its reader checks every count against
  // the text it is given).
  void Bitmap(const std::vector<cToken> &head)
  {
    // Saved because the picture is decoded only at END, when `lineNo` has moved on; the error then
    // points at the BITMAP line.
    const int line = lineNo;
    std::optional<int> id;
    if (head.size() == 2)
      id = Id(head[1]);
    else
      Error("BITMAP <id> expected");
    // An XPM file is C source, so the rows are wrapped in the header comment and array declaration
    // that belong to that format. The closing "};" is added only for decoding.
    std::string xpm = "/* XPM */\nstatic const char *const picture[] = {\n";
    bool ok = true;
    std::vector<cToken> t;
    while (NextLine(t)) {
      if (t.empty())
        continue;
      // The quote test matters here: a picture row may itself read "END", for instance three
      // pixels with one character each.
      if (t[0].text == "END" && !t[0].quoted) {
        if (!ok || !id)
          return;
        QImage image;
        if (!image.loadFromData(QByteArray::fromStdString(xpm + "};\n"), "XPM")) {
          errors.push_back(std::string(origin) + ":" + std::to_string(line) + ": BITMAP " + std::to_string(*id) +
                           " is not a valid XPM picture");
          return;
        }
        catalogue.bitmaps.emplace(*id, image);
        return;
      }
      if (t.size() != 1 || !t[0].quoted) {
        Error("one \"<XPM line>\" expected in BITMAP");
        ok = false;
        continue;
      }
      xpm += '"';
      // Tokenise has already resolved the escapes, so quotes and backslashes must be escaped again
      // for the C string. A pixel character '"' is written as \" and would otherwise end the row
      // early.
      for (char c : t[0].text) {
        if (c == '"' || c == '\\')
          xpm += '\\';
        xpm += c;
      }
      xpm += "\",\n";
    }
    Error("BITMAP without END");
  }

  // Each string is stored as soon as it is read, so a bad line costs only that entry, unlike the
  // other blocks, which are stored whole or not at all.
  void Strings()
  {
    std::vector<cToken> t;
    while (NextLine(t)) {
      if (t.empty())
        continue;
      if (t[0].text == "END")
        return;
      auto id = t.size() == 2 && t[1].quoted ? Id(t[0]) : std::nullopt;
      if (!id) {
        Error("<id> \"<text>\" expected in STRINGTABLE");
        continue;
      }
      catalogue.strings.emplace(*id, t[1].text);
    }
    Error("STRINGTABLE without END");
  }

  std::string_view text;
  std::string_view origin;
  std::vector<std::string> &errors;
  cCatalogue &catalogue;
  // Null when the caller does not want the templates in text order; AddResourceText leaves it so.
  std::vector<std::vector<uint16_t>> *dialogsInOrder;
  size_t pos = 0;
  // Raised before a line is examined, so the first line is 1 and skipped lines count too.
  int lineNo = 0;
};

// Creates a new menu from the stored nodes. `bar` is true only for the outermost call; submenus
// are created as popup menus. The recursion is bounded by the depth limit applied while reading.
HMENU BuildMenu(const std::vector<cMenuNode> &nodes, bool bar)
{
  HMENU menu = bar ? CreateMenu() : CreatePopupMenu();
  for (const cMenuNode &n : nodes) {
    if (n.separator)
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    else if (n.popup)
      AppendMenu(menu, MF_POPUP | n.flags, reinterpret_cast<uintptr_t>(BuildMenu(n.children, false)), n.text.c_str());
    else
      AppendMenu(menu, MF_STRING | n.flags, n.id, n.text.c_str());
  }
  return menu;
}

} // namespace

// Combines names and numbers joined by '|', as in "WS_CHILD|WS_VISIBLE|0x1". One unknown part
// makes the whole word fail, and so does an empty word. Spaces are not trimmed, so the expression
// must be a single unbroken word.
std::optional<DWORD> ParseResourceFlags(std::string_view flags)
{
  DWORD value = 0;
  size_t start = 0;
  // Running up to and including the size gives a trailing '|' its empty last part: "WS_CHILD|" is
  // refused instead of being read as WS_CHILD.
  while (start <= flags.size()) {
    size_t bar = flags.find('|', start);
    if (bar == std::string_view::npos)
      bar = flags.size();
    std::string_view part = flags.substr(start, bar - start);
    if (part.empty())
      return std::nullopt;
    // Numbers must fit in 32 unsigned bits. A negative or larger one falls through to the name
    // lookup and fails there.
    if (auto n = Number(part); n && *n >= 0 && *n <= 0xFFFFFFFFll)
      value |= static_cast<DWORD>(*n);
    else if (auto it = FlagNames().find(part); it != FlagNames().end())
      value |= it->second;
    else
      return std::nullopt;
    start = bar + 1;
  }
  return value;
}

// Adds to the shared catalogue as it parses. False means that something was reported, not that
// nothing was added: the valid blocks of the same text stay. Errors go to the diagnostics when no
// list is given.
bool AddResourceText(std::string_view text, std::string_view origin, std::vector<std::string> *errors)
{
  std::vector<std::string> found;
  cParser(text, origin, found, Catalogue()).Run();
  if (!errors)
    for (const std::string &e : found)
      PlatformDiagnostic(e);
  else
    errors->insert(errors->end(), found.begin(), found.end());
  return found.empty();
}

bool CheckResourceText(std::string_view text, std::string_view origin, std::vector<std::string> *errors,
                       std::vector<std::vector<uint16_t>> *dialogs)
{
  std::vector<std::string> found;
  // Parsing into a throwaway catalogue applies the same checks without changing what the lookups
  // return. Unlike AddResourceText, this stays silent when no error list is given.
  cCatalogue scratch;
  cParser(text, origin, found, scratch, dialogs).Run();
  if (errors)
    errors->insert(errors->end(), found.begin(), found.end());
  return found.empty();
}

// Returns a copy of the template words, so the caller's data does not depend on the catalogue.
std::optional<std::vector<uint16_t>> DialogResource(int id)
{
  auto &c = Catalogue();
  auto it = c.dialogs.find(id);
  if (it == c.dialogs.end())
    return std::nullopt;
  return it->second;
}

// Builds a separate menu on each call, so a change to one does not alter the stored description or
// a menu loaded earlier. An unknown id gives null.
HMENU LoadMenu(int id)
{
  auto &c = Catalogue();
  auto it = c.menus.find(id);
  return it == c.menus.end() ? nullptr : BuildMenu(it->second, true);
}

// Creates the table from the stored entries on each call; null for an unknown id.
HACCEL LoadAccelerators(int id)
{
  auto &c = Catalogue();
  auto it = c.accelerators.find(id);
  return it == c.accelerators.end() ? nullptr : CreateAcceleratorTable(it->second);
}

std::optional<std::string> LoadStringResource(int id)
{
  auto &c = Catalogue();
  auto it = c.strings.find(id);
  if (it == c.strings.end())
    return std::nullopt;
  return it->second;
}

HBITMAP LoadBitmap(int id)
{
  auto &c = Catalogue();
  auto it = c.bitmaps.find(id);
  return it == c.bitmaps.end() ? nullptr : detail::CreateBitmapFromImage(it->second);
}

// Buffer form of LoadStringResource. An unusable buffer gives 0 and is not touched.
int LoadString(int id, char *buffer, int count)
{
  if (!buffer || count <= 0)
    return 0;
  // Emptied before the lookup, so an unknown id leaves a valid empty string as well as the result
  // 0.
  buffer[0] = 0;
  auto text = LoadStringResource(id);
  if (!text)
    return 0;
  return detail::CopyOut(*text, buffer, count);
}

// Runs the dialog from its stored template. The local copy of the words lives until the call
// returns. A missing resource is reported and answered with -1.
intptr_t DialogBoxParam(int resourceId, HWND owner, DLGPROC proc, LPARAM param)
{
  auto words = DialogResource(resourceId);
  if (!words) {
    PlatformDiagnostic("no dialog resource " + std::to_string(resourceId));
    return -1;
  }
  return DialogBoxIndirectParam(words->data(), words->size(), owner, proc, param);
}

// The counterpart of DialogBoxParam that creates the dialog and returns its window; here a missing
// resource gives null.
HWND CreateDialogParam(int resourceId, HWND owner, DLGPROC proc, LPARAM param)
{
  auto words = DialogResource(resourceId);
  if (!words) {
    PlatformDiagnostic("no dialog resource " + std::to_string(resourceId));
    return nullptr;
  }
  return CreateDialogIndirectParam(words->data(), words->size(), owner, proc, param);
}

} // namespace mdlt::win

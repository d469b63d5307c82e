// Dialog templates in memory: writing and reading the Windows layout, and dialogs built from them.
#include "DialogTemplate.h"
#include "WinCommCtrl.h"

#include "Diagnostics.h"
#include "WinInternal.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>

#include <algorithm>
#include <map>

namespace mdlt::win {

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

std::u16string Utf16(const char *text)
{
  // A leading U+FEFF is a character of the text here, not a byte-order mark to drop.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString q = decoder(QByteArrayView(text));
  return std::u16string(reinterpret_cast<const char16_t *>(q.utf16()), static_cast<size_t>(q.size()));
}

} // namespace

void cDialogTemplateWriter::Clear()
{
  words.clear();
  countIndex = 0;
  begun = false;
}

void cDialogTemplateWriter::PutText(const char *text)
{
  // U+FFFF (a noncharacter) is written as U+FFFD: as a text's first word it is the ordinal mark.
  if (text)
    for (char16_t c : Utf16(text))
      words.push_back(c == 0xFFFF ? 0xFFFD : c);
  words.push_back(0);
}

void cDialogTemplateWriter::Begin(DWORD style, DWORD exStyle, const char *title, int16_t x, int16_t y, int16_t cx,
                                  int16_t cy, int16_t pointSize, std::string_view face)
{
  Clear();
  style |= DS_SETFONT;
  words.push_back(static_cast<uint16_t>(style & 0xFFFF));
  words.push_back(static_cast<uint16_t>(style >> 16));
  words.push_back(static_cast<uint16_t>(exStyle & 0xFFFF));
  words.push_back(static_cast<uint16_t>(exStyle >> 16));
  countIndex = words.size();
  words.push_back(0);
  for (int16_t v : {x, y, cx, cy})
    words.push_back(static_cast<uint16_t>(v));
  words.push_back(0); // no menu
  words.push_back(0); // the dialog class
  PutText(title);
  words.push_back(static_cast<uint16_t>(pointSize));
  PutText(std::string(face).c_str());
  begun = true;
}

bool cDialogTemplateWriter::AddItem(DWORD style, DWORD exStyle, const char *text, WORD classAtom,
                                    std::string_view className, int16_t x, int16_t y, int16_t cx, int16_t cy, WORD id)
{
  if (!begun || words[countIndex] == 0xFFFF)
    return false;
  if (words.size() % 2)
    words.push_back(0); // items start on a 32-bit boundary
  style |= WS_CHILD | WS_VISIBLE;
  words.push_back(static_cast<uint16_t>(style & 0xFFFF));
  words.push_back(static_cast<uint16_t>(style >> 16));
  words.push_back(static_cast<uint16_t>(exStyle & 0xFFFF));
  words.push_back(static_cast<uint16_t>(exStyle >> 16));
  for (int16_t v : {x, y, cx, cy})
    words.push_back(static_cast<uint16_t>(v));
  words.push_back(id);
  if (className.empty()) {
    words.push_back(0xFFFF);
    words.push_back(classAtom);
  } else {
    // UTF-16 like every text (one byte a word for ASCII names). Widening bytes one by one would
    // turn a name starting with byte 0xFF into the ordinal mark 0xFFFF, and a NUL would end the
    // name early, so the reader would take the following words for other fields.
    PutText(std::string(className).c_str());
  }
  PutText(text);
  words.push_back(0); // no creation data
  ++words[countIndex];
  return true;
}

int cDialogTemplateWriter::ItemCount() const { return begun ? words[countIndex] : 0; }

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

class cWordReader {
public:
  cWordReader(const uint16_t *words, size_t count) : words(words), count(count) {}
  bool Word(uint16_t &out)
  {
    if (!words || pos >= count)
      return false;
    out = words[pos++];
    return true;
  }
  bool Dword(DWORD &out)
  {
    uint16_t lo, hi;
    if (!Word(lo) || !Word(hi))
      return false;
    out = static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
    return true;
  }
  bool Short(int16_t &out)
  {
    uint16_t w;
    if (!Word(w))
      return false;
    out = static_cast<int16_t>(w);
    return true;
  }
  bool Text(std::string &out)
  {
    std::u16string s;
    uint16_t w;
    while (true) {
      if (!Word(w))
        return false;
      if (w == 0)
        break;
      s += static_cast<char16_t>(w);
    }
    // Taken word for word: QString::fromUtf16 would read a leading U+FEFF or U+FFFE as a byte-order
    // mark, drop it and (for U+FFFE) swap the bytes of the rest.
    out = QString(reinterpret_cast<const QChar *>(s.data()), static_cast<qsizetype>(s.size())).toUtf8().toStdString();
    return true;
  }
  // A field that is 0 (none), 0xFFFF + ordinal, or a text.
  bool SzOrOrd(std::string &text, uint16_t &ordinal, bool &isOrdinal)
  {
    isOrdinal = false;
    ordinal = 0;
    text.clear();
    if (pos >= count)
      return false;
    if (words[pos] == 0) {
      ++pos;
      return true;
    }
    if (words[pos] == 0xFFFF) {
      ++pos;
      isOrdinal = true;
      return Word(ordinal);
    }
    return Text(text);
  }
  void Align()
  {
    if (pos % 2)
      ++pos;
  }

private:
  const uint16_t *words;
  size_t count;
  size_t pos = 0;
};

std::string AtomClass(uint16_t atom)
{
  switch (atom) {
  case ATOM_BUTTON: return "BUTTON";
  case ATOM_EDIT: return "EDIT";
  case ATOM_STATIC: return "STATIC";
  case ATOM_LISTBOX: return "LISTBOX";
  case ATOM_SCROLLBAR: return "SCROLLBAR";
  case ATOM_COMBOBOX: return "COMBOBOX";
  default: return "#" + std::to_string(atom);
  }
}

} // namespace

std::optional<cDialogTemplate> ReadDialogTemplate(const uint16_t *words, size_t count, std::string *error)
{
  auto fail = [&](const std::string &why) -> std::optional<cDialogTemplate> {
    if (error)
      *error = why;
    return std::nullopt;
  };
  cWordReader in(words, count);
  cDialogTemplate t;
  uint16_t items = 0;
  if (!in.Dword(t.style) || !in.Dword(t.exStyle) || !in.Word(items) || !in.Short(t.x) || !in.Short(t.y) ||
      !in.Short(t.cx) || !in.Short(t.cy))
    return fail("dialog template: header cut short");
  if (t.style == 0xFFFF0001u)
    return fail("dialog template: the extended layout is not read");
  std::string text;
  uint16_t ordinal;
  bool isOrdinal;
  if (!in.SzOrOrd(text, ordinal, isOrdinal))
    return fail("dialog template: menu field cut short");
  if (!in.SzOrOrd(text, ordinal, isOrdinal))
    return fail("dialog template: class field cut short");
  if (!in.Text(t.title))
    return fail("dialog template: title cut short");
  if (t.style & DS_SETFONT) {
    if (!in.Short(t.pointSize) || !in.Text(t.face))
      return fail("dialog template: font cut short");
  }
  for (int i = 0; i < items; ++i) {
    cDialogItem item;
    in.Align();
    if (!in.Dword(item.style) || !in.Dword(item.exStyle) || !in.Short(item.x) || !in.Short(item.y) ||
        !in.Short(item.cx) || !in.Short(item.cy) || !in.Word(item.id))
      return fail("dialog template: item " + std::to_string(i) + " cut short");
    if (!in.SzOrOrd(item.className, ordinal, isOrdinal))
      return fail("dialog template: class of item " + std::to_string(i) + " cut short");
    if (isOrdinal)
      item.className = AtomClass(ordinal);
    if (!in.SzOrOrd(item.text, ordinal, isOrdinal))
      return fail("dialog template: text of item " + std::to_string(i) + " cut short");
    if (isOrdinal)
      item.text = "#" + std::to_string(ordinal);
    uint16_t extra = 0;
    if (!in.Word(extra))
      return fail("dialog template: creation data of item " + std::to_string(i) + " cut short");
    for (uint16_t k = 0; k < (extra + 1) / 2; ++k) {
      uint16_t skip;
      if (!in.Word(skip))
        return fail("dialog template: creation data of item " + std::to_string(i) + " cut short");
    }
    t.items.push_back(std::move(item));
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// Fonts and units

namespace {

QFont DialogFont(std::string_view face, int pointSize)
{
  // The Windows dialog faces stand for the desktop's own interface font.
  QFont font = QApplication::font();
  const std::string f(face);
  const bool shellFace = f.empty() || QString::fromStdString(f).compare("MS Shell Dlg", Qt::CaseInsensitive) == 0 ||
                         QString::fromStdString(f).compare("MS Shell Dlg 2", Qt::CaseInsensitive) == 0 ||
                         QString::fromStdString(f).compare("MS Sans Serif", Qt::CaseInsensitive) == 0 ||
                         QString::fromStdString(f).compare("Tahoma", Qt::CaseInsensitive) == 0 ||
                         QString::fromStdString(f).compare("Segoe UI", Qt::CaseInsensitive) == 0;
  if (!shellFace)
    font.setFamily(QString::fromStdString(f));
  if (pointSize > 0)
    font.setPointSize(pointSize);
  return font;
}

SIZE BaseUnitsOf(const QFont &font)
{
  const QFontMetrics m(font);
  const int width = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return SIZE{std::max((width / 26 + 1) / 2, 1), std::max(m.height(), 1)};
}

int MulDiv(int value, int numerator, int denominator)
{
  const long long p = static_cast<long long>(value) * numerator;
  // Rounded half away from zero, as Windows' MulDiv.
  return static_cast<int>(p >= 0 ? (p + denominator / 2) / denominator : -((-p + denominator / 2) / denominator));
}

} // namespace

SIZE DialogBaseUnits(std::string_view face, int pointSize) { return BaseUnitsOf(DialogFont(face, pointSize)); }

LONG GetDialogBaseUnits()
{
  const SIZE units = DialogBaseUnits("MS Shell Dlg", 8);
  return static_cast<LONG>(MAKELPARAM(static_cast<WORD>(units.cx), static_cast<WORD>(units.cy)));
}

bool MapDialogRect(HWND dialog, RECT *rect)
{
  auto r = Record(dialog);
  if (!r || !rect || !r->baseUnitX)
    return false;
  rect->left = MulDiv(rect->left, r->baseUnitX, 4);
  rect->right = MulDiv(rect->right, r->baseUnitX, 4);
  rect->top = MulDiv(rect->top, r->baseUnitY, 8);
  rect->bottom = MulDiv(rect->bottom, r->baseUnitY, 8);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The dialog manager

namespace {

LRESULT DialogClassProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefDlgProc(h, message, wParam, lParam);
}

bool ReturnsDirectly(UINT message)
{
  switch (message) {
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC:
  case WM_COMPAREITEM:
  case WM_INITDIALOG: return true;
  default: return false;
  }
}

HWND DefaultButton(HWND dialog)
{
  for (HWND c : GetChildWindows(dialog)) {
    auto r = Record(c);
    if (r && r->cls->kind == cClassKind::Button && (r->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return c;
  }
  return nullptr;
}

// The dialog's own default push button (the template's BS_DEFPUSHBUTTON, or what DM_SETDEFID
// named; 0 for none). The button drawn as default follows the focus, as the dialog manager of
// Windows moves it: a push button with the focus is the default; with the focus on any other
// control the dialog's own default is again. DM_GETDEFID answers the button drawn as default, so
// that Enter presses the button the user sees as the default one.
std::map<HWND, int> &OwnDefault()
{
  static std::map<HWND, int> ids;
  return ids;
}

bool IsPushButton(const cRecordPtr &r)
{
  return r && r->cls->kind == cClassKind::Button && (r->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
}

// Draws `target` (a push button of the dialog, or none) as the default and every other push
// button as a plain one.
void ShowDefaultButton(HWND dialog, HWND target)
{
  for (HWND c : GetChildWindows(dialog)) {
    auto r = Record(c);
    if (!IsPushButton(r))
      continue;
    const bool isDefault = (r->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (isDefault != (c == target))
      SendMessage(c, BM_SETSTYLE, (r->style & 0xFFFF & ~BS_TYPEMASK) | (c == target ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                  1);
  }
}

void DefaultFollowsFocus(HWND dialog, HWND focused)
{
  if (!IsDialogRecord(Record(dialog)))
    return;
  HWND target = nullptr;
  if (focused && GetParent(focused) == dialog && IsPushButton(Record(focused)))
    target = focused;
  else if (auto own = OwnDefault().find(dialog); own != OwnDefault().end() && own->second != 0)
    target = GetDlgItem(dialog, own->second);
  ShowDefaultButton(dialog, target);
}

// The user's focus moves (Tab, clicks, mnemonics) reach the dialogs here; the program's own go
// through SetFocus.
void FollowFocusInDialogs()
{
  static bool connected = false;
  if (connected || !qApp)
    return;
  connected = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
    for (QWidget *w = now; w; w = w->parentWidget())
      if (HWND h = HandleOfWidget(w)) {
        DialogFocusMoved(h);
        if (IsDialogRecord(Record(GetParent(h))) || IsDialogRecord(Record(h)))
          now->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        return;
      }
  });
}

// The control each dialog gave the focus to when it opened, until the dialog is first activated.
std::map<HWND, HWND> &OpeningFocus()
{
  static std::map<HWND, HWND> focus;
  return focus;
}

// An edit holding one value (not a multi-line text).
bool ValueEdit(HWND control)
{
  return (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) &&
         !(GetWindowLongPtr(control, GWL_STYLE) & ES_MULTILINE);
}

HWND FirstTabStop(HWND dialog)
{
  for (HWND c : GetChildWindows(dialog)) {
    auto r = Record(c);
    if (r && (r->style & WS_TABSTOP) && (r->style & WS_VISIBLE) && !(r->style & WS_DISABLED))
      return c;
  }
  return nullptr;
}

// The dialog manager's focus: a control that keeps a selection (an edit) has its whole text
// selected, so that typing replaces what the field showed, as on Windows.
void DialogSetFocus(HWND control)
{
  if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessage(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

// A label's mnemonic moves the focus to the next control that takes it, as on Windows.
void SetLabelBuddies(HWND dialog)
{
  const auto children = GetChildWindows(dialog);
  for (size_t i = 0; i < children.size(); ++i) {
    auto r = Record(children[i]);
    if (!r || r->cls->kind != cClassKind::Static || (r->style & SS_NOPREFIX))
      continue;
    auto *label = qobject_cast<QLabel *>(r->widget.data());
    const size_t amp = r->text.find('&');
    if (!label || amp == std::string::npos || amp + 1 >= r->text.size() || r->text[amp + 1] == '&')
      continue;
    for (size_t k = i + 1; k < children.size(); ++k) {
      auto next = Record(children[k]);
      if (next && (next->style & WS_TABSTOP) && next->widget) {
        label->setBuddy(next->widget.data());
        label->setText(QString::fromStdString(r->text));
        break;
      }
    }
  }
}

HWND CreateDialogWindow(const uint16_t *words, size_t count, HWND owner, DLGPROC proc, LPARAM param, bool modal)
{
  std::string why;
  auto t = ReadDialogTemplate(words, count, &why);
  if (!t) {
    PlatformDiagnostic(why);
    return nullptr;
  }
  if (owner && !IsWindow(owner))
    owner = nullptr;
  // The owner of a dialog is the top-level window of the window given; a child dialog (WS_CHILD)
  // given a child window lives in that window, at the template's place in its client area.
  const HWND given = owner;
  while (owner && (GetWindowLongPtr(owner, GWL_STYLE) & WS_CHILD))
    owner = GetParent(owner);
  const bool inChild = given && given != owner && (t->style & WS_CHILD);

  const QFont font = DialogFont(t->face, (t->style & DS_SETFONT) ? t->pointSize : 8);
  const SIZE base = BaseUnitsOf(font);
  const int width = MulDiv(t->cx, base.cx, 4), height = MulDiv(t->cy, base.cy, 8);
  DWORD style = t->style & ~WS_VISIBLE;
  if (!(style & WS_CHILD))
    style |= WS_POPUP;
  int fx, fy, cap;
  NonClientOf(style, fx, fy, cap);
  // Position: centred on the owner (or the screen) with DS_CENTER, else relative to the owner.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner)
    GetWindowRect(owner, &area);
  const int outerW = width + 2 * fx, outerH = height + 2 * fy + cap;
  int x, y;
  if (inChild) {
    x = MulDiv(t->x, base.cx, 4);
    y = MulDiv(t->y, base.cy, 8);
  } else if (t->style & DS_CENTER) {
    x = (area.left + area.right - outerW) / 2;
    y = (area.top + area.bottom - outerH) / 2;
  } else {
    x = area.left + MulDiv(t->x, base.cx, 4);
    y = area.top + MulDiv(t->y, base.cy, 8);
  }
  HWND h = CreateWindowEx(t->exStyle, "#32770", t->title.c_str(), style, x, y, outerW, outerH, inChild ? given : owner,
                          0, nullptr);
  if (!h)
    return nullptr;
  auto r = Record(h);
  r->font = font;
  r->hasFont = true;
  r->baseUnitX = base.cx;
  r->baseUnitY = base.cy;
  r->widget->setFont(font);
  if (modal)
    r->widget->setWindowModality(Qt::ApplicationModal);
  if (t->exStyle & WS_EX_CONTEXTHELP || t->style & DS_CONTEXTHELP)
    r->widget->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  r->dlgProc = proc;
  r->created = true;
  if (t->style & DS_SETFONT)
    SendMessage(h, WM_SETFONT, 0, 0);
  if (!IsWindow(h))
    return nullptr;

  for (const cDialogItem &item : t->items) {
    const int ix = MulDiv(item.x, base.cx, 4), iy = MulDiv(item.y, base.cy, 8);
    const int icx = MulDiv(item.cx, base.cx, 4), icy = MulDiv(item.cy, base.cy, 8);
    HWND c = CreateWindowEx(item.exStyle, item.className, item.text.c_str(), item.style | WS_CHILD, ix, iy, icx, icy,
                            h, item.id, nullptr);
    if (!c && !(t->style & DS_NOFAILCREATE)) {
      PlatformDiagnostic("dialog \"" + t->title + "\": control " + std::to_string(item.id) + " of class \"" +
                         item.className + "\" could not be created");
      DestroyWindow(h);
      return nullptr;
    }
    if (!IsWindow(h))
      return nullptr;
  }
  SetLabelBuddies(h);
  {
    const HWND own = DefaultButton(h);
    OwnDefault()[h] = own ? GetDlgCtrlID(own) : 0;
  }
  FollowFocusInDialogs();
  // The focus shows from the start (Qt would show it only once Tab has been pressed).
  r->widget->setAttribute(Qt::WA_KeyboardFocusChange);

  HWND focus = FirstTabStop(h);
  const LRESULT wantsFocus = SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  auto again = Record(h);
  if (!again)
    return nullptr;
  if (wantsFocus && focus && IsWindow(focus))
    DialogSetFocus(focus);
  else if (HWND chosen = LogicalFocus(); chosen && GetParent(chosen) == h) {
    // The edit the dialog chose opens with its text selected too, so that typing replaces the value
    // it shows; a multi-line edit (a text to edit) keeps the caret where the dialog put it.
    if (ValueEdit(chosen))
      SendMessage(chosen, EM_SETSEL, 0, -1);
    // Qt's activation of the shown window would give the focus to its first control: the one the
    // dialog chose gets it back then (as Windows keeps it for the dialog).
    OpeningFocus()[h] = chosen;
  }
  if ((t->style & WS_VISIBLE) && !again->dialogEnded) {
    ShowWindow(h, SW_SHOW);
    if (again->widget) {
      again->widget->raise();
      again->widget->activateWindow();
    }
  }
  return h;
}

} // namespace

namespace detail {

bool DialogValueEdit(HWND control) { return ValueEdit(control); }

void DialogFocusMoved(HWND focused)
{
  if (!focused)
    return;
  if (IsDialogRecord(Record(focused)))
    DefaultFollowsFocus(focused, nullptr);
  else if (HWND parent = GetParent(focused))
    DefaultFollowsFocus(parent, focused);
}

HWND TakeDialogOpeningFocus(HWND dialog)
{
  const auto found = OpeningFocus().find(dialog);
  if (found == OpeningFocus().end())
    return nullptr;
  const HWND control = found->second;
  OpeningFocus().erase(found);
  return IsWindow(control) && GetParent(control) == dialog ? control : nullptr;
}

void RegisterDialogClass() { RegisterBuiltinClass("#32770", DialogClassProc, cClassKind::Dialog); }

bool IsDialogRecord(const cRecordPtr &r) { return r && r->cls && r->cls->kind == cClassKind::Dialog; }

bool DialogKey(HWND dialog, QWidget *focus, int key)
{
  // A control that asks for every key (WM_GETDLGCODE answering DLGC_WANTALLKEYS) keeps Enter and
  // Escape, as the dialog manager of Windows lets it.
  {
    HWND focused = HandleOfWidget(focus);
    if (!focused && focus && focus->parentWidget())
      focused = HandleOfWidget(focus->parentWidget());
    if (focused && focused != dialog) {
      const WPARAM vk = key == Qt::Key_Escape ? VK_ESCAPE : VK_RETURN;
      if (SendMessage(focused, WM_GETDLGCODE, vk, 0) & DLGC_WANTALLKEYS)
        return false;
    }
  }
  if (key == Qt::Key_Escape) {
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return true;
  }
  // Enter: a multi-line edit that wants it keeps it; a focused push button is pressed; otherwise
  // the default button (IDOK when there is none).
  HWND focused = HandleOfWidget(focus);
  if (!focused && focus && focus->parentWidget())
    focused = HandleOfWidget(focus->parentWidget());
  if (auto f = Record(focused)) {
    if (f->cls->kind == cClassKind::Edit && (f->style & ES_MULTILINE) && (f->style & ES_WANTRETURN))
      return false;
    if (f->cls->kind == cClassKind::Button && (f->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
      SendMessage(focused, BM_CLICK, 0, 0);
      return true;
    }
  }
  const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
  const int id = HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(def)) : IDOK;
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return true;
  }
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

} // namespace detail

LRESULT DefDlgProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  if (!r)
    return 0;
  if (DLGPROC proc = r->dlgProc) {
    r->msgResult = 0;
    const LRESULT handled = proc(h, message, wParam, lParam);
    if (handled) {
      if (ReturnsDirectly(message))
        return handled;
      auto again = Record(h);
      return again ? again->msgResult : 0;
    }
    if (!IsWindow(h))
      return 0;
  }
  switch (message) {
  case WM_CLOSE:
    SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
    return 0;
  case DM_GETDEFID:
    if (HWND b = DefaultButton(h))
      return MAKELPARAM(static_cast<WORD>(GetDlgCtrlID(b)), DC_HASDEFID);
    return 0;
  case DM_SETDEFID: {
    OwnDefault()[h] = static_cast<int>(wParam);
    HWND focused = GetFocus();
    DefaultFollowsFocus(h, focused && GetParent(focused) == h ? focused : nullptr);
    return 1;
  }
  case WM_NCDESTROY:
    OwnDefault().erase(h);
    return DefWindowProc(h, message, wParam, lParam);
  case DM_REPOSITION: {
    // Pull the dialog back onto the screen it is mostly on.
    QWidget *w = r->widget.data();
    if (w && w->isWindow()) {
      QScreen *screen = QGuiApplication::screenAt(w->geometry().center());
      if (!screen)
        screen = QGuiApplication::primaryScreen();
      if (screen) {
        const QRect area = screen->availableGeometry();
        QRect g = w->geometry();
        g.moveLeft(std::clamp(g.left(), area.left(), std::max(area.left(), area.right() - g.width())));
        g.moveTop(std::clamp(g.top(), area.top(), std::max(area.top(), area.bottom() - g.height())));
        w->setGeometry(g);
      }
    }
    return 0;
  }
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC: return 0;
  case WM_INITDIALOG: return 0;
  case WM_SETFOCUS:
    // The dialog itself was given the focus: it goes on to the first control that takes it.
    if (HWND first = FirstTabStop(h))
      DialogSetFocus(first);
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

bool EndDialog(HWND dialog, intptr_t result)
{
  auto r = Record(dialog);
  if (!r || !IsDialogRecord(r))
    return false;
  r->dialogEnded = true;
  r->dialogResult = result;
  if (r->widget)
    r->widget->hide();
  if (r->modalLoop)
    r->modalLoop->quit();
  return true;
}

HWND CreateDialogIndirectParam(const uint16_t *words, size_t count, HWND owner, DLGPROC proc, LPARAM param)
{
  return CreateDialogWindow(words, count, owner, proc, param, false);
}

intptr_t DialogBoxIndirectParam(const uint16_t *words, size_t count, HWND owner, DLGPROC proc, LPARAM param)
{
  // The owner is disabled while the dialog runs, as Windows does.
  HWND top = owner;
  while (top && (GetWindowLongPtr(top, GWL_STYLE) & WS_CHILD))
    top = GetParent(top);
  const bool reenable = top && IsWindowEnabled(top);
  // Make the dialog visible even when the template forgot WS_VISIBLE: a modal dialog is shown.
  std::vector<uint16_t> copy(words, words + count);
  if (copy.size() >= 2)
    copy[1] |= static_cast<uint16_t>(WS_VISIBLE >> 16);
  HWND h = CreateDialogWindow(copy.data(), copy.size(), owner, proc, param, true);
  if (!h)
    return -1;
  if (reenable)
    EnableWindow(top, false);
  // The record is held here: its result survives a handler that destroys the dialog itself.
  auto r = Record(h);
  if (r && !r->dialogEnded) {
    QEventLoop loop;
    r->modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    r->modalLoop = nullptr;
  }
  // A dialog destroyed without EndDialog answers 0, as Windows' dialog manager does.
  const intptr_t result = (r && r->dialogEnded) ? r->dialogResult : 0;
  if (reenable && IsWindow(top))
    EnableWindow(top, true);
  if (IsWindow(h))
    DestroyWindow(h);
  return result;
}

} // namespace mdlt::win

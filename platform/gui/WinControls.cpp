// The built-in controls: button, edit, static, combo box, list box, scroll bar and size grip,
// each a Qt widget answering its control messages and notifying its parent by WM_COMMAND
// (WM_HSCROLL / WM_VSCROLL for scroll bars).
#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinInternal.h"
#include "WinPaintInternal.h"
#include "WinQt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mdlt::win::detail {

namespace {

std::string S(const QString &s)
{
  // Plain ASCII (most names) is its own UTF-8: copied without converting.
  const QChar *chars = s.constData();
  const qsizetype size = s.size();
  if (std::all_of(chars, chars + size, [](QChar c) { return c.unicode() < 0x80; })) {
    std::string out(size_t(size), '\0');
    for (qsizetype i = 0; i < size; ++i)
      out[size_t(i)] = static_cast<char>(chars[i].unicode());
    return out;
  }
  return s.toUtf8().toStdString();
}

const char *TextParam(LPARAM l) { return l ? reinterpret_cast<const char *>(l) : ""; }

// CR LF (Windows line ends) to LF and back, for multi-line edits.
std::string ToLf(std::string_view s)
{
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
      out += s[i];
  return out;
}
std::string ToCrLf(std::string_view s)
{
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// A label shows "&&" as '&' and underlines the letter after a single '&' only with a buddy.
QString LabelText(const std::string &text, bool prefix)
{
  return QUtf8(prefix ? WithoutMnemonics(text) : text);
}

// Windows sorts list texts without regard to case.
bool LessNoCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

template <class Items> int FindItem(const Items &items, const char *text, int start, bool exact)
{
  const QString wanted = QString::fromUtf8(text);
  const int n = static_cast<int>(items.size());
  for (int k = 0; k < n; ++k) {
    const int i = (start + 1 + k) % n;
    const QString &item = items[i];
    if (exact ? item.compare(wanted, Qt::CaseInsensitive) == 0 : item.startsWith(wanted, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Focus, keys and the context menu of every control go through its window procedure first, so a
// subclass sees them; the default procedure hands them back to Qt.

// The MK_ bits of the mouse buttons held.
WPARAM MouseKeysOf(Qt::MouseButtons buttons)
{
  return (buttons & Qt::LeftButton ? MK_LBUTTON : 0) | (buttons & Qt::RightButton ? MK_RBUTTON : 0) |
         (buttons & Qt::MiddleButton ? MK_MBUTTON : 0);
}

class cControlEvents : public QObject {
public:
  bool eventFilter(QObject *obj, QEvent *e) override
  {
    HWND h = HandleOfWidget(obj);
    if (!h) {
      // The inner line edit of a combo box belongs to the combo's window.
      if (obj->parent())
        h = HandleOfWidget(obj->parent());
      if (!h)
        return false;
    }
    auto r = Record(h);
    if (!r)
      return false;
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Paint:
      // Windows asks the parent for a control's colours each time the control paints.
      if (obj == r->widget.data())
        AskControlColours(h);
      return false;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      const bool in = e->type() == QEvent::FocusIn;
      SendMessage(h, in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
      WORD code = 0;
      switch (r->cls->kind) {
      case cClassKind::Edit: code = in ? EN_SETFOCUS : EN_KILLFOCUS; break;
      case cClassKind::ComboBox: code = in ? CBN_SETFOCUS : CBN_KILLFOCUS; break;
      case cClassKind::ListBox: code = (r->style & LBS_NOTIFY) ? (in ? LBN_SETFOCUS : LBN_KILLFOCUS) : 0; break;
      case cClassKind::Button: code = in ? BN_SETFOCUS : BN_KILLFOCUS; break;
      default: break;
      }
      // Buttons tell their focus only with BS_NOTIFY, which the program does not use.
      if (code && r->cls->kind != cClassKind::Button)
        NotifyParent(r, code);
      return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto *key = static_cast<QKeyEvent *>(e);
      const int vk = VirtualKeyOf(key->key(), key->modifiers());
      if (r->proc == r->cls->proc)
        return false; // not subclassed: Qt handles it as the control's own procedure would
      if (vk) {
        r->passToNative = false;
        SendMessage(h, e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 1);
        auto again = Record(h);
        if (!(again && again->passToNative))
          return true;
      }
      // The characters the key types reach the subclass too (it may refuse them).
      if (e->type() == QEvent::KeyPress)
        for (char32_t c : key->text().toUcs4()) {
          if (c < 0x20)
            continue;
          auto again = Record(h);
          if (!again)
            return true;
          again->passToNative = false;
          SendMessage(h, WM_CHAR, static_cast<WPARAM>(c), 1);
          again = Record(h);
          if (!(again && again->passToNative))
            return true;
        }
      return false;
    }
    case QEvent::MouseMove:
    case QEvent::Leave: {
      // A subclassed button sees the mouse pass over it and leave it (hover highlights), a
      // subclassed list box the moves over its items (and beyond while a button is held); the
      // other controls route their mouse input themselves.
      if (r->cls->kind == cClassKind::ListBox && r->proc != r->cls->proc && obj != r->widget.data() &&
          e->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(e);
        const QPoint p = mouse->position().toPoint();
        r->passToNative = false;
        SendMessage(h, WM_MOUSEMOVE, MouseKeysOf(mouse->buttons()),
                    MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
        auto again = Record(h);
        return !(again && again->passToNative);
      }
      if (r->cls->kind != cClassKind::Button || r->proc == r->cls->proc || obj != r->widget.data())
        return false;
      if (e->type() == QEvent::Leave) {
        SendMessage(h, WM_MOUSELEAVE, 0, 0);
        return false;
      }
      auto *mouse = static_cast<QMouseEvent *>(e);
      const QPoint p = mouse->position().toPoint();
      r->passToNative = false;
      SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
      auto again = Record(h);
      return !(again && again->passToNative);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      // A subclassed list box sees its mouse buttons first (its items lie on the viewport); Qt's
      // implicit grab of a held button keeps moves and the release coming while the pointer is
      // outside, as the capture a subclass sets keeps them on Windows.
      if (r->cls->kind != cClassKind::ListBox || r->proc == r->cls->proc || obj == r->widget.data())
        return false;
      auto *mouse = static_cast<QMouseEvent *>(e);
      const bool down = e->type() != QEvent::MouseButtonRelease;
      UINT message = 0;
      if (mouse->button() == Qt::LeftButton)
        message = e->type() == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (mouse->button() == Qt::RightButton)
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (!message)
        return false;
      const QPoint p = mouse->position().toPoint();
      r->passToNative = false;
      SendMessage(h, message, MouseKeysOf(mouse->buttons()),
                  MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
      auto again = Record(h);
      return !(again && again->passToNative);
    }
    case QEvent::Shortcut: {
      // A button's mnemonic clicks it at once, as the dialog manager's BM_CLICK does: its state
      // has changed (and its parent been told) before the next key is handled. Qt's own answer is
      // an animated click that lands 100 ms later, after a Return typed at once has read the old
      // state. A letter shared by several controls still only moves the focus among them.
      auto *shortcut = static_cast<QShortcutEvent *>(e);
      // A label's mnemonic only moves the focus to the control after it (its buddy), as the dialog
      // manager does for a static: Qt would also click a button there, 100 ms later.
      if (auto *label = qobject_cast<QLabel *>(obj); label && r->cls->kind == cClassKind::Static) {
        QWidget *buddy = label->buddy();
        if (!buddy || shortcut->isAmbiguous() || shortcut->key() != QKeySequence::mnemonic(label->text()))
          return false;
        if (buddy->isEnabled() && buddy->focusPolicy() != Qt::NoFocus)
          buddy->setFocus(Qt::ShortcutFocusReason);
        return true;
      }
      auto *button = qobject_cast<QAbstractButton *>(obj);
      if (r->cls->kind != cClassKind::Button || !button || obj != r->widget.data() || shortcut->isAmbiguous() ||
          shortcut->key() != QKeySequence::mnemonic(button->text()))
        return false;
      if (!button->isEnabled())
        return true;
      if (button->isCheckable())
        button->setFocus(Qt::ShortcutFocusReason);
      button->click();
      return true;
    }
    case QEvent::ContextMenu: {
      auto *menu = static_cast<QContextMenuEvent *>(e);
      r->passToNative = false;
      const QPoint g = menu->globalPos();
      SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(static_cast<WORD>(g.x()), static_cast<WORD>(g.y())));
      auto again = Record(h);
      return !(again && again->passToNative);
    }
    default: return false;
    }
  }
};

cControlEvents &ControlEvents()
{
  static cControlEvents *events = new cControlEvents; // lives until the process ends
  return *events;
}

template <class W> W *As(const cRecordPtr &r) { return r && r->widget ? qobject_cast<W *>(r->widget.data()) : nullptr; }

// ---------------------------------------------------------------------------------------------
// Buttons

DWORD ButtonType(const cRecordPtr &r) { return r->style & BS_TYPEMASK; }
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD type) { return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE; }

void ShowCheck(const cRecordPtr &r)
{
  if (auto *b = As<QAbstractButton>(r)) {
    const QSignalBlocker block(b);
    if (auto *c = qobject_cast<QCheckBox *>(b))
      c->setCheckState(r->checkState == BST_CHECKED ? Qt::Checked
                       : r->checkState == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                            : Qt::Unchecked);
    else
      b->setChecked(r->checkState == BST_CHECKED);
  }
}

// The auto radio buttons of the group of `r`: from the WS_GROUP control at or before it up to the
// next WS_GROUP control.
std::vector<HWND> RadioGroup(const cRecordPtr &r)
{
  std::vector<HWND> group;
  auto p = Record(r->parent);
  if (!p)
    return group;
  const auto &siblings = p->children;
  auto it = std::find(siblings.begin(), siblings.end(), r->handle);
  if (it == siblings.end())
    return group;
  auto first = it;
  while (first != siblings.begin()) {
    auto c = Record(*first);
    if (c && (c->style & WS_GROUP))
      break;
    --first;
  }
  for (auto i = first; i != siblings.end(); ++i) {
    auto c = Record(*i);
    if (!c)
      continue;
    if (i != first && (c->style & WS_GROUP))
      break;
    if (c->cls->kind == cClassKind::Button && IsRadio(ButtonType(c)))
      group.push_back(*i);
  }
  return group;
}

void ButtonClicked(HWND h)
{
  auto r = Record(h);
  if (!r)
    return;
  const DWORD type = ButtonType(r);
  if (type == BS_AUTOCHECKBOX)
    r->checkState = r->checkState == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  else if (type == BS_AUTO3STATE)
    r->checkState = (r->checkState + 1) % 3;
  else if (type == BS_AUTORADIOBUTTON) {
    for (HWND other : RadioGroup(r))
      if (auto o = Record(other)) {
        o->checkState = other == h ? BST_CHECKED : BST_UNCHECKED;
        ShowCheck(o);
      }
  }
  // Buttons that do not check themselves show the state the program keeps.
  ShowCheck(r);
  NotifyParent(r, BN_CLICKED);
}

LRESULT ButtonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  if (!r)
    return 0;
  switch (message) {
  case WM_SETTEXT:
    r->text = TextParam(lParam);
    if (auto *g = As<QGroupBox>(r))
      g->setTitle(QUtf8(r->text));
    else if (auto *b = As<QAbstractButton>(r); b && !((r->style & BS_BITMAP) && r->image))
      b->setText(QUtf8(r->text));
    return 1;
  case WM_GETTEXT: return CopyOut(r->text, reinterpret_cast<char *>(lParam), static_cast<int>(wParam));
  case WM_GETTEXTLENGTH: return static_cast<LRESULT>(r->text.size());
  case BM_GETCHECK: return IsCheck(ButtonType(r)) || IsRadio(ButtonType(r)) ? r->checkState : 0;
  case BM_SETCHECK:
    if (IsCheck(ButtonType(r)) || IsRadio(ButtonType(r))) {
      r->checkState = static_cast<int>(wParam) & 3;
      ShowCheck(r);
    }
    return 0;
  case BM_GETSTATE: return r->checkState;
  case BM_CLICK:
    if (IsWindowEnabled(h))
      ButtonClicked(h);
    return 0;
  case BM_SETSTYLE:
    r->style = (r->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
    if (auto *b = As<QPushButton>(r))
      b->setDefault(ButtonType(r) == BS_DEFPUSHBUTTON);
    return 0;
  case BM_SETIMAGE: {
    if (wParam != IMAGE_BITMAP)
      return 0;
    const HBITMAP old = r->image;
    const HBITMAP bitmap = reinterpret_cast<HBITMAP>(lParam);
    const QImage *image = BitmapImage(bitmap);
    r->image = image ? bitmap : nullptr;
    if (auto *b = As<QAbstractButton>(r)) {
      if (image) {
        b->setIcon(QIcon(QPixmap::fromImage(*image)));
        b->setIconSize(image->size());
      } else {
        b->setIcon(QIcon());
      }
      // BS_BITMAP shows the picture instead of the text; otherwise both are shown.
      if (r->style & BS_BITMAP)
        b->setText(image ? QString() : QUtf8(r->text));
    }
    return reinterpret_cast<LRESULT>(old);
  }
  case BM_GETIMAGE: return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(r->image) : 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeButton(const cRecordPtr &r, QWidget *parent)
{
  const DWORD type = ButtonType(r);
  const HWND h = r->handle;
  if (type == BS_GROUPBOX) {
    auto *g = new QGroupBox(QUtf8(r->text), parent);
    // A group box is a frame behind its controls: clicks go through it, as on Windows.
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    return g;
  }
  QAbstractButton *b = nullptr;
  const bool leftText = r->style & BS_LEFTTEXT;
  if (type == BS_OWNERDRAW) {
    b = MakeOwnerDrawButton(h, parent);
  } else if ((r->style & BS_PUSHLIKE) && (IsCheck(type) || IsRadio(type))) {
    // A check box or radio button that looks like a push button: pressed in while checked.
    auto *p = new QPushButton(QUtf8(r->text), parent);
    p->setAutoDefault(false);
    p->setCheckable(true);
    b = p;
  } else if (IsCheck(type)) {
    auto *c = leftText ? MakeLeftTextCheckBox(QUtf8(r->text), parent) : new QCheckBox(QUtf8(r->text), parent);
    c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
    b = c;
  } else if (IsRadio(type)) {
    auto *rb = leftText ? MakeLeftTextRadioButton(QUtf8(r->text), parent) : new QRadioButton(QUtf8(r->text), parent);
    rb->setAutoExclusive(false); // groups follow WS_GROUP, handled here
    b = rb;
  } else {
    auto *p = new QPushButton(QUtf8(r->text), parent);
    p->setAutoDefault(false);
    p->setDefault(type == BS_DEFPUSHBUTTON);
    b = p;
  }
  QObject::connect(b, &QAbstractButton::clicked, b, [h] { ButtonClicked(h); });
  return b;
}

// ---------------------------------------------------------------------------------------------
// Edits

// What the user types into a one-line edit (or a combo box's edit): ES_UPPERCASE, ES_NUMBER and
// the limit of EM_LIMITTEXT / CB_LIMITTEXT. Qt validates only typing and pasting, never setText,
// so the limit applies to typing only, as on Windows: a text the program puts in is kept whole.
class cTypingValidator : public QValidator {
public:
  cTypingValidator(HWND h, QLineEdit *edit) : QValidator(edit), handle(h), accepted(edit->text())
  {
    // What the field held before the change under validation (the edit already holds the new text).
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { accepted = text; });
  }
  State validate(QString &input, int &) const override
  {
    auto r = Record(handle);
    if (!r)
      return Acceptable;
    const bool isEdit = r->cls->kind == cClassKind::Edit;
    if (isEdit && (r->style & ES_UPPERCASE))
      input = input.toUpper();
    if (isEdit && (r->style & ES_NUMBER)) {
      for (QChar c : input)
        if (c < u'0' || c > u'9')
          return Invalid;
    }
    if (r->textLimit > 0 && input.size() > r->textLimit && input.size() > accepted.size()) {
      if (isEdit)
        NotifyParent(r, EN_MAXTEXT);
      return Invalid;
    }
    return Acceptable;
  }

private:
  HWND handle;
  QString accepted;
};

void EditTextChanged(HWND h)
{
  auto r = Record(h);
  if (!r)
    return;
  if (auto *m = As<QPlainTextEdit>(r)) {
    // The limit refuses what the user types beyond it; a text the program sets is kept whole.
    const QString text = m->toPlainText();
    const QString before = m->property("mdltText").toString();
    if (r->textLimit > 0 && !m->property("mdltProgramText").toBool() && text.size() > r->textLimit &&
        text.size() > before.size()) {
      const QSignalBlocker block(m);
      const int at = std::min(static_cast<int>(m->textCursor().position() - (text.size() - before.size())),
                              static_cast<int>(before.size()));
      m->setPlainText(before);
      QTextCursor c = m->textCursor();
      c.setPosition(std::max(at, 0));
      m->setTextCursor(c);
      NotifyParent(r, EN_MAXTEXT);
      return;
    }
    m->setProperty("mdltText", text);
  }
  NotifyParent(r, EN_UPDATE);
  NotifyParent(r, EN_CHANGE);
}

// The lines a multi-line edit shows: each paragraph as it wraps at the edit's width, a blank at
// a break staying at the end of its line.
std::vector<QString> ShownLines(QPlainTextEdit *m)
{
  std::vector<QString> lines;
  const bool wrap = m->lineWrapMode() != QPlainTextEdit::NoWrap;
  const qreal width = m->viewport()->width() - 2 * m->document()->documentMargin();
  for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    if (!wrap || text.isEmpty() || width <= 0) {
      lines.push_back(text);
      continue;
    }
    QTextLayout layout(text, m->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine shown = layout.createLine(); shown.isValid(); shown = layout.createLine()) {
      shown.setLineWidth(width);
      lines.push_back(text.mid(shown.textStart(), shown.textLength()));
    }
    layout.endLayout();
  }
  if (lines.empty())
    lines.emplace_back();
  return lines;
}

std::string EditText(const cRecordPtr &r)
{
  if (auto *e = As<QLineEdit>(r))
    return S(e->text());
  if (auto *m = As<QPlainTextEdit>(r))
    return ToCrLf(S(m->toPlainText()));
  return {};
}

// A multi-line edit: Qt's plain text edit whose viewport margins make the formatting rectangle.
class cMultiLineEdit : public QPlainTextEdit {
public:
  using QPlainTextEdit::QPlainTextEdit;
  void SetMargins(int left, int top, int right, int bottom) { setViewportMargins(left, top, right, bottom); }
};

LRESULT EditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  if (!r)
    return 0;
  auto *line = As<QLineEdit>(r);
  auto *multi = As<QPlainTextEdit>(r);
  switch (message) {
  case WM_SETTEXT: {
    std::string text = TextParam(lParam);
    if (r->style & ES_UPPERCASE)
      text = S(QUtf8(text).toUpper());
    if (line)
      line->setText(QUtf8(text));
    else if (multi) {
      multi->setProperty("mdltProgramText", true);
      multi->setPlainText(QUtf8(ToLf(text)));
      multi->setProperty("mdltProgramText", false);
      multi->document()->setModified(false);
    }
    return 1;
  }
  case WM_GETTEXT: return CopyOut(EditText(r), reinterpret_cast<char *>(lParam), static_cast<int>(wParam));
  case WM_GETTEXTLENGTH: return static_cast<LRESULT>(EditText(r).size());
  case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  case EM_LIMITTEXT:
    // Typing only: the text already there (and any the program sets later) stays whole. A limit
    // of 0 is the largest one.
    r->textLimit = wParam == 0 ? (line ? 0x7FFFFFFE : 0x7FFFFFFF) : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
    return 0;
  case EM_GETLIMITTEXT: return r->textLimit > 0 ? r->textLimit : 32767; // the limit before any EM_LIMITTEXT
  case EM_SETSEL: {
    const int start = static_cast<int>(static_cast<intptr_t>(wParam));
    const int end = static_cast<int>(lParam);
    if (line) {
      const int n = static_cast<int>(line->text().size());
      if (start < 0)
        line->deselect();
      else {
        const int e = (end < 0 || end > n) ? n : end;
        const int s = std::min(start, n);
        line->setSelection(s, e - s);
      }
    } else if (multi) {
      QTextCursor c = multi->textCursor();
      const int n = static_cast<int>(multi->toPlainText().size());
      if (start < 0)
        c.clearSelection();
      else {
        c.setPosition(std::min(start, n));
        c.setPosition((end < 0 || end > n) ? n : end, QTextCursor::KeepAnchor);
      }
      multi->setTextCursor(c);
    }
    return 0;
  }
  case EM_GETSEL: {
    int s = 0, e = 0;
    if (line) {
      s = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
      e = line->hasSelectedText() ? line->selectionEnd() : s;
    } else if (multi) {
      s = multi->textCursor().selectionStart();
      e = multi->textCursor().selectionEnd();
    }
    if (wParam)
      *reinterpret_cast<DWORD *>(wParam) = static_cast<DWORD>(s);
    if (lParam)
      *reinterpret_cast<DWORD *>(lParam) = static_cast<DWORD>(e);
    return MAKELPARAM(static_cast<WORD>(s), static_cast<WORD>(e));
  }
  case EM_REPLACESEL:
    if (line)
      line->insert(QUtf8(TextParam(lParam)));
    else if (multi)
      multi->insertPlainText(QUtf8(ToLf(TextParam(lParam))));
    return 0;
  // The modified flag: set by typing, pasting and EM_REPLACESEL, cleared by WM_SETTEXT, so a
  // dialog reads back only the fields the user changed.
  case EM_GETMODIFY:
    if (line)
      return line->isModified() ? 1 : 0;
    return multi && multi->document()->isModified() ? 1 : 0;
  case EM_SETMODIFY:
    if (line)
      line->setModified(wParam != 0);
    else if (multi)
      multi->document()->setModified(wParam != 0);
    return 0;
  // The lines shown: a multi-line edit's wrapped lines, a one-line edit's text (an empty edit
  // has one line). EM_GETLINE copies line wParam into the buffer whose first WORD gives its size,
  // without a terminating zero, and answers the bytes copied (0 for no such line).
  case EM_GETLINECOUNT: return multi ? static_cast<LRESULT>(ShownLines(multi).size()) : 1;
  case EM_GETLINE: {
    auto *buffer = reinterpret_cast<char *>(lParam);
    if (!buffer)
      return 0;
    WORD size = 0;
    std::memcpy(&size, buffer, sizeof size);
    std::string text;
    if (multi) {
      const std::vector<QString> lines = ShownLines(multi);
      const size_t at = static_cast<size_t>(wParam);
      if (at >= lines.size())
        return 0;
      text = S(lines[at]);
    } else if (line) {
      text = S(line->text());
    }
    const size_t n = std::min<size_t>(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    return static_cast<LRESULT>(n);
  }
  case EM_LINEINDEX: {
    if (!multi)
      return (static_cast<intptr_t>(wParam) <= 0) ? 0 : -1;
    const QTextBlock block = static_cast<intptr_t>(wParam) < 0
                                 ? multi->textCursor().block()
                                 : multi->document()->findBlockByNumber(static_cast<int>(wParam));
    return block.isValid() ? block.position() : -1;
  }
  case EM_GETFIRSTVISIBLELINE:
    return multi ? multi->cursorForPosition(QPoint(0, 0)).blockNumber() : 0;
  case EM_LINESCROLL:
    if (!multi)
      return 0;
    multi->verticalScrollBar()->setValue(multi->verticalScrollBar()->value() + static_cast<int>(lParam));
    return 1;
  case EM_SETTABSTOPS: {
    if (!multi)
      return 0;
    const auto *stops = reinterpret_cast<const int32_t *>(lParam);
    const int units = (wParam == 0 || !stops) ? 32 : std::max(1, static_cast<int>(stops[0]));
    multi->setTabStopDistance(units * QFontMetricsF(multi->font()).averageCharWidth() / 4.0);
    return 1;
  }
  case EM_SETRECT: {
    const auto *rect = reinterpret_cast<const RECT *>(lParam);
    if (!multi)
      return 0;
    if (!rect) { // no rectangle: back to the default one, the whole client area
      multi->setProperty("mdltFormatRect", QVariant());
      if (auto *edit = dynamic_cast<cMultiLineEdit *>(multi))
        edit->SetMargins(0, 0, 0, 0);
      return 0;
    }
    const QRect client = multi->rect();
    multi->setProperty("mdltFormatRect", QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
    const int scroll = multi->verticalScrollBar()->isVisible() ? multi->verticalScrollBar()->width() : 0;
    if (auto *edit = dynamic_cast<cMultiLineEdit *>(multi))
      edit->SetMargins(std::max(0, int(rect->left)), std::max(0, int(rect->top)),
                       std::max(0, client.width() - scroll - int(rect->right)), std::max(0, client.height() - int(rect->bottom)));
    return 0;
  }
  case EM_GETRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect)
      return 0;
    QRect shown = multi ? multi->property("mdltFormatRect").toRect() : QRect();
    if (!shown.isValid() && r->widget)
      shown = r->widget->rect();
    *rect = RECT{shown.left(), shown.top(), shown.right() + 1, shown.bottom() + 1};
    return 0;
  }
  case EM_SETCUEBANNER:
    if (line)
      line->setPlaceholderText(QUtf8(TextParam(lParam)));
    else if (multi)
      multi->setPlaceholderText(QUtf8(TextParam(lParam)));
    return 1;
  case EM_CANUNDO:
    if (line)
      return line->isUndoAvailable() ? 1 : 0;
    return multi && multi->document()->isUndoAvailable() ? 1 : 0;
  case WM_UNDO:
  case EM_UNDO:
    if (line)
      line->undo();
    else if (multi)
      multi->undo();
    return 1;
  case WM_CUT:
  case WM_COPY:
  case WM_PASTE:
  case WM_CLEAR: {
    const bool readOnly = (r->style & ES_READONLY) != 0;
    if (message != WM_COPY && readOnly)
      return 0;
    if (line) {
      if (message == WM_CUT) line->cut();
      else if (message == WM_COPY) line->copy();
      else if (message == WM_PASTE) line->paste();
      else if (line->hasSelectedText()) line->del(); // the selection only, never the next character
    } else if (multi) {
      if (message == WM_CUT) multi->cut();
      else if (message == WM_COPY) multi->copy();
      else if (message == WM_PASTE) multi->paste();
      else multi->textCursor().removeSelectedText();
    }
    return 0;
  }
  case EM_SETREADONLY:
    if (wParam)
      r->style |= ES_READONLY;
    else
      r->style &= ~ES_READONLY;
    ApplyControlStyle(r);
    return 1;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

bool InDialog(const cRecordPtr &r)
{
  for (cRecordPtr up = Record(r->parent); up; up = (up->style & WS_CHILD) ? Record(up->parent) : nullptr)
    if (IsDialogRecord(up))
      return true;
  return false;
}

QWidget *MakeEdit(const cRecordPtr &r, QWidget *parent)
{
  const HWND h = r->handle;
  if (r->style & ES_MULTILINE) {
    auto *m = new cMultiLineEdit(parent);
    m->setPlainText(QUtf8(ToLf(r->text)));
    m->setProperty("mdltText", m->toPlainText());
    // Tab moves the focus in a dialog (its dialog manager takes the key); elsewhere the edit
    // types it, as a multi-line edit does in a plain window.
    m->setTabChangesFocus(InDialog(r));
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [h] { EditTextChanged(h); });
    return m;
  }
  auto *e = new QLineEdit(QUtf8(r->text), parent);
  QObject::connect(e, &QLineEdit::textChanged, e, [h] { EditTextChanged(h); });
  return e;
}

// ---------------------------------------------------------------------------------------------
// Statics

LRESULT StaticProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  if (!r)
    return 0;
  switch (message) {
  case WM_SETTEXT:
    r->text = TextParam(lParam);
    if (auto *l = As<QLabel>(r))
      l->setText(LabelText(r->text, !(r->style & SS_NOPREFIX) && !l->buddy()));
    return 1;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------------------------
// Combo boxes

int InsertSorted(QComboBox *c, const QString &text)
{
  int i = 0;
  while (i < c->count() && !LessNoCase(text, c->itemText(i)))
    ++i;
  c->insertItem(i, text);
  return i;
}

QStringList ComboItems(QComboBox *c)
{
  QStringList items;
  for (int i = 0; i < c->count(); ++i)
    items << c->itemText(i);
  return items;
}

// ---- owner-drawn combo boxes ------------------------------------------------------------------

constexpr int kComboItemHeightRole = Qt::UserRole + 7; // CBS_OWNERDRAWVARIABLE: the item's measured height

bool IsOwnerDrawnCombo(DWORD style) { return style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }

// Asks the parent of an owner-drawn combo box the height of an item (-1: the selection field);
// answers `fallback` when it gives none.
int MeasureComboItem(const cRecordPtr &r, int item, LPARAM data, int fallback)
{
  if (!r || !r->parent)
    return fallback;
  MEASUREITEMSTRUCT measure;
  measure.CtlType = ODT_COMBOBOX;
  measure.CtlID = static_cast<UINT>(r->id);
  measure.itemID = static_cast<UINT>(item);
  measure.itemHeight = static_cast<UINT>(fallback);
  measure.itemData = static_cast<uintptr_t>(data);
  SendMeasureItem(r->parent, &measure);
  return measure.itemHeight > 0 ? static_cast<int>(measure.itemHeight) : fallback;
}

// Has the parent draw one item (-1: an empty selection field) into a picture of `box`'s size,
// drawn at `box`.
void DrawComboItem(HWND h, QPainter *painter, const QRect &box, int item, UINT state, const QColor &background)
{
  auto r = Record(h);
  auto *c = As<QComboBox>(r);
  if (!r || !c || !r->parent || box.width() <= 0 || box.height() <= 0)
    return;
  HBITMAP picture = CreateCompatibleBitmap(nullptr, box.width(), box.height());
  if (QImage *image = BitmapImage(picture))
    image->fill(background);
  DRAWITEMSTRUCT draw;
  draw.CtlType = ODT_COMBOBOX;
  draw.CtlID = static_cast<UINT>(r->id);
  draw.itemID = static_cast<UINT>(item);
  draw.itemAction = ODA_DRAWENTIRE;
  draw.itemState = state | (c->isEnabled() ? 0 : ODS_DISABLED);
  draw.hwndItem = h;
  draw.rcItem = RECT{0, 0, box.width(), box.height()};
  draw.itemData = item >= 0 && item < c->count() ? static_cast<uintptr_t>(c->itemData(item).toLongLong()) : 0;
  SendDrawItem(r->parent, picture, &draw);
  if (const QImage *image = QImageOfBitmap(picture))
    painter->drawImage(box.topLeft(), *image);
  DeleteObject(picture);
}

// The items of the drop-down list, measured and drawn by the parent.
class cOwnerDrawnComboItems : public QStyledItemDelegate {
public:
  cOwnerDrawnComboItems(HWND h, int fixedHeight, QObject *parent)
      : QStyledItemDelegate(parent), handle(h), fixedHeight(fixedHeight) {}
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const QVariant measured = index.data(kComboItemHeightRole);
    return QSize(option.rect.width(), measured.isValid() ? measured.toInt() : fixedHeight);
  }
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const bool selected = option.state & QStyle::State_Selected;
    DrawComboItem(handle, painter, option.rect, index.row(),
                  (selected ? ODS_SELECTED : 0) | ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0),
                  option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
  }

private:
  HWND handle;
  int fixedHeight;
};

// The box: Qt draws the frame and the arrow, the parent the selection field.
class cOwnerDrawnCombo : public QComboBox {
public:
  cOwnerDrawnCombo(HWND h, QWidget *parent) : QComboBox(parent), handle(h) {}

  // The box is as high as the field the parent measured, with the box's own frame around it.
  QSize sizeHint() const override
  {
    QSize size = QComboBox::sizeHint();
    size.setHeight(size.height() - fontMetrics().height() + fieldHeight);
    return size;
  }
  int fieldHeight = 0;

protected:
  void paintEvent(QPaintEvent *) override
  {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (isEditable())
      return; // the edit shows the text
    // The parent draws an item of the height it measured, centred in the style's field.
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (fieldHeight > 0)
      field = QRect(field.left(), field.top() + (field.height() - fieldHeight) / 2, field.width(), fieldHeight);
    const bool focused = hasFocus();
    DrawComboItem(handle, &painter, field, currentIndex(), ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0),
                  palette().color(focused ? QPalette::Highlight : QPalette::Base));
  }

private:
  HWND handle;
};

LRESULT SetComboTabStops(const cRecordPtr &r, QComboBox *c, WPARAM count, LPARAM stops);

LRESULT ComboProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  auto *c = As<QComboBox>(r);
  if (!r || !c)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  const QSignalBlocker block(c);
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
  case LB_SETTABSTOPS: return SetComboTabStops(r, c, wParam, lParam);
  case WM_SETTEXT: {
    const QString text = QString::fromUtf8(TextParam(lParam));
    if (c->isEditable()) {
      c->setEditText(text);
      return 1;
    }
    const int i = c->findText(text, Qt::MatchFixedString);
    if (i < 0)
      return CB_ERR;
    c->setCurrentIndex(i);
    return 1;
  }
  case WM_GETTEXT: return CopyOut(S(c->currentText()), reinterpret_cast<char *>(lParam), static_cast<int>(wParam));
  case WM_GETTEXTLENGTH: return static_cast<LRESULT>(S(c->currentText()).size());
  case CB_ADDSTRING:
  case CB_INSERTSTRING: {
    // Adding items selects none of them (Qt would select the first one of an empty box).
    const bool none = c->currentIndex() < 0;
    const QString shown = c->currentText();
    const bool dataOnly = IsOwnerDrawnCombo(r->style) && !(r->style & CBS_HASSTRINGS);
    const QString text = dataOnly ? QString() : QString::fromUtf8(TextParam(lParam));
    int at = 0;
    if (dataOnly) {
      // The program's value is the item; without texts there is nothing to sort by.
      at = message == CB_INSERTSTRING && index >= 0 && index <= c->count() ? index : c->count();
      c->insertItem(at, text, QVariant::fromValue<qlonglong>(lParam));
    } else if (message == CB_INSERTSTRING) {
      at = index < 0 || index > c->count() ? c->count() : index;
      c->insertItem(at, text);
    } else if (r->style & CBS_SORT) {
      at = InsertSorted(c, text);
    } else {
      c->addItem(text);
      at = c->count() - 1;
    }
    if (none && c->currentIndex() >= 0) {
      c->setCurrentIndex(-1);
      if (c->isEditable())
        c->setEditText(shown);
    }
    if (r->style & CBS_OWNERDRAWVARIABLE)
      c->setItemData(at, MeasureComboItem(r, at, lParam, c->fontMetrics().height()), kComboItemHeightRole);
    return at;
  }
  case CB_DELETESTRING:
    if (index < 0 || index >= c->count())
      return CB_ERR;
    c->removeItem(index);
    return c->count();
  case CB_RESETCONTENT: c->clear(); return 0;
  case CB_GETCOUNT: return c->count();
  case CB_GETCURSEL: return c->currentIndex();
  case CB_SETCURSEL:
    if (index < 0 || index >= c->count()) {
      c->setCurrentIndex(-1);
      return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
  case CB_GETLBTEXT: {
    if (index < 0 || index >= c->count())
      return CB_ERR;
    // The caller's buffer must hold CB_GETLBTEXTLEN + 1 bytes, as on Windows.
    const std::string text = S(c->itemText(index));
    char *out = reinterpret_cast<char *>(lParam);
    if (!out)
      return CB_ERR;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
  }
  case CB_GETLBTEXTLEN:
    if (index < 0 || index >= c->count())
      return CB_ERR;
    return static_cast<LRESULT>(S(c->itemText(index)).size());
  case CB_SETITEMDATA:
    if (index < 0 || index >= c->count())
      return CB_ERR;
    c->setItemData(index, QVariant::fromValue<qlonglong>(lParam));
    return 0;
  case CB_GETITEMDATA:
    if (index < 0 || index >= c->count())
      return CB_ERR;
    return static_cast<LRESULT>(c->itemData(index).toLongLong());
  case CB_FINDSTRING:
  case CB_FINDSTRINGEXACT:
  case CB_SELECTSTRING: {
    const int found = FindItem(ComboItems(c), TextParam(lParam), index, message == CB_FINDSTRINGEXACT);
    if (message == CB_SELECTSTRING && found >= 0)
      c->setCurrentIndex(found);
    return found;
  }
  case CB_LIMITTEXT:
    // Typing only, as for edits (see cTypingValidator).
    if (!c->lineEdit())
      return CB_ERR;
    if (!c->lineEdit()->validator())
      c->lineEdit()->setValidator(new cTypingValidator(h, c->lineEdit()));
    r->textLimit = wParam == 0 ? 0 : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
    return 1;
  case CB_SHOWDROPDOWN:
    if (wParam)
      c->showPopup();
    else
      c->hidePopup();
    return 1;
  case CB_SETEDITSEL:
    if (c->lineEdit()) {
      const int s = GET_X_LPARAM(lParam), e = GET_Y_LPARAM(lParam);
      const int n = static_cast<int>(c->lineEdit()->text().size());
      if (s < 0)
        c->lineEdit()->deselect();
      else
        c->lineEdit()->setSelection(std::min(s, n), ((e < 0 || e > n) ? n : e) - std::min(s, n));
    }
    return 1;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeCombo(const cRecordPtr &r, QWidget *parent)
{
  const HWND h = r->handle;
  QComboBox *c = nullptr;
  if (IsOwnerDrawnCombo(r->style)) {
    auto *drawn = new cOwnerDrawnCombo(h, parent);
    c = drawn;
    const int text = c->fontMetrics().height();
    drawn->fieldHeight = MeasureComboItem(r, -1, 0, text);
    const int items = (r->style & CBS_OWNERDRAWFIXED) ? MeasureComboItem(r, 0, 0, text) : text;
    c->setItemDelegate(new cOwnerDrawnComboItems(h, items, c));
  } else {
    c = new QComboBox(parent);
  }
  const DWORD kind = r->style & 3;
  c->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(20);
  QObject::connect(c, qOverload<int>(&QComboBox::activated), c, [h] {
    if (auto rec = Record(h)) {
      NotifyParent(rec, CBN_SELENDOK);
      NotifyParent(rec, CBN_SELCHANGE);
    }
  });
  if (c->lineEdit()) {
    c->lineEdit()->installEventFilter(&ControlEvents());
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [h] {
      if (auto rec = Record(h))
        NotifyParent(rec, CBN_EDITCHANGE);
    });
  }
  return c;
}

// ---------------------------------------------------------------------------------------------
// List boxes

// A list box's items live in its own vector, answered to the view on demand: filling a list of
// thousands costs no Qt work per item, and a list filled by FillListBoxLazily asks each text of
// its source when it is first needed. Items added at the end are shown to the view together, at
// the list's next message of another kind or its next event (a paint, a layout, the mouse).
class cListBoxItems : public QAbstractListModel {
public:
  struct cItem {
    QString text;
    qlonglong data = 0;
    bool known = true; // false: the text is the source's, not asked for yet
  };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = QModelIndex()) const override
  {
    return parent.isValid() ? 0 : shown;
  }
  // QAbstractListModel's answer without its calls of rowCount and columnCount: the view asks for
  // the index of every row at each layout of the list.
  QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
  {
    return row >= 0 && row < shown && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
  }
  QVariant data(const QModelIndex &index, int role) const override
  {
    if (!index.isValid() || index.row() >= shown)
      return {};
    if (role == Qt::DisplayRole)
      return (*this)[index.row()];
    if (role == Qt::UserRole)
      return Slot(index.row()).data;
    return {};
  }

  int size() const { return count; }
  // Some texts are still the source's.
  bool Lazy() const { return bool(source); }
  const QString &operator[](int i) const
  {
    cItem &item = Slot(i);
    if (!item.known) {
      item.text = QString::fromUtf8(source(i));
      item.known = true;
    }
    return item.text;
  }
  cItem &At(int i) { return Slot(i); }
  void Reserve(size_t n) { items.reserve(n); }

  // `rows` items whose texts `text` gives when first asked for, appended without telling the
  // view yet (the list is empty).
  void AppendFromSource(int rows, std::function<std::string(int)> text)
  {
    source = std::move(text);
    items.clear();
    count = rows;
  }
  // Every text asked of the source, which is let go: the items change from here on.
  void TakeEveryText()
  {
    if (!source)
      return;
    items.reserve(size_t(count));
    for (int i = 0; i < size(); ++i)
      (*this)[i];
    source = nullptr;
  }

  // Appends without telling the view yet.
  void Append(QString text)
  {
    TakeEveryText();
    items.push_back(cItem{std::move(text), 0});
    count = int(items.size());
  }
  // Tells the view of the items appended since.
  void Show()
  {
    if (shown == size())
      return;
    beginInsertRows(QModelIndex(), shown, size() - 1);
    shown = size();
    endInsertRows();
  }
  void Insert(int at, QString text)
  {
    TakeEveryText();
    Show();
    beginInsertRows(QModelIndex(), at, at);
    items.insert(items.begin() + at, cItem{std::move(text), 0});
    count = int(items.size());
    shown = size();
    endInsertRows();
  }
  void Remove(int at)
  {
    TakeEveryText();
    Show();
    beginRemoveRows(QModelIndex(), at, at);
    items.erase(items.begin() + at);
    count = int(items.size());
    shown = size();
    endRemoveRows();
  }
  void Clear()
  {
    beginResetModel();
    items.clear();
    source = nullptr;
    count = shown = 0;
    endResetModel();
  }

private:
  // Item i (0 <= i < count): while a source gives texts, the items past those asked for are not
  // made yet (a long list filled so makes none but its first screen's).
  cItem &Slot(int i) const
  {
    if (size_t(i) >= items.size())
      items.resize(size_t(i) + 1, cItem{QString(), 0, false});
    return items[size_t(i)];
  }
  mutable std::vector<cItem> items; // the first items; all of them once there is no source
  std::function<std::string(int)> source; // the texts of the items not known yet
  int count = 0;
  int shown = 0; // the items the view knows of: the first `shown`
};

// The view of a list box: every event it or its viewport meets first shows the items appended.
class cListBoxView : public QListView {
public:
  explicit cListBoxView(QWidget *parent) : QListView(parent)
  {
    items = new cListBoxItems(this);
    setModel(items);
  }
  ~cListBoxView() override { items = nullptr; }
  cListBoxItems &Items() const { return *items; }
  QModelIndex Index(int row) const { return items->index(row, 0); }
  // The items appended made known to the view; answers it, for chaining.
  cListBoxView *Shown()
  {
    items->Show();
    return this;
  }

protected:
  bool event(QEvent *e) override
  {
    if (items)
      items->Show();
    return QListView::event(e);
  }
  bool viewportEvent(QEvent *e) override
  {
    if (items)
      items->Show();
    return QListView::viewportEvent(e);
  }

private:
  cListBoxItems *items = nullptr;
};

// The width of every column of an LBS_MULTICOLUMN list (LB_SETCOLUMNWIDTH); as Windows, 16 average
// characters until set.
constexpr const char *kColumnWidthProperty = "mdltColumnWidth";
constexpr const char *kTabStopsProperty = "mdltTabStops"; // LB_SETTABSTOPS, in dialog units
int ColumnWidth(const QListView *l)
{
  const QVariant set = l->property(kColumnWidthProperty);
  return set.isValid() ? set.toInt() : 16 * std::max(1, l->fontMetrics().averageCharWidth());
}

// The current item set: a single-selection list selects it alone, the others add it to their
// selection.
void SetCurrentRow(cListBoxView *l, int row)
{
  const auto how = l->selectionMode() == QAbstractItemView::SingleSelection ? QItemSelectionModel::ClearAndSelect
                   : l->selectionMode() == QAbstractItemView::NoSelection   ? QItemSelectionModel::NoUpdate
                                                                            : QItemSelectionModel::SelectCurrent;
  l->selectionModel()->setCurrentIndex(l->Index(row), how);
}

std::vector<int> SelectedRows(const cListBoxView *l)
{
  std::vector<int> rows;
  for (const QModelIndex &i : l->selectionModel()->selectedIndexes())
    rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

LRESULT ListProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  auto *l = r && r->widget ? dynamic_cast<cListBoxView *>(r->widget.data()) : nullptr;
  if (!r || !l)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  const QSignalBlocker block(l);
  cListBoxItems &items = l->Items();
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  const int count = items.size();
  const bool valid = index >= 0 && index < count;
  switch (message) {
  case LB_ADDSTRING: {
    QString text = QString::fromUtf8(TextParam(lParam));
    if (r->style & LBS_SORT) {
      // After the items that sort before it or equal to it.
      int at = 0;
      for (int step = count; step > 0;) {
        const int half = step / 2;
        if (!LessNoCase(text, items[at + half])) {
          at += half + 1;
          step -= half + 1;
        } else
          step = half;
      }
      if (at < count) {
        items.Insert(at, std::move(text));
        return at;
      }
    }
    items.Append(std::move(text));
    return count;
  }
  case LB_INSERTSTRING: {
    const int at = index < 0 || index > count ? count : index;
    if (at == count)
      items.Append(QString::fromUtf8(TextParam(lParam)));
    else
      items.Insert(at, QString::fromUtf8(TextParam(lParam)));
    return at;
  }
  case LB_INITSTORAGE:
    // Room for the items to come: the answer is how many the list holds without growing again.
    if (index > 0)
      items.Reserve(static_cast<size_t>(count) + static_cast<size_t>(index));
    return count + std::max(0, index);
  default: break;
  }
  l->Shown();
  switch (message) {
  case LB_DELETESTRING:
    if (!valid)
      return LB_ERR;
    items.Remove(index);
    return items.size();
  case LB_RESETCONTENT: items.Clear(); return 0;
  case LB_GETCOUNT: return count;
  case LB_GETCURSEL:
    if (l->selectionMode() != QAbstractItemView::SingleSelection)
      return l->currentIndex().isValid() ? l->currentIndex().row() : LB_ERR;
    {
      const std::vector<int> rows = SelectedRows(l);
      return rows.empty() ? LB_ERR : rows.front();
    }
  case LB_SETCURSEL:
    if (!valid) {
      l->clearSelection();
      SetCurrentRow(l, -1);
      return index == -1 ? 0 : LB_ERR;
    }
    SetCurrentRow(l, index);
    return index;
  case LB_GETSEL: return valid ? (l->selectionModel()->isSelected(l->Index(index)) ? 1 : 0) : LB_ERR;
  case LB_SETSEL: {
    const int at = static_cast<int>(lParam);
    if (count == 0 || (at != -1 && (at < 0 || at >= count)))
      return 0;
    const QItemSelection range(l->Index(at == -1 ? 0 : at), l->Index(at == -1 ? count - 1 : at));
    l->selectionModel()->select(range, wParam ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    return 0;
  }
  case LB_GETSELCOUNT: return static_cast<LRESULT>(l->selectionModel()->selectedIndexes().size());
  case LB_GETSELITEMS: {
    int *out = reinterpret_cast<int *>(lParam);
    int n = 0;
    for (int row : SelectedRows(l))
      if (n < index)
        out[n++] = row;
    return n;
  }
  case LB_GETTEXT: {
    if (!valid || !lParam)
      return LB_ERR;
    // The caller's buffer must hold LB_GETTEXTLEN + 1 bytes, as on Windows.
    const std::string text = S(items[index]);
    std::memcpy(reinterpret_cast<char *>(lParam), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
  }
  case LB_GETTEXTLEN: return valid ? static_cast<LRESULT>(S(items[index]).size()) : LB_ERR;
  case LB_SETITEMDATA:
    if (!valid)
      return LB_ERR;
    items.At(index).data = static_cast<qlonglong>(lParam);
    return 0;
  case LB_GETITEMDATA: return valid ? static_cast<LRESULT>(items.At(index).data) : LB_ERR;
  case LB_FINDSTRING:
  case LB_FINDSTRINGEXACT:
  case LB_SELECTSTRING: {
    const int found = FindItem(items, TextParam(lParam), index, message == LB_FINDSTRINGEXACT);
    if (message == LB_SELECTSTRING && found >= 0)
      SetCurrentRow(l, found);
    return found;
  }
  case LB_SETCOLUMNWIDTH:
    if (!(r->style & LBS_MULTICOLUMN))
      return LB_ERR;
    l->setProperty(kColumnWidthProperty, std::max(1, index));
    l->setSpacing(0); // lays the items out again at the new width
    return 0;
  case LB_GETITEMRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!valid || !rect)
      return LB_ERR;
    const QRect box = l->visualRect(l->Index(index)).translated(l->viewport()->pos());
    *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return 1;
  }
  case LB_GETITEMHEIGHT: {
    QStyleOptionViewItem option;
    option.initFrom(l);
    return count > 0 ? l->itemDelegate()->sizeHint(option, l->Index(0)).height() : l->fontMetrics().height();
  }
  case LB_GETTOPINDEX: return std::max(0, l->indexAt(QPoint(2, 2)).row());
  case LB_SETTABSTOPS: {
    if (!(r->style & LBS_USETABSTOPS))
      return 0;
    const auto *stops = reinterpret_cast<const int32_t *>(lParam);
    QList<int> list;
    for (WPARAM i = 0; stops && i < wParam && i < 1024; ++i)
      list << std::max(0, static_cast<int>(stops[i]));
    l->setProperty(kTabStopsProperty, QVariant::fromValue(list));
    l->viewport()->update();
    return 1;
  }
  case LB_SETTOPINDEX:
    if (!valid)
      return LB_ERR;
    l->scrollTo(l->Index(index), QAbstractItemView::PositionAtTop);
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

// The tab stops of an LBS_USETABSTOPS list (LB_SETTABSTOPS) in pixels, from its left edge: as
// Windows, none given puts one every 32 dialog units, one given puts one at every multiple of it,
// several are the stops themselves (a tab past the last one moves on by the width of a space).

int NextTabStop(const QWidget *l, int x)
{
  const double unit = std::max(1, l->fontMetrics().averageCharWidth()) / 4.0;
  const QList<int> stops = l->property(kTabStopsProperty).value<QList<int>>();
  if (stops.size() <= 1) {
    const double every = std::max(1.0, (stops.isEmpty() ? 32 : std::max(1, stops.front())) * unit);
    return static_cast<int>((std::floor(x / every) + 1) * every);
  }
  for (int stop : stops)
    if (stop * unit > x)
      return static_cast<int>(stop * unit);
  return x + l->fontMetrics().horizontalAdvance(' ');
}

// The items of an LBS_USETABSTOPS list (or of a combo box's permanent list): the text drawn in
// pieces, each tab moving to the next stop.
class cTabStopListItems : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const auto *l = qobject_cast<const QAbstractItemView *>(parent());
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!l || !text.contains('\t')) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QStyle *style = l->style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, l);
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &plain, l);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text));
    int x = 0;
    const QStringList pieces = text.split('\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (i > 0)
        x = NextTabStop(l, x);
      painter->drawText(QRect(box.left() + x, box.top(), std::max(0, box.width() - x), box.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pieces[i]);
      x += option.fontMetrics.horizontalAdvance(pieces[i]);
    }
    painter->restore();
  }
};

// LB_SETTABSTOPS for the permanent list of a CBS_SIMPLE combo box: Qt draws a combo box's list
// itself (there is no "ComboLBox" window), so the combo box takes the list's tab stops and draws
// its items with them. Combo boxes with a drop-down list refuse them.
LRESULT SetComboTabStops(const cRecordPtr &r, QComboBox *c, WPARAM count, LPARAM stops)
{
  if ((r->style & 3) != CBS_SIMPLE)
    return 0;
  QAbstractItemView *view = c->view();
  const auto *values = reinterpret_cast<const int32_t *>(stops);
  QList<int> list;
  for (WPARAM i = 0; values && i < count && i < 1024; ++i)
    list << std::max(0, static_cast<int>(values[i]));
  view->setProperty(kTabStopsProperty, QVariant::fromValue(list));
  if (!IsOwnerDrawnCombo(r->style) && !dynamic_cast<cTabStopListItems *>(c->itemDelegate()))
    c->setItemDelegate(new cTabStopListItems(view));
  view->viewport()->update();
  return 1;
}

// The items of a multi-column list that the list draws itself: each as wide as a column.
class cColumnListItems : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const auto *l = qobject_cast<const QListView *>(parent());
    return QSize(l ? ColumnWidth(l) : option.rect.width(), QStyledItemDelegate::sizeHint(option, index).height());
  }
};

// The items of an LBS_OWNERDRAWFIXED list: one height for all, asked of the parent once with
// WM_MEASUREITEM; each item drawn by the parent with WM_DRAWITEM into a picture of the item's size
// (the list's width, or a column's in a multi-column list).
class cOwnerDrawnListItems : public QStyledItemDelegate {
public:
  cOwnerDrawnListItems(HWND h, QObject *parent) : QStyledItemDelegate(parent), handle(h) {}
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const auto *l = qobject_cast<const QListView *>(parent());
    auto r = Record(handle);
    const int width = l && r && (r->style & LBS_MULTICOLUMN) ? ColumnWidth(l) : option.rect.width();
    if (height < 0) {
      // The style's height of an item, from the row the view asks about; a list filled lazily
      // gives its first row's (the view asks about its last at its first layout).
      const auto *items = dynamic_cast<const cListBoxView *>(parent());
      const bool lazy = items && items->Items().Lazy() && index.row() > 0;
      height = QStyledItemDelegate::sizeHint(option, lazy ? index.sibling(0, 0) : index).height();
      auto r = Record(handle);
      MEASUREITEMSTRUCT measure;
      measure.CtlType = ODT_LISTBOX;
      measure.CtlID = r ? static_cast<UINT>(r->id) : 0;
      measure.itemHeight = static_cast<UINT>(height);
      // As Windows, the list reads the height back whatever the parent answers.
      if (r && r->parent) {
        SendMeasureItem(r->parent, &measure);
        if (measure.itemHeight > 0)
          height = static_cast<int>(measure.itemHeight);
      }
    }
    return QSize(width, height);
  }
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    auto r = Record(handle);
    const QRect box = option.rect;
    if (!r || !r->parent || box.width() <= 0 || box.height() <= 0)
      return;
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = static_cast<UINT>(r->id);
    draw.itemID = static_cast<UINT>(index.row());
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                     ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0);
    draw.hwndItem = handle;
    draw.rcItem = RECT{0, 0, box.width(), box.height()};
    // Each item finds the picture black, as a new one.
    picture.Draw(r->parent, &draw, RGB(0, 0, 0));
    if (const QImage *image = QImageOfBitmap(picture.Picture()))
      painter->drawImage(box.topLeft(), *image);
  }

private:
  HWND handle;
  mutable int height = -1;
  mutable cItemPicture picture; // kept from item to item
};

QWidget *MakeList(const cRecordPtr &r, QWidget *parent)
{
  const HWND h = r->handle;
  auto *l = new cListBoxView(parent);
  if (r->style & LBS_MULTICOLUMN) {
    // Items fill a column from the top, then the next column to the right; the list scrolls
    // sideways.
    l->setFlow(QListView::TopToBottom);
    l->setWrapping(true);
    l->setResizeMode(QListView::Adjust);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->setItemDelegate(new cColumnListItems(l));
  }
  if ((r->style & LBS_USETABSTOPS) && !(r->style & LBS_MULTICOLUMN))
    l->setItemDelegate(new cTabStopListItems(l));
  if (r->style & LBS_OWNERDRAWFIXED) {
    l->setItemDelegate(new cOwnerDrawnListItems(h, l));
    l->setUniformItemSizes(!(r->style & LBS_MULTICOLUMN));
    if (!(r->style & LBS_MULTICOLUMN))
      l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the items are as wide as the list
  }
  l->viewport()->installEventFilter(&ControlEvents()); // the items' mouse input (subclasses)
  if (r->style & LBS_MULTIPLESEL)
    l->setSelectionMode(QAbstractItemView::MultiSelection);
  else if (r->style & LBS_EXTENDEDSEL)
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  else
    l->setSelectionMode(QAbstractItemView::SingleSelection);
  // The program's own changes (its messages block the view's signals) are not notified.
  QObject::connect(l->selectionModel(), &QItemSelectionModel::selectionChanged, l, [h, l] {
    if (auto rec = Record(h); rec && (rec->style & LBS_NOTIFY) && !l->signalsBlocked())
      NotifyParent(rec, LBN_SELCHANGE);
  });
  QObject::connect(l, &QAbstractItemView::doubleClicked, l, [h] {
    if (auto rec = Record(h); rec && (rec->style & LBS_NOTIFY))
      NotifyParent(rec, LBN_DBLCLK);
  });
  return l;
}

// ---------------------------------------------------------------------------------------------
// Scroll bars and the size grip

void ScrollNotify(HWND h, WORD code, int position)
{
  auto r = Record(h);
  if (!r || !r->parent)
    return;
  const UINT message = (r->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(r->parent, message, MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(h));
}

LRESULT ScrollBarMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  auto *s = As<QScrollBar>(r);
  if (!r || !s)
    return r ? DefWindowProc(h, message, wParam, lParam) : 0;
  const QSignalBlocker block(s);
  switch (message) {
  case SBM_SETPOS: {
    const int old = s->value();
    s->setValue(static_cast<int>(static_cast<intptr_t>(wParam)));
    return old;
  }
  case SBM_GETPOS: return s->value();
  case SBM_SETRANGE: s->setRange(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam)); return 0;
  case SBM_GETRANGE:
    if (wParam)
      *reinterpret_cast<int *>(wParam) = s->minimum();
    if (lParam)
      *reinterpret_cast<int *>(lParam) = s->maximum();
    return 0;
  case SBM_SETSCROLLINFO: {
    const auto *info = reinterpret_cast<const SCROLLINFO *>(lParam);
    if (!info)
      return 0;
    // Windows' maximum includes the page; Qt's range ends where the last page starts.
    const int page = (info->fMask & SIF_PAGE) ? static_cast<int>(info->nPage) : s->pageStep();
    if (info->fMask & SIF_PAGE)
      s->setPageStep(std::max(page, 1));
    if (info->fMask & SIF_RANGE)
      s->setRange(info->nMin, std::max(info->nMin, info->nMax - std::max(page - 1, 0)));
    if (info->fMask & SIF_POS)
      s->setValue(info->nPos);
    return s->value();
  }
  case SBM_GETSCROLLINFO: {
    auto *info = reinterpret_cast<SCROLLINFO *>(lParam);
    if (!info)
      return 0;
    info->nMin = s->minimum();
    info->nPage = static_cast<UINT>(s->pageStep());
    info->nMax = s->maximum() + std::max(s->pageStep() - 1, 0);
    info->nPos = s->value();
    info->nTrackPos = s->sliderPosition();
    return 1;
  }
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

LRESULT ScrollProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  const LRESULT answer = ScrollBarMessage(h, message, wParam, lParam);
  // The position the program gave: the only one the bar shows once the user lets go.
  if (auto *s = As<QScrollBar>(Record(h)))
    s->setProperty("mdltPosition", s->value());
  return answer;
}

QWidget *MakeScroll(const cRecordPtr &r, QWidget *parent)
{
  if (r->style & (SBS_SIZEGRIP | SBS_SIZEBOX))
    return new QSizeGrip(parent);
  const HWND h = r->handle;
  auto *s = new QScrollBar((r->style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
  // Windows moves no scroll bar by itself: the owner hears of the user's action and sets the
  // position; the thumb follows the mouse only while it is dragged.
  s->setTracking(false);
  s->setProperty("mdltPosition", 0);
  QObject::connect(s, &QScrollBar::actionTriggered, s, [h, s](int action) {
    if (WORD code = 0; ScrollCodeOfAction(action, code))
      ScrollNotify(h, code, 0);
    if (!IsWindow(h) || s->isSliderDown())
      return;
    const QSignalBlocker block(s);
    s->setSliderPosition(s->property("mdltPosition").toInt());
  });
  QObject::connect(s, &QScrollBar::sliderMoved, s, [h](int position) { ScrollNotify(h, SB_THUMBTRACK, position); });
  QObject::connect(s, &QScrollBar::sliderReleased, s, [h, s] {
    ScrollNotify(h, SB_THUMBPOSITION, s->sliderPosition());
    if (IsWindow(h))
      ScrollNotify(h, SB_ENDSCROLL, 0);
  });
  return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Control colours

namespace {

constexpr COLORREF kNoColour = 0xFFFFFFFF;

// The message a window sends to learn its colours (0: it asks none), as Windows' controls do.
UINT ColourMessage(const cRecordPtr &r)
{
  const DWORD style = r->style;
  switch (r->cls->kind) {
  case cClassKind::Dialog: return WM_CTLCOLORDLG;
  case cClassKind::Edit: return (style & (ES_READONLY | WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  case cClassKind::Static: {
    const DWORD type = style & SS_TYPEMASK;
    // The filled rectangles keep their own colour.
    return (type == SS_BLACKRECT || type == SS_GRAYRECT || type == SS_WHITERECT) ? 0 : WM_CTLCOLORSTATIC;
  }
  case cClassKind::Button: {
    const DWORD type = style & BS_TYPEMASK;
    return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW) ? WM_CTLCOLORBTN
                                                                                       : WM_CTLCOLORSTATIC;
  }
  case cClassKind::ComboBox: {
    const DWORD kind = style & 3;
    return (kind == CBS_SIMPLE || kind == CBS_DROPDOWN) ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX;
  }
  case cClassKind::ListBox: return WM_CTLCOLORLISTBOX;
  case cClassKind::ScrollBar: return WM_CTLCOLORSCROLLBAR;
  default: return 0;
  }
}

// Shows the colours in the palette: only the roles set here are the control's own, every other
// role (and every role when the parent gave no colour) follows the parent's palette.
void ShowColours(const cRecordPtr &r, COLORREF background, COLORREF text)
{
  if (background == r->shownBackground && text == r->shownText)
    return;
  r->shownBackground = background;
  r->shownText = text;
  QWidget *w = r->widget.data();
  const cClassKind kind = r->cls->kind;
  const bool field = kind == cClassKind::Edit || kind == cClassKind::ListBox || kind == cClassKind::ComboBox;
  // The roles the widget itself paints with (buttons and check boxes: Button / ButtonText). A push
  // button's face is the desktop's, as with Windows' themed buttons: only its text takes a colour.
  const bool push = kind == cClassKind::Button && ColourMessage(r) == WM_CTLCOLORBTN;
  const QPalette::ColorRole backgroundRole = field ? QPalette::Base : w->backgroundRole();
  const QPalette::ColorRole textRole = field ? QPalette::Text : w->foregroundRole();
  auto colour = [](COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  QPalette p;
  if (background != kNoColour && !push)
    p.setColor(backgroundRole, colour(background));
  if (text != kNoColour) {
    // Disabled controls keep their greyed text.
    p.setColor(QPalette::Active, textRole, colour(text));
    p.setColor(QPalette::Inactive, textRole, colour(text));
  }
  w->setPalette(p);
  // A WS_EX_TRANSPARENT window lets the siblings under it show (the dialog frames lie over their
  // fields): it never fills its background.
  if (!field && !push && kind != cClassKind::Dialog && !(r->exStyle & WS_EX_TRANSPARENT))
    w->setAutoFillBackground(background != kNoColour);
}

} // namespace

void AskControlColours(HWND h)
{
  auto r = Record(h);
  if (!r || !r->widget || r->askingColours || r->destroying)
    return;
  const UINT message = ColourMessage(r);
  if (!message)
    return;
  // Controls ask their parent; a dialog asks itself for its own background.
  const HWND to = r->cls->kind == cClassKind::Dialog ? h : ((r->style & WS_CHILD) ? r->parent : nullptr);
  auto receiver = Record(to);
  if (!receiver || receiver->destroying)
    return;
  r->askingColours = true;
  HDC dc = CreateCompatibleDC(nullptr);
  const LRESULT answer = SendMessage(to, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
  COLORREF background = kNoColour, text = kNoColour;
  // An answer of 0 is "not handled": the default colours, whatever the handler did to the context.
  if (answer) {
    if (!GetBrushColor(reinterpret_cast<HBRUSH>(answer), &background))
      background = kNoColour;
    if (!DcTextColour(dc, &text))
      text = kNoColour;
  }
  DeleteDC(dc);
  auto again = Record(h);
  if (!again || !again->widget)
    return;
  again->askingColours = false;
  ShowColours(again, background, text);
}

// ---------------------------------------------------------------------------------------------

void NotifyParent(const cRecordPtr &control, WORD code)
{
  if (!control || !control->parent || !(control->style & WS_CHILD))
    return;
  SendMessage(control->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), code),
              reinterpret_cast<LPARAM>(control->handle));
}

QWidget *CreateControlWidget(const cRecordPtr &r, QWidget *parent)
{
  QWidget *w = nullptr;
  if (r->cls->make)
    w = r->cls->make(r, parent);
  else switch (r->cls->kind) {
  case cClassKind::Button: w = MakeButton(r, parent); break;
  case cClassKind::Edit: w = MakeEdit(r, parent); break;
  case cClassKind::ComboBox: w = MakeCombo(r, parent); break;
  case cClassKind::ListBox: w = MakeList(r, parent); break;
  case cClassKind::ScrollBar: w = MakeScroll(r, parent); break;
  case cClassKind::Tooltip: w = CreateTooltipWidget(r); break;
  default:
    if ((r->style & SS_TYPEMASK) == SS_OWNERDRAW) {
      w = MakeOwnerDrawStatic(r->handle, parent);
    } else {
      auto *label = new QLabel(parent);
      // A static without SS_NOTIFY is transparent to the mouse (its hit test answers
      // HTTRANSPARENT): its buttons and moves go on to the window under it, its parent.
      if (r->cls->kind == cClassKind::Static && !(r->style & SS_NOTIFY))
        label->setTextInteractionFlags(Qt::NoTextInteraction);
      w = label;
    }
    break;
  }
  if (r->cls->kind == cClassKind::Button) {
    // Set again only where the maker gave another text (each setting tells the accessibility
    // layer, which then makes the button's interface).
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->text() != QUtf8(r->text))
      b->setText(QUtf8(r->text));
  }
  w->installEventFilter(&ControlEvents());
  return w;
}

void ApplyControlStyle(const cRecordPtr &r)
{
  QWidget *w = r->widget.data();
  if (!w)
    return;
  const DWORD style = r->style;
  const bool edge = (style & WS_BORDER) || (r->exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  w->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  if (auto *e = qobject_cast<QLineEdit *>(w)) {
    e->setFrame(edge);
    e->setReadOnly(style & ES_READONLY);
    e->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    e->setAlignment((style & ES_CENTER) ? Qt::AlignHCenter : (style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    if (!e->validator())
      e->setValidator(new cTypingValidator(r->handle, e));
    if (style & ES_UPPERCASE) {
      const QSignalBlocker block(e);
      e->setText(e->text().toUpper());
    }
  } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
    m->setReadOnly(style & ES_READONLY);
    m->setFrameShape(edge ? QFrame::StyledPanel : QFrame::NoFrame);
    m->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m->setLineWrapMode((style & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  } else if (auto *l = qobject_cast<QLabel *>(w)) {
    const DWORD type = style & SS_TYPEMASK;
    Qt::Alignment h = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    Qt::Alignment v = (style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    l->setAlignment(h | v);
    l->setWordWrap(!(style & SS_CENTERIMAGE) && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT));
    l->setFrameStyle(QFrame::NoFrame);
    if ((style & SS_SUNKEN) || (r->exStyle & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE)))
      l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    if (type == SS_ETCHEDHORZ)
      l->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    else if (type == SS_ETCHEDVERT)
      l->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    else if (type == SS_ETCHEDFRAME)
      l->setFrameStyle(QFrame::Box | QFrame::Sunken);
    else if (type == SS_BLACKRECT || type == SS_GRAYRECT || type == SS_WHITERECT) {
      l->setAutoFillBackground(true);
      QPalette p = l->palette();
      p.setColor(QPalette::Window, type == SS_BLACKRECT ? Qt::black : type == SS_GRAYRECT ? Qt::gray : Qt::white);
      l->setPalette(p);
    }
    if (r->exStyle & WS_EX_TRANSPARENT)
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setText(LabelText(r->text, !(style & SS_NOPREFIX) && !l->buddy()));
  } else if (auto *c = qobject_cast<QComboBox *>(w)) {
    // The template's height includes the dropped list; the control itself is one line high.
    const int height = c->sizeHint().height();
    if (w->height() > height)
      w->resize(w->width(), height);
  }
}

bool ScrollCodeOfAction(int action, WORD &code)
{
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; return true;
  case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; return true;
  case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; return true;
  case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; return true;
  case QAbstractSlider::SliderToMinimum: code = SB_TOP; return true;
  case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; return true;
  default: return false;
  }
}

void ScrollControlUserAction(HWND h, WORD code, int trackPosition)
{
  auto *s = As<QScrollBar>(Record(h));
  if (!s)
    return;
  switch (code) {
  case SB_THUMBTRACK:
    s->setSliderDown(true);
    s->setSliderPosition(trackPosition);
    break;
  case SB_THUMBPOSITION:
    if (!s->isSliderDown())
      s->setSliderDown(true);
    s->setSliderPosition(trackPosition);
    s->setSliderDown(false);
    break;
  case SB_LINEDOWN: s->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
  case SB_LINEUP: s->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
  case SB_PAGEDOWN: s->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
  case SB_PAGEUP: s->triggerAction(QAbstractSlider::SliderPageStepSub); break;
  case SB_TOP: s->triggerAction(QAbstractSlider::SliderToMinimum); break;
  case SB_BOTTOM: s->triggerAction(QAbstractSlider::SliderToMaximum); break;
  default: break;
  }
}

void RegisterControlClasses()
{
  RegisterBuiltinClass("BUTTON", ButtonProc, cClassKind::Button);
  RegisterBuiltinClass("EDIT", EditProc, cClassKind::Edit);
  RegisterBuiltinClass("STATIC", StaticProc, cClassKind::Static);
  RegisterBuiltinClass("COMBOBOX", ComboProc, cClassKind::ComboBox);
  RegisterBuiltinClass("LISTBOX", ListProc, cClassKind::ListBox);
  RegisterBuiltinClass("SCROLLBAR", ScrollProc, cClassKind::ScrollBar);
}

} // namespace mdlt::win::detail

namespace mdlt::win {

bool FillListBoxLazily(HWND list, int count, std::function<std::string(int)> text)
{
  auto r = detail::Record(list);
  auto *l = r && r->widget ? dynamic_cast<detail::cListBoxView *>(r->widget.data()) : nullptr;
  if (!l || (r->style & LBS_SORT) || count < 0 || !text)
    return false;
  const QSignalBlocker block(l);
  detail::cListBoxItems &items = l->Items();
  items.Clear();
  if (count > 0)
    items.AppendFromSource(count, std::move(text));
  return true;
}

} // namespace mdlt::win

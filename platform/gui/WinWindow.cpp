// Window records and handles, the generic window widget that turns Qt events into messages,
// sending and posting, texts, geometry, focus, timers and the key state.
#include "WinInternal.h"
#include "WinPaintInternal.h"
#include "WinQt.h"
#include "WinCursor.h"
#include "MessageLoop.h"
#include "WinCommCtrl.h"
#include "WinCrossThread.h"
#include "WinGdi.h"
#include "WinMenu.h"

#include "CaseFold.h"
#include "Diagnostics.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QStyleHints>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <cstring>
#include <set>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace mdlt::win {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

struct cTables {
  std::unordered_map<uintptr_t, cRecordPtr> records;
  std::vector<HWND> topLevels; // creation order
  QHash<const QObject *, HWND> widgets;
  std::vector<std::unique_ptr<cWindowClass>> classes;
  uintptr_t nextHandle = 0x10000; // never reused within a run
  HWND logicalFocus = nullptr;
  int paintDepth = 0;
  bool keyDown[256] = {};
  // The modifiers of the last keyboard or mouse event handed to the program (a modifier key's own
  // event counted after it): the state the messages being handled were sent with.
  Qt::KeyboardModifiers inputModifiers;
  bool builtinsRegistered = false;
};

cTables &Tables()
{
  static cTables tables;
  return tables;
}

// Close requests that came through the queue (a posted WM_CLOSE or WM_DESTROY, the close box),
// counted as they are delivered: a wait loop learns from it that one came while it waited.
uint64_t gQueuedCloseRequests = 0;

// A key poll is running (PollEscapeKey); the timers that fell due meanwhile.
bool gPolling = false;
std::vector<std::pair<HWND, UINT_PTR>> gHeldTimers;

void EnsureBuiltins();

// ---------------------------------------------------------------------------------------------
// The widget of a window of a registered class and of a dialog: Qt events become messages.

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton)
    keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton)
    keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton)
    keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier)
    keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier)
    keys |= MK_CONTROL;
  return keys;
}

LPARAM PointParam(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class cWinWidget : public QWidget {
public:
  cWinWidget(HWND handle, QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), handle(handle)
  {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }

protected:
  bool event(QEvent *e) override
  {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
      if (isWindow())
        SendMessage(handle, WM_ACTIVATE, e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
      // A dialog's first activation: the field it chose when it opened takes the focus, not the
      // first control Qt would give it to.
      if (e->type() == QEvent::WindowActivate && isWindow())
        if (HWND chosen = TakeDialogOpeningFocus(handle); chosen && IsWindowVisible(chosen) && IsWindowEnabled(chosen)) {
          SetFocus(chosen);
          if (DialogValueEdit(chosen))
            SendMessage(chosen, EM_SETSEL, 0, -1); // typing replaces what the field shows
        }
    }
    if (e->type() == QEvent::Show && isWindow())
      ApplyMinimumTrackSize();
    if (e->type() == QEvent::Show || e->type() == QEvent::Paint) {
      // A dialog asks itself for its background (WM_CTLCOLORDLG) before it shows and paints.
      if (IsDialogRecord(Record(handle)))
        AskControlColours(handle);
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent *e) override
  {
    // Only the copy of the backing image: the window procedure paints outside (WinPaint.h).
    cPaintScope scope;
    PaintWindowWidget(handle, this, e);
  }
  void resizeEvent(QResizeEvent *) override
  {
    auto r = Record(handle);
    if (!r || !r->created)
      return;
    LayoutNonClient(handle);
    const cClientInsets in = ClientInsetsOf(handle);
    WPARAM type = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(handle, WM_SIZE, type, PointParam(width() - in.right, height() - in.top - in.bottom));
    WindowSizeChanged(handle);
  }
  void moveEvent(QMoveEvent *) override
  {
    auto r = Record(handle);
    if (r && r->created)
      SendMessage(handle, WM_MOVE, 0,
                  PointParam(x(), y() - ((r->style & WS_CHILD) ? ClientInsetsOf(r->parent).top : 0)));
  }
  void Mouse(UINT message, QMouseEvent *e)
  {
    const QPoint p = e->position().toPoint() - QPoint(0, ClientInsetsOf(handle).top);
    SendMessage(handle, message, MouseKeys(e->buttons(), e->modifiers()), PointParam(p.x(), p.y()));
  }
  static UINT ButtonMessage(Qt::MouseButton b, UINT left, UINT right, UINT middle)
  {
    return b == Qt::LeftButton ? left : b == Qt::RightButton ? right : b == Qt::MiddleButton ? middle : 0;
  }
  void mousePressEvent(QMouseEvent *e) override
  {
    if (UINT m = ButtonMessage(e->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN))
      Mouse(m, e);
  }
  void mouseReleaseEvent(QMouseEvent *e) override
  {
    if (UINT m = ButtonMessage(e->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP))
      Mouse(m, e);
  }
  void mouseDoubleClickEvent(QMouseEvent *e) override
  {
    if (UINT m = ButtonMessage(e->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK))
      Mouse(m, e);
  }
  void mouseMoveEvent(QMouseEvent *e) override { Mouse(WM_MOUSEMOVE, e); }
  void leaveEvent(QEvent *) override { SendMessage(handle, WM_MOUSELEAVE, 0, 0); }
  void wheelEvent(QWheelEvent *e) override
  {
    // Qt turns the vertical wheel into a horizontal one while Alt is held; the window still hears
    // the wheel it turned, with its sign (Alt + wheel towards the user is a negative delta).
    const QPoint angle = e->angleDelta();
    const int delta = (e->modifiers() & Qt::AltModifier) && angle.y() == 0 ? angle.x() : angle.y();
    const QPoint g = e->globalPosition().toPoint();
    WPARAM w = MAKEWPARAM(static_cast<WORD>(MouseKeys(e->buttons(), e->modifiers())), static_cast<WORD>(delta));
    SendMessage(handle, WM_MOUSEWHEEL, w, PointParam(g.x(), g.y()));
  }
  void keyPressEvent(QKeyEvent *e) override
  {
    const int vk = VirtualKeyOf(e->key(), e->modifiers());
    const bool alt = e->modifiers() & Qt::AltModifier;
    LPARAM flags = 1 | (e->isAutoRepeat() ? (LPARAM{1} << 30) : 0);
    // TranslateMessage: the characters the key typed, pending while the key-down is handled.
    std::vector<char32_t> typed;
    for (char32_t c : e->text().toUcs4())
      if (c >= 0x20 || c == '\r' || c == '\b' || c == 0x1B || c == '\t')
        typed.push_back(c);
    detail::DeliverKeyStroke(handle, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), flags, typed);
  }
  void keyReleaseEvent(QKeyEvent *e) override
  {
    const int vk = VirtualKeyOf(e->key(), e->modifiers());
    if (vk)
      SendMessage(handle, (e->modifiers() & Qt::AltModifier) ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk),
                  LPARAM{1} | (LPARAM{3} << 30));
  }
  void dragEnterEvent(QDragEnterEvent *e) override { detail::AnswerFileDrag(handle, e); }
  void dragMoveEvent(QDragMoveEvent *e) override { detail::AnswerFileDrag(handle, e); }
  void dropEvent(QDropEvent *e) override { detail::TakeFileDrop(handle, e); }
  void focusInEvent(QFocusEvent *) override { SendMessage(handle, WM_SETFOCUS, 0, 0); }
  void focusOutEvent(QFocusEvent *) override { SendMessage(handle, WM_KILLFOCUS, 0, 0); }
  void closeEvent(QCloseEvent *e) override
  {
    // Only DestroyWindow ends a window: the close box asks, as WM_CLOSE.
    e->ignore();
    auto r = Record(handle);
    if (r && !r->destroying) {
      ++gQueuedCloseRequests;
      SendMessage(handle, WM_CLOSE, 0, 0);
    }
  }

private:
  // The smallest size a resizable top-level window answers (WM_GETMINMAXINFO, a window size) bounds
  // the widget, so that neither its size grip, nor the desktop, nor SetWindowPos makes it smaller.
  void ApplyMinimumTrackSize()
  {
    auto r = Record(handle);
    if (!r || !(r->style & WS_THICKFRAME) || (r->style & WS_CHILD))
      return;
    MINMAXINFO info;
    SendMessage(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!IsWindow(handle) || (info.ptMinTrackSize.x <= 0 && info.ptMinTrackSize.y <= 0))
      return;
    int fx, fy, cap;
    NonClientOf(r->style, fx, fy, cap);
    // A window shown smaller than that is not grown by it: it is then kept from shrinking further.
    setMinimumSize(std::clamp(info.ptMinTrackSize.x - 2 * fx, 0, width()),
                   std::clamp(info.ptMinTrackSize.y - 2 * fy - cap, 0, height()));
  }
  HWND handle;
};

// ---------------------------------------------------------------------------------------------
// Posted messages and deferred tasks travel as Qt events to one receiver.

class cPostedEvent : public QEvent {
public:
  static QEvent::Type Kind()
  {
    static const QEvent::Type kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  explicit cPostedEvent(std::function<void()> task) : QEvent(Kind()), task(std::move(task)) {}
  QEvent *clone() const override { return new cPostedEvent(task); }
  std::function<void()> task;
};

class cPostReceiver : public QObject {
public:
  bool event(QEvent *e) override
  {
    if (e->type() == cPostedEvent::Kind()) {
      auto task = std::move(static_cast<cPostedEvent *>(e)->task);
      if (task)
        task();
      return true;
    }
    return QObject::event(e);
  }
};

cPostReceiver &PostReceiver()
{
  // Lives until the process ends, on the user-interface thread even when a worker posts first.
  static cPostReceiver *receiver = [] {
    auto *r = new cPostReceiver;
    if (QCoreApplication *app = QCoreApplication::instance())
      r->moveToThread(app->thread());
    return r;
  }();
  return *receiver;
}

// ---------------------------------------------------------------------------------------------
// Key state, modal windows and the key routing of the whole program.

class cAppFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *obj, QEvent *e) override
  {
    const auto type = e->type();
    if (type == QEvent::EnterWhatsThisMode && obj == QCoreApplication::instance())
      return ContextHelpButton();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ||
        type == QEvent::MouseButtonDblClick || type == QEvent::Wheel)
      Tables().inputModifiers = static_cast<QInputEvent *>(e)->modifiers();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
      return false;
    auto *key = static_cast<QKeyEvent *>(e);
    TrackKey(key, type == QEvent::KeyPress);
    if (type != QEvent::KeyPress || !obj->isWidgetType())
      return false;
    auto *widget = static_cast<QWidget *>(obj);
    QWidget *top = widget->window();
    HWND topHandle = HandleOfWidget(top);
    if (!topHandle)
      return false;
    const int k = key->key();
    // Once per key: when the focus widget does not take F1, Qt offers the key to its parents too.
    QWidget *firstReceiver = top->focusWidget() ? top->focusWidget() : top;
    if (k == Qt::Key_F1 && !key->isAutoRepeat() && widget == firstReceiver &&
        !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
      F1Help(topHandle);
    if (topHandle == MessageLoopState().mainWindow) {
      const auto mods = key->modifiers();
      if (TranslateAcceleratorKey(VirtualKeyOf(k, mods), mods & Qt::ShiftModifier, mods & Qt::ControlModifier,
                                  mods & Qt::AltModifier))
        return true;
    }
    if (!IsDialogRecord(Record(topHandle)))
      return false;
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape)
      return DialogKey(topHandle, widget, k);
    return false;
  }

  // F1 asks for help as Windows does: WM_HELP (HELPINFO_WINDOW, the focus control and its id) to
  // the window with the focus, whose default procedure passes it on to its parent and owner. The
  // key itself still arrives as WM_KEYDOWN.
  static void F1Help(HWND top)
  {
    HWND focus = GetFocus();
    if (!IsWindow(focus))
      focus = top;
    HELPINFO info;
    info.cbSize = 40;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID(focus);
    info.hItemHandle = focus;
    info.dwContextId = 0;
    GetCursorPos(&info.MousePos);
    SendMessage(focus, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  }

  // The context-help button of a caption (the desktop reports it to the application, not to the
  // window): WM_SYSCOMMAND SC_CONTEXTHELP goes to the active window of ours that has the button,
  // and Qt's own "What's This" mode is never entered.
  static bool ContextHelpButton()
  {
    QWidget *top = QApplication::activeWindow();
    if (!HandleOfWidget(top))
      top = QApplication::activeModalWidget();
    const HWND h = HandleOfWidget(top);
    auto r = Record(h);
    if (!r || r->destroying)
      return false;
    const bool hasButton = (r->exStyle & WS_EX_CONTEXTHELP) || (IsDialogRecord(r) && (r->style & DS_CONTEXTHELP));
    if (!hasButton)
      return false;
    const QPoint at = QCursor::pos();
    SendMessage(h, WM_SYSCOMMAND, SC_CONTEXTHELP, MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
    return true;
  }

  static void TrackKey(QKeyEvent *e, bool down)
  {
    auto &t = Tables();
    t.inputModifiers = e->modifiers(); // Qt counts a modifier key's own press or release in
    const int vk = VirtualKeyOf(e->key(), e->modifiers());
    if (vk > 0 && vk < 256)
      t.keyDown[vk] = down;
    // The sides of the modifiers, from the X11 key symbol when there is one.
    switch (e->nativeVirtualKey()) {
    case 0xffe1: t.keyDown[VK_LSHIFT] = down; break;
    case 0xffe2: t.keyDown[VK_RSHIFT] = down; break;
    case 0xffe3: t.keyDown[VK_LCONTROL] = down; break;
    case 0xffe4: t.keyDown[VK_RCONTROL] = down; break;
    case 0xffe9: t.keyDown[VK_LMENU] = down; break;
    case 0xffea: t.keyDown[VK_RMENU] = down; break;
    default: break;
    }
  }
};

void EnsureAppFilter()
{
  static bool installed = false;
  if (!installed && QCoreApplication::instance()) {
    QCoreApplication::instance()->installEventFilter(new cAppFilter(QCoreApplication::instance())); // goes with it
    installed = true;
  }
}

QWidget *ParentWidgetOf(HWND parent)
{
  auto p = Record(parent);
  return p ? p->widget.data() : nullptr;
}

void RemoveFromParent(const cRecordPtr &r)
{
  auto &t = Tables();
  if (r->style & WS_CHILD) {
    if (auto p = Record(r->parent))
      std::erase(p->children, r->handle);
  } else {
    std::erase(t.topLevels, r->handle);
  }
}

void DestroyRecursive(const cRecordPtr &r)
{
  auto &t = Tables();
  if (r->destroying)
    return;
  r->destroying = true;
  detail::NoteWindowGoing(r->handle);
  // Owned top-level windows go first, as Windows destroys them with their owner.
  if (!(r->style & WS_CHILD)) {
    std::vector<HWND> owned;
    for (HWND h : t.topLevels)
      if (auto o = Record(h); o && o->parent == r->handle)
        owned.push_back(h);
    for (HWND h : owned)
      if (auto o = Record(h))
        DestroyRecursive(o);
  }
  if (r->widget && r->widget->isVisible())
    r->widget->hide();
  // A modal dialog destroyed without EndDialog (by itself, its owner or anyone) ends its loop.
  if (r->modalLoop)
    r->modalLoop->quit();
  SendMessage(r->handle, WM_DESTROY, 0, 0);
  const std::vector<HWND> children = r->children;
  for (HWND c : children)
    if (auto child = Record(c))
      DestroyRecursive(child);
  r->timers.clear();
  SendMessage(r->handle, WM_NCDESTROY, 0, 0);
  ForgetNonClient(r->handle);
  if (t.logicalFocus == r->handle)
    t.logicalFocus = nullptr;
  RemoveFromParent(r);
  if (r->widget) {
    t.widgets.remove(r->widget.data());
    QWidget *w = r->widget.data();
    r->widget.clear();
    // Not deleted now: the destroying call may run inside one of the widget's own handlers.
    if (!(r->style & WS_CHILD) || !w->parent() || !Record(r->parent) || !Record(r->parent)->destroying)
      w->deleteLater();
  }
  t.records.erase(reinterpret_cast<uintptr_t>(r->handle));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

namespace detail {

int CopyOut(const std::string &text, char *buffer, int count)
{
  if (!buffer || count <= 0)
    return 0;
  const size_t n = Utf8FitLength(text, static_cast<size_t>(count - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

std::string WithoutMnemonics(const std::string &text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

cRecordPtr Record(HWND h)
{
  if (!h)
    return nullptr;
  auto &t = Tables();
  auto it = t.records.find(reinterpret_cast<uintptr_t>(h));
  return it == t.records.end() ? nullptr : it->second;
}

HWND HandleOfWidget(const QObject *widget)
{
  if (!widget)
    return nullptr;
  return Tables().widgets.value(widget, nullptr);
}

void BindWidget(const cRecordPtr &record, QWidget *widget)
{
  record->widget = widget;
  Tables().widgets.insert(widget, record->handle);
}

const cWindowClass *FindClass(std::string_view name)
{
  EnsureBuiltins();
  for (const auto &c : Tables().classes)
    if (mdlt::EqualsAsciiNoCase(c->name, name))
      return c.get();
  return nullptr;
}

void RegisterBuiltinClass(std::string_view name, WNDPROC proc, cClassKind kind, ControlWidgetMaker make)
{
  auto c = std::make_unique<cWindowClass>();
  c->name = std::string(name);
  c->proc = proc;
  c->kind = kind;
  c->make = make;
  Tables().classes.push_back(std::move(c));
}

void NonClientOf(DWORD style, int &frameX, int &frameY, int &caption)
{
  frameX = frameY = caption = 0;
  if (style & WS_CHILD)
    return;
  if ((style & WS_CAPTION) == WS_CAPTION)
    caption = GetSystemMetrics(SM_CYCAPTION);
  if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | DS_MODALFRAME)) {
    frameX = GetSystemMetrics(SM_CXFIXEDFRAME);
    frameY = GetSystemMetrics(SM_CYFIXEDFRAME);
  }
}

int VirtualKeyOf(int k, Qt::KeyboardModifiers modifiers)
{
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (k >= Qt::Key_0 && k <= Qt::Key_9)
    return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_A && k <= Qt::Key_Z)
    return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
    return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
  case Qt::Key_Backspace: return VK_BACK;
  case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
  case Qt::Key_Clear: return VK_CLEAR;
  case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
  case Qt::Key_Shift: return VK_SHIFT;
  case Qt::Key_Control: return VK_CONTROL;
  case Qt::Key_Alt: return VK_MENU;
  case Qt::Key_Pause: return VK_PAUSE;
  case Qt::Key_CapsLock: return VK_CAPITAL;
  case Qt::Key_Escape: return VK_ESCAPE;
  case Qt::Key_Space: return VK_SPACE;
  case Qt::Key_PageUp: return VK_PRIOR;
  case Qt::Key_PageDown: return VK_NEXT;
  case Qt::Key_End: return VK_END;
  case Qt::Key_Home: return VK_HOME;
  case Qt::Key_Left: return VK_LEFT;
  case Qt::Key_Up: return VK_UP;
  case Qt::Key_Right: return VK_RIGHT;
  case Qt::Key_Down: return VK_DOWN;
  case Qt::Key_Print: return VK_SNAPSHOT;
  case Qt::Key_Insert: return VK_INSERT;
  case Qt::Key_Delete: return VK_DELETE;
  case Qt::Key_Help: return VK_HELP;
  case Qt::Key_NumLock: return VK_NUMLOCK;
  case Qt::Key_ScrollLock: return VK_SCROLL;
  case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0;
  case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
  case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
  case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
  case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
  case Qt::Key_Comma: return VK_OEM_COMMA;
  case Qt::Key_Semicolon: return VK_OEM_1;
  case Qt::Key_Equal: return VK_OEM_PLUS;
  default: return 0;
  }
}

} // namespace detail

namespace {

void EnsureBuiltins()
{
  auto &t = Tables();
  if (t.builtinsRegistered)
    return;
  t.builtinsRegistered = true;
  RegisterControlClasses();
  RegisterDialogClass();
  RegisterTooltipClass();
  RegisterCommonControlClasses();
}

} // namespace

QWidget *WidgetOfWindow(HWND h)
{
  auto r = Record(h);
  return r ? r->widget.data() : nullptr;
}

HWND WindowOfWidget(const QWidget *w) { return HandleOfWidget(w); }

// ---------------------------------------------------------------------------------------------
// Classes and creation

bool RegisterWindowClass(std::string_view name, WNDPROC proc)
{
  if (name.empty() || !proc || FindClass(name))
    return false;
  RegisterBuiltinClass(name, proc, cClassKind::Custom);
  return true;
}

bool IsWindowClassRegistered(std::string_view name) { return FindClass(name) != nullptr; }

HWND CreateWindowEx(DWORD exStyle, std::string_view className, const char *text, DWORD style, int x, int y,
                    int width, int height, HWND parent, uintptr_t menuOrId, void *param)
{
  EnsureAppFilter();
  const cWindowClass *cls = FindClass(className);
  if (!cls) {
    PlatformDiagnostic("CreateWindowEx: unknown window class \"" + std::string(className) + "\"");
    return nullptr;
  }
  if ((style & WS_CHILD) && !Record(parent)) {
    PlatformDiagnostic("CreateWindowEx: a child window needs a living parent");
    return nullptr;
  }
  auto &t = Tables();
  auto r = std::make_shared<cWindowRecord>();
  r->handle = reinterpret_cast<HWND>(t.nextHandle++);
  r->cls = cls;
  r->proc = cls->proc;
  r->style = style;
  r->exStyle = exStyle;
  r->parent = Record(parent) ? parent : nullptr;
  r->id = (style & WS_CHILD) ? menuOrId : 0;
  r->text = text ? text : "";
  t.records[reinterpret_cast<uintptr_t>(r->handle)] = r;
  detail::NoteWindowLive(r->handle);
  if (style & WS_CHILD)
    Record(parent)->children.push_back(r->handle);
  else
    t.topLevels.push_back(r->handle);

  // The widget first, so that creation handlers can use it.
  QWidget *parentWidget = ParentWidgetOf(r->parent);
  QWidget *widget = nullptr;
  if (cls->kind == cClassKind::Custom || cls->kind == cClassKind::Dialog) {
    Qt::WindowFlags flags = (style & WS_CHILD) ? Qt::Widget : Qt::Window;
    if (!(style & WS_CHILD)) {
      if (style & WS_POPUP)
        flags = Qt::Dialog;
      if (exStyle & WS_EX_TOOLWINDOW)
        flags = Qt::Tool;
      if (exStyle & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
      if (exStyle & WS_EX_CONTEXTHELP)
        flags |= Qt::WindowContextHelpButtonHint;
      if (parentWidget)
        parentWidget = parentWidget->window();
    }
    auto *w = new cWinWidget(r->handle, parentWidget, flags);
    if (cls->kind == cClassKind::Dialog)
      w->setAutoFillBackground(true);
    widget = w;
  } else {
    widget = CreateControlWidget(r, parentWidget);
  }
  BindWidget(r, widget);
  // A child made without WS_VISIBLE stays hidden until it is shown itself, as on Windows; left as
  // it is, Qt would show it with its parent (a hidden page's modeless dialog appeared with the page).
  if ((style & WS_CHILD) && !(style & WS_VISIBLE))
    widget->hide();
  // A window made while its owner is disabled is enabled all the same, as on Windows.
  widget->setEnabled(!(style & WS_DISABLED));
  if (!(style & WS_CHILD) && !r->text.empty())
    widget->setWindowTitle(QUtf8(r->text));

  // Geometry: child windows in the parent's client coordinates, others on the screen.
  if (style & WS_CHILD) {
    widget->setGeometry(x, y + ClientInsetsOf(r->parent).top, std::max(width, 0), std::max(height, 0));
  } else {
    int fx, fy, cap;
    NonClientOf(style, fx, fy, cap);
    widget->setGeometry(x + fx, y + fy + cap, std::max(width - 2 * fx, 1), std::max(height - 2 * fy - cap, 1));
  }
  if (cls->kind != cClassKind::Custom && cls->kind != cClassKind::Dialog)
    ApplyControlStyle(r);

  const HWND h = r->handle;
  // A window that is not a child takes the menu given here as its menu bar before it hears of its
  // creation, as on Windows: its WM_CREATE handler finds it with GetMenu.
  if (!(style & WS_CHILD) && menuOrId && IsMenu(reinterpret_cast<HMENU>(menuOrId)))
    SetMenu(h, reinterpret_cast<HMENU>(menuOrId));
  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hMenu = reinterpret_cast<HMENU>(menuOrId);
  cs.hwndParent = r->parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = r->text.c_str();
  cs.lpszClass = cls->name.c_str();
  cs.dwExStyle = exStyle;
  if (cls->kind != cClassKind::Dialog) {
    if (!(style & WS_CHILD)) {
      MINMAXINFO info;
      SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    }
    if (!IsWindow(h))
      return nullptr;
    if (SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
      if (auto again = Record(h))
        DestroyRecursive(again);
      return nullptr;
    }
    if (!IsWindow(h))
      return nullptr;
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      if (auto again = Record(h))
        DestroyRecursive(again);
      return nullptr;
    }
  }
  auto again = Record(h);
  if (!again)
    return nullptr;
  again->created = true;
  if (cls->kind != cClassKind::Dialog) {
    LayoutNonClient(h);
    RECT client;
    GetClientRect(h, &client);
    SendMessage(h, WM_SIZE, SIZE_RESTORED, PointParam(client.right, client.bottom));
    SendMessage(h, WM_MOVE, 0, PointParam(widget->x(), widget->y()));
    if (IsWindow(h) && (again->style & WS_VISIBLE))
      ShowWindow(h, SW_SHOW);
  }
  return IsWindow(h) ? h : nullptr;
}

bool DestroyWindow(HWND h)
{
  auto r = Record(h);
  if (!r)
    return false;
  DestroyRecursive(r);
  return true;
}

// Record's answer without taking a share of the record (asked for each script method of a View).
bool IsWindow(HWND h)
{
  if (!h)
    return false;
  const auto &records = Tables().records;
  const auto it = records.find(reinterpret_cast<uintptr_t>(h));
  return it != records.end() && it->second != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Messages

LRESULT SendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  if (!r || !r->proc)
    return 0;
  WNDPROC proc = r->proc;
  return proc(h, message, wParam, lParam);
}

bool PostMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(wParam));
    return true;
  }
  if (!IsWindow(h))
    return false;
  RunLater([h, message, wParam, lParam] {
    if (!IsWindow(h))
      return;
    // Taken from the queue: keys go through the main window's accelerators first.
    if (TranslateAcceleratorMessage(h, message, wParam, lParam))
      return;
    if (message == WM_CLOSE || message == WM_DESTROY)
      ++gQueuedCloseRequests;
    SendMessage(h, message, wParam, lParam);
  });
  return true;
}

void RunLater(std::function<void()> task)
{
  QCoreApplication::postEvent(&PostReceiver(), new cPostedEvent(std::move(task)));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { QCoreApplication::exit(exitCode); }

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  return proc ? proc(h, message, wParam, lParam) : DefWindowProc(h, message, wParam, lParam);
}

namespace {

// The font last given to each window by WM_SETFONT (handles are never reused within a run).
std::unordered_map<HWND, HFONT> &WindowFonts()
{
  static std::unordered_map<HWND, HFONT> fonts;
  return fonts;
}

} // namespace

LRESULT DefWindowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  if (!r)
    return 0;
  switch (message) {
  case WM_NCCREATE: return 1;
  case WM_CLOSE: DestroyWindow(h); return 0;
  case WM_SETTEXT: {
    r->text = lParam ? reinterpret_cast<const char *>(lParam) : "";
    if (r->widget && r->widget->isWindow())
      r->widget->setWindowTitle(QUtf8(r->text));
    return 1;
  }
  case WM_SETREDRAW:
    // As Windows, turning redraw back on repaints nothing by itself beyond what was asked meanwhile:
    // the caller invalidates (Qt repaints the whole window once updates are enabled again).
    if (r->widget)
      r->widget->setUpdatesEnabled(wParam != 0);
    return 0;
  case WM_GETTEXT: return CopyOut(r->text, reinterpret_cast<char *>(lParam), static_cast<int>(wParam));
  case WM_SETFONT: {
    QFont font;
    if (!FontOfHandle(reinterpret_cast<HFONT>(wParam), &font))
      return 0;
    WindowFonts()[h] = reinterpret_cast<HFONT>(wParam);
    if (r->widget) {
      r->widget->setFont(font);
      if (lParam)
        r->widget->update();
    }
    return 0;
  }
  case WM_GETFONT: {
    auto it = WindowFonts().find(h);
    return it == WindowFonts().end() ? 0 : reinterpret_cast<LRESULT>(it->second);
  }
  case WM_GETTEXTLENGTH: return static_cast<LRESULT>(r->text.size());
  case WM_ERASEBKGND: return ClearDc(reinterpret_cast<HDC>(wParam)) ? 1 : 0;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    if (BeginPaint(h, &ps))
      EndPaint(h, &ps);
    return 0;
  }
  case WM_SYSCHAR:
    // With Alt (context bit 29) a character opens the menu bar's item of that mnemonic.
    if (lParam & (LPARAM(1) << 29))
      MenuBarMnemonic(h, wParam);
    return 0;
  case WM_SYSCOMMAND:
    if ((wParam & 0xFFF0) == SC_CLOSE)
      SendMessage(h, WM_CLOSE, 0, 0);
    return 0;
  case WM_RBUTTONUP: {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(h, &p);
    SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), PointParam(p.x, p.y));
    return 0;
  }
  case WM_HELP:
    // On to the parent of a child window and to the owner of a top-level one (a dialog's help
    // reaches the window that opened it).
    return r->parent ? SendMessage(r->parent, message, wParam, lParam) : 0;
  case WM_CONTEXTMENU:
  case WM_MOUSEWHEEL:
    // Travel on to the parent, as Windows does.
    if ((r->style & WS_CHILD) && r->parent)
      return SendMessage(r->parent, message, wParam, lParam);
    if (message == WM_CONTEXTMENU || message == WM_MOUSEWHEEL)
      r->passToNative = true;
    return 0;
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_CHAR:
  case WM_SYSKEYDOWN:
  case WM_SYSKEYUP:
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_MOUSEMOVE:
    r->passToNative = true;
    return 0;
  default: return 0;
  }
}

LONG_PTR GetWindowLongPtr(HWND h, int index)
{
  auto r = Record(h);
  if (!r)
    return 0;
  const bool dialog = IsDialogRecord(r);
  switch (index) {
  case GWL_STYLE: return static_cast<LONG_PTR>(r->style);
  case GWL_EXSTYLE: return static_cast<LONG_PTR>(r->exStyle);
  case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(r->proc);
  case GWLP_ID: return static_cast<LONG_PTR>(r->id);
  case GWLP_USERDATA: return r->userData;
  case DWLP_MSGRESULT: return dialog ? r->msgResult : 0;
  case DWLP_DLGPROC: return dialog ? reinterpret_cast<LONG_PTR>(r->dlgProc) : 0;
  case DWLP_USER: return dialog ? r->dlgUser : 0;
  default: return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value)
{
  auto r = Record(h);
  if (!r)
    return 0;
  LONG_PTR old = GetWindowLongPtr(h, index);
  switch (index) {
  case GWL_STYLE: {
    const DWORD before = r->style;
    r->style = static_cast<DWORD>(value);
    if (r->cls->kind != cClassKind::Custom && r->cls->kind != cClassKind::Dialog)
      ApplyControlStyle(r);
    if (r->widget && ((before ^ r->style) & WS_DISABLED))
      r->widget->setEnabled(!(r->style & WS_DISABLED));
    STYLESTRUCT change{before, r->style};
    SendMessage(h, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), reinterpret_cast<LPARAM>(&change));
    break;
  }
  case GWL_EXSTYLE: r->exStyle = static_cast<DWORD>(value); break;
  case GWLP_WNDPROC:
    r->proc = value ? reinterpret_cast<WNDPROC>(value) : r->cls->proc;
    // A subclassed button is told of every move over it, held button or not.
    if (r->cls->kind == cClassKind::Button && r->widget)
      r->widget->setMouseTracking(r->proc != r->cls->proc);
    break;
  case GWLP_ID: r->id = static_cast<UINT_PTR>(value); break;
  case GWLP_USERDATA: r->userData = value; break;
  case DWLP_MSGRESULT: r->msgResult = value; break;
  case DWLP_DLGPROC: r->dlgProc = reinterpret_cast<DLGPROC>(value); break;
  case DWLP_USER: r->dlgUser = value; break;
  default: return 0;
  }
  return old;
}

// ---------------------------------------------------------------------------------------------
// Relations

HWND GetParent(HWND h)
{
  auto r = Record(h);
  return r ? r->parent : nullptr;
}

HWND GetWindow(HWND h, UINT relation)
{
  auto r = Record(h);
  if (!r)
    return nullptr;
  if (relation == GW_CHILD)
    return r->children.empty() ? nullptr : r->children.front();
  if (relation == GW_OWNER)
    return (r->style & WS_CHILD) ? nullptr : r->parent;
  const std::vector<HWND> *siblings = &Tables().topLevels;
  cRecordPtr p;
  if (r->style & WS_CHILD) {
    p = Record(r->parent);
    if (!p)
      return nullptr;
    siblings = &p->children;
  }
  auto it = std::find(siblings->begin(), siblings->end(), h);
  if (it == siblings->end())
    return nullptr;
  switch (relation) {
  case GW_HWNDFIRST: return siblings->front();
  case GW_HWNDLAST: return siblings->back();
  case GW_HWNDNEXT: return (it + 1 == siblings->end()) ? nullptr : *(it + 1);
  case GW_HWNDPREV: return it == siblings->begin() ? nullptr : *(it - 1);
  default: return nullptr;
  }
}

std::vector<HWND> GetChildWindows(HWND h, bool allDescendants)
{
  std::vector<HWND> out;
  auto r = Record(h);
  if (!r)
    return out;
  for (HWND c : r->children) {
    out.push_back(c);
    if (allDescendants) {
      auto below = GetChildWindows(c, true);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  return out;
}

std::vector<HWND> GetTopLevelWindows() { return Tables().topLevels; }

HWND GetDlgItem(HWND dialog, int id)
{
  auto r = Record(dialog);
  if (!r)
    return nullptr;
  for (HWND c : r->children)
    if (auto child = Record(c); child && static_cast<WORD>(child->id) == static_cast<WORD>(id))
      return c;
  return nullptr;
}

int GetDlgCtrlID(HWND h)
{
  auto r = Record(h);
  return r ? static_cast<int>(r->id) : 0;
}

std::string GetClassNameString(HWND h)
{
  auto r = Record(h);
  return r ? r->cls->name : std::string();
}

int GetClassName(HWND h, char *buffer, int count) { return CopyOut(GetClassNameString(h), buffer, count); }

// ---------------------------------------------------------------------------------------------
// Texts

bool SetWindowText(HWND h, const char *text)
{
  return IsWindow(h) && SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

std::string GetWindowTextString(HWND h)
{
  const LRESULT length = SendMessage(h, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0)
    return {};
  std::string out(static_cast<size_t>(length) + 1, '\0');
  const LRESULT got = SendMessage(h, WM_GETTEXT, out.size(), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
  return out;
}

int GetWindowText(HWND h, char *buffer, int count)
{
  if (!buffer || count <= 0)
    return 0;
  buffer[0] = 0;
  return static_cast<int>(SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) { return static_cast<int>(SendMessage(h, WM_GETTEXTLENGTH, 0, 0)); }

bool SetDlgItemText(HWND dialog, int id, const char *text) { return SetWindowText(GetDlgItem(dialog, id), text); }

std::string GetDlgItemTextString(HWND dialog, int id) { return GetWindowTextString(GetDlgItem(dialog, id)); }

bool SetDlgItemInt(HWND dialog, int id, UINT value, bool isSigned)
{
  const std::string text = isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
  return SetDlgItemText(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL *ok, bool isSigned)
{
  if (ok)
    *ok = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item)
    return 0;
  const std::string text = GetWindowTextString(item);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return 0;
  uint64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFull)
      return 0; // out of range: no number, as Windows answers
    ++i;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  if (i != text.size())
    return 0; // trailing characters: not a number
  if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
    return 0;
  if (ok)
    *ok = 1;
  const int64_t v = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return static_cast<UINT>(v);
}

bool CheckDlgButton(HWND dialog, int id, UINT check)
{
  HWND item = GetDlgItem(dialog, id);
  if (!item)
    return false;
  SendMessage(item, BM_SETCHECK, check, 0);
  return true;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
  return static_cast<UINT>(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

bool CheckRadioButton(HWND dialog, int first, int last, int check)
{
  for (HWND c : GetChildWindows(dialog)) {
    const int id = GetDlgCtrlID(c);
    if (id >= first && id <= last)
      SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Visibility and geometry

bool ShowWindow(HWND h, int command)
{
  auto r = Record(h);
  if (!r || !r->widget)
    return false;
  const bool wasVisible = r->widget->isVisible();
  QWidget *w = r->widget.data();
  switch (command) {
  case SW_HIDE:
    r->style &= ~WS_VISIBLE;
    w->hide();
    break;
  case SW_MAXIMIZE:
    r->style |= WS_VISIBLE;
    w->showMaximized();
    break;
  case SW_MINIMIZE:
  case SW_SHOWMINIMIZED:
    r->style |= WS_VISIBLE;
    w->showMinimized();
    break;
  default:
    r->style |= WS_VISIBLE;
    if (command == SW_RESTORE || command == SW_SHOWNORMAL)
      w->showNormal();
    else
      w->show();
    break;
  }
  return wasVisible;
}

bool IsWindowVisible(HWND h)
{
  auto r = Record(h);
  if (!r || !(r->style & WS_VISIBLE))
    return false;
  return (r->style & WS_CHILD) ? IsWindowVisible(r->parent) : true;
}

bool IsIconic(HWND h)
{
  auto r = Record(h);
  return r && r->widget && r->widget->isMinimized();
}

bool IsZoomed(HWND h)
{
  auto r = Record(h);
  return r && r->widget && r->widget->isMaximized();
}

bool EnableWindow(HWND h, bool enable)
{
  auto r = Record(h);
  if (!r)
    return false;
  const bool wasDisabled = r->style & WS_DISABLED;
  if (enable)
    r->style &= ~WS_DISABLED;
  else
    r->style |= WS_DISABLED;
  if (r->widget)
    r->widget->setEnabled(enable);
  // Qt disables the windows a widget owns with it; Windows leaves owned windows as they are (the
  // modal dialog of a disabled owner stays usable).
  if (!(r->style & WS_CHILD))
    for (HWND other : Tables().topLevels)
      if (auto o = Record(other); o && o->parent == h && o->widget && !(o->style & WS_DISABLED))
        o->widget->setEnabled(true);
  SendMessage(h, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsWindowEnabled(HWND h)
{
  auto r = Record(h);
  return r && !(r->style & WS_DISABLED);
}

bool GetClientRect(HWND h, RECT *rect)
{
  auto r = Record(h);
  if (!r || !r->widget || !rect)
    return false;
  const cClientInsets in = ClientInsetsOf(h);
  *rect = RECT{0, 0, std::max(r->widget->width() - in.right, 0), std::max(r->widget->height() - in.top - in.bottom, 0)};
  return true;
}

bool GetWindowRect(HWND h, RECT *rect)
{
  auto r = Record(h);
  if (!r || !r->widget || !rect)
    return false;
  QWidget *w = r->widget.data();
  const QPoint origin = w->isWindow() ? w->geometry().topLeft() : w->mapToGlobal(QPoint(0, 0));
  int fx, fy, cap;
  NonClientOf(r->style, fx, fy, cap);
  *rect = RECT{origin.x() - fx, origin.y() - fy - cap, origin.x() + w->width() + fx, origin.y() + w->height() + fy};
  return true;
}

bool SetWindowPos(HWND h, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
  auto r = Record(h);
  if (!r || !r->widget)
    return false;
  QWidget *w = r->widget.data();
  int fx, fy, cap;
  NonClientOf(r->style, fx, fy, cap);
  QRect g = w->geometry();
  if (!(flags & SWP_NOMOVE)) {
    if (w->isWindow())
      g.moveTopLeft(QPoint(x + fx, y + fy + cap));
    else
      g.moveTopLeft(QPoint(x, y + ClientInsetsOf(r->parent).top));
  }
  if (!(flags & SWP_NOSIZE))
    g.setSize(QSize(std::max(width - 2 * fx, 0), std::max(height - 2 * fy - cap, 0)));
  if (g != w->geometry())
    w->setGeometry(g);
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_BOTTOM)
      w->lower();
    else if (insertAfter == HWND_TOP)
      w->raise();
  }
  if (flags & SWP_SHOWWINDOW)
    ShowWindow(h, SW_SHOW);
  if (flags & SWP_HIDEWINDOW)
    ShowWindow(h, SW_HIDE);
  return true;
}

bool MoveWindow(HWND h, int x, int y, int width, int height, bool)
{
  return SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ClientToScreen(HWND h, POINT *point)
{
  auto r = Record(h);
  if (!r || !r->widget || !point)
    return false;
  const QPoint g = r->widget->mapToGlobal(QPoint(point->x, point->y + ClientInsetsOf(h).top));
  *point = POINT{g.x(), g.y()};
  return true;
}

bool ScreenToClient(HWND h, POINT *point)
{
  auto r = Record(h);
  if (!r || !r->widget || !point)
    return false;
  const QPoint c = r->widget->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{c.x(), c.y() - ClientInsetsOf(h).top};
  return true;
}

int MapWindowPoints(HWND from, HWND to, POINT *points, int count)
{
  for (int i = 0; i < count; ++i) {
    if (from)
      ClientToScreen(from, &points[i]);
    if (to)
      ScreenToClient(to, &points[i]);
  }
  return count;
}

bool GetCursorPos(POINT *point)
{
  if (!point)
    return false;
  const QPoint p = QCursor::pos();
  *point = POINT{p.x(), p.y()};
  return true;
}

HWND WindowFromPoint(POINT p)
{
  QWidget *w = QApplication::widgetAt(QPoint(p.x, p.y));
  while (w && !HandleOfWidget(w))
    w = w->parentWidget();
  return w ? HandleOfWidget(w) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Focus

HWND SetFocus(HWND h)
{
  HWND previous = GetFocus();
  auto r = Record(h);
  if (!r || !r->widget)
    return previous;
  Tables().logicalFocus = h;
  if (IsDialogRecord(r)) {
    // As on Windows, the dialog hears of the focus at once and its default procedure passes it
    // on to its first control that takes it (an edit with its text selected). Qt would give it
    // to the dialog only once shown, and then Qt's own choice of a child would win.
    SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    if (Tables().logicalFocus != h)
      return previous; // passed on to a control

  }
  QWidget *w = r->widget.data();
  if (auto *proxy = w->focusProxy())
    w = proxy;
  w->setFocus(Qt::OtherFocusReason);
  DialogFocusMoved(h);
  return previous;
}

namespace detail {

HWND LogicalFocus()
{
  const HWND h = Tables().logicalFocus;
  return IsWindow(h) ? h : nullptr;
}

} // namespace detail

HWND GetFocus()
{
  if (QWidget *w = QApplication::focusWidget()) {
    for (QWidget *p = w; p; p = p->parentWidget())
      if (HWND h = HandleOfWidget(p))
        return h;
  }
  HWND logical = Tables().logicalFocus;
  return IsWindow(logical) ? logical : nullptr;
}

HWND GetActiveWindow()
{
  if (QWidget *w = QApplication::activeWindow())
    return HandleOfWidget(w);
  return nullptr;
}

bool SetActiveWindow(HWND h)
{
  auto r = Record(h);
  if (!r || !r->widget)
    return false;
  r->widget->window()->activateWindow();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT milliseconds)
{
  auto r = Record(h);
  if (!r)
    return 0;
  auto &slot = r->timers[id];
  if (!slot) {
    slot = std::make_unique<QTimer>();
    QObject::connect(slot.get(), &QTimer::timeout, [h, id] {
      if (gPolling) { // not inside a key poll: after it
        if (std::find(gHeldTimers.begin(), gHeldTimers.end(), std::make_pair(h, id)) == gHeldTimers.end())
          gHeldTimers.emplace_back(h, id);
        return;
      }
      SendMessage(h, WM_TIMER, id, 0);
    });
  }
  slot->start(static_cast<int>(std::max<UINT>(milliseconds, 1)));
  return id;
}

bool KillTimer(HWND h, UINT_PTR id)
{
  auto r = Record(h);
  if (!r)
    return false;
  return r->timers.erase(id) > 0;
}

// ---------------------------------------------------------------------------------------------
// System values

int GetSystemMetrics(int index)
{
  QScreen *screen = QGuiApplication::primaryScreen();
  switch (index) {
  case SM_CXSCREEN: return screen ? screen->geometry().width() : 1024;
  case SM_CYSCREEN: return screen ? screen->geometry().height() : 768;
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
  case SM_CYVSCROLL:
  case SM_CXHSCROLL: return 17;
  case SM_CYCAPTION: return 23;
  case SM_CXBORDER:
  case SM_CYBORDER: return 1;
  case SM_CXFIXEDFRAME:
  case SM_CYFIXEDFRAME: return 3;
  case SM_CXMINTRACK: return 136;
  case SM_CYMINTRACK: return 39;
  case SM_CXDRAG:
  case SM_CYDRAG: return QApplication::startDragDistance();
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK: return 4; // the rectangle in which a second click counts as a double click
  case SM_CXMENUCHECK: return 15;
  case SM_CXSMICON:
  case SM_CYSMICON: return 16; // the small icons of captions, menus and status bars
  default: return 0;
  }
}

int16_t GetKeyState(int vk)
{
  if (vk <= 0 || vk >= 256)
    return 0;
  const auto &t = Tables();
  bool down = t.keyDown[vk];
  // The modifiers as of the input delivered so far (the message being handled), never the keys
  // held at this instant: a key pressed since is seen with the message it comes with.
  const Qt::KeyboardModifiers mods = t.inputModifiers;
  switch (vk) {
  case VK_SHIFT: down = down || t.keyDown[VK_LSHIFT] || t.keyDown[VK_RSHIFT] || (mods & Qt::ShiftModifier); break;
  case VK_CONTROL:
    down = down || t.keyDown[VK_LCONTROL] || t.keyDown[VK_RCONTROL] || (mods & Qt::ControlModifier);
    break;
  case VK_MENU: down = down || t.keyDown[VK_LMENU] || t.keyDown[VK_RMENU] || (mods & Qt::AltModifier); break;
  case VK_LBUTTON:
    down = down || (QGuiApplication::instance() && (QGuiApplication::mouseButtons() & Qt::LeftButton));
    break;
  case VK_RBUTTON:
    down = down || (QGuiApplication::instance() && (QGuiApplication::mouseButtons() & Qt::RightButton));
    break;
  default: break;
  }
  return down ? static_cast<int16_t>(0x8000) : 0;
}

void SetKeyDown(int vk, bool down)
{
  if (vk > 0 && vk < 256)
    Tables().keyDown[vk] = down;
}

bool SystemParametersInfo(UINT action, UINT, void *value, UINT)
{
  if (action == SPI_GETNONCLIENTMETRICS && value && qApp) {
    auto *metrics = static_cast<NONCLIENTMETRICS *>(value);
    if (metrics->cbSize < sizeof(NONCLIENTMETRICS))
      return false;
    metrics->lfMenuFont = LogFontOf(QApplication::font("QMenu"));
    metrics->lfStatusFont = LogFontOf(QApplication::font("QStatusBar"));
    metrics->lfMessageFont = LogFontOf(QApplication::font("QMessageBox"));
    return true;
  }
  if (action != SPI_GETKEYBOARDSPEED || !value || !qGuiApp)
    return false;
  const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
  if (rate <= 0)
    return false;
  *static_cast<int *>(value) = std::clamp(static_cast<int>(std::lround((rate - 2.5) * 31.0 / 27.5)), 0, 31);
  return true;
}

void MessageBeep(UINT)
{
  // Without a user interface (batch runs, tests of lower layers) there is nothing to sound.
  if (QApplication::instance())
    QApplication::beep();
  else
    PlatformDiagnostic("beep");
}

namespace {

bool IsInputEvent(QEvent::Type type)
{
  switch (type) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::Wheel:
  case QEvent::ContextMenu:
  case QEvent::TabletPress:
  case QEvent::TabletRelease:
  case QEvent::TabletMove:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd: return true;
  default: return false;
  }
}

// A look at the pending input: what the poll takes away is lost (as the messages PeekMessage
// removes) and everything else that comes meanwhile — posted messages, paint passes, other input —
// is held and queued again afterwards in its order, so nothing is dispatched inside the poll.
class cPollFilter : public QObject {
public:
  bool Hold(QObject *obj, QEvent *e)
  {
    held.emplace_back(QPointer<QObject>(obj), std::unique_ptr<QEvent>(e->clone()));
    return true;
  }
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};

// Runs the event loop once through the filter, then queues what it held again (timers too).
bool Poll(cPollFilter &filter)
{
  if (!QCoreApplication::instance() || gPolling)
    return false;
  gPolling = true;
  QCoreApplication::instance()->installEventFilter(&filter);
  QCoreApplication::processEvents();
  QCoreApplication::instance()->removeEventFilter(&filter);
  gPolling = false;
  // Queued again ahead of what came later, in their order.
  for (auto &[receiver, event] : filter.held)
    if (receiver)
      QCoreApplication::postEvent(receiver.data(), event.release(), Qt::HighEventPriority);
  for (const auto &timer : std::exchange(gHeldTimers, {}))
    RunLater([h = timer.first, id = timer.second] {
      auto r = Record(h);
      if (r && r->timers.count(id))
        SendMessage(h, WM_TIMER, id, 0);
    });
  return true;
}

// The keys before an Escape press are taken away, the Escape press ends the search; later keys
// and everything else are held.
class cEscapeFilter : public cPollFilter {
public:
  bool eventFilter(QObject *obj, QEvent *e) override
  {
    const QEvent::Type type = e->type();
    if (type == cPostedEvent::Kind() || type == PaintPassEventType() || IsInputEvent(type))
      return Hold(obj, e);
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
      return false;
    if (seen)
      return Hold(obj, e);
    if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
      seen = true;
    return true;
  }
  bool seen = false;
};

// The mouse input is taken away; everything else is held.
class cMouseFilter : public cPollFilter {
public:
  bool eventFilter(QObject *obj, QEvent *e) override
  {
    const QEvent::Type type = e->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove || type == QEvent::Wheel) {
      ++removed;
      return true;
    }
    if (type == cPostedEvent::Kind() || type == PaintPassEventType() || IsInputEvent(type) ||
        type == QEvent::KeyPress || type == QEvent::KeyRelease)
      return Hold(obj, e);
    return false;
  }
  int removed = 0;
};

// The paint passes and the window system's own events go through; posted messages (commands,
// requests), input, close requests and the socket activity of the remote requests are held.
class cPaintOnlyFilter : public cPollFilter {
public:
  bool eventFilter(QObject *obj, QEvent *e) override
  {
    const QEvent::Type type = e->type();
    if (type == cPostedEvent::Kind() || IsInputEvent(type) || type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride || type == QEvent::Shortcut || type == QEvent::Close ||
        type == QEvent::SockAct || type == QEvent::SockClose)
      return Hold(obj, e);
    return false;
  }
};

} // namespace

bool DispatchPaintingOnly()
{
  cPaintOnlyFilter filter;
  return Poll(filter);
}

bool PollEscapeKey()
{
  cEscapeFilter filter;
  return Poll(filter) && filter.seen;
}

int RemovePendingMouseInput()
{
  cMouseFilter filter;
  return Poll(filter) ? filter.removed : 0;
}

namespace {

// Takes the Escape presses away (they only cancel the wait) and lets everything else through.
class cWaitEscapeFilter : public QObject {
public:
  bool eventFilter(QObject *, QEvent *e) override
  {
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->key() != Qt::Key_Escape)
      return false;
    escaped = true;
    return true;
  }
  bool escaped = false;
};

} // namespace

bool WaitHandlingMessages(int limitMs)
{
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return false;
  cWaitEscapeFilter filter;
  app->installEventFilter(&filter);
  const uint64_t closesBefore = gQueuedCloseRequests;
  auto cancelled = [&] { return filter.escaped || gQueuedCloseRequests != closesBefore; };
  QElapsedTimer clock;
  clock.start();
  // Wakes the wait below when the limit passes; nothing polls meanwhile.
  QTimer wake;
  wake.setTimerType(Qt::PreciseTimer);
  wake.setSingleShot(true);
  // What is queued already is handled first, whatever the limit.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (!cancelled()) {
    const int64_t left = limitMs - clock.elapsed();
    if (left < 0)
      break;
    if (!wake.isActive())
      wake.start(static_cast<int>(left + 1));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  app->removeEventFilter(&filter);
  return cancelled();
}

void PushWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void PopWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

namespace {
constexpr const char *kCursorIdProperty = "mdltCursorId";

Qt::CursorShape CursorShapeOf(int id)
{
  switch (id) {
  case IDC_IBEAM: return Qt::IBeamCursor;
  case IDC_WAIT: return Qt::WaitCursor;
  case IDC_CROSS: return Qt::CrossCursor;
  case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
  case IDC_SIZENESW: return Qt::SizeBDiagCursor;
  case IDC_SIZEWE: return Qt::SizeHorCursor;
  case IDC_SIZENS: return Qt::SizeVerCursor;
  case IDC_SIZEALL: return Qt::SizeAllCursor;
  case IDC_NO: return Qt::ForbiddenCursor;
  case IDC_HAND: return Qt::PointingHandCursor;
  default: return Qt::ArrowCursor;
  }
}
} // namespace

void SetWindowCursorShape(HWND h, int cursorId)
{
  QWidget *widget = WidgetOfWindow(h);
  if (!widget || widget->property(kCursorIdProperty).toInt() == cursorId)
    return;
  widget->setProperty(kCursorIdProperty, cursorId);
  // An OpenGL surface inside the window takes the widget's pointer as the pointer moves over it.
  if (cursorId == 0)
    widget->unsetCursor();
  else
    widget->setCursor(QCursor(CursorShapeOf(cursorId)));
}

int WindowCursorShape(HWND h)
{
  QWidget *widget = WidgetOfWindow(h);
  return widget ? widget->property(kCursorIdProperty).toInt() : 0;
}

namespace {
// The names of one drop, alive until DragFinish.
struct cDrop {
  std::vector<std::string> files;
};
std::set<cDrop *> &LiveDrops()
{
  static std::set<cDrop *> drops;
  return drops;
}
cDrop *DropOf(HDROP h)
{
  auto *drop = reinterpret_cast<cDrop *>(h);
  return LiveDrops().count(drop) ? drop : nullptr;
}
} // namespace

void DragAcceptFiles(HWND h, bool accept)
{
  auto r = Record(h);
  if (!r)
    return;
  r->exStyle = accept ? (r->exStyle | WS_EX_ACCEPTFILES) : (r->exStyle & ~WS_EX_ACCEPTFILES);
  if (r->widget)
    r->widget->setAcceptDrops(accept);
}

UINT DragQueryFile(HDROP h, UINT index, char *buffer, UINT count)
{
  cDrop *drop = DropOf(h);
  if (!drop)
    return 0;
  if (index == 0xFFFFFFFFu)
    return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size())
    return 0;
  const std::string &name = drop->files[index];
  if (!buffer)
    return static_cast<UINT>(name.size());
  if (count == 0)
    return 0;
  const size_t n = std::min<size_t>(name.size(), count - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

void DragFinish(HDROP h)
{
  cDrop *drop = DropOf(h);
  if (!drop)
    return;
  LiveDrops().erase(drop);
  delete drop;
}

namespace {
// The nearest window up the parents that accepts files; null when none does.
HWND FileDropTarget(HWND h)
{
  HWND target = h;
  while (target && !(GetWindowLongPtr(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
    target = (GetWindowLongPtr(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
  return target;
}
} // namespace

namespace detail {
void AnswerFileDrag(HWND h, QDragMoveEvent *e)
{
  if (e->mimeData()->hasUrls() && FileDropTarget(h))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TakeFileDrop(HWND h, QDropEvent *e)
{
  std::vector<std::string> paths;
  for (const QUrl &url : e->mimeData()->urls())
    if (url.isLocalFile())
      paths.push_back(url.toLocalFile().toStdString());
  if (DropFiles(h, paths))
    e->acceptProposedAction();
  else
    e->ignore();
}
} // namespace detail

bool DropFiles(HWND h, const std::vector<std::string> &paths)
{
  // The drop goes to the nearest window up the parents that accepts files.
  HWND target = FileDropTarget(h);
  if (!target || paths.empty())
    return false;
  auto *drop = new cDrop{paths};
  LiveDrops().insert(drop);
  HDROP handle = reinterpret_cast<HDROP>(drop);
  if (!PostMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0)) {
    DragFinish(handle);
    return false;
  }
  return true;
}

bool SaveWindowImage(HWND h, const std::string &pngPath)
{
  auto r = Record(h);
  if (!r || !r->widget)
    return false;
  return r->widget->grab().save(QString::fromStdString(pngPath), "PNG");
}

int PaintDepth() { return Tables().paintDepth; }

cPaintScope::cPaintScope() { ++Tables().paintDepth; }

cPaintScope::~cPaintScope() { --Tables().paintDepth; }

} // namespace mdlt::win

// The services dialogs lean on, seen from Qt's side: the caption's context-help button, control
// colours asked with WM_CTLCOLOR* and shown in the palette, tooltips, and bitmaps on buttons.
#include "DialogTemplate.h"
#include "ResourceCatalogue.h"
#include "WinGdi.h"
#include "WinQt.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolTip>
#include <QWhatsThis>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using namespace mdlt::win;

QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A key pressed and released on the control, as the user's keyboard gives it.
void SendKey(HWND control, int key, const char *text)
{
  QWidget *w = WidgetOfWindow(control);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &release);
}

// ---------------------------------------------------------------------------------------------
// A dialog whose procedure records what it is sent and answers the colours it is told to.

struct cProbe {
  std::vector<WPARAM> sysCommands;
  std::map<UINT, HBRUSH> brushes;         // WM_CTLCOLOR* answers
  std::map<UINT, COLORREF> textColours;   // set on the context when answering
  std::vector<std::pair<UINT, HWND>> colourQuestions;
  std::string tipText;                    // the answer to TTN_GETDISPINFO
  int tipRequests = 0;
};
cProbe gProbe;

LRESULT ProbeProc(HWND, UINT m, WPARAM w, LPARAM l)
{
  switch (m) {
  case WM_SYSCOMMAND: gProbe.sysCommands.push_back(w); return 1;
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC: {
    gProbe.colourQuestions.emplace_back(m, reinterpret_cast<HWND>(l));
    if (auto t = gProbe.textColours.find(m); t != gProbe.textColours.end())
      SetTextColor(reinterpret_cast<HDC>(w), t->second);
    auto b = gProbe.brushes.find(m);
    return b == gProbe.brushes.end() ? 0 : reinterpret_cast<LRESULT>(b->second);
  }
  case WM_NOTIFY: {
    auto *info = reinterpret_cast<NMTTDISPINFO *>(l);
    if (info->hdr.code != TTN_GETDISPINFO)
      return 0;
    ++gProbe.tipRequests;
    std::strncpy(info->szText, gProbe.tipText.c_str(), sizeof info->szText - 1);
    info->lpszText = info->szText;
    return 1;
  }
  default: return 0;
  }
}

class WinDialogServices : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override { gProbe = cProbe{}; }
  void TearDown() override
  {
    if (IsWindow(dialog))
      DestroyWindow(dialog);
    ProcessEvents();
  }
  // A modeless dialog with a static (10), an edit (11), a list box (12) and a push button (13).
  HWND MakeDialog(DWORD extraStyle)
  {
    cDialogTemplateWriter t;
    t.Begin(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | extraStyle, 0, "Sonde", 0, 0, 200, 90, 8);
    t.AddItem(0, 0, "&Libellé", ATOM_STATIC, {}, 8, 8, 80, 10, 10);
    t.AddItem(WS_BORDER | WS_TABSTOP, 0, "texte", ATOM_EDIT, {}, 8, 20, 80, 12, 11);
    t.AddItem(WS_BORDER, 0, nullptr, ATOM_LISTBOX, {}, 100, 8, 80, 40, 12);
    t.AddItem(WS_TABSTOP, 0, "Bouton", ATOM_BUTTON, {}, 8, 40, 60, 14, 13);
    dialog = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &ProbeProc, 0);
    ProcessEvents();
    return dialog;
  }
  QWidget *Widget(int id) { return WidgetOfWindow(GetDlgItem(dialog, id)); }
  HWND dialog = nullptr;
};

// ---------------------------------------------------------------------------------------------

// How the procedure of FocusProc answers WM_INITDIALOG: 1 lets the dialog manager focus the first
// control that takes it; 0 after SetFocus(dialog) gives the focus to the dialog itself.
int gInitAnswer = 1;

LRESULT FocusProc(HWND h, UINT m, WPARAM, LPARAM)
{
  if (m != WM_INITDIALOG)
    return 0;
  if (gInitAnswer == 0)
    SetFocus(h);
  return gInitAnswer;
}

// A dialog opens with its first edit focused and its whole text selected, as on Windows, so typed
// digits replace the shown value: typing "123" into a form showing "0" once gave "0123".
TEST_F(WinDialogServices, TheFirstEditOfANewDialogHasItsTextSelected)
{
  for (int answer : {1, 0}) {
    gInitAnswer = answer;
    cDialogTemplateWriter t;
    t.Begin(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 0, "Saisie", 0, 0, 120, 60, 8);
    t.AddItem(0, 0, "&X", ATOM_STATIC, {}, 8, 8, 20, 10, 10);
    t.AddItem(WS_BORDER | WS_TABSTOP, 0, "5.00", ATOM_EDIT, {}, 30, 8, 60, 12, 11);
    t.AddItem(WS_BORDER | WS_TABSTOP, 0, "7.00", ATOM_EDIT, {}, 30, 24, 60, 12, 12);
    dialog = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &FocusProc, 0);
    ASSERT_TRUE(dialog) << answer;
    ProcessEvents();
    DWORD start = 99, end = 99;
    SendDlgItemMessage(dialog, 11, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u) << answer;
    EXPECT_EQ(end, 4u) << answer;
    SendDlgItemMessage(dialog, 12, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end - start, 0u) << "only the focused edit: " << answer;
    DestroyWindow(dialog);
  }
}

// A dialog that gives the focus to a later field when it opens keeps it once the dialog is shown
// and activated: Qt's activation gives a window's focus to its first control (a form opened on its
// Y field took the typed number into X).
LRESULT SecondFieldProc(HWND h, UINT m, WPARAM, LPARAM)
{
  if (m != WM_INITDIALOG)
    return 0;
  SetFocus(h);
  SetFocus(GetDlgItem(h, 12));
  return 0; // the focus is set
}

TEST_F(WinDialogServices, TheFieldADialogFocusedWhenItOpenedHasTheFocusOnceItIsActive)
{
  cDialogTemplateWriter t;
  t.Begin(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 0, "Saisie", 0, 0, 120, 60, 8);
  t.AddItem(WS_BORDER | WS_TABSTOP, 0, "5.00", ATOM_EDIT, {}, 30, 8, 60, 12, 11);
  t.AddItem(WS_BORDER | WS_TABSTOP, 0, "7.00", ATOM_EDIT, {}, 30, 24, 60, 12, 12);
  dialog = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &SecondFieldProc, 0);
  ASSERT_TRUE(dialog);
  QWidget *window = WidgetOfWindow(dialog);
  ASSERT_TRUE(window);
  // What the desktop's activation of the shown window does (under X11): the focus first lands on
  // the window's first control, then the window hears it is active.
  SetFocus(GetDlgItem(dialog, 11));
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window, &activate);
  DWORD start = 99, end = 99;
  SendDlgItemMessage(dialog, 12, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end - start, 4u) << "with its text selected";
  ProcessEvents();
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 12)) << "the field the dialog chose, not the first";
  // Only the first activation: a field the user went to later keeps the focus.
  SetFocus(GetDlgItem(dialog, 11));
  QApplication::sendEvent(window, &activate);
  ProcessEvents();
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 11));
  DestroyWindow(dialog);
}

// A dialog that opens on a multi-line text with the caret at its start keeps it there (an element's
// information text opened all selected, and the first key typed replaced it).
LRESULT TextAtStartProc(HWND h, UINT m, WPARAM, LPARAM)
{
  if (m != WM_INITDIALOG)
    return 0;
  SetFocus(GetDlgItem(h, 12));
  SendDlgItemMessage(h, 12, EM_SETSEL, 0, 0);
  return 0;
}

TEST_F(WinDialogServices, AMultiLineTextOpensWithTheCaretWhereTheDialogPutIt)
{
  cDialogTemplateWriter t;
  t.Begin(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 0, "Info", 0, 0, 120, 80, 8);
  t.AddItem(WS_BORDER | WS_TABSTOP, 0, "5.00", ATOM_EDIT, {}, 8, 8, 60, 12, 11);
  t.AddItem(WS_BORDER | WS_TABSTOP | ES_MULTILINE, 0, "first line\r\nsecond line", ATOM_EDIT, {}, 8, 24, 100, 40, 12);
  dialog = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &TextAtStartProc, 0);
  ASSERT_TRUE(dialog);
  const auto selection = [this] {
    DWORD start = 99, end = 99;
    SendDlgItemMessage(dialog, 12, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::pair<DWORD, DWORD>(start, end);
  };
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>(0, 0)));
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(WidgetOfWindow(dialog), &activate);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>(0, 0))) << "also once the dialog is active";
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 12));
  DestroyWindow(dialog);
}

// A resizable dialog that answers WM_GETMINMAXINFO with the window size it opened at cannot be made
// smaller, neither by the desktop or its size grip (a resize of its widget) nor by SetWindowPos; one
// that answers nothing, or one that is not resizable, can. One shown smaller than its answer is not
// grown by it. (Dragged inwards, a script dialog once shrank to a fraction of its opening size and
// crushed its controls.)
RECT gOpening{};
bool gAnswerMinimum = true;
int gMinimumExtra = 0; // answered beyond the opening size
LRESULT MinimumProc(HWND h, UINT m, WPARAM, LPARAM l)
{
  if (m == WM_INITDIALOG)
    GetWindowRect(h, &gOpening);
  if (m == WM_GETMINMAXINFO && gAnswerMinimum) {
    auto *info = reinterpret_cast<MINMAXINFO *>(l);
    info->ptMinTrackSize = {gOpening.right - gOpening.left + gMinimumExtra, gOpening.bottom - gOpening.top + gMinimumExtra};
    return 1;
  }
  return 0;
}

TEST_F(WinDialogServices, AResizableDialogKeepsTheMinimumTrackSizeItAnswers)
{
  struct cCase {
    DWORD frame;
    bool answers;
    int extra;
    bool keepsMinimum;
  };
  for (const cCase &c : {cCase{WS_THICKFRAME, true, 0, true}, cCase{WS_THICKFRAME, true, 50, true},
                         cCase{WS_THICKFRAME, false, 0, false}, cCase{0, true, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " answers " << c.answers << " extra " << c.extra);
    gAnswerMinimum = c.answers;
    gMinimumExtra = c.extra;
    cDialogTemplateWriter t;
    t.Begin(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | c.frame, 0, "Taille", 0, 0, 160, 100, 8);
    t.AddItem(WS_BORDER | WS_TABSTOP, 0, "texte", ATOM_EDIT, {}, 8, 8, 60, 12, 11);
    dialog = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &MinimumProc, 0);
    ASSERT_TRUE(dialog);
    ProcessEvents();
    const int width = gOpening.right - gOpening.left, height = gOpening.bottom - gOpening.top;
    ASSERT_GT(width, 100);
    RECT shown;
    GetWindowRect(dialog, &shown);
    EXPECT_EQ(shown.right - shown.left, width) << "not grown when shown";
    auto size = [this] {
      RECT w;
      GetWindowRect(dialog, &w);
      return std::pair<int, int>(w.right - w.left, w.bottom - w.top);
    };
    const auto smallest = c.keepsMinimum ? std::pair<int, int>(width, height) : std::pair<int, int>(width - 80, height - 50);
    WidgetOfWindow(dialog)->resize(WidgetOfWindow(dialog)->width() - 80, WidgetOfWindow(dialog)->height() - 50);
    ProcessEvents();
    EXPECT_EQ(size(), smallest) << "a resize of the widget";
    SetWindowPos(dialog, nullptr, 0, 0, width + 40, height + 20, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(size(), (std::pair<int, int>(width + 40, height + 20))) << "larger is always allowed";
    SetWindowPos(dialog, nullptr, 0, 0, width - 80, height - 50, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(size(), smallest) << "SetWindowPos";
    DestroyWindow(dialog);
    ProcessEvents();
  }
  gAnswerMinimum = true;
  gMinimumExtra = 0;
}

TEST_F(WinDialogServices, HelpButtonBecomesContextHelpCommandOfTheActiveDialog)
{
  ASSERT_NE(MakeDialog(DS_CONTEXTHELP), nullptr);
  SetActiveWindow(dialog);
  ProcessEvents();
  ASSERT_EQ(GetActiveWindow(), dialog);
  EXPECT_TRUE(WidgetOfWindow(dialog)->windowFlags() & Qt::WindowContextHelpButtonHint);
  // The desktop reports the button to the application as Qt's "What's This" request.
  QCoreApplication::postEvent(App(), new QEvent(QEvent::EnterWhatsThisMode));
  ProcessEvents();
  ASSERT_EQ(gProbe.sysCommands.size(), 1u);
  EXPECT_EQ(gProbe.sysCommands[0] & 0xFFF0, SC_CONTEXTHELP);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode()); // the system's own help mode is never entered
}

TEST_F(WinDialogServices, WindowWithoutHelpButtonGetsNoContextHelpCommand)
{
  ASSERT_NE(MakeDialog(0), nullptr);
  SetActiveWindow(dialog);
  ProcessEvents();
  EXPECT_FALSE(WidgetOfWindow(dialog)->windowFlags() & Qt::WindowContextHelpButtonHint);
  QCoreApplication::postEvent(App(), new QEvent(QEvent::EnterWhatsThisMode));
  ProcessEvents();
  if (QWhatsThis::inWhatsThisMode())
    QWhatsThis::leaveWhatsThisMode();
  EXPECT_TRUE(gProbe.sysCommands.empty());
}

TEST_F(WinDialogServices, ColoursAnsweredByTheParentReachThePalette)
{
  HBRUSH dialogBrush = CreateSolidBrush(RGB(200, 209, 224));
  HBRUSH staticBrush = CreateSolidBrush(RGB(250, 10, 20));
  HBRUSH editBrush = CreateSolidBrush(RGB(10, 240, 30));
  gProbe.brushes = {{WM_CTLCOLORDLG, dialogBrush}, {WM_CTLCOLORSTATIC, staticBrush}, {WM_CTLCOLOREDIT, editBrush}};
  gProbe.textColours = {{WM_CTLCOLORSTATIC, RGB(0, 0, 255)}, {WM_CTLCOLORLISTBOX, RGB(1, 2, 3)}};
  ASSERT_NE(MakeDialog(0), nullptr);

  // Each window asked the right message, the dialog itself included.
  auto asked = [&](UINT m, HWND from) {
    return std::find(gProbe.colourQuestions.begin(), gProbe.colourQuestions.end(), std::make_pair(m, from)) !=
           gProbe.colourQuestions.end();
  };
  EXPECT_TRUE(asked(WM_CTLCOLORDLG, dialog));
  EXPECT_TRUE(asked(WM_CTLCOLORSTATIC, GetDlgItem(dialog, 10)));
  EXPECT_TRUE(asked(WM_CTLCOLOREDIT, GetDlgItem(dialog, 11)));
  EXPECT_TRUE(asked(WM_CTLCOLORLISTBOX, GetDlgItem(dialog, 12)));
  EXPECT_TRUE(asked(WM_CTLCOLORBTN, GetDlgItem(dialog, 13)));

  EXPECT_EQ(WidgetOfWindow(dialog)->palette().color(QPalette::Window), Colour(RGB(200, 209, 224)));
  QWidget *label = Widget(10);
  EXPECT_EQ(label->palette().color(QPalette::Window), Colour(RGB(250, 10, 20)));
  EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), Colour(RGB(0, 0, 255)));
  EXPECT_TRUE(label->autoFillBackground());
  EXPECT_EQ(Widget(11)->palette().color(QPalette::Base), Colour(RGB(10, 240, 30)));
  // Not answered (0): the default colours, even though the handler set a text colour.
  EXPECT_EQ(Widget(12)->palette().resolveMask(), 0u);
  EXPECT_FALSE(Widget(13)->autoFillBackground());

  // Windows asks again at every paint: an answer withdrawn gives the default colours back.
  gProbe.brushes.erase(WM_CTLCOLORSTATIC);
  gProbe.textColours.clear();
  UpdateWindow(GetDlgItem(dialog, 10));
  EXPECT_EQ(label->palette().resolveMask(), 0u);
  EXPECT_FALSE(label->autoFillBackground());
  // The static now shows the dialog's background, inherited.
  EXPECT_EQ(label->palette().color(QPalette::Window), Colour(RGB(200, 209, 224)));

  DestroyWindow(dialog);
  for (HBRUSH b : {dialogBrush, staticBrush, editBrush})
    EXPECT_TRUE(DeleteObject(b));
}

TEST_F(WinDialogServices, HollowBrushLeavesTheBackgroundUnpainted)
{
  gProbe.brushes = {{WM_CTLCOLORSTATIC, GetStockBrush(HOLLOW_BRUSH)}};
  gProbe.textColours = {{WM_CTLCOLORSTATIC, RGB(9, 8, 7)}};
  ASSERT_NE(MakeDialog(0), nullptr);
  QWidget *label = Widget(10);
  EXPECT_FALSE(label->autoFillBackground());
  EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), Colour(RGB(9, 8, 7)));
}

TEST_F(WinDialogServices, TooltipAsksItsOwnerForTheTextWhenTheMouseRests)
{
  gProbe.tipText = "Aide &rapide";
  ASSERT_NE(MakeDialog(0), nullptr);
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, "tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, nullptr,
                            0, nullptr);
  ASSERT_NE(tip, nullptr);
  HWND button = GetDlgItem(dialog, 13);
  TOOLINFO info;
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = dialog;
  info.uId = reinterpret_cast<UINT_PTR>(button);
  info.lpszText = LPSTR_TEXTCALLBACK;
  ASSERT_EQ(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)), 0); // once only
  EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

  // Qt's tooltip request on the button: the owner is asked, the text shown ('&' dropped
  // without TTS_NOPREFIX).
  QWidget *w = WidgetOfWindow(button);
  QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(w, &rest);
  EXPECT_EQ(gProbe.tipRequests, 1);
  EXPECT_EQ(w->toolTip(), QString("Aide rapide"));

  // The text is asked anew each time; TTM_GETTEXT asks it too.
  gProbe.tipText = "Autre";
  char buffer[32] = {};
  TOOLINFO query = info;
  query.lpszText = buffer;
  EXPECT_EQ(SendMessage(tip, TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&query)), 5);
  EXPECT_STREQ(buffer, "Autre");

  // Removed: the button no longer shows the tooltip's text.
  SendMessage(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
  w->setToolTip(QString());
  QHelpEvent again(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(w, &again);
  EXPECT_EQ(gProbe.tipRequests, 2); // only the TTM_GETTEXT request
  EXPECT_TRUE(w->toolTip().isEmpty());
  DestroyWindow(tip);
}

TEST_F(WinDialogServices, TooltipKeepsAFixedTextAndRefusesAToolThatIsNoWindow)
{
  ASSERT_NE(MakeDialog(0), nullptr);
  HWND tip = CreateWindowEx(0, "tooltips_class32", nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0, nullptr, 0, nullptr);
  char text[] = "Fermer && sortir";
  TOOLINFO info;
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND;
  info.hwnd = dialog;
  info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, 11));
  info.lpszText = text;
  ASSERT_EQ(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)), 1);
  QWidget *w = Widget(11);
  QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(w, &rest);
  EXPECT_EQ(w->toolTip(), QString("Fermer && sortir")); // TTS_NOPREFIX: shown as it stands
  EXPECT_EQ(gProbe.tipRequests, 0);

  TOOLINFO none = info;
  none.uId = 0x7777; // no such window
  EXPECT_EQ(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&none)), 0);
  TOOLINFO cut = info;
  cut.cbSize = 8; // a record cut short is not read
  EXPECT_EQ(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&cut)), 0);
  DestroyWindow(tip);
}

// A 5 x 3 picture: white with a black arch; the white pixel under the arch does not touch the
// white of the corner.
constexpr const char *kArch = R"(
BITMAP 7301
  "5 3 2 1"
  ". c #FFFFFF"
  "# c #000000"
  "....."
  ".###."
  ".#.#."
END
)";

TEST_F(WinDialogServices, BitmapResourceFloodFilledAndPutOnAButton)
{
  std::vector<std::string> errors;
  ASSERT_TRUE(AddResourceText(kArch, "arch", &errors)) << (errors.empty() ? "" : errors.front());
  HBITMAP bitmap = LoadBitmap(7301);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(GetBitmapSize(bitmap).cx, 5);
  EXPECT_EQ(GetBitmapSize(bitmap).cy, 3);
  ASSERT_TRUE(FloodFillBitmap(bitmap, 0, 0, RGB(240, 10, 10)));
  EXPECT_EQ(GetBitmapPixel(bitmap, 0, 0), RGB(240, 10, 10));
  EXPECT_EQ(GetBitmapPixel(bitmap, 4, 2), RGB(240, 10, 10));
  EXPECT_EQ(GetBitmapPixel(bitmap, 2, 2), RGB(255, 255, 255)); // enclosed: not reached
  EXPECT_EQ(GetBitmapPixel(bitmap, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetBitmapPixel(bitmap, 5, 0), CLR_INVALID);
  EXPECT_FALSE(FloodFillBitmap(bitmap, -1, 0, 0));

  ASSERT_NE(MakeDialog(0), nullptr);
  HWND button = GetDlgItem(dialog, 13);
  EXPECT_EQ(SendMessage(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  EXPECT_EQ(SendMessage(button, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  auto *b = qobject_cast<QAbstractButton *>(Widget(13));
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->icon().isNull());
  EXPECT_EQ(b->iconSize(), QSize(5, 3));
  // A second load is a bitmap of its own: the first one's fill does not show in it.
  HBITMAP fresh = LoadBitmap(7301);
  EXPECT_EQ(GetBitmapPixel(fresh, 0, 0), RGB(255, 255, 255));
  EXPECT_TRUE(DeleteObject(fresh));
  EXPECT_EQ(LoadBitmap(7302), nullptr);
}

TEST_F(WinDialogServices, BitmapResourceErrorsAreReportedAndSkipped)
{
  struct cCase {
    const char *text;
    const char *error;
  };
  const cCase cases[] = {
      // The header promises more rows than are given: refused, never read past the text.
      {"BITMAP 7310\n\"2 9 1 1\"\n\". c #FFFFFF\"\n\"..\"\nEND\n", "not a valid XPM picture"},
      {"BITMAP 7311\n\"2 1 1 1\"\n\". c #FFFFFF\" extra\n\"..\"\nEND\n", "expected in BITMAP"},
      {"BITMAP 7312\n\"1 1 1 1\"\n", "BITMAP without END"},
      {"BITMAP\nEND\n", "BITMAP <id> expected"},
  };
  for (const cCase &c : cases) {
    std::vector<std::string> errors;
    EXPECT_FALSE(AddResourceText(c.text, "bad", &errors)) << c.text;
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
  }
  for (int id : {7310, 7311, 7312})
    EXPECT_EQ(LoadBitmap(id), nullptr);
}

TEST_F(WinDialogServices, BrushesAndContextsKeepTheirValues)
{
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  COLORREF c = 0;
  ASSERT_TRUE(GetBrushColor(brush, &c));
  EXPECT_EQ(c, RGB(1, 2, 3));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(GetBrushColor(brush, &c)); // dead
  EXPECT_FALSE(DeleteObject(brush));
  // Stock brushes survive DeleteObject.
  HBRUSH white = GetStockBrush(WHITE_BRUSH);
  EXPECT_TRUE(DeleteObject(white));
  ASSERT_TRUE(GetBrushColor(white, &c));
  EXPECT_EQ(c, RGB(255, 255, 255));
  EXPECT_FALSE(GetBrushColor(GetStockBrush(NULL_BRUSH), &c));
  ASSERT_TRUE(GetBrushColor(GetSysColorBrush(COLOR_BTNFACE), &c));
  EXPECT_EQ(c, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(Colour(GetSysColor(COLOR_BTNFACE)), QApplication::palette().color(QPalette::Button));

  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
  EXPECT_EQ(SetTextColor(dc, RGB(7, 8, 9)), RGB(0, 0, 0));
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
}

} // namespace

namespace {
LRESULT PlainProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
} // namespace

// A child dialog (a docked toolbar) made for a child window went to the top-level window at the
// child's screen offset: a page's toolbar ended up in the main window, its top under the main
// toolbar. It lives in the window given, at its template's place; a child dialog of a top-level
// window keeps that window.
TEST_F(WinDialogServices, AChildDialogLivesInTheChildWindowItWasGiven)
{
  RegisterWindowClass("ProbeFrame", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
  HWND frame = CreateWindowEx(0, "ProbeFrame", "frame", WS_POPUP | WS_VISIBLE, 40, 30, 400, 300, nullptr, 0, nullptr);
  HWND desk = CreateWindowEx(0, "ProbeFrame", "", WS_CHILD | WS_VISIBLE, 0, 60, 400, 240, frame, 0, nullptr);
  cDialogTemplateWriter t;
  t.Begin(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, "strip", 0, 0, 42, 100, 8);
  t.AddItem(0, 0, "x", ATOM_STATIC, {}, 2, 2, 10, 10, 10);
  HWND inDesk = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), desk, &PlainProc, 0);
  ASSERT_NE(inDesk, nullptr);
  EXPECT_EQ(GetParent(inDesk), desk);
  RECT r{}, d{};
  GetWindowRect(inDesk, &r);
  GetWindowRect(desk, &d);
  EXPECT_EQ(r.left, d.left);
  EXPECT_EQ(r.top, d.top) << "the template's (0, 0) in the desk";
  HWND inFrame = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), frame, &PlainProc, 0);
  ASSERT_NE(inFrame, nullptr);
  EXPECT_EQ(GetParent(inFrame), frame);
  for (HWND w : {inDesk, inFrame, desk, frame})
    DestroyWindow(w);
}

// Tab in a multi-line edit: the dialog manager's key in a dialog (the focus moves on), a typed
// character in a plain window (a page of text).
TEST_F(WinDialogServices, TabMovesOnInADialogAndIsTypedInAMultiLineEditElsewhere)
{
  const auto tab = [](HWND edit) { SendKey(edit, Qt::Key_Tab, "\t"); };
  RegisterWindowClass("TabPlainHost", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
  HWND host = CreateWindowEx(0, "TabPlainHost", "page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr);
  HWND page = CreateWindowEx(0, "EDIT", "ab", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 0, 100, 50, host, 5, nullptr);
  ASSERT_TRUE(host && page);
  SendMessage(page, EM_SETSEL, 1, 1);
  tab(page);
  EXPECT_EQ(GetWindowTextString(page), "a\tb");

  cDialogTemplateWriter t;
  t.Begin(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 0, "Tab", 0, 0, 120, 60, 8);
  t.AddItem(WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 0, "ab", ATOM_EDIT, {}, 4, 4, 80, 24, 11);
  t.AddItem(WS_TABSTOP, 0, "OK", ATOM_BUTTON, {}, 4, 34, 40, 14, 1);
  dialog = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &PlainProc, 0);
  ASSERT_NE(dialog, nullptr);
  ProcessEvents();
  SendDlgItemMessage(dialog, 11, EM_SETSEL, 1, 1);
  tab(GetDlgItem(dialog, 11));
  EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, 11)), "ab") << "in a dialog Tab is no text";
  DestroyWindow(host);
}

// The button drawn as default is the one Enter presses: a push button with the focus becomes the
// default (BS_DEFPUSHBUTTON, DM_GETDEFID), the dialog's own default comes back when the focus goes
// to another control, and the focus shows from the start. A dialog once drew OK as default while
// Enter pressed the focused "+" that nothing showed.
std::vector<int> gEnterCommands;
LRESULT EnterCommandProc(HWND, UINT m, WPARAM w, LPARAM)
{
  if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED)
    gEnterCommands.push_back(LOWORD(w));
  return m == WM_INITDIALOG ? 1 : 0;
}

TEST_F(WinDialogServices, TheDefaultButtonFollowsTheFocusAndIsTheOneEnterPresses)
{
  cDialogTemplateWriter t;
  t.Begin(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 0, "Défaut", 0, 0, 160, 70, 8);
  t.AddItem(WS_BORDER | WS_TABSTOP, 0, "1", ATOM_EDIT, {}, 4, 4, 60, 12, 11);
  t.AddItem(WS_TABSTOP | BS_AUTOCHECKBOX, 0, "&Case", ATOM_BUTTON, {}, 4, 20, 60, 12, 12);
  t.AddItem(WS_TABSTOP, 0, "+", ATOM_BUTTON, {}, 4, 36, 40, 14, 13);
  t.AddItem(WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", ATOM_BUTTON, {}, 100, 4, 50, 14, IDOK);
  t.AddItem(WS_TABSTOP, 0, "Annuler", ATOM_BUTTON, {}, 100, 22, 50, 14, IDCANCEL);
  gEnterCommands.clear();
  dialog = CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &EnterCommandProc, 0);
  ASSERT_NE(dialog, nullptr);
  ProcessEvents();
  const auto defaultId = [this]() -> int {
    const LRESULT answer = SendMessage(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(static_cast<uintptr_t>(answer)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(answer)) : 0;
  };
  const auto drawnDefault = [this](int id) {
    auto *button = qobject_cast<QPushButton *>(Widget(id));
    return button && button->isDefault();
  };
  const auto enter = [](HWND control) { SendKey(control, Qt::Key_Return, "\r"); };
  struct Case {
    int focus;   // the control given the focus
    int drawn;   // the button drawn as default and pressed by Enter
  } cases[] = {{11, IDOK}, {13, 13}, {12, IDOK}, {IDCANCEL, IDCANCEL}, {11, IDOK}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.focus);
    SetFocus(GetDlgItem(dialog, c.focus));
    ProcessEvents();
    EXPECT_EQ(defaultId(), c.drawn);
    for (int id : {13, int(IDOK), int(IDCANCEL)}) {
      EXPECT_EQ(drawnDefault(id), id == c.drawn) << id;
      EXPECT_EQ((GetWindowLongPtr(GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON, id == c.drawn)
          << id;
    }
    gEnterCommands.clear();
    enter(GetDlgItem(dialog, c.focus));
    EXPECT_EQ(gEnterCommands, std::vector<int>{c.drawn});
  }
  // DM_SETDEFID names the dialog's own default, drawn so while no push button has the focus.
  SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(defaultId(), int(IDCANCEL));
  EXPECT_TRUE(drawnDefault(IDCANCEL));
  EXPECT_FALSE(drawnDefault(IDOK));
  // The focus shows without Tab having been pressed first.
  EXPECT_TRUE(WidgetOfWindow(dialog)->window()->testAttribute(Qt::WA_KeyboardFocusChange));
  DestroyWindow(dialog);
}

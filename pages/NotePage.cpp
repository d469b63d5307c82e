/*
 * Shows a page of plain text in an edit control, works out a line ending in "=" when Enter is
 * pressed, and prints, saves and loads the text. Enter reaches the page through the replaced
 * window procedure of the edit; the page turns the caret into a line and byte column, and a free
 * function computes what to insert. Printing and saving both start from Text(), which answers the
 * edit's content or, before the edit exists, the text held for it. The measured margin, the edit's
 * former procedure and the toolbar source are shared by the note pages.
 */
#include "NotePage.h"

#include "Clipboard.h"
#include "ExpressionEvaluator.h"
#include "PageMainWindow.h"
#include "Paths.h"
#include "PdfExport.h"
#include "Text1252.h"
#include "Utf8Text.h"
#include "TraceOutput.h"
#include "WinGdi.h"
#include "WinMenu.h"
#include "WinMessages.h"
#include "WinPaint.h"
#include "WinWindow.h"
#include "cDC.h"
#include "cDlg.h"
#include "cMathParser.h"
#include "cMyToolBar.h"
#include "cVirtualArc.h"

#include "MessageLoop.h"
#include "ResourceCatalogue.h"
#include "ShellResources.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// While this is empty, UpdateToolbarState returns without touching anything.
MainToolbarSource noteToolbarSource;

constexpr double kLine = 4.233333;   // 12 points in millimetres
constexpr float kPageWidth = 210, kPageHeight = 293;
constexpr int32_t kMargins[4] = {8, 8, 8, 8}; // left, top, right, bottom
constexpr size_t kMaxPrintedLine = 250;
// In bytes: with the caret past byte 250 of a line, Enter computes nothing.
constexpr size_t kMaxLineRead = 250;

// Menu items a note page greys whatever its state.
constexpr int kAlwaysGreyed[] = {40075, 40061, 40062, 40074, 40234, 40109, 40048, 40162, 40250, 40131, 40174, 40175};
constexpr int kWindowGreyed[] = {40215, 40179, 40262, 40272};
// The editing buttons every toolbar update enables.
constexpr int kEditButtons[] = {40019, 40041, 40044, 40006, 40042};

// The subclassed edit control: Enter first evaluates, then starts the new line.
LRESULT NoteEditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
// Taken from the first edit created and kept for later pages, since edit controls share one class
// procedure. OnDestroy puts it back.
WNDPROC editClassProc = nullptr;

// UTF-16 units of a UTF-8 text (the edit control counts its positions in them).
size_t Utf16Units(const std::string &text)
{
  size_t units = 0;
  // Continuation bytes (10xxxxxx) add nothing; a lead byte of 0xF0 or more stands for a character
  // outside the basic plane, which takes a surrogate pair. So a two-byte "é" counts 1 and a
  // four-byte emoji counts 2.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80)
      units += c >= 0xF0 ? 2 : 1;
  return units;
}

cNotePage *PageOfEdit(HWND h)
{
  // The cast gives null when the parent is another kind of window object, and Enter then acts as
  // in a plain edit.
  return dynamic_cast<cNotePage *>(WinMapFind(GetParent(h)));
}

LRESULT NoteEditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The page acts before the key is handed on, so the result lands on the old line and the line
  // break follows it.
  if (message == WM_KEYDOWN && wParam == VK_RETURN)
    if (cNotePage *page = PageOfEdit(h))
      page->OnEnterKey();
  return editClassProc ? CallWindowProc(editClassProc, h, message, wParam, lParam) : DefWindowProc(h, message, wParam, lParam);
}

// Measured once per run with the first note page's font (pixels): a tenth of the width of the ten
// digits, and the column where printed lines end (92.65355 digits), which the screen wraps at too.
int digitWidth = 0, marginColumn = 0;

// With ten digits 70 pixels wide, digitWidth is 7 and marginColumn is 648 (7 x 92.65355, cut). If
// the measurement fails both stay 0, and the next page created tries again.
void MeasureMargin(HWND edit, HFONT font)
{
  HDC dc = GetDC(edit);
  if (!dc)
    return;
  // A fresh device context holds the system font, so the page's font must be selected before
  // measuring, and the former one goes back before the context is released.
  const HFONT previous = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  if (GetTextExtentPoint32(dc, "0123456789", 10, &size) && size.cx > 0) {
    digitWidth = int(size.cx * 0.1);
    marginColumn = int(size.cx * 0.1 * 92.65355);
  }
  if (previous)
    SelectObject(dc, previous);
  ReleaseDC(edit, dc);
}

// The right-margin line: a window one pixel wide over the edit control at the margin column,
// dotted in the colour scheme's shadow colour.
constexpr const char *kMarginLineClass = "NoteMarginLine";

LRESULT MarginLineProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT)
    return DefWindowProc(h, message, wParam, lParam);
  // BeginPaint also validates the window; without it WM_PAINT would keep arriving.
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client{};
  GetClientRect(h, &client);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &client, white);
  DeleteObject(white);
  // Width 0 draws one pixel wide; GDI shows the dotted style only for pens that thin.
  HPEN pen = CreatePen(PS_DOT, 0, SchemeShadowColor);
  const HPEN previous = SelectObject(dc, pen);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 0, client.bottom);
  // A pen still selected into a device context cannot be deleted, so the former one goes back
  // first.
  SelectObject(dc, previous);
  DeleteObject(pen);
  EndPaint(h, &ps);
  return 0;
}

// The program's accelerator tables, loaded once each.
HACCEL Accelerators(int id)
{
  EnsureShellResources(); // the tables are the shell's; a table looked up before them would stay null
  // Both statics are filled on the first call, whichever table is asked for. Any id other than the
  // note table's answers the main table.
  static HACCEL note = mdlt::win::LoadAccelerators(kNoteAccelerators);
  static HACCEL main = mdlt::win::LoadAccelerators(kMainAccelerators);
  return id == kNoteAccelerators ? note : main;
}

} // namespace

// Disabled by the first toolbar update after the page is created or activated, not by each update.
const int kNoteDisabledButtons[21] = {40075, 40070, 40071, 40046, 40047, 40026, 40155, 40156, 40074, 40234, 40109,
                                      40174, 40175, 40028, 40016, 40017, 40076, 40251, 40132, 40205, 40262};

// =============================================================================================
// Record
// =============================================================================================

bool WriteNoteRecord(cVirtualArc &archive, const std::string &bytes)
{
  // The size is checked before anything is written, so a text that is too long leaves the archive
  // untouched. The record is the tag, a 32-bit byte count and the bytes without a terminator; an
  // empty text writes the first two only.
  if (bytes.size() > static_cast<size_t>(kMaxNoteText))
    return false;
  const int32_t length = static_cast<int32_t>(bytes.size());
  if (!archive.WriteValue(kNoteRecordTag) || !archive.WriteValue(length))
    return false;
  return length == 0 || archive.Write(bytes.data(), static_cast<uint32_t>(length));
}

// `bytes` changes only after a complete read, so a failure leaves the caller's value as it was.
// The length is checked against both the limit and what the archive still holds before a buffer of
// that size is allocated.
bool ReadNoteRecord(cVirtualArc &archive, std::string &bytes)
{
  int32_t tag = 0, length = 0;
  if (!archive.ReadValue(tag) || tag != kNoteRecordTag || !archive.ReadValue(length))
    return false;
  if (length < 0 || length > kMaxNoteText || !archive.HasBytes(static_cast<uint64_t>(length)))
    return false;
  // An empty note counts as success and leaves `bytes` alone, so callers should pass an empty
  // string, as ReadPage does.
  if (length == 0)
    return true;
  std::string read(static_cast<size_t>(length), '\0');
  if (!archive.Read(read.data(), static_cast<uint32_t>(length)))
    return false;
  bytes = std::move(read);
  return true;
}

// =============================================================================================
// Calculator
// =============================================================================================

std::vector<std::string> NoteLines(const std::string &text)
{
  // The result has one line more than the text has LFs: "a\r\nb\n" gives "a", "b" and "", and an
  // empty text gives one empty line. OnEnterKey relies on this to find the caret's line.
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return lines;
}

// `line` counts from zero and `col` is the number of bytes before the caret; nullopt means nothing
// is to be inserted. For "total: 2+3=" with the caret at the end, col is 11, the expression is cut
// to " 2+3" and the answer is "5".
std::optional<std::string> NoteEnterInsertion(const std::vector<std::string> &lines, int line, int col,
                                              cExpressionEvaluator *evaluator)
{
  // At least one character must stand before the "=".
  if (col < 2 || line < 0 || line >= static_cast<int>(lines.size()))
    return std::nullopt;
  const std::string text = lines[size_t(line)].substr(0, kMaxLineRead);
  // The "=" must be directly before the caret. From column 3 on, a second "=" before it refuses
  // the line, so typing "a==" computes nothing.
  if (col > static_cast<int>(text.size()) || text[size_t(col) - 1] != '=' || (col >= 3 && text[size_t(col) - 2] == '='))
    return std::nullopt;
  std::string expression = text.substr(0, size_t(col) - 1);

  // The parser is made anew on each call and the dotted lines above are run again, so a change to
  // one of them shows in the next result.
  std::unique_ptr<cMathParser> parser = evaluator ? std::make_unique<cMathParser>(evaluator) : std::make_unique<cMathParser>();
  if (!parser->Open())
    return std::nullopt;
  // Set before the lines above run, so that one of them can assign another number of decimals.
  parser->SetGlobal("precision", 2.0);
  for (int i = 0; i < line; ++i) {
    const std::string &above = lines[size_t(i)];
    // Only lines starting with "." are run as statements, and only at 4 to 249 bytes with the dot.
    // The dot itself is skipped when the line is handed over.
    if (above.size() < 4 || above.size() > 249 || above[0] != '.')
      continue;
    // A failing line is only traced; the lines after it still run.
    if (const char *error = parser->DoString(above.c_str() + 1))
      TracePrintf("note page: %s\n", error);
  }
  // Everything up to the first colon is a label and is not evaluated.
  if (const size_t colon = expression.find(':'); colon != std::string::npos)
    expression = expression.substr(colon + 1);
  double value = 0;
  // A nonzero answer from Evaluate means failure, and the line then gets no result.
  if (parser->Evaluate(expression.c_str(), &value))
    return std::nullopt;

  // The spacing before "=" is repeated after it: "2+3 =" becomes "2+3 = 5", while "2+3=" becomes
  // "2+3=5".
  std::string result = (col >= 3 && text[size_t(col) - 2] == ' ') ? " " : "";
  char buffer[64];
  if (parser->IsInteger()) {
    // Converting a double outside the 64-bit range is undefined, so such values and non-finite
    // ones become 0 first.
    const int64_t whole = std::isfinite(value) && std::fabs(value) < 9.2e18 ? static_cast<int64_t>(value) : 0;
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole))));
  } else {
    // The decimals are cut to a whole number: 3.7 gives 3. A missing global gives 0, and a value
    // that is negative after the cut, above 12 or not finite gives 12. The 1e9 test keeps the
    // conversion to int within range.
    const double precision = parser->GetGlobal("precision").value_or(0);
    int p = std::isfinite(precision) && std::fabs(precision) < 1e9 ? static_cast<int>(precision) : 12;
    if (p > 12 || p < 0)
      p = 12;
    // Rounds halves away from zero before formatting: 0.125 with two decimals becomes 12.5, then
    // 13, and prints 0.13.
    const double scale = std::pow(10.0, p);
    const double rounded = std::isfinite(value) ? std::round(value * scale) / scale : value;
    // Scaling a huge value can overflow to infinity; the unrounded value is printed then.
    std::snprintf(buffer, sizeof buffer, "%-.*f", p, std::isfinite(rounded) ? rounded : value);
  }
  return result + buffer;
}

// =============================================================================================
// Printing
// =============================================================================================

std::string ExpandNoteTabs(const std::string &line)
{
  // Tab stops lie every 4 bytes of output: "a\tb" becomes "a", three spaces and "b". The loop body
  // runs before its test, so a tab already at a stop still adds four spaces.
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      do
        out += ' ';
      while (out.size() % 4 != 0);
    } else
      out += c;
    if (out.size() >= kMaxPrintedLine)
      break;
  }
  // A tab can overshoot the limit: from 249 bytes it fills up to 252, which is cut back to 250.
  if (out.size() > kMaxPrintedLine)
    out.resize(kMaxPrintedLine);
  return out;
}

namespace {

void BeginNotePage(cDC *device, int32_t flags, const std::string &outputPath)
{
  // Only the low byte of the flags is passed on, raised by 8; PrintTo sends 0 or 1, so the device
  // gets 8 or 9.
  device->SetScale(kPageWidth, kPageHeight, 1.0f, kMargins, (flags & 0xFF) + 8, outputPath.c_str());
}

// The move multiplies the current matrix, so successive moves add up until the matrix is popped.
// Line spacing in PrintNoteLines depends on this.
void TranslateDevice(cDC *device, float x, float y)
{
  const cMatrix2Df move{1, 0, 0, 1, x, y};
  device->MultMatrix2D(&move);
}

} // namespace

// Each page starts at its upper left margin, and every printed line moves the origin down by one
// line height, y growing upwards. `y` only counts the height used, to tell when a page is full.
void PrintNoteLines(cDC *device, const std::string &name, const std::vector<std::string> &lines, int32_t flags,
                    const std::string &outputPath)
{
  if (!device)
    return;
  LOGFONTA font{};
  font.lfHeight = 12;
  font.lfCharSet = 0;       // ANSI
  font.lfPitchAndFamily = 1; // fixed pitch
  std::strncpy(font.lfFaceName, "Courier New", sizeof font.lfFaceName - 1);
  const std::string title = mdlt::Utf8FirstCharacters(name, 79);

  BeginNotePage(device, flags, outputPath);
  std::string first = title;
  device->Command("title", first.data());
  device->SetLineColor(0);
  device->SetFillColor(0);
  device->SetLineWidth(0);
  device->LoadIdentity();
  device->SetFont(&font);
  device->PushMatrix();
  TranslateDevice(device, float(kMargins[0]), kPageHeight - float(kMargins[1]));
  double y = 0;
  int breaks = 0;
  const double limit = kPageHeight - kMargins[1] - kMargins[3] - kLine;
  for (const std::string &line : lines) {
    y += kLine;
    if (y > limit) {
      // The page's matrix is popped before the next page pushes its own, so pushes and pops pair.
      device->PopMatrix();
      ++breaks;
      BeginNotePage(device, flags, outputPath);
      device->PushMatrix();
      TranslateDevice(device, float(kMargins[0]), kPageHeight - float(kMargins[1]));
      device->SetFont(&font);
      device->SetFillColor(0);
      // The first page carries the plain title, the second gets " (1)", the third " (2)".
      std::string next = title + " (" + std::to_string(breaks) + ")";
      device->Command("title", next.data());
      // The line that caused the break is printed next without being counted, so pages after the
      // first take 65 lines.
      y = 0;
    }
    const std::string shown = ExpandNoteTabs(line);
    // The box allows half a line height for each byte: 80 bytes give 169.33 mm.
    const float box[3] = {static_cast<float>(shown.size() * 2.1166666), 3.81f, 0};
    device->Text(shown.c_str(), 0, box);
    TranslateDevice(device, 0, static_cast<float>(-kLine));
  }
  device->PopMatrix();
}

// =============================================================================================
// The page
// =============================================================================================

cNotePage::cNotePage() = default;
// OnDestroy clears the handle when it deletes the font, so this frees it only if the window was
// never destroyed that way.
cNotePage::~cNotePage()
{
  if (font)
    DeleteObject(font);
}

bool cNotePage::OnCreate(CREATESTRUCT *create)
{
  cPageWinBase::OnCreate(create);
  toolbarRefresh = true;
  ShowScrollBar(hWnd, SB_BOTH, false);
  // The size is provisional until OnSize. Without ES_AUTOHSCROLL the control wraps long lines
  // instead of scrolling sideways.
  edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0,
                        0, 500, 500, hWnd, kNoteEditId, nullptr);
  // The page still opens without its edit, and Text() goes on answering the pending text.
  if (!edit)
    return true;
  LOGFONT face{};
  // 996 / 72 cuts to 13; the negative sign asks for character height rather than cell height.
  face.lfHeight = -(10 * 96 + 36) / 72; // 10 points at 96 dots per inch
  std::strncpy(face.lfFaceName, "Consolas", sizeof face.lfFaceName - 1);
  font = CreateFontIndirect(&face);
  if (!font) {
    std::strncpy(face.lfFaceName, "Courier New", sizeof face.lfFaceName - 1);
    font = CreateFontIndirect(&face);
  }
  if (font)
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  // Tab stops are in dialog units, a quarter of an average character each, so 16 means four
  // characters, the same step as in ExpandNoteTabs.
  const int32_t stop = 16;
  SendMessage(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  if (!marginColumn)
    MeasureMargin(edit, font);
  static const bool registered = RegisterWindowClass(kMarginLineClass, MarginLineProc);
  // Created hidden; OnSize places it and decides whether it shows.
  if (registered)
    marginLine = CreateWindowEx(0, kMarginLineClass, "", WS_CHILD, 0, 0, 1, 500, hWnd, 0, nullptr);
  const WNDPROC previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoteEditProc)));
  if (!editClassProc)
    editClassProc = previous;
  // Text set before the window existed, by ReadPage for example, goes into the control now, and
  // the held copy is emptied.
  if (!pendingText.empty())
    SetText(std::exchange(pendingText, {}));
  SendMessage(edit, EM_SETMODIFY, 0, 0);
  return true;
}

bool cNotePage::OnSize(int, int width, int height)
{
  if (!edit)
    return true;
  MoveWindow(edit, 0, 0, width, height, true);
  if (marginColumn > 0) {
    // The text is inset by one digit width at the left and top and wraps at the margin column or
    // the page's edge, whichever comes first: with a margin of 648, a 900 pixel page wraps at 648
    // and a 500 pixel page at 500. This follows the move because resizing the control changes its
    // formatting rectangle.
    const RECT format{digitWidth, digitWidth, marginColumn < width ? marginColumn : width, height};
    SendMessage(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
  }
  if (marginLine) {
    // When the page is too narrow to reach the margin, the line is hidden.
    const bool inside = marginColumn > 0 && marginColumn < width;
    if (inside)
      MoveWindow(marginLine, marginColumn, 0, 1, height, true);
    ShowWindow(marginLine, inside ? SW_SHOW : SW_HIDE);
  }
  return true;
}

// Zero until a note page has been created and measured.
int NoteDigitWidth() { return digitWidth; }
int NoteMarginColumn() { return marginColumn; }

bool cNotePage::OnDestroy()
{
  // Other windows belonging to this page are asked to close. The message is posted, not sent, so
  // none of them leaves the map while it is being walked.
  for (auto &[handle, object] : WinMap())
    if (object && object->hParent == hWnd && handle != edit && object != this)
      PostMessage(handle, WM_CLOSE, 0, 0);
  if (marginLine)
    DestroyWindow(std::exchange(marginLine, nullptr));
  if (edit) {
    // The class procedure returns before the control is destroyed, so its last messages no longer
    // go through NoteEditProc.
    if (editClassProc)
      SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editClassProc));
    DestroyWindow(std::exchange(edit, nullptr));
  }
  // Deleted after the edit that was using it.
  if (font)
    DeleteObject(std::exchange(font, nullptr));
  return cPageWinBase::OnDestroy();
}

bool cNotePage::OnSetFocus(HWND)
{
  if (edit)
    SetFocus(edit);
  mdlt::win::MessageLoopState().accelerators = Accelerators(kNoteAccelerators);
  return true;
}

std::string cNotePage::Text() const
{
  return edit ? GetWindowTextString(edit) : pendingText;
}

void cNotePage::SetText(const std::string &text)
{
  if (edit)
    SetWindowText(edit, text.c_str());
  else
    pendingText = text;
}

void cNotePage::OnEnterKey()
{
  if (!edit)
    return;
  // The caret's line and column in the edit's own text (lines separated by LF there).
  DWORD start = 0, end = 0;
  // Only the start of a selection matters; it is taken as the caret.
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::vector<std::string> lines = NoteLines(Text());
  size_t at = 0;
  int line = 0;
  for (; line < static_cast<int>(lines.size()); ++line) {
    const size_t n = Utf16Units(lines[size_t(line)]);
    // A caret at the end of a line belongs to that line. With lines "ab" and "c=" and the caret at
    // 5, the first line ends at 2, `at` becomes 3 (one unit for the LF), and the second line
    // matches with 2 units left. `start` is never below `at`, so the subtraction further down
    // cannot wrap.
    if (start <= at + n)
      break;
    at += n + 1;
  }
  if (line >= static_cast<int>(lines.size()))
    return;
  // Columns count bytes of the line; the caret counts characters.
  const std::string &text = lines[size_t(line)];
  size_t col = 0, chars = 0;
  // Steps over whole characters: in "é=" a caret at 2 gives byte column 3.
  while (col < text.size() && chars < start - at) {
    chars += static_cast<unsigned char>(text[col]) >= 0xF0 ? 2 : 1;
    ++col;
    while (col < text.size() && (static_cast<unsigned char>(text[col]) & 0xC0) == 0x80)
      ++col;
  }
  const std::optional<std::string> insertion = NoteEnterInsertion(lines, line, static_cast<int>(col));
  if (!insertion)
    return;
  // Collapsing the selection makes the replacement a pure insertion, so selected text is kept.
  SendMessage(edit, EM_SETSEL, start, start);
  // The zero argument makes this an insertion the control cannot undo.
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(insertion->c_str()));
}

bool cNotePage::OnCommand(int id, int code, HWND control)
{
  switch (id) {
  case kNoteEditId:
    // The main window's activation makes its own table current again (after a dialog, a menu):
    // the edit taking the focus back makes the page's current, so typed letters, "=" and Tab stay
    // text instead of running the main table's one-key commands.
    if (code == EN_SETFOCUS)
      mdlt::win::MessageLoopState().accelerators = Accelerators(kNoteAccelerators);
    if (code == EN_CHANGE) {
      SetDocModified(true);
      UpdateToolbarState();
    }
    return true;
  case 40006: SendMessage(edit, WM_UNDO, 0, 0); return true;
  case 40019: SendMessage(edit, WM_CUT, 0, 0); return true;
  case 40041: SendMessage(edit, WM_COPY, 0, 0); return true;
  case 40042: SendMessage(edit, WM_PASTE, 0, 0); return true;
  case 40044: SendMessage(edit, WM_CLEAR, 0, 0); return true;
  case 40040: SendMessage(edit, EM_SETSEL, 0, -1); return true;
  case 40036: PrintThroughDevice(); return true;
  case kCmdExportPdf: ExportPagesPdf(*this); return true;
  default: return cPageWinBase::OnCommand(id, code, control);
  }
}

// With a source given, that source prints directly; otherwise the plug-in helper is handed the
// same function. It answers false only when no device could be opened.
void cNotePage::PrintThroughDevice(cPdfDeviceSource *source)
{
  const auto print = [this](cPdfDeviceSource &from) {
    cDC *device = from.OpenDevice();
    if (!device)
      return false;
    // The deleter closes the device on every way out, including when it turns out not to be valid.
    std::shared_ptr<cDC> held(device, [](cDC *d) { d->Close(); });
    if (held->IsValid() == 1)
      PrintTo(held.get(), false);
    return true;
  };
  if (source)
    print(*source);
  else
    PrintThroughPdfPlugin(print);
}

void cNotePage::PrintTo(cDC *device, bool grid)
{
  // The error code overload keeps a failed directory creation from throwing; printing is tried
  // anyway.
  std::error_code ignored;
  std::filesystem::create_directories(mdlt::UserDataDir(), ignored);
  const std::string path = PdfOutputFile().string();
  const std::string name = hWnd ? GetWindowTextString(hWnd) : std::string();
  PrintNoteLines(device, name, NoteLines(Text()), grid ? 1 : 0, path);
}

bool cNotePage::WritePage(cVirtualArc &archive)
{
  // Characters Windows-1252 has no byte for are saved as '?' and listed by the archive, so the
  // save command tells the user which page changed.
  std::string converted;
  const std::string text = Text();
  const std::string field = "note page " + (hWnd ? GetWindowTextString(hWnd) : std::string());
  return WriteNoteRecord(archive, std::string(archive.DiskForm(text, converted, field.c_str())));
}

bool cNotePage::ReadPage(cVirtualArc &archive)
{
  std::string bytes;
  if (!ReadNoteRecord(archive, bytes))
    return false;
  // An empty record leaves the page's text as it is.
  if (!bytes.empty())
    SetText(mdlt::Utf8FromCp1252(bytes));
  return true;
}

void cNotePage::OnActivatePage()
{
  // Makes the UpdateToolbarState call below disable the page's unused buttons again.
  toolbarRefresh = true;
  cPageMainWindow *main = PageMainWindow();
  if (main)
    main->ShowViewControls(0);
  cPageWinBase::OnActivatePage();
  if (HWND frame = main ? main->MainWindow() : nullptr)
    if (HMENU menu = GetMenu(frame)) {
      // Positions count from zero, so these are the third to the seventh menus of the bar.
      for (int i = 2; i <= 6; ++i)
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
      // Windows does not repaint a menu bar by itself after its items change.
      DrawMenuBar(frame);
    }
  UpdateToolbarState();
  mdlt::win::MessageLoopState().accelerators = Accelerators(kNoteAccelerators);
}

void cNotePage::OnDeactivatePage()
{
  cPageWinBase::OnDeactivatePage();
  // Gives the main window's keys back; the note table would otherwise stay current on other pages.
  mdlt::win::MessageLoopState().accelerators = Accelerators(kMainAccelerators);
}

void cNotePage::UpdateMenuState(HMENU menu, int popupIndex)
{
  if (!menu)
    return;
  const auto set = [menu](int id, bool enabled) {
    EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  };
  switch (popupIndex) {
  case 0:
    set(kCmdExportPdf, PdfPluginInstalled());
    set(40036, PdfPluginInstalled());
    set(40284, false); // "I&mporter..."
    set(40037, false); // "&Configuration Imprimante..."
    break;
  case 1: {
    DWORD start = 0, end = 0;
    if (edit)
      SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // A bare caret has equal ends, and without an edit both stay 0; cut, copy and clear are then
    // greyed.
    const bool selection = start != end;
    set(40019, selection);
    set(40041, selection);
    set(40044, selection);
    set(40006, edit && SendMessage(edit, EM_CANUNDO, 0, 0) != 0);
    set(40042, mdlt::CurrentClipboard().HasText());
    set(40040, true);
    for (int id : kAlwaysGreyed)
      set(id, false);
    break;
  }
  case 7:
    for (int id : kWindowGreyed)
      set(id, false);
    CheckMenuItem(menu, 40272, MF_BYCOMMAND | MF_UNCHECKED);
    break;
  default: break;
  }
}

void cNotePage::UpdateToolbarState()
{
  cMyToolBar *bar = noteToolbarSource ? noteToolbarSource() : nullptr;
  if (!bar || !bar->hWnd)
    return;
  // The flag is cleared only here, after the check for a bar, so an update without a toolbar
  // leaves the work for a later one.
  if (std::exchange(toolbarRefresh, false)) {
    bar->EnableButton(40036, PdfPluginInstalled());
    for (int id : kNoteDisabledButtons)
      bar->EnableButton(id, false);
  }
  for (int id : kEditButtons)
    bar->EnableButton(id, true);
}

// Answers the source replaced, so a caller can put it back later.
MainToolbarSource SetNotePageToolbarSource(MainToolbarSource source)
{
  return std::exchange(noteToolbarSource, std::move(source));
}

void InstallNotePageFactory()
{
  InstallPageFactory(kPageKindNote, [] { return std::make_unique<cNotePage>(); });
}

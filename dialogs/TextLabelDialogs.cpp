// "Texte" for 2D texts and "Label" for 2D labels.
#include "TextLabelDialogs.h"
#include "PrintDialog.h"

#include "InfoResources.h"
#include "InfoTextDialogs.h"
#include "SceneDialogs.h"
#include "TraceOutput.h"
#include "cAtomLabel2D.h"
#include "cDlg.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cRegistry.h"

#include "ResourceCatalogue.h"
#include "Text1252.h"
#include "Utf8Text.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kIdText = 1000, kIdFont = 1054, kIdAlignLabel = 1327, kIdAlign = 1055, kIdFormat = 1232,
              kIdWideSpacing = 1193, kIdAdapt = 1194, kIdDefault = 1192;
constexpr int kIdLabelText = 1466, kIdNoFrame = 1467, kIdFrame = 1468, kIdArrow = 1469, kIdCircle = 1470;
constexpr int kShownLineMax = 511;
constexpr UINT kCaretToStart = WM_APP + 1; // posted by the 2D text dialog to itself

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// ---- 2D text ----------------------------------------------------------------------------------

class cDlgText2D : public cDlg {
public:
  // Keeps the text twice: source as it was given, with its soft breaks, for AdaptWidth to measure,
  // and text with those breaks turned into blanks, for the edit to wrap itself. Whether a soft
  // break was found decides if the format box starts checked. In creation mode a stored font and
  // stored flags replace the ones passed in.
  cDlgText2D(const std::string &source, cLogFont *font, int32_t flags, bool creation)
      : source(source), text(source), font(font), flags(flags), creation(creation)
  {
    formatted = SoftBreaksToBlanks(text);
    if (creation) {
      if (cLogFont *stored = LoadDefault2DFont())
        this->font = stored;
      int32_t storedFlags = 0;
      // The stored size is checked first, so a value of another length is not read into the 32-bit
      // flags.
      if (RegValueSize("text2d_flags") == int(sizeof storedFlags) && RegReadBinary("text2d_flags", &storedFlags, sizeof storedFlags))
        this->flags = storedFlags;
    }
    RegReadBool("text2d_autosize", adapt);
  }
  const char *GetClassName() override { return "DlgText2D"; }
  int GetHelpId() override { return 40060; }

  bool OnInitDialog(HWND) override
  {
    RECT r{};
    // Measured before the saved rectangle is restored: the opening size is the lower limit both
    // for the user's resizing and for AdaptWidth.
    GetWindowRect(hWnd, &r);
    openingWidth = r.right - r.left;
    openingHeight = r.bottom - r.top;
    CreateSizeGrip();
    MakeEditFont();
    // The order of the entries matters, because the index in the list is itself the alignment
    // value in the flags: 0 left, 1 right, 2 centre. OnOK stores the index back unchanged.
    for (int id : {kAlignLeftString, kAlignRightString, kAlignCentreString}) {
      const std::string name = mdlt::win::LoadStringResource(id).value_or("");
      SendDlgItemMessage(hWnd, kIdAlign, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendDlgItemMessage(hWnd, kIdAlign, CB_SETCURSEL, WPARAM(std::clamp(flags & kText2DAlignMask, 0, 2)), 0);
    EnableWindow(GetDlgItem(hWnd, kIdDefault), creation);
    Check(hWnd, kIdFormat, formatted);
    Check(hWnd, kIdWideSpacing, flags & kText2DWideSpacing);
    Check(hWnd, kIdAdapt, adapt);
    SetDlgItemText(hWnd, kIdText, text.c_str());
    CenterOnParent(this);
    // The edit takes the focus as the dialog manager gives it, its whole text selected (a multi-line
    // edit given the focus by SetFocus alone keeps its caret where it is).
    SetFocus(GetDlgItem(hWnd, kIdText));
    SendDlgItemMessage(hWnd, kIdText, EM_SETSEL, 0, -1);
    SaveRestoreWinRect(false, true);
    // Layout comes before AdaptWidth, which needs the edit's width at the current window size to
    // work out how much the dialog must grow.
    Layout();
    if (formatted) {
      AdaptWidth();
      // The caret goes to the start once the dialog has its focus.
      PostMessage(hWnd, kCaretToStart, 0, 0);
    }
    return true;
  }

  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == kCaretToStart) {
      SendDlgItemMessage(hWnd, kIdText, EM_SETSEL, 0, 0);
      return true;
    }
    if (message == WM_GETMINMAXINFO && openingWidth > 0) {
      reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = {openingWidth, openingHeight};
      return true;
    }
    return cDlg::OnMessage(message, wParam, lParam);
  }

  bool OnSize(int, int, int) override
  {
    Layout();
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdFont && code == BN_CLICKED) {
      // The creation flag is passed on to the font dialog. On cancel the pointer is null, and both
      // the font and the edit stay as they were.
      if (cLogFont *chosen = ChooseFontDialog(font, hWnd, creation)) {
        font = chosen;
        MakeEditFont();
      }
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnOK() override
  {
    const LRESULT alignment = SendDlgItemMessage(hWnd, kIdAlign, CB_GETCURSEL, 0, 0);
    // The flags are built anew from the two controls. A list without a selection answers a
    // negative index, which counts as 0, left.
    flags = int32_t(alignment >= 0 ? alignment : 0) | (Checked(hWnd, kIdWideSpacing) ? kText2DWideSpacing : 0);
    if (!font)
      font = cFontTable::CurrentFont();
    if (Checked(hWnd, kIdFormat)) {
      // With the format box checked, the text is read line by line as the edit shows it, so its
      // wrapping becomes part of the text; otherwise the edit's text is taken whole and its
      // wrapping is ignored.
      std::vector<std::string> lines;
      HWND edit = GetDlgItem(hWnd, kIdText);
      const LRESULT count = SendMessage(edit, EM_GETLINECOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        char buffer[kShownLineMax + 1];
        const WORD size = kShownLineMax;
        // EM_GETLINE expects the buffer's capacity in its first word, which the line's text then
        // overwrites. The copied line has no closing zero, so the string is built from the
        // returned length.
        std::memcpy(buffer, &size, sizeof size);
        const LRESULT n = SendMessage(edit, EM_GETLINE, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
        lines.emplace_back(buffer, size_t(std::max<LRESULT>(n, 0)));
      }
      text = TextFromShownLines(lines);
    } else {
      text = GetWindowTextString(GetDlgItem(hWnd, kIdText));
    }
    std::replace(text.begin(), text.end(), '\t', ' ');
    // A text without a visible character would make an element that cannot be seen or picked.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\r' || c == '\n'; })) {
      MessageBeep(0);
      SetFocus(GetDlgItem(hWnd, kIdText));
      return;
    }
    // The default box counts only for new texts, the one case in which it is enabled. Font and
    // flags are stored together, and the constructor reads both for the next new text.
    if (creation && Checked(hWnd, kIdDefault)) {
      if (font)
        StoreDefault2DFont(*font);
      RegWriteBinary("text2d_flags", &flags, sizeof flags);
    }
    RegWriteBool("text2d_autosize", Checked(hWnd, kIdAdapt));
    EndDialog(IDOK);
  }

  bool OnDestroy() override
  {
    // The edit font belongs to the dialog and is freed here; MakeEditFont frees the earlier ones
    // as it replaces them.
    if (editFont)
      DeleteObject(editFont);
    editFont = nullptr;
    SaveRestoreWinRect(true, true);
    return false;
  }

  std::string source, text;
  cLogFont *font;
  int32_t flags;

private:
  // The edit shows the text in the font at a fixed size (height -18, natural width). The font is
  // made as a window font (a device context's font would not reach the edit, nor the measure of
  // its lines).
  void MakeEditFont()
  {
    HFONT made = nullptr;
    // Without a font, made stays null, and the edit falls back to the system font.
    if (font) {
      LOGFONT lf;
      lf.lfHeight = -18;
      lf.lfWidth = 0;
      lf.lfWeight = font->lfWeight;
      lf.lfItalic = font->lfItalic;
      // The face name may fill its array without a closing zero, so its length is bounded by the
      // array's size. It is converted from code page 1252 to UTF-8, which can lengthen it, and is
      // then cut to leave room for the zero.
      const std::string face =
          mdlt::Utf8FromCp1252(std::string_view(font->lfFaceName, strnlen(font->lfFaceName, sizeof font->lfFaceName)));
      std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", mdlt::Utf8Cut(face, sizeof lf.lfFaceName - 1).c_str());
      made = CreateFontIndirect(&lf);
    }
    // The edit gets the new font before the old one is deleted, so it does not hold a deleted font
    // in between.
    SendDlgItemMessage(hWnd, kIdText, WM_SETFONT, reinterpret_cast<WPARAM>(made), 1);
    if (editFont)
      DeleteObject(editFont);
    editFont = made;
  }

  // Widens the dialog so the widest line of the source fits (at most the screen's width).
  void AdaptWidth()
  {
    // Needs the font made by MakeEditFont: without it the measure would not match what the edit
    // shows.
    if (!Checked(hWnd, kIdAdapt) || !editFont || source.empty())
      return;
    HWND edit = GetDlgItem(hWnd, kIdText);
    HDC dc = GetDC(edit);
    if (!dc)
      return;
    HFONT old = SelectObject(dc, editFont);
    int widest = 0;
    size_t start = 0;
    while (start <= source.size()) {
      // A line ends at '\r', and a '\n' right after it is skipped, so soft and hard breaks both
      // count. In "ab\rcdef\r\ng" the lines start at 0, 3 and 9, and "cdef" is measured as 4
      // characters. Empty lines are not measured.
      size_t end = source.find('\r', start);
      if (end == std::string::npos)
        end = source.size();
      SIZE extent{};
      if (end > start && GetTextExtentPoint32(dc, source.c_str() + start, int(end - start), &extent))
        widest = std::max(widest, int(extent.cx));
      start = end + 1;
      if (start < source.size() && source[start] == '\n')
        ++start;
      if (end == source.size())
        break;
    }
    // The earlier font is put back before the context is released, so that editFont is no longer
    // selected when it is deleted later.
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    widest = std::min(widest, GetSystemMetrics(SM_CXSCREEN));
    RECT window{}, editRect{};
    GetWindowRect(hWnd, &window);
    GetClientRect(edit, &editRect);
    // Window width less edit width is the room the rest of the dialog takes, and the widest line
    // is added to it. A window of 400 with an edit of 250 and a line of 330 becomes 400 + 330 -
    // 250 = 480. A line of 100 gives 250, which is raised to the opening width. A window restored
    // wider than needed can therefore become narrower.
    const int width = std::max(int(window.right - window.left) + widest - int(editRect.right), openingWidth);
    const int height = std::max(int(window.bottom - window.top), openingHeight);
    SetWindowPos(hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The edit fills the left; the other controls stand in a column at the right, OK and Annuler
  // at the bottom; steps of a twelfth of OK's width and a third of its height.
  void Layout()
  {
    HWND ok = GetDlgItem(hWnd, IDOK);
    if (!ok)
      return;
    const RECT button = ChildRectInParent(hWnd, ok);
    // The units come from OK's actual size, so the spacing follows the dialog's font. An OK button
    // of 96 by 24 gives u = 8 and v = 8; neither can fall below 1.
    const int u = std::max(1, int(button.right - button.left) / 12), v = std::max(1, int(button.bottom - button.top) / 3);
    const int okHeight = button.bottom - button.top;
    RECT client{};
    GetClientRect(hWnd, &client);
    const int width = client.right, height = client.bottom, x = width - 16 * u;
    cMoveWindow batch;
    const UINT keep = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    // The edit starts at u and is 18 u narrower than the client area, so it ends one u before the
    // column at x. With u = 8 and a width of 600, it runs from 8 to 464 and the column starts at
    // 472. The width and height are held at 0 or more for small windows.
    batch.Defer(GetDlgItem(hWnd, kIdText), nullptr, u, v, std::max(0, width - 17 * u - u), std::max(0, height - 2 * v),
                SWP_NOZORDER | SWP_NOACTIVATE);
    const std::pair<int, int> column[] = {{kIdFont, 1},        {kIdAlignLabel, 5}, {kIdAlign, 7}, {kIdFormat, 10},
                                          {kIdWideSpacing, 12}, {kIdAdapt, 14},     {kIdDefault, 17}};
    for (auto [id, steps] : column)
      batch.Defer(GetDlgItem(hWnd, id), nullptr, x, steps * v, 0, 0, keep);
    // These two are placed from the bottom, so they follow the height, while the column keeps its
    // distance from the top. With v = 8, a height of 400 and an OK height of 24, OK stands at 400
    // - 56 - 4 = 340 and Annuler at 368.
    batch.Defer(ok, nullptr, x + u, height - 7 * v - okHeight / 6, 0, 0, keep);
    batch.Defer(GetDlgItem(hWnd, IDCANCEL), nullptr, x + u, height - 4 * v, 0, 0, keep);
    MoveSizeGrip(batch);
  }

  bool creation;
  bool formatted = false;
  bool adapt = true;
  HFONT editFont = nullptr;
  int openingWidth = 0, openingHeight = 0;
};

// ---- label ------------------------------------------------------------------------------------

class cDlgLabel2D : public cDlg {
public:
  const char *GetClassName() override { return "DlgLabel2D"; }
  int GetHelpId() override { return 40246; }
  bool OnInitDialog(HWND) override
  {
    const cLastLabel &last = LastLabel();
    SetTextLimit(kIdLabelText, int(kLabelTextCharacters));
    SetDlgItemText(hWnd, kIdLabelText, last.text.c_str());
    // One button of each pair is checked, and OnOK reads just the frame and the circle; the other
    // button of the pair stands for false.
    Check(hWnd, last.frame ? kIdFrame : kIdNoFrame, true);
    Check(hWnd, last.circleEnd ? kIdCircle : kIdArrow, true);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdLabelText));
    SaveRestoreWinRect(false, false);
    return true;
  }
  void OnOK() override
  {
    cLastLabel &last = LastLabel();
    last.frame = Checked(hWnd, kIdFrame);
    last.circleEnd = Checked(hWnd, kIdCircle);
    // The text is cut again here, whatever the limit set on the edit field let through.
    last.text = CutUtf8Characters(GetWindowTextString(GetDlgItem(hWnd, kIdLabelText)), kLabelTextCharacters);
    SaveRestoreWinRect(true, false);
    EndDialog(IDOK);
  }
};

} // namespace

// ---- texts ------------------------------------------------------------------------------------

bool SoftBreaksToBlanks(std::string &text)
{
  bool found = false;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      text[i] = ' ';
      found = true;
    }
  return found;
}

// The reverse of SoftBreaksToBlanks. A trailing blank is taken as the sign of a line wrapped by
// the edit and becomes a lone '\r'; other lines end with "\r\n", and the last gets no break. The
// lines "one ", "two" and "three" give "one\rtwo\r\nthree". No lines at all give an empty text.
std::string TextFromShownLines(const std::vector<std::string> &lines)
{
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (i + 1 == lines.size()) {
      out += line;
    } else if (!line.empty() && line.back() == ' ') {
      line.back() = '\r';
      out += line;
    } else {
      out += line + "\r\n";
    }
  }
  return out;
}

// The three references are both input and output, and they are written only on OK. In creation
// mode stored defaults may take the place of the font and flags passed in.
bool RunText2DDialog(HWND owner, std::string &text, cLogFont *&font, int32_t &flags, bool creation)
{
  EnsureInfoResources();
  cDlgText2D dialog(text, font, flags, creation);
  if (dialog.DoModal(kText2DDialog, owner) != IDOK)
    return false;
  text = dialog.text;
  font = dialog.font;
  flags = dialog.flags;
  return true;
}

// One record for the whole run, shared by the label dialog and EditLabel2D, so a new label starts
// from the last one.
cLastLabel &LastLabel()
{
  static cLastLabel last;
  return last;
}

bool cStudioLabel2DDialog::EditLabel2D(void *parentWindow, std::string &text, bool &frame, bool &circleEnd)
{
  EnsureInfoResources();
  cLastLabel &last = LastLabel();
  // An empty text means there is no label to show yet, and the dialog opens with the last values.
  // Otherwise the label's own values replace them first, and they remain the last values even if
  // the user cancels.
  if (!text.empty()) {
    last.text = CutUtf8Characters(text, kLabelTextCharacters);
    last.frame = frame;
    last.circleEnd = circleEnd;
  }
  cDlgLabel2D dialog;
  if (dialog.DoModal(kLabel2DDialog, static_cast<HWND>(parentWindow)) != IDOK)
    return false;
  text = last.text;
  frame = last.frame;
  circleEnd = last.circleEnd;
  return true;
}

bool cStudioView2DCreationDialogs::AskNewText2D(HWND window, std::string &text, int32_t &flags, cLogFont *&font)
{
  // The caller's variables are left alone until OK, so a cancel changes none of them.
  std::string typed;
  int32_t chosen = 0;
  cLogFont *face = cFontTable::CurrentFont();
  if (!RunText2DDialog(window, typed, face, chosen, true))
    return false;
  text = typed;
  flags = chosen;
  font = face;
  return true;
}

cAtom *cStudioView2DCreationDialogs::Symbol2DFromPage3D(HWND window, float x, float y, const cMatrix2D *placement)
{
  return Symbol2DFromPage3DDialog(window, x, y, placement);
}

cAtom *cStudioView2DCreationDialogs::RenderSelectionLines(HWND)
{
  TracePrintf("hidden-line drawing of a 3D selection: not available in this build\n");
  return nullptr;
}

// The leading colons are needed: without them the name would mean this method, which would call
// itself without end.
void cStudioView2DCreationDialogs::RunPrintDialog(HWND window, cGraphPage2D &page) { ::RunPrintDialog(window, page); }

void InstallTextLabelDialogs()
{
  // The two objects are static because their addresses are handed over and have to stay valid
  // after this function returns.
  static cStudioLabel2DDialog labelDialog;
  SetLabel2DDialog(&labelDialog);
  static cStudioView2DCreationDialogs creationDialogs;
  SetView2DCreationDialogs(&creationDialogs);
}

// The 2D element edit dialogs, the table dialog with its parameters and the polygon cut's choice.
#include "Element2DDialogs.h"
#include "TextLabelDialogs.h"

#include "ColorDialogs.h"
#include "DialogInput.h"
#include "Dimension2DServices.h"
#include "Element2DServices.h"
#include "ElementResources.h"
#include "ListCtrl.h"
#include "MessageBoxes.h"
#include "PageRequests.h"
#include "TraceOutput.h"
#include "cAtomBmp2D.h"
#include "cAtomDim2D.h"
#include "cAtomLine2D.h"
#include "cAtomTable2D.h"
#include "cConstruct.h"
#include "cDlg.h"
#include "cFontTable.h"
#include "cRegistry.h"
#include "cView2D.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// The leading signed integer of a text (blanks skipped); 0 when there is none, held to int32.
int32_t LeadingInt(const std::string &text)
{
  // strtoll stops at the first character that is no digit and saturates on overflow, so "12abc"
  // gives 12, "abc" gives 0 and "99999999999" is held to 2147483647.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// At most `bytes` bytes of a UTF-8 text, never cut inside a character.
std::string CutUtf8(const std::string &text, size_t bytes)
{
  if (text.size() <= bytes)
    return text;
  // The text is longer than `bytes` here, so text[end] exists. Bytes of the form 10xxxxxx continue
  // a character: with a limit of 6, "abcde²" (7 bytes) would be cut before the second byte of "²",
  // so the end steps back to 5 and "abcde" is left.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

// ---- linear dimension ---------------------------------------------------------------------------

constexpr int kIdDecimals = 1190, kIdUnits = 1191, kIdTextSize = 1196, kIdScale = 1197, kIdArrow1 = 1467,
              kIdArrow2 = 1469, kIdArrow3 = 1470, kIdArrow4 = 1471, kIdExtensionLines = 1194, kIdNoValues = 1195,
              kIdNoDecimalPoint = 1233, kIdAboveLine = 1234, kIdKeep = 1192, kIdApply = 6, kIdClose = 8;
constexpr size_t kDialogUnits = 6; // bytes of units this dialog stores

// Works directly on the caller's dimension, so there is no copy to go back to. With a parent
// window, OK applies, redraws and leaves the dialog open; without one it closes with 1. Closing
// applies as well and ends with 2.
class cDlgDim2D : public cDlg {
public:
  cDlgDim2D(cAtomDim2D &dimension, HWND parent) : dimension(dimension), parent(parent) {}
  const char *GetClassName() override { return "IDD_DIM2D"; }
  int GetHelpId() override { return 40087; }

  bool OnInitDialog(HWND) override
  {
    SetTextLimit(kIdDecimals, 7);
    SetDlgItemInt(hWnd, kIdDecimals, UINT(dimension.decimals), true);
    SetDlgItemText(hWnd, kIdUnits, dimension.units.c_str());
    // The size is held in hundredths and shown whole: 1200 appears as 12.
    SetDlgItemInt(hWnd, kIdTextSize, UINT(dimension.pointSize / 100), true);
    SetDlgNumber(kIdScale, dimension.scale, 2);
    const int32_t style = dimension.flags & (cAtomDim2D::kTerminatorLow | cAtomDim2D::kTerminatorHigh);
    // The two terminator bits make four styles, one per radio; the last radio takes what is left,
    // both bits set (0x11).
    Check(hWnd, style == 0x01 ? kIdArrow1 : style == 0x00 ? kIdArrow2 : style == 0x10 ? kIdArrow3 : kIdArrow4, true);
    // The box is the reverse of the flag: it is checked when kTicksOnly is clear, and Apply turns
    // it round again.
    Check(hWnd, kIdExtensionLines, !(dimension.flags & cAtomDim2D::kTicksOnly));
    Check(hWnd, kIdNoValues, dimension.flags & cAtomDim2D::kUnitsOnly);
    Check(hWnd, kIdNoDecimalPoint, dimension.flags & cAtomDim2D::kNoDecimalPoint);
    Check(hWnd, kIdAboveLine, dimension.flags & cAtomDim2D::kAboveLine);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdDecimals));
    SaveRestoreWinRect(false, false);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    // These two buttons have ids other than IDOK and IDCANCEL, so they are led to the same
    // handlers by hand.
    if (id == kIdApply) {
      OnOK();
      return true;
    }
    if (id == kIdClose) {
      OnCancel();
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnOK() override
  {
    Apply();
    if (parent)
      RedrawParent();
    else
      EndDialog(1);
  }

  // "Fermer" and Escape apply too.
  void OnCancel() override
  {
    Apply();
    if (parent)
      RedrawParent();
    // Called before EndDialog, while the window still has a rectangle to read.
    SaveRestoreWinRect(true, false);
    EndDialog(2);
  }

private:
  // The view draws the applied dimension and shows it at once, while the dialog stays open.
  void RedrawParent()
  {
    SendPageRequest(parent, PageRequest::kRedrawAll);
    UpdateWindow(parent);
  }
  // Carries the controls into the dimension. A number out of range is held or replaced rather than
  // refused, so closing never stops on a bad entry. With the keep box checked the same values also
  // go to the registry.
  void Apply()
  {
    dimension.SetUnits(CutUtf8(GetItemTextString(kIdUnits, 64), kDialogUnits));
    // Decimals beyond what a number can show are held to the digits a double has.
    dimension.decimals = std::clamp(LeadingInt(GetItemTextString(kIdDecimals, 16)), 0, cAtomDim2D::kMaxDecimals);
    // The size is kept in hundredths: a typed size is held so that it stays within int32.
    const int32_t size = std::clamp(LeadingInt(GetItemTextString(kIdTextSize, 16)), 1, INT32_MAX / 100);
    // The largest size gives 21474836 * 100 = 2147483600, just under the int32 limit. An empty
    // field reads as 0, is raised to 1 and is stored as 100.
    dimension.pointSize = size * 100;
    const double scale = ReadNumberField(GetDlgItem(hWnd, kIdScale));
    // Zero, negative, tiny, infinite and NaN scales all become 1. The upper bound lies below the
    // largest float, so the conversion cannot give infinity.
    dimension.scale = std::isfinite(scale) && scale >= 0.001 && scale <= 3.0e38 ? float(scale) : 1.0f;
    // Built from zero and not from the old value, so the result holds only bits that have a
    // control in this dialog.
    int32_t flags = 0;
    if (Checked(hWnd, kIdNoDecimalPoint))
      flags |= cAtomDim2D::kNoDecimalPoint;
    if (!Checked(hWnd, kIdExtensionLines))
      flags |= cAtomDim2D::kTicksOnly;
    if (Checked(hWnd, kIdNoValues))
      flags |= cAtomDim2D::kUnitsOnly;
    if (Checked(hWnd, kIdAboveLine))
      flags |= cAtomDim2D::kAboveLine;
    // With none of the radios checked the chain ends in 0x01, the first radio's own value.
    flags |= Checked(hWnd, kIdArrow2) ? 0x00 : Checked(hWnd, kIdArrow3) ? 0x10 : Checked(hWnd, kIdArrow4) ? 0x11 : 0x01;
    // The first checked radio in the resource's order wins: 1467 before the others.
    if (Checked(hWnd, kIdArrow1))
      flags = (flags & ~0x11) | 0x01;
    dimension.flags = flags;
    if (Checked(hWnd, kIdKeep)) {
      RegWriteBinary("DIM2D_DECIMALS", &dimension.decimals, 4);
      RegWriteBinary("DIM2D_POINTSIZE", &dimension.pointSize, 4);
      RegWriteBinary("DIM2D_FLAGS", &dimension.flags, 4);
      RegWriteString("DIM2D_UNITS", dimension.units);
      // The registry value is 8 bytes long, so the scale goes through a double before it is
      // written.
      const double stored = dimension.scale;
      RegWriteBinary("DIM2D_SCALE", &stored, 8);
      ApplyDim2DDefaults(nullptr);
    }
  }

  cAtomDim2D &dimension;
  HWND parent;
};

// ---- angle dimension ----------------------------------------------------------------------------

constexpr int kIdDegrees = 1006, kIdDecimalDegrees = 1007, kIdRadians = 1009, kIdGrades = 40251;

// Both references are written in OnOK alone, so leaving the dialog any other way changes neither.
class cDlgArcDim2D : public cDlg {
public:
  cDlgArcDim2D(int32_t &unit, bool &keep) : unit(unit), keep(keep) {}
  int GetHelpId() override { return 40195; }
  bool OnInitDialog(HWND) override
  {
    // Only the top two bits of the low byte choose the unit: 0x45 masks to 0x40 and checks decimal
    // degrees.
    const int32_t u = unit & 0xC0;
    Check(hWnd, u == 0x00 ? kIdDegrees : u == 0x40 ? kIdDecimalDegrees : u == 0x80 ? kIdRadians : kIdGrades, true);
    CenterOnParent(this);
    SetFocus(hWnd);
    return true;
  }
  void OnOK() override
  {
    // The whole value is replaced, not just the two unit bits: 0x45 with decimal degrees checked
    // comes back as 0x40.
    unit = Checked(hWnd, kIdDegrees)          ? 0x00
           : Checked(hWnd, kIdDecimalDegrees) ? 0x40
           : Checked(hWnd, kIdRadians)        ? 0x80
           : Checked(hWnd, kIdGrades)         ? 0xC0
                                              : 0x00;
    keep = Checked(hWnd, kIdKeep);
    EndDialog(1);
  }

private:
  int32_t &unit;
  bool &keep;
};

// ---- polyline -----------------------------------------------------------------------------------

constexpr int kIdArrowStart = 1215, kIdArrowEnd = 1216, kIdRoundEnds = 1217, kIdInsert = 1042, kIdRemove = 1043;

// Edits the marker flags of the line and, when the view has exactly two construction points, can
// also add or remove the segment between them. `points` may be null, which counts as no segment.
class cDlgLine2D : public cDlg {
public:
  cDlgLine2D(cAtomLine2D &line, cConstruct2D *points) : line(line), points(points) {}
  bool OnInitDialog(HWND) override
  {
    Check(hWnd, kIdArrowStart, line.markerFlags & 1);
    Check(hWnd, kIdArrowEnd, line.markerFlags & 2);
    Check(hWnd, kIdRoundEnds, line.markerFlags & 4);
    const bool segment = points && points->Count() == 2;
    Enable(hWnd, kIdInsert, segment);
    Enable(hWnd, kIdRemove, segment);
    // The last action is proposed again even when the boxes are disabled. That has no effect then,
    // because OnOK tests the point count once more before it acts.
    Check(hWnd, kIdInsert, LineSegmentAction() == 1);
    Check(hWnd, kIdRemove, LineSegmentAction() == 2);
    CenterOnParent(this);
    SetFocus(hWnd);
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    // Two check boxes that exclude each other but may both be off, which a radio pair would not
    // allow. CheckDlgButton sends no click, so clearing the other box does not come back here.
    if ((id == kIdInsert || id == kIdRemove) && code == BN_CLICKED) {
      if (Checked(hWnd, id))
        Check(hWnd, id == kIdInsert ? kIdRemove : kIdInsert, false);
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }
  void OnOK() override
  {
    int32_t flags = 0;
    if (Checked(hWnd, kIdArrowStart))
      flags |= 1;
    if (Checked(hWnd, kIdArrowEnd))
      flags |= 2;
    if (Checked(hWnd, kIdRoundEnds))
      flags |= 4;
    line.markerFlags = flags;
    if (points && points->Count() == 2) {
      // The two points are copied, so the calls below work on their own array and not on the
      // view's point list.
      const cVertex2D segment[2] = {*points->Point(0), *points->Point(1)};
      if (Checked(hWnd, kIdInsert)) {
        line.AddSegment(segment);
        // Remembered for the next opening. With neither box checked the earlier action is left as
        // it was.
        LineSegmentAction() = 1;
      } else if (Checked(hWnd, kIdRemove)) {
        line.RemoveSegment(segment);
        LineSegmentAction() = 2;
      }
    }
    DefaultLineMarkerFlags = flags;
    EndDialog(1);
  }

private:
  cAtomLine2D &line;
  cConstruct2D *points;
};

// ---- table parameters ---------------------------------------------------------------------------

constexpr int kIdRows = 1000, kIdColumns = 1001, kIdRowsSpin = 1048, kIdColumnsSpin = 1049, kIdUniform = 1232,
              kIdHeaderColumn = 1305, kIdHeaderRow = 1306, kIdHeaderColour = 1307, kIdHighlightColour = 1055,
              kIdFont = 1054;
constexpr int kMaxTableCount = 32;

// Working copy that travels between the table dialog and its parameter dialog. The font pointer is
// only passed along; nothing in these two dialogs frees it.
struct cTableParams {
  int rows = 1, columns = 1;
  int32_t headerFlags = 0;
  cLogFont *font = nullptr;
  cRGBA header, highlight;
  int fontOption = 0;
  bool uniform = false;
};

// Colours and font go into `params` as soon as they are chosen, while the counts, header flags and
// uniform choice wait for OK. The caller must therefore pass a copy and drop it when the dialog
// does not return 1.
class cDlgParamTable2D : public cDlg {
public:
  explicit cDlgParamTable2D(cTableParams &params) : params(params) {}
  int GetHelpId() override { return 40183; }
  bool OnInitDialog(HWND) override
  {
    SendDlgItemMessage(hWnd, kIdRowsSpin, UDM_SETRANGE32, 1, kMaxTableCount);
    SendDlgItemMessage(hWnd, kIdColumnsSpin, UDM_SETRANGE32, 1, kMaxTableCount);
    SetDlgItemInt(hWnd, kIdRows, UINT(params.rows), true);
    SetDlgItemInt(hWnd, kIdColumns, UINT(params.columns), true);
    // Always opens unchecked: equal widths are an action done once on OK, not a stored property of
    // the table.
    Check(hWnd, kIdUniform, false);
    Check(hWnd, kIdHeaderColumn, params.headerFlags & cAtomTable2D::kHeaderColumn);
    Check(hWnd, kIdHeaderRow, params.headerFlags & cAtomTable2D::kHeaderRow);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdRows));
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    // SetDlgItemInt below raises EN_CHANGE again before it returns; `clamping` keeps that nested
    // call from rewriting the field once more.
    if ((id == kIdRows || id == kIdColumns) && code == EN_CHANGE && !clamping) {
      // A typed count outside 1..32 is rewritten at once.
      const std::string typed = GetItemTextString(id, 16);
      // An empty field is left alone so that the user can delete a number and type another. If it
      // is still empty on OK, it reads as 0 and becomes 1.
      if (!typed.empty()) {
        const int32_t value = LeadingInt(typed), held = std::clamp(value, 1, kMaxTableCount);
        // The second test also tidies the writing of a valid number: "40" becomes 32, "0" becomes
        // 1, and "07", though in range, becomes 7.
        if (held != value || typed != std::to_string(value)) {
          clamping = true;
          SetDlgItemInt(hWnd, id, UINT(held), true);
          clamping = false;
        }
      }
      return true;
    }
    if ((id == kIdHeaderColour || id == kIdHighlightColour) && code == BN_CLICKED) {
      cRGBA &colour = id == kIdHeaderColour ? params.header : params.highlight;
      // A COLORREF keeps red in its lowest byte, then green, then blue. The colour's other
      // component is not touched, and nothing changes when the choice is cancelled.
      COLORREF c = colour.ColorRef();
      if (ChooseUserColor(hWnd, c)) {
        colour.r = uint8_t(c & 0xFF);
        colour.g = uint8_t((c >> 8) & 0xFF);
        colour.b = uint8_t((c >> 16) & 0xFF);
      }
      return true;
    }
    if (id == kIdFont && code == BN_CLICKED) {
      // A null answer keeps the font chosen before.
      if (cLogFont *chosen = ChooseFontDialog(params.font, hWnd, params.fontOption != 0))
        params.font = chosen;
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }
  void OnOK() override
  {
    params.rows = std::clamp(LeadingInt(GetItemTextString(kIdRows, 16)), 1, kMaxTableCount);
    params.columns = std::clamp(LeadingInt(GetItemTextString(kIdColumns, 16)), 1, kMaxTableCount);
    params.headerFlags = (Checked(hWnd, kIdHeaderColumn) ? cAtomTable2D::kHeaderColumn : 0) |
                         (Checked(hWnd, kIdHeaderRow) ? cAtomTable2D::kHeaderRow : 0);
    params.uniform = Checked(hWnd, kIdUniform);
    EndDialog(1);
  }

private:
  cTableParams &params;
  bool clamping = false;
};

// ---- table --------------------------------------------------------------------------------------

constexpr int kIdCells = 1060, kIdLine = 1308, kIdParams = 1167;
// COLORREF order, so red 0xDC, green 0xF0 and blue 0xFA: a pale blue.
constexpr COLORREF kTableBackground = 0xFAF0DC;

// The list control holds the cell texts while the dialog is open, `right` has one entry per list
// column and serves as the column count, and `params` holds the rest. Columns must be added and
// removed in the list and in `right` together. The table itself is written only in OnOK, so Cancel
// leaves it alone.
class cDlgTable2D : public cDlg {
public:
  cDlgTable2D(cAtomTable2D &table, int fontOption) : table(table) { params.fontOption = fontOption; }
  const char *GetClassName() override { return "DlgEditTable2D"; }
  int GetHelpId() override { return 40183; }

  bool OnInitDialog(HWND) override
  {
    // The template's size becomes the smallest size allowed. It is measured here, before
    // SaveRestoreWinRect can change the window.
    RECT r{};
    GetWindowRect(hWnd, &r);
    minWidth = r.right - r.left;
    minHeight = r.bottom - r.top;
    CreateSizeGrip();
    // Comes before the column and cell calls, which all go through `list`.
    list.Subclass(GetDlgItem(hWnd, kIdCells));
    SendMessage(list.hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Average letter width from five letters, rounded: 38 pixels give 7.6 and so 8, while 37 give
    // 7.4 and so 7. It is at least 1 because column widths are later divided by it.
    charWidth = std::max(1, int(std::floor(StringWidth("ABCDE") * 0.2 + 0.499)));
    for (int i = 0; i < table.columns && i < int(table.widths.size()); ++i) {
      // A stored width is counted in characters, and its sign is the alignment: negative means
      // right-aligned.
      const float w = table.widths[size_t(i)];
      const double magnitude = std::fabs(double(w));
      list.SetColumnOption(i, StoredWidthBits(magnitude));
      char title[16];
      std::snprintf(title, sizeof title, "%d", i);
      // Three characters of margin are added: width 10 at 7 pixels a character opens at 91 pixels.
      // TableColumnWidth takes the same margin off again. The cap of 10000 keeps a huge stored
      // width within int.
      AddColumn(i, title, int(std::floor((std::min(magnitude, 10000.0) + 3) * charWidth + 0.499)), w < 0);
    }
    struct cFill {
      HWND list;
      int columns;
    } fill{list.hWnd, int(right.size())};
    // Row 0 of the text is the line of column widths, so cells start at row 1 and land one list
    // row higher. Column 0 inserts the list row and the other columns fill it in, so the first
    // cell of a row has to come before the rest. Cells beyond the known columns are passed over.
    ParseTableText(
        table.text,
        [](int row, int column, const std::string &cell, void *user) {
          auto *f = static_cast<cFill *>(user);
          if (row < 1 || column >= f->columns)
            return true;
          LVITEM item;
          item.mask = LVIF_TEXT;
          item.iItem = row - 1;
          item.iSubItem = column;
          std::string text = TableCellText(cell);
          item.pszText = text.data();
          if (column == 0)
            SendMessage(f->list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
          else
            SendMessage(f->list, LVM_SETITEMTEXT, WPARAM(row - 1), reinterpret_cast<LPARAM>(&item));
          return true;
        },
        &fill);
    params.rows = std::max(1, table.dataRows);
    params.columns = std::max(1, table.columns);
    params.font = table.font;
    params.header = table.headerColor.Rgba();
    params.highlight = table.highlightColor.Rgba();
    params.headerFlags = table.flags & (cAtomTable2D::kHeaderColumn | cAtomTable2D::kHeaderRow);
    SendMessage(list.hWnd, LVM_SETBKCOLOR, 0, kTableBackground);
    CenterOnParent(this);
    SetFocus(list.hWnd);
    SaveRestoreWinRect(false, true);
    // Comes after the rectangle is restored, so that the controls are placed for the final window
    // size.
    Layout();
    return true;
  }

  bool OnSize(int, int, int) override
  {
    Layout();
    return true;
  }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_GETMINMAXINFO) {
      auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
      // Both minimums are 0 until OnInitDialog has measured the window, which sets no limit.
      info->ptMinTrackSize.x = minWidth;
      info->ptMinTrackSize.y = minHeight;
      return true;
    }
    return cDlg::OnMessage(message, wParam, lParam);
  }
  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if (id == kIdCells && header) {
      if (header->code == LVN_ENDLABELEDITA) {
        const auto *info = reinterpret_cast<const NMLVDISPINFO *>(header);
        // A null text means that the edit was cancelled; the cell then keeps its content.
        if (info->item.pszText) {
          LVITEM item;
          item.iSubItem = info->item.iSubItem;
          // Cleaned before it is shown, so the user sees what will be stored: "a|b" becomes "ab".
          std::string text = TableCellText(info->item.pszText);
          item.pszText = text.data();
          SendMessage(list.hWnd, LVM_SETITEMTEXT, WPARAM(info->item.iItem), reinterpret_cast<LPARAM>(&item));
        }
        return 0;
      }
      if (header->code == LVN_ITEMCHANGED) {
        const auto *info = reinterpret_cast<const NMLISTVIEW *>(header);
        // Rows count from 1 for the user, from 0 in the list.
        SetDlgItemText(hWnd, kIdLine, std::to_string(info->iItem + 1).c_str());
        return 0;
      }
      if (header->code == LVN_COLUMNCLICK) {
        const int column = reinterpret_cast<const NMLISTVIEW *>(header)->iSubItem;
        if (column >= 0 && column < int(right.size())) {
          // A click on a column header switches that column's alignment. OnOK stores it as the
          // sign of the width, and the repaint shows it in cells already drawn.
          right[size_t(column)] = !right[size_t(column)];
          SetColumnFormat(column);
          InvalidateRect(list.hWnd, nullptr, true);
        }
        return 0;
      }
    }
    return cDlg::OnNotify(id, header);
  }
  bool OnDestroy() override
  {
    // Both OK and Cancel end here, so the window rectangle is saved either way. The list is
    // released while its window still exists.
    list.Unsubclass();
    SaveRestoreWinRect(true, true);
    return cDlg::OnDestroy();
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdParams && code == BN_CLICKED) {
      Parameters();
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnOK() override
  {
    if (list.Editor())
      SetFocus(list.hWnd); // an open cell editor commits
    // The text opens with the widths, then has one line per row, each cell closed by a bar. Two
    // columns of 10 and 8, the second right-aligned, with one row give "10.0000|-8.0000|", a line
    // break and "a|b|".
    std::string text;
    const int columns = int(right.size());
    for (int i = 0; i < columns; ++i) {
      const int px = int(SendMessage(list.hWnd, LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
      const double stored = StoredWidth(list.ColumnOption(i));
      char entry[64];
      std::snprintf(entry, sizeof entry, "%.4f|", TableColumnWidth(px, charWidth, stored, right[size_t(i)]));
      text += entry;
    }
    const int rows = int(SendMessage(list.hWnd, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
      text += "\r\n";
      for (int column = 0; column < columns; ++column)
        text += TableCellText(CellText(row, column)) + "|";
    }
    table.text = text;
    table.columns = params.columns;
    table.dataRows = params.rows;
    table.font = params.font;
    table.headerColor.Rgba() = params.header;
    table.highlightColor.Rgba() = params.highlight;
    // Only the two header bits are replaced; the table's other flags stay.
    table.flags = (table.flags & ~(cAtomTable2D::kHeaderColumn | cAtomTable2D::kHeaderRow)) | params.headerFlags;
    EndDialog(1);
  }

private:
  // Column options hold the opening width's magnitude in ten-thousandths, plus one so that 0 means
  // "none stored".
  static uint64_t StoredWidthBits(double magnitude)
  {
    // Width 10.5 is kept as 105001 and read back as 10.5; width 0 is kept as 1 and so differs from
    // "none stored". The cap keeps the product far inside 64 bits.
    return uint64_t(std::llround(std::min(magnitude, 1.0e9) * 10000.0)) + 1;
  }
  // -1 stands for "none stored"; TableColumnWidth ignores negative stored widths.
  static double StoredWidth(uint64_t bits) { return bits ? double(bits - 1) / 10000.0 : -1.0; }

  int StringWidth(const char *text)
  {
    return int(SendMessage(list.hWnd, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text)));
  }
  void AddColumn(int index, const char *title, int width, bool rightAligned)
  {
    // The alignment is passed as the sign of the width here too. `right` must get its entry before
    // SetColumnFormat, which reads it.
    list.InsertColumn(index, title, rightAligned ? -width : width);
    right.insert(right.begin() + index, rightAligned);
    SetColumnFormat(index);
  }
  void SetColumnFormat(int column)
  {
    LVCOLUMN c;
    c.mask = LVCF_FMT;
    c.fmt = right[size_t(column)] ? LVCFMT_RIGHT : LVCFMT_LEFT;
    SendMessage(list.hWnd, LVM_SETCOLUMN, WPARAM(column), reinterpret_cast<LPARAM>(&c));
  }
  std::string CellText(int row, int column)
  {
    // Filled with zeros, so a request that copies nothing gives an empty string. TableCellText
    // holds cells to 254 bytes, well within the buffer.
    char buffer[1024] = {};
    LVITEM item;
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessage(list.hWnd, LVM_GETITEMTEXT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }

  // Asks for new parameters on a copy and, on OK, brings the list into line with them. Cells that
  // remain keep their text, since columns and rows are taken from and added at the end.
  void Parameters()
  {
    cTableParams asked = params;
    // The counts offered are those of the list as it stands, not those read from the table at
    // opening.
    asked.rows = std::max<int>(1, int(SendMessage(list.hWnd, LVM_GETITEMCOUNT, 0, 0)));
    asked.columns = std::max<int>(1, int(right.size()));
    asked.uniform = false;
    cDlgParamTable2D dialog(asked);
    EnsureElementResources();
    if (dialog.DoModal(kTableParamsDialog, hWnd) != 1)
      return;
    while (int(right.size()) > asked.columns) {
      SendMessage(list.hWnd, LVM_DELETECOLUMN, WPARAM(right.size() - 1), 0);
      // Cleared so that a column added later at this index does not take over the old one's stored
      // width.
      list.SetColumnOption(int(right.size() - 1), 0);
      right.pop_back();
    }
    while (int(right.size()) < asked.columns) {
      const int index = int(right.size());
      char title[4] = {char('A' + index), 0};
      AddColumn(index, title, StringWidth("ABCDE"), false);
      // No stored width: OnOK works out the width of a new column from its pixels alone.
      list.SetColumnOption(index, 0);
    }
    int rows = int(SendMessage(list.hWnd, LVM_GETITEMCOUNT, 0, 0));
    for (; rows > asked.rows; --rows)
      SendMessage(list.hWnd, LVM_DELETEITEM, WPARAM(rows - 1), 0);
    for (; rows < asked.rows; ++rows) {
      LVITEM item;
      item.mask = LVIF_TEXT;
      item.iItem = rows;
      item.pszText = const_cast<char *>("");
      SendMessage(list.hWnd, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    if (asked.uniform && !right.empty()) {
      // The other columns take the first one's pixel width. Their stored widths are dropped
      // because TableColumnWidth could otherwise return an old value close to the new one. Column
      // 0 has not changed and keeps its own.
      const int first = std::max(1, int(SendMessage(list.hWnd, LVM_GETCOLUMNWIDTH, 0, 0)));
      for (int i = 1; i < int(right.size()); ++i) {
        SendMessage(list.hWnd, LVM_SETCOLUMNWIDTH, WPARAM(i), MAKELPARAM(first, 0));
        list.SetColumnOption(i, 0);
      }
    }
    // Taken over only once the list has the same rows and columns.
    params = asked;
  }

  // Puts the buttons in a strip at the bottom and gives the list the rest. With a client height of
  // 300 and buttons 23 high, the strip starts at 275 and the list is 273 high.
  void Layout()
  {
    RECT client{}, ok{};
    GetClientRect(hWnd, &client);
    GetWindowRect(GetDlgItem(hWnd, IDOK), &ok);
    const int bw = ok.right - ok.left, bh = ok.bottom - ok.top;
    // A scroll bar's width is left free at the right for the size grip.
    const int grip = GetSystemMetrics(SM_CXVSCROLL);
    const int y = client.bottom - bh - 2;
    MoveWindow(list.hWnd, 0, 0, client.right, std::max(0, y - 2), true);
    int x = client.right - grip - bw;
    // Placed from right to left, so Cancel is rightmost. Each button takes the size of the OK
    // button.
    for (int id : {IDCANCEL, IDOK, kIdParams}) {
      MoveWindow(GetDlgItem(hWnd, id), x, y, bw, bh, true);
      x -= bw + 2;
    }
    RECT line{};
    GetWindowRect(GetDlgItem(hWnd, kIdLine), &line);
    MoveWindow(GetDlgItem(hWnd, kIdLine), 2, y + 2, line.right - line.left, line.bottom - line.top, true);
    PlaceSizeGrip();
  }

  cAtomTable2D &table;
  cListCtrlEditSub list;
  std::vector<bool> right; // per column: right-aligned
  cTableParams params;
  int charWidth = 1;
  int minWidth = 0, minHeight = 0;
};

// ---- polygon cut --------------------------------------------------------------------------------

constexpr int kIdCutInside = 1419, kIdCutOutside = 1420, kIdCutMerge = 1421;

class cDlgCut : public cDlg {
public:
  explicit cDlgCut(bool mergeAllowed) : mergeAllowed(mergeAllowed) {}
  bool OnInitDialog(HWND) override
  {
    Enable(hWnd, kIdCutMerge, mergeAllowed);
    const int option = CutOption();
    // An option of -1 (nothing chosen yet) or 0 opens on the inside cut, and so does a remembered
    // merge when merging is not allowed.
    Check(hWnd, option == 1 ? kIdCutOutside : option == 3 && mergeAllowed ? kIdCutMerge : kIdCutInside, true);
    CenterOnParent(this);
    SetFocus(hWnd);
    return true;
  }
  void OnOK() override
  {
    // A reference to the value shared by all cuts, so the choice made here is proposed next time
    // and is what RunCutDialog returns.
    int &option = CutOption();
    if (Checked(hWnd, kIdCutInside))
      option = 0;
    else if (Checked(hWnd, kIdCutOutside))
      option = 1;
    else if (Checked(hWnd, kIdCutMerge))
      option = 3;
    EndDialog(1);
  }

private:
  bool mergeAllowed;
};

// ---- the seams ----------------------------------------------------------------------------------

class cStudioDimension2DDialogs : public cDimension2DDialogs {
public:
  bool EditDim2D(void *parentWindow, cAtomDim2D &dimension) override
  {
    return RunDim2DDialog(static_cast<HWND>(parentWindow), dimension);
  }
  bool EditArcDim2D(void *parentWindow, int32_t &unitBits, bool &keep) override
  {
    return RunArcDim2DDialog(static_cast<HWND>(parentWindow), unitBits, keep);
  }
};

class cStudioPicture2DDialogs : public cPicture2DDialogs {
public:
  bool EditBitmap(void *, cAtomBmp2D &bitmap) override
  {
    return RunBitmapForm(bitmap, [](cAtomBmp2D &) {
      TracePrintf("editing a picture in an outside program: not available in this build\n");
    });
  }
  int32_t RenderFrame(void *, cAtom2DView3D &, bool) override
  {
    TracePrintf("rendering a 3D page into a frame: not available in this build\n");
    return 0;
  }
};

class cStudioTable2DDialog : public cTable2DDialog {
public:
  bool RunTable2DDialog(void *parentWindow, cAtomTable2D &table, bool creating) override
  {
    // The leading :: is needed: without it the name finds this method, whose parameters accept the
    // same arguments, and the call would repeat itself without end.
    return ::RunTable2DDialog(static_cast<HWND>(parentWindow), table, creating ? 1 : 0);
  }
};

// Gives null when the handle belongs to no known window or to one that is not a 2D view, so
// callers must be ready for null.
cConstruct2D *ViewPoints(void *parentWindow)
{
  auto *view = dynamic_cast<cView2D *>(WinMapFind(static_cast<HWND>(parentWindow)));
  return view ? &view->points : nullptr;
}

class cStudioElement2DServices : public cElement2DServices {
public:
  bool EditLine2D(void *parentWindow, cAtomLine2D &line) override
  {
    return RunLine2DDialog(static_cast<HWND>(parentWindow), line, ViewPoints(parentWindow));
  }
  bool EditText2D(void *parentWindow, std::string &text, cLogFont *&font, int32_t &flags) override
  {
    return RunText2DDialog(static_cast<HWND>(parentWindow), text, font, flags, false);
  }
  cConstruct2D *ViewConstructPoints(void *parentWindow) override { return ViewPoints(parentWindow); }
  bool ConfirmCircleInsertion(void *) override { return myConfirmMsgNo("Experimental : circle insertion ?"); }
};

} // namespace

// ---- public functions ---------------------------------------------------------------------------

bool RunDim2DDialog(HWND parent, cAtomDim2D &dimension)
{
  EnsureElementResources();
  cDlgDim2D dialog(dimension, parent);
  // The view is handed to the dialog object for redrawing; DoModal itself gets null.
  dialog.DoModal(kDim2DDialog, nullptr);
  // True however the dialog was left, since closing it applies the values too.
  return true;
}

bool RunArcDim2DDialog(HWND, int32_t &unitBits, bool &keep)
{
  EnsureElementResources();
  // The dialog works on locals, so the caller's values change only after OK.
  int32_t unit = unitBits;
  bool kept = false;
  cDlgArcDim2D dialog(unit, kept);
  if (dialog.DoModal(kArcDim2DDialog, nullptr) != 1)
    return false;
  unitBits = unit;
  keep = kept;
  return true;
}

int &LineSegmentAction()
{
  // 0 for none yet, 1 for insert, 2 for remove; kept until the program ends.
  static int action = 0;
  return action;
}

bool RunLine2DDialog(HWND parent, cAtomLine2D &line, cConstruct2D *points)
{
  EnsureElementResources();
  cDlgLine2D dialog(line, points);
  return dialog.DoModal(kLine2DDialog, parent) == 1;
}

bool RunBitmapForm(cAtomBmp2D &bitmap, const std::function<void(cAtomBmp2D &)> &editImage)
{
  bool border = bitmap.flags & cAtomBmp2D::kBorder, key = bitmap.flags & cAtomBmp2D::kKeyColour, edit = false;
  if (!DialogInput(nullptr, 40012, "Image",
                   "Dessiner la &bordure %1b;Pixel inférieur-gauche = couleur de &transparence %1b;&Editer "
                   "l'image %1b;",
                   &border, &key, &edit))
    return false;
  // Only the border and key colour bits are replaced; other flags of the bitmap stay.
  bitmap.flags = (bitmap.flags & ~(cAtomBmp2D::kBorder | cAtomBmp2D::kKeyColour)) |
                 (border ? cAtomBmp2D::kBorder : 0) | (key ? cAtomBmp2D::kKeyColour : 0);
  // Runs after the flags are set, so the callback sees the new ones. An empty function is passed
  // over.
  if (edit && editImage)
    editImage(bitmap);
  return true;
}

std::string TableCellText(const std::string &text)
{
  std::string out;
  out.reserve(text.size());
  // Bars and line breaks separate cells and rows in the table's text, so they must not occur
  // inside a cell; other control characters go as well. The cast to unsigned keeps the bytes of
  // accented letters, which would be negative in a signed char.
  for (char c : text)
    if (c != '|' && static_cast<unsigned char>(c) >= 0x20)
      out += c;
  return CutUtf8(out, 254);
}

double TableColumnWidth(int pixels, int charWidth, double stored, bool rightAligned)
{
  const int cw = std::max(1, charWidth);
  // The reverse of the opening formula: 91 pixels at 7 a character give (91 - 21) / 7 = 10.
  double e = (std::max(pixels, 1) - 3.0 * cw) / cw;
  // Pixels are whole, so a width read back is slightly off. A stored 10.05 opens at 91 pixels and
  // reads as 10; being within 0.2 it returns to 10.05, and opening and closing the dialog does not
  // make widths drift.
  if (stored >= 0 && std::fabs(stored - e) <= 0.2)
    e = stored;
  // The sign carries the alignment, so the width must not be zero. 0.0001 is the smallest value
  // that OnOK's four decimals still show.
  e = std::max(e, 0.0001);
  return rightAligned ? -e : e;
}

bool RunTable2DDialog(HWND parent, cAtomTable2D &table, int fontOption)
{
  EnsureElementResources();
  cDlgTable2D dialog(table, fontOption);
  return dialog.DoModal(kTableDialog, parent) == 1;
}

int &CutOption()
{
  // -1 until a first choice is made, then 0 inside, 1 outside or 3 merge.
  static int option = -1;
  return option;
}

int RunCutDialog(HWND parent)
{
  EnsureElementResources();
  cDlgCut dialog(true);
  // Leaving without OK returns -1 and keeps the remembered option.
  if (dialog.DoModal(kCutDialog, parent) != 1)
    return -1;
  return CutOption();
}

void InstallElement2DDialogs()
{
  // Static because the setters receive plain addresses: the objects must outlive this call.
  // Calling the function again installs the same objects.
  static cStudioDimension2DDialogs dimensions;
  static cStudioPicture2DDialogs pictures;
  static cStudioTable2DDialog table;
  static cStudioElement2DServices services;
  SetDimension2DDialogs(&dimensions);
  SetPicture2DDialogs(&pictures);
  SetTable2DDialog(&table);
  SetElement2DServices(&services);
}

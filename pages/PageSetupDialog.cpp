// The print setup dialog of a page setup (printer, paper, orientation) with the panel of print
// parameters docked at its top right (margins, frame, scale, print memory).
#include "cPageSetupDlg.h"

#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "cDlg.h"

#include "WinMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kNoPrinterItem = -1;
constexpr int kMemoryEntries = 16; // 64, 128, ..., 1024 MBytes: codes 0, 4, ..., 60
// Limit of both scale parts as typed; a numerator kept in tenths therefore reaches 1000000 at
// most.
constexpr int32_t kScaleLimit = 100000;

// The page setup the open panel shows and its window (user-interface thread only).
cPageSetupDlg *PanelSetup = nullptr;
// Set when the panel is created in cPrintSetupDlg::OnInitDialog and null again once the modal run
// has ended.
HWND PanelWindow = nullptr;

// Rounds to the nearest whole number, halves away from zero: 12.5 gives "13".
std::string WholeNumber(double v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(v)));
  return text;
}

// A whole number typed in a field, or std::nullopt when the text is no finite number.
std::optional<double> FieldNumber(HWND dialog, int id)
{
  const double v = ReadNumberField(GetDlgItem(dialog, id));
  if (!std::isfinite(v))
    return std::nullopt;
  return v;
}

// The docked panel of print parameters. It fills its fields from PanelSetup when it opens, and
// writes nothing back until cPrintSetupDlg::OnOK calls ReadBack.
class cExtra : public cDlgModeless {
public:
  const char *GetClassName() override { return "cExtra"; }

  bool OnInitDialog(HWND) override
  {
    // PanelSetup is dereferenced unchecked, so RunPrintSetup has to set it before the dialog
    // starts.
    const cPageSetupDlg &s = *PanelSetup;
    char text[32];
    // The numerator is kept in tenths: 20 shows as "2", 15 as "1.5".
    if (s.scaleNumerator10 % 10 == 0)
      std::snprintf(text, sizeof text, "%d", s.scaleNumerator10 / 10);
    else
      std::snprintf(text, sizeof text, "%.1f", s.scaleNumerator10 / 10.0);
    SetDlgItemText(hWnd, kIdScaleNumerator, text);
    SetDlgItemText(hWnd, kIdScaleDenominator, std::to_string(s.scaleDenominator).c_str());
    for (int i = 0; i < kMemoryEntries; ++i) {
      std::snprintf(text, sizeof text, "%d MBytes", (i + 1) * 64);
      SendDlgItemMessage(hWnd, kIdPrintMemory, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // A memory code is four times the list index: code 12 selects entry 3, 256 MBytes. The clamp
    // keeps codes outside 0 to 60 on an existing entry.
    SendDlgItemMessage(hWnd, kIdPrintMemory, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(s.printMemoryCode / 4, 0, 15)), 0);
    const int ids[4] = {kIdMarginLeft, kIdMarginTop, kIdMarginRight, kIdMarginBottom};
    for (int i = 0; i < 4; ++i)
      SetDlgItemText(hWnd, ids[i], WholeNumber(s.block.margins[i] / 100.0).c_str());
    CheckDlgButton(hWnd, kIdPrintFrame, s.printFrame ? BST_CHECKED : BST_UNCHECKED);
    return true;
  }

  // The panel's values into `s`; an out-of-range scale part shows the error box and becomes 1.
  void ReadBack(cPageSetupDlg &s)
  {
    const std::optional<double> numerator = FieldNumber(hWnd, kIdScaleNumerator);
    // The range is checked on the typed value, before it becomes tenths: 2.5 is stored as 25,
    // while 0.5 is refused.
    if (numerator && *numerator >= 1 && *numerator <= kScaleLimit) {
      s.scaleNumerator10 = static_cast<int32_t>(std::lround(*numerator * 10));
    } else {
      // The box does not keep the dialog open: OnOK goes on and closes it with the replacement
      // value, here 10 tenths.
      myError(kScaleErrorText);
      s.scaleNumerator10 = 10;
    }
    const std::optional<double> denominator = FieldNumber(hWnd, kIdScaleDenominator);
    if (denominator && *denominator >= 1 && *denominator <= kScaleLimit) {
      // The denominator has no tenths: 2.4 is stored as 2.
      s.scaleDenominator = static_cast<int32_t>(std::lround(*denominator));
    } else {
      myError(kScaleErrorText);
      s.scaleDenominator = 1;
    }
    s.printFrame = IsDlgButtonChecked(hWnd, kIdPrintFrame) == BST_CHECKED;
    const LRESULT selection = SendDlgItemMessage(hWnd, kIdPrintMemory, CB_GETCURSEL, 0, 0);
    // Without a selection the answer is negative and code 0, the 64 MBytes entry, is stored.
    s.printMemoryCode = selection < 0 ? 0 : static_cast<int32_t>(selection) * 4;
    if (s.printMemoryCode > 60)
      s.printMemoryCode = 64;
    const int ids[4] = {kIdMarginLeft, kIdMarginTop, kIdMarginRight, kIdMarginBottom};
    for (int i = 0; i < 4; ++i) {
      const std::optional<double> mm = FieldNumber(hWnd, ids[i]);
      // Clamped before the cast, so that a huge number cannot overflow the integer. The fraction
      // is then cut off, not rounded: 12.7 becomes 12 mm and is stored as 1200. An unreadable
      // field counts as 0.
      s.block.margins[i] = mm ? static_cast<int32_t>(std::clamp(*mm, 0.0, 10000.0)) * 100 : 0;
    }
  }
};

// The modal dialog itself. On OK the panel's values go straight into `setup`, whereas printer and
// paper are left in `chosenPrinter` and `description` for RunPrintSetup to apply after DoModal.
class cPrintSetupDlg : public cDlg {
public:
  explicit cPrintSetupDlg(cPageSetupDlg &setup) : setup(setup) {}
  const char *GetClassName() override { return "cPrintSetupDlg"; }

  bool OnInitDialog(HWND) override
  {
    std::optional<cPrinterDescription> stored = DecodePrinterDescription(setup.block.devMode);
    const std::string storedName = DecodePrinterNames(setup.block.devNames);

    // Printers: the stored one selected, else the default printer, else the first.
    printers = PrinterSystem().PrinterNames();
    if (printers.empty()) {
      // This text is only shown: `printers` stays empty, so OnOK finds no printer behind index 0
      // and reports kNoPrinterItem.
      SendDlgItemMessage(hWnd, kIdPrinter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(aucune imprimante)"));
      SendDlgItemMessage(hWnd, kIdPrinter, CB_SETCURSEL, 0, 0);
    } else {
      const std::string preferred = storedName.empty() ? PrinterSystem().DefaultPrinterName() : storedName;
      // Index 0 stays when no listed name equals the preferred one exactly.
      int chosen = 0;
      for (size_t i = 0; i < printers.size(); ++i) {
        SendDlgItemMessage(hWnd, kIdPrinter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(printers[i].c_str()));
        if (printers[i] == preferred)
          chosen = static_cast<int>(i);
      }
      SendDlgItemMessage(hWnd, kIdPrinter, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    }

    // Paper: the stored description's size number, else the paper size of the block, else A4.
    const std::vector<cPaperEntry> &papers = PaperTable();
    int paper = 0;
    bool landscape = false;
    const double f = setup.UnitToMm();
    // The block's size in millimetres, to compare with the table's sizes, which are in hundredths
    // of a millimetre.
    const double w = setup.block.paperSize[0] * f, h = setup.block.paperSize[1] * f;
    for (size_t i = 0; i < papers.size(); ++i) {
      SendDlgItemMessage(hWnd, kIdPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(papers[i].name));
      const double pw = papers[i].width / 100.0, ph = papers[i].height / 100.0;
      // With a stored description only its size number counts. Otherwise both sides must agree
      // within 1 mm, either way round: a block of 297 x 210 mm finds a 210 x 297 entry. If several
      // entries match, the last one wins; if none does, the first entry stays.
      if (stored && stored->paperId == papers[i].id)
        paper = static_cast<int>(i);
      else if (!stored && ((std::abs(w - pw) < 1 && std::abs(h - ph) < 1) || (std::abs(w - ph) < 1 && std::abs(h - pw) < 1)))
        paper = static_cast<int>(i);
    }
    // Without a stored description a sheet wider than high is landscape; equal sides, also 0 x 0,
    // give portrait.
    landscape = stored ? stored->orientation == kOrientLandscape : w > h;
    SendDlgItemMessage(hWnd, kIdPaper, CB_SETCURSEL, static_cast<WPARAM>(paper), 0);
    CheckRadioButton(hWnd, kIdPortrait, kIdLandscape, landscape ? kIdLandscape : kIdPortrait);

    // The panel, docked at the top right of the widened dialog.
    RECT client{};
    // Measured before the dialog is widened: the old right edge is where the panel's left edge
    // goes. With a client width of 400 and a panel of 180, the dialog grows by 180 and the panel
    // sits at x = 400.
    GetClientRect(hWnd, &client);
    PanelWindow = panel.CreateModeless(kPrintParametersDialog, hWnd);
    if (PanelWindow) {
      RECT panelRect{}, outer{};
      GetWindowRect(PanelWindow, &panelRect);
      GetWindowRect(hWnd, &outer);
      const int panelWidth = panelRect.right - panelRect.left;
      SetWindowPos(hWnd, nullptr, 0, 0, outer.right - outer.left + panelWidth, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER);
      SetWindowPos(PanelWindow, nullptr, client.right, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // Centred last, so that the widened dialog is what gets centred.
    CenterOnParent(this);
    return true;
  }

  void OnOK() override
  {
    const LRESULT printer = SendDlgItemMessage(hWnd, kIdPrinter, CB_GETCURSEL, 0, 0);
    const LRESULT paper = SendDlgItemMessage(hWnd, kIdPaper, CB_GETCURSEL, 0, 0);
    const std::vector<cPaperEntry> &papers = PaperTable();
    // A missing selection (negative) falls back to the first paper. The table must hold at least
    // one entry.
    const cPaperEntry &p = papers[static_cast<size_t>(std::clamp<LRESULT>(paper, 0, LRESULT(papers.size()) - 1))];
    cPrinterDescription d;
    d.formName = p.name;
    d.paperId = p.id;
    // Width and height stay as the table has them, also for landscape; RunPrintSetup exchanges
    // them when it fills the block.
    d.paperWidth = p.width;
    d.paperHeight = p.height;
    d.orientation = IsDlgButtonChecked(hWnd, kIdLandscape) == BST_CHECKED ? kOrientLandscape : kOrientPortrait;
    // Anything that is not an index into `printers`, the placeholder entry included, means no
    // printer.
    chosenPrinter = printer >= 0 && size_t(printer) < printers.size() ? static_cast<int>(printer) : kNoPrinterItem;
    if (chosenPrinter != kNoPrinterItem)
      d.printerName = printers[size_t(chosenPrinter)];
    description = d;
    // Read before EndDialog, while the panel's fields still exist.
    panel.ReadBack(setup);
    EndDialog(IDOK);
  }

  cPageSetupDlg &setup;
  cExtra panel;
  std::vector<std::string> printers;
  int chosenPrinter = kNoPrinterItem;
  cPrinterDescription description;
};

} // namespace

// Null unless the print setup dialog is open with its panel.
HWND PrintParametersPanel() { return PanelWindow; }

// Edits a copy, opens the dialog on it, and after OK brings paper size, printer data and margin
// check up to date before the copy replaces this object. Cancel answers false; otherwise the
// answer is that of StoreDefault.
bool cPageSetupDlg::RunPrintSetup(HWND owner, double sheetWidthMm, double sheetHeightMm)
{
  EnsurePagesResources();
  // The dialog works on a copy, so that Cancel leaves this page setup as it was.
  cPageSetupDlg edited = *this;
  edited.block.owner = owner;
  const double unit = edited.UnitToMm();
  // The sheet's size only fills in for a block without a usable paper size. At 0.01 mm per unit,
  // 210 mm becomes 21000.
  if ((edited.block.paperSize[0] <= 0 || edited.block.paperSize[1] <= 0) && sheetWidthMm > 0 && sheetHeightMm > 0) {
    edited.block.paperSize[0] = static_cast<int32_t>(std::lround(sheetWidthMm / unit));
    edited.block.paperSize[1] = static_cast<int32_t>(std::lround(sheetHeightMm / unit));
  }
  // A stored printer that is no longer here: the page setup block is cleared and the dialog opens
  // on the default printer.
  if (!edited.block.devMode.empty() && !edited.block.devNames.empty() && !edited.CreatePrinterIC()) {
    // The reset takes margins and paper size along with the printer data, so the owner has to be
    // set again.
    edited.block = cPageSetupBlock{};
    edited.block.owner = owner;
  }
  cPrintSetupDlg dialog(edited);
  // Must precede DoModal, since the panel reads it while the dialog is being initialised.
  PanelSetup = &edited;
  const intptr_t result = dialog.DoModal(kPrintSetupDialog, owner);
  // Cleared on Cancel too: `edited` is a local, and the pointer would outlive it.
  PanelSetup = nullptr;
  PanelWindow = nullptr;
  if (result != IDOK)
    return false;

  // The chosen printer and paper.
  const cPrinterDescription &d = dialog.description;
  const bool landscape = d.orientation == kOrientLandscape;
  // The block holds the sheet as it is turned: 21000 x 29700 in landscape is stored as 29700 x
  // 21000.
  edited.block.paperSize[0] = landscape ? d.paperHeight : d.paperWidth;
  edited.block.paperSize[1] = landscape ? d.paperWidth : d.paperHeight;
  // Margins are typed in whole millimetres: the block is in hundredths of a millimetre from here on.
  edited.block.flags = kPsdInHundredthsOfMillimeters;
  if (dialog.chosenPrinter == kNoPrinterItem) {
    // With both parts empty, the next run skips the check for a vanished printer and preselects
    // the default one.
    edited.block.devMode.clear();
    edited.block.devNames.clear();
  } else {
    edited.block.devMode = EncodePrinterDescription(d);
    edited.block.devNames = EncodePrinterNames(d.printerName);
  }
  if (std::optional<cPrinterContext> ic = edited.CreatePrinterIC()) {
    const cPrinterMetrics &m = ic->metrics;
    if (m.logPixelsX > 0 && m.logPixelsY > 0) {
      // The printer's own sheet size replaces the table's. Pixels become hundredths of a
      // millimetre by 2540 per inch: 4960 pixels at 600 per inch give 20997. The 64-bit product
      // keeps large sheets from overflowing.
      edited.block.paperSize[0] = static_cast<int32_t>(int64_t(m.physicalWidth) * 2540 / m.logPixelsX);
      edited.block.paperSize[1] = static_cast<int32_t>(int64_t(m.physicalHeight) * 2540 / m.logPixelsY);
    }
    // The margins against the printer's unprintable border.
    double ox = 0, oy = 0, pw = 0, ph = 0;
    edited.PrintableOffset(ox, oy);
    edited.PrintableSize(pw, ph);
    const double f = edited.UnitToMm();
    const double left = edited.block.margins[0] * f, top = edited.block.margins[1] * f;
    const double right = edited.block.margins[2] * f, bottom = edited.block.margins[3] * f;
    const bool anySet = left != 0 || top != 0 || right != 0 || bottom != 0;
    // The right and bottom borders are what remains after offset and printable size: a sheet 210
    // mm wide with offset 4 and printable width 202 needs a right margin of at least 4 mm.
    const bool tooSmall = left < ox || top < oy || right < edited.block.paperSize[0] * f - pw - ox ||
                          bottom < edited.block.paperSize[1] * f - ph - oy;
    // Only a warning: the margins are stored as typed. Four zero margins count as not set and
    // raise none.
    if (anySet && tooSmall)
      myErrorMsg("%s", "marge too small");
  }
  edited.block.owner = owner;
  *this = std::move(edited);
  // This object already holds the new values here, whatever StoreDefault answers.
  return StoreDefault();
}

// The print setup dialog with its panel of print parameters, driven through its controls: what
// the panel shows, the scale check, OK storing the record in the settings, Cancel leaving the page
// setup as it was, the margin warning and a stored printer that is no longer here.
#include "PrinterDouble.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "ResIni.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

using mdlt::testing::Text;
// Gives the index of the selected item, or CB_ERR (-1) when nothing is selected.
LRESULT Selection(HWND dialog, int id) { return SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0); }
// The text of a combo box's selected item.
std::string SelectedText(HWND dialog, int id)
{
  // CB_GETLBTEXT is given no buffer size, so an item must fit in 63 characters and its terminator.
  // The zeroed buffer reads as an empty text if nothing is written to it.
  char item[64] = {};
  SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(Selection(dialog, id)), reinterpret_cast<LPARAM>(item));
  return item;
}

// Two printers with different borders are installed, and the default is not the only one, so a
// test can tell a chosen printer from the proposed one. The map sorts the names: "Atelier" is item
// 0 and "Bureau" item 1 in the printer box.
class PageSetupDialog : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    ResIniReset();
    mdlt::ClearMessageBoxLog();
    printers.printers["Bureau"] = cPrinterDouble::A4Metrics(4);
    printers.printers["Atelier"] = cPrinterDouble::A4Metrics(6);
    printers.defaultName = "Atelier";
  }
  std::vector<std::string> Boxes()
  {
    std::vector<std::string> texts;
    for (const auto &record : mdlt::MessageBoxLog())
      texts.push_back(record.request.text);
    return texts;
  }
  // Runs the dialog over `setup`; `drive` gets the dialog and its panel once they show.
  bool Run(cPageSetupDlg &setup, std::function<void(HWND dialog, HWND panel)> drive)
  {
    // The panel is looked up only once the dialog shows, and the handler is registered before the
    // call below because that call returns only when the dialog closes. The result is true after
    // OK and false after Cancel.
    WhenDialogShows([drive](HWND dialog) {
      HWND panel = PrintParametersPanel();
      ASSERT_NE(panel, nullptr);
      drive(dialog, panel);
    });
    return setup.RunPrintSetup(nullptr);
  }

  cPrinterDouble printers; // removes the settings value before and after
};

TEST_F(PageSetupDialog, NewPageSetupShowsItsDefaultsAndCancelChangesNothing)
{
  cPageSetupDlg setup;
  // The whole record is kept as bytes, so the comparison after Cancel covers every field stored in
  // it and not just the edited ones.
  const std::vector<uint8_t> before = setup.RecordBytes();
  struct Seen {
    std::string numerator, denominator, left, printer, paper;
    // Starts at -2, which is neither an item index nor CB_ERR, so the check fails if the handler
    // never fills it in.
    LRESULT memory = -2;
    bool portrait = false;
    bool panelInside = false;
  } seen;
  const bool stored = Run(setup, [&](HWND dialog, HWND panel) {
    seen.numerator = Text(panel, kIdScaleNumerator);
    seen.denominator = Text(panel, kIdScaleDenominator);
    seen.left = Text(panel, kIdMarginLeft);
    seen.memory = Selection(panel, kIdPrintMemory);
    seen.printer = SelectedText(dialog, kIdPrinter);
    seen.portrait = IsDlgButtonChecked(dialog, kIdPortrait) == BST_CHECKED;
    // Both rectangles are in screen coordinates, so their edges can be compared directly.
    RECT d{}, p{};
    GetWindowRect(dialog, &d);
    GetWindowRect(panel, &p);
    seen.panelInside = p.left > d.left && p.right <= d.right && p.top >= d.top;
    // Everything edited, then Cancel.
    SetDlgItemText(panel, kIdScaleNumerator, "3");
    SetDlgItemText(panel, kIdMarginLeft, "12");
    CheckDlgButton(panel, kIdPrintFrame, BST_CHECKED);
    SendDlgItemMessage(panel, kIdPrintMemory, CB_SETCURSEL, 5, 0);
    Press(dialog, IDCANCEL);
  });
  EXPECT_FALSE(stored);
  EXPECT_EQ(seen.numerator, "1");
  EXPECT_EQ(seen.denominator, "25");
  EXPECT_EQ(seen.left, "0");
  EXPECT_EQ(seen.memory, 1) << "code 7 shows as its 128 MBytes entry";
  EXPECT_EQ(seen.printer, "Atelier") << "the default printer";
  EXPECT_TRUE(seen.portrait);
  EXPECT_TRUE(seen.panelInside) << "the panel sits inside the widened dialog, at its right";
  EXPECT_EQ(setup.RecordBytes(), before) << "Cancel leaves the page setup unchanged";
  EXPECT_LE(RegValueSize(kPageSetupSetting), 0) << "and writes nothing";
}

// Panel values change unit on the way into the record: margins go from millimetres to hundredths,
// 10 giving 1000, and the scale numerator is kept in tenths, 2.5 giving 25. The memory box stores
// a code and not its index, item 15 giving 60.
TEST_F(PageSetupDialog, OkTakesPrinterPaperAndParametersAndStoresTheDefault)
{
  cPageSetupDlg setup;
  const bool stored = Run(setup, [](HWND dialog, HWND panel) {
    SendDlgItemMessage(dialog, kIdPrinter, CB_SETCURSEL, 1, 0); // "Bureau" (names in map order)
    SendDlgItemMessage(dialog, kIdPaper, CB_SETCURSEL, 1, 0);   // A3
    CheckRadioButton(dialog, kIdPortrait, kIdLandscape, kIdLandscape);
    for (int id : {kIdMarginLeft, kIdMarginTop, kIdMarginRight, kIdMarginBottom})
      SetDlgItemText(panel, id, "10");
    SetDlgItemText(panel, kIdScaleNumerator, "2.5");
    SetDlgItemText(panel, kIdScaleDenominator, "100");
    CheckDlgButton(panel, kIdPrintFrame, BST_CHECKED);
    SendDlgItemMessage(panel, kIdPrintMemory, CB_SETCURSEL, 15, 0);
    Press(dialog, IDOK);
  });
  ASSERT_TRUE(stored);
  EXPECT_TRUE(Boxes().empty()) << "10 mm margins clear a 4 mm border";
  EXPECT_EQ(setup.scaleNumerator10, 25);
  EXPECT_EQ(setup.scaleDenominator, 100);
  EXPECT_EQ(setup.printMemoryCode, 60);
  EXPECT_TRUE(setup.printFrame);
  EXPECT_EQ(setup.block.margins[0], 1000);
  EXPECT_EQ(setup.block.flags, kPsdInHundredthsOfMillimeters);
  EXPECT_EQ(DecodePrinterNames(setup.block.devNames), "Bureau");
  const std::optional<cPrinterDescription> d = DecodePrinterDescription(setup.block.devMode);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->formName, "A3");
  EXPECT_EQ(d->orientation, kOrientLandscape);
  // The paper size comes from the printer's whole sheet: 4961 x 7016 pixels at 600 dpi.
  EXPECT_EQ(setup.block.paperSize[0], 4961 * 2540 / 600);
  EXPECT_EQ(setup.block.paperSize[1], 7016 * 2540 / 600);

  // The settings now hold the record: a new page setup starts from it.
  const cPageSetupDlg next;
  // The plain constructor loads the stored record, so these values can only have come through the
  // settings.
  EXPECT_EQ(next.RecordBytes().size(), setup.RecordBytes().size());
  EXPECT_EQ(next.scaleNumerator10, 25);
  EXPECT_EQ(DecodePrinterNames(next.block.devNames), "Bureau");
}

// Each field is checked alone: a value outside the range is replaced by 1 and shows one box, so
// "-3" over "-3" shows two. "0.5" is below 1 and becomes 1, stored as 10 tenths. OK still closes
// the dialog and stores the setup in every row.
TEST_F(PageSetupDialog, ScaleCheckAcceptsOneToOneHundredThousand)
{
  struct Case {
    const char *numerator, *denominator;
    int32_t numerator10, denominatorOut;
    size_t boxes;
  } cases[] = {
      {"20000", "1", 200000, 1, 0}, {"100000", "100000", 1000000, 100000, 0}, {"1", "3", 10, 3, 0},
      {"100001", "5", 10, 5, 1},    {"0", "5", 10, 5, 1},                     {"0.5", "5", 10, 5, 1},
      {"7", "0", 70, 1, 1},         {"7", "100001", 70, 1, 1},                {"-3", "-3", 10, 1, 2},
  };
  for (const Case &c : cases) {
    mdlt::ClearMessageBoxLog();
    // The plain constructor would start from the record that the previous row's OK stored, so the
    // tagged one is used.
    cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
    ASSERT_TRUE(Run(setup, [&c](HWND dialog, HWND panel) {
      SetDlgItemText(panel, kIdScaleNumerator, c.numerator);
      SetDlgItemText(panel, kIdScaleDenominator, c.denominator);
      Press(dialog, IDOK);
    }));
    EXPECT_EQ(setup.scaleNumerator10, c.numerator10) << c.numerator << "/" << c.denominator;
    EXPECT_EQ(setup.scaleDenominator, c.denominatorOut) << c.numerator << "/" << c.denominator;
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), c.boxes) << c.numerator << "/" << c.denominator;
    for (const std::string &text : boxes)
      EXPECT_EQ(text, "Echelle incorrecte - SVP entrer valeur de 1 à 100 000.");
  }
}

// Against a 4 mm border, 2 mm warns and 5 mm does not. Zero does not warn either, although it is
// below the border.
TEST_F(PageSetupDialog, MarginsBelowTheUnprintableBorderWarnButStay)
{
  struct Case {
    const char *margin;
    bool warned;
  } cases[] = {{"2", true}, {"0", false}, {"5", false}};
  for (const Case &c : cases) {
    mdlt::ClearMessageBoxLog();
    cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
    ASSERT_TRUE(Run(setup, [&c](HWND dialog, HWND panel) {
      SendDlgItemMessage(dialog, kIdPrinter, CB_SETCURSEL, 1, 0); // "Bureau": 4 mm border
      for (int id : {kIdMarginLeft, kIdMarginTop, kIdMarginRight, kIdMarginBottom})
        SetDlgItemText(panel, id, c.margin);
      Press(dialog, IDOK);
    }));
    // The log must equal a list of one text, so four margins that are too small give a single
    // warning.
    EXPECT_EQ(Boxes() == std::vector<std::string>{"marge too small"}, c.warned) << c.margin;
    // One of the four margins stands for the rest; "2" becomes 200 hundredths of a millimetre.
    EXPECT_EQ(setup.block.margins[2], std::atoi(c.margin) * 100) << "the margins stay either way";
  }
}

// The dialog falls back to a cleared setup when the stored printer is not among those installed,
// so the 15 mm margin shows as 0. That clearing reaches the caller's setup only through OK.
TEST_F(PageSetupDialog, AStoredPrinterThatIsGoneOpensOnTheDefaultPrinter)
{
  cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
  cPrinterDescription gone;
  gone.printerName = "Removed";
  // The printer's name is held in both the description and the names block, so both are filled in
  // for the missing printer.
  setup.block.devMode = EncodePrinterDescription(gone);
  setup.block.devNames = EncodePrinterNames("Removed");
  setup.block.margins[0] = 1500;
  const std::vector<uint8_t> before = setup.RecordBytes();
  std::string printer, left;
  EXPECT_FALSE(Run(setup, [&](HWND dialog, HWND panel) {
    printer = SelectedText(dialog, kIdPrinter);
    left = Text(panel, kIdMarginLeft);
    Press(dialog, IDCANCEL);
  }));
  EXPECT_EQ(printer, "Atelier");
  EXPECT_EQ(left, "0") << "the cleared page setup";
  EXPECT_EQ(setup.RecordBytes(), before) << "Cancel keeps even the printer that is gone";

  // Without any printer the dialog still sets paper and orientation.
  printers.printers.clear();
  // The setup still names the missing printer at this point. OK empties both printer blocks, and
  // the paper size then comes from the chosen A4, with the width first: landscape gives 29700 by
  // 21000.
  ASSERT_TRUE(Run(setup, [](HWND dialog, HWND) {
    SendDlgItemMessage(dialog, kIdPaper, CB_SETCURSEL, 0, 0); // A4
    CheckRadioButton(dialog, kIdPortrait, kIdLandscape, kIdLandscape);
    Press(dialog, IDOK);
  }));
  EXPECT_TRUE(setup.block.devMode.empty());
  EXPECT_TRUE(setup.block.devNames.empty());
  EXPECT_EQ(setup.block.paperSize[0], 29700);
  EXPECT_EQ(setup.block.paperSize[1], 21000);
}

} // namespace

// The orientation follows the sheet's sides: 297 by 210 is wider than high and opens as landscape.
// A sheet of 0 by 0 gives portrait A4. In the last row the setup's own 29700 by 42000 wins over
// the sheet passed in, so portrait A3 is shown.
TEST_F(PageSetupDialog, APageSetupWithoutPaperOpensOnTheSheetOnScreen)
{
  // No paper chosen yet: the page shows its default landscape A4 sheet, and the dialog offers
  // that sheet; a setup that has paper keeps its own; Cancel still changes nothing.
  struct Case {
    double sheetW, sheetH;
    bool withPaper, landscape;
    const char *paper;
  } cases[] = {{297, 210, false, true, "A4"}, {420, 297, false, true, "A3"}, {210, 297, false, false, "A4"},
               {0, 0, false, false, "A4"},    {297, 210, true, false, "A3"}};
  for (const Case &c : cases) {
    // The plain constructor is enough in this loop, because each row ends in Cancel and stores
    // nothing for the next one to load.
    cPageSetupDlg setup;
    if (c.withPaper) {
      // The flag gives the unit of the two sizes below, so 29700 by 42000 means 297 by 420 mm.
      setup.block.flags = kPsdInHundredthsOfMillimeters;
      setup.block.paperSize[0] = 29700;
      setup.block.paperSize[1] = 42000;
    } else {
      setup.block.paperSize[0] = setup.block.paperSize[1] = 0;
    }
    const std::vector<uint8_t> before = setup.RecordBytes();
    bool landscape = false;
    std::string paper;
    // Run() passes no sheet size, so the handler is registered here directly and the sheet is
    // given to RunPrintSetup in millimetres.
    WhenDialogShows([&](HWND dialog) {
      landscape = IsDlgButtonChecked(dialog, kIdLandscape) == BST_CHECKED;
      paper = SelectedText(dialog, kIdPaper);
      Press(dialog, IDCANCEL);
    });
    EXPECT_FALSE(setup.RunPrintSetup(nullptr, c.sheetW, c.sheetH));
    EXPECT_EQ(landscape, c.landscape) << c.sheetW << " x " << c.sheetH << (c.withPaper ? " over paper" : "");
    EXPECT_EQ(paper, c.paper) << c.sheetW << " x " << c.sheetH;
    EXPECT_EQ(setup.RecordBytes(), before);
  }
}

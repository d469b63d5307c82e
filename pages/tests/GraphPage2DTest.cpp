// The 2D page without a window: the sheet from the page setup, printing into a drawing device
// (page flags, call order, the technical two-pass print), the 2D page record with the graphic
// part of version 52 and 53, the missing-printer fallback and the page's requests.
#include "PrinterDouble.h"

#include "Element2DTestSupport.h"
#include "Elements2D.h"
#include "Paths.h"
#include "cAtomPolyg2D.h"
#include "cGraphPage2D.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Reads the whole file at once. A file that can't be opened gives an empty vector and no error, so
// a test that expects a failed read must check for emptiness first.
std::vector<uint8_t> Fixture(const char *name)
{
  const std::filesystem::path path = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "records2d" / name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

using cCallRecorder = elem2dtest::cRecordingDC;

// The corners run from (x, y) along x first, counter-clockwise with y up. Tests hand the result to
// a page's main list and don't delete it themselves.
cAtomPolyg2D *Square(float x, float y, float side)
{
  const cVertex2D v[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  return NewPolyg2D(4, v);
}

class GraphPage2D : public ::testing::Test {
protected:
  void SetUp() override { RegisterElements2D(); }
  // Made anew for each test. A test that puts nothing into its printers map runs as on a machine
  // without a printer.
  cPrinterDouble printers;
};

TEST_F(GraphPage2D, SheetComesFromThePageSetupInMillimetres)
{
  // The two margin arrays differ in order as well as in unit: the block has top second and bottom
  // last, the view the reverse. So {1000, 2000, 1500, 500} in hundredths of a millimetre becomes
  // {10, 5, 15, 20}. In thousandths of an inch, 11690 x 0.0254 = 296.926 mm. With no unit flag the
  // numbers count as hundredths of a millimetre: 42000 gives 420.
  struct Case {
    uint32_t flags;
    int32_t paper[2];
    int32_t margins[4]; // left, top, right, bottom
    float sheet[2];
    float viewMargins[4]; // left, bottom, right, top
  } cases[] = {
      {kPsdInHundredthsOfMillimeters, {29700, 21000}, {1000, 2000, 1500, 500}, {297, 210}, {10, 5, 15, 20}},
      {kPsdInThousandthsOfInches, {11690, 8270}, {1000, 0, 0, 500}, {296.926f, 210.058f}, {25.4f, 12.7f, 0, 0}},
      {0, {42000, 29700}, {0, 0, 0, 0}, {420, 297}, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    cGraphPage2D page{cPageSetupDlg::NoDefault{}};
    page.pageSetup.block.flags = c.flags;
    std::memcpy(page.pageSetup.block.paperSize, c.paper, sizeof c.paper);
    std::memcpy(page.pageSetup.block.margins, c.margins, sizeof c.margins);
    // Writing into the block does not touch the view; the sheet, margins and scale follow only
    // from this call.
    page.UpdateSheetFromPageSetup();
    EXPECT_NEAR(page.view.sheet[0], c.sheet[0], 1e-3) << c.paper[0];
    EXPECT_NEAR(page.view.sheet[1], c.sheet[1], 1e-3) << c.paper[1];
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(page.view.margins[i], c.viewMargins[i], 1e-4) << "margin " << i << " of " << c.paper[0];
    EXPECT_NEAR(page.view.paperSize[0], c.sheet[0], 1e-3) << "no printer: the printable area is the paper";
  }
}

TEST_F(GraphPage2D, ScaleNumeratorZeroGivesScaleOneAndNoDivisionByZero)
{
  // A value no page here would produce, set before the page is made, so that a constructor
  // publishing its own scale would show.
  Current2DScale = 7;
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  EXPECT_FLOAT_EQ(page.view.scale, 0.4f) << "the default 1/25";
  EXPECT_EQ(Current2DScale, 7.0f) << "a page being made leaves the published scale alone";
  page.pageSetup.scaleNumerator10 = 0;
  page.UpdateSheetFromPageSetup();
  EXPECT_EQ(page.view.scale, 1.0f);
  EXPECT_EQ(Current2DScale, 1.0f);
  // The scale is the numerator field divided by the denominator: 10 / 50 = 0.2.
  page.pageSetup.scaleNumerator10 = 10;
  page.pageSetup.scaleDenominator = 50;
  page.UpdateSheetFromPageSetup();
  EXPECT_FLOAT_EQ(page.GetScale(), 0.2f);

  // A zero scale in the view (a damaged record) never divides: keys and requests take 1.
  page.view.scale = 0;
  // The key step is viewHeight / scale x 0.1, so a height other than zero is needed for a zero
  // scale to give infinity; with scale 1 the step is 10.
  page.view.viewHeight = 100;
  EXPECT_TRUE(page.OnViewKey(VK_NUMPAD0 + 6));
  EXPECT_TRUE(std::isfinite(page.view.centre[0]));
  EXPECT_EQ(page.view.scale, 1.0f);
  // The key handler has written 1 back into the view, so the zero must be set again before the
  // next call is tried.
  page.view.scale = 0;
  page.CenterSheet();
  EXPECT_TRUE(std::isfinite(page.view.centre[0]) && std::isfinite(page.view.viewHeight));
  page.OnHScrollTrack(30);
  EXPECT_TRUE(std::isfinite(page.view.centre[0]));
  const LRESULT bits = page.OnPageRequest(PageRequest::kPageScale, nullptr);
  float scale = 0;
  // The request returns the bits of a float in the low 32 bits of the result, not a converted
  // number: 1.0f arrives as 0x3F800000. Copying the bytes gets the value back, where a cast would
  // give 1065353216.
  const uint32_t raw = static_cast<uint32_t>(bits);
  std::memcpy(&scale, &raw, 4);
  EXPECT_EQ(scale, 1.0f);
}

TEST_F(GraphPage2D, ViewKeysStepByTheZoomAndCentreSheetShowsThePaper)
{
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  page.view.sheet[0] = 400;
  page.view.sheet[1] = 200;
  page.view.scale = 2;
  // The sheet is in paper millimetres and the centre in model units, so the centre is sheet / (2 x
  // scale): 400 / 4 = 100 and 200 / 4 = 50. The height is half the sum of the sheet's sides, (400
  // + 200) / 2 = 300.
  page.CenterSheet();
  EXPECT_FLOAT_EQ(page.view.centre[0], 100);
  EXPECT_FLOAT_EQ(page.view.centre[1], 50);
  EXPECT_FLOAT_EQ(page.view.viewHeight, 300);

  // dx and dy are offsets from the centred view, while zoom is the resulting viewHeight itself.
  struct Case {
    int key;
    float dx, dy, zoom;
  } cases[] = {
      // step = zoom / scale x 0.1 = 15; d = 0.9
      {VK_NUMPAD0 + 8, 0, 15, 300}, {VK_NUMPAD0 + 2, 0, -15, 300}, {VK_NUMPAD0 + 4, -15, 0, 300},
      {VK_NUMPAD0 + 6, 15, 0, 300}, {VK_MULTIPLY, 0, 0, 270},       {VK_ADD, 0, 0, 270},
      {VK_SUBTRACT, 0, 0, 300 / 0.9f}, {VK_DIVIDE, 0, 0, 300 / 0.9f},
  };
  for (const Case &c : cases) {
    // Centring again before each key keeps the moves and zooms of earlier rows from adding up.
    page.CenterSheet();
    ASSERT_TRUE(page.OnViewKey(c.key)) << c.key;
    EXPECT_FLOAT_EQ(page.view.centre[0], 100 + c.dx) << c.key;
    EXPECT_FLOAT_EQ(page.view.centre[1], 50 + c.dy) << c.key;
    EXPECT_NEAR(page.view.viewHeight, c.zoom, 1e-3) << c.key;
  }
  // A key the view doesn't use returns false, which tells the caller it was not handled.
  EXPECT_FALSE(page.OnViewKey(VK_NUMPAD0 + 5));

  // The corners are given in reverse, larger values first. The result must not depend on their
  // order: x 10..30 and y 0..40 give the centre (20, 20) and the sides 20 and 40.
  const float rect[4] = {30, 40, 10, 0};
  page.ShowRect(rect);
  EXPECT_FLOAT_EQ(page.view.centre[0], 20);
  EXPECT_FLOAT_EQ(page.view.centre[1], 20);
  EXPECT_FLOAT_EQ(page.view.viewHeight, (20 + 40) * 2 / 2.0f);

  page.MainList().Append(Square(10, 10, 10));
  // Keypad 0 fits the view to the elements instead of the sheet. The square spans 10..20, so its
  // centre is 15 and each side becomes 10 + 2 + 2 = 14.
  page.OnViewKey(VK_NUMPAD0);
  EXPECT_FLOAT_EQ(page.view.centre[0], 15);
  EXPECT_FLOAT_EQ(page.view.viewHeight, (14 + 14) * 2 / 2.0f) << "extent 10 plus 0.2 of it on each side";
  // children points to the first element of the list, here the only one.
  page.ZoomToAtom(page.MainList().children);
  EXPECT_NEAR(page.view.viewHeight, (10 + 20.0f / 3) * 2, 1e-3) << "a third of the width on each side";
}

TEST_F(GraphPage2D, PrintFlagsCallsAndMatrix)
{
  // The flags add up: 8 is set in all four rows, the grid adds 1 and the frame adds 4, so both
  // together give 13.
  struct Case {
    bool frame, grid;
    int32_t flags;
  } cases[] = {{false, true, 9}, {true, false, 12}, {false, false, 8}, {true, true, 13}};
  for (const Case &c : cases) {
    cGraphPage2D page{cPageSetupDlg::NoDefault{}};
    page.technicalMode = false;
    page.view.sheet[0] = 297;
    page.view.sheet[1] = 210;
    page.view.scale = 0.5f;
    // The device gets whole millimetres with the fraction cut off, not rounded: 7.99 is passed as
    // 7 and 10.9 as 10.
    const float margins[4] = {10.9f, 5.2f, 7.99f, 0};
    std::memcpy(page.view.margins, margins, sizeof margins);
    page.view.frameVisible = c.frame;
    cCallRecorder device;
    page.PrintTo(&device, c.grid);
    // The checks below index the first seven calls, so a shorter list has to stop the test here.
    ASSERT_GE(device.calls.size(), 7u);
    EXPECT_EQ(device.calls[0], "SetScale 297.0 210.0 1.0 10 5 7 0 " + std::to_string(c.flags));
    EXPECT_EQ(device.calls[1], "Command title");
    EXPECT_EQ(device.commandTexts, std::vector<std::string>{""}) << "a page without a window has no title";
    // These five calls come straight after the title and in this order. The page scale 0.5 reaches
    // the device only through the matrix; SetScale above gets 1.0.
    const std::vector<std::string> setup(device.calls.begin() + 2, device.calls.begin() + 7);
    EXPECT_EQ(setup, (std::vector<std::string>{"LineColor 000000", "FillColor C89600", "LineWidth 2", "LoadIdentity",
                                               "MultMatrix2D 0.500 0.000 0.000 0.500 0.000 0.000"}));
    EXPECT_EQ(std::filesystem::path(device.outputPath), mdlt::UserDataDir() / "2D2PDF.PDF");
  }
}

TEST_F(GraphPage2D, TechnicalPrintDrawsCoveredOutlinesBetweenTheTwoPasses)
{
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  page.MainList().Append(Square(0, 0, 10));
  cAtomPolyg2D *dashed = Square(5, 5, 10); // drawn later, over the first one's corner
  dashed->SetLineStyle(2);
  page.MainList().Append(dashed);
  // The same page is printed into two recorders, so any difference between the call lists comes
  // from technicalMode alone.
  cCallRecorder plain, technical;
  page.technicalMode = false;
  page.PrintTo(&plain, false);
  page.technicalMode = true;
  page.PrintTo(&technical, false);

  // The covered outline: one figure, a closed contour of the first square's corner under the second.
  const size_t style1 = technical.IndexOf("LineStyle 1");
  // Must stop the test on failure, since the positions around style1 are used as indexes next.
  ASSERT_NE(style1, std::string::npos);
  EXPECT_EQ(technical.calls[style1 - 1], "LineWidth 0");
  EXPECT_EQ(technical.calls[style1 + 1], "LineColor 000000");
  // Searched from style1 on, then required to be exactly two calls later, so nothing may come
  // between the line settings and the figure.
  const size_t begin = technical.IndexOf("Begin 3", style1);
  ASSERT_EQ(begin, style1 + 2);
  const size_t end = technical.IndexOf("End", begin);
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> corners(technical.calls.begin() + static_cast<long>(begin) + 1,
                                   technical.calls.begin() + static_cast<long>(end));
  // Neither the starting corner nor the direction of the contour is fixed, and a closed contour
  // may repeat a corner. Sorting and dropping duplicates leaves just the set of corners.
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  // The squares 0..10 and 5..15 overlap in 5..10 on both axes. The list is in text order, which
  // puts "10.00" before "5.00".
  EXPECT_EQ(corners, (std::vector<std::string>{"Vertex 10.00 10.00 0x0", "Vertex 10.00 5.00 0x0",
                                               "Vertex 5.00 10.00 0x0", "Vertex 5.00 5.00 0x0"}));
  // The line style is set back right after the figure, so the second pass doesn't inherit it.
  EXPECT_EQ(technical.calls[end + 1], "LineStyle 0");
  // Polygons print whole in the first pass (the device strokes their styles) and nothing in the second.
  auto fills = [](const cCallRecorder &d, size_t from, size_t to) {
    return std::count(d.calls.begin() + static_cast<long>(from), d.calls.begin() + static_cast<long>(to), "Begin 9");
  };
  EXPECT_EQ(fills(technical, 0, style1), 2);
  EXPECT_EQ(fills(technical, end, technical.calls.size()), 0);
  EXPECT_EQ(fills(plain, 0, plain.calls.size()), 2);
  EXPECT_EQ(plain.IndexOf("LineStyle 1"), std::string::npos) << "no covered outlines without technical mode";
}

TEST_F(GraphPage2D, PageRecordOfVersion52HasNoTechnicalModeAndKeepsItOn)
{
  // For rows with reads false only the failure is checked; their technical value is not looked at.
  struct Case {
    const char *file;
    bool reads;
    bool technical;
  } cases[] = {
      {"page_v52.rec", true, true},          {"page_v53_tech0.rec", true, false},
      {"page_v53_tech1.rec", true, true},    {"page_v53_no_tech.rec", false, true},
      {"page_bad_setup_tag.rec", false, true},
  };
  for (const Case &c : cases) {
    const std::vector<uint8_t> bytes = Fixture(c.file);
    // Without this a missing fixture would look like a record that is rightly refused, and the
    // rows with reads false would pass for the wrong reason.
    ASSERT_FALSE(bytes.empty()) << c.file;
    cGraphPage2D page{cPageSetupDlg::NoDefault{}};
    cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(page.ReadPage(arc), c.reads) << c.file;
    if (!c.reads)
      continue;
    EXPECT_EQ(page.technicalMode, c.technical) << c.file;
    // Nothing may be left over: a version 52 record ends without the technical field, a version 53
    // record with it, and both must be used up exactly.
    EXPECT_EQ(arc.Remaining(), 0u) << c.file;
    EXPECT_FLOAT_EQ(page.view.viewHeight, 400) << c.file;
    EXPECT_FLOAT_EQ(page.view.centre[0], 120) << c.file;
    EXPECT_FLOAT_EQ(page.view.scale, 0.2f) << "the scale comes from the page setup: 10 / 50";
    EXPECT_FLOAT_EQ(page.view.sheet[0], 420) << c.file;
    EXPECT_FLOAT_EQ(page.view.margins[1], 25) << "bottom margin";
    EXPECT_TRUE(page.view.frameVisible) << "the page setup's frame";
    ASSERT_EQ(page.MainList().Count(), 2) << c.file;
    EXPECT_STREQ(page.MainList().children->Name(), "M1");
  }
}

TEST_F(GraphPage2D, PageRecordRoundTrip)
{
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  page.view.viewHeight = 123;
  page.view.centre[1] = -7;
  page.technicalMode = false;
  // Only the page setup is changed, not the view. The scale 40 / 1 = 40 and the height 29700 / 100
  // = 297 checked below therefore show that reading derives the view from the stored setup.
  page.pageSetup.scaleNumerator10 = 40;
  page.pageSetup.scaleDenominator = 1;
  page.pageSetup.block.paperSize[0] = 21000;
  page.pageSetup.block.paperSize[1] = 29700;
  page.MainList().Append(Square(1, 2, 3));
  page.SetInfoText("[Info]\r\nA=1");
  cMemArc arc;
  ASSERT_TRUE(page.WritePage(arc));
  // Writing leaves the position at the end of the data, so the same archive has to be rewound
  // before it is read.
  arc.Seek(0, 0);
  cGraphPage2D back{cPageSetupDlg::NoDefault{}};
  ASSERT_TRUE(back.ReadPage(arc));
  EXPECT_EQ(arc.Remaining(), 0u);
  EXPECT_FALSE(back.technicalMode);
  EXPECT_FLOAT_EQ(back.view.viewHeight, 123);
  EXPECT_FLOAT_EQ(back.view.centre[1], -7);
  EXPECT_FLOAT_EQ(back.view.scale, 40);
  EXPECT_FLOAT_EQ(back.view.sheet[1], 297);
  EXPECT_EQ(back.InfoText(), "[Info]\r\nA=1");
  EXPECT_EQ(back.MainList().Count(), 1);
  EXPECT_EQ(back.pageSetup.RecordBytes().size(), page.pageSetup.RecordBytes().size());
}

TEST_F(GraphPage2D, MissingPrinterTakesTheDefaultPrinterWithTheStoredPaper)
{
  const std::vector<uint8_t> bytes = Fixture("page_v53_tech0.rec");
  const std::vector<uint8_t> windowsSetup = Fixture("setup_windows.rec");
  // Each call makes a new archive over the same bytes, so every page reads the record from its
  // start.
  auto read = [&](cGraphPage2D &page) {
    cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return page.ReadPage(arc);
  };
  {
    // No default printer either: the document's blocks stay as they were, byte for byte.
    cGraphPage2D page{cPageSetupDlg::NoDefault{}};
    ASSERT_TRUE(read(page));
    EXPECT_EQ(page.pageSetup.RecordBytes(), windowsSetup);
  }
  {
    // The stored printer exists here: nothing changes.
    printers.printers["Atelier Plotter 9"] = cPrinterDouble::A4Metrics(5);
    cGraphPage2D page{cPageSetupDlg::NoDefault{}};
    ASSERT_TRUE(read(page));
    EXPECT_EQ(page.pageSetup.RecordBytes(), windowsSetup);
    EXPECT_NEAR(page.view.paperOffset[0], 5, 0.03) << "the printable area comes from the printer";
    // With this entry left in, the stored printer would still be found below and the fallback
    // would not be tried.
    printers.printers.clear();
  }
  // A default page setup with a printer of ours on A4 portrait.
  printers.printers["Bureau"] = cPrinterDouble::A4Metrics(3);
  cPageSetupDlg preferred{cPageSetupDlg::NoDefault{}};
  // A4 portrait differs from the A3 landscape in the record on purpose, so the checks can tell
  // which side each value was taken from.
  cPrinterDescription d;
  d.printerName = "Bureau";
  d.formName = "A4";
  d.paperId = 9;
  d.orientation = kOrientPortrait;
  preferred.block.devMode = EncodePrinterDescription(d);
  preferred.block.devNames = EncodePrinterNames("Bureau");
  // Has to come before the record is read, because the fallback looks for the default while
  // reading. The two blocks above run before it and so see no default.
  ASSERT_TRUE(preferred.StoreDefault());

  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  ASSERT_TRUE(read(page));
  EXPECT_EQ(DecodePrinterNames(page.pageSetup.block.devNames), "Bureau");
  const std::optional<cPrinterDescription> now = DecodePrinterDescription(page.pageSetup.block.devMode);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->printerName, "Bureau");
  EXPECT_EQ(now->orientation, kOrientLandscape) << "the stored paper";
  EXPECT_EQ(now->paperId, 8);
  EXPECT_EQ(now->formName, "A3");
  EXPECT_EQ(page.pageSetup.scaleDenominator, 50) << "the rest of the stored page setup stays";
  // The printable area is taken again from the replacement printer: 3 is the offset given to
  // "Bureau", not the 5 of the stored one.
  EXPECT_NEAR(page.view.paperOffset[0], 3, 0.03);
}

TEST_F(GraphPage2D, PaperAndMarginRequests)
{
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  page.view.sheet[0] = 297;
  page.view.sheet[1] = 210;
  const float margins[4] = {1, 2, 3, 4};
  std::memcpy(page.view.margins, margins, sizeof margins);
  cPagePaperSize paper;
  cPageMargins out;
  // The first member points to the structure to be filled, and its type must match the request. A
  // request with no pointer, or with the other structure, is answered with 0.
  cPageRequest withPaper{&paper, {}, {}}, withMargins{&out, {}, {}}, none;
  EXPECT_EQ(page.OnPageRequest(PageRequest::kPaperSize, &withPaper), kPageRequestDone);
  EXPECT_EQ(paper.width, 297);
  EXPECT_EQ(paper.height, 210);
  EXPECT_EQ(page.OnPageRequest(PageRequest::kMargins, &withMargins), kPageRequestDone);
  // The view keeps its margins as left, bottom, right, top. Four different values make any swap
  // visible.
  EXPECT_EQ(out.left, 1);
  EXPECT_EQ(out.bottom, 2);
  EXPECT_EQ(out.right, 3);
  EXPECT_EQ(out.top, 4);
  EXPECT_EQ(page.OnPageRequest(PageRequest::kPaperSize, &none), 0);
  EXPECT_EQ(page.OnPageRequest(PageRequest::kMargins, &withPaper), 0) << "the wrong argument form";
  EXPECT_EQ(page.OnPageRequest(PageRequest::kPageKind, nullptr), kPageKind2D);
}

TEST(Matrix2Df, ProductAppliesTheFirstMatrixFirst)
{
  cMatrix2Df a{2, 0, 0, 3, 1, 1};  // scale, then move by (1, 1)
  const cMatrix2Df b{0, 1, -1, 0, 10, 0}; // quarter turn, then move by (10, 0)
  // The product is written into the first argument; b stays as it is. A point maps as x' = a x + c
  // y + e and y' = b x + d y + f. The order matters: with b applied first, (1, 1) would go to (9,
  // 1) and then to (19, 4).
  cGraphPage2D::Matrix2DfMultiply(a, b);
  // (1, 1) -> a: (3, 4) -> b: (10 - 4, 3) = (6, 3)
  EXPECT_FLOAT_EQ(a.a * 1 + a.c * 1 + a.e, 6);
  EXPECT_FLOAT_EQ(a.b * 1 + a.d * 1 + a.f, 3);
  cCallRecorder device;
  // The factors land on the diagonal of a single matrix call. No identity is loaded first, so the
  // scaling adds to the transform the device already has.
  cGraphPage2D::ScaleDCTransform(&device, 2, 4);
  EXPECT_EQ(device.calls, std::vector<std::string>{"MultMatrix2D 2.000 0.000 0.000 4.000 0.000 0.000"});
}

} // namespace

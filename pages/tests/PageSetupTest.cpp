// The page setup: its record (blocks of other systems kept byte for byte, printer counts bounded
// before allocating), the print scale, the default from the settings, the printer descriptions
// and the printer metrics.
#include "PrinterDouble.h"

#include "cMemArc.h"
#include "cPageSetupDlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Returns the raw bytes of a file under tests/records2d. A file that cannot be opened gives an
// empty vector rather than a failure here.
std::vector<uint8_t> Fixture(const char *name)
{
  const std::filesystem::path path = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "records2d" / name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The archive gets the exact byte count, so a count inside the record that reaches too far meets
// the end of the archive. The bytes must outlive the call.
bool ReadSetup(cPageSetupDlg &setup, const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return setup.Read(arc);
}

// Overwrites four bytes in place, in the byte order of the machine. It goes through memcpy because
// the offsets used, such as 45, are not aligned for an int32_t. Nothing is bounds-checked: at + 4
// must lie within the vector.
void PutInt(std::vector<uint8_t> &bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

TEST(PageSetupRecord, OurOwnPrinterRoundTripsWithEveryField)
{
  cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
  setup.scaleNumerator10 = 30;
  setup.scaleDenominator = 7;
  setup.printMemoryCode = 12;
  setup.printFrame = true;
  const int32_t margins[4] = {100, 200, 300, 400};
  std::memcpy(setup.block.margins, margins, sizeof margins);
  // The block holds the sheet as 297 by 210 mm, while the description below holds its paper as 210
  // by 297 with a landscape flag. The two are stored separately.
  setup.block.paperSize[0] = 29700;
  setup.block.paperSize[1] = 21000;
  setup.block.flags = kPsdInHundredthsOfMillimeters;
  cPrinterDescription d;
  d.printerName = "Bureau Laser";
  d.formName = "A4";
  d.orientation = kOrientLandscape;
  d.paperId = 9;
  d.paperWidth = 21000;
  d.paperHeight = 29700;
  setup.block.devMode = EncodePrinterDescription(d);
  setup.block.devNames = EncodePrinterNames("Bureau Laser");

  const std::vector<uint8_t> bytes = setup.RecordBytes();
  // The fixed part ends at byte 45 with the four-byte count of devMode, so devMode starts at 49.
  // Then come the four-byte count of devNames and the names themselves, with no padding between
  // them.
  ASSERT_EQ(bytes.size(), 49u + setup.block.devMode.size() + 4 + setup.block.devNames.size());
  cPageSetupDlg back{cPageSetupDlg::NoDefault{}};
  ASSERT_TRUE(ReadSetup(back, bytes));
  EXPECT_EQ(back.scaleNumerator10, 30);
  EXPECT_EQ(back.scaleDenominator, 7);
  EXPECT_EQ(back.printMemoryCode, 12);
  EXPECT_TRUE(back.printFrame);
  EXPECT_EQ(std::vector<int32_t>(back.block.margins, back.block.margins + 4), std::vector<int32_t>(margins, margins + 4));
  EXPECT_EQ(back.block.paperSize[0], 29700);
  // The record was written without kPsdMargins, so that bit can only come from Read. Comparing
  // with setup.block.flags itself would therefore fail.
  EXPECT_EQ(back.block.flags, kPsdInHundredthsOfMillimeters | kPsdMargins) << "reading marks the margins as given";
  const std::optional<cPrinterDescription> read = DecodePrinterDescription(back.block.devMode);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->printerName, "Bureau Laser");
  EXPECT_EQ(read->formName, "A4");
  EXPECT_EQ(read->orientation, kOrientLandscape);
  EXPECT_EQ(read->paperId, 9);
  EXPECT_EQ(DecodePrinterNames(back.block.devNames), "Bureau Laser");
}

TEST(PageSetupRecord, PrinterBlocksOfAnotherSystemAreKeptByteForByte)
{
  const std::vector<uint8_t> file = Fixture("setup_windows.rec");
  // An empty vector from a missing fixture stops the test here, before its bytes are compared.
  ASSERT_GT(file.size(), 200u);
  cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
  ASSERT_TRUE(ReadSetup(setup, file));
  // Comparing the whole record means that Read and RecordBytes may not decode and re-encode a
  // foreign block on the way, even if the decoded fields would come out equal.
  EXPECT_EQ(setup.RecordBytes(), file);
  EXPECT_EQ(setup.block.devMode.size(), 164u);
  const std::optional<cPrinterDescription> d = DecodePrinterDescription(setup.block.devMode);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->printerName, "Atelier Plotter 9");
  EXPECT_EQ(d->orientation, kOrientLandscape);
  EXPECT_EQ(d->paperId, 8);
  EXPECT_EQ(d->formName, "A3");
  EXPECT_EQ(d->copies, 3);
  EXPECT_EQ(DecodePrinterNames(setup.block.devNames), "Atelier Plotter 9");
}

TEST(PageSetupRecord, DamagedRecordsFailWithoutOverreaching)
{
  const std::vector<uint8_t> good = Fixture("setup_windows.rec");
  // These offsets belong to this fixture: the printer count at 45, its 164 bytes from 49, then the
  // names count at 213. A fixture with another devMode size needs a new second offset.
  const size_t devModeCount = 45;
  const size_t devNamesCount = 49 + 164;
  // Each case overwrites one four-byte field. For the names count that is one too many, the bytes
  // after the count are size - 213 - 4: a file of 300 bytes would leave 83, and the case would
  // write 84.
  struct Case {
    const char *what;
    size_t at;
    int32_t value;
  } cases[] = {
      {"another tag", 0, 5000},
      {"negative printer count", devModeCount, -1},
      {"printer count past the end", devModeCount, 1000},
      {"printer count of the whole address space", devModeCount, 0x7FFFFFFF},
      {"printer count above the limit", devModeCount, kMaxPrinterBlock + 1},
      {"names count past the end by one", devNamesCount, static_cast<int32_t>(good.size() - devNamesCount - 4 + 1)},
      {"negative names count", devNamesCount, -40},
  };
  for (const Case &c : cases) {
    // A new copy for each case keeps the damage to a single field, so a refusal can be laid to
    // that field.
    std::vector<uint8_t> bytes = good;
    PutInt(bytes, c.at, c.value);
    cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
    EXPECT_FALSE(ReadSetup(setup, bytes)) << c.what;
  }
  // Runs over each proper prefix, from no bytes at all to one byte short. The whole record is left
  // out because it must be accepted.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
    EXPECT_FALSE(ReadSetup(setup, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))))
        << "cut at " << cut;
  }
}

TEST(PageSetup, PrintScaleIsOneWhenEitherPartIsBelowOne)
{
  // The scale is the plain quotient of the two parts, so 10 and 25 give 0.4. A zero denominator
  // must not be divided by, and -20 over 5 gives 1, not -4. Very small and very large quotients
  // pass unclamped.
  struct Case {
    int32_t numerator10, denominator;
    float scale;
  } cases[] = {{10, 25, 0.4f}, {0, 25, 1.0f}, {10, 0, 1.0f}, {-20, 5, 1.0f}, {5000, 1, 5000.0f}, {1, 100000, 1e-5f}};
  for (const Case &c : cases) {
    cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
    setup.scaleNumerator10 = c.numerator10;
    setup.scaleDenominator = c.denominator;
    EXPECT_FLOAT_EQ(setup.Scale(), c.scale) << c.numerator10 << "/" << c.denominator;
  }
}

TEST(PageSetup, DefaultComesFromTheSettingsWhenTheValueIsASoundRecord)
{
  cPrinterDouble printers;
  {
    // These are the built-in values, a scale of 10/25. They are checked before StoreDefault below
    // puts a record into the settings, since the plain constructor would take that one instead.
    cPageSetupDlg fresh;
    EXPECT_EQ(fresh.scaleNumerator10, 10);
    EXPECT_EQ(fresh.scaleDenominator, 25);
    EXPECT_EQ(fresh.printMemoryCode, 7);
    EXPECT_FALSE(fresh.printFrame);
    EXPECT_EQ(fresh.block.structSize, 128u);
    EXPECT_TRUE(fresh.block.devMode.empty());
  }
  cPageSetupDlg stored{cPageSetupDlg::NoDefault{}};
  // 20 differs from the built-in 10, so the numerator alone tells whether a new setup came from
  // the stored record or fell back.
  stored.scaleNumerator10 = 20;
  stored.scaleDenominator = 1;
  ASSERT_TRUE(stored.StoreDefault());
  EXPECT_EQ(cPageSetupDlg().scaleNumerator10, 20);

  std::vector<uint8_t> bytes = stored.RecordBytes();
  PutInt(bytes, 0, 5000);
  ASSERT_TRUE(RegWriteBinary(kPageSetupSetting, bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(cPageSetupDlg().scaleNumerator10, 10) << "another tag leaves the defaults";
  // Takes the record afresh so that its tag is right again; only the length handed over, 15 bytes,
  // is then at fault.
  bytes = stored.RecordBytes();
  ASSERT_TRUE(RegWriteBinary(kPageSetupSetting, bytes.data(), 15));
  EXPECT_EQ(cPageSetupDlg().scaleNumerator10, 10) << "15 bytes or less leave the defaults";
}

TEST(PrinterDescription, PatchingKeepsTheLayoutOfEitherForm)
{
  // A block of another system takes orientation, paper and form in place.
  cPageSetupDlg windows{cPageSetupDlg::NoDefault{}};
  ASSERT_TRUE(ReadSetup(windows, Fixture("setup_windows.rec")));
  std::vector<uint8_t> block = windows.block.devMode;
  // All three values differ from those in the fixture (landscape, 8, A3), so each check below
  // proves a change.
  ASSERT_TRUE(PatchPrinterDescription(block, kOrientPortrait, 9, "A4"));
  EXPECT_EQ(block.size(), windows.block.devMode.size());
  std::optional<cPrinterDescription> d = DecodePrinterDescription(block);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->orientation, kOrientPortrait);
  EXPECT_EQ(d->paperId, 9);
  EXPECT_EQ(d->formName, "A4");
  EXPECT_EQ(d->printerName, "Atelier Plotter 9");
  EXPECT_TRUE(std::equal(block.end() - 8, block.end(), windows.block.devMode.end() - 8)) << "driver bytes kept";

  // Our own block takes the paper's size too.
  cPrinterDescription ours;
  ours.printerName = "Bureau";
  std::vector<uint8_t> own = EncodePrinterDescription(ours);
  ASSERT_TRUE(PatchPrinterDescription(own, kOrientLandscape, 8, "A3"));
  d = DecodePrinterDescription(own);
  ASSERT_TRUE(d);
  // A3 is 297 by 420 mm, given here in hundredths. The size stays that of the upright sheet
  // although the orientation is landscape: it is not swapped.
  EXPECT_EQ(d->paperWidth, 29700);
  EXPECT_EQ(d->paperHeight, 42000);
  EXPECT_EQ(d->printerName, "Bureau");

  // Forty equal bytes match neither form, so both patching and decoding must refuse them.
  std::vector<uint8_t> junk(40, 0x41);
  EXPECT_FALSE(PatchPrinterDescription(junk, 1, 9, "A4"));
  EXPECT_FALSE(DecodePrinterDescription(junk));
}

TEST(PageSetup, PrinterMetricsGiveTheContextsAndPrintableArea)
{
  cPrinterDouble printers;
  printers.printers["Bureau"] = cPrinterDouble::A4Metrics(4.0);
  cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
  setup.block.paperSize[0] = 21000;
  setup.block.paperSize[1] = 29700;
  setup.block.flags = kPsdInHundredthsOfMillimeters;

  // The offsets start at 1 so that the zeros expected below prove they were written.
  double w = 0, h = 0, x = 1, y = 1;
  // Without a printer the whole sheet counts as printable: 21000 hundredths give 210 mm, with no
  // offset.
  setup.PrintableSize(w, h);
  setup.PrintableOffset(x, y);
  EXPECT_DOUBLE_EQ(w, 210);
  EXPECT_DOUBLE_EQ(h, 297);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(setup.CreatePrinterIC()) << "no printer blocks";

  cPrinterDescription d;
  d.printerName = "Bureau";
  setup.block.devMode = EncodePrinterDescription(d);
  EXPECT_FALSE(setup.CreatePrinterIC()) << "a description without names";
  setup.block.devNames = EncodePrinterNames("Bureau");
  const std::optional<cPrinterContext> dc = setup.CreatePrinterDC(4);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->description.copies, 4);
  EXPECT_EQ(setup.CreatePrinterIC()->description.copies, 1);
  setup.PrintableSize(w, h);
  setup.PrintableOffset(x, y);
  // The printer leaves 4 mm free on each side, so 210 - 2 * 4 = 202.
  EXPECT_DOUBLE_EQ(w, 202);
  EXPECT_NEAR(x, 4.0, 0.03);
  EXPECT_NEAR(y, 4.0, 0.03);

  // The description still says Bureau, so it is the name in devNames that decides which printer is
  // looked for.
  setup.block.devNames = EncodePrinterNames("Gone");
  EXPECT_FALSE(setup.CreatePrinterIC()) << "a printer that is not here";
  setup.block.flags = kPsdInThousandthsOfInches;
  // With no printer found, the size comes from the sheet again, now in thousandths of an inch:
  // 8.270 * 25.4 = 210.058 mm.
  setup.block.paperSize[0] = 8270;
  setup.PrintableSize(w, h);
  EXPECT_NEAR(w, 210.058, 1e-9);
}

} // namespace

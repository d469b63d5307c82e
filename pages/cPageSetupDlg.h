// The page setup of a 2D page: the printer chosen for it, the paper, the margins and the page's
// own print parameters (print scale, print memory, frame), with its record, the default kept in
// the settings value "PAGE_SETUP01" and the print setup dialog with its panel of print parameters.
//
// Printer descriptions: the two printer slots keep the count-plus-bytes form of the record.
// Pages set up here hold our own marked descriptions (printer name and page layout); blocks that
// a document brings from elsewhere are kept byte for byte, and the paper orientation, paper size
// and form name are read out of them where a missing printer must be replaced.
#pragma once

#include "cWin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class cVirtualArc;

// ---- page-setup block ------------------------------------------------------------------------------
inline constexpr uint32_t kPsdMargins = 0x2;                    // margins given
inline constexpr uint32_t kPsdInThousandthsOfInches = 0x4;      // sizes and margins in 0.001 inch
inline constexpr uint32_t kPsdInHundredthsOfMillimeters = 0x8;  // sizes and margins in 0.01 mm
inline constexpr int32_t kPageSetupRecordTag = 5001;
// Longest printer block a record may carry; longer counts are refused before anything is allocated.
inline constexpr int32_t kMaxPrinterBlock = 64 * 1024;

struct cPageSetupBlock {
  uint32_t structSize = 128;
  HWND owner = nullptr;
  std::vector<uint8_t> devMode;  // printer description; empty: no printer chosen
  std::vector<uint8_t> devNames; // printer names; empty: none
  uint32_t flags = 0;
  int32_t paperSize[2] = {0, 0};        // x, y in the flags' unit
  int32_t minMargins[4] = {0, 0, 0, 0}; // left, top, right, bottom
  int32_t margins[4] = {0, 0, 0, 0};    // left, top, right, bottom
};

// ---- printer descriptions ---------------------------------------------------------------------------
// Paper orientation values of a printer description.
inline constexpr int16_t kOrientPortrait = 1, kOrientLandscape = 2;

// What the page setup needs of one printer's description: the printer name and its page layout.
struct cPrinterDescription {
  std::string printerName;
  std::string formName;          // paper name ("A4" ...)
  int16_t orientation = kOrientPortrait;
  int16_t paperId = 0;           // paper size number of the description (9 A4, 1 Letter ...; 0 none)
  int32_t paperWidth = 0;        // hundredths of a millimetre, portrait; 0: from paperId
  int32_t paperHeight = 0;
  int16_t copies = 1;
};

// Our own marked description block and names block.
std::vector<uint8_t> EncodePrinterDescription(const cPrinterDescription &description);
std::vector<uint8_t> EncodePrinterNames(const std::string &printerName);
// Reads either our own block or a block from elsewhere (single-byte or wide form, recognised by
// its own size fields); std::nullopt for a block that is neither. Never reads past the block.
std::optional<cPrinterDescription> DecodePrinterDescription(const std::vector<uint8_t> &block);
// The device name out of a names block (ours or one from elsewhere); empty when none can be read.
std::string DecodePrinterNames(const std::vector<uint8_t> &block);
// Writes orientation, paper size number and form name into a description block of either form,
// in place; false when the block is neither.
bool PatchPrinterDescription(std::vector<uint8_t> &block, int16_t orientation, int16_t paperId,
                             const std::string &formName);
// The papers the print setup offers: size number, name and portrait size in hundredths of a mm.
struct cPaperEntry {
  int16_t id;
  const char *name;
  int32_t width, height;
};
const std::vector<cPaperEntry> &PaperTable();
// Portrait paper of a paper size number, hundredths of a millimetre; false for unknown numbers.
bool PaperSizeOfId(int paperId, int32_t &width, int32_t &height);

// What an information context of a printer tells (the device capabilities the page uses).
struct cPrinterMetrics {
  double printableWidthMm = 0, printableHeightMm = 0; // HORZSIZE, VERTSIZE
  int32_t physicalWidth = 0, physicalHeight = 0;     // device pixels of the whole paper
  int32_t physicalOffsetX = 0, physicalOffsetY = 0;  // device pixels of the unprintable border
  int32_t logPixelsX = 0, logPixelsY = 0;            // dots per inch
};

// The printers of this machine (Qt's printer support by default; tests install their own).
class cPrinterSystem {
public:
  virtual ~cPrinterSystem() = default;
  virtual std::vector<std::string> PrinterNames() = 0;
  virtual std::string DefaultPrinterName() = 0; // empty without printers
  // The metrics of the named printer for the description's paper and orientation; std::nullopt
  // when there is no such printer.
  virtual std::optional<cPrinterMetrics> Metrics(const cPrinterDescription &description) = 0;
};
cPrinterSystem &PrinterSystem();
// Installs a printer system (not owned; null: Qt's) and answers the one it replaces.
cPrinterSystem *SetPrinterSystem(cPrinterSystem *system);

// A printer context: the stored printer with its description and the copies to print.
struct cPrinterContext {
  cPrinterDescription description;
  cPrinterMetrics metrics;
};

// ---- the page setup -----------------------------------------------------------------------------------
class cPageSetupDlg {
public:
  // The defaults, then the settings value "PAGE_SETUP01" when it is longer than 15 bytes.
  cPageSetupDlg();
  // The defaults only (pages that must not read the settings).
  struct NoDefault {};
  explicit cPageSetupDlg(NoDefault) {}
  cPageSetupDlg(const cPageSetupDlg &) = default;
  cPageSetupDlg &operator=(const cPageSetupDlg &) = default;
  virtual ~cPageSetupDlg() = default;

  bool Write(cVirtualArc &archive) const;
  // Fields read before a failure keep their new values; a printer count below 0, above the bytes
  // left or above kMaxPrinterBlock fails before any allocation.
  bool Read(cVirtualArc &archive);

  // The print setup dialog (printer, paper, orientation) with the panel of print parameters. OK
  // takes the printer, paper, margins, scale, memory and frame and stores the record in the
  // settings (true); Cancel leaves the page setup as it was (false). A page setup without paper
  // opens on the sheet the page shows (`sheetWidthMm` x `sheetHeightMm`, when given), so the
  // dialog's paper and orientation are those on screen.
  bool RunPrintSetup(HWND owner, double sheetWidthMm = 0, double sheetHeightMm = 0);
  // The stored printer, as a printer context with `copies` copies; std::nullopt when either block
  // is missing or the printer does not exist here.
  std::optional<cPrinterContext> CreatePrinterDC(int copies) const;
  std::optional<cPrinterContext> CreatePrinterIC() const { return CreatePrinterDC(1); }
  // Printable width and height in millimetres (the paper when there is no printer).
  void PrintableSize(double &width, double &height) const;
  // Offset of the printable area in millimetres ((0, 0) without a printer).
  void PrintableOffset(double &x, double &y) const;
  // Millimetres per unit of the paper size and margins (0.0254 or 0.01).
  double UnitToMm() const { return (block.flags & kPsdInThousandthsOfInches) ? 0.0254 : 0.01; }
  // The print scale, paper millimetres per model unit: numerator x 10 / denominator, 1 when either
  // is below 1.
  float Scale() const;
  // The record's bytes (as stored in the settings).
  std::vector<uint8_t> RecordBytes() const;
  // Stores the record in "PAGE_SETUP01" when it is longer than 15 bytes.
  bool StoreDefault() const;

  cPageSetupBlock block;
  int32_t scaleNumerator10 = 10; // numerator of the print scale, times 10
  int32_t scaleDenominator = 25;
  int32_t printMemoryCode = 7;   // (code + 4) x 16 MiB
  bool printFrame = false;
};

// The panel of print parameters of the print setup dialog that is open (null when none).
HWND PrintParametersPanel();

// Print parameters panel and print setup dialog: resources and control ids.
inline constexpr int kPrintParametersDialog = 270, kPrintSetupDialog = 273;
inline constexpr int kIdMarginLeft = 1005, kIdMarginRight = 1422, kIdMarginTop = 1002, kIdMarginBottom = 1003;
inline constexpr int kIdPrintFrame = 1232, kIdScaleNumerator = 1423, kIdScaleDenominator = 1004, kIdPrintMemory = 1421;
inline constexpr int kIdPrinter = 1139, kIdPaper = 1137, kIdPortrait = 1056, kIdLandscape = 1057;
inline constexpr int kScaleErrorText = 40006;

// The settings value of the default page setup.
inline constexpr const char *kPageSetupSetting = "PAGE_SETUP01";

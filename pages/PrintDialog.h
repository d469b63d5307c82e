// Printing a 2D page: the page is drawn with OpenGL band by band into a 24-bit picture, and each
// band is stretched onto the printer's page. The bands are drawn either by a context of their own
// on a bitmap or by the shared hidden context ("TUNE_PRINT_METHOD"). The dialog "Imprimer" asks
// the copies and whether the filtered elements are printed pale behind the drawing.
#pragma once

#include "cDlg.h"
#include "cPageSetupDlg.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPrinter;
class cDIBDC;
class cGraphPage2D;

inline constexpr int kPrintDialog = 127;
inline constexpr int kIdPrintSetup = 1420, kIdPrintCopies = 1000, kIdPrintCopiesSpin = 1047, kIdPrintBackground = 1042,
                     kIdPrintStatus = 1031;
inline constexpr const char *kPrintMethodSetting = "TUNE_PRINT_METHOD";
// The printer Qt's PDF engine stands for; its file is asked when printing.
inline constexpr const char *kPdfPrinterName = "PDF";
// Sets the printer's paper (the description's size, else its paper number's) and orientation.
void ApplyPrinterPaper(QPrinter &printer, const cPrinterDescription &description);
inline constexpr int kPdfPrinterDpi = 300;

// 1 while a page prints; the drawing layer's printing setting (line widths scaled by the print
// line width, no sheet drawn) and, for the bitmap method, DrawingIntoBitmap are raised with it.
extern int PrintingActive;

// ---- arithmetic -------------------------------------------------------------------------------------
// Shrinks width x height (pixels, 24 bits each) into `budget` bytes: unchanged with the zoom 1 when
// the factor budget / (w x h x 3) is at least 0.9, else both sides multiplied by the factor and
// rounded, and the zoom 1 / factor. Sums in 64 bits; sides at least 1.
double FitBandToMemory(int64_t &width, int64_t &height, uint64_t budget);

struct cBandGrid {
  int64_t bandWidth = 0, bandHeight = 0;
  int64_t columns = 0, rows = 0;
};
// The bands of the bitmap-context method for a page of width x height pixels: 16 MiB each, sides
// multiples of 32 (at least 32) within the largest viewport, shrunk by 32 while the last band
// would be below 80 % of one; one more column and row than whole bands.
cBandGrid BitmapBandGrid(int64_t width, int64_t height, int maxViewportWidth, int maxViewportHeight);
// The bands of the shared-context method: the screen's size at most, multiples of 32 (at least
// 32), shrunk likewise; a column or row more only for what is left over.
cBandGrid SharedBandGrid(int64_t width, int64_t height, int screenWidth, int screenHeight);
// " print band c/C - r/R : " and a bar of 20 characters ("+" done, "-" to come), 63 at most.
std::string BandProgressText(int column, int columns, int row, int rows);

// Where the page goes on the printer.
struct cPrintLayout {
  double px = 0, py = 0;         // device pixels per millimetre
  int64_t left = 0, top = 0, right = 0, bottom = 0; // the printable rectangle in device pixels
  int64_t width = 0, height = 0; // the picture's size after FitBandToMemory
  double zoom = 1;               // device pixels per picture pixel
  double model[4] = {0, 0, 0, 0}; // x0, y0, x1, y1: the model window printed
  int framePen = 0;              // width of the frame's pen
};
// The layout of paper `sheet` (millimetres) with margins left, bottom, right, top (millimetres) at
// paper millimetres per model unit `scale` on a printer, within `budget` bytes.
cPrintLayout ComputePrintLayout(const float sheet[2], const float margins[4], float scale, const cPrinterMetrics &metrics,
                                uint64_t budget);
// The print memory budget of a page setup: (code + 4) x 16 MiB.
uint64_t PrintBudget(const cPageSetupDlg &setup);
// "Print to: ...\nQuality: ...\n mem usage=... MB / ... MB"; std::nullopt without a printer.
std::optional<std::string> PrinterInfoText(const cPageSetupDlg &setup, uint64_t physicalMemoryMb, int dpi);
uint64_t PhysicalMemoryBytes();

// ---- the printer's page ---------------------------------------------------------------------------
// What a band printing draws on (Qt's printer, a PDF file; tests record).
class cPrintSurface {
public:
  virtual ~cPrintSurface() = default;
  virtual bool StartDoc(const std::string &name) = 0;
  virtual bool StartPage() = 0;
  virtual void Frame(int64_t left, int64_t top, int64_t right, int64_t bottom, int penWidth) = 0;
  virtual void Clip(int64_t left, int64_t top, int64_t right, int64_t bottom) = 0;
  // The band's picture at (x, y) of the page (device pixels), its sides multiplied by `zoom`,
  // scaled smoothly.
  virtual void DrawBand(double x, double y, double zoom, const cDIBDC &band) = 0;
  virtual void EndPage() = 0;
  virtual bool EndDoc() = 0;
};
// The surface of a printer context: Qt's printer of that name, or for the "PDF" printer the PDF
// engine writing `pdfPath`. Null when it cannot be opened.
using cPrintSurfaceFactory = std::function<std::unique_ptr<cPrintSurface>(const cPrinterContext &, int copies,
                                                                          const std::string &pdfPath)>;
cPrintSurfaceFactory SetPrintSurfaceFactory(cPrintSurfaceFactory factory); // empty: Qt's
std::unique_ptr<cPrintSurface> OpenPrintSurface(const cPrinterContext &context, int copies, const std::string &pdfPath);

// Makes the shared hidden context current on a framebuffer of width x height (the program installs
// its main window's); false when it cannot.
using cSharedPrintContext = std::function<bool(int width, int height)>;
cSharedPrintContext SetSharedPrintContext(cSharedPrintContext context);

// ---- the dialog ---------------------------------------------------------------------------------
class cPrintDlg : public cDlg {
public:
  explicit cPrintDlg(cGraphPage2D &page) : page(page) {}
  const char *GetClassName() override { return "cPrintDlg"; }
  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnOK() override;

  bool ShowPrinterInfo();
  bool PrintWithBitmapContext();
  bool PrintWithSharedContext();
  void ShowBandProgress(int column, int columns, int row, int rows);

  cGraphPage2D &page;
  int copies = 1;
  bool background = false;
  std::string pdfPath;     // the file of the "PDF" printer (asked in OnOK unless set)
  std::string lastStatus;  // the status line's last text
  cBandGrid lastGrid;      // the bands of the last printing
  cPrintLayout lastLayout;

private:
  bool PrintBanded(bool bitmapContext);
};

// The 2D view's print command: the dialog run modally over `owner`.
void RunPrintDialog(HWND owner, cGraphPage2D &page);

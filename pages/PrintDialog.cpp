/*
 * Prints a 2D page as a grid of OpenGL pictures, drawn one after another into one DIB and
 * stretched onto a cPrintSurface. OnOK checks copies and memory; PrintBanded then gets the printer
 * context, derives a device rectangle and a model window, chooses a band grid and runs the band
 * loop. The picture may be smaller than the device rectangle; the layout's zoom ties the two sizes
 * together. Surface calls run in the order StartDoc, StartPage, Frame, Clip, DrawBand, EndPage,
 * EndDoc. The surface factory and the shared context are hooks installed from outside.
 */
#include "PrintDialog.h"

#include "FileDialogs.h"
#include "GlProjection.h"
#include "Lines2D.h"
#include "MessageBoxes.h"
#include "MulDiv.h"
#include "PageDialogs.h"
#include "PageMainWindow.h"
#include "WinCommCtrl.h"
#include "WinGl.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cDIBDC.h"
#include "cGlContext.h"
#include "cGraphPage2D.h"
#include "ProgramSettings.h"
#include "cStockTexture.h"
#include "Utf8Text.h"

#include <epoxy/gl.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

int PrintingActive = 0;

namespace {

constexpr uint64_t kMiB = 1024ull * 1024ull;
// Inches in a millimetre: times a resolution in dots per inch it gives device pixels per
// millimetre, so 300 becomes about 11.8.
constexpr double kPixelsPerMm = 0.03937008;

cPrintSurfaceFactory installedSurfaces;

// Rounds down to a multiple of 32, but not below 32: 1398 gives 1376, 20 gives 32.
int64_t Multiple32(int64_t n) { return std::max<int64_t>(32, n / 32 * 32); }

// Shrinks the band by 32 while the page's last band would be below 80 % of one (the 80 % rounded
// to the nearest pixel, as MulDiv does).
int64_t ShrinkForLastBand(int64_t page, int64_t band)
{
  // A page of 1000 with a band of 800 leaves 200, below 640, so the band steps down to 544, whose
  // rest of 456 reaches 435. An exact multiple has the rest 0 and shrinks too. The 128 limit ends
  // the loop when no size fits.
  while (page % band < MulDiv(int(band), 8, 10) && band > 128)
    band -= 32;
  return band;
}

} // namespace

// =============================================================================================
// Arithmetic
// =============================================================================================

double FitBandToMemory(int64_t &width, int64_t &height, uint64_t budget)
{
  // Both sides are raised to 1 first, so the division below cannot meet a zero.
  width = std::max<int64_t>(1, width);
  height = std::max<int64_t>(1, height);
  const double bytes = double(width) * double(height) * 3.0;
  const double factor = double(budget) / bytes;
  // A picture up to about 11 % over the budget stays at full resolution rather than being
  // resampled for a small saving.
  if (factor >= 0.9)
    return 1;
  // The factor applies to each side, so the bytes fall with its square: 8000 x 8000 needs
  // 192,000,000 bytes, and a budget of 96,000,000 gives 4000 x 4000 with the zoom 2.
  width = std::max<int64_t>(1, std::llround(double(width) * factor));
  height = std::max<int64_t>(1, std::llround(double(height) * factor));
  return 1 / factor;
}

// For 4000 x 4000 pixels k is about 0.35, the sides 1398 become 1376, the rest of 1248 passes the
// 80 % test, and the grid is 3 x 3. A small page has k above 1 and a band larger than itself,
// which ShrinkForLastBand then brings down: 1000 x 1000 starts at 5568 and ends at 1248, one band.
cBandGrid BitmapBandGrid(int64_t width, int64_t height, int maxViewportWidth, int maxViewportHeight)
{
  width = std::max<int64_t>(1, width);
  height = std::max<int64_t>(1, height);
  double k = double(16 * kMiB) / (double(width) * double(height) * 3.0);
  cBandGrid g;
  g.bandWidth = Multiple32(int64_t(double(width) * k));
  g.bandHeight = Multiple32(int64_t(double(height) * k));
  const double maxW = std::max(32, maxViewportWidth), maxH = std::max(32, maxViewportHeight);
  if (g.bandWidth > maxW || g.bandHeight > maxH) {
    // The larger of the two overshoots divides the common factor, so both sides shrink together
    // and the band keeps the page's proportions up to the rounding to 32.
    k /= std::max(double(g.bandWidth) / maxW, double(g.bandHeight) / maxH);
    g.bandWidth = Multiple32(int64_t(double(width) * k));
    g.bandHeight = Multiple32(int64_t(double(height) * k));
  }
  g.bandWidth = ShrinkForLastBand(width, g.bandWidth);
  g.bandHeight = ShrinkForLastBand(height, g.bandHeight);
  g.columns = width / g.bandWidth + 1;
  g.rows = height / g.bandHeight + 1;
  return g;
}

// A width of 2500 on a screen of 1920 starts with a band of 1920, shrinks to 1376 with a rest of
// 1124, and gives two columns. A page narrower than 32 still gets one band of 32, which reaches
// past its edge.
cBandGrid SharedBandGrid(int64_t width, int64_t height, int screenWidth, int screenHeight)
{
  width = std::max<int64_t>(1, width);
  height = std::max<int64_t>(1, height);
  cBandGrid g;
  g.bandWidth = ShrinkForLastBand(width, Multiple32(std::min<int64_t>(width, screenWidth)));
  g.bandHeight = ShrinkForLastBand(height, Multiple32(std::min<int64_t>(height, screenHeight)));
  g.columns = width / g.bandWidth + ((width % g.bandWidth) || width / g.bandWidth == 0 ? 1 : 0);
  g.rows = height / g.bandHeight + ((height % g.bandHeight) || height / g.bandHeight == 0 ? 1 : 0);
  return g;
}

std::string BandProgressText(int column, int columns, int row, int rows)
{
  char head[64];
  std::snprintf(head, sizeof head, " print band %d/%d - %d/%d : ", column, columns, row, rows);
  // The bar counts finished rows and ignores columns: row 3 of 4 shows ten '+' and ten '-'. While
  // the last row prints the bar is therefore not yet full.
  const int done = rows > 0 ? std::clamp(int(double(row - 1) / double(rows) * 20), 0, 20) : 0; // rows done before this one
  std::string text = head + std::string(size_t(done), '+') + std::string(size_t(20 - done), '-');
  if (text.size() > 63)
    text.resize(63);
  return text;
}

// At 300 DPI a sheet 210 wide with side margins of 10 and a physical offset of 50 gives left 118 -
// 50 = 68 and right 68 + 2244 = 2312. With the scale 2 the model window runs from 5 to 100 in x.
cPrintLayout ComputePrintLayout(const float sheet[2], const float margins[4], float scale, const cPrinterMetrics &m,
                                uint64_t budget)
{
  cPrintLayout l;
  // A zero, negative or tiny scale counts as 1, which keeps the divisions below finite.
  const double v = scale >= 1e-6f ? double(scale) : 1.0;
  l.px = m.logPixelsX * kPixelsPerMm;
  l.py = m.logPixelsY * kPixelsPerMm;
  const double left = margins[0], bottom = margins[1], right = margins[2], top = margins[3];
  // The physical offset is subtracted because device coordinates start at the printable area's
  // corner, while margins are measured from the paper's edge. A margin smaller than the offset
  // gives a negative coordinate.
  l.left = int64_t(left * l.px) - m.physicalOffsetX;
  l.right = l.left + int64_t((sheet[0] - left - right) * l.px);
  l.top = int64_t(top * l.py) - m.physicalOffsetY;
  l.bottom = l.top + int64_t((sheet[1] - top - bottom) * l.py);
  l.model[0] = left / v;
  l.model[1] = bottom / v;
  l.model[2] = (sheet[0] - right) / v;
  l.model[3] = (sheet[1] - top) / v;
  l.width = l.right - l.left;
  l.height = l.bottom - l.top;
  // Only width and height shrink here; left, top, right and bottom stay in device pixels. Code
  // that mixes the two must multiply picture pixels by the zoom.
  l.zoom = FitBandToMemory(l.width, l.height, budget);
  // Twice a rounded 0.2 mm, hence an even number: at 300 DPI, 2 x 2 = 4 pixels. The pen is centred
  // on the rectangle, so half of it falls outside, where the bands do not cover it.
  l.framePen = 2 * int(l.px * 0.2 + 0.5);
  return l;
}

// A negative code counts as 0, so the budget is at least 64 MiB; code 2 gives 96 MiB.
uint64_t PrintBudget(const cPageSetupDlg &setup) { return uint64_t(std::max(0, setup.printMemoryCode) + 4) * 16 * kMiB; }

// sysconf reports failure with -1, which becomes 0 here. OnOK then finds the memory below the
// budget and asks before printing.
uint64_t PhysicalMemoryBytes()
{
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

std::optional<std::string> PrinterInfoText(const cPageSetupDlg &setup, uint64_t physicalMemoryMb, int dpi)
{
  if (setup.block.devNames.empty())
    return std::nullopt;
  std::string name = mdlt::Utf8FirstCharacters(DecodePrinterNames(setup.block.devNames), 31);
  std::string quality = "DRAFT";
  if (!setup.block.devMode.empty()) {
    char text[32];
    // The value is either a negative quality code or a resolution in dots per inch. Zero, which
    // PrinterDpi gives without a printer context, and negative values below -4 show as "? ? ?".
    switch (dpi) {
    case -4: quality = "HIGH"; break;
    case -3: quality = "MEDIUM"; break;
    case -2: quality = "LOW"; break;
    case -1: quality = "DRAFT"; break;
    default:
      if (dpi < 1)
        quality = "? ? ?";
      else {
        std::snprintf(text, sizeof text, "Resolution %d DPI", dpi);
        quality = text;
      }
    }
  }
  char info[256];
  std::snprintf(info, sizeof info, "Print to:  %s\nQuality: %s\n mem usage=%d MB / %d MB", name.c_str(), quality.c_str(),
                64 + 16 * setup.printMemoryCode, int(physicalMemoryMb));
  return std::string(info);
}

// =============================================================================================
// Qt's printer
// =============================================================================================

namespace {

class cQtPrintSurface : public cPrintSurface {
public:
  // Format, paper, resolution and copies are set here because they must be in place before
  // StartDoc begins painting. The resolution matches the metrics the layout was computed with, so
  // one painter unit is one device pixel.
  cQtPrintSurface(const cPrinterContext &context, int copies, const std::string &pdfPath) : printer(QPrinter::HighResolution)
  {
    const cPrinterDescription &d = context.description;
    if (d.printerName == kPdfPrinterName) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdfPath));
    } else {
      printer.setPrinterName(QString::fromStdString(d.printerName));
    }
    printer.setFullPage(true);
    printer.setResolution(std::max(1, context.metrics.logPixelsX));
    ApplyPrinterPaper(printer, d);
    printer.setCopyCount(std::max(1, copies));
    offsetX = context.metrics.physicalOffsetX;
    offsetY = context.metrics.physicalOffsetY;
  }
  bool StartDoc(const std::string &name) override
  {
    printer.setDocName(QString::fromStdString(name));
    if (!painter.begin(&printer))
      return false;
    // Device coordinates start at the printable area's corner, as a printer's device context.
    painter.translate(offsetX, offsetY);
    return true;
  }
  // Beginning the painter already opens the first page, so this just reports whether painting is
  // under way.
  bool StartPage() override { return painter.isActive(); }
  void Frame(int64_t left, int64_t top, int64_t right, int64_t bottom, int penWidth) override
  {
    // Saving and restoring keeps the frame's pen and brush from reaching later drawing; without
    // the empty brush the rectangle could be filled.
    painter.save();
    painter.setPen(QPen(Qt::black, std::max(1, penWidth)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(double(left), double(top), double(right - left), double(bottom - top)));
    painter.restore();
  }
  void Clip(int64_t left, int64_t top, int64_t right, int64_t bottom) override
  {
    painter.setClipRect(QRectF(double(left), double(top), double(right - left), double(bottom - top)));
  }
  void DrawBand(double x, double y, double zoom, const cDIBDC &band) override
  {
    if (band.IsEmpty())
      return;
    // The DIB's rows are bottom-up in blue, green, red order.
    const QImage rows(band.Pixels(), band.Width(), band.Height(), band.Stride(), QImage::Format_BGR888);
    // The QImage above borrows the band's memory without copying it. The flipped image owns its
    // pixels, so the caller may overwrite the DIB for the next band as soon as this returns.
    const QImage image = rows.mirrored(false, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(x, y, band.Width() * zoom, band.Height() * zoom), image);
  }
  // The document has one page, which the painter's end in EndDoc finishes.
  void EndPage() override {}
  bool EndDoc() override { return painter.end(); }

private:
  // The printer is declared before the painter so that the painter is destroyed first; a painter
  // must not outlive its device.
  QPrinter printer;
  QPainter painter;
  int offsetX = 0, offsetY = 0;
};

} // namespace

// Hands back the previous factory, so a caller can put it back afterwards.
cPrintSurfaceFactory SetPrintSurfaceFactory(cPrintSurfaceFactory factory)
{
  return std::exchange(installedSurfaces, std::move(factory));
}

std::unique_ptr<cPrintSurface> OpenPrintSurface(const cPrinterContext &context, int copies, const std::string &pdfPath)
{
  // An installed factory goes before the check of the PDF path, so it also receives an empty one.
  if (installedSurfaces)
    return installedSurfaces(context, copies, pdfPath);
  if (context.description.printerName == kPdfPrinterName && pdfPath.empty())
    return nullptr;
  return std::make_unique<cQtPrintSurface>(context, copies, pdfPath);
}

// =============================================================================================
// The dialog
// =============================================================================================

namespace {

class cDlgPdfFile : public cDlgOpenFile {
public:
  // The explicit length of 19 keeps the embedded zero characters: 11 for the label, 5 for the
  // pattern and 3 zeros. Without it the string would end at the first zero.
  std::string GetFilter() override { return std::string("PDF (*.pdf)\0*.pdf\0\0", 19); }
  const char *GetLastDirValue() override { return "PDF_LAST_DIR"; }
};

int PrinterDpi(const cPageSetupDlg &setup)
{
  const std::optional<cPrinterContext> context = setup.CreatePrinterIC();
  return context ? context->metrics.logPixelsX : 0;
}

} // namespace

bool cPrintDlg::ShowPrinterInfo()
{
  const std::optional<std::string> info = PrinterInfoText(page.pageSetup, PhysicalMemoryBytes() / kMiB, PrinterDpi(page.pageSetup));
  if (!info) {
    myError(40007);
    return false;
  }
  if (hWnd) {
    SetDlgItemText(hWnd, kIdPrintSetup, info->c_str());
    // This message takes the maximum in the low word and the minimum in the high word, so the
    // range is 1 to 100, the same upper limit as in OnOK.
    SendDlgItemMessage(hWnd, kIdPrintCopiesSpin, UDM_SETRANGE, 0, MAKELPARAM(100, 1));
    SetDlgItemInt(hWnd, kIdPrintCopies, UINT(copies), false);
  }
  return true;
}

bool cPrintDlg::OnInitDialog(HWND)
{
  SetDlgItemText(hWnd, kIdPrintStatus, " OK");
  if (!ShowPrinterInfo()) {
    EndDialog(2);
    return true;
  }
  CenterOnParent(this);
  // The copies first: Enter prints (the default button), typing replaces the number.
  SetFocus(GetDlgItem(hWnd, kIdPrintCopies));
  SendDlgItemMessage(hWnd, kIdPrintCopies, EM_SETSEL, 0, -1);
  return true;
}

bool cPrintDlg::OnCommand(int id, int code, HWND control)
{
  switch (id) {
  case 1:
  case 6: OnOK(); return true;
  case 2:
  case 8: OnCancel(); return true;
  case kIdPrintSetup: {
    // SendMessage returns once the frame has handled the command, so the dialog is disabled for
    // just that time. The printer may differ afterwards, so its text is rebuilt, and the dialog
    // closes if no printer is left.
    EnableWindow(hWnd, false);
    if (cPageMainWindow *main = PageMainWindow())
      if (HWND frame = main->MainWindow())
        SendMessage(frame, WM_COMMAND, 40037, 0);
    EnableWindow(hWnd, true);
    if (!ShowPrinterInfo())
      EndDialog(2);
    return true;
  }
  default: return cDlg::OnCommand(id, code, control);
  }
}

void cPrintDlg::OnOK()
{
  background = hWnd && IsDlgButtonChecked(hWnd, kIdPrintBackground) == BST_CHECKED;
  if (hWnd) {
    BOOL ok = false;
    // Text that is not a number reads as 0, which closes the dialog without printing, as a
    // negative number does. Above 100 the count goes back to 1 and the dialog stays open.
    copies = static_cast<int>(GetDlgItemInt(hWnd, kIdPrintCopies, &ok, true));
  }
  if (copies <= 0) {
    EndDialog(2);
    return;
  }
  if (copies > 100) {
    myError(40011);
    copies = 1;
    if (hWnd)
      SetDlgItemInt(hWnd, kIdPrintCopies, 1, false);
    return;
  }
  if (PhysicalMemoryBytes() < PrintBudget(page.pageSetup) && !myConfirmNo(40009))
    return;
  // The settings dialog's "TUNE_PRINT_METHOD", as read into the program's settings (an int, off
  // unless set).
  if (ProgramSettings().printWithGenericGL)
    PrintWithBitmapContext();
  else
    PrintWithSharedContext();
  EndDialog(1);
}

void cPrintDlg::ShowBandProgress(int column, int columns, int row, int rows)
{
  lastStatus = BandProgressText(column, columns, row, rows);
  if (hWnd) {
    SetDlgItemText(hWnd, kIdPrintStatus, lastStatus.c_str());
    // Paints the status text at once instead of leaving it to a later paint message.
    UpdateWindow(hWnd);
  }
  // The dialog and the pages repaint; commands, requests, input and close requests wait, so
  // nothing closes or edits the page while it prints.
  mdlt::win::DispatchPaintingOnly();
}

bool cPrintDlg::PrintWithBitmapContext() { return PrintBanded(true); }
bool cPrintDlg::PrintWithSharedContext() { return PrintBanded(false); }

namespace {

// Reads the current framebuffer's band into the DIB (rows bottom-up, blue, green, red).
void ReadBand(cDIBDC &dib)
{
  // Both pack settings are context state that other drawing may have changed. Band widths are
  // multiples of 32, so a row of three-byte pixels is already a multiple of 4 bytes and has no
  // padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, dib.Width(), dib.Height(), GL_BGR, GL_UNSIGNED_BYTE, dib.Pixels());
}

cSharedPrintContext sharedPrintContext;

} // namespace

cSharedPrintContext SetSharedPrintContext(cSharedPrintContext context)
{
  return std::exchange(sharedPrintContext, std::move(context));
}

namespace {

// The flags the drawing layer reads while a page prints: line widths scaled by the print line
// width and the sheet left out (the printing setting), textures uploaded for a bitmap context.
// Each takes its previous value back when printing ends, however it ends.
struct cPrintingFlags {
  explicit cPrintingFlags(bool intoBitmap) : printing(ProgramSettings().printing), bitmap(DrawingIntoBitmap)
  {
    PrintingActive = 1;
    ProgramSettings().printing = true;
    if (intoBitmap)
      DrawingIntoBitmap = true;
  }
  ~cPrintingFlags()
  {
    PrintingActive = 0;
    ProgramSettings().printing = printing;
    DrawingIntoBitmap = bitmap;
  }
  cPrintingFlags(const cPrintingFlags &) = delete;
  cPrintingFlags &operator=(const cPrintingFlags &) = delete;
  // The values found before printing, kept for the destructor.
  bool printing, bitmap;
};

} // namespace

bool cPrintDlg::PrintBanded(bool bitmapContext)
{
  PushWaitCursor();
  // The destructor takes the wait cursor off at each of the returns below.
  struct cCursor {
    ~cCursor() { PopWaitCursor(); }
  } cursor;
  const auto status = [this](const char *text) {
    lastStatus = text;
    if (hWnd)
      SetDlgItemText(hWnd, kIdPrintStatus, text);
  };
  status(" start printing");
  const std::optional<cPrinterContext> context = page.pageSetup.CreatePrinterDC(copies);
  if (!context) {
    myError(40007);
    status(" OK");
    return false;
  }
  if (context->description.printerName == kPdfPrinterName && pdfPath.empty()) {
    cDlgPdfFile dialog;
    dialog.path = "page.pdf";
    dialog.help = false;
    if (!dialog.DoSave(hWnd)) {
      status(" OK");
      return false;
    }
    // The path stays in the dialog object, so printing again from it does not ask for the file.
    pdfPath = dialog.path;
  }
  page.UpdateSheetFromPageSetup();
  const cPrintLayout layout = ComputePrintLayout(page.view.sheet, page.view.margins, page.view.scale, context->metrics,
                                                 PrintBudget(page.pageSetup));
  lastLayout = layout;
  std::unique_ptr<cPrintSurface> surface = OpenPrintSurface(*context, copies, pdfPath);
  std::string title;
  if (cPageMainWindow *main = PageMainWindow())
    if (HWND frame = main->MainWindow())
      title = mdlt::Utf8FirstCharacters(GetWindowTextString(frame), 291);
  // Neither the printing flags nor a band context exist yet, so returning here leaves nothing to
  // undo.
  if (!surface || !surface->StartDoc(title)) {
    myError(40007);
    status(" OK");
    return false;
  }

  // The band grid and the context the bands are drawn in.
  cBandGrid grid;
  std::unique_ptr<mdlt::cGlRenderContext> bandContext;
  if (bitmapContext) {
    // The initial values serve when the page's context cannot be made current; the query fills in
    // both width and height.
    GLint dims[2] = {16384, 16384};
    if (page.MakeCurrent())
      glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    grid = BitmapBandGrid(layout.width, layout.height, dims[0], dims[1]);
  } else {
    grid = SharedBandGrid(layout.width, layout.height, GetSystemMetrics(SM_CXSCREEN),
                          GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYCAPTION));
  }
  lastGrid = grid;
  cDIBDC dib;
  // From here a failure clears `drawable` instead of returning, because the document has begun and
  // still needs EndPage and EndDoc. The band loop is then skipped and the result is false.
  bool drawable = dib.Create(int(grid.bandWidth), int(grid.bandHeight));
  if (!drawable)
    myError(40008);
  if (drawable && bitmapContext) {
    bandContext = CreateBitmapGlContext(int(grid.bandWidth), int(grid.bandHeight));
    drawable = bandContext && bandContext->MakeCurrent();
    if (!drawable)
      myError(40012);
  } else if (drawable) {
    drawable = sharedPrintContext && sharedPrintContext(int(grid.bandWidth), int(grid.bandHeight));
    if (!drawable)
      myError(40012);
  }

  // Held in an optional so that the flags can be put back before the function ends; leaving early
  // restores them through the destructor as well.
  std::optional<cPrintingFlags> flags(std::in_place, bitmapContext);
  if (drawable) {
    page.SetRenderState();
    glClearColor(1, 1, 1, 1);
    glEnable(GL_LINE_SMOOTH);
  }
  surface->StartPage();
  // The frame comes before the clip, which would cut off the outer half of its pen. The bands
  // drawn later cover the inner half.
  if (page.view.frameVisible)
    surface->Frame(layout.left, layout.top, layout.right, layout.bottom, layout.framePen);
  surface->Clip(layout.left, layout.top, layout.right, layout.bottom);
  // Model units for one picture pixel: a window from 5 to 100 on 2244 pixels gives about 0.042.
  const double unitsX = (layout.model[2] - layout.model[0]) / double(layout.width);
  const double unitsY = (layout.model[3] - layout.model[1]) / double(layout.height);
  bool first = true;
  for (int64_t row = 0; drawable && row < grid.rows; ++row)
    for (int64_t column = 0; column < grid.columns; ++column) {
      ShowBandProgress(int(column + 1), int(grid.columns), int(row + 1), int(grid.rows));
      // ShowBandProgress lets windows repaint, which may leave another context current, so the
      // band's own is selected again before any drawing.
      if (bitmapContext ? !bandContext->MakeCurrent() : !sharedPrintContext(int(grid.bandWidth), int(grid.bandHeight)))
        break;
      // Offsets count from the lower left corner, so row 0 is the bottom band. The last band may
      // reach past the model window; the surface's clip cuts off the excess on paper.
      const double x0 = double(column * grid.bandWidth), y0 = double(row * grid.bandHeight);
      double mx0 = layout.model[0] + x0 * unitsX, my0 = layout.model[1] + y0 * unitsY;
      double mx1 = mx0 + double(grid.bandWidth) * unitsX, my1 = my0 + double(grid.bandHeight) * unitsY;
      if (bitmapContext) {
        // Two pixels more on every side, so neighbouring bands overlap by two pixels.
        glViewport(-2, -2, GLsizei(grid.bandWidth + 4), GLsizei(grid.bandHeight + 4));
        // The window grows by the same two pixels as the viewport, so the scale is unchanged and
        // picture pixel 0 still lies at x0. Drawing is clipped two pixels outside the picture
        // instead of right at its edge.
        mx0 -= 2 * unitsX, mx1 += 2 * unitsX, my0 -= 2 * unitsY, my1 += 2 * unitsY;
      } else {
        glViewport(0, 0, GLsizei(grid.bandWidth), GLsizei(grid.bandHeight));
      }
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(mx0, mx1, my0, my1, -10000, 10000);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      // Bands share one scale, so the pixel size and line width set for the first one hold for the
      // rest.
      if (first) {
        UpdatePixelWorldSize(1 / layout.zoom);
        glLineWidth(3);
        first = false;
      }
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      if (background)
        page.DrawFilteredListsFogged();
      page.DrawMainList();
      glFlush();
      ReadBand(dib);
      const double x = double(layout.left) + x0 * layout.zoom;
      // Device y grows downwards while rows count upwards, so this is the band's upper edge. With
      // the bottom at 3000, a band height of 800 and the zoom 2, row 0 starts at 1400 and row 1 at
      // -200, where the clip cuts it.
      const double y = double(layout.bottom) - (y0 + double(grid.bandHeight)) * layout.zoom;
      surface->DrawBand(x, y, layout.zoom, dib);
    }
  if (drawable)
    glDisable(GL_LINE_SMOOTH);
  surface->EndPage();
  const bool ended = surface->EndDoc();
  status(" OK");
  // The flags go back before the page's context returns and before a message box can let the page
  // repaint, or it would be drawn with the print settings.
  flags.reset();
  // Asks for a tiny framebuffer in place of the band-sized one.
  if (!bitmapContext && sharedPrintContext && sharedPrintContext(8, 8))
    glViewport(0, 0, 8, 8);
  // The band context goes first, so that the page's context is the one left current.
  bandContext.reset();
  page.MakeCurrent();
  UpdatePixelWorldSize(1);
  // Half a second for the printer before the band picture goes (messages stay where they are).
  usleep(500 * 1000);
  // A document the printer could not finish (its file left unwritten) is a failed print, said so
  // once the print's state is undone (the message box lets the page repaint).
  if (!ended)
    myError(40007);
  // True needs both a finished document and a band context that could be set up; a document ended
  // without bands counts as failed.
  return ended && drawable;
}

void RunPrintDialog(HWND owner, cGraphPage2D &page)
{
  // Comes before DoModal, which needs the dialog's template.
  EnsurePagesResources();
  cPrintDlg dialog(page);
  dialog.DoModal(kPrintDialog, owner);
}

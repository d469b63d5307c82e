// The printers of this machine through Qt's printer support.
#include "cPageSetupDlg.h"
#include "PrintDialog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

// The description's own paper size wins, then the size known for its paper id. Both are in
// hundredths of a millimetre, so 21000 x 29700 becomes 210 x 297 mm. When neither gives a size, no
// page size is set and the printer keeps its own paper; the orientation is set in every case.
void ApplyPrinterPaper(QPrinter &printer, const cPrinterDescription &d)
{
  int32_t w = d.paperWidth, h = d.paperHeight;
  if ((w <= 0 || h <= 0) && !PaperSizeOfId(d.paperId, w, h))
    w = h = 0;
  if (w > 0 && h > 0)
    printer.setPageSize(QPageSize(QSizeF(w / 100.0, h / 100.0), QPageSize::Millimeter));
  printer.setPageOrientation(d.orientation == kOrientLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

namespace {

class cQtPrinterSystem : public cPrinterSystem {
public:
  std::vector<std::string> PrinterNames() override
  {
    std::vector<std::string> names;
    for (const QString &name : QPrinterInfo::availablePrinterNames())
      names.push_back(name.toStdString());
    // Qt's PDF engine, a printer that is always there (its file is asked when printing).
    names.push_back(kPdfPrinterName);
    return names;
  }

  std::string DefaultPrinterName() override
  {
    const std::string name = QPrinterInfo::defaultPrinterName().toStdString();
    // Without a default printer the PDF printer stands in, so the answer names an entry of
    // PrinterNames.
    return name.empty() ? kPdfPrinterName : name;
  }

  std::optional<cPrinterMetrics> Metrics(const cPrinterDescription &d) override
  {
    const bool pdf = d.printerName == kPdfPrinterName;
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(d.printerName));
    // The PDF printer is none of the system's printers, so only other unknown names end here.
    if (info.isNull() && !pdf)
      return std::nullopt;
    QPrinter printer(QPrinter::HighResolution);
    if (pdf) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setFullPage(true);
      printer.setResolution(kPdfPrinterDpi);
    } else {
      printer.setPrinterName(info.printerName());
    }
    // Applied once the printer is chosen and before its layout is read, since every metric below
    // comes from that layout.
    ApplyPrinterPaper(printer, d);
    const QPageLayout layout = printer.pageLayout();
    // A resolution of 0 or less would make the pixel rectangles useless, so 600 dpi replaces it.
    const int dpi = printer.resolution() > 0 ? printer.resolution() : 600;
    const QRect full = layout.fullRectPixels(dpi), paint = layout.paintRectPixels(dpi);
    const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
    cPrinterMetrics m;
    m.printableWidthMm = paintMm.width();
    m.printableHeightMm = paintMm.height();
    m.physicalWidth = full.width();
    m.physicalHeight = full.height();
    m.physicalOffsetX = paint.left();
    m.physicalOffsetY = paint.top();
    m.logPixelsX = m.logPixelsY = dpi;
    return m;
  }
};

cQtPrinterSystem &QtPrinters()
{
  static cQtPrinterSystem system;
  return system;
}

} // namespace

cPrinterSystem *InstalledPrinterSystem(); // cPageSetupDlg.cpp

cPrinterSystem &PrinterSystem()
{
  // Asked on each call, so an installed printer system takes over from Qt's at once.
  cPrinterSystem *installed = InstalledPrinterSystem();
  return installed ? *installed : QtPrinters();
}

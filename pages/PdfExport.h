// PDF output of pages through an outside drawing device: the plug-in "Vectrel" hands out a device
// with the 2D drawing-device layout (Get_cDC), and each chosen page prints itself into it.
#pragma once

#include "SharedLibrary.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cDC;
class cPageMainWindow;
class cPageWinBase;

inline constexpr int kCmdExportPdf = 40286;

// Where the drawing devices come from.
class cPdfDeviceSource {
public:
  virtual ~cPdfDeviceSource() = default;
  // A device, or null when none can be had (no plug-in, no export). The device belongs to the
  // source; its Close finishes the output and must be called before the source goes.
  virtual cDC *OpenDevice() = 0;
};

// The plug-in: "Vectrel.so" of `folder`, opened by its full path only (never searched for through
// the loader's paths or the current folder), its export Get_cDC called without arguments. The
// library is closed when the object goes.
class cPdfPlugin : public cPdfDeviceSource {
public:
  explicit cPdfPlugin(std::filesystem::path folder) : folder(std::move(folder)) {}
  cDC *OpenDevice() override;

private:
  std::filesystem::path folder;
  mdlt::cSharedLibrary library;
};

// The plug-in of the program: Vectrel.so in the plug-in folder.
std::filesystem::path PdfPluginFile();
// Whether it is there: the commands that print through it are greyed without it.
bool PdfPluginInstalled();
// The file the pages print into: "2D2PDF.PDF" in the user's data folder.
std::filesystem::path PdfOutputFile();

// A print through the plug-in of the program, told to the user when it fails: `print` is given the
// plug-in's source and answers whether a device came. The output file is removed first; a missing
// plug-in, or a device that wrote no file, each shows one message. True when the file was written.
bool PrintThroughPdfPlugin(const std::function<bool(cPdfDeviceSource &)> &print);

// The choices of the export dialog, kept in the settings ("pdf_author", "pdf_title",
// "pdf_subject", and "export_pdf_method": bit 0 all pages, bit 1 grid, bit 2 note pages).
struct cPdfExportChoices {
  bool allPages = false;
  bool grid = false;
  bool notePages = false;
  std::string author, title, subject;
};
cPdfExportChoices ReadPdfExportChoices();
void WritePdfExportChoices(const cPdfExportChoices &choices);

// The pages to print: with all pages chosen every 2D page of the main window in tab order and,
// when asked, every note page; otherwise `page` alone.
std::vector<cPageWinBase *> PdfPages(cPageMainWindow *main, cPageWinBase &page, const cPdfExportChoices &choices);

// Prints the chosen pages into one device of `source`: the document information first when the
// device is valid, then each page's PrintTo, then Close. False when the source gave no device.
bool WritePagesPdf(cPageWinBase &page, cPdfDeviceSource &source, const cPdfExportChoices &choices);

// The command: the choices edited in the generated dialog (Cancel ends it) and written back, then
// the pages printed through the plug-in (PrintThroughPdfPlugin).
void ExportPagesPdf(cPageWinBase &page);

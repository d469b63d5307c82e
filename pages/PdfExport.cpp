/*
 * Sends pages to a PDF through a drawing device taken from a shared library. An export reads the
 * stored choices, lets the user edit them, stores them again and passes a callback to the wrapper
 * that owns the plug-in. The callback opens the device, sends the document information and prints
 * the pages; afterwards the wrapper judges the run by the file on disk. The device has to be
 * closed while the library is still loaded, so the closing happens inside the callback.
 */
#include "PdfExport.h"

#include "DialogInput.h"
#include "MessageBoxes.h"
#include "Paths.h"
#include "PageMainWindow.h"
#include "cDC.h"
#include "cPageWinBase.h"
#include "cRegistry.h"

#include <cstdint>
#include <memory>

namespace {
constexpr const char *kPluginFile = "Vectrel.so";
using cGetDevice = cDC *(*)();
} // namespace

// ---------------------------------------------------------------------------------------------
// The plug-in.

cDC *cPdfPlugin::OpenDevice()
{
  // The library stays open in the object, so a second call only looks up the symbol again.
  if (!library.IsOpen() && !library.Open(folder / kPluginFile))
    return nullptr;
  auto get = reinterpret_cast<cGetDevice>(library.Symbol("Get_cDC"));
  return get ? get() : nullptr;
}

std::filesystem::path PdfPluginFile() { return PluginFolder() / kPluginFile; }

bool PdfPluginInstalled()
{
  // The error_code overload turns a failing file query into a plain no instead of an exception.
  std::error_code error;
  return std::filesystem::is_regular_file(PdfPluginFile(), error);
}

std::filesystem::path PdfOutputFile() { return mdlt::UserDataDir() / "2D2PDF.PDF"; }

bool PrintThroughPdfPlugin(const std::function<bool(cPdfDeviceSource &)> &print)
{
  const std::filesystem::path output = PdfOutputFile();
  std::error_code error;
  // Without this, a file left by an earlier run would pass the size test below.
  std::filesystem::remove(output, error);
  bool opened = false;
  {
    cPdfPlugin plugin(PluginFolder());
    opened = print(plugin); // the device is closed before the library
  }
  if (!opened) {
    myErrorMsg("The PDF device cannot be loaded: %s is missing or has no Get_cDC.", PdfPluginFile().c_str());
    return false;
  }
  if (!std::filesystem::is_regular_file(output, error) || std::filesystem::file_size(output, error) == 0) {
    myErrorMsg("The PDF device wrote no file %s.", output.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Choices.

cPdfExportChoices ReadPdfExportChoices()
{
  cPdfExportChoices choices;
  RegReadString("pdf_author", choices.author, 256);
  RegReadString("pdf_title", choices.title, 256);
  RegReadString("pdf_subject", choices.subject, 512);
  // Starts at zero so that a read that stores nothing leaves all three flags off. A stored 5, for
  // instance, means all pages with note pages and no grid.
  uint32_t method = 0;
  RegReadBinary("export_pdf_method", &method, sizeof method);
  choices.allPages = (method & 1) != 0;
  choices.grid = (method & 2) != 0;
  choices.notePages = (method & 4) != 0;
  return choices;
}

void WritePdfExportChoices(const cPdfExportChoices &choices)
{
  const uint32_t method = (choices.allPages ? 1u : 0u) | (choices.grid ? 2u : 0u) | (choices.notePages ? 4u : 0u);
  RegWriteBinary("export_pdf_method", &method, sizeof method);
  RegWriteString("pdf_author", choices.author);
  RegWriteString("pdf_title", choices.title);
  RegWriteString("pdf_subject", choices.subject);
}

// ---------------------------------------------------------------------------------------------
// Output.

std::vector<cPageWinBase *> PdfPages(cPageMainWindow *main, cPageWinBase &page, const cPdfExportChoices &choices)
{
  if (!choices.allPages || !main)
    return {&page};
  std::vector<cPageWinBase *> pages;
  for (int i = 0; i < main->PageCount(); ++i) {
    // Pages of the program all derive from the page window base; others cannot print.
    auto *candidate = dynamic_cast<cPageWinBase *>(main->PageAt(i));
    if (!candidate)
      continue;
    const int kind = candidate->GetKind();
    if (kind == kPageKind2D || (choices.notePages && kind == kPageKindNote))
      pages.push_back(candidate);
  }
  return pages;
}

bool WritePagesPdf(cPageWinBase &page, cPdfDeviceSource &source, const cPdfExportChoices &choices)
{
  cDC *raw = source.OpenDevice();
  if (!raw)
    return false;
  // The last owner closes the device, which finishes the file.
  const std::shared_ptr<cDC> device(raw, [](cDC *d) { d->Close(); });
  if (device->IsValid() == 1) {
    // data() of a const string yields a const pointer; the local copies give Command writable
    // text.
    std::string author = choices.author, title = choices.title, subject = choices.subject;
    device->Command("info_author", author.data());
    device->Command("info_title", title.data());
    device->Command("info_subject", subject.data());
  }
  for (cPageWinBase *printed : PdfPages(PageMainWindow(), page, choices))
    printed->PrintTo(device.get(), choices.grid);
  return true;
}

void ExportPagesPdf(cPageWinBase &page)
{
  cPdfExportChoices choices = ReadPdfExportChoices();
  // The pointers follow the fields of the format string, where the note pages stand before the
  // grid, unlike in the struct.
  if (!DialogInput(nullptr, kCmdExportPdf, "Export PDF",
                   "Exporter &toutes les pages %b; Inclure les pages de &NOTES %b; Dessiner une &grille %b;"
                   "Auteur %64s; Titre %64s; Sujet %256s;",
                   &choices.allPages, &choices.notePages, &choices.grid, &choices.author, &choices.title,
                   &choices.subject))
    return;
  // Stored before printing, so the choices survive a print that fails.
  WritePdfExportChoices(choices);
  PrintThroughPdfPlugin([&](cPdfDeviceSource &source) { return WritePagesPdf(page, source, choices); });
}

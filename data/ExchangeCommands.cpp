/*
 * Runs the 3D view's import and export commands. An import goes from the file dialog to a path,
 * from the path's name to a cImportReader value, and from that value to a new element, or null
 * when nothing came in. Choosing and reading meet only in that value, so either half also works
 * without the file dialog. The message boxes are raised where the reading is dispatched, after a
 * reader has handed back its reason as text.
 */
#include "ExchangeCommands.h"

#include "DialogInput.h"
#include "DxfImport.h"
#include "FileAccess.h"
#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "MeshgateImport.h"
#include "MessageBoxes.h"
#include "ModelExchange.h"
#include "ObjImport.h"
#include "PageMainWindow.h"
#include "View3DExchange.h"
#include "WinMenu.h"
#include "cAtomList.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// Only `name` is raised to upper case, so `part` must be given in upper case or it never matches.
bool HoldsNoCase(const std::string &name, const char *part)
{
  std::string upper = name;
  // The lambda takes unsigned char because toupper is undefined for negative values, which bytes
  // above 127 would be where char is signed.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return upper.find(part) != std::string::npos;
}

class cModelExchangeCommands : public cView3DExchange {
public:
  cAtom *ImportFile(HWND owner) override
  {
    cDlgChooseIMPORT dialog;
    cPageMainWindow *main = PageMainWindow();
    if (HWND mainWindow = main ? main->MainWindow() : nullptr)
      dialog.title = MenuDialogTitle(GetMenu(mainWindow), kImportCommand3D, " / ");
    if (!dialog.DoOpen(owner))
      return nullptr;
    // Saved before the reader is chosen, so the folder is remembered even when the DXF form is
    // cancelled or the read fails.
    dialog.SaveLastDir();
    return ImportWithReader(dialog.path, ImportReaderOf(dialog.path, AskDxfReader, owner));
  }
  bool ExportElements(HWND owner, cAtom *elements) override { return ExportWithDialog(owner, elements); }
};

} // namespace

cImportReader ImportReaderOf(const std::string &name, cImportReader (*askDxf)(HWND), HWND owner)
{
  // Tested before OBJ: "part.obj.dxf" and "part.dxf.obj" both bring up the DXF question.
  if (name.size() >= 4 && HoldsNoCase(name, ".DXF"))
    return askDxf(owner);
  if (name.size() >= 4 && HoldsNoCase(name, ".OBJ"))
    return cImportReader::Obj;
  return cImportReader::ModelLibrary;
}

cImportReader AskDxfReader(HWND owner)
{
  // `three` starts true as the preset, so it is tested last and cannot hide a choice of `one` or
  // `two`.
  bool cancel = false, one = false, two = false, three = true;
  if (!DialogInput(owner, 40284, "Import DXF", "Cancel %B; Import 1 %B; Import 2 %B; Import 3 %B", &cancel, &one,
                   &two, &three))
    return cImportReader::Cancel;
  if (one)
    return cImportReader::ModelLibrary;
  if (two)
    return cImportReader::Meshgate;
  if (three)
    return cImportReader::Dxf;
  return cImportReader::Cancel;
}

cAtom *ImportWithReader(const std::string &path, cImportReader reader)
{
  switch (reader) {
  case cImportReader::Cancel: return nullptr;
  case cImportReader::ModelLibrary: {
    std::string error;
    cAtom *element = ImportModelFile(path, &error);
    if (!element)
      myErrorMsg("%s", error.c_str()); // the command's one box: the reader only says why
    return element;
  }
  case cImportReader::Meshgate: return ImportMeshgateFile(path);
  case cImportReader::Obj: {
    cAtom *element = ImportWavefrontObj(path, 0);
    if (!element) // the reader only answers nothing: the command says why
      myErrorMsg("Nothing was imported from %s: %s", path.c_str(),
                 mdlt::StatFile(path) ? "it holds no face that could be read." : "it cannot be opened or is not a regular file.");
    return element;
  }
  case cImportReader::Dxf: {
    auto group = std::make_unique<cAtomList>();
    std::string report;
    std::string error;
    bool read = false;
    {
      // The reader fills the group through a bare pointer while the unique_ptr keeps ownership.
      // Report and error are copied out because the reader ends with this block.
      DxfFileIn3D reader3D(group.get(), path);
      report = reader3D.Report();
      read = reader3D.succeeded;
      error = reader3D.error;
    }
    // The command's one box: why the file could not be read (what came before a failure is kept),
    // or what a read left out.
    if (!read)
      myErrorMsg("%s", error.c_str());
    // A failed read that had already delivered elements shows its error above and still returns
    // them; an empty group is freed here by the unique_ptr.
    if (!group->First()) {
      if (read)
        myErrorMsg("Nothing was imported from %s: %s", path.c_str(),
                   report.empty() ? "it holds no LINE, POLYLINE, LWPOLYLINE, 3DFACE or INSERT." : report.c_str());
      return nullptr;
    }
    if (read && !report.empty())
      myNotaMsg("DXF import:\n%s", report.c_str()); // a box holds 255 bytes: no path before what matters
    return group.release();
  }
  }
  return nullptr;
}

cView3DExchange &ModelExchangeCommands()
{
  static cModelExchangeCommands commands;
  return commands;
}

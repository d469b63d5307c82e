// The 3D view's import and export commands above the pages: the dialogs and the reader a file
// name calls for.
#pragma once

#include "cWin.h"

#include <string>

class cAtom;
class cView3DExchange;

// The readers of the import command.
enum class cImportReader {
  Cancel,
  ModelLibrary, // "Import 1", and every file that is neither DXF nor OBJ
  Meshgate,     // "Import 2"
  Dxf,          // "Import 3", the preset choice for DXF files
  Obj,          // a name holding ".OBJ"
};

// The reader of a name: ".DXF" anywhere (any case) asks `askDxf` (the "Import DXF" form); else
// ".OBJ" anywhere the OBJ reader; else the model library. Names shorter than 4 characters skip
// both tests.
cImportReader ImportReaderOf(const std::string &name, cImportReader (*askDxf)(HWND), HWND owner);
// The "Import DXF" form: Cancel, Import 1, Import 2, Import 3 (preset).
cImportReader AskDxfReader(HWND owner);
// Reads the file with the reader: a new element or null. The DXF reader's group is kept only when
// it received elements.
cAtom *ImportWithReader(const std::string &path, cImportReader reader);

// The commands the 3D views reach (installed by the studio's start).
cView3DExchange &ModelExchangeCommands();

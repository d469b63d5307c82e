// The model formats the file dialogs offer: the import filter and the export formats, as the
// model-exchange library lists them. Installed into the shell's file dialogs at start-up.
#pragma once

#include <string>
#include <utility>
#include <vector>

// An importer of the library: its name and its file extensions, blank-separated ("3ds prj").
struct cModelImporter {
  std::string name;
  std::string extensions;
};

// The import filter in the system's form: "Others... (*.*)" first, then one entry
// "<name> (.<ext>)" / "*.<ext>" for every extension of every importer, the entries in ascending
// byte order, each text ended by a NUL and the whole by two more.
std::string ImportFilterOf(const std::vector<cModelImporter> &importers);

// The library's importers, in its order.
std::vector<cModelImporter> LibraryModelImporters();
// The import filter of the library's importers.
std::string BuildImportFilter();
// The library's export formats (description, file extension), in its order.
std::vector<std::pair<std::string, std::string>> LibraryModelExportFormats();

// Installs the import filter and the export formats into the file dialogs.
void InstallModelFormatLists();

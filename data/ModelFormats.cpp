// The model-exchange library's formats for the file dialogs.
#include "ModelFormats.h"

#include "FileDialogs.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>

#include <algorithm>
#include <sstream>

// An importer with no extensions adds no entry. One named "X" with "3ds prj" adds "X
// (.3ds)|*.3ds|" and "X (.prj)|*.prj|".
std::string ImportFilterOf(const std::vector<cModelImporter> &importers)
{
  std::vector<std::string> entries;
  for (const cModelImporter &importer : importers) {
    std::istringstream words(importer.extensions);
    std::string extension;
    while (words >> extension)
      entries.push_back(importer.name + " (." + extension + ")|*." + extension + "|");
  }
  std::sort(entries.begin(), entries.end());
  // Added after the sort, so the catch-all stays first whatever the importers are called.
  std::string filter = "Others... (*.*)|*.*|";
  for (const std::string &entry : entries)
    filter += entry;
  filter += "|||";
  // The bars stand in for NULs until here because appending a literal stops at its first NUL. The
  // result holds embedded NULs, so its length must come from size(), not strlen.
  std::replace(filter.begin(), filter.end(), '|', '\0');
  return filter;
}

std::vector<cModelImporter> LibraryModelImporters()
{
  std::vector<cModelImporter> importers;
  Assimp::Importer library;
  // Building a std::string from a null pointer is undefined, so null texts become empty ones.
  for (size_t i = 0; i < library.GetImporterCount(); ++i)
    if (const aiImporterDesc *info = library.GetImporterInfo(i))
      importers.push_back({info->mName ? info->mName : "", info->mFileExtensions ? info->mFileExtensions : ""});
  return importers;
}

std::string BuildImportFilter() { return ImportFilterOf(LibraryModelImporters()); }

std::vector<std::pair<std::string, std::string>> LibraryModelExportFormats()
{
  std::vector<std::pair<std::string, std::string>> formats;
  Assimp::Exporter library;
  // A format with null texts still takes its place in the list, as empty strings.
  for (size_t i = 0; i < library.GetExportFormatCount(); ++i)
    if (const aiExportFormatDesc *format = library.GetExportFormatDescription(i))
      formats.emplace_back(format->description ? format->description : "",
                           format->fileExtension ? format->fileExtension : "");
  return formats;
}

// Passes the functions, not their results, so no Importer or Exporter is built here.
void InstallModelFormatLists()
{
  SetImportFilterBuilder(BuildImportFilter);
  SetExportFormatLister(LibraryModelExportFormats);
}

// The dialogs the graphic pages' commands ask for, as far as they exist: the search input box and
// the yes/no questions. The object list, name and library dialogs are not built yet; until they
// are, those calls answer as a cancelled dialog and the commands change nothing.
#pragma once

#include "GraphPageDialogs.h"

#include <functional>

class cStudioGraphPageDialogs : public cGraphPageDialogs {
public:
  bool ObjectList(cGraphPage &page) override;
  bool ObjectName(HWND owner, std::string &name, uint32_t &classWord) override;
  void Libraries(HWND owner, bool is3D) override;
  void ManageLibraries(HWND owner, bool is3D) override;
  void DeleteArchive(HWND owner, bool is3D) override;
  bool SaveArchive(HWND owner, cAtom &copy, bool is3D, float scale, std::string &library) override;
  // The single-value input box (144) with `title` as title and label, typed in upper case.
  std::optional<std::string> InputText(HWND owner, const std::string &title, const std::string &initial) override;
  // The program's confirmation box with No preselected.
  bool AskYesNo(HWND owner, const std::string &text) override;
};

// The library browser's delete form that DeleteArchive runs (the library folder installs it at
// start-up; without one the command traces that it is not available). Answers the previous one.
using cDeleteArchiveRunner = std::function<void(HWND owner, bool is3D)>;
cDeleteArchiveRunner SetDeleteArchiveRunner(cDeleteArchiveRunner runner);

// Installs one process-wide cStudioGraphPageDialogs into the pages.
void InstallPageCommandDialogs();

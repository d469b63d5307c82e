// The dialogs that the graphic pages' commands run: the object list and name dialogs, the object
// library dialogs, the search input box and the yes/no questions. They live above the pages (or
// are not built yet), so the program installs them; without them each command finds its dialog
// cancelled and changes nothing.
#pragma once

#include "cWin.h" // the window vocabulary

#include <cstdint>
#include <optional>
#include <string>

class cAtom;
class cGraphPage;

class cGraphPageDialogs {
public:
  virtual ~cGraphPageDialogs() = default;
  // The object list of the page (dialog 143); true when it changed something.
  virtual bool ObjectList(cGraphPage &page) = 0;
  // The name dialog (188) over the first selected element's name and class word; true on OK with
  // the new values.
  virtual bool ObjectName(HWND owner, std::string &name, uint32_t &classWord) = 0;
  // The library list (175), the two-list library manager (148) and the deletion dialog (174) for
  // 3D or 2D libraries.
  virtual void Libraries(HWND owner, bool is3D) = 0;
  virtual void ManageLibraries(HWND owner, bool is3D) = 0;
  virtual void DeleteArchive(HWND owner, bool is3D) = 0;
  // The archive save dialog (173) over a copy of the element; it may rename the copy. `library`
  // gets the library chosen (empty: none). True only when the copy was stored: a cancelled dialog
  // or a failed write (its message shown) answers false, and the page records nothing.
  virtual bool SaveArchive(HWND owner, cAtom &copy, bool is3D, float scale, std::string &library) = 0;
  // The input box (144) with its title and label; nullopt on Cancel.
  virtual std::optional<std::string> InputText(HWND owner, const std::string &title, const std::string &initial) = 0;
  // A yes/no question with No preselected; true for Yes.
  virtual bool AskYesNo(HWND owner, const std::string &text) = 0;
};

// Installs the dialogs (null: none); answers the ones replaced.
cGraphPageDialogs *SetGraphPageDialogs(cGraphPageDialogs *dialogs);
cGraphPageDialogs *GraphPageDialogs();

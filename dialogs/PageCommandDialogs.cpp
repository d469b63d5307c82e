/*
 * Connects the pages' dialog requests to what answers them. The object list and name forms run
 * directly, library deletion goes through a runner that can be replaced at run time, the input box
 * and the question are shown from here, and the remaining library calls only trace a line.
 */
#include "PageCommandDialogs.h"

#include "MessageBoxes.h"
#include "ObjectDialogs.h"
#include "TraceOutput.h"
#include "cDlgInput.h"

namespace {

void NotBuilt(const char *what) { TracePrintf("%s: not available in this build\n", what); }

// The runner is a function-local static, so it is constructed on first use, even when that comes
// from another file's static initialisation.
cDeleteArchiveRunner &DeleteArchiveRunner()
{
  static cDeleteArchiveRunner runner;
  return runner;
}

} // namespace

bool cStudioGraphPageDialogs::ObjectList(cGraphPage &page) { return RunObjectListDialog(page); }

bool cStudioGraphPageDialogs::ObjectName(HWND owner, std::string &name, uint32_t &classWord)
{
  return RunObjectNameDialog(owner, name, classWord);
}

void cStudioGraphPageDialogs::Libraries(HWND, bool) { NotBuilt("Libraries"); }
void cStudioGraphPageDialogs::ManageLibraries(HWND, bool) { NotBuilt("Library manager"); }
void cStudioGraphPageDialogs::DeleteArchive(HWND owner, bool is3D)
{
  if (DeleteArchiveRunner())
    DeleteArchiveRunner()(owner, is3D);
  else
    NotBuilt("Library deletion");
}

cDeleteArchiveRunner SetDeleteArchiveRunner(cDeleteArchiveRunner runner)
{
  // The swap leaves the previous runner in the parameter, so the caller can put it back later.
  std::swap(DeleteArchiveRunner(), runner);
  return runner;
}

bool cStudioGraphPageDialogs::SaveArchive(HWND, cAtom &, bool, float, std::string &library)
{
  NotBuilt("Archive");
  library.clear();
  return false;
}

std::optional<std::string> cStudioGraphPageDialogs::InputText(HWND owner, const std::string &title,
                                                              const std::string &initial)
{
  cDlgInput dialog;
  dialog.owner = owner;
  dialog.mode = cDlgInput::kText | cDlgInput::kUpperCase;
  StrCopy255(dialog.value, initial.c_str());
  if (!dialog.DoModal(title.c_str(), title.c_str()))
    return std::nullopt;
  return dialog.value;
}

bool cStudioGraphPageDialogs::AskYesNo(HWND, const std::string &text) { return myConfirmMsgNo("%s", text.c_str()); }

void InstallPageCommandDialogs()
{
  // Static, so the address handed over stays valid after this function returns.
  static cStudioGraphPageDialogs dialogs;
  SetGraphPageDialogs(&dialogs);
}

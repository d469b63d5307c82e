#include "PageCommandDialogs.h"

#include "MessageBoxes.h"
#include "TraceOutput.h"
#include "cDlgInput.h"

namespace {

void NotBuilt(const char *what) { TracePrintf("%s: not available in this build\n", what); }

} // namespace

bool cStudioGraphPageDialogs::ObjectList(cGraphPage &)
{
  NotBuilt("Object list");
  return false;
}

bool cStudioGraphPageDialogs::ObjectName(HWND, std::string &, uint32_t &)
{
  NotBuilt("Object name");
  return false;
}

void cStudioGraphPageDialogs::Libraries(HWND, bool) { NotBuilt("Libraries"); }
void cStudioGraphPageDialogs::ManageLibraries(HWND, bool) { NotBuilt("Library manager"); }
void cStudioGraphPageDialogs::DeleteArchive(HWND, bool) { NotBuilt("Library deletion"); }

void cStudioGraphPageDialogs::SaveArchive(HWND, cAtom &, bool, float, std::string &library)
{
  NotBuilt("Archive");
  library.clear();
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
  static cStudioGraphPageDialogs dialogs;
  SetGraphPageDialogs(&dialogs);
}

// Driving a modal dialog from a test: a task that runs once the dialog shows (inside its modal
// loop), button presses as the dialog manager sends them, and the controls' state and input.
#pragma once

#include "WinCommCtrl.h"
#include "WinMessages.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mdlt::testing {

// Runs `drive` on the first visible dialog once the event loop turns (a modal dialog's loop).
inline void WhenDialogShows(std::function<void(mdlt::win::HWND)> drive)
{
  using namespace mdlt::win;
  RunLater([drive] {
    for (HWND h : GetTopLevelWindows())
      if (GetClassNameString(h) == "#32770" && IsWindowVisible(h)) {
        drive(h);
        return;
      }
    ADD_FAILURE() << "no dialog was shown";
  });
}

// A click on the dialog's button `id`.
inline void Press(mdlt::win::HWND dialog, int id)
{
  using namespace mdlt::win;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Whether the dialog's check box or radio button `id` is checked.
inline bool Checked(mdlt::win::HWND dialog, int id)
{
  return mdlt::win::IsDlgButtonChecked(dialog, id) == mdlt::win::BST_CHECKED;
}

// Whether the dialog's control `id` is enabled.
inline bool Enabled(mdlt::win::HWND dialog, int id)
{
  return mdlt::win::IsWindowEnabled(mdlt::win::GetDlgItem(dialog, id));
}

// A click on the control `id` as the user makes it (BM_CLICK).
inline void Click(mdlt::win::HWND dialog, int id)
{
  using namespace mdlt::win;
  SendMessage(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Typing `text` over the whole of the edit field `id`.
inline void Type(mdlt::win::HWND dialog, int id, const char *text)
{
  using namespace mdlt::win;
  SendDlgItemMessage(dialog, id, EM_SETSEL, 0, -1);
  SendDlgItemMessage(dialog, id, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
}

// The text of the dialog's control `id`.
inline std::string Text(mdlt::win::HWND dialog, int id)
{
  return mdlt::win::GetDlgItemTextString(dialog, id);
}

} // namespace mdlt::testing

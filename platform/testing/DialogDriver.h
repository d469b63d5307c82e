// Driving a modal dialog from a test: a task that runs once the dialog shows (inside its modal
// loop) and button presses as the dialog manager sends them.
#pragma once

#include "WinCommCtrl.h"
#include "WinMessages.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <functional>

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

} // namespace mdlt::testing

// Waiting on work done elsewhere (a worker thread, a child process) while the studio keeps
// painting, with a progress box that offers to cancel.
#pragma once

#include <functional>
#include <string>

// Turns the event loop until `done` answers true (asked every 10 ms); once the wait has lasted
// `showAfterMs`, a modal progress box with `label` and Cancel (Escape) shows over the main window.
// True when `done` came, false when the user cancelled first (the caller then stops the work).
// Without an application object it only polls.
bool WaitWithProgress(const std::string &label, const std::function<bool()> &done, int showAfterMs = 400);
// The label of the innermost wait that runs (empty when none): the studio is inside a command while
// it waits, and answers the requests that come meanwhile that it is busy.
std::string RunningProgressWait();

// The stoppable task dialog: a bare title bar shown while a renderer works on a worker thread.
// The worker rewrites its title with its progress and ends it with its end notice; the user
// closing it asks the worker to stop.
//
// The protocol: the caller clears its stop flag, raises its busy flag and starts the worker, then
// runs RunStoppableTaskDialog; the worker lowers the busy flag when it ends and then calls
// NotifyStoppableTaskEnd. The caller sets its stop flag to the negation of the answer and waits
// for the busy flag to drop before it touches the work's result.
#pragma once

#include "cDlg.h"

#include <atomic>
#include <cstdint>
#include <string>

#define MDLT_TASK_PRINTF(f, a) __attribute__((format(printf, f, a)))

inline constexpr int kStoppableTaskTemplate = 307;
inline constexpr int kStoppableTaskEndId = 6; // WM_COMMAND id of the worker's end notice

class cStoppableTaskDlg : public cDlg {
public:
  // `busy` (may be null): the worker's busy flag; a worker that has already ended when the dialog
  // opens (it found no window to notify) ends the dialog at once as finished.
  cStoppableTaskDlg(std::string title, const std::atomic<uint8_t> *busy) : title(std::move(title)), busy(busy) {}
  ~cStoppableTaskDlg() override = default;
  const char *GetClassName() override { return "cStoppableTaskDlg"; }
  // 6: the end notice (ends with 1); 1, 2 and 8: the user stops (ends with 2).
  bool OnCommand(int id, int code, HWND control) override;
  bool OnInitDialog(HWND focus) override;

private:
  std::string title;
  const std::atomic<uint8_t> *busy;
};

// The open dialog's window, null when none is open. Written by the user-interface thread only.
extern std::atomic<HWND> CurrentTaskWindow;

// Runs template 307 modally over the main window with the title "Rendering..." (wait cursor
// meanwhile). True when the worker's end notice closed it, false when the user did.
bool RunStoppableTaskDialog(const std::atomic<uint8_t> *busy = nullptr);

// From any thread: sets the open dialog's title (cut at 255 bytes); nothing when none is open.
void StoppableTaskPrintf(const char *format, ...) MDLT_TASK_PRINTF(1, 2);

// From the worker, after it lowered its busy flag: the end notice to the open dialog, if any.
void NotifyStoppableTaskEnd();

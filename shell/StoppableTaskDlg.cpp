/*
 * Shows a modal dialog that a worker thread can retitle and end. CurrentTaskWindow links the two:
 * OnInitDialog publishes the window, RunStoppableTaskDialog clears it once the dialog has closed,
 * and the worker's two functions send their messages to it or do nothing while it is null.
 */
#include "StoppableTaskDlg.h"

#include "MessageBoxes.h"
#include "Utf8Text.h"
#include "WinCrossThread.h"

#include <cstdarg>
#include <cstdio>


std::atomic<HWND> CurrentTaskWindow{nullptr};

bool cStoppableTaskDlg::OnCommand(int id, int, HWND)
{
  switch (id) {
  case kStoppableTaskEndId: OnOK(); return true;
  // Ids 1 and 2 are what Enter and Escape send in a dialog, so both keys stop the task.
  case 1:
  case 2:
  case 8: OnCancel(); return true;
  default: return false;
  }
}

bool cStoppableTaskDlg::OnInitDialog(HWND)
{
  if (!title.empty())
    mdlt::win::SetWindowText(hWnd, title.c_str());
  // Published before the busy flag is looked at: a worker ending from now on finds the window.
  CurrentTaskWindow = hWnd;
  CenterOnParent(this);
  mdlt::win::SetFocus(hWnd);
  if (busy && !busy->load())
    EndDialog(1); // the worker ended before there was a window to tell
  return true;
}

bool RunStoppableTaskDialog(const std::atomic<uint8_t> *busy)
{
  cWaitCursor wait;
  bool finished;
  {
    cStoppableTaskDlg dialog("Rendering...", busy);
    finished = dialog.DoModal(kStoppableTaskTemplate, nullptr) == 1;
  }
  CurrentTaskWindow = nullptr;
  return finished;
}

void StoppableTaskPrintf(const char *format, ...)
{
  const HWND window = CurrentTaskWindow.load();
  if (!window)
    return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf ends the buffer with a zero byte even when the output was too long for it, so the
  // cut starts from a complete string.
  const std::string text = mdlt::Utf8Cut(buffer, 255);
  mdlt::win::SendMessageAcross(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void NotifyStoppableTaskEnd()
{
  if (const HWND window = CurrentTaskWindow.load())
    mdlt::win::SendMessageAcross(window, WM_COMMAND, kStoppableTaskEndId, 0);
}

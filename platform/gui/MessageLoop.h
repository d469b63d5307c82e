// The message loop of the program on Qt's event loop: the current modeless dialog and the
// accelerator table of the main window.
#pragma once

#include "WinWindow.h"

namespace mdlt::win {

struct cMessageLoopState {
  HWND mainWindow = nullptr;            // the application's main window
  HWND currentModelessDialog = nullptr; // keyboard navigation happens in it (Qt's own)
  HACCEL accelerators = nullptr;        // used only while the main window is the active window
};

// The one state the loop reads; the application object fills it.
cMessageLoopState &MessageLoopState();

// Runs the event loop until PostQuitMessage; answers its exit code. Key presses that match the
// accelerator table while the main window is active become WM_COMMAND (high word 1) sent to it.
int RunMessageLoop();

// The accelerator step for one key press; true when it was taken.
bool TranslateAcceleratorKey(int virtualKey, bool shift, bool control, bool alt);

// The accelerator step for a posted message, as a message loop runs it on each message it takes
// from the queue: a keyboard message (key down, character, and their system forms) posted to any
// window is offered to the main window's table while the main window is active; true when it
// was taken (the message is then not delivered).
bool TranslateAcceleratorMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam);

// Removes the pending mouse input (buttons, moves, wheel), as PeekMessage does for the range
// WM_MOUSEFIRST to WM_MOUSELAST; everything else stays queued in its order (see PollEscapeKey).
// Answers how many mouse events were removed.
int RemovePendingMouseInput();

} // namespace mdlt::win

// Messages sent from a worker thread to a window of the user-interface thread.
//
// On Windows, SendMessage from another thread queues the message to the window's thread and the
// sender waits until the window procedure has answered. The layer's SendMessage runs the
// procedure at once on the calling thread; a worker uses SendMessageAcross instead.
#pragma once

#include "WinWindow.h"

#include <functional>

namespace mdlt::win {

// Sends the message so that the window procedure runs on the user-interface thread while the
// calling thread waits for its answer. Called on the user-interface thread it is SendMessage.
// Answers false at once (nothing delivered) when the window is gone or being destroyed, and
// false when the window goes while the message waits in the queue; *result gets the answer.
bool SendMessageAcross(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result = nullptr);

// Queues `task` to the user-interface thread from any thread (it runs when that thread returns
// to its event loop), in the queue of RunLater and the posted messages: in their order, and held
// while the program polls its input. False when there is no application object to run it.
bool PostAcross(std::function<void()> task);

// True on the user-interface thread (the application object's thread).
bool OnUiThread();

namespace detail {
// Called by the window records: a handle now lives / is going (pending sends to it fail).
void NoteWindowLive(HWND);
void NoteWindowGoing(HWND);
// Sends to the window that wait for their answer (for tests that must act while one waits).
size_t WaitingSends(HWND);
} // namespace detail

} // namespace mdlt::win

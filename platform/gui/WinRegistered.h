// Numbers registered by name (window messages and clipboard formats) and the clipboard's
// listeners.
#pragma once

#include "WinMessages.h"

namespace mdlt::win {

// RegisterWindowMessage and RegisterClipboardFormat share one process-wide table, as the system's
// atom table: the same name, compared without regard to ASCII case, always answers the same
// number, taken in order from 0xC000 to 0xFFFF. A null or empty name, one over 255 bytes, or a
// full table answers 0.
UINT RegisterWindowMessage(const char *name);
UINT RegisterClipboardFormat(const char *name);
// The name a number was registered with (as first given): copies at most count - 1 bytes (always
// terminated) and answers the length copied; 0 for a number nobody registered.
int GetClipboardFormatName(UINT format, char *buffer, int count);

// A listening window is posted WM_CLIPBOARDUPDATE after every change of the desktop's clipboard
// (its own changes included), until it stops listening or goes. Adding a listener twice keeps one;
// false for a dead handle. Removing answers false when the window was not listening.
bool AddClipboardFormatListener(HWND);
bool RemoveClipboardFormatListener(HWND);

} // namespace mdlt::win

// Mouse capture and the character messages of the key stroke being delivered.
#include "WinCommCtrl.h"
#include "WinInternal.h"
#include "WinWindow.h"

#include <deque>

namespace mdlt::win {

namespace {

HWND captureHolder = nullptr;

// The characters of the key stroke whose key-down message is being handled.
struct cPendingStroke {
  HWND window = nullptr;
  LPARAM flags = 0;
  std::deque<WPARAM> characters;
};
cPendingStroke *pendingStroke = nullptr; // null outside a key stroke (strokes do not nest)

} // namespace

HWND SetCapture(HWND window)
{
  HWND previous = GetCapture();
  captureHolder = IsWindow(window) ? window : nullptr;
  return previous;
}

HWND GetCapture()
{
  if (captureHolder && !IsWindow(captureHolder))
    captureHolder = nullptr;
  return captureHolder;
}

bool ReleaseCapture()
{
  captureHolder = nullptr;
  return true;
}

bool PeekMessage(MSG *message, HWND window, UINT first, UINT last, UINT remove)
{
  cPendingStroke *stroke = pendingStroke;
  if (!stroke || stroke->characters.empty() || (window && window != stroke->window))
    return false;
  if (!(first == 0 && last == 0) && (WM_CHAR < first || WM_CHAR > last))
    return false;
  if (message) {
    message->hwnd = stroke->window;
    message->message = WM_CHAR;
    message->wParam = stroke->characters.front();
    message->lParam = stroke->flags;
  }
  if (remove & PM_REMOVE)
    stroke->characters.pop_front();
  return true;
}

namespace detail {

void DeliverKeyStroke(HWND window, UINT keyMessage, WPARAM virtualKey, LPARAM flags,
                      const std::vector<char32_t> &characters)
{
  cPendingStroke stroke;
  stroke.window = window;
  stroke.flags = flags;
  for (char32_t c : characters)
    stroke.characters.push_back(static_cast<WPARAM>(c));
  cPendingStroke *outer = pendingStroke;
  pendingStroke = &stroke;
  if (virtualKey)
    SendMessage(window, keyMessage, virtualKey, flags);
  pendingStroke = outer;
  for (WPARAM c : stroke.characters)
    if (IsWindow(window))
      SendMessage(window, WM_CHAR, c, flags);
}

} // namespace detail

} // namespace mdlt::win

// The renderer's message box: a dialog built for its text, with the buttons of a comma-separated
// list ("Yes,No": ids 1, 2, ...; an empty list leaves one OK), placed on the main window's
// top-left corner.
#pragma once

#include "WinWindow.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxTaskButtons = 6;
inline constexpr size_t kMaxTaskButtonList = 36;
inline constexpr size_t kMaxTaskContent = 2047;

// The first `most` pieces of a text split at commas, empty pieces skipped (the button list here,
// the status line of the window).
std::vector<std::string> CommaPieces(std::string_view text, size_t most);
// The button texts of a list: cut to 36 characters, at most 6 pieces, empty pieces skipped; an
// empty list gives {"OK"}.
std::vector<std::string> TaskButtons(std::string_view list);
// The dialog's template: the content (cut to 2047 characters, shown as it stands: '&' is no
// mnemonic), then the buttons right-aligned under it, the first the default one.
std::vector<uint16_t> TaskMessageBoxTemplate(std::string_view buttons, const std::string &title, std::string_view content);
// Shows the box modally, owned by `owner`; answers the id of the button pressed. Escape and the
// close button are the dialog manager's Cancel, id 2: the second button ("No") when there is one,
// else the only button.
int TaskMessageBox(mdlt::win::HWND owner, std::string_view buttons, const std::string &title, std::string_view content);

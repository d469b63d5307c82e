/*
 * Builds a modal message box in memory and turns the way it is closed into a button number.
 * TaskMessageBox has the template words built, then runs the dialog on them with a cTaskBox from
 * its own stack frame, which the callback reads until the dialog ends. The template and the box
 * both take their buttons from TaskButtons, so the ids written into the dialog and the range the
 * callback accepts agree.
 */
#include "TaskMessageBox.h"

#include "DialogTemplate.h"
#include "WinMessages.h"

#include <algorithm>

using namespace mdlt::win;

namespace {

constexpr int16_t kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kLineHeight = 9;

// Ids run from 1 without gaps, so lastButton is both the button count and the highest id.
struct cTaskBox {
  HWND owner;
  int lastButton;
};

LRESULT TaskDialogCallback(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_INITDIALOG: {
    const auto *box = reinterpret_cast<const cTaskBox *>(lParam);
    // Later messages do not carry this pointer, so it is kept in the dialog for WM_COMMAND.
    SetWindowLongPtr(dialog, DWLP_USER, lParam);
    RECT r;
    if (box && box->owner && GetWindowRect(box->owner, &r))
      SetWindowPos(dialog, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return 1;
  }
  case WM_COMMAND: {
    const auto *box = reinterpret_cast<const cTaskBox *>(GetWindowLongPtr(dialog, DWLP_USER));
    const int id = LOWORD(wParam);
    // The dialog manager's Cancel (Escape, the close button) is button 2 when there is one; with
    // one button it is that button.
    const bool cancel = id == IDCANCEL && !GetDlgItem(dialog, IDCANCEL);
    if (box && (cancel || (id >= 1 && id <= box->lastButton))) {
      EndDialog(dialog, cancel ? box->lastButton : id);
      return 1;
    }
    return 0;
  }
  default:
    return 0;
  }
}

} // namespace

std::vector<std::string> CommaPieces(std::string_view text, size_t most)
{
  std::vector<std::string> pieces;
  size_t start = 0;
  // The limit counts kept pieces only: "a,,b" with a limit of 2 still gives "a" and "b". A last
  // piece sets start to size + 1, which ends the loop.
  while (start <= text.size() && pieces.size() < most) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos)
      end = text.size();
    if (end > start)
      pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> TaskButtons(std::string_view list)
{
  std::vector<std::string> buttons = CommaPieces(list.substr(0, kMaxTaskButtonList), kMaxTaskButtons);
  if (buttons.empty())
    buttons.emplace_back("OK");
  return buttons;
}

std::vector<uint16_t> TaskMessageBoxTemplate(std::string_view buttonList, const std::string &title,
                                             std::string_view content)
{
  const std::string text(content.substr(0, kMaxTaskContent));
  // Sized to the content: its longest line and its line count, in dialog units (4 a character).
  int lines = 1, longest = 0, run = 0;
  for (char c : text) {
    if (c == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  const std::vector<std::string> buttons = TaskButtons(buttonList);
  const int n = int(buttons.size());
  const int buttonsWidth = n * kButtonWidth + (n - 1) * 4;
  // Two buttons take 2 * 50 + 4 = 104 units; with a longest line of 30 characters (120) the width
  // rises to the minimum of 160.
  const int width = std::clamp(std::max(longest * 4, buttonsWidth), 160, 400);
  const int textHeight = std::clamp(lines * kLineHeight, int(kLineHeight), 300);
  cDialogTemplateWriter w;
  w.Begin(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, title.c_str(), 0, 0, int16_t(width + 2 * kMargin),
          int16_t(textHeight + 3 * kMargin + kButtonHeight), 8, "MS Shell Dlg");
  w.AddItem(SS_LEFT | SS_NOPREFIX, 0, text.c_str(), 0x82, {}, kMargin, kMargin, int16_t(width), int16_t(textHeight),
            WORD(0xFFFF));
  // With width 160 and two buttons, x starts at 7 + 160 - 104 = 63, then 117, and the last button
  // ends at 167, the text's right edge.
  int x = kMargin + width - buttonsWidth;
  const int16_t y = int16_t(2 * kMargin + textHeight);
  for (int i = 0; i < n; ++i, x += kButtonWidth + 4)
    w.AddItem((i == 0 ? BS_DEFPUSHBUTTON : 0) | WS_TABSTOP, 0, buttons[size_t(i)].c_str(), 0x80, {}, int16_t(x), y,
              kButtonWidth, kButtonHeight, WORD(i + 1));
  return w.Words();
}

int TaskMessageBox(HWND owner, std::string_view buttons, const std::string &title, std::string_view content)
{
  const std::vector<uint16_t> words = TaskMessageBoxTemplate(buttons, title, content);
  cTaskBox box{owner, int(TaskButtons(buttons).size())};
  const intptr_t pressed =
      DialogBoxIndirectParam(words.data(), words.size(), owner, TaskDialogCallback, reinterpret_cast<LPARAM>(&box));
  // A dialog that could not be shown gives 0 or -1, which is answered as the last button: 2 for
  // "Yes,No".
  return pressed > 0 ? int(pressed) : box.lastButton;
}

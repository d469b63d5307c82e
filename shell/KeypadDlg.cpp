/*
 * Shows a floating keypad whose button ids are virtual-key codes, so a press can be passed on as
 * WM_KEYDOWN without a lookup. Toggle stores the function that names the receiving window and
 * creates the toolbar; OnInitDialog then arranges the keys, and OnCommand asks that function anew
 * at each press. Closing runs through WM_CLOSE to DestroyWindow and OnDestroy.
 */
#include "KeypadDlg.h"

#include "MenuUtils.h"

// The ids are also used in LayoutKeys and in the range test of OnCommand; a new key needs its
// place in both.
const ToolbarButtonEntry KeypadButtons[] = {
    {45, 1},  {36, 2},  {33, 3},  {46, 4},  {35, 5},  {34, 6},  {38, 7},  {37, 8},  {40, 9},  {39, 10},
    {144, 11}, {111, 12}, {106, 13}, {109, 14}, {103, 15}, {104, 16}, {105, 17}, {107, 18}, {100, 19}, {101, 20},
    {102, 21}, {97, 22}, {98, 23}, {99, 24}, {13, 25}, {96, 26}, {110, 27}, {0, 0},
};

cKeyboardDlg &Keypad()
{
  static cKeyboardDlg keypad;
  return keypad;
}

bool cKeyboardDlg::IsOpen() const { return hWnd && IsWindow(hWnd); }

bool cKeyboardDlg::Toggle(HWND parent, std::function<HWND()> activePage)
{
  if (IsOpen()) {
    SendMessage(hWnd, WM_CLOSE, 0, 0);
    return false;
  }
  target = std::move(activePage);
  Create(parent, kToolbarFloating | kToolbarKeepSize, kKeypadStrip, KeypadButtons);
  return IsOpen();
}

void cKeyboardDlg::Place(int id, int x, int y, bool doubleHeight, bool doubleWidth)
{
  const HWND key = GetDlgItem(hWnd, id);
  if (!key)
    return;
  RECT r{};
  GetWindowRect(key, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  // Cells are one pixel larger than a key, so a double key also covers the gap: height 20 gives
  // 41, the end of a second key placed at 21.
  if (doubleHeight)
    height = 2 * height + 1;
  if (doubleWidth)
    width = 2 * width + 1;
  MoveWindow(key, x + offsetX + 3, y + offsetY + 3, width, height, true);
}

// The Insert key must exist, as its size sets the grid: a is the column step, c the row step.
void cKeyboardDlg::LayoutKeys()
{
  RECT insert{};
  GetWindowRect(GetDlgItem(hWnd, 45), &insert);
  a = insert.right - insert.left + 1;
  c = insert.bottom - insert.top + 1;
  offsetX = offsetY = 0;
  Place(45, 0, 0), Place(36, a, 0), Place(33, 2 * a, 0);
  Place(46, 0, c), Place(35, a, c), Place(34, 2 * a, c);
  offsetY = 3 * c;
  Place(38, a, 0);
  Place(37, 0, c), Place(40, a, c), Place(39, 2 * a, c);
  // The numeric pad starts three and a half columns in, leaving half a key between the blocks.
  offsetX = 7 * a / 2, offsetY = 0;
  Place(144, 0, 0), Place(111, a, 0), Place(106, 2 * a, 0), Place(109, 3 * a, 0);
  offsetY = c;
  // Key 107 spans this row and the next, which therefore places only three keys.
  Place(103, 0, 0), Place(104, a, 0), Place(105, 2 * a, 0), Place(107, 3 * a, 0, true);
  offsetY = 2 * c;
  Place(100, 0, 0), Place(101, a, 0), Place(102, 2 * a, 0);
  offsetY = 3 * c;
  Place(97, 0, 0), Place(98, a, 0), Place(99, 2 * a, 0), Place(13, 3 * a, 0, true);
  offsetY = 4 * c;
  Place(96, 0, 0, false, true), Place(110, 2 * a, 0);
}

bool cKeyboardDlg::OnInitDialog(HWND focus)
{
  ReadKeyRepeat();
  offsetX = offsetY = 0;
  hParentFocus = hWnd; // the focus stays on the keypad after a key
  cMyToolBar::OnInitDialog(focus);
  LayoutKeys();
  // Disabled keys stay visible, but OnCommand swallows their presses.
  EnableButton(144, false);
  EnableButton(110, false);
  FitToControls(4, true);
  SaveRestoreWinRect(false, false);
  SetWindowText(hWnd, GetMenuCommandTextString(kKeypadCommand).c_str());
  return true;
}

bool cKeyboardDlg::OnCommand(int id, int, HWND)
{
  const HWND key = GetDlgItem(hWnd, id);
  if (key && (GetWindowLongPtr(key, GWLP_USERDATA) & kButtonDisabled))
    return true;
  // The navigation and numeric keys, and Enter.
  if ((id >= 33 && id <= 111) || id == 13)
    if (const HWND page = target ? target() : nullptr)
      SendMessage(page, WM_KEYDOWN, static_cast<WPARAM>(id), 0);
  return true;
}

bool cKeyboardDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_CLOSE) {
    DestroyWindow(hWnd);
    return true;
  }
  return cMyToolBar::OnMessage(message, wParam, lParam);
}

bool cKeyboardDlg::OnDestroy()
{
  // The window still exists while it is being destroyed, so its rectangle can still be read here.
  SaveRestoreWinRect(true, false);
  return cMyToolBar::OnDestroy();
}

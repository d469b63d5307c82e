// The on-screen keypad: a floating toolbar of 27 keys (navigation block and numeric pad) whose
// presses reach the active page's window as the physical keys would, repeating while held.
#pragma once

#include "cMyToolBar.h"

#include <functional>

inline constexpr int kKeypadCommand = 40337; // the main window's command, help id and title
inline constexpr int kKeypadStrip = 311; // the keys' pictures

// The keys: control id = virtual-key code, image index in the keypad strip.
extern const ToolbarButtonEntry KeypadButtons[];

class cKeyboardDlg : public cMyToolBar {
public:
  const char *GetClassName() override { return "DlgKeyPad"; }
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnDestroy() override;
  // The keypad keeps the focus itself (it is its own focus window).
  bool OnSetFocus(HWND) override { return false; }
  int GetHelpId() override { return kKeypadCommand; }
  bool OnInitDialog(HWND focus) override;

  // Closes the keypad when it is open (answers false); otherwise opens it over `parent` (answers
  // whether it is now open). `activePage` answers the window the keys go to (null: none).
  bool Toggle(HWND parent, std::function<HWND()> activePage);
  bool IsOpen() const;

  // Places the keys from the size of the Insert key (the layout the window opens with).
  void LayoutKeys();

private:
  void Place(int id, int x, int y, bool doubleHeight = false, bool doubleWidth = false);
  int offsetX = 0, offsetY = 0;
  int a = 0, c = 0;
  std::function<HWND()> target;
};

// The process-wide keypad.
cKeyboardDlg &Keypad();

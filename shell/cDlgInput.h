// cDlgInput: the modal box asking for one value (a text, a number or an integer).
#pragma once

#include "cDlg.h"

#include <string>

// Copies at most 255 bytes (cut on a character boundary) into `destination`; answers the count.
int StrCopy255(std::string &destination, const char *source);

class cDlgInput : public cDlg {
public:
  enum : int { kText = 0, kNumber = 1, kInteger = 2, kNothing = 3, kUpperCase = 4 };

  // True when the box ended with OK; the value fields then hold what was typed (the text as
  // typed, the number and the integer read from its start, no expression evaluated).
  bool DoModal(const char *prompt, const char *title);

  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int GetHelpId() override;
  void OnOK() override;
  bool OnInitDialog(HWND focus) override;

  HWND owner = nullptr; // null: the main window
  int mode = kText;     // bits 0-1 the kind, bit 2 upper-case text
  double number = 0.0;
  int32_t integer = 0;
  std::string value;    // at most 255 bytes
  std::string prompt;
  std::string title;
  std::string info;     // shown by the help button; empty: no help
};

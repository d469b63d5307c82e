// Anchored layout of a resizable dialog: each control names, by letters, which of its edges follow
// the dialog's right and bottom sides and which go to the dialog's centre lines. The sizer answers
// the letters of a control; one layout pass moves every anchored control in one batch.
#pragma once

#include "cDlg.h"

// The rule of one control: its rectangle `old` (dialog client coordinates) after the client area
// grew by dx, dy to clientWidth x clientHeight.
//   left   moves by dx unless "L"; with "L" and "[" it goes to half the client width;
//   right  moves by dx with "R"; else with "]" goes to half the client width; else stays;
//   top    moves by dy unless "T"; with "T" and "^" it goes to half the client height;
//   bottom moves by dy with "B"; else with "V" goes to half the client height; else stays.
// Letters count wherever they stand (case-sensitive); halves round toward zero. A rectangle whose
// edges cross (an unanchored control of a dialog grown past its width) keeps a width or height of 0.
RECT AnchoredRect(const RECT &old, const char *letters, int dx, int dy, int clientWidth, int clientHeight);

class cDlgCtrlSizer {
public:
  virtual ~cDlgCtrlSizer() = default;
  // The layout letters of a control (at most 15 characters, always NUL-terminated); false when the
  // control has none (it is then never moved).
  virtual bool GetAnchor(HWND control, char letters[16]) = 0;

  // Gives the sizer its dialog and takes the dialog's client rectangle as the last one.
  void Attach(cDlg *dialog);
  // One pass: the size change since the last pass, applied to the first 101 child windows in Z
  // order that have letters, and the size grip moved, all in one batch; the new client rectangle
  // becomes the last one. Nothing without a dialog.
  void Layout();

  cDlg *Dialog() const { return dialog; }
  const RECT &LastClient() const { return lastClient; }

protected:
  cDlg *dialog = nullptr;
  RECT lastClient{0, 0, 0, 0};
  int dx = 0, dy = 0;
};

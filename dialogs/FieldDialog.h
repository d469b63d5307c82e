// A dialog base for numeric fields: a field is read back only when the user changed it (the edit's
// modified flag: text the dialog sets leaves it clear), so an untouched number keeps the caller's
// exact value; a refused value focuses its field with a beep.
#pragma once

#include "cDlg.h"

class cFieldDlg : public cDlg {
protected:
  bool FieldModified(int id) { return SendDlgItemMessage(hWnd, id, EM_GETMODIFY, 0, 0) != 0; }
  // The number typed in a field (expression reader; feet and inches in that unit mode).
  double FieldNumber(int id) { return ReadNumberField(GetDlgItem(hWnd, id)); }
  // Focuses the field and beeps: the value there is refused and the dialog stays open.
  void RefuseField(int id)
  {
    SetFocus(GetDlgItem(hWnd, id));
    MessageBeep(0);
  }
};

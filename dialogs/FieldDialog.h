// A dialog base that knows which of its edit fields the user changed: text the dialog sets itself
// leaves a field unmodified, so an untouched number keeps the caller's exact value.
#pragma once

#include "cDlg.h"

#include <set>

class cFieldDlg : public cDlg {
public:
  // EN_CHANGE of a field marks it modified unless the dialog itself is writing it.
  bool OnCommand(int id, int code, HWND control) override;

protected:
  // Writes a field without marking it modified.
  void SetFieldText(int id, const char *text);
  void SetFieldNumber(int id, double value, int precision);
  void SetFieldLength(int id, double length);
  void SetFieldInt(int id, int value);
  bool FieldModified(int id) const { return modified.count(id) != 0; }
  // The number typed in a field (expression reader; feet and inches in that unit mode).
  double FieldNumber(int id);
  // Focuses the field and beeps: the value there is refused and the dialog stays open.
  void RefuseField(int id);

private:
  std::set<int> modified;
  int writing = 0; // the dialog is setting a field's text
};

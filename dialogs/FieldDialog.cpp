/*
 * Keeps the user's edits apart from the dialog's own writes: the setters raise writing around
 * their call, so the EN_CHANGE sent during it is not recorded, and then drop the field's id from
 * modified. A change outside those calls adds the id.
 */
#include "FieldDialog.h"

#include "WinWindow.h"

bool cFieldDlg::OnCommand(int id, int code, HWND control)
{
  if (code == EN_CHANGE) {
    if (!writing)
      modified.insert(id);
    return false;
  }
  return cDlg::OnCommand(id, code, control);
}

void cFieldDlg::SetFieldText(int id, const char *text)
{
  ++writing;
  SetDlgItemText(hWnd, id, text);
  --writing;
  modified.erase(id);
}

void cFieldDlg::SetFieldNumber(int id, double value, int precision)
{
  ++writing;
  SetDlgNumber(id, value, precision);
  --writing;
  modified.erase(id);
}

void cFieldDlg::SetFieldLength(int id, double length)
{
  ++writing;
  SetDlgLength(id, length);
  --writing;
  modified.erase(id);
}

void cFieldDlg::SetFieldInt(int id, int value)
{
  ++writing;
  SetDlgItemInt(hWnd, id, static_cast<UINT>(value), true);
  --writing;
  modified.erase(id);
}

double cFieldDlg::FieldNumber(int id) { return ReadNumberField(GetDlgItem(hWnd, id)); }

void cFieldDlg::RefuseField(int id)
{
  SetFocus(GetDlgItem(hWnd, id));
  MessageBeep(0);
}

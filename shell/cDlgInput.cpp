// The single-value input box (dialog resource 144).
#include "cDlgInput.h"

#include "MessageBoxes.h"
#include "MessageLoop.h"
#include "ResIni.h"

#include "MessageBox.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Asks the user for one value in a modal box and hands it back in three forms. DoModal copies the
// prompt and title, falls back to the main window as owner, and runs the dialog; OnInitDialog then
// fills the field by the kind in mode. OnOK reads the field into value, number and integer and
// ends with 1, which DoModal reports as true. Set mode, the starting value and info before calling
// DoModal.
int StrCopy255(std::string &destination, const char *source)
{
  destination = mdlt::Utf8Cut(source ? source : "", 255);
  return static_cast<int>(destination.size());
}

bool cDlgInput::DoModal(const char *promptText, const char *titleText)
{
  StrCopy255(prompt, promptText);
  StrCopy255(title, titleText ? titleText : promptText);
  if (!owner)
    owner = MessageLoopState().mainWindow;
  return cDlg::DoModal(144, owner) == 1;
}

bool cDlgInput::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
  // No generic translation pass here: OnInitDialog translates with the title.
  if (message == WM_INITDIALOG)
    return OnInitDialog(reinterpret_cast<HWND>(wParam));
  return false;
}

bool cDlgInput::OnInitDialog(HWND)
{
  SetWindowText(hWnd, title.c_str());
  SetDlgItemText(hWnd, 1063, prompt.c_str());
  if (title.size() > 1 && ResIniReady())
    ResIniTranslateDialog(hWnd, nullptr);
  SetTextLimit(1000, 256);
  switch (mode & 3) {
  case kText: {
    SetDlgItemText(hWnd, 1000, value.c_str());
    if (mode & kUpperCase) {
      HWND edit = GetDlgItem(hWnd, 1000);
      // ES_UPPERCASE belongs to an edit control, and a combo box keeps its edit as a child window,
      // so the style goes to that child when there is one.
      if (GetClassNameString(edit) == "COMBOBOX")
        edit = GetWindow(edit, GW_CHILD) ? GetWindow(edit, GW_CHILD) : edit;
      SetWindowLongPtr(edit, GWL_STYLE, GetWindowLongPtr(edit, GWL_STYLE) | ES_UPPERCASE);
    }
    break;
  }
  case kNumber: SetDlgNumber(1000, number, 2); break;
  case kInteger: SetDlgItemInt(hWnd, 1000, static_cast<UINT>(integer), true); break;
  default: break;
  }
  CenterOnParent(this);
  SetFocus(hWnd);
  return true;
}

void cDlgInput::OnOK()
{
  value = GetItemTextString(1000, 255);
  const double typed = std::atof(value.c_str());
  // No more than the studio can draw and measure (a nan stays one: the caller refuses it).
  number = std::isnan(typed) ? typed : std::clamp(typed, -kMaxFieldValue, kMaxFieldValue);
  // Parsed from the text again, not from the clamped number: "12.7 m" gives 12 here and 12.7 in
  // number, and "abc" gives 0 in both.
  integer = std::atoi(value.c_str());
  EndDialog(1);
}

int cDlgInput::GetHelpId()
{
  if (info.empty())
    return 0;
  mdlt::ShowMessageBox(info, "Info", mdlt::MB_OK | mdlt::MB_ICONINFORMATION);
  return -1;
}

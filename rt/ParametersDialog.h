// The Parameters dialog of the Tools menu: fourteen [renderer] keys of RT.INI, as floats (F),
// unsigned numbers (U) and check boxes (B).
#pragma once

#include "RtSettings.h"

#include "WinWindow.h"

#include <string>
#include <vector>

struct ParameterRow {
  char kind; // 'F', 'U' or 'B'
  int control;
  const char *key;
  const char *shownDefault;
  const char *label; // the text beside the control in dialog 140
};
const std::vector<ParameterRow> &ParameterRows();

// The fields as the dialog opens: read without write-back, F as "%.2f" of the absolute value, U as
// the absolute value, B as "1" (checked) or "0".
std::vector<std::string> ReadParameterFields(cRtIni &ini);
// OK: B writes "1" or "0", F the parsed field (at most 30 characters) with "%g", U "%d" only when
// the field holds an unsigned number (else the key keeps its value).
void WriteParameterFields(cRtIni &ini, const std::vector<std::string> &fields);
inline constexpr int kParametersDialog = 140;
// The dialog procedure of dialog 140 (lParam of WM_INITDIALOG: the cRtIni): the fields on opening,
// written back on OK; Cancel writes nothing.
mdlt::win::LRESULT ParametersDlgProc(mdlt::win::HWND dialog, mdlt::win::UINT message, mdlt::win::WPARAM wParam,
                                     mdlt::win::LPARAM lParam);
// The modal dialog owned by `owner`; true for OK.
bool RunParametersDialog(mdlt::win::HWND owner, cRtIni &ini);

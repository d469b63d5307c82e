/*
 * Backs a settings dialog with one table: each row ties an INI key to a control, a kind and a
 * default, and the reading, dialog and writing code all walk that table. Between the INI and the
 * controls the values travel as a vector of strings matched to the rows by index, so both sides
 * must keep the table's order. On opening, the dialog procedure stores the settings pointer in the
 * dialog's user slot, and on OK it takes it from there to write the fields back.
 */
#include "ParametersDialog.h"

#include "RtResources.h"

#include "DialogTemplate.h"
#include "ResourceCatalogue.h"
#include "WinMessages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace mdlt::win;

// Built on the first call and kept until the program ends, so the reference and the row pointers
// taken from it stay valid. A row added here is read, shown and written without further code, but
// dialog 140 needs a control with the same number.
const std::vector<ParameterRow> &ParameterRows()
{
  static const std::vector<ParameterRow> rows = {
      {'F', 1003, "ambient", "0.5", "Ambient lighting contribution in photo&realistic mode (0.5)"},
      {'F', 1004, "ambient_ao", "0.5", "Ambient lighting contribution in fast &AO mode (0.5)"},
      {'F', 1005, "maxContribution", "1.0", "Maximum &tone contribution per pass (1.0)"},
      {'U', 1010, "maxDuration(Minutes)", "180", "Maximum traitment &duration (180) [minutes]"},
      {'F', 1006, "kLight", "50000.0", "Direct &lighting coefficient (50000)"},
      {'U', 1007, "nToneMapper", "2", "Tone &mapper 0, 1 or 2 (2)"},
      {'F', 1008, "variance_min", "2.5", "Minimum &variance limit (2.5)"},
      {'U', 1009, "max_frame", "5000", "&Passes count maximum limit (5000)"},
      {'U', 1015, "pass_ao", "8", "Antialiasing passes &count in fast AO (8)"},
      {'U', 1012, "vp_cx", "712", "&Width"},
      {'U', 1013, "vp_cy", "400", "&Height"},
      {'B', 1011, "vp_use", "1", "&Force bitmap viewport size [pixels] =>"},
      {'B', 1002, "trace_mode", "0", "Trace mode on Modelith console (No)"},
      {'B', 1014, "disableSleepMode", "1", "Disable &sleep mode while rendering (Yes)"},
  };
  return rows;
}

std::vector<std::string> ReadParameterFields(cRtIni &ini)
{
  ini.SetSection("renderer");
  std::vector<std::string> fields;
  for (const ParameterRow &r : ParameterRows()) {
    const std::string v = ini.Get(r.key, r.shownDefault);
    char buf[64];
    if (r.kind == 'F')
      std::snprintf(buf, sizeof buf, "%.2f", std::fabs(cRtIni::ParseFloat(v)));
    else if (r.kind == 'U')
      std::snprintf(buf, sizeof buf, "%u", unsigned(std::abs(static_cast<long long>(cRtIni::ParseInt(v)))));
    else
      std::snprintf(buf, sizeof buf, "%d", cRtIni::ParseInt(v) != 0 ? 1 : 0);
    fields.push_back(buf);
  }
  return fields;
}

void WriteParameterFields(cRtIni &ini, const std::vector<std::string> &fields)
{
  ini.SetSection("renderer");
  const auto &rows = ParameterRows();
  // A vector shorter than the table leaves the keys of the remaining rows as they were.
  for (size_t i = 0; i < rows.size() && i < fields.size(); ++i) {
    const ParameterRow &r = rows[i];
    const std::string field = fields[i].substr(0, 30);
    if (r.kind == 'B') {
      ini.WriteString(r.key, field == "1" ? "1" : "0");
    } else if (r.kind == 'F') {
      ini.WriteString(r.key, cRtIni::FormatFloat(cRtIni::ParseFloat(field)));
    } else {
      // A digit must come first after the blanks, since strtoull itself would take "-5" and wrap
      // it to a huge number. " 712 " gives 712 with a blank rest and is written; "3.5" leaves ".5"
      // and is refused.
      size_t at = field.find_first_not_of(" \t");
      if (at == std::string::npos || field[at] < '0' || field[at] > '9')
        continue;
      char *end = nullptr;
      const unsigned long long v = std::strtoull(field.c_str() + at, &end, 10);
      const std::string rest(end);
      // A number too long for strtoull comes back as its largest value, so the int limit here
      // refuses it as well.
      if (rest.find_first_not_of(" \t") != std::string::npos || v > 2147483647ull)
        continue;
      ini.WriteInt(r.key, int(v));
    }
  }
}

LRESULT ParametersDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  const auto &rows = ParameterRows();
  switch (message) {
  case WM_INITDIALOG: {
    SetWindowLongPtr(dialog, DWLP_USER, lParam);
    auto *ini = reinterpret_cast<cRtIni *>(lParam);
    // Without settings the controls stay unfilled, and OK then closes the dialog without writing.
    if (!ini)
      return 1;
    const std::vector<std::string> fields = ReadParameterFields(*ini);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].kind == 'B') {
        CheckDlgButton(dialog, rows[i].control, fields[i] == "1" ? BST_CHECKED : BST_UNCHECKED);
      } else {
        // The same 30 characters at which WriteParameterFields cuts a field; change both together.
        SendDlgItemMessage(dialog, rows[i].control, EM_LIMITTEXT, 30, 0);
        SetDlgItemText(dialog, rows[i].control, fields[i].c_str());
      }
    }
    return 1;
  }
  case WM_COMMAND: {
    const int id = LOWORD(wParam);
    if (id == IDOK) {
      if (auto *ini = reinterpret_cast<cRtIni *>(GetWindowLongPtr(dialog, DWLP_USER))) {
        // Collected in table order, which is how WriteParameterFields pairs each text with its
        // key.
        std::vector<std::string> fields;
        for (const ParameterRow &r : rows)
          fields.push_back(r.kind == 'B' ? (IsDlgButtonChecked(dialog, r.control) == BST_CHECKED ? "1" : "0")
                                         : GetDlgItemTextString(dialog, r.control));
        WriteParameterFields(*ini, fields);
      }
      EndDialog(dialog, IDOK);
      return 1;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, IDCANCEL);
      return 1;
    }
    return 0;
  }
  default:
    return 0;
  }
}

bool RunParametersDialog(HWND owner, cRtIni &ini)
{
  EnsureRtResources();
  // The address of `ini` can be handed over because the call is modal: it returns after the dialog
  // has ended. A result other than IDOK, a dialog that could not be created included, counts as
  // not accepted.
  return DialogBoxParam(kParametersDialog, owner, ParametersDlgProc, reinterpret_cast<LPARAM>(&ini)) == IDOK;
}

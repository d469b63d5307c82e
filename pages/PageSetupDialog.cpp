// The print setup dialog of a page setup, with its panel of print parameters.
#include "cPageSetupDlg.h"

bool cPageSetupDlg::RunPrintSetup(HWND) { return false; }

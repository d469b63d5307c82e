// Test helper: a view's colour dialog made as a plain hidden popup owned by the view (window class
// "TestColourDialog", registered by the first one made).
#pragma once

#include "ViewColourDialogs.h"
#include "WinWindow.h"
#include "cWin.h"

struct cColourDialogDouble : cViewColourDialog, cWin {
  explicit cColourDialogDouble(mdlt::win::HWND view)
  {
    using namespace mdlt::win;
    static const bool registered = (RegisterWindowClass("TestColourDialog", &WndProcCommon), true);
    (void)registered;
    hParent = view;
    WinMapCreating = this;
    CreateWindowEx(0, "TestColourDialog", "colours", WS_POPUP | WS_CAPTION, 0, 0, 80, 60, view, 0, nullptr);
  }
  ~cColourDialogDouble() override
  {
    if (hWnd)
      mdlt::win::DestroyWindow(hWnd);
  }
  const char *GetClassName() override { return "cColourDialogDouble"; }
  mdlt::win::HWND Window() const override { return hWnd; }
};

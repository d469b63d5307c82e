// Sliders of a dialog read and moved as the user moves them.
#pragma once

#include "WinCommCtrl.h"
#include "WinWindow.h"

namespace mdlt::testing {

inline int Slider(mdlt::win::HWND dialog, int id)
{
  return int(mdlt::win::SendDlgItemMessage(dialog, id, mdlt::win::TBM_GETPOS, 0, 0));
}

// A slider moved by the user: the position, then the end of the move told to the dialog.
inline void MoveSlider(mdlt::win::HWND dialog, int id, int position)
{
  using namespace mdlt::win;
  HWND slider = GetDlgItem(dialog, id);
  SendMessage(slider, TBM_SETPOS, 1, position);
  SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
}

} // namespace mdlt::testing

/*
 * Holds one maker for the whole program, creates each view's colour dialog through it and toggles
 * that dialog's window; the maker has to be installed before a view asks, or the view gets null.
 */
#include "ViewColourDialogs.h"

#include "WinWindow.h"

namespace {
ViewColourDialogMaker &Maker()
{
  static ViewColourDialogMaker maker;
  return maker;
}
} // namespace

ViewColourDialogMaker SetViewColourDialogMaker(ViewColourDialogMaker maker)
{
  ViewColourDialogMaker old = std::move(Maker());
  Maker() = std::move(maker);
  return old;
}

std::unique_ptr<cViewColourDialog> MakeViewColourDialog(mdlt::win::HWND view, bool threeD)
{
  if (!Maker())
    return nullptr;
  std::unique_ptr<cViewColourDialog> dialog = Maker()(view, threeD);
  // A dialog without a window is destroyed on return.
  if (!dialog || !dialog->Window())
    return nullptr;
  return dialog;
}

bool ToggleViewColourDialog(cViewColourDialog *dialog)
{
  using namespace mdlt::win;
  HWND window = dialog ? dialog->Window() : nullptr;
  if (!window)
    return false;
  ShowWindow(window, IsWindowVisible(window) ? SW_HIDE : SW_SHOW);
  return true;
}

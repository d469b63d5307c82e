// The colour dialog a view keeps beside it: the 2D colour dialog of a 2D view, the material dialog
// of a 3D view. The dialogs live in a folder above the pages, which installs the maker at start-up;
// without one a view has no colour dialog.
//
// The dialog is made hidden with its view and goes with it; the view's command 40026 shows or
// hides it. It speaks to the view only through WM_USER+102 (wParam a code, lParam a pointer or a
// value; 2D: 1/3 read line/fill colour into a cColor2D, 2/4 apply it, 5/7/9 read line style, fill
// style, line width into a byte, 6/8/10 apply the value, 11 fills an int with 1 when something is
// selected; 3D: 1 apply a cColor3D, 2 the same to chosen components, 3 replace the texture, -1/-2
// read the selection's material), and its Cancel sends the view command 40026.
#pragma once

#include "WinMessages.h"

class cColor3D;

#include <functional>
#include <memory>

class cViewColourDialog {
public:
  virtual ~cViewColourDialog() = default;
  // The dialog's window; null once it is gone (destroyed with the view).
  virtual mdlt::win::HWND Window() const = 0;
  // The 3D dialog shows `material` (the 2D dialog ignores it).
  virtual void SetMaterial(const cColor3D &material) { (void)material; }
};

using ViewColourDialogMaker = std::function<std::unique_ptr<cViewColourDialog>(mdlt::win::HWND view, bool threeD)>;
// Installs the maker and answers the previous one.
ViewColourDialogMaker SetViewColourDialogMaker(ViewColourDialogMaker maker);
// The view's dialog, made hidden; null without a maker or when its window could not be made.
std::unique_ptr<cViewColourDialog> MakeViewColourDialog(mdlt::win::HWND view, bool threeD);
// Command 40026: shows the dialog when hidden, hides it when shown. False without a dialog.
bool ToggleViewColourDialog(cViewColourDialog *dialog);
// The dialog's "Lire couleur" button: WM_COMMAND with this id refills the dialog from the view's
// selection.
inline constexpr int kColourDialogRead = 1079;

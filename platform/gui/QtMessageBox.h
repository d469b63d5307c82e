// Message boxes shown with Qt: the presenter the user interface installs into MessageBox.h.
#pragma once

#include "MessageBox.h"

namespace mdlt::win {

// Shows the box with Qt, owned by (and centred on) the window that has the keyboard focus, or the
// active window; the text is shown as plain text. Window procedures paint outside Qt's paint
// event (WinPaint.h), so a WM_PAINT handler's box is shown and answered by the user. Only a box
// asked for inside Qt's own paint event (a cPaintScope: the copy of a window's picture, where no
// program code runs) is queued, shown when control returns to the event loop, and answered with
// the style's default button at once.
int PresentMessageBoxWithQt(const cMessageBoxRequest &request);

// Installs PresentMessageBoxWithQt as the program's presenter (answers the one it replaces).
MessageBoxPresenter InstallQtMessageBoxPresenter();

// Boxes queued during painting and not yet shown.
int PendingMessageBoxes();

} // namespace mdlt::win

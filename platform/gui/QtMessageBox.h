// Message boxes shown with Qt: the presenter the user interface installs into MessageBox.h.
#pragma once

#include "MessageBox.h"

namespace mdlt::win {

// Shows the box with Qt, owned by (and centred on) the window that has the keyboard focus, or the
// active window; the text is shown as plain text. A box asked for while a window is painting is
// not shown inside the paint: it is queued, shown when control returns to the event loop, and
// the call answers the style's default button at once.
int PresentMessageBoxWithQt(const cMessageBoxRequest &request);

// Installs PresentMessageBoxWithQt as the program's presenter (answers the one it replaces).
MessageBoxPresenter InstallQtMessageBoxPresenter();

// Boxes queued during painting and not yet shown.
int PendingMessageBoxes();

} // namespace mdlt::win

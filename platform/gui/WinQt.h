// Between window handles and Qt widgets, for code of the platform layer that draws with Qt.
#pragma once

#include "WinWindow.h"

class QWidget;

namespace mdlt::win {

// The widget presenting a window (null for a dead handle).
QWidget *WidgetOfWindow(HWND);
// The window a widget presents (null when it presents none).
HWND WindowOfWidget(const QWidget *);
// The menu bar a window shows (null without one).
QWidget *MenuBarWidgetOf(HWND);

} // namespace mdlt::win

// Between window handles and Qt widgets, for code of the platform layer that draws with Qt.
#pragma once

#include "WinGdi.h"

#include <functional>

class QImage;
class QPainter;
class QWidget;

namespace mdlt::win {

// The widget presenting a window (null for a dead handle).
QWidget *WidgetOfWindow(HWND);
// The window a widget presents (null when it presents none).
HWND WindowOfWidget(const QWidget *);
// The menu bar a window shows (null without one).
QWidget *MenuBarWidgetOf(HWND);

// A new bitmap holding a copy of the image (32-bit); null for a null image. DeleteObject frees it.
HBITMAP CreateBitmapFromQImage(const QImage &image);
// The picture of a bitmap (null for a dead handle), alive until the bitmap is deleted.
const QImage *QImageOfBitmap(HBITMAP);
// Runs `paint` with a painter on what the context draws on (its clipping applied, no
// anti-aliasing set), as a drawing of the context: window contexts show it. False when the
// context is dead or draws nowhere.
bool PaintOnDc(HDC, const std::function<void(QPainter &)> &paint);

} // namespace mdlt::win

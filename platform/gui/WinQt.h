// Between window handles and Qt widgets, for code of the platform layer that draws with Qt.
#pragma once

#include "WinGdi.h"

#include <cstddef>
#include <cstdint>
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
// Hands `fill` each row of the rectangle (x, y, width, height) of a picture context (a memory or
// item context: no window, no metafile, no clipping, logical units its pixels, the rectangle
// inside its 32-bit ARGB picture) to write `width` pixels 0xAARRGGBB into. What a SRCCOPY BitBlt of an opaque picture
// would write is written so without a painter. False, and nothing written, for any other context.
bool WritePictureRows(HDC, int x, int y, int width, int height, const std::function<void(int row, uint32_t *pixels)> &fill);
// The same, for a caller that writes picture after picture into the same rectangle of an item
// context's picture (the items of a list, one after the other), handed the rectangle at once:
// `fill` gets its first pixel and the pixels from one row to the next. `left` is what the caller's
// last such writing answered there (0: none); `kept` is true when the picture still holds,
// untouched, what that writing left (only the pixels that differ from it then need writing: the
// caller knows what it wrote), false when every pixel is to be written. `left` then names what
// this writing leaves (0 when the context is no item context: nothing is kept of it).
bool WritePictureRowsOver(HDC, int x, int y, int width, int height, uint64_t &left,
                          const std::function<void(uint32_t *pixels, ptrdiff_t stride, bool kept)> &fill);

} // namespace mdlt::win

// Inside the window layer: between the device contexts (WinGdi.cpp) and the painting of windows
// (WinPaint.cpp).
#pragma once

#include "MessageBox.h"
#include "WinPaint.h"

#include <QEvent>
#include <QRegion>
#include <QRgb>

class QAbstractButton;
class QFont;
class QCheckBox;
class QImage;
class QRadioButton;
class QString;
class QPaintEvent;
class QWidget;

namespace mdlt::win::detail {

// Device contexts (WinGdi.cpp).
// A context on a window's backing image, clipped to `clip` when it is not empty.
HDC CreateWindowDc(HWND window, const QRegion &clip);
// A context on an image the caller keeps alive until DeleteDC.
HDC CreateImageDc(QImage *image);
// The same, the image to show `fill` before anything is drawn on it (as a new picture would): it
// is filled at the first drawing or reading that needs it, or once the context is forgotten;
// a drawing that writes every pixel first (a whole SRCCOPY BitBlt, WritePictureRows of the whole
// picture) leaves it unfilled.
HDC CreateFilledImageDc(QImage *image, QRgb fill);
bool IsWindowDc(HDC dc, HWND window);
void ForgetDc(HDC dc);
// The Qt font of a font handle (false for a dead handle).
bool FontOfHandle(HFONT font, QFont *out);
// The description of a Qt font.
LOGFONT LogFontOf(const QFont &font);
// Clears what the context may draw on to transparent: the window's Qt background shows there.
bool ClearDc(HDC dc);

// Painting (WinPaint.cpp).
// The window's backing image, sized to its client area (null for windows drawn by Qt).
QImage *BackingImage(HWND window);
// A drawing changed the backing image: show it.
void BackingImageChanged(HWND window);
// The window widget's paint event: copies the image, asks for WM_PAINT where it is missing.
void PaintWindowWidget(HWND window, QWidget *widget, QPaintEvent *event);
// The event type of the queued paint passes.
QEvent::Type PaintPassEventType();
// The window changed size or was shown: its client area is invalid as a whole.
void WindowSizeChanged(HWND window);
// False while the window has an OpenGL surface on the display that the window system has not
// exposed yet (what is drawn into it then is lost); true otherwise (WinGl.cpp).
bool GlSurfaceOnScreen(HWND window);
// Puts the window's OpenGL surface, where it has one on the display, over its client area again:
// the client area changed within the same widget (scroll bars or a menu bar shown or hidden).
void FitGlSurfaceToClient(HWND window);

// A paint, an owner-drawn item's drawing or a timer tick runs under one: the boxes asked for meanwhile
// open once control is back in the event loop, each text once while it waits, and a text shown so
// is not shown again from a later paint (a box's own loop repaints what failed; WinPaint.cpp).
class cHeldUntilIdle {
public:
  cHeldUntilIdle() = default;
  ~cHeldUntilIdle();
  cHeldUntilIdle(const cHeldUntilIdle &) = delete;
  cHeldUntilIdle &operator=(const cHeldUntilIdle &) = delete;

private:
  cMessageBoxHold hold;
};

// Buttons with BS_LEFTTEXT (WinLeftText.cpp): the label left, the box at the right edge.
QCheckBox *MakeLeftTextCheckBox(const QString &text, QWidget *parent);
QRadioButton *MakeLeftTextRadioButton(const QString &text, QWidget *parent);

// A BS_OWNERDRAW button (WinOwnerDraw.cpp): its parent draws it with WM_DRAWITEM.
QAbstractButton *MakeOwnerDrawButton(HWND button, QWidget *parent);
// A SS_OWNERDRAW static (WinOwnerDraw.cpp): its parent draws it with WM_DRAWITEM.
QWidget *MakeOwnerDrawStatic(HWND control, QWidget *parent);
// Has an owner-drawn control ask its parent to draw it again as a whole (InvalidateRect on it);
// false when the widget is not one.
bool RedrawOwnerDrawn(QWidget *widget);

} // namespace mdlt::win::detail

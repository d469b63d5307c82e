// Devices that DIBs are drawn on: anything Qt paints on (a window, a printer page, a picture).
#pragma once

#include "cDIBDC.h"

class QPainter;

// Draws DIBs through a painter, in the painter's coordinates (device units).
class cPainterDibDevice : public cDibDevice {
public:
  explicit cPainterDibDevice(QPainter &painter) : painter(painter) {}
  int StretchDib(int x, int y, int width, int height, const cDIBDC &dib) override;

private:
  QPainter &painter;
};

// Drawing DIBs through Qt's painter: area-averaged when shrinking, like halftone stretching.
#include "DibDevice.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>

int cPainterDibDevice::StretchDib(int x, int y, int width, int height, const cDIBDC &dib)
{
  if (dib.IsEmpty() || width == 0 || height == 0)
    return 0;
  // A view of the DIB's rows (blue, green, red; padded), bottom-up, so the view stands upside down.
  const QImage rows(dib.Pixels(), dib.Width(), dib.Height(), dib.Stride(), QImage::Format_BGR888);
  // Qt's smooth scaling averages the source pixels that fall into each target pixel.
  QImage picture = rows.mirrored(width < 0, height > 0)
                       .scaled(std::abs(width), std::abs(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (picture.isNull())
    return 0;
  // A negative size draws from (x, y) towards smaller coordinates.
  const int left = width < 0 ? x + width : x, top = height < 0 ? y + height : y;
  painter.drawImage(QPoint(left, top), picture);
  return dib.Height();
}

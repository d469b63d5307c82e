// The program's message font.
#include "MessageFont.h"

#include "WinWindow.h"

// Makes a new font from the message font in the desktop's non-client metrics, without storing it
// in this shared handle.
HFONT MessageFont = nullptr;

HFONT CreateMessageFont()
{
  NONCLIENTMETRICS metrics;
  if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
    return nullptr;
  return CreateFontIndirect(&metrics.lfMessageFont);
}

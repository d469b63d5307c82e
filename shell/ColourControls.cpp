// The colour swatch and the coloured trackbar.
#include "ColourControls.h"

#include <cstdio>

std::string cStaticClr::BrightnessText(COLORREF c)
{
  const int sum = static_cast<int>(c & 0xFF) + static_cast<int>((c >> 8) & 0xFF) + static_cast<int>((c >> 16) & 0xFF);
  char text[16];
  // 765 is 3 x 255, so white gives 100%; grey 0x808080 sums to 384, and 38400 / 765 is cut to 50%.
  std::snprintf(text, sizeof text, "%d%%", sum * 100 / 765);
  return text;
}

COLORREF cStaticClr::TextColour(COLORREF c)
{
  COLORREF out = 0;
  for (int shift : {0, 8, 16}) {
    const int channel = static_cast<int>((c >> shift) & 0xFF);
    // The inverse of a middle channel lies close to the channel itself (120 gives 135), so 64 to
    // 150 take 255 instead; 200 gives 55.
    const int shown = (channel < 64 || channel > 150) ? 255 - channel : 255;
    out |= static_cast<COLORREF>(shown) << shift;
  }
  return out;
}

void cStaticClr::SetColor(COLORREF c, bool brightness)
{
  // The mask keeps the three channel bytes, so Color() answers 0 in the top byte.
  colour = c & 0xFFFFFF;
  showBrightness = brightness;
  SetStaticSwatch(hWnd, colour, TextColour(colour), brightness ? BrightnessText(colour).c_str() : "");
}

bool cStaticClr::OnDestroy()
{
  // The control gets its own procedure back and leaves the window map.
  Unsubclass();
  return false;
}

void cTrackBarClr::SetColor(COLORREF c)
{
  colour = c;
  SetTrackbarChannelColor(hWnd, c);
}

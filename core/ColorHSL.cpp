// Conversions between colour words and hue, saturation, lightness (used by the colour dialogs).
#include "ColorHSL.h"

#include <algorithm>

// Converts colour words, with red in the lowest byte, to hue in degrees and saturation and
// lightness from 0 to 1, and back. Greys have no hue, so they get hue and saturation 0, and the
// way back then uses lightness alone. Otherwise HSLToColor derives a low and a high level, p and
// q, and HueToByte picks each channel between them with the hue shifted by 120 degrees.
void ColorToHSL(uint32_t colour, double &hue, double &saturation, double &lightness)
{
  const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  const int max = std::max({red, green, blue});
  const int min = std::min({red, green, blue});
  lightness = (max + min) / 510.0;
  if (max == min) {
    saturation = hue = 0;
    return;
  }
  const double range = max - min;
  saturation = lightness <= 0.5 ? range / (max + min) : range / (510 - max - min);
  const double r = (max - red) / range, g = (max - green) / range, b = (max - blue) / range;
  // Later maxima override earlier ones; pure red gives 360 (only hues above 360 are reduced).
  if (red == max)
    hue = (b + 6 - g) * 60;
  if (green == max)
    hue = (r + 2 - b) * 60;
  if (blue == max)
    hue = (g + 4 - r) * 60;
  if (hue > 360)
    hue -= 360;
}

// One turn of correction is enough for a hue from 0 to 360 shifted by 120 either way. The result
// is truncated: 0.5 gives 127.
int HueToByte(double p, double q, double hue)
{
  if (hue > 360)
    hue -= 360;
  if (hue < 0)
    hue += 360;
  double value;
  if (hue < 60)
    value = p + (q - p) * hue / 60;
  else if (hue < 180)
    value = q;
  else if (hue < 240)
    value = p + (q - p) * (240 - hue) / 60;
  else
    value = p;
  return static_cast<int>(value * 255);
}

uint32_t HSLToColor(double hue, double saturation, double lightness)
{
  if (saturation == 0) {
    const uint32_t grey = static_cast<uint32_t>(static_cast<int>(lightness * 255)) & 0xFF;
    return grey | (grey << 8) | (grey << 16);
  }
  const double q = lightness > 0.5 ? lightness + saturation - lightness * saturation : (saturation + 1) * lightness;
  const double p = 2 * lightness - q;
  const uint32_t red = HueToByte(p, q, hue + 120) & 0xFF;
  const uint32_t green = HueToByte(p, q, hue) & 0xFF;
  const uint32_t blue = HueToByte(p, q, hue - 120) & 0xFF;
  return red | (green << 8) | (blue << 16);
}

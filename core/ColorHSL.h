// Conversions between colour words (red in the low byte) and hue, saturation, lightness.
#pragma once

#include <cstdint>

// colour = red + green × 256 + blue × 65536; hue in degrees (pure red gives 360), saturation and
// lightness 0..1.
void ColorToHSL(uint32_t colour, double &hue, double &saturation, double &lightness);
uint32_t HSLToColor(double hue, double saturation, double lightness);
// One colour byte of HSLToColor.
int HueToByte(double p, double q, double hue);

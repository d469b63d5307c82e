// One drawing made of device calls, shared by the checks that render it with different devices and
// readers: hatched polygons with rounded corners, dashed polylines with arrowheads, turned texts, a
// JPEG picture and blue-green-red pixel rows. Model units are millimetres, on a 120 x 60 area.
#pragma once

#include "JpegCodec.h"
#include "cDC.h"
#include "cLogFont.h"

#include <cstring>
#include <vector>

namespace mdlt::testing {

// A rectangle with its corners rounded by cubic spans of radius r (flag 0x2000, two controls).
inline void RoundedBox(cDC &dc, float x0, float y0, float x1, float y1, float r)
{
  const float k = r * 0.5523f;
  dc.Begin(9);
  const float p[][3] = {{x0 + r, y0, 0x4000},     {x1 - r, y0, 0x2000}, {x1 - r + k, y0, 0}, {x1, y0 + r - k, 0},
                        {x1, y0 + r, 0},          {x1, y1 - r, 0x2000}, {x1, y1 - r + k, 0}, {x1 - r + k, y1, 0},
                        {x1 - r, y1, 0},          {x0 + r, y1, 0x2000}, {x0 + r - k, y1, 0}, {x0, y1 - r + k, 0},
                        {x0, y1 - r, 0},          {x0, y0 + r, 0x2000}, {x0, y0 + r - k, 0}, {x0 + r - k, y0, 0},
                        {x0 + r, y0, 0}}; // the last span ends where the figure starts
  for (const auto &v : p)
    dc.Vertex(v[0], v[1], int32_t(v[2]));
  dc.End();
}

// Which parts to draw: devices without texts, pictures or hatches draw the rest.
struct cFixtureParts {
  bool hatches = true, dashes = true, texts = true, pictures = true, outlineOnly = true;
};

inline void DrawDeviceFixture(cDC &dc, cFixtureParts parts = {})
{
  // Polygons: solid green, hatched red (fill style 3), outlined only (style 7).
  dc.SetLineWidth(3);
  dc.SetLineColor(0x000000);
  dc.SetFillColor(0x00B000);
  dc.SetFillStyle(0);
  RoundedBox(dc, 5, 5, 35, 30, 5);
  dc.SetFillColor(0x0000E0);
  dc.SetFillStyle(parts.hatches ? 3 : 0);
  RoundedBox(dc, 40, 5, 75, 30, 8);
  if (parts.outlineOnly) {
    dc.SetFillStyle(7);
    dc.SetLineColor(0xC00000);
    RoundedBox(dc, 80, 5, 115, 30, 3);
  }
  // A dashed blue polyline with a filled arrowhead at its end.
  dc.SetLineColor(0xFF0000);
  dc.SetLineStyle(parts.dashes ? 2 : 0);
  dc.SetLineWidth(5);
  dc.Begin(3);
  dc.Vertex(5, 40, 0);
  dc.Vertex(50, 40, 0);
  dc.Vertex(60, 52, 0);
  dc.End();
  dc.SetLineStyle(0);
  dc.SetFillColor(0xFF0000);
  dc.SetFillStyle(0);
  dc.Begin(4);
  dc.Vertex(60, 52, 0);
  dc.Vertex(53.5f, 49, 0);
  dc.Vertex(57.5f, 45.6f, 0);
  dc.End();
  if (parts.texts) {
    LOGFONTA font;
    font.lfHeight = -40;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    dc.SetFont(&font);
    const float extent[3] = {20, 4, 0};
    const cMatrix2Df upright{1, 0, 0, 1, 64, 52};
    dc.PushMatrix();
    dc.MultMatrix2D(&upright);
    dc.Text("Modelith", 0, extent);
    dc.PopMatrix();
    const cMatrix2Df turned{0, 1, -1, 0, 86, 33}; // a quarter turn counter-clockwise
    dc.PushMatrix();
    dc.MultMatrix2D(&turned);
    const float small[3] = {12, 3, 0};
    dc.Text("Turn", 0, small);
    dc.PopMatrix();
  }
  if (parts.pictures) {
    // 4 x 2 pixel rows: bottom row blue, green; top row red, white; bottom-up, padded to 12 bytes.
    const uint8_t rows[24] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0,
                              0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255};
    const cMatrix2Df place{12, 0, 0, 8, 105, 36};
    dc.PushMatrix();
    dc.MultMatrix2D(&place);
    dc.DrawPixels(rows, 4, 2);
    dc.PopMatrix();
    // A JPEG of a yellow square.
    std::vector<uint8_t> square(16 * 3 * 16, 0);
    for (size_t i = 0; i < square.size(); i += 3)
      square[i + 1] = square[i + 2] = 230;
    std::vector<uint8_t> jpeg;
    if (EncodeJpeg({square.data(), 16, 16, 48, 3, true}, 90, jpeg)) {
      const cMatrix2Df at{8, 0, 0, 8, 92, 36};
      dc.PushMatrix();
      dc.MultMatrix2D(&at);
      dc.DrawJpeg(jpeg.data(), uint32_t(jpeg.size()));
      dc.PopMatrix();
    }
  }
}

} // namespace mdlt::testing

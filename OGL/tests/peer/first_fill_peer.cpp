// A program whose first drawing is a 2D fill, before any shaded mode has begun: prints the number
// of pixels the fill covered ("filled N"), or why it could not draw.
#include "DrawModes.h"
#include "HeadlessGl.h"
#include "cPolygTess.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <vector>

int main()
{
  RegisterOglDrawModes(); // as the program's start does; no mode is selected
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({32, 32, 0}, &error);
  if (!gl) {
    std::printf("no context: %s\n", error.c_str());
    return 2;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 32, 0, 32, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  // A 10 x 10 square with a 4 x 4 hole: 84 pixels.
  const double square[4][2] = {{4, 4}, {14, 4}, {14, 14}, {4, 14}};
  const double hole[4][2] = {{7, 7}, {7, 11}, {11, 11}, {11, 7}};
  GlTessContour();
  for (const auto &p : square)
    GlTessVertex2D(p[0], p[1]);
  GlTessContour();
  for (const auto &p : hole)
    GlTessVertex2D(p[0], p[1]);
  GlTessEndPolygon();
  const std::vector<uint8_t> pixels = gl->ReadPixelsRGBA();
  int filled = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    filled += pixels[i] > 128;
  std::printf("filled %d\n", filled);
  return 0;
}

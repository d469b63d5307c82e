// The OpenGL 2D drawing device: device calls become immediate-mode calls on the current context.
#pragma once

#include "cDC.h"

// No state of its own: it works on the current OpenGL context, its colour and its matrix stack.
// Elements make one on the stack to draw on screen with their device code (end markers, arrows).
// Styles, fonts, texts and pictures are left to the caller's own screen drawing.
class cGL2DDC final : public cDC {
public:
  int32_t IsValid() override { return 1; }
  void Close() override {}
  void SetScale(float, float, float, const int32_t *, int32_t, const char *) override {}
  int64_t Command(const char *, void *) override { return 0; }
  // Both set the one current GL colour: the last call wins.
  void SetFillColor(int32_t colour) override;
  void SetFillStyle(int32_t) override {}
  void SetLineColor(int32_t colour) override;
  void SetLineStyle(int32_t) override {}
  void SetLineWidth(int32_t tenths) override;
  // 1 fills polygons; any other mode draws their outlines.
  void SetPolygonMode(int32_t mode) override;
  void Begin(int32_t kind) override;
  void Vertex(float x, float y, int32_t flags) override; // the flags are not used
  void End() override;
  void SetFont(const LOGFONTA *) override {}
  void Text(const char *, int32_t, const float *) override {}
  void DrawJpeg(const uint8_t *, uint32_t) override {}
  void DrawPixels(const uint8_t *, uint32_t, uint32_t) override {}
  void LoadIdentity() override;
  void PushMatrix() override;
  void PopMatrix() override;
  void MultMatrix2D(const cMatrix2Df *m) override;
};

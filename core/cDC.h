// The 2D drawing device: what 2D elements draw into when they draw anywhere but directly on screen.
//
// Three devices implement it: the OpenGL device (immediate mode on the current context), the
// enhanced-metafile device, and the PDF device that an outside plug-in returns. Because the
// plug-in's object is called through this same table, the 21 operations keep their order, their
// argument types and their units: add none, remove none, reorder none.
//
// Values shared by every device and caller:
// - colours: 32-bit COLORREF (red in bits 0-7, green 8-15, blue 16-23); no alpha;
// - line width: tenths (the element's width byte); line style: 0 solid, 1 to 3 dash patterns;
//   fill style: 0 solid, 1 to 6 hatches, 7 no fill;
// - primitive kinds are OpenGL's: 1 lines, 2 line loop, 3 line strip, 4 triangles, 6 triangle fan,
//   9 polygon;
// - vertex flags are the cVertex2D flags: 0x2000 starts a cubic Bezier span (the next two vertices
//   are its controls, the third its end), 0x4000 and 0x8000 start a new figure;
// - a float 2D matrix is six floats a, b, c, d, e, f: (x, y) maps to (a x + c y + e, b x + d y + f);
// - a text extent is three floats (width, height, 0) in model units.
//
// Calling order: colours, styles and width at any time; a primitive is Begin, Vertex..., End; a
// matrix operation, Text or an image outside a primitive. An image fills the unit square of the
// current matrix; a text starts at the current matrix's origin.
#pragma once

#include <cstdint>

struct LOGFONTA; // 60-byte Windows font description (OGL/cLogFont.h)

// A float 2D matrix as devices take it.
struct cMatrix2Df {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
static_assert(sizeof(cMatrix2Df) == 24);

class cDC {
public:
  // 1 when ready; callers draw only when the answer is exactly 1.
  virtual int32_t IsValid() = 0;
  // Releases the device's output.
  virtual void Close() = 0;
  // Paper width and height (mm), scale, four page margins (whole mm), a page flags word and the
  // output path; each device takes what it needs.
  virtual void SetScale(float width, float height, float scale, const int32_t *margins, int32_t flags,
                        const char *path) = 0;
  // A verb with its data; the answer is a number or a handle, 0 for a verb the device does not know.
  virtual int64_t Command(const char *verb, void *data) = 0;
  virtual void SetFillColor(int32_t colour) = 0;
  virtual void SetFillStyle(int32_t style) = 0;
  virtual void SetLineColor(int32_t colour) = 0;
  virtual void SetLineStyle(int32_t style) = 0;
  virtual void SetLineWidth(int32_t tenths) = 0;
  virtual void SetPolygonMode(int32_t mode) = 0;
  virtual void Begin(int32_t kind) = 0;
  virtual void Vertex(float x, float y, int32_t flags) = 0;
  virtual void End() = 0;
  // A font description, or null for none (texts are then not drawn).
  virtual void SetFont(const LOGFONTA *font) = 0;
  // A text (Windows-1252, zero-terminated) at the current matrix's origin; `flags` is the calling
  // text element's flags word (0 from other elements); `extent` its width, height and 0.
  virtual void Text(const char *text, int32_t flags, const float *extent) = 0;
  // Encoded picture bytes (JPEG and the other formats the picture decoders read).
  virtual void DrawJpeg(const uint8_t *bytes, uint32_t count) = 0;
  // Rows of 24-bit blue-green-red pixels, bottom-up, each padded to a multiple of 4 bytes.
  virtual void DrawPixels(const uint8_t *rows, uint32_t width, uint32_t height) = 0;
  virtual void LoadIdentity() = 0;
  virtual void PushMatrix() = 0;
  virtual void PopMatrix() = 0;
  // Composes m so that m applies to points first.
  virtual void MultMatrix2D(const cMatrix2Df *m) = 0;

protected:
  // Devices are owned and destroyed through their own type: the table has no destructor slot.
  ~cDC() = default;
};

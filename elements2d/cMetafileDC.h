// The enhanced-metafile 2D drawing device: device calls become GDI paths, pens, brushes, fonts
// and pictures on a metafile context (or on any context of the window layer, such as a picture's).
#pragma once

#include "cDC.h"
#include "cLogFont.h"

#include <cstdint>
#include <vector>

class cAtomList;

namespace mdlt::win {
struct HDC__;
struct HENHMETAFILE__;
} // namespace mdlt::win

class cMetafileDC final : public cDC {
public:
  struct cCollected {
    float x = 0, y = 0; // transformed by the current matrix, model units
    int32_t flags = 0;
  };

  cMetafileDC() = default;
  ~cMetafileDC(); // an open metafile is discarded
  cMetafileDC(const cMetafileDC &) = delete;
  cMetafileDC &operator=(const cMetafileDC &) = delete;

  int32_t IsValid() override { return 1; }
  // Discards an open metafile; a context given with UseContext is let go.
  void Close() override;
  // Keeps only the scale (logical units per model unit).
  void SetScale(float width, float height, float scale, const int32_t *margins, int32_t flags,
                const char *path) override;
  // "rect": 1 (the frame comes from the drawing); "handle": opens a memory metafile (map mode
  // MM_HIMETRIC, identity matrix) with the reference context in `data` and answers its context, 0
  // when it cannot be made; "copy": closes it and answers the metafile handle, which the caller
  // owns. Any other verb: 0. Every "handle" also forgets the font.
  int64_t Command(const char *verb, void *data) override;
  void SetFillColor(int32_t colour) override { fillColour = colour; }
  void SetFillStyle(int32_t style) override { fillStyle = style; }
  void SetLineColor(int32_t colour) override { lineColour = colour; }
  void SetLineStyle(int32_t style) override { lineStyle = style; }
  void SetLineWidth(int32_t tenths) override { lineWidth = tenths; }
  void SetPolygonMode(int32_t mode) override { polygonMode = mode; }
  void Begin(int32_t kind) override { primitive = kind; }
  void Vertex(float x, float y, int32_t flags) override;
  void End() override;
  void SetFont(const LOGFONTA *font) override;
  void Text(const char *text, int32_t flags, const float *extent) override;
  // Draws nothing for bytes the picture decoders refuse (unknown format, over their size limits).
  void DrawJpeg(const uint8_t *bytes, uint32_t count) override;
  // Draws nothing for a zero size, a side above 65536 or more pixels than a picture may hold.
  void DrawPixels(const uint8_t *rows, uint32_t width, uint32_t height) override;
  void LoadIdentity() override { matrix = cMatrix2Df{}; }
  // The stack grows as deep as it is pushed; a pop with nothing saved keeps the matrix (traced).
  void PushMatrix() override { saved.push_back(matrix); }
  void PopMatrix() override;
  void MultMatrix2D(const cMatrix2Df *m) override;

  // Draws into a context of the caller (not owned) with the caller's mapping, in place of a
  // metafile: the same calls paint a picture. Null lets it go.
  void UseContext(mdlt::win::HDC__ *dc) { context = dc; }
  mdlt::win::HDC__ *Context() const { return context; }

  // For tests and callers that look at the state.
  const cMatrix2Df &Matrix() const { return matrix; }
  size_t SavedMatrices() const { return saved.size(); }
  int32_t PolygonMode() const { return polygonMode; }
  const LOGFONTA &Font() const { return font; }
  float Scale() const { return scale; }

  // The escapement (tenths of a degree, 0 to 3600) of a text whose up vector is (ux, uy).
  static int32_t Escapement(double ux, double uy);

private:
  void FlushPath(bool open);
  int32_t Logical(float v, bool &clamped) const; // trunc (scale v), clamped into the 32-bit range
  void DrawDib(const class cDIBDC &dib);

  mdlt::win::HDC__ *context = nullptr; // the metafile's context, or the caller's
  bool ownsContext = false;            // a metafile opened with "handle"
  int32_t primitive = -1;
  std::vector<cCollected> vertices;
  cMatrix2Df matrix;
  std::vector<cMatrix2Df> saved; // the matrix stack
  float scale = 1.0f;
  int32_t lineColour = 0, fillColour = 0xFFFFFF, lineStyle = 0, lineWidth = 0, fillStyle = 0, polygonMode = 0;
  LOGFONTA font;
};

// The selected children of an element list drawn into a new enhanced metafile (100 logical units
// of 0.01 mm per model unit: model units are millimetres); null when none can be made. An empty
// metafile when nothing is selected. The caller owns the metafile.
mdlt::win::HENHMETAFILE__ *DrawAtomsToMetafile(mdlt::win::HDC__ *reference, const cAtomList &list);

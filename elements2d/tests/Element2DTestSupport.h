// Test helpers of the 2D kinds: a recording drawing device, the process-wide 2D state kept for one
// test, and record bytes.
#pragma once

#include "Elements2D.h"
#include "Element2DServices.h"
#include "cDC.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cMemArc.h"
#include "UserMessages.h"
#include "cVIEW_PARAM2D.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace elem2dtest {

// Records every device call as a line of text ("Begin 9", "Vertex 1.00 2.00 0x2000", ...).
class cRecordingDC : public cDC {
public:
  int32_t IsValid() override { return 1; }
  void Close() override { Add("Close"); }
  // "SetScale width height scale left bottom right top flags"; the path is kept apart.
  void SetScale(float w, float h, float s, const int32_t *m, int32_t flags, const char *path) override
  {
    if (m)
      Add("SetScale %.1f %.1f %.1f %d %d %d %d %d", double(w), double(h), double(s), m[0], m[1], m[2], m[3], flags);
    else
      Add("SetScale %.1f %.1f %.1f %d", double(w), double(h), double(s), flags);
    outputPath = path ? path : "";
  }
  // "Command verb"; the texts of the title and document information verbs are kept apart.
  int64_t Command(const char *verb, void *data) override
  {
    Add("Command %s", verb);
    const std::string v = verb ? verb : "";
    if (data && (v == "title" || v.rfind("info_", 0) == 0))
      commandTexts.emplace_back(static_cast<const char *>(data));
    return 0;
  }
  void SetFillColor(int32_t c) override { Add("FillColor %06X", unsigned(c)); }
  void SetFillStyle(int32_t s) override { Add("FillStyle %d", s); }
  void SetLineColor(int32_t c) override { Add("LineColor %06X", unsigned(c)); }
  void SetLineStyle(int32_t s) override { Add("LineStyle %d", s); }
  void SetLineWidth(int32_t w) override { Add("LineWidth %d", w); }
  void SetPolygonMode(int32_t m) override { Add("PolygonMode %d", m); }
  void Begin(int32_t kind) override { Add("Begin %d", kind); }
  void Vertex(float x, float y, int32_t flags) override
  {
    Add("Vertex %.2f %.2f 0x%X", double(x), double(y), unsigned(flags));
    vertices.push_back({x, y});
  }
  void End() override { Add("End"); }
  void SetFont(const LOGFONTA *font) override
  {
    Add("SetFont %s", font ? font->lfFaceName : "none");
  }
  void Text(const char *text, int32_t flags, const float *extent) override
  {
    Add("Text [%s] 0x%X %.3f %.3f %.3f", text, unsigned(flags), double(extent[0]), double(extent[1]),
        double(extent[2]));
  }
  void DrawJpeg(const uint8_t *, uint32_t count) override { Add("DrawJpeg %u", count); }
  void DrawPixels(const uint8_t *, uint32_t w, uint32_t h) override { Add("DrawPixels %u %u", w, h); }
  void LoadIdentity() override { Add("LoadIdentity"); }
  void PushMatrix() override { Add("PushMatrix"); }
  void PopMatrix() override { Add("PopMatrix"); }
  void MultMatrix2D(const cMatrix2Df *m) override
  {
    Add("MultMatrix2D %.3f %.3f %.3f %.3f %.3f %.3f", double(m->a), double(m->b), double(m->c), double(m->d),
        double(m->e), double(m->f));
  }

  std::vector<std::string> calls;
  std::string outputPath;
  std::vector<std::string> commandTexts;
  // The first call from `from` on that starts with `prefix`; npos when none.
  size_t IndexOf(const std::string &prefix, size_t from = 0) const
  {
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0)
        return i;
    return std::string::npos;
  }
  struct Point {
    float x, y;
  };
  std::vector<Point> vertices; // every vertex sent, in order

private:
  void Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
  {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
  }
};

// Registers the 2D kinds and keeps the process-wide 2D state (style, scale, highlight flag, marker
// defaults, default text size, the font table, the error boxes) as it found it, for one scope.
class c2DStateScope {
public:
  c2DStateScope()
      : savedStyle(Current2DStyle), savedScale(Current2DScale), savedMarkers(DefaultLineMarkerFlags),
        savedTextSize(Default2DText().size)
  {
    RegisterElements2D();
    HighlightPass = false;
    cFontTable::Clear();
    cFontTable::currentHash = 0;
    oldBoxes = SetErrorBoxHandler([this](std::string_view text, std::string_view) { boxes.emplace_back(text); });
  }
  ~c2DStateScope()
  {
    Current2DStyle = savedStyle;
    Current2DScale = savedScale;
    DefaultLineMarkerFlags = savedMarkers;
    Default2DText().size = savedTextSize;
    HighlightPass = false;
    cFontTable::Clear();
    cFontTable::currentHash = 0;
    SetErrorBoxHandler(oldBoxes);
  }
  c2DStateScope(const c2DStateScope &) = delete;
  c2DStateScope &operator=(const c2DStateScope &) = delete;

  std::vector<std::string> boxes; // error boxes shown in the scope

private:
  c2DStyle savedStyle;
  float savedScale;
  int32_t savedMarkers;
  int32_t savedTextSize;
  ErrorBoxHandler oldBoxes;
};

class Element2DTest : public ::testing::Test {
protected:
  c2DStateScope state;
};

inline cVertex2D V(float x, float y, uint16_t flags = 0, uint16_t id = 0) { return {x, y, flags, id}; }

inline std::vector<uint8_t> Bytes(cMemArc &arc) { return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size()); }

inline std::vector<uint8_t> SaveBytes(cAtom &element)
{
  cMemArc arc;
  EXPECT_TRUE(element.Save(arc));
  return Bytes(arc);
}

// Every record cut short at a length in [from, to) is refused: `read` of the shorter bytes (held
// in a buffer of their own size, so the sanitizer sees a read past them) answers null.
template <typename Read> void ExpectCutsRefused(const std::vector<uint8_t> &bytes, size_t from, size_t to, Read &&read)
{
  for (size_t cut = from; cut < to && cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
    part.shrink_to_fit();
    EXPECT_FALSE(read(part)) << "cut at " << cut;
  }
}

} // namespace elem2dtest

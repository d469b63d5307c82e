// Icon programs of popup items from fuzzed bytes (they come from scripts): every command draws
// with the points its letter needs, every point lies within the reach of signed byte offsets from
// the origin, glyphs and images are drawn in the icon square; the same program then draws on a
// small picture through a device context.
#include "MenuBitmap.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int kX0 = 3, kY0 = 140;

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

void CheckPoint(POINT p)
{
  Check(p.x >= kX0 - 128 && p.x <= kX0 + 100);
  Check(p.y >= kY0 - 127 && p.y <= kY0 + 128);
}

void CheckSquare(const RECT &r) { Check(r.left == kX0 && r.bottom == kY0 && r.right == kX0 + 15 && r.top == kY0 - 15); }

class cCheckingPainter : public cIconPainter {
public:
  void Polygon(const std::vector<POINT> &points) override { Line(points); }
  void Polyline(const std::vector<POINT> &points) override { Line(points); }
  void Rectangle(POINT a, POINT b, bool) override
  {
    CheckPoint(a);
    CheckPoint(b);
  }
  void Ellipse(POINT a, POINT b) override
  {
    CheckPoint(a);
    CheckPoint(b);
  }
  void Dot(POINT at) override { CheckPoint(at); }
  void Glyph(unsigned code, const RECT &square) override
  {
    Check(code <= 0xFFFF);
    CheckSquare(square);
  }
  void ToolbarImage(int index, const RECT &square) override
  {
    Check(index >= 0 && index <= 255);
    CheckSquare(square);
  }

private:
  static void Line(const std::vector<POINT> &points)
  {
    Check(points.size() >= 2);
    for (POINT p : points)
      CheckPoint(p);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  mdlt::testing::SilenceDiagnostics();
  if (size > 96) // a popup item's icon is a few dozen bytes
    return 0;
  const std::string_view program(reinterpret_cast<const char *>(data), size);
  cCheckingPainter checking;
  RunIconProgram(program, kX0, kY0, checking);

  static HBITMAP picture = CreateCompatibleBitmap(nullptr, 64, 160);
  static HDC dc = [] {
    HDC made = CreateCompatibleDC(nullptr);
    SelectObject(made, picture);
    return made;
  }();
  cDcIconPainter drawing(dc, nullptr);
  RunIconProgram(program, kX0, kY0, drawing);
  return 0;
}

// Tracing the outline of a texture's coloured region with marching squares, then thinning it.
#include "ColourRegionTracer.h"

#include "PictureFile.h"
#include "cDIBDC.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <cmath>
#include <cstdlib>

// Turns a picture into a polygon in texture coordinates: the first region pixel in row order
// starts a walk along pixel corners, the walk's points are thinned, and the rest are divided by
// the image size. The tracer keeps a reference, so the image must outlive it, and row 0 is read at
// once, so the image must not be empty; ContourFromImage tests that first.
ColourRegionTracer::ColourRegionTracer(const cDIBDC &image) : image(image)
{
  const uint8_t *key = image.Row(0);
  keyBlue = key[0];
  keyGreen = key[1];
  keyRed = key[2];
}

bool ColourRegionTracer::IsRegionPixel(int x, int y) const
{
  if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height())
    return false;
  const uint8_t *p = image.Row(y) + 3 * x;
  // All three channels must differ by more than the tolerance. With a white key, pure red (255, 0,
  // 0) stays outside because its red equals the key's, and a difference of exactly 10 is not
  // enough.
  return std::abs(p[2] - keyRed) > tolerance && std::abs(p[1] - keyGreen) > tolerance &&
         std::abs(p[0] - keyBlue) > tolerance;
}

std::vector<std::pair<int16_t, int16_t>> ColourRegionTracer::TraceContour(int startX, int startY)
{
  std::vector<std::pair<int16_t, int16_t>> contour;
  previousStep = currentStep = 0;
  int x = startX, y = startY;
  // A closed walk visits each corner at most twice; the bound only guards against a broken walk.
  const int64_t limit = 2 * int64_t(image.Width() + 2) * int64_t(image.Height() + 2) + 4;
  for (int64_t i = 0; i < limit; ++i) {
    // (x, y) is the corner shared by four pixels, and each pixel inside the region adds its bit. A
    // lone pixel at (2, 3) gives 8, 2, 1, 4 and so the corners (2, 3), (2, 4), (3, 4), (3, 3).
    const int kase = (IsRegionPixel(x - 1, y - 1) ? 1 : 0) + (IsRegionPixel(x, y - 1) ? 2 : 0) +
                     (IsRegionPixel(x - 1, y) ? 4 : 0) + (IsRegionPixel(x, y) ? 8 : 0);
    previousStep = currentStep;
    switch (kase) {
    case 1: case 5: case 13: currentStep = 1; break;
    case 2: case 3: case 7: currentStep = 4; break;
    case 4: case 12: case 14: currentStep = 2; break;
    case 8: case 10: case 11: currentStep = 3; break;
    // In cases 6 and 9 only two diagonal pixels are set, so two ways lead on. The previous step
    // tells which pixel the walk was following, and the turn stays with that pixel.
    case 6: currentStep = previousStep == 1 ? 2 : 4; break;
    case 9: currentStep = previousStep == 4 ? 1 : 3; break;
    default: currentStep = 0; break;
    }
    // Corners on the far edges (x = width or y = height) are walked but not recorded, which keeps
    // the texture coordinates below 1.
    if (x >= 0 && y >= 0 && x < image.Width() && y < image.Height())
      contour.emplace_back(int16_t(x), int16_t(y));
    switch (currentStep) {
    case 1: --y; break;
    case 2: --x; break;
    case 3: ++y; break;
    case 4: ++x; break;
    default: break;
    }
    // Tested after the step, so the start corner is not recorded twice. A corner with no region
    // pixel around it takes no step and ends the walk here with one point.
    if (x == startX && y == startY)
      break;
  }
  return contour;
}

namespace {

using Point = std::pair<int16_t, int16_t>;

void Simplify(const std::vector<Point> &in, size_t first, size_t last, std::vector<bool> &keep)
{
  if (last <= first + 1)
    return;
  const double ax = in[first].first, ay = in[first].second, bx = in[last].first, by = in[last].second;
  const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
  const bool degenerate = std::fabs(dx) + std::fabs(dy) < 0x1p-23 || length2 < 0x1p-23;
  double best = -1;
  size_t farthest = first;
  for (size_t i = first + 1; i < last; ++i) {
    // The cross product over the length is the distance from the line: for ends (0, 0) and (10,
    // 0), the point (5, 3) gives 30 / 10 = 3 and is kept.
    const double d = degenerate ? 0 : std::fabs((in[i].first - ax) * dy - (in[i].second - ay) * dx) / std::sqrt(length2);
    if (d > best) {
      best = d;
      farthest = i;
    }
  }
  if (best >= 1) {
    keep[farthest] = true;
    Simplify(in, first, farthest, keep);
    Simplify(in, farthest, last, keep);
  }
}

} // namespace

void SimplifyContour(std::vector<Point> &points)
{
  if (points.size() <= 2)
    return;
  // Points are only marked during the recursion and copied afterwards, so the indices stay valid
  // and the order is preserved.
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  Simplify(points, 0, points.size() - 1, keep);
  std::vector<Point> out;
  for (size_t i = 0; i < points.size(); ++i)
    if (keep[i])
      out.push_back(points[i]);
  points = std::move(out);
}

bool ContourFromImage(const cDIBDC &image, std::vector<cVector3D> &points)
{
  if (image.IsEmpty())
    return false;
  points.clear();
  ColourRegionTracer tracer(image);
  int sx = 0, sy = 0;
  bool found = false;
  for (int y = 0; y < image.Height() && !found; ++y)
    for (int x = 0; x < image.Width() && !found; ++x)
      if (tracer.IsRegionPixel(x, y)) {
        sx = x;
        sy = y;
        found = true;
      }
  std::vector<Point> contour = tracer.TraceContour(sx, sy);
  SimplifyContour(contour);
  for (const Point &p : contour)
    points.push_back({float(p.first) / image.Width(), float(p.second) / image.Height(), 0});
  return true;
}

bool ContourFromTexture(uint32_t textureId, std::vector<cVector3D> &points)
{
  const cTextureBind *bind = FindTextureBind(textureId);
  if (!bind)
    return false;
  const std::optional<std::string> path = ResolveTextureFile(bind->fileName, false);
  if (!path)
    return false;
  const std::unique_ptr<cPicture> picture = LoadPictureFile(*path, cDIBDC::Fit(true));
  cDIBDC image;
  if (!picture || !image.LoadPicture(*picture, true))
    return false;
  return ContourFromImage(image, points);
}

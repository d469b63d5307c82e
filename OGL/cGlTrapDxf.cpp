// Drawing mode 15: DXF entities of what elements draw.
#include "cGlTrapDxf.h"

#include "ExchangeText.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cPolygTess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

cGlTrapDxf::cGlTrapDxf() = default;
cGlTrapDxf::~cGlTrapDxf() = default;

cGlTrapDxf &DxfTrap()
{
  static cGlTrapDxf trap;
  return trap;
}

void cGlTrapDxf::BeginMode()
{
  ResetExportState();
  writeOk = true;
  skippedNonFinite = 0;
}

void cGlTrapDxf::EndMode()
{
  if (skippedNonFinite > 0)
    TracePrintf("DXF export: %lld entities with coordinates that are not finite left out\n",
                static_cast<long long>(skippedNonFinite));
  output = nullptr;
}

void cGlTrapDxf::BeginLines()
{
  Begin(kLines);
}
void cGlTrapDxf::BeginLineLoop()
{
  Begin(kLineLoop);
}
void cGlTrapDxf::BeginLineStrip()
{
  Begin(kLineStrip);
}

void cGlTrapDxf::Vertex3d(double x, double y, double z, bool newContour)
{
  StoreVertex(x, y, z, newContour, false);
}

void cGlTrapDxf::End()
{
  int32_t n, k;
  TakePrimitive(n, k);
  if (n < 2 || k < kLines || k > kPolygon)
    return;
  int32_t r[4];
  auto offer = [&](std::initializer_list<int32_t> list) { Offer(list.begin(), static_cast<int32_t>(list.size())); };
  switch (k) {
  case kLines:
    for (int32_t i = 0; i + 1 < n; i += 2) {
      const int32_t pair[2] = {i, i + 1};
      OfferWire(pair, 2, false);
    }
    break;
  case kLineStrip:
  case kLineLoop:
    contour.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      contour[i] = i;
    OfferWire(contour.data(), n, k == kLineLoop);
    break;
  case kTriangles:
    for (int32_t i = 0; i + 2 < n; i += 3)
      offer({i, i + 1, i + 2});
    break;
  case kQuads:
    for (int32_t i = 0; i + 3 < n; i += 4)
      offer({i, i + 1, i + 2, i + 3});
    break;
  case kStrip: // every second triangle with its first two vertices exchanged, as OpenGL orients it
    for (int32_t i = 2; i < n; ++i)
      if (i % 2 == 0)
        offer({i - 2, i - 1, i});
      else
        offer({i - 1, i - 2, i});
    break;
  case kFan:
    for (int32_t i = 2; i < n; ++i)
      offer({0, i - 1, i});
    break;
  case kQuadStrip: {
    cTrapVertexStore &V = TrapVertices();
    for (int32_t i = 2; i < n - 1; i += 2) {
      int32_t m = 0;
      r[m++] = i - 2;
      if (!SameTrapPoint(V.At(i - 1), V.At(i - 2)))
        r[m++] = i - 1;
      if (!SameTrapPoint(V.At(i + 1), V.At(i - 1)))
        r[m++] = i + 1;
      if (!SameTrapPoint(V.At(i), V.At(i + 1)))
        r[m++] = i;
      if (m >= 3)
        Offer(r, m);
    }
    break;
  }
  case kPolygon: {
    // One contour is one entity. A polygon with holes becomes the triangles of the tessellator (as
    // in the OBJ export): a face or outline per contour would fill every hole.
    cTrapVertexStore &V = TrapVertices();
    bool holes = false;
    for (int32_t i = 1; i < n && !holes; ++i)
      holes = (V.At(i).flags & kTrapVertexContourStart) != 0;
    if (!holes) {
      contour.clear();
      for (int32_t i = 0; i < n; ++i)
        contour.push_back(i);
      Offer(contour.data(), n);
      break;
    }
    if (!TessellateFiniteTrapPolygon(tess, n, [&](int32_t a, int32_t b, int32_t c) { offer({a, b, c}); })) {
      ++skippedNonFinite;
      return;
    }
    break;
  }
  default: break;
  }
}

bool cGlTrapDxf::Keep(const int32_t *records, int32_t count, bool closed)
{
  cTrapVertexStore &V = TrapVertices();
  entity.clear();
  for (int32_t i = 0; i < count; ++i)
    if (entity.empty() || !SameTrapPoint(V.At(records[i]), V.At(entity.back())))
      entity.push_back(records[i]);
  if (closed && entity.size() > 1 && SameTrapPoint(V.At(entity.back()), V.At(entity.front())))
    entity.pop_back();
  for (int32_t r : entity)
    if (!FiniteTrapPoint(V.At(r))) {
      ++skippedNonFinite;
      entity.clear();
      return false;
    }
  return true;
}

namespace {
// The room a point's three groups take at most.
constexpr size_t kDxfPointRoom = 3 * (5 + cExchangeText::kNumberRoom + 2);

// The groups code, code + 10 and code + 20 of a point at `at` (kDxfPointRoom free there), its
// coordinates as floats; the end of the text.
char *PutDxfPoint(cExchangeText &text, char *at, int code, float x, float y, float z)
{
  const float coords[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    const int c = code + 10 * a;
    const char head[] = {' ', char('0' + c / 10), char('0' + c % 10), '\r', '\n'};
    std::memcpy(at, head, sizeof head);
    at = text.PutFloatAt(at + sizeof head, coords[a]);
    std::memcpy(at, "\r\n", 2);
    at += 2;
  }
  return at;
}

// Puts a constant text at `at`; the end of the text.
template <size_t N> char *PutDxfText(char *at, const char (&constant)[N])
{
  std::memcpy(at, constant, N - 1);
  return at + (N - 1);
}
} // namespace

void cGlTrapDxf::PutPoint(int code, const TrapVertex &v)
{
  text.Taken(PutDxfPoint(text, text.Reserve(kDxfPointRoom), code, float(v.x), float(v.y), float(v.z)));
}

void cGlTrapDxf::OfferWire(const int32_t *records, int32_t count, bool closed)
{
  // Wires stay wires: two points a LINE, more an open (or, for a loop, closed) 3D POLYLINE.
  if (!Keep(records, count, closed) || entity.size() < 2 || !output)
    return;
  cTrapVertexStore &V = TrapVertices();
  text.Reset(output);
  if (entity.size() == 2) {
    text.Put(" 0\r\nLINE\r\n 8\r\n0\r\n 62\r\n0\r\n");
    PutPoint(10, V.At(entity[0]));
    PutPoint(11, V.At(entity[1]));
  } else {
    text.Put(closed ? " 0\r\nPOLYLINE\r\n 8\r\n0\r\n 62\r\n0\r\n 70\r\n9\r\n 66\r\n1\r\n"
                    : " 0\r\nPOLYLINE\r\n 8\r\n0\r\n 62\r\n0\r\n 70\r\n8\r\n 66\r\n1\r\n");
    for (int32_t r : entity) {
      text.Put(" 0\r\nVERTEX\r\n 8\r\n0\r\n 70\r\n32\r\n");
      PutPoint(10, V.At(r));
    }
    text.Put(" 0\r\nSEQEND\r\n 8\r\n0\r\n");
  }
  if (!text.Flush())
    writeOk = false;
}

void cGlTrapDxf::Offer(const int32_t *records, int32_t count)
{
  // Each point turned into the floats that are written once, then compared and written as such
  // (SameTrapPoint and FiniteTrapPoint on the same floats).
  using Point = std::array<float, 3>;
  auto same = [](const Point &a, const Point &b) {
    constexpr double kEpsilon = 1.0 / 8388608.0;
    return std::fabs(a[0] - b[0]) < kEpsilon && std::fabs(a[1] - b[1]) < kEpsilon && std::fabs(a[2] - b[2]) < kEpsilon;
  };
  cTrapVertexStore &V = TrapVertices();
  std::vector<Point> &points = facePoints;
  points.clear();
  for (int32_t i = 0; i < count; ++i) {
    const TrapVertex &v = V.At(records[i]);
    const Point p{float(v.x), float(v.y), float(v.z)};
    if (points.empty() || !same(p, points.back()))
      points.push_back(p);
  }
  if (points.size() > 1 && same(points.back(), points.front()))
    points.pop_back();
  const size_t m = points.size();
  if (m < 3)
    return;
  if (frontFaceCW) // a face under a mirroring matrix: counter-clockwise where it lands
    std::reverse(points.begin(), points.end());
  for (const Point &p : points)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      ++skippedNonFinite;
      return;
    }
  if (!output)
    return;
  text.Reset(output);
  if (m <= 4) {
    // The face made in place: a 3DFACE takes at most this much.
    constexpr size_t kFaceRoom = 32 + 4 * 3 * (5 + cExchangeText::kNumberRoom + 2);
    char *at = PutDxfText(text.Reserve(kFaceRoom), " 0\r\n3DFACE\r\n 8\r\n0\r\n 62\r\n0\r\n");
    for (int c = 0; c < 4; ++c) {
      const Point &p = points[size_t(c) % m];
      for (int a = 0; a < 3; ++a) { // group codes 10 + c, 20 + c, 30 + c
        const char code[] = {' ', char('1' + a), char('0' + c), '\r', '\n'};
        std::memcpy(at, code, sizeof code);
        at = text.PutFloatAt(at + sizeof code, p[size_t(a)]);
        at = PutDxfText(at, "\r\n");
      }
    }
    text.Taken(at);
  } else {
    text.Put(" 0\r\nPOLYLINE\r\n 8\r\n0\r\n 62\r\n0\r\n 70\r\n9\r\n 66\r\n1\r\n");
    for (const Point &p : points) {
      char *at = PutDxfText(text.Reserve(32 + kDxfPointRoom), " 0\r\nVERTEX\r\n 8\r\n0\r\n");
      text.Taken(PutDxfPoint(text, at, 10, p[0], p[1], p[2]));
    }
    text.Put(" 0\r\nSEQEND\r\n");
  }
  if (!text.Flush())
    writeOk = false;
}

void cGlTrapDxf::SetMaterial(const cColor3D *, bool) {}

// No occlusion query here: the element simply draws into the file.
void cGlTrapDxf::DrawQueryVisibility(cAtom *e, int32_t arg, int32_t, bool)
{
  if (e)
    e->Draw(static_cast<uint32_t>(arg));
}

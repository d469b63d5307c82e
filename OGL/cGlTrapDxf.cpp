// Drawing mode 15: DXF entities of what elements draw.
#include "cGlTrapDxf.h"

#include "ExchangeText.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cPolygTess.h"

#include <algorithm>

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

void cGlTrapDxf::PutPoint(int code, const TrapVertex &v)
{
  const double coords[3] = {v.x, v.y, v.z};
  for (int a = 0; a < 3; ++a) { // group codes code, code + 10, code + 20
    const int c = code + 10 * a;
    const char head[] = {' ', char('0' + c / 10), char('0' + c % 10), '\r', '\n'};
    text.Put(std::string_view(head, sizeof head)).Put(float(coords[a])).Put("\r\n");
  }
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
  cTrapVertexStore &V = TrapVertices();
  entity.clear();
  for (int32_t i = 0; i < count; ++i)
    if (entity.empty() || !SameTrapPoint(V.At(records[i]), V.At(entity.back())))
      entity.push_back(records[i]);
  if (entity.size() > 1 && SameTrapPoint(V.At(entity.back()), V.At(entity.front())))
    entity.pop_back();
  const size_t m = entity.size();
  if (m < 3)
    return;
  if (frontFaceCW) // a face under a mirroring matrix: counter-clockwise where it lands
    std::reverse(entity.begin(), entity.end());
  for (int32_t r : entity)
    if (!FiniteTrapPoint(V.At(r))) {
      ++skippedNonFinite;
      return;
    }
  if (!output)
    return;
  text.Reset(output);
  if (m <= 4) {
    text.Put(" 0\r\n3DFACE\r\n 8\r\n0\r\n 62\r\n0\r\n");
    for (int c = 0; c < 4; ++c) {
      const TrapVertex &v = V.At(entity[c % m]);
      const double coords[3] = {v.x, v.y, v.z};
      for (int a = 0; a < 3; ++a) { // group codes 10 + c, 20 + c, 30 + c
        const char code[] = {' ', char('1' + a), char('0' + c), '\r', '\n'};
        text.Put(std::string_view(code, sizeof code)).Put(float(coords[a])).Put("\r\n");
      }
    }
  } else {
    text.Put(" 0\r\nPOLYLINE\r\n 8\r\n0\r\n 62\r\n0\r\n 70\r\n9\r\n 66\r\n1\r\n");
    for (int32_t r : entity) {
      const TrapVertex &v = V.At(r);
      text.Put(" 0\r\nVERTEX\r\n 8\r\n0\r\n 10\r\n").Put(float(v.x));
      text.Put("\r\n 20\r\n").Put(float(v.y)).Put("\r\n 30\r\n").Put(float(v.z)).Put("\r\n");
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

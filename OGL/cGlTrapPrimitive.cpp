// The primitive capture.
#include "cGlTrapPrimitive.h"

#include "CaptureModes.h"

#include "GlBackend.h"
#include "PolygonGeometry.h"
#include "cColor3D.h"
#include "cGlMacro.h"
#include "cStockTexture.h"
#include "cTextureBind.h"
#include "cVertex.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Records immediate-mode drawing as macro records, one colour per record. A Begin call sets
// primitiveKind, Vertex3d puts each transformed vertex into the shared trap ring, and End passes
// the kind and ringIndex to Record. Record either has Split cut the primitive into convex pieces
// or stores it whole, reordered when front faces are clockwise. BeginMode must come first because
// it makes the macro; once TakeMacro has given it away, Record drops whatever is drawn until the
// next BeginMode.
TrapVertex &Ring(int32_t i) { return TrapVertices().At(i); }
bool Same(const TrapVertex &a, const TrapVertex &b) { return SameCapturePoint(a, b); }

// trunc(v x 255) kept to its low byte; not a number gives 0.
uint8_t ColourByte(double v)
{
  // Values outside 0 to 1 wrap instead of saturating: 1.0 gives 255, but 2.0 gives 510, whose low
  // byte is 254. The clamp keeps huge finite values within what int64_t can hold, since converting
  // beyond that is undefined.
  const double scaled = std::trunc(v * 255);
  return std::isfinite(scaled) ? uint8_t(int64_t(std::clamp(scaled, -1e15, 1e15)) & 0xFF) : 0;
}

} // namespace

cGlTrapPrimitive::cGlTrapPrimitive() = default;
cGlTrapPrimitive::~cGlTrapPrimitive() = default;

void cGlTrapPrimitive::BeginMode()
{
  ResetMatrix(mdlt::GlContextIsCurrent());
  ringIndex = 0;
  primitiveKind = 0;
  polygonOpen = false;
  invisible = frontFaceCW = false;
  // Each BeginMode returns to surfaces only, so a caller that wants lines must clear this after
  // the mode has begun.
  polygonsOnly = true;
  element = nullptr;
  Release();
  macro = std::make_unique<cGlMacro>();
}

void cGlTrapPrimitive::Release() { macro.reset(); }

bool cGlTrapPrimitive::BeginElement(cAtom *e)
{
  element = e;
  return true;
}

// Ownership passes to the caller, so a second call returns null.
cGlMacro *cGlTrapPrimitive::TakeMacro()
{
  if (macro)
    macro->Finalise();
  return macro.release();
}

void cGlTrapPrimitive::BeginContour()
{
  // Only a contour that follows another in the same polygon sets polygonOpen; the first just
  // selects kind 9, as its start needs no mark.
  if (primitiveKind == 9)
    polygonOpen = true;
  else
    primitiveKind = 9;
}

void cGlTrapPrimitive::Vertex3d(double x, double y, double z, bool newContour)
{
  if (primitiveKind == 0)
    return;
  // A fifth vertex closes the current quad, so each quad is recorded on its own. End clears
  // primitiveKind, hence the new BeginQuads before the vertex is stored.
  if (primitiveKind == 7 && ringIndex == 4) {
    End();
    BeginQuads();
  }
  const int32_t flag = (newContour || polygonOpen) ? kTrapVertexContourStart : 0;
  TransformVertex(x, y, z, flag, NextTrapVertex());
  // Cleared after one vertex, so that only the first vertex of a contour carries the start flag.
  polygonOpen = false;
}

void cGlTrapPrimitive::End()
{
  // Visibility and colour are read here, not per vertex: the material in force when the primitive
  // ends applies to all of it.
  if (!invisible && primitiveKind >= 1 && primitiveKind <= 9)
    Record(primitiveKind, ringIndex);
  ringIndex = 0;
  primitiveKind = 0;
  polygonOpen = false;
}

void cGlTrapPrimitive::RecordPiece(const TrapVertex *const *points, int count)
{
  // A quad of a strip can shrink below three corners once its coinciding neighbours are dropped;
  // it then leaves no record.
  if (count < 3)
    return;
  macro->BeginRecord(kMacroConvexFan, Rgb());
  for (int k = 0; k < count; ++k) {
    // With four points the turned order is 0, 3, 2, 1.
    const int i = frontFaceCW && k > 0 ? count - k : k; // turned round, the first point kept first
    const float p[3] = {float(points[i]->x), float(points[i]->y), float(points[i]->z)};
    macro->AddVertex(p, 0);
  }
  macro->CloseRecord();
}

void cGlTrapPrimitive::Split(int32_t kind, int32_t n)
{
  auto V = [](int32_t i) -> const TrapVertex & { return Ring(i); };
  auto triangle = [&](int32_t a, int32_t b, int32_t c, bool skipEqual) {
    if (skipEqual && (Same(V(a), V(b)) || Same(V(b), V(c)) || Same(V(a), V(c))))
      return;
    const TrapVertex *p[3] = {&V(a), &V(b), &V(c)};
    RecordPiece(p, 3);
  };
  switch (kind) {
  case 4:
    // An incomplete last triangle is ignored: five vertices give one triangle.
    for (int32_t i = 0; i + 2 < n; i += 3)
      triangle(i, i + 1, i + 2, true);
    break;
  case 5: // every second triangle with its first two vertices exchanged, as OpenGL orients it
    // Vertices 0 to 3 give the triangles 0 1 2 and 2 1 3, which share one winding.
    for (int32_t i = 2; i < n; ++i)
      if (i % 2 == 0)
        triangle(i - 2, i - 1, i, true);
      else
        triangle(i - 1, i - 2, i, true);
    break;
  case 6:
    for (int32_t i = 2; i < n; ++i)
      triangle(0, i - 1, i, false);
    break;
  case 7:
    for (int32_t o = 0; o + 3 < n; o += 4) {
      const TrapVertex *p[4] = {&V(o), &V(o + 1), &V(o + 2), &V(o + 3)};
      RecordPiece(p, 4);
    }
    break;
  case 8:
    // Vertices come in pairs across the strip, so the outline of the first quad runs 0, 1, 3, 2. A
    // corner equal to the one before it is left out, which may turn the quad into a triangle.
    for (int32_t i = 2; i < n - 1; i += 2) {
      if (Same(V(i), V(i - 2)) && Same(V(i + 1), V(i - 1)))
        continue;
      const TrapVertex *p[4];
      int count = 0;
      p[count++] = &V(i - 2);
      if (!Same(V(i - 1), V(i - 2)))
        p[count++] = &V(i - 1);
      if (!Same(V(i + 1), *p[count - 1]))
        p[count++] = &V(i + 1);
      if (!Same(V(i), V(i + 1)))
        p[count++] = &V(i);
      RecordPiece(p, count);
    }
    break;
  default:
    break;
  }
}

void cGlTrapPrimitive::Record(int32_t kind, int32_t n)
{
  if (!macro)
    return;
  if (kind != 1 && kind != 3 && n < 2)
    return;
  // Polygons are not split even when only surfaces are kept: they go on below and stay whole, with
  // their contour marks.
  if (polygonsOnly && kind != 9) {
    Split(kind, n);
    return;
  }
  int32_t stored = kind;
  if (kind == 9 && n > 3) {
    bool oneContour = true;
    std::vector<cVertex3D> points(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      const TrapVertex &r = Ring(i);
      if (i > 0 && (r.flags & kTrapVertexContourStart))
        oneContour = false;
      points[size_t(i)].x = float(r.x);
      points[size_t(i)].y = float(r.y);
      points[size_t(i)].z = float(r.z);
    }
    // Only a single contour can become a fan, since a fan has no way to express a hole. Other
    // polygons keep their kind.
    if (oneContour && IsConvexPolygon3D(n, points.data(), nullptr))
      stored = kMacroConvexFan;
  }
  // Under clockwise front faces every surface comes turned round, its vertices reordered: a
  // polygon's contours each from the last point back to the second, after the first; triangles
  // and quads each after their first corner; a fan after its centre. The triangles of a strip or
  // a quad strip are listed one by one, each turned round (those repeating a corner left out).
  std::vector<int32_t> order;
  if (frontFaceCW && kind >= kMacroTriangles) {
    order.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      order[size_t(i)] = i;
    // Keeps the first index of each run and reverses the rest: two quads 0 to 7 become 0 3 2 1 4 7
    // 6 5.
    auto turnRuns = [&](auto startsRun) {
      for (int32_t b = 0; b < n;) {
        int32_t e = b + 1;
        while (e < n && !startsRun(e))
          ++e;
        std::reverse(order.begin() + b + 1, order.begin() + e);
        b = e;
      }
    };
    // Chosen by the drawn kind, not by `stored`: a convex polygon stored as a fan is turned as one
    // contour, 0, n-1, ..., 1, which is also a correct fan about its first point.
    switch (kind) {
    case kMacroTriangles: turnRuns([](int32_t i) { return i % 3 == 0; }); break;
    case kMacroQuads: turnRuns([](int32_t i) { return i % 4 == 0; }); break;
    case kMacroTriangleFan: turnRuns([](int32_t) { return false; }); break;
    case kMacroTriangleStrip:
    case kMacroQuadStrip: {
      order.clear();
      auto turned = [&](int32_t a, int32_t b, int32_t c) {
        if (!Same(Ring(a), Ring(b)) && !Same(Ring(b), Ring(c)) && !Same(Ring(a), Ring(c)))
          order.insert(order.end(), {a, c, b});
      };
      if (kind == kMacroTriangleStrip) {
        for (int32_t i = 2; i < n; ++i) { // every second triangle as OpenGL orients it
          if (i % 2 == 0)
            turned(i - 2, i - 1, i);
          else
            turned(i - 1, i - 2, i);
        }
      } else {
        // The first quad gives 0 2 1 and 1 2 3 once turned.
        for (int32_t i = 2; i + 1 < n; i += 2) { // each quad split as the triangle capture splits it
          turned(i - 2, i - 1, i);
          turned(i - 1, i + 1, i);
        }
      }
      // Leaves before BeginRecord, so a strip of nothing but degenerate triangles makes no empty
      // record.
      if (order.empty())
        return;
      stored = kMacroTriangles;
      break;
    }
    default: // polygons
      turnRuns([](int32_t i) { return (Ring(i).flags & kTrapVertexContourStart) != 0; });
      break;
    }
  }
  // Listed triangles go into as many records as a record's length allows.
  constexpr int32_t kTrianglesPerRecord = (kMacroMaxRecordCells - 2) / 3 * 3;
  // True only for strips taken apart above, whose list can be nearly three times as long as the
  // strip. The limit is a multiple of three, so no triangle is divided between two records.
  const bool listed = stored == kMacroTriangles && kind != kMacroTriangles;
  macro->BeginRecord(stored, Rgb());
  for (int32_t k = 0; k < (order.empty() ? n : int32_t(order.size())); ++k) {
    if (listed && k > 0 && k % kTrianglesPerRecord == 0) {
      macro->CloseRecord();
      macro->BeginRecord(stored, Rgb());
    }
    const TrapVertex &r = Ring(order.empty() ? k : order[size_t(k)]);
    const float p[3] = {float(r.x), float(r.y), float(r.z)};
    macro->AddVertex(p, int16_t(r.flags & kTrapVertexContourStart)); // each contour's first stays first
  }
  macro->CloseRecord();
}

void cGlTrapPrimitive::Color(double r, double g, double b)
{
  red = ColourByte(r);
  green = ColourByte(g);
  blue = ColourByte(b);
  alphaByte = 255;
}

void cGlTrapPrimitive::SetMaterial(const cColor3D *material, bool)
{
  // A null material leaves both colour and visibility as they were.
  if (!material)
    return;
  invisible = material->GetTransmit() > 0.99f;
  if (const int id = material->GetTextureId()) {
    const cTextureBind *bind = FindTextureBind(uint32_t(id));
    // The average colour holds red in its lowest byte; a texture with no known binding counts as
    // white.
    const uint32_t average = bind ? bind->averageColor : 0xFFFFFFu;
    red = uint8_t(average);
    green = uint8_t(average >> 8);
    blue = uint8_t(average >> 16);
  } else {
    red = material->r;
    green = material->g;
    blue = material->b;
    alphaByte = material->a;
  }
}

cGlTrapPrimitive &PrimitiveTrap()
{
  static cGlTrapPrimitive trap;
  return trap;
}

// The function mode.
#include "cGlFunc.h"

#include "CaptureModes.h"

#include "MaterialPresets.h"
#include "cPolygTess.h"

#include <algorithm>
#include <cmath>

namespace {

TrapVertex &Ring(int32_t i) { return TrapVertices().At(i); }
// Used to recognise a quad of a strip that has no extent.
bool Same(const TrapVertex &a, const TrapVertex &b) { return SameCapturePoint(a, b); }
constexpr int32_t kGlTriangleFan = 0x0006; // GL_TRIANGLE_FAN

} // namespace

cGlFunc::cGlFunc() = default;
cGlFunc::~cGlFunc() = default;

void cGlFunc::BeginMode()
{
  ResetMatrix(false);
  ringIndex = 0;
  primitiveKind = 0;
  invisible = ignoreAspect = frontFaceCW = stripOdd = false;
  polygonOpen = false;
  element = nullptr;
  // These three settings go back to their defaults here, so a caller sets them after the mode has
  // begun. `receiver` and `deliveryFlags` are left as they were.
  outlineReceiver = nullptr;
  positionsOnly = wholeFans = false;
  Release();
  int found = 0;
  material.CopyFrom(&FindMaterialPreset("white", found));
}

void cGlFunc::EndMode() { Release(); }
void cGlFunc::Release() { indices.clear(); }

bool cGlFunc::BeginElement(cAtom *e)
{
  element = e;
  return true;
}

// The first call opens a polygon; a further call before End() only marks the next vertex as the
// start of a new contour.
void cGlFunc::BeginContour()
{
  if (primitiveKind == 9)
    polygonOpen = true;
  else
    primitiveKind = 9;
}

void cGlFunc::GlFuncDeliver()
{
  // Empties the index list and the ring index on every way out, also when nothing is delivered.
  // Strip and fan code in Vertex3d() therefore sets ringIndex again afterwards.
  struct Clear {
    cGlFunc &f;
    ~Clear()
    {
      f.indices.clear();
      f.ringIndex = 0;
    }
  } clear{*this};
  if (!element || primitiveKind == 0 || !receiver)
    return;
  // Kinds below 4 are lines and have no front face to turn.
  if (frontFaceCW && primitiveKind >= 4)
    TurnRound(deliveryFlags != 0);
  GlFuncAccess access{this};
  receiver(&access);
}

void cGlFunc::DeliverOutline()
{
  // With nonzero delivery flags the ordinary receiver already gets closed outlines.
  if (!element || primitiveKind == 0 || !outlineReceiver || deliveryFlags)
    return;
  GlFuncAccess access{this};
  if (!frontFaceCW || primitiveKind < 4) {
    outlineReceiver(&access);
    return;
  }
  const std::vector<uint32_t> kept = indices; // the primitive itself follows in its own order
  TurnRound(true);
  outlineReceiver(&access);
  indices = kept;
}

void cGlFunc::TurnRound(bool closed)
{
  // A primitive without an index list gets one naming its ring records in order, so the records
  // themselves stay in place.
  if (indices.empty())
    for (int32_t i = 0; i < ringIndex; ++i)
      indices.push_back(uint32_t(i));
  // The first corner stays put: {0, 1, 2} becomes {0, 2, 1}, and the closed {0, 1, 2, 0} becomes
  // {0, 2, 1, 0}. Shorter lists have nothing to exchange.
  if (indices.size() >= (closed ? 4u : 3u))
    std::reverse(indices.begin() + 1, indices.end() - (closed ? 1 : 0));
}

void cGlFunc::Vertex3d(double x, double y, double z, bool newContour)
{
  const int32_t flag = (newContour || polygonOpen) ? kTrapVertexContourStart : 0;
  TransformVertex(x, y, z, flag, NextTrapVertex());
  polygonOpen = false;
  const int32_t n = ringIndex;
  switch (primitiveKind) {
  case 1:
    if (n == 2)
      GlFuncDeliver();
    break;
  case 4:
  case 5:
  case 6:
    if (n == 3) {
      const bool turned = primitiveKind == 5 && stripOdd;
      if (turned) // OpenGL's orientation of the strip's second, fourth ... triangle
        std::swap(Ring(0), Ring(1));
      if (deliveryFlags || outlineReceiver) {
        // The repeated first vertex closes the outline. With flags 0 it is hidden again below by
        // setting ringIndex back to 3, so the receiver sees a plain triangle.
        Ring(3) = Ring(0);
        ringIndex = 4;
        DeliverOutline();
        if (!deliveryFlags)
          ringIndex = 3;
      }
      GlFuncDeliver();
      if (primitiveKind == 4)
        break;
      // The next triangle of a strip starts from its last two vertices (the first of them back in
      // Ring(0) after an exchange), of a fan from its first and last.
      if (primitiveKind == 5) {
        // For strip vertices A B C D E, the second triangle B C D is delivered as C B D. Ring(0)
        // then already holds C, and with D moved into Ring(1) the third triangle becomes C D E.
        if (!turned)
          Ring(0) = Ring(1);
        stripOdd = !stripOdd;
      }
      Ring(1) = Ring(2);
      // The delivery has set the ring index to 0; 2 keeps the shared edge, so that one more vertex
      // completes the next triangle.
      ringIndex = 2;
    }
    break;
  case 7:
    if (n == 4) {
      if (deliveryFlags || outlineReceiver) {
        Ring(4) = Ring(0);
        ringIndex = 5;
        DeliverOutline();
        if (!deliveryFlags)
          ringIndex = 4;
      }
      GlFuncDeliver();
    }
    break;
  case 8:
    if (n == 4) {
      // A quad whose far edge coincides with its near edge is not delivered, but the strip still
      // moves on to the new edge.
      if (!(Same(Ring(2), Ring(0)) && Same(Ring(3), Ring(1)))) {
        indices = {0, 1, 3, 2, 0};
        DeliverOutline();
        // The trailing 0 only closes the outline; without delivery flags the receiver gets the
        // four corners 0, 1, 3, 2.
        if (!deliveryFlags)
          indices.pop_back();
        GlFuncDeliver();
      }
      Ring(0) = Ring(2);
      Ring(1) = Ring(3);
      ringIndex = 2;
    }
    break;
  default:
    break;
  }
}

void cGlFunc::DeliverPolygon(int32_t n)
{
  if (outlineReceiver && !deliveryFlags) {
    // The outline form first: each contour closed by its first vertex.
    int32_t b = 0;
    indices.clear();
    for (int32_t i = 0; i < n; ++i) {
      // A contour is cut off only once it has three vertices. The mark on vertex 0 thus delivers
      // nothing, and a mark arriving too early lets the vertices run on in the same contour.
      if ((Ring(i).flags & kTrapVertexContourStart) && i > b + 2) {
        indices.push_back(uint32_t(b));
        DeliverOutline();
        indices.clear();
        b = i;
      }
      indices.push_back(uint32_t(i));
    }
    indices.push_back(uint32_t(b));
    DeliverOutline();
    indices.clear();
  }
  if (n < 4 || deliveryFlags) {
    int32_t b = 0;
    indices.clear();
    for (int32_t i = 0; i < n; ++i) {
      if ((Ring(i).flags & kTrapVertexContourStart) && i > b + 2) {
        if (deliveryFlags)
          indices.push_back(uint32_t(b));
        // The delivery empties the list and the ring index, but the loop counts on `n` and the
        // ring records are still there for the next contour.
        GlFuncDeliver();
        b = i;
      }
      indices.push_back(uint32_t(i));
    }
    if (deliveryFlags)
      indices.push_back(uint32_t(b));
    GlFuncDeliver();
    return;
  }
  // GlFuncDeliver() empties the index list and the ring index; the triangles are read from the
  // tessellator. A receiver that draws a polygon in turn gets a tessellator of its own.
  std::unique_ptr<cPolygTess> own = tess ? std::move(tess) : std::make_unique<cPolygTess>();
  TessellatePolygon(*own, n, nullptr);
  if (wholeFans && own->primitives.size() == 1 && own->primitives[0].kind == kGlTriangleFan) {
    const cTessPrimitive &fan = own->primitives[0];
    const int32_t *fanIndices = own->indices.data() + fan.first;
    indices.assign(fanIndices, fanIndices + fan.count);
    GlFuncDeliver();
  } else {
    own->ForEachTriangle([&](int32_t a, int32_t b, int32_t c) {
      indices = {uint32_t(a), uint32_t(b), uint32_t(c)};
      GlFuncDeliver();
    });
  }
  tess = std::move(own);
}

void cGlFunc::End()
{
  const int32_t n = ringIndex;
  switch (primitiveKind) {
  case 2:
    // A loop is closed by a copy of its first vertex in the next ring record; with fewer than
    // three vertices it is dropped.
    if (n > 2) {
      Ring(n) = Ring(0);
      ringIndex = n + 1;
      GlFuncDeliver();
    }
    break;
  case 3:
    if (n > 1)
      GlFuncDeliver();
    break;
  case 9:
    DeliverPolygon(n);
    break;
  default:
    break;
  }
  // Separate lines, triangles, quads and strips were delivered as their vertices came in. What is
  // left over here is an incomplete primitive and is discarded.
  indices.clear();
  ringIndex = 0;
  primitiveKind = 0;
  polygonOpen = false;
  stripOdd = false;
}

void cGlFunc::Normal(const float n[3])
{
  if (!positionsOnly)
    cGlMatrix::Normal(n);
}

void cGlFunc::SetMaterial(const cColor3D *m, bool aspect)
{
  if (!m)
    return;
  material.CopyFrom(m);
  // An untextured material leaves the previous aspect setting in force.
  if (m->GetTextureId())
    ignoreAspect = aspect;
  // Only noted for receivers to ask about; the primitives are delivered all the same.
  invisible = m->GetTransmit() > 0.9f;
}

void GlFuncClearIndices(GlFuncAccess *access) { access->func->indices.clear(); }

cGlFunc &FunctionTrap()
{
  static cGlFunc trap;
  return trap;
}

bool FunctionModeDeliversLines(const cGlTrapCall &trap)
{
  const auto *f = dynamic_cast<const cGlFunc *>(&trap);
  // Any other mode answers false. Flags of 2 give false as well, flags of 1 or 3 give true.
  return f && (f->deliveryFlags & 1) != 0;
}

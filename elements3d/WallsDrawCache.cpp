// The stored drawing of a walls element: a recording drawing interface that keeps positions in the
// element's frame (dressings' own matrices applied), tessellates general polygons once and keeps
// the state changes between the primitives in order; the replay sends them back through the
// current mode.
#include "WallsDrawCache.h"

#include "LongTriangleSplit.h"
#include "cColor3D.h"
#include "cGlMatrix.h"
#include "cPolygTess.h"

#include <cmath>
#include <cstdint>

namespace {

// Captures what a draw callback sends to the current trap and plays it back later without running
// the callback. Record puts a recorder in place of the trap; it breaks strips, fans, quads and
// polygons into plain triangles and appends vertices of eight floats and ordered steps to one
// piece. Join strings the filled pieces together with shifted vertex positions and drops repeated
// materials, and Replay walks the result. Recording clears the joined flag, so the next Replay
// joins again. Steps hold material pointers, not copies.
constexpr int32_t kPoints = 0, kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kStrip = 5, kFan = 6,
                  kQuads = 7, kQuadStrip = 8, kPolygon = 9;

} // namespace

// Records one piece. Positions, normals and texture planes are carried into the space current
// when recording began (the element's frame), so the replay needs only the element's placement.
class cWallsRecorder : public cGlMatrix {
public:
  cWallsRecorder(cWallsDrawCache::Piece &piece, cPolygTess &tess, float subdivideLimit)
      : out(piece), tess(tess), limit(subdivideLimit)
  {
    // The matrix is reset so that later transforms are relative to the frame at the start of
    // recording. The piece is emptied because recording an index again replaces its content.
    ResetMatrix(false);
    ringIndex = 0;
    polygonOpen = false;
    texGen = false;
    piece.vertices.clear();
    piece.steps.clear();
  }

  bool BeginElement(cAtom *) override { return true; }
  void BeginMode() override {}
  void EndMode() override {}
  void BeginPoints() override { Begin(kPoints); }
  void BeginLines() override { Begin(kLines); }
  void BeginLineLoop() override { Begin(kLineLoop); }
  void BeginLineStrip() override { Begin(kLineStrip); }
  void BeginTriangles() override { Begin(kTriangles); }
  void BeginTriangleFan() override { Begin(kFan); }
  void BeginTriangleStrip() override { Begin(kStrip); }
  void BeginQuadStrip() override { Begin(kQuadStrip); }
  void BeginQuads() override { Begin(kQuads); }
  void BeginPolygon() override { Begin(kPolygon); }

  void BeginContour() override
  {
    // The first call opens the polygon; later ones just mark where a new contour starts.
    if (!polygonOpen) {
      polygonOpen = true;
      ringIndex = 0;
      kind = -1;
    }
    // An empty ring sets no mark, so the first contour stays unflagged and two calls in a row do
    // no harm. After four vertices the fifth gets the flag.
    nextStartsContour = ringIndex > 0;
  }

  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    if (polygonOpen) {
      if (newContour)
        BeginContour();
      // Kept in the space the polygon was given in: the subdivision measures its edges there.
      TrapVertex &v = NextTrapVertex();
      v.x = x;
      v.y = y;
      v.z = z;
      v.s = s;
      v.t = t;
      v.flags = nextStartsContour ? kTrapVertexContourStart : 0;
      nextStartsContour = false;
      return;
    }
    // A vertex outside any open primitive is dropped.
    if (kind < 0)
      return;
    TrapVertex v;
    // Transformed at once, since the matrix may change before the next vertex.
    TransformVertex(x, y, z, 0, v);
    buffer.push_back(v);
    const size_t n = buffer.size();
    switch (kind) {
    case kTriangles:
      if (n == 3) {
        Triangle(buffer[0], buffer[1], buffer[2]);
        buffer.clear();
      }
      break;
    case kStrip:
    case kQuadStrip:
      if (n == 3) {
        // Every second triangle swaps its first two vertices to keep the winding. Vertices 0 to 4
        // give (0, 1, 2), (2, 1, 3) and (2, 3, 4).
        if (stripCount++ % 2 == 0)
          Triangle(buffer[0], buffer[1], buffer[2]);
        else
          Triangle(buffer[1], buffer[0], buffer[2]);
        buffer.erase(buffer.begin());
      }
      break;
    case kFan:
    case kPolygon:
      if (n == 3) {
        Triangle(buffer[0], buffer[1], buffer[2]);
        // The hub and the newest vertex stay, so vertices 0 to 3 give (0, 1, 2) and (0, 2, 3).
        buffer.erase(buffer.begin() + 1);
      }
      break;
    case kQuads:
      if (n == 4) {
        Triangle(buffer[0], buffer[1], buffer[2]);
        Triangle(buffer[0], buffer[2], buffer[3]);
        buffer.clear();
      }
      break;
    default: // points and lines keep their vertices until End
      break;
    }
  }

  void End() override
  {
    if (polygonOpen) {
      polygonOpen = false;
      const int32_t n = ringIndex;
      ringIndex = 0;
      // Fewer than three vertices or a failed tessellation record nothing. The triangles come as
      // indices into the shared vertex store, and their corners are transformed only now, so the
      // matrix must still be the one the polygon was given under.
      if (n >= 3 && tess.Tessellate(n)) {
        cTrapVertexStore &store = TrapVertices();
        tess.ForEachTriangle([&](int32_t a, int32_t b, int32_t c) {
          const TrapVertex &A = store.At(a), &B = store.At(b), &C = store.At(c);
          Subdivide({A.x, A.y, A.z, A.s, A.t}, {B.x, B.y, B.z, B.s, B.t}, {C.x, C.y, C.z, C.s, C.t});
        });
      }
      return;
    }
    // Points and lines get one step per primitive and are not merged, because joined strips or
    // loops would gain connecting lines.
    if (kind == kPoints || kind == kLines || kind == kLineLoop || kind == kLineStrip) {
      if (!buffer.empty()) {
        const int32_t first = int32_t(out.vertices.size() / 8);
        for (const TrapVertex &v : buffer)
          Append(v);
        cWallsDrawCache::Step step;
        step.op = cWallsDrawCache::Op::Draw;
        step.kind = kind;
        step.first = first;
        step.count = int32_t(buffer.size());
        out.steps.push_back(step);
      }
    }
    // Leftover vertices of an unfinished triangle or quad are discarded here.
    buffer.clear();
    kind = -1;
  }

  void SetMaterial(const cColor3D *newMaterial, bool ignoreAspect) override
  {
    texGen = false;
    material = newMaterial;
    // The same material again with only geometry since: the state it sets is still in force.
    for (auto step = out.steps.rbegin(); step != out.steps.rend(); ++step) {
      if (step->op == cWallsDrawCache::Op::Draw)
        continue;
      // Both the pointer and the flag must match for the call to be skipped.
      if (step->op == cWallsDrawCache::Op::Material && step->material == material && step->flag == ignoreAspect)
        return;
      // Any other state step ends the search. In the order material A, draw, colour, material A,
      // the second A is recorded again, since the colour may have changed what A set.
      break;
    }
    cWallsDrawCache::Step step;
    step.op = cWallsDrawCache::Op::Material;
    step.material = material;
    step.flag = ignoreAspect;
    out.steps.push_back(step);
  }

  void SetTexGenPlanes(const float *sPlane, const float *tPlane) override
  {
    // The base class takes the planes first; the values recorded below are read from its
    // `carriedPlanes`, not from the arguments.
    cGlMatrix::SetTexGenPlanes(sPlane, tPlane);
    // Under a material without a texture the shaded modes ignore the planes.
    if (material && material->GetTextureId() == 0)
      return;
    cWallsDrawCache::Step step;
    if (!sPlane || !tPlane) {
      step.op = cWallsDrawCache::Op::NoPlanes;
    } else {
      step.op = cWallsDrawCache::Op::Planes;
      const cVector4D &ps = carriedPlanes[0], &pt = carriedPlanes[1];
      const float values[8] = {float(ps.x), float(ps.y), float(ps.z), float(ps.w),
                               float(pt.x), float(pt.y), float(pt.z), float(pt.w)};
      std::copy(values, values + 8, step.values);
    }
    out.steps.push_back(step);
  }

  void Color(double r, double g, double b) override
  {
    cWallsDrawCache::Step step;
    step.op = cWallsDrawCache::Op::Color;
    step.values[0] = float(r);
    step.values[1] = float(g);
    step.values[2] = float(b);
    out.steps.push_back(step);
  }
  void SetFrontFaceCW(bool clockwise) override { Flag(cWallsDrawCache::Op::FrontFaceCW, clockwise); }
  void SetTwoSided(bool on) override { Flag(cWallsDrawCache::Op::TwoSided, on); }
  void EnableTexture(bool on) override { Flag(cWallsDrawCache::Op::Texture, on); }
  void LineWidth(float pixels) override
  {
    cWallsDrawCache::Step step;
    step.op = cWallsDrawCache::Op::LineWidth;
    step.values[0] = pixels;
    out.steps.push_back(step);
  }
  void DrawQueryVisibility(cAtom *, int32_t, int32_t, bool) override {}

private:
  void Begin(int32_t k)
  {
    kind = k;
    primitiveKind = k;
    buffer.clear();
    stripCount = 0;
  }

  void Flag(cWallsDrawCache::Op op, bool on)
  {
    cWallsDrawCache::Step step;
    step.op = op;
    step.flag = on;
    out.steps.push_back(step);
  }

  void Append(const TrapVertex &v)
  {
    const float record[8] = {v.s, v.t, v.nx, v.ny, v.nz, float(v.x), float(v.y), float(v.z)};
    out.vertices.insert(out.vertices.end(), record, record + 8);
  }

  void Triangle(const TrapVertex &a, const TrapVertex &b, const TrapVertex &c)
  {
    std::vector<cWallsDrawCache::Step> &steps = out.steps;
    const int32_t first = int32_t(out.vertices.size() / 8);
    // Triangles extend the last step only when it is a triangle draw that ends where the new
    // vertices begin. After a step with first 0 and count 6, a quad raises the count to 12; a
    // state change or a line in between starts a new step.
    if (steps.empty() || steps.back().op != cWallsDrawCache::Op::Draw || steps.back().kind != kTriangles ||
        steps.back().first + steps.back().count != first) {
      cWallsDrawCache::Step step;
      step.op = cWallsDrawCache::Op::Draw;
      step.kind = kTriangles;
      // The count is left at its initial value, which has to be zero for the addition below.
      step.first = first;
      steps.push_back(step);
    }
    Append(a);
    Append(b);
    Append(c);
    steps.back().count += 3;
  }

  // A vertex of a tessellated polygon, carried into the recording space with the normal current
  // when the polygon ended (the shaded modes draw a polygon's triangles with that normal).
  TrapVertex Carry(const cSplitVertex &v)
  {
    // The transform takes its texture coordinates from the current s and t, so they are swapped in
    // for this vertex and put back. Otherwise the caller's next vertex would inherit them.
    const float keepS = s, keepT = t;
    s = v.s;
    t = v.t;
    TrapVertex out;
    TransformVertex(v.x, v.y, v.z, 0, out);
    s = keepS;
    t = keepT;
    return out;
  }

  // The pieces the subdividing shaded modes draw of the triangle.
  void Subdivide(const cSplitVertex &a, const cSplitVertex &b, const cSplitVertex &c)
  {
    // One tessellated triangle may become several, and each piece goes through Triangle, so they
    // share a draw step.
    SplitLongTriangle(a, b, c, limit, [this](const cSplitVertex &p, const cSplitVertex &q, const cSplitVertex &r) {
      Triangle(Carry(p), Carry(q), Carry(r));
    });
  }

  cWallsDrawCache::Piece &out;
  cPolygTess &tess;
  float limit;
  const cColor3D *material = nullptr; // the last material set while recording
  // -1 while no primitive is open and while a general polygon is being collected.
  int32_t kind = -1;
  std::vector<TrapVertex> buffer;
  // Triangles made so far in the current strip; its parity decides the winding.
  size_t stripCount = 0;
  bool nextStartsContour = false;
};

cWallsDrawCache::cWallsDrawCache() = default;
cWallsDrawCache::~cWallsDrawCache() = default;

void cWallsDrawCache::Resize(size_t count) { pieces.resize(count); }

void cWallsDrawCache::Record(size_t i, uint64_t key, float subdivideLimit, const std::function<void()> &draw)
{
  if (i >= pieces.size())
    pieces.resize(i + 1);
  if (!tess)
    tess = std::make_unique<cPolygTess>();
  // This reference and the recorder's point into `pieces`, so `draw` must not resize the vector.
  Piece &piece = pieces[i];
  cWallsRecorder recorder(piece, *tess, subdivideLimit);
  // The live trap is kept and put back after the callback, so drawing outside the recording is
  // unaffected.
  cGlTrapCall *live = CurrentTrap;
  CurrentTrap = &recorder;
  draw();
  CurrentTrap = live;
  // The key is just stored with the piece; it is not compared here.
  piece.key = key;
  piece.filled = true;
  joined = false;
  ++recordings;
}

void cWallsDrawCache::Join()
{
  combined.vertices.clear();
  combined.steps.clear();
  // Kept as an index because a push may move the steps in memory. SIZE_MAX means that no state
  // step has been added yet.
  size_t lastState = SIZE_MAX; // the newest step that is not geometry
  for (const Piece &piece : pieces) {
    if (!piece.filled)
      continue;
    const int32_t offset = int32_t(combined.vertices.size() / 8);
    combined.vertices.insert(combined.vertices.end(), piece.vertices.begin(), piece.vertices.end());
    for (const Step &step : piece.steps) {
      if (step.op == Op::Draw) {
        // Steps count from the start of their own piece. After a piece of 10 vertices, a step with
        // first 3 becomes 13.
        const int32_t first = step.first + offset;
        if (!combined.steps.empty()) {
          Step &last = combined.steps.back();
          // Only triangle lists can be run together without changing the picture, and only when no
          // state step lies between them.
          if (last.op == Op::Draw && last.kind == kTriangles && step.kind == kTriangles &&
              last.first + last.count == first) {
            last.count += step.count;
            continue;
          }
        }
        combined.steps.push_back(step);
        combined.steps.back().first = first;
        continue;
      }
      if (step.op == Op::Material && lastState != SIZE_MAX) {
        const Step &previous = combined.steps[lastState];
        // Dropping the repeat also lets the draws around it merge. Two pieces with the same
        // material and 6 and 3 triangle vertices become one material step and one draw of 9.
        if (previous.op == Op::Material && previous.material == step.material && previous.flag == step.flag)
          continue;
      }
      combined.steps.push_back(step);
      lastState = combined.steps.size() - 1;
    }
  }
  joined = true;
}

void cWallsDrawCache::Replay(cGlTrapCall &trap)
{
  if (!joined)
    Join();
  // The trap is given a pointer into `combined`, so that vector must stay unchanged while the
  // steps below draw from it. Without vertices the state steps are still replayed.
  if (!combined.vertices.empty())
    trap.SetVertexArray({combined.vertices.data(), int32_t(combined.vertices.size() / 8)});
  for (const Step &step : combined.steps) {
    switch (step.op) {
    case Op::Draw:
      trap.DrawArrays(step.kind, step.first, step.count);
      break;
    case Op::Material:
      trap.SetMaterial(step.material, step.flag);
      break;
    case Op::Planes:
      // The first four values are the s plane, the last four the t plane.
      trap.SetTexGenPlanes(step.values, step.values + 4);
      break;
    case Op::NoPlanes:
      trap.SetTexGenPlanes(nullptr, nullptr);
      break;
    case Op::Color:
      trap.Color(step.values[0], step.values[1], step.values[2]);
      break;
    case Op::FrontFaceCW:
      trap.SetFrontFaceCW(step.flag);
      break;
    case Op::TwoSided:
      trap.SetTwoSided(step.flag);
      break;
    case Op::LineWidth:
      trap.LineWidth(step.values[0]);
      break;
    case Op::Texture:
      trap.EnableTexture(step.flag);
      break;
    }
  }
}

size_t cWallsDrawCache::VertexCount() const
{
  // Summed over the pieces, so the result does not depend on whether they have been joined.
  size_t n = 0;
  for (const Piece &piece : pieces)
    n += piece.vertices.size() / 8;
  return n;
}

size_t cWallsDrawCache::TriangleVertexCount() const
{
  // Points and lines are left out, so this can be smaller than the full vertex count.
  size_t n = 0;
  for (const Piece &piece : pieces)
    for (const Step &step : piece.steps)
      if (step.op == Op::Draw && step.kind == kTriangles)
        n += size_t(step.count);
  return n;
}

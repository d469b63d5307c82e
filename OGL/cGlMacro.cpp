// The recorded picture of a scene.
#include "cGlMacro.h"

#include "PolygonGeometry.h"
#include "TraceOutput.h"
#include "cColorMaterial.h"
#include "cGlTrapCall.h"
#include "cVertex.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// While this is null, ToPolyg3D() answers an empty list.
MacroPolygonFactoryFn g_polygonFactory = nullptr;

// Grid cells are twenty tolerances wide: a point's neighbours within the tolerance lie in at most
// two cells per axis, and in one cell on nine points in ten. Coordinates beyond the 32-bit cell
// numbers share the outermost cells (still compared exactly).
constexpr double kGridCellsPerUnit = 1.0 / (20.0 * double(kMacroWeldTolerance));

// Rounds down rather than towards zero, so cells have the same width on both sides of the origin:
// 50 tolerances lie in cell 2, minus 1 tolerance in cell -1. The clamp comes before the conversion
// because converting a double outside the int32_t range is undefined; callers pass finite values
// only.
int32_t GridCoordinate(double v)
{
  return int32_t(std::clamp(std::floor(v * kGridCellsPerUnit), double(INT32_MIN), double(INT32_MAX)));
}

// Compares axis by axis, limits included, so the neighbourhood is a cube and not a sphere. A NaN
// makes the test false, so such a point matches nothing.
bool Within(const float *a, const float *b)
{
  const float e = kMacroWeldTolerance;
  return std::fabs(a[0] - b[0]) <= e && std::fabs(a[1] - b[1]) <= e && std::fabs(a[2] - b[2]) <= e;
}

// The kind takes the low 16 bits and the record's length in cells the high 16: kind 4 with length
// 5 gives 0x00050004. The length counts the header and the colour cell too, and must fit 16 bits.
uint32_t Header(int32_t kind, int32_t length) { return uint32_t(kind & 0xFFFF) | (uint32_t(length) << 16); }
int32_t HeaderKind(uint32_t cell) { return int32_t(cell & 0xFFFF); }
int32_t HeaderLength(uint32_t cell) { return int32_t(cell >> 16); }

bool IsPolygonKind(int32_t kind) { return kind == kMacroPolygon || kind == kMacroConvexFan; }

} // namespace

bool IsMacroKind(int32_t kind) { return (kind >= kMacroLines && kind <= kMacroPolygon) || kind == kMacroConvexFan; }

// Answers the previous factory so that a caller can put it back.
MacroPolygonFactoryFn SetMacroPolygonFactory(MacroPolygonFactoryFn factory)
{
  MacroPolygonFactoryFn old = g_polygonFactory;
  g_polygonFactory = factory;
  return old;
}

namespace {

// Spreads the input over all bits. FindSlot() uses only the low bits of the hash, and neighbouring
// cells would otherwise crowd together there.
uint64_t Mix(uint64_t h)
{
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

uint64_t GridHash(int32_t x, int32_t y, int32_t z)
{
  // Three 32-bit numbers do not fit into 64 bits, so z is mixed first and then folded into the
  // packed x and y.
  return Mix((uint64_t(uint32_t(x)) << 32 | uint32_t(y)) ^ Mix(uint64_t(uint32_t(z))));
}

} // namespace

// The slot of the grid cell, or the empty slot where it would go.
cGlMacro::GridSlot *cGlMacro::FindSlot(int32_t x, int32_t y, int32_t z)
{
  // Masking replaces a modulo and needs a table size that is a power of two, which GrowGrid()
  // provides. The probe has no other end than a match or an empty slot, so the table must never be
  // full; Weld() grows it in time.
  const size_t mask = grid.size() - 1;
  for (size_t i = size_t(GridHash(x, y, z)) & mask;; i = (i + 1) & mask) {
    GridSlot &slot = grid[i];
    if (slot.head == kMacroOriginRef || (slot.x == x && slot.y == y && slot.z == z))
      return &slot;
  }
}

void cGlMacro::GrowGrid()
{
  std::vector<GridSlot> old;
  old.swap(grid);
  // An empty slot is told by its head being kMacroOriginRef, a value that no stored point has as
  // its index.
  grid.assign(old.empty() ? 1024 : old.size() * 2, GridSlot{0, 0, 0, kMacroOriginRef});
  // The mask has changed, so each used slot must be placed anew. Only the chain heads move: the
  // chains run through weldNext by point index and stay valid. Slot pointers taken before the call
  // do not.
  for (const GridSlot &slot : old)
    if (slot.head != kMacroOriginRef)
      *FindSlot(slot.x, slot.y, slot.z) = slot;
}

cGlMacro::cGlMacro() = default;
cGlMacro::~cGlMacro() = default;

// ---- recording -----------------------------------------------------------------------------------

bool cGlMacro::BeginRecord(int32_t kind, uint32_t rgb)
{
  if (finalised)
    return false;
  // Remembers where the header cell lies. Its length stays 0 until CloseRecord() knows how many
  // vertices followed.
  openRecord = int32_t(cells.size());
  cells.push_back(Header(kind, 0));
  cells.push_back(rgb & 0xFFFFFF);
  return true;
}

// Answers the index of a stored point within the tolerance, or stores the point as a new one.
// Points near the origin are not stored at all but get kMacroOriginRef; UINT32_MAX means that the
// table is full.
uint32_t cGlMacro::Weld(const float p[3])
{
  static constexpr float kOrigin[3] = {0, 0, 0};
  if (Within(p, kOrigin))
    return kMacroOriginRef;
  // Infinite or NaN coordinates have no grid cell. Such a point is stored without being entered in
  // the grid, so it is never shared.
  const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  const float e = kMacroWeldTolerance;
  GridSlot *own = nullptr; // the slot of the point's own grid cell, found on the way
  int32_t cell[3] = {0, 0, 0};
  if (finite) {
    // Growing must come before the search, because `own` points into the grid. The rule keeps the
    // table at most half full: with 1024 slots, the growth to 2048 comes when 512 are in use.
    if (2 * (gridUsed + 1) > grid.size())
      GrowGrid();
    int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      // The range covers the cells that a neighbour within the tolerance can lie in. A point at 10
      // tolerances reaches from 9 to 11 and needs cell 0 alone; one at 20.5 reaches from 19.5 to
      // 21.5 and needs cells 0 and 1.
      lo[a] = GridCoordinate(double(p[a]) - e);
      hi[a] = GridCoordinate(double(p[a]) + e);
      cell[a] = GridCoordinate(p[a]);
    }
    // 64-bit counters: a range ending at the largest cell number must not wrap.
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
          // For a cell not in the table this is an empty slot, whose chain ends at once; looking
          // up adds nothing.
          GridSlot *slot = FindSlot(int32_t(x), int32_t(y), int32_t(z));
          if (x == cell[0] && y == cell[1] && z == cell[2])
            own = slot;
          for (uint32_t i = slot->head; i != kMacroOriginRef; i = weldNext[i])
            if (Within(p, &weldPoints[size_t(i) * 3]))
              return i;
        }
  }
  // One place stays free for the origin, which Finalise() appends as a vertex of its own.
  if (weldPoints.size() / 3 >= kMacroMaxVertices - 1)
    return UINT32_MAX;
  const uint32_t index = uint32_t(weldPoints.size() / 3);
  weldPoints.insert(weldPoints.end(), p, p + 3);
  // Kept in step with weldPoints, also for points outside the grid, so that one index serves both.
  weldNext.push_back(kMacroOriginRef);
  if (finite) {
    if (!own) // the cell lies between the range's ends only when rounding disagrees: look again
      own = FindSlot(cell[0], cell[1], cell[2]);
    // gridUsed counts occupied cells, not points: a further point in the same cell only goes to
    // the front of that cell's chain.
    if (own->head == kMacroOriginRef) {
      *own = GridSlot{cell[0], cell[1], cell[2], index};
      ++gridUsed;
    } else {
      weldNext[index] = own->head;
      own->head = index;
    }
  }
  return index;
}

bool cGlMacro::AddVertex(const float p[3], int16_t flag)
{
  if (finalised || openRecord < 0)
    return false;
  // A full table refuses the vertex but leaves the record open; the caller has to cut or close it.
  const uint32_t ref = Weld(p);
  if (ref == UINT32_MAX)
    return false;
  cells.push_back(ref | (flag ? kMacroContourStart : 0));
  return true;
}

bool cGlMacro::CloseRecord()
{
  if (openRecord < 0)
    return false;
  const size_t length = cells.size() - size_t(openRecord);
  // The header could not carry a longer length. The whole record is cut off again, while the
  // points it welded stay in the table for later records.
  if (length > size_t(kMacroMaxRecordCells)) {
    TracePrintf("Macro record of %zu cells dropped: a record holds at most %d\n", length, kMacroMaxRecordCells);
    cells.resize(size_t(openRecord));
    openRecord = -1;
    return false;
  }
  cells[size_t(openRecord)] = Header(HeaderKind(cells[size_t(openRecord)]), int32_t(length));
  openRecord = -1;
  return true;
}

// While recording, indices refer to weldPoints and the origin has its reserved number; after
// Finalise() they refer to `vertices`, where the origin is an ordinary entry.
const float *cGlMacro::RecordedPoint(uint32_t cell) const
{
  static constexpr float kOrigin[3] = {0, 0, 0};
  const uint32_t index = cell & kMacroIndexMask;
  if (finalised)
    return &vertices[size_t(index) * 3];
  return index == kMacroOriginRef ? kOrigin : &weldPoints[size_t(index) * 3];
}

bool cGlMacro::IsConvexFan(size_t first, size_t count) const
{
  // Three corners or fewer cannot be concave, so they pass without a geometry test.
  if (count < 4)
    return true;
  std::vector<cVertex3D> points(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t cell = cells[first + i];
    // A fan is a single contour and its cells carry no contour marks, so a marked vertex keeps the
    // record a polygon.
    if (cell & kMacroContourStart)
      return false;
    const float *p = RecordedPoint(cell);
    points[i].x = p[0];
    points[i].y = p[1];
    points[i].z = p[2];
  }
  return IsConvexPolygon3D(int(count), points.data(), nullptr);
}

void cGlMacro::ClearWeld()
{
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<float>().swap(weldPoints);
  std::vector<uint32_t>().swap(weldNext);
  std::vector<GridSlot>().swap(grid);
  gridUsed = 0;
}

// Turns the recording into its drawable form: the welded points become the vertex table, the
// origin gets a real index, convex polygons become fans, and the weld tables are freed. Afterwards
// recording is refused, and calling it again changes nothing.
bool cGlMacro::Finalise()
{
  if (finalised)
    return true;
  if (openRecord >= 0)
    CloseRecord();
  const uint32_t recorded = uint32_t(weldPoints.size() / 3);
  vertices.assign(weldPoints.begin(), weldPoints.end());
  // The origin goes last so that the welded indices remain valid. With three welded points,
  // numbered 0 to 2, it becomes vertex 3 and every kMacroOriginRef is rewritten to 3.
  vertices.insert(vertices.end(), {0.0f, 0.0f, 0.0f});
  const uint32_t origin = recorded;
  std::vector<uint32_t> out;
  out.reserve(cells.size());
  size_t at = 0;
  while (at < cells.size()) {
    const int32_t kind = HeaderKind(cells[at]);
    // At least two cells, so that a header with length 0 still moves the walk forward; the end is
    // held to the cells present.
    const size_t length = std::max<size_t>(2, size_t(HeaderLength(cells[at])));
    const size_t end = std::min(cells.size(), at + length);
    if (!IsMacroKind(kind)) {
      TracePrintf("Error in MACRO cycle (finalise descripteur) \n");
      at = end;
      continue;
    }
    const size_t first = at + 2, count = end > first ? end - first : 0;
    int32_t storedKind = kind;
    // Runs before `finalised` is set and before the cells are swapped, because IsConvexFan() reads
    // the old cells through the welded points.
    if (kind == kMacroPolygon && IsConvexFan(first, count))
      storedKind = kMacroConvexFan;
    out.push_back(Header(storedKind, int32_t(end - at)));
    out.push_back(at + 1 < end ? cells[at + 1] : 0);
    for (size_t i = first; i < end; ++i) {
      uint32_t index = cells[i] & kMacroIndexMask;
      if (index == kMacroOriginRef)
        index = origin;
      // Contour marks survive only in polygon records; ValidateCells() refuses them in any other
      // kind.
      out.push_back(storedKind == kMacroPolygon ? index | (cells[i] & kMacroContourStart) : index);
    }
    at = end;
  }
  cells.swap(out);
  ClearWeld();
  finalised = true;
  return true;
}

// ---- the stored stream ---------------------------------------------------------------------------

bool cGlMacro::ValidateCells() const
{
  // Replay and drawing index `vertices` without a test, so every stored index must be below this
  // count.
  const size_t n = vertices.size() / 3;
  size_t at = 0;
  while (at < cells.size()) {
    const int32_t kind = HeaderKind(cells[at]);
    const size_t length = size_t(HeaderLength(cells[at]));
    // Lengths below 2 would leave out the header or colour cell and could stall the walk. The
    // subtraction cannot wrap, since `at` is below the size here.
    if (!IsMacroKind(kind) || length < 2 || length > cells.size() - at)
      return false;
    for (size_t i = at + 2; i < at + length; ++i) {
      const uint32_t cell = cells[i];
      if ((cell & 0x70000000u) || (cell & kMacroIndexMask) >= n)
        return false;
      if ((cell & kMacroContourStart) && kind != kMacroPolygon)
        return false;
    }
    at += length;
  }
  return true;
}

bool cGlMacro::LoadCells(cVirtualArc &arc)
{
  // Whatever was held before is dropped first, even if the reading then fails.
  cells.clear();
  vertices.clear();
  ClearWeld();
  openRecord = -1;
  finalised = false;
  uint8_t version = 0;
  int32_t n = 0, m = 0;
  // The byte check comes before the resize, so a damaged count cannot cause a huge allocation. A
  // vertex takes 12 bytes, three floats, and the product is formed in 64 bits.
  bool ok = arc.ReadValue(version) && version == 2 && arc.ReadValue(n) && n >= 0 &&
            uint64_t(n) <= kMacroMaxVertices && arc.HasBytes(uint64_t(n) * 12);
  if (ok) {
    vertices.resize(size_t(n) * 3);
    for (size_t i = 0; ok && i < vertices.size(); ++i)
      ok = arc.ReadValue(vertices[i]);
  }
  ok = ok && arc.ReadValue(m) && m >= 0 && arc.HasBytes(uint64_t(m) * 4);
  if (ok) {
    cells.resize(size_t(m));
    for (size_t i = 0; ok && i < cells.size(); ++i)
      ok = arc.ReadValue(cells[i]);
  }
  // The macro becomes usable only if everything was read and the cells pass the check; otherwise
  // it ends up empty and not finalised, and the draw methods answer false.
  finalised = ok && ValidateCells();
  if (!finalised) {
    cells.clear();
    vertices.clear();
  }
  return finalised;
}

bool cGlMacro::LoadPrimitives(cVirtualArc &arc, int32_t count)
{
  if (finalised)
    return false;
  for (int32_t r = 0; r < count; ++r) {
    uint8_t tag = 0;
    cRGBA colour;
    int16_t n = 0, kind = 0;
    // Each vertex takes 16 bytes: three floats and two 16-bit values.
    bool ok = arc.ReadValue(tag) && tag == 1 && LoadColorRecord(colour, arc) && arc.ReadValue(n) &&
              arc.ReadValue(kind) && n >= 0 && arc.HasBytes(uint64_t(n) * 16);
    // The stream marks a convex fan with -1; a macro has its own kind number for it.
    const int32_t macroKind = kind == -1 ? kMacroConvexFan : int32_t(kind);
    ok = ok && IsMacroKind(macroKind);
    // Red goes into the lowest byte: (255, 128, 0) is packed as 0x0080FF.
    if (ok)
      BeginRecord(macroKind, uint32_t(colour.r) | uint32_t(colour.g) << 8 | uint32_t(colour.b) << 16);
    for (int16_t i = 0; ok && i < n; ++i) {
      float p[3];
      int16_t flags = 0, unused = 0;
      ok = arc.ReadValue(p[0]) && arc.ReadValue(p[1]) && arc.ReadValue(p[2]) && arc.ReadValue(flags) &&
           arc.ReadValue(unused) && AddVertex(p, flags);
    }
    if (ok)
      ok = CloseRecord();
    // Only the failing primitive is lost. Those before it are finalised and can be drawn, although
    // the answer is false.
    if (!ok) {
      TracePrintf("\nError while reading cOglScene2D - primitive %d\n", r);
      // CloseRecord() may already have dropped the record itself; cells are cut only while it is
      // still open.
      if (openRecord >= 0) {
        cells.resize(size_t(openRecord));
        openRecord = -1;
      }
      Finalise();
      return false;
    }
  }
  return Finalise();
}

bool cGlMacro::SaveCells(cVirtualArc &arc) const
{
  if (!finalised)
    return false;
  // The order must match LoadCells(): version 2, vertex count, coordinates, cell count, cells.
  bool ok = arc.WriteValue<uint8_t>(2) && arc.WriteValue(int32_t(vertices.size() / 3));
  for (size_t i = 0; ok && i < vertices.size(); ++i)
    ok = arc.WriteValue(vertices[i]);
  ok = ok && arc.WriteValue(int32_t(cells.size()));
  for (size_t i = 0; ok && i < cells.size(); ++i)
    ok = arc.WriteValue(cells[i]);
  return ok;
}

std::unique_ptr<cSceneMacro> cGlMacro::Copy() const
{
  auto copy = std::make_unique<cGlMacro>();
  copy->cells = cells;
  copy->vertices = vertices;
  // The weld tables are copied too, so a copy taken during recording can go on welding. They hold
  // indices and not pointers, so they are valid in the copy as they stand.
  copy->weldPoints = weldPoints;
  copy->weldNext = weldNext;
  copy->grid = grid;
  copy->gridUsed = gridUsed;
  copy->openRecord = openRecord;
  copy->finalised = finalised;
  return copy;
}

// ---- replay --------------------------------------------------------------------------------------

namespace {

// Walks the records of a finalised macro: f(kind, colour, first vertex cell, vertex count); stops
// and answers false when f does.
template <typename F> bool ForEachRecord(const std::vector<uint32_t> &cells, F &&f)
{
  size_t at = 0;
  while (at < cells.size()) {
    const size_t length = std::max<size_t>(2, size_t(HeaderLength(cells[at])));
    const size_t end = std::min(cells.size(), at + length);
    const uint32_t colour = at + 1 < end ? cells[at + 1] : 0;
    // Held to `end`, so that a record cut short gives a vertex count of 0 instead of wrapping
    // below zero.
    const size_t first = std::min(end, at + 2);
    if (!f(HeaderKind(cells[at]), colour, first, end - first))
      return false;
    at = end;
  }
  return true;
}

void BeginKind(cGlTrapCall &trap, int32_t kind)
{
  switch (kind) {
  case kMacroLines: trap.BeginLines(); break;
  case kMacroLineLoop: trap.BeginLineLoop(); break;
  case kMacroLineStrip: trap.BeginLineStrip(); break;
  case kMacroTriangles: trap.BeginTriangles(); break;
  case kMacroTriangleStrip: trap.BeginTriangleStrip(); break;
  case kMacroTriangleFan:
  case kMacroConvexFan: trap.BeginTriangleFan(); break;
  case kMacroQuads: trap.BeginQuads(); break;
  case kMacroQuadStrip: trap.BeginQuadStrip(); break;
  // What remains is the polygon kind, opened by its first contour.
  default: trap.BeginContour(); break;
  }
}

// `at` holds positions in the cell array, not vertex numbers. glArrayElement reads the enabled
// client arrays, so these must describe `vertices` at the time of the call.
void LineLoop(const std::vector<uint32_t> &cells, std::initializer_list<size_t> at)
{
  glBegin(GL_LINE_LOOP);
  for (size_t i : at)
    glArrayElement(GLint(cells[i] & kMacroIndexMask));
  glEnd();
}

} // namespace

bool cGlMacro::Replay(cGlTrapCall &trap) const
{
  if (!finalised)
    return false;
  // Everything goes through the trap's virtual calls, so any drawing mode can receive the scene;
  // no vertex array is needed.
  return ForEachRecord(cells, [&](int32_t kind, uint32_t colour, size_t first, size_t count) {
    if (!IsMacroKind(kind))
      return false;
    trap.Color((colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
    BeginKind(trap, kind);
    for (size_t i = first; i < first + count; ++i) {
      // The first vertex is left out because BeginKind() has already opened that contour.
      if (kind == kMacroPolygon && i > first && (cells[i] & kMacroContourStart))
        trap.BeginContour();
      trap.Vertex3fv(&vertices[size_t(cells[i] & kMacroIndexMask) * 3]);
    }
    trap.End();
    return true;
  });
}

bool cGlMacro::DrawSurface()
{
  if (!finalised)
    return false;
  return ForEachRecord(cells, [&](int32_t kind, uint32_t colour, size_t first, size_t count) {
    const GLubyte rgb[3] = {GLubyte(colour & 0xFF), GLubyte(colour >> 8), GLubyte(colour >> 16)};
    glColor3ubv(rgb);
    // A polygon kept as such may be concave or have several contours, which OpenGL's own
    // primitives cannot fill, so it goes through the current trap.
    if (kind == kMacroPolygon) {
      CurrentTrap->BeginContour();
      for (size_t i = first; i < first + count; ++i) {
        if (cells[i] & kMacroContourStart)
          CurrentTrap->BeginContour();
        CurrentTrap->Vertex3fv(&vertices[size_t(cells[i] & kMacroIndexMask) * 3]);
      }
      CurrentTrap->End();
      return true;
    }
    if (!IsMacroKind(kind)) {
      TracePrintf("Error in MACRO cycle (Draw_Surface) \n");
      return false;
    }
    // Apart from the convex fan, the kind numbers are passed on as OpenGL primitive numbers.
    glBegin(kind == kMacroConvexFan ? GL_TRIANGLE_FAN : GLenum(kind));
    for (size_t i = first; i < first + count; ++i)
      glArrayElement(GLint(cells[i] & kMacroIndexMask));
    glEnd();
    return true;
  });
}

bool cGlMacro::DrawArrays()
{
  if (!finalised)
    return false;
  // Draws edges only. The record's colour is ignored, so the lines take the colour current at the
  // call.
  return ForEachRecord(cells, [&](int32_t kind, uint32_t, size_t first, size_t count) {
    const size_t end = first + count;
    switch (kind) {
    case kMacroLines:
    case kMacroLineStrip:
      glBegin(kind == kMacroLines ? GL_LINES : GL_LINE_STRIP);
      for (size_t i = first; i < end; ++i)
        glArrayElement(GLint(cells[i] & kMacroIndexMask));
      glEnd();
      return true;
    case kMacroLineLoop:
    case kMacroPolygon:
    case kMacroConvexFan:
      glBegin(GL_LINE_LOOP);
      for (size_t i = first; i < end; ++i) {
        // Each further contour gets a loop of its own; without the break a line would join the
        // outline to its hole.
        if (i > first && (cells[i] & kMacroContourStart)) {
          glEnd();
          glBegin(GL_LINE_LOOP);
        }
        glArrayElement(GLint(cells[i] & kMacroIndexMask));
      }
      glEnd();
      return true;
    case kMacroTriangles:
      // Vertices that do not fill a last triangle are left out: seven vertices give two loops.
      for (size_t i = first; i + 2 < end; i += 3)
        LineLoop(cells, {i, i + 1, i + 2});
      return true;
    case kMacroTriangleStrip:
      // Moves on by one vertex, so five vertices give three triangles; edges shared by neighbours
      // are drawn twice.
      for (size_t i = first; i + 2 < end; ++i)
        LineLoop(cells, {i, i + 1, i + 2});
      return true;
    case kMacroTriangleFan:
      for (size_t l = first + 1; l + 1 < end; ++l)
        LineLoop(cells, {first, l, l + 1});
      return true;
    case kMacroQuads:
      for (size_t i = first; i + 3 < end; i += 4)
        LineLoop(cells, {i, i + 1, i + 2, i + 3});
      return true;
    case kMacroQuadStrip:
      // The corners are taken around the quad, since vertices of a strip come in pairs across it:
      // 0, 1, 2, 3 is walked as 2, 0, 1, 3.
      for (size_t i = first; i + 3 < end; i += 2)
        LineLoop(cells, {i + 2, i, i + 1, i + 3});
      // Draws the closing pair as a line of its own. With just two vertices the loop above draws
      // nothing and this line is all there is.
      if (count >= 2) {
        glBegin(GL_LINES);
        glArrayElement(GLint(cells[end - 2] & kMacroIndexMask));
        glArrayElement(GLint(cells[end - 1] & kMacroIndexMask));
        glEnd();
      }
      return true;
    default:
      return false;
    }
  });
}

// ---- conversions ---------------------------------------------------------------------------------

std::vector<cOglPrimitive> cGlMacro::MakePrimitives() const
{
  std::vector<cOglPrimitive> out;
  if (!finalised)
    return out;
  ForEachRecord(cells, [&](int32_t kind, uint32_t colour, size_t first, size_t count) {
    // Answering true skips the record and goes on; false would end the whole walk.
    if (!IsMacroKind(kind) || count < (IsPolygonKind(kind) ? 3u : 2u))
      return true;
    cOglPrimitive p;
    // The fan kind is internal to the macro, so outside it is given as a polygon again.
    p.kind = int16_t(kind == kMacroConvexFan ? kMacroPolygon : kind);
    p.r = uint8_t(colour);
    p.g = uint8_t(colour >> 8);
    p.b = uint8_t(colour >> 16);
    for (size_t i = first; i < first + count; ++i) {
      const float *v = &vertices[size_t(cells[i] & kMacroIndexMask) * 3];
      p.points.push_back({v[0], v[1], v[2], int16_t((cells[i] & kMacroContourStart) ? cOglPrimitive::kPrimitiveContourStart : 0)});
    }
    out.push_back(std::move(p));
    return true;
  });
  // The list is handed out with the last recorded primitive first.
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::unique_ptr<cAtom>> cGlMacro::ToPolyg3D() const
{
  std::vector<std::unique_ptr<cAtom>> out;
  if (!finalised || !g_polygonFactory)
    return out;
  std::vector<cVertex3D> points;
  ForEachRecord(cells, [&](int32_t kind, uint32_t colour, size_t first, size_t count) {
    // Lines, triangles, strips and quads give no element; only the two polygon kinds do.
    if (!IsPolygonKind(kind) || count < 3)
      return true;
    points.assign(count, cVertex3D{});
    for (size_t i = 0; i < count; ++i) {
      const uint32_t cell = cells[first + i];
      const float *v = &vertices[size_t(cell & kMacroIndexMask) * 3];
      points[i].x = v[0];
      points[i].y = v[1];
      points[i].z = v[2];
      points[i].flags = (cell & kMacroContourStart) ? 0x4000 : 0;
    }
    // A polygon for which the factory answers null is left out. The points buffer is reused for
    // the next record, so its contents last only for this call.
    if (auto element = g_polygonFactory(int32_t(count), points.data(), colour & 0xFFFFFF))
      out.push_back(std::move(element));
    return true;
  });
  std::reverse(out.begin(), out.end());
  return out;
}

bool cGlMacro::CollectPolygons(cMacroMeshSink &mesh) const
{
  if (!finalised || vertices.empty())
    return false;
  std::vector<int32_t> face;
  return ForEachRecord(cells, [&](int32_t kind, uint32_t, size_t first, size_t count) {
    if (!IsPolygonKind(kind))
      return true;
    face.clear();
    for (size_t i = first; i < first + count; ++i) {
      const float *v = &vertices[size_t(cells[i] & kMacroIndexMask) * 3];
      const cVector3D p{v[0], v[1], v[2]};
      int32_t index = -1;
      // Searches the sink's vertices from the start, including those it held before, and takes the
      // first within 0.01 on each axis. The cost grows with vertices times mesh size.
      for (int32_t k = 0, n = mesh.VertexCount(); k < n && index < 0; ++k) {
        const cVector3D q = mesh.Vertex(k);
        if (std::fabs(q.x - p.x) <= 0.01f && std::fabs(q.y - p.y) <= 0.01f && std::fabs(q.z - p.z) <= 0.01f)
          index = k;
      }
      if (index < 0)
        index = mesh.AddVertex(p);
      // Corners that merge are listed once: 4, 5, 5, 6 becomes 4, 5, 6. The whole face is
      // searched, so a corner met again later is dropped as well.
      if (std::find(face.begin(), face.end(), index) == face.end())
        face.push_back(index);
    }
    // A face that has shrunk below three corners ends the collection with false. Vertices and
    // faces added up to then remain in the mesh.
    if (face.size() < 3)
      return false;
    mesh.AddFace(face);
    return true;
  });
}

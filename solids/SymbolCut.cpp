// The symbol cut of 3D elements into 2D groups.
#include "SymbolCut.h"

#include "AtomTypes.h"
#include "MessageBoxes.h"
#include "PlanarCut2D.h"
#include "Planes.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"
#include "cGlContext.h"
#include "cGlMacro.h"
#include "cGlTrapCall.h"
#include "cIteratorListAux.h"
#include "cRegistry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

// Turns drawn 3D elements into flat 2D polygons with their hidden parts removed.
// BuildSymbol2DFromList walks the elements, captures the faces each one draws and hands them to
// CutPrimitivesToGroup2D, which prepares the faces, trims them by those in front and gathers the
// remainders. Depth is the frame's z, larger being nearer the viewer, and it travels in
// selectionNumber as a temporary sort key that is zeroed at the end. The nested loops share
// SymbolCutStop: once raised it stays up, so they wind down and keep what is already finished.
bool SymbolCutStop = false;

namespace {

constexpr uint16_t kContourStart = 0x4000;

// Esc seen since the last check (the keys typed before it are dropped).
bool StopNow()
{
  if (SymbolCutStop)
    return true;
  if (EscapePressed())
    SymbolCutStop = true;
  return SymbolCutStop;
}

// Signed, and scaled by the length of the plane's normal. For the plane z = 5 (c = 1, d = -5) a
// point at z = 7 gives 2; prepared planes have c > 0, so positive means the viewer's side.
float Distance(const cPlane3D &p, const cVertex3D &v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

// The faces one element draws in the frame, or none.
std::vector<SymbolPrimitive> Capture(cAtom &element, const cMatrix3D *matrix)
{
  std::vector<SymbolPrimitive> out;
  // The mode stays switched on return; BuildSymbol2DFromList saves and restores it around the
  // whole walk. A refused mode gives an empty list, which that caller skips.
  if (!SetDrawMode(12, 1))
    return out;
  cGlTrapCall *trap = CurrentTrap;
  trap->LoadIdentity();
  if (matrix)
    trap->MultMatrix(matrix->m);
  element.Draw(8);
  std::unique_ptr<cGlMacro> macro(trap->TakeMacro());
  if (!macro)
    return out;
  for (const cOglPrimitive &p : macro->MakePrimitives()) {
    if (p.kind != kMacroPolygon && p.kind != kMacroTriangles && p.kind != kMacroQuads)
      continue;
    SymbolPrimitive s;
    s.r = p.r;
    s.g = p.g;
    s.b = p.b;
    s.a = p.a;
    for (const cOglPrimitive::Point &q : p.points)
      s.vertices.push_back({q.x, q.y, q.z, uint16_t(q.flags & kContourStart), 0});
    out.push_back(std::move(s));
  }
  return out;
}

bool Accepted(const cAtom &element, bool selectedOnly, uint32_t classMask)
{
  // A selected-only cut ignores the class mask, so a selected element passes whatever its class.
  if (selectedOnly)
    return element.selectionNumber > 0;
  return (element.classWord & classMask) == 0;
}

void Status(HWND window, const char *format, int a, int b = 0)
{
  if (window)
    SendTextMsg(window, format, a, b);
}

} // namespace

// Only descendants are tested, not the group's own name, and the bare name "S_" already matches.
cAtom *FindSymbolElement(cAtom *group)
{
  auto *list = dynamic_cast<cAtomList *>(group);
  if (!list)
    return nullptr;
  for (cAtom *child = list->First(); child; child = child->next) {
    const char *name = child->Name();
    if (name && std::strlen(name) > 1 && name[0] == 'S' && name[1] == '_')
      return child;
    if (cAtom *found = FindSymbolElement(child))
      return found;
  }
  return nullptr;
}

void PreparePrimitives(std::vector<SymbolPrimitive> &primitives, const SymbolClipBox *clipBox)
{
  std::vector<SymbolPrimitive> kept;
  for (SymbolPrimitive &p : primitives) {
    const int n = int(p.vertices.size());
    if (n <= 2)
      continue;
    cPlane3D plane;
    // A face seen nearly edge-on covers next to nothing in the 2D drawing and could not be ordered
    // reliably by its plane.
    if (!PolygonPlane3D(plane, n, p.vertices.data()) || std::fabs(plane.c) < 0.01f)
      continue;
    double c[3] = {0, 0, 0};
    for (const cVertex3D &v : p.vertices) {
      c[0] += v.x;
      c[1] += v.y;
      c[2] += v.z;
    }
    for (double &x : c)
      x /= n;
    if (clipBox && !clipBox->absent) {
      bool inside = true;
      // The bounds are inclusive, and a face whose centroid passes is kept whole, not trimmed to
      // the box.
      for (int axis = 0; axis < 3; ++axis)
        inside = inside && c[axis] >= clipBox->min[axis] && c[axis] <= clipBox->max[axis];
      if (!inside)
        continue;
    }
    // Turning the normal towards +z makes the front and behind tests independent of the winding in
    // which the face was drawn.
    if (plane.c < 0)
      plane = {-plane.a, -plane.b, -plane.c, -plane.d};
    p.plane = plane;
    p.box[0] = p.box[2] = p.vertices[0].x;
    p.box[1] = p.box[3] = p.vertices[0].y;
    for (const cVertex3D &v : p.vertices) {
      p.box[0] = std::min(p.box[0], v.x);
      p.box[1] = std::min(p.box[1], v.y);
      p.box[2] = std::max(p.box[2], v.x);
      p.box[3] = std::max(p.box[3], v.y);
    }
    p.centroid[0] = float(c[0]);
    p.centroid[1] = float(c[1]);
    p.centroid[2] = float(c[2]);
    kept.push_back(std::move(p));
  }
  primitives = std::move(kept);
}

// Relies on the plane and box set by PreparePrimitives, and rejects by box before measuring any
// vertex.
bool PrimitiveOccludes(const SymbolPrimitive &a, const SymbolPrimitive &b)
{
  // The size test is also how a face emptied by CutByOccluders stops hiding others.
  if (&a == &b || a.vertices.size() < 3 || b.vertices.size() < 3)
    return false;
  const cPoint2D boxA[2] = {{a.box[0], a.box[1]}, {a.box[2], a.box[3]}};
  const cPoint2D boxB[2] = {{b.box[0], b.box[1]}, {b.box[2], b.box[3]}};
  if (!SegmentBoxesOverlap2D(boxA, boxB))
    return false;
  auto classify = [](const cPlane3D &plane, const std::vector<cVertex3D> &points, bool &front, bool &behind) {
    front = behind = false;
    for (const cVertex3D &v : points) {
      const float d = Distance(plane, v);
      if (d < -0.001f)
        behind = true;
      else if (d > 0.001f)
        front = true;
    }
  };
  bool front = false, behind = false;
  classify(a.plane, b.vertices, front, behind);
  // Vertices within 0.001 of the plane count as neither side, so overlapping coplanar faces hide
  // each other. Of two identical ones the first is eliminated and emptied, which is what spares
  // the second.
  if (!behind)
    return true;
  if (!front)
    return false;
  // b straddles a's plane, so the question is reversed: b hides a only if no vertex of a lies in
  // front of b's plane. Faces that pierce each other therefore leave both uncut.
  classify(b.plane, a.vertices, front, behind);
  return !front;
}

double SymbolSmallestArea(const std::vector<SymbolPrimitive> &primitives)
{
  // 0.47 square units for a drawing some 1000 units across, in proportion for any other size.
  float low[2] = {3.4e38f, 3.4e38f}, high[2] = {-3.4e38f, -3.4e38f};
  for (const SymbolPrimitive &p : primitives) {
    low[0] = std::min(low[0], p.box[0]);
    low[1] = std::min(low[1], p.box[1]);
    high[0] = std::max(high[0], p.box[2]);
    high[1] = std::max(high[1], p.box[3]);
  }
  // With no primitives the limits keep their starting values, low above high.
  if (low[0] > high[0])
    return 0;
  // An extent of 600 by 800 gives 0.47e-6 * 1,000,000 = 0.47.
  const double dx = double(high[0]) - low[0], dy = double(high[1]) - low[1];
  return 0.47e-6 * (dx * dx + dy * dy);
}

// Each occluder cuts with its full captured outline, even if its own polygon was trimmed earlier,
// so the order of the faces does not open gaps. On Esc the polygon keeps the cuts made so far.
void CutByOccluders(cAtomPolyg2D &polygon, size_t index, std::vector<SymbolPrimitive> &primitives, double smallestArea)
{
  SymbolPrimitive &self = primitives[index];
  for (size_t k = 0; k < primitives.size(); ++k) {
    SymbolPrimitive &other = primitives[k];
    if (k == index || !PrimitiveOccludes(self, other))
      continue;
    if (k % 50 == 0 && StopNow())
      return;
    std::vector<cVertex2D> out;
    const int n = CutPolygons2DClip3D(polygon.vertices.data(), int(polygon.vertices.size()), other.vertices.data(),
                                      int(other.vertices.size()), out);
    double area = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const cVertex2D &p = out[i], &q = out[(i + 1) % out.size()];
      area += double(p.x) * q.y - double(q.x) * p.y;
    }
    if (n < 3 || std::fabs(area / 2) <= smallestArea) {
      polygon.vertices.clear();
      // Emptying the primitive as well as the polygon keeps this dropped face from cutting the
      // faces handled later.
      self.vertices.clear();
      return;
    }
    polygon.vertices = std::move(out);
  }
}

cAtom *CutPrimitivesToGroup2D(HWND statusWindow, std::vector<SymbolPrimitive> &primitives, int32_t elementNumber,
                              bool useColours, bool isWalls, bool wallsColour, const SymbolClipBox *clipBox)
{
  PreparePrimitives(primitives, clipBox);
  if (primitives.empty())
    return nullptr;
  // Packed as red, green and blue from the low byte up, with the fill style in bits 24 to 26: here
  // grey 200 and style 3. A stored setting may replace it for coloured walls.
  uint32_t hatch = 200u | (200u << 8) | (200u << 16) | (3u << 24);
  if (isWalls && wallsColour)
    RegReadBinary("walls_hash", &hatch, 4);
  auto group = std::make_unique<cAtomList>();
  const double smallestArea = SymbolSmallestArea(primitives);
  double depthSum = 0;
  int depthCount = 0;
  for (size_t n = 0; n < primitives.size(); ++n) {
    SymbolPrimitive &p = primitives[n];
    auto polygon = std::make_unique<cAtomPolyg2D>();
    float top = -3.4e38f;
    for (const cVertex3D &v : p.vertices) {
      polygon->vertices.push_back({v.x, v.y, uint16_t(v.flags & kContourStart), 0});
      top = std::max(top, v.z);
    }
    // The sort key is the highest z in hundredths, cut towards zero: a top of 12.347 gives 1234.
    polygon->selectionNumber = int32_t(std::trunc(100.0 * top));
    // Counts faces that are later eliminated too, so the element's depth does not depend on what
    // remains visible.
    depthSum += p.centroid[2];
    ++depthCount;
    cColorMaterial &fill = *polygon->GetFillColor();
    fill.r = useColours ? p.r : 255;
    fill.g = useColours ? p.g : 255;
    fill.b = useColours ? p.b : 255;
    fill.a = 255;
    Status(statusWindow, "PRIM %d, cut %d ... <Esc> to stop", elementNumber, int(n));
    if (!isWalls) {
      CutByOccluders(*polygon, n, primitives, smallestArea);
    } else if (wallsColour) {
      // Walls are not cut by occluders. When coloured, the first prepared face carries the hatch
      // and the others are plain white.
      if (n == 0) {
        polygon->SetFillStyle(uint8_t((hatch >> 24) & 7));
        fill.r = uint8_t(hatch);
        fill.g = uint8_t(hatch >> 8);
        fill.b = uint8_t(hatch >> 16);
        polygon->SetLineWidth(2);
      } else {
        fill.r = fill.g = fill.b = 255;
      }
    }
    if (polygon->vertices.size() >= 3)
      group->Append(polygon.release());
    if ((n + 1) % 50 == 0 && StopNow())
      break;
  }
  Status(statusWindow, "Purge...", 0);
  primitives.clear();
  const int32_t groupKey = depthCount ? int32_t(std::trunc(100.0 * depthSum / depthCount)) : 0;
  const int32_t count = group->Count();
  if (count >= 2) {
    // Coloured walls keep their capture order, so the hatched face stays first; their keys are
    // only cleared.
    if (!(isWalls && wallsColour))
      SortGroupByDepthKey(*group);
    else
      for (cAtom *e = group->First(); e; e = e->next)
        e->selectionNumber = 0;
    group->selectionNumber = groupKey;
    group->modified = true;
    return group.release();
  }
  if (count == 1) {
    cAtom *only = group->First();
    // Unlinked before the temporary group is destroyed on return; the lone polygon passes to the
    // caller, its own key replaced by the element's mean depth.
    group->Unlink(only);
    only->selectionNumber = groupKey;
    return only;
  }
  return nullptr;
}

// Ascending order puts the nearest child last, and equal keys keep their order. A group of fewer
// than two returns early with its key untouched.
void SortGroupByDepthKey(cAtomList &group)
{
  if (group.Count() < 2)
    return;
  std::vector<cAtom *> children;
  // The pointers are collected first because unlinking and appending change the links being
  // followed.
  for (cAtom *e = group.First(); e; e = e->next)
    children.push_back(e);
  for (cAtom *e : children)
    group.Unlink(e);
  std::stable_sort(children.begin(), children.end(),
                   [](const cAtom *a, const cAtom *b) { return a->selectionNumber < b->selectionNumber; });
  for (cAtom *e : children) {
    e->selectionNumber = 0;
    group.Append(e);
  }
}

bool BuildSymbol2DFromList(HWND statusWindow, const cMatrix3D *matrix, cAtomIterator &walk, cAtomList &output,
                           const SymbolClipBox *clipBox, bool selectedOnly, uint32_t classMask, bool useColours,
                           bool wallsColour)
{
  SymbolCutStop = false;
  cGlContext keep; // the caller's context, mode and attributes come back when this ends
  const cDrawModeState savedMode = SaveDrawModeState();
  int running = 0;
  // The first pass cuts each accepted element itself, the second the "S_" element found inside it,
  // so one group can give two results. Acceptance is judged on the walked element in both.
  for (int pass = 0; pass < 2 && !SymbolCutStop; ++pass) {
    for (cAtom *element = walk.First(); element; element = walk.Next()) {
      if (StopNow())
        break;
      ++running;
      Status(statusWindow, "PRIM %d ... <Esc> to stop", running);
      if (!Accepted(*element, selectedOnly, classMask))
        continue;
      cAtom *source = pass == 0 ? element : FindSymbolElement(element);
      if (!source)
        continue;
      std::vector<SymbolPrimitive> primitives = Capture(*source, matrix);
      if (primitives.empty())
        continue;
      // The cut prepares the faces once, with the clip box.
      cAtom *result = CutPrimitivesToGroup2D(statusWindow, primitives, running, useColours,
                                             source->TypeId() == ATOM_WALLS3D, wallsColour, clipBox);
      if (!result)
        continue;
      // The depth key is put back after the header copy, since the final sort depends on it.
      const int32_t key = result->selectionNumber;
      result->CopyHeader(*source);
      result->selectionNumber = key;
      output.Prepend(result);
      output.modified = true;
    }
  }
  if (statusWindow)
    SendTextMsg(statusWindow, "%s", "");
  if (output.First())
    SortGroupByDepthKey(output);
  // The sort skips a single child, so its key is cleared here; left positive, it would read as a
  // selection in Accepted.
  for (cAtom *e = output.First(); e; e = e->next)
    e->selectionNumber = 0;
  RestoreDrawModeState(savedMode);
  return output.First() != nullptr;
}

cMatrix3D SymbolTopViewMatrix()
{
  cMatrix3D m;
  // The point (1, 2, 3) goes to about (1, -3, 2): the model's height y becomes the depth z on
  // which the cut orders faces.
  m(1, 1) = m(2, 2) = -1.0341155355510722e-13;
  m(1, 2) = 1;
  m(2, 1) = -1;
  return m;
}

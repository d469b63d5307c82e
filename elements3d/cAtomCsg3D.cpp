// The cut element CUT3D.
#include "cAtomCsg3D.h"

#include <utility>

#include "ContourExpansion.h"
#include "CsgKernel.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"
#include "cGlTrapSelect.h"
#include "Vec3d.h"
#include "cVertex.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstring>
#include <utility>

// Keeps two lists of convex meshes, solids and tools, and turns their difference into the
// inherited indexed mesh that is drawn and stored. Shapes enter from construction points or as
// copies of another cut element's solids, first brought into this element's own frame. Adding
// shapes changes only the lists, so a caller must run Rebuild afterwards for the mesh to follow.
// The dialog, the selection command and the script method all take this path, while loading relies
// on the mesh in the record. The installed dialog and the smoothing switch are shared by all cut
// elements.
bool SmoothCutSurfaces = true;

namespace {

constexpr int32_t kModeSelection = 4;
constexpr double kTiny = 1.1920929e-7; // 2^-23
// Three cylinder points whose axis and radius directions are this close to parallel are refused.
constexpr double kNearlyParallel = 0.99999988;

// p as a row vector times M (translation included when `point`).
cVec3d Apply(const cMatrix3D &M, cVec3d p, bool point = true)
{
  const double w = point ? 1 : 0;
  return {p.x * M.m[0] + p.y * M.m[4] + p.z * M.m[8] + w * M.m[12],
          p.x * M.m[1] + p.y * M.m[5] + p.z * M.m[9] + w * M.m[13],
          p.x * M.m[2] + p.y * M.m[6] + p.z * M.m[10] + w * M.m[14]};
}

cMatrix3D Inverse(const cMatrix3D &M)
{
  cMatrix3D inverse = M;
  Matrix3DInvert(inverse);
  return inverse;
}

cCsgVertex ToCsg(cVec3d p)
{
  return {p.x, p.y, p.z, 0};
}

// The outline of all points but the last, extruded to the last point by the kernel.
bool Extrude(const std::vector<cVec3d> &points, std::vector<cCsgMesh> &out)
{
  cCsgKernel *kernel = CsgKernel();
  if (!kernel || points.size() < 4)
    return false;
  std::vector<cCsgVertex> outline;
  for (size_t i = 0; i + 1 < points.size(); ++i)
    outline.push_back(ToCsg(points[i]));
  const cCsgPlane plane = CsgPolygonPlane(outline);
  const cVec3d n{plane.normal[0], plane.normal[1], plane.normal[2]};
  const double height = Dot(n, points.back()) + plane.offset;
  // Written as a negated comparison so that a NaN height is refused along with a flat one.
  if (!(std::fabs(height) >= kTiny))
    return false;
  return kernel->ExtrudePolygon(outline, height, out, false /* extendReflexCorners */);
}

} // namespace

// ---- shapes -----------------------------------------------------------------------------------------------

namespace {
cCutEditDialog *installedCutDialog = nullptr;
}

// Ownership does not move: neither the old nor the new dialog is deleted here, so the installed
// one must outlive its use by Edit.
cCutEditDialog *SetCutEditDialog(cCutEditDialog *dialog) { return std::exchange(installedCutDialog, dialog); }

int32_t cAtomCsg3D::Edit(void *parentWindow, void *points)
{
  if (!installedCutDialog || !installedCutDialog->EditCut(*this, parentWindow, points))
    return 0;
  Rebuild();
  return 1;
}

bool cAtomCsg3D::AddShape(int32_t count, const cVertex3D *points, bool asTool, const cMatrix3D *placement)
{
  if (!points || count < 2)
    return false;
  std::vector<cVertex3D> input(points, points + count);
  // Only the first expanded contour is used, and the given points stay when the expansion yields
  // none. The expansion may change the number of points, so the kind of shape is chosen below from
  // p.size() and not from count.
  if (count > 3) {
    std::vector<std::vector<cVertex3D>> contours;
    ExpandContours3D(input, contours);
    if (!contours.empty() && !contours[0].empty())
      input = contours[0];
  }
  const cMatrix3D elementFromWorld = Inverse(m_matrix);
  std::vector<cVec3d> p;
  for (const cVertex3D &v : input) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return false;
    p.push_back(Apply(elementFromWorld, {v.x, v.y, v.z}));
  }
  if (p.size() < 2)
    return false;
  // A tool needs something to cut, so the first shape of an element without solids becomes a solid
  // even when a tool was asked for.
  std::vector<cCsgMesh> &target = asTool && !solids.empty() ? tools : solids;
  std::vector<cCsgMesh> added;

  if (p.size() == 2) {
    // A box whose faces follow the placement's axes: corners in the placement's frame, back out.
    const cMatrix3D R = placement ? *placement : cMatrix3D{};
    const cMatrix3D Rinverse = Inverse(R);
    // Taken as directions: a translation of the placement would shift all corners alike and cancel
    // on the way back. With a = (0, 0, 0) and b = (2, 3, 4) the outline is the 2 by 3 rectangle at
    // z = 0 and b lifts it by 4. If a and b share their z, the height is 0 and nothing is added.
    const cVec3d a = Apply(Rinverse, p[0], false), b = Apply(Rinverse, p[1], false);
    const std::vector<cVec3d> box = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z}, b};
    std::vector<cVec3d> shape;
    for (const cVec3d &q : box)
      shape.push_back(Apply(R, q, false));
    Extrude(shape, added);
  } else if (p.size() == 3) {
    // A cylinder: axis p0 -> p1, radius from p2's distance across the axis.
    const cVec3d axis = p[1] - p[0], side = p[2] - p[1];
    const double axisLength = Length(axis), sideLength = Length(side);
    // The third point must lie off the axis line, else there is no radius. The limit on the cosine
    // corresponds to an angle of about 0.03 degrees.
    if (axisLength < kTiny || sideLength < kTiny ||
        std::fabs(Dot(axis, side)) / (axisLength * sideLength) > kNearlyParallel)
      return false;
    cVector3D uf{float(axis.x), float(axis.y), float(axis.z)};
    Vec3Perpendicular(uf);
    const cVec3d u{uf.x, uf.y, uf.z};
    // a x u has the length of a (u is a unit vector across a): divided by it, the circle's
    // second unit axis.
    const cVec3d w = cVec3d{axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z, axis.x * u.y - axis.y * u.x} *
                     (1.0 / axisLength);
    // Projecting on u and w discards the part of `side` along the axis, so the third point may lie
    // at any height. For an axis from (0, 0, 0) to (0, 0, 10) and a third point (3, 4, 12), side
    // is (3, 4, 2) and r is 5.
    const double su = Dot(side, u), sw = Dot(side, w);
    const double r = std::sqrt(su * su + sw * sw);
    std::vector<cVec3d> shape;
    // The circle becomes a polygon of 36 corners, 10 degrees apart. The corners lie on the radius
    // and the flats slightly inside it, at r cos 5°, about 0.996 r.
    for (int k = 0; k < 36; ++k) {
      const double t = k * 10 * 3.14159265358979323846 / 180;
      shape.push_back(p[0] + u * (r * std::cos(t)) + w * (r * std::sin(t)));
    }
    // The end point is the last corner moved by the whole axis, which is perpendicular to the
    // circle, so the extrusion gets the axis length as its height.
    shape.push_back(shape.back() + axis);
    Extrude(shape, added);
  } else {
    Extrude(p, added);
  }
  // The comparison asks which list was really chosen, as a requested tool may have gone to the
  // solids. Inflation makes a tool reach just past a face it would otherwise share with a solid: a
  // face 10 units from the centroid moves to 10.001. It must come before ComputeBounds, or the
  // bounds would describe the smaller mesh.
  for (cCsgMesh &mesh : added) {
    if (&target == &tools)
      mesh.ScaleAboutCentroid(kPointToolInflation);
    mesh.ComputeBounds();
    target.push_back(std::move(mesh));
  }
  return !added.empty();
}

bool cAtomCsg3D::AddSolidsOf(const cAtomCsg3D &other, bool asTool)
{
  if (other.solids.empty())
    return false;
  // Points are row vectors, so the product reads left to right: out of the other's frame to the
  // common one, then into this element's frame.
  cMatrix3D thisFromOther = other.m_matrix;
  Matrix3DMultiply(thisFromOther, Inverse(m_matrix));
  std::vector<cCsgMesh> &target = asTool ? tools : solids;
  // Copied first: the other may be this element.
  const std::vector<cCsgMesh> lent = other.solids;
  // Only the other's solids are lent, not its cut result: holes made by its own tools do not carry
  // over. Unlike AddShape, a tool stays a tool here even when this element has no solids yet.
  for (cCsgMesh mesh : lent) {
    for (cCsgVertex &v : mesh.vertices) {
      const cVec3d q = Apply(thisFromOther, {v.x, v.y, v.z});
      v.x = q.x, v.y = q.y, v.z = q.z;
    }
    if (asTool)
      mesh.ScaleAboutCentroid(kLentToolInflation);
    mesh.ComputeBounds();
    target.push_back(std::move(mesh));
  }
  return true;
}

bool cAtomCsg3D::Rebuild()
{
  cCsgKernel *kernel = CsgKernel();
  // Checked before anything is cleared, so that a missing kernel leaves the old mesh in place.
  if (!kernel)
    return false;
  colourStock.clear();
  faces.clear();
  vertices.clear();
  attractors.clear();
  ResetBuilder();
  std::vector<CsgPolygon> result;
  kernel->Subtract(solids, tools, result);
  // Nothing left after the cut is a valid outcome: the mesh stays empty and the answer is still
  // true.
  if (result.empty())
    return true;
  FillMeshFromCsgPolygons(*this, result, (flags & kFlagTextureExchange) != 0, SmoothCutSurfaces);
  return true;
}

cAtomCsg3D *cAtomCsg3D::Create(int32_t options, int32_t count, const cVertex3D *points, const cMatrix3D *placement)
{
  if (!points || count < 2)
    return nullptr;
  auto *element = new cAtomCsg3D;
  if (!element->AddShape(count, points, false, placement)) {
    delete element;
    return nullptr;
  }
  // Has to be set before Rebuild, which reads this flag when it fills the mesh.
  if (options & 1)
    element->flags |= kFlagTextureExchange;
  element->Rebuild();
  return element;
}

bool cAtomCsg3D::CutSelected(const cAtomList &list)
{
  std::vector<cAtom *> selected;
  for (cAtom *a = list.First(); a; a = a->next)
    if (a->selectionNumber != 0)
      selected.push_back(a);
  // Both operands are checked for number and type before any element is touched, so a refusal
  // changes nothing.
  if (selected.size() != 2)
    return false;
  for (cAtom *a : selected)
    if (a->TypeId() != ATOM_CUT3D && a->TypeId() != ATOM_GROUP)
      return false;
  cAtom *source = selected[0], *target = selected[1];
  // The lower selection number was selected first and lends: of numbers 3 and 7, element 3 gives
  // its solids and element 7 is cut.
  if (target->selectionNumber < source->selectionNumber)
    std::swap(source, target);
  // The cut elements of an operand: itself, or the direct children of a group.
  auto cutsOf = [](cAtom *a) {
    std::vector<cAtomCsg3D *> out;
    if (a->TypeId() == ATOM_CUT3D) {
      if (auto *cut = dynamic_cast<cAtomCsg3D *>(a))
        out.push_back(cut);
    } else if (auto *group = dynamic_cast<cAtomList *>(a)) {
      for (cAtom *child = group->First(); child; child = child->next)
        if (child->TypeId() == ATOM_CUT3D)
          if (auto *cut = dynamic_cast<cAtomCsg3D *>(child))
            out.push_back(cut);
    }
    return out;
  };
  bool lent = false;
  const std::vector<cAtomCsg3D *> sources = cutsOf(source);
  for (cAtomCsg3D *t : cutsOf(target)) {
    for (cAtomCsg3D *s : sources)
      lent |= t->AddSolidsOf(*s, true);
    t->Rebuild();
  }
  return lent;
}

// ---- element protocol -------------------------------------------------------------------------------------

void cAtomCsg3D::Dump()
{
  cAtomIndex3D::Dump();
  TracePrintf("Solids = %d\n", int(solids.size()));
  TracePrintf("Tools = %d\n", int(tools.size()));
}

void cAtomCsg3D::DrawInFrame()
{
  DrawMesh();
  // The number can outlast the tool it named, so it is checked against the list on each draw. It
  // counts from 1: number 3 shows tools[2].
  if (CurrentDrawMode != kModeSelection || highlightedTool < 1 || size_t(highlightedTool) > tools.size())
    return;
  cGlTrapCall *trap = CurrentTrap;
  const cCsgMesh &tool = tools[size_t(highlightedTool - 1)];
  SelectionHighlightColour(0.2, 0.3, 0.8);
  for (const std::vector<int32_t> &polygon : tool.polygons) {
    trap->BeginLineLoop();
    for (int32_t index : polygon)
      if (index >= 0 && size_t(index) < tool.vertices.size()) {
        const cCsgVertex &v = tool.vertices[size_t(index)];
        trap->Vertex3d(v.x, v.y, v.z, false);
      }
    trap->End();
  }
  SelectionHighlightColour(0.8, 0.3, 0.2);
}

bool cAtomCsg3D::Save(cVirtualArc &arc)
{
  if (!cAtomIndex3D::Save(arc) || !arc.WriteValue(kCutRecordVersion))
    return false;
  // Solids come before tools; Load reads the lists in the same order.
  for (const std::vector<cCsgMesh> *list : {&solids, &tools}) {
    if (!arc.WriteValue(int32_t(list->size())))
      return false;
    for (const cCsgMesh &mesh : *list)
      if (!mesh.Save(arc))
        return false;
  }
  return true;
}

bool cAtomCsg3D::Load(cVirtualArc &arc)
{
  solids.clear();
  tools.clear();
  highlightedTool = 0;
  int32_t version = 0;
  if (!cAtomIndex3D::Load(arc) || !arc.ReadValue(version) || version != kCutRecordVersion)
    return false;
  // The smallest stored mesh (no vertex, no polygon) is 76 bytes.
  constexpr uint64_t kSmallestMesh = 4 + 4 + 4 + 64;
  for (std::vector<cCsgMesh> *list : {&solids, &tools}) {
    int32_t count = 0;
    // A count is accepted only if the record still holds that many smallest meshes, e.g. 76000
    // bytes for 1000, so a damaged count cannot start a huge loop. The product is formed in 64
    // bits and cannot overflow.
    if (!arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * kSmallestMesh))
      return false;
    for (int32_t k = 0; k < count; ++k) {
      list->emplace_back();
      if (!list->back().Load(arc))
        return false;
    }
  }
  return true;
}

cAtom *cAtomCsg3D::Clone() const
{
  // The lists are copied by value, so the copy can be cut on its own; its highlighted tool starts
  // at 0.
  auto *copy = new cAtomCsg3D;
  copy->CopyFrom(*this);
  copy->solids = solids;
  copy->tools = tools;
  return copy;
}

// ---- script methods ---------------------------------------------------------------------------------------

namespace {
enum : int { kCut = 0, kFixResult = 1 };
}

int cAtomCsg3D::CutCall(cAtom &self, cScriptCall &call, int methodId)
{
  auto *element = dynamic_cast<cAtomCsg3D *>(&self);
  // A cross-cast: it succeeds only when the call object implements both interfaces.
  auto *values = dynamic_cast<cCutScriptValues *>(&call);
  if (!element || !values)
    return call.Fail("class internal error");
  if (methodId == kFixResult) {
    // The copy is a plain indexed mesh: it takes the present result without solids or tools, so it
    // can no longer be rebuilt from them.
    auto *copy = new cAtomIndex3D;
    copy->CopyFrom(*element);
    values->PushNewElement(copy);
    return 1;
  }
  if (methodId != kCut)
    return call.Fail("class internal error");

  // Arguments first, before anything changes.
  bool asTools = true;
  // The flag is the last argument, whatever its position. Without it, lenders are added as tools
  // and nil clears the tools.
  if (call.Top() >= 3) {
    const std::optional<bool> flag = values->ArgBoolean(call.Top());
    if (!flag)
      return cScriptCall::kScriptError;
    asTools = *flag;
  }
  std::vector<cAtom *> lenders;
  bool clear = false;
  switch (values->ArgKind(2)) {
  case cCutScriptValues::Kind::kNil:
    clear = true;
    break;
  case cCutScriptValues::Kind::kTable: {
    std::optional<std::vector<cAtom *>> table = values->ArgElementTable(2);
    if (!table)
      return cScriptCall::kScriptError;
    lenders = std::move(*table);
    break;
  }
  default: {
    // A single element reference; anything else (or nothing) raises the usual argument error.
    const std::optional<cAtom *> one = call.ArgAtom(2);
    if (!one)
      return cScriptCall::kScriptError;
    lenders.push_back(*one);
  }
  }

  bool changed = false;
  if (clear) {
    std::vector<cCsgMesh> &list = asTools ? element->tools : element->solids;
    changed = !list.empty();
    list.clear();
    element->highlightedTool = 0;
  } else {
    // Null references and elements of other types are passed over without an error. Groups are not
    // opened here, unlike in CutSelected.
    for (cAtom *lender : lenders)
      if (lender && lender->TypeId() == ATOM_CUT3D)
        if (auto *cut = dynamic_cast<cAtomCsg3D *>(lender))
          changed |= element->AddSolidsOf(*cut, asTools);
  }
  // Rebuilt once after all lenders, and not at all when the lists stayed as they were.
  if (changed)
    element->Rebuild();
  values->PushBoolean(changed);
  return 1;
}

int cAtomCsg3D::LuaMethod(lua_State *state, const char *name)
{
  int code = -1;
  if (name && std::strcmp(name, "cut") == 0)
    code = kCut;
  else if (name && std::strcmp(name, "fixResult") == 0)
    code = kFixResult;
  if (code < 0)
    return cAtomIndex3D::LuaMethod(state, name);
  cScriptHost *host = ScriptHost();
  return host ? host->PushMethod(state, CutCall, code) : 0;
}

// The 3D view's pointer and keys: the right click's snap to element points and its construction
// point, the cursor keys, the edit keys, the camera steps and the construction points' edits.
#include "cView3D.h"

#include "AtomTypes.h"
#include "EdgeSnap.h"
#include "GlProjection.h"
#include "Lines2D.h"
#include "MessageBoxes.h"
#include "PickContext.h"
#include "PickHost.h"
#include "ProgramSettings.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cAtomList.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace mdlt::win;

uint32_t cView3D::LastRightRelease = 0;
bool cView3D::RightReleased = false;

namespace {
// Shift and Ctrl as the page's key routing counts them (real or from the on-screen keypad).
bool ShiftOn() { return cGraphPage::AddModifierFlags(0) & 0x8000; }
bool CtrlOn() { return cGraphPage::AddModifierFlags(0) & 0x4000; }
bool AltOn() { return GetKeyState(VK_MENU) < 0 || SimulatedModifierKey == VK_MENU; }

constexpr uint16_t kShiftPoint = 0x8000, kCtrlPoint = 0x4000, kF2Point = 0x2000, kF4Point = 0x1000;

// The group's cached box, brought up to date first.
const cBoundBox3D &FreshBox(cAtomList &group)
{
  if (group.modified) {
    cBoundBox3D box;
    group.ExtentPoints(nullptr, box);
    group.cachedBox = box;
    group.modified = false;
  }
  return group.cachedBox;
}

bool BoxOutside(const cVIEW_PARAM3D &camera, const cBoundBox3D &b)
{
  const float box[6] = {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
  return !BoxTouchesFrustum(camera, box);
}

// The group-filtered list's culling written out: the box corner furthest along each of the five
// plane normals must lie strictly on the inner side.
bool InsideFivePlanes(const cVIEW_PARAM3D &camera, const cBoundBox3D &b)
{
  for (const auto &plane : camera.planes) {
    const double x = plane[0] > 0 ? b.maxX : b.minX, y = plane[1] > 0 ? b.maxY : b.minY,
                 z = plane[2] > 0 ? b.maxZ : b.minZ;
    if (!(plane[0] * x + plane[1] * y + plane[2] * z + plane[3] > 0))
      return false;
  }
  return true;
}

// A lower bound of the distance, in the normalised device units of the nearest-point callback,
// from the pick point to any point of the box: the distance to the rectangle around its projected
// corners (the projection of a box in front of the eye lies within it). 0 when a corner is not in
// front of the eye. Shrunk a little so that rounding never makes it pass a point's own distance.
double ScreenDistanceBound(const PickContext &c, const cBoundBox3D &b)
{
  const double *m = c.projection.clip.m;
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (int k = 0; k < 8; ++k) {
    const double x = (k & 1) ? b.maxX : b.minX, y = (k & 2) ? b.maxY : b.minY, z = (k & 4) ? b.maxZ : b.minZ;
    const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (!(w > 0))
      return 0;
    const double px = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w, py = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  const double dx = std::max({0.0, minX - c.ndcX, c.ndcX - maxX}), dy = std::max({0.0, minY - c.ndcY, c.ndcY - maxY});
  return std::sqrt(dx * dx + dy * dy) * (1 - 1e-6) - 1e-9;
}

// The innermost context's element, then its points.
void Enumerate(cAtom *e)
{
  SetPickElement(e);
  e->EnumPoints();
}
} // namespace

// =============================================================================================
// Snap points and construction points
// =============================================================================================

void cView3D::EnumSnapPoints(bool selectedOnly)
{
  // The lists walked, with the culling of their groups: 1 the camera's frustum test, 2 the five
  // planes written out.
  struct cWalk {
    cAtomList *list;
    int cull;
  };
  std::vector<cWalk> walks = {{&mainList, 1}};
  if (!selectedOnly && ShowFilter && !planView && (filteredList.First() || groupFilteredList.First())) {
    walks.push_back({&filteredList, 1});
    walks.push_back({&groupFilteredList, 2});
  }
  const auto visible = [&](cAtom *e, int cull) {
    if (selectedOnly && e->selectionNumber == 0)
      return false;
    if (!e->IsList())
      return true;
    const cBoundBox3D &box = FreshBox(*static_cast<cAtomList *>(e));
    return cull == 1 ? !BoxOutside(camera, box) : InsideFivePlanes(camera, box);
  };

  // For the nearest point, a group whose picture lies farther from the pick point than a point
  // already known cannot give the answer and is left out. The group nearest on the screen is
  // measured first, in a context of its own, for such a point; the walk keeps the list order, so
  // the answer (and the earlier point on a tie) is the one of the full walk.
  PickContext *context = InnermostPickContext();
  const bool prune = context && PickCallback == NearestPointCallback;
  double known = 1e300;
  if (prune) {
    cAtom *nearest = nullptr;
    double nearestBound = 1e300;
    for (const cWalk &w : walks)
      for (cAtom *e = w.list->First(); e; e = e->next)
        if (e->IsList() && visible(e, w.cull)) {
          const double bound = ScreenDistanceBound(*context, static_cast<cAtomList *>(e)->cachedBox);
          if (bound < nearestBound) {
            nearestBound = bound;
            nearest = e;
          }
        }
    if (nearest) {
      cPickScope probe(context->windowX, context->windowY, NearestPointCallback, &context->projection);
      if (PickContext *inner = probe.Context()) {
        Enumerate(nearest);
        known = inner->bestValue;
      }
    }
  }
  const auto walk = [&](const cWalk &w) {
    for (cAtom *e = w.list->First(); e; e = e->next) {
      if (!visible(e, w.cull))
        continue;
      if (prune && e->IsList() &&
          ScreenDistanceBound(*context, static_cast<cAtomList *>(e)->cachedBox) > std::min(known, context->bestValue))
        continue;
      Enumerate(e);
    }
  };
  // The main list, the link views' scenes, then the filtered lists.
  walk(walks[0]);
  if (!selectedOnly)
    for (cAtom *e = auxList.First(); e; e = e->next)
      if (e->TypeId() == ATOM_LINKVIEW3D)
        Enumerate(e);
  for (size_t i = 1; i < walks.size(); ++i)
    walk(walks[i]);
  SetPickElement(nullptr);
}

bool cView3D::AddConstructionPoint(uint16_t flags, float p[3], bool useLock)
{
  cVector3D v{p[0], p[1], p[2]};
  if (!points.AddPoint(flags, v, true, useLock))
    return false;
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
  return true;
}

void cView3D::SetCursor(const float p[3])
{
  std::copy_n(p, 3, cursor);
  UpdateCursorMark();
}

cView3DFrame cView3D::Frame() const
{
  cView3DFrame frame;
  frame.active = points.frameSet;
  frame.rotation = points.axes;
  frame.inverse = points.placement;
  std::copy_n(points.origin, 3, frame.origin);
  return frame;
}

// =============================================================================================
// Mouse
// =============================================================================================

bool cView3D::OnLButtonDown(uint32_t keys, int x, int y)
{
  if (moving)
    return true;
  return cGraphPage3D::OnLButtonDown(keys, x, y);
}

bool cView3D::OnRButtonUp(uint32_t keys, int x, int y)
{
  const uint32_t now = clock ? clock() : 0;
  if (RightReleased && now - LastRightRelease < 50)
    return true; // a bounce of the release just taken
  RightReleased = true;
  LastRightRelease = now;
  cGraphPage3D::OnRButtonUp(keys, x, y); // clears the keypad's simulated modifier
  // A release that ends a move picks no point (after a drag the page reports it started anyway).
  if (EndSelectionMove())
    return true;
  if (hWnd && GetCapture() == hWnd) {
    ReleaseCapture();
    return true;
  }
  if (IsDragStarted())
    return true;

  // The nearest element point under the pointer, or the origin when there is none.
  float found[3] = {0, 0, 0};
  const bool alt = AltOn();
  NearestPointAt(x, y, [&] { EnumSnapPoints(alt); }, found);
  std::copy_n(found, 3, cursor);
  if (points.count < kMaxConstructPoints) {
    const uint16_t flags = uint16_t(((keys & MK_SHIFT) ? kShiftPoint : 0) | ((keys & MK_CONTROL) ? kCtrlPoint : 0));
    AddConstructionPoint(flags, cursor, true);
  }
  UpdateCursorMark();
  UpdateStatus(true);
  return true;
}

// =============================================================================================
// Keys
// =============================================================================================

bool cView3D::MoveCursorKey(int key)
{
  const int k = key & 0xFFF;
  switch (k) {
  case VK_HOME:
    if (CtrlOn()) {
      std::copy_n(cursor, 3, points.origin);
    } else if (points.frameSet) {
      std::copy_n(points.origin, 3, cursor);
    } else {
      cursor[0] = cursor[1] = cursor[2] = 0;
    }
    break;
  case VK_END: {
    if (mainList.SelectedCount() == 0)
      return true;
    if (CtrlOn()) {
      // Where the selected elements' edges pierce each other, nearest to the cursor.
      cVector3D at{cursor[0], cursor[1], cursor[2]};
      BuildRayTraceTree(mainList, at);
      cursor[0] = at.x;
      cursor[1] = at.y;
      cursor[2] = at.z;
    } else {
      ComputeSelectionBox();
      float centre[3];
      for (int i = 0; i < 3; ++i)
        centre[i] = (selectionBox.box[i] + selectionBox.box[i + 3]) / 2;
      FrameToWorld(centre);
      std::copy_n(centre, 3, cursor);
    }
    break;
  }
  default: {
    double d[3];
    if (!MoveCursorByKey(k, double(KeyStepFactor()) * ProgramSettings().cursorStep3D, ProgramSettings().swapYZKeys, d))
      return true;
    if (points.frameSet) {
      const cMatrix3D &r = points.axes;
      const double w[3] = {d[0] * r.m[0] + d[1] * r.m[4] + d[2] * r.m[8], d[0] * r.m[1] + d[1] * r.m[5] + d[2] * r.m[9],
                           d[0] * r.m[2] + d[1] * r.m[6] + d[2] * r.m[10]};
      std::copy_n(w, 3, d);
    }
    for (int i = 0; i < 3; ++i)
      cursor[i] = float(cursor[i] + d[i]);
    break;
  }
  }
  UpdateCursorMark();
  return true;
}

bool cView3D::OnEditKey(int key)
{
  const bool shift = ShiftOn(), ctrl = CtrlOn();
  const uint16_t held = uint16_t((shift ? kShiftPoint : 0) | (ctrl ? kCtrlPoint : 0));
  float at[3] = {cursor[0], cursor[1], cursor[2]};
  switch (key & 0xFFF) {
  case VK_BACK: PopPoints(shift); break;
  case VK_ESCAPE:
    for (cAtom *e = mainList.First(); e; e = e->next)
      if (e->selectionNumber != 0)
        e->Select(false);
    OnSelectionChanged(true);
    break;
  case VK_SPACE: AddConstructionPoint(held, at, false); break;
  case VK_F1 + 1: AddConstructionPoint(uint16_t(held | kF2Point), at, false); break;
  case VK_F1 + 3: AddConstructionPoint(uint16_t(held | kF4Point), at, false); break;
  case VK_INSERT: DuplicateAlongPoints(); break;
  case VK_DELETE: DeleteSelection(); break;
  default:
    if (key >= '0' && key <= '9')
      OnKey((key - '0') + (ctrl ? 16 : 0) + (shift ? 32 : 0));
    return false;
  }
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(true);
  return true;
}

// =============================================================================================
// Camera steps
// =============================================================================================

bool cView3D::RotateStep(int direction, double amount)
{
  int digit = -1;
  if (direction == 1 && amount != 0)
    digit = amount > 0 ? 2 : 8;
  else if (direction == 2 && amount != 0)
    digit = amount > 0 ? 4 : 6;
  if (digit < 0)
    return false;
  OnViewAltKey(VK_NUMPAD0 + digit);
  Redraw();
  return true;
}

bool cView3D::ZoomStep(double amount)
{
  const bool done = OnViewKey(amount < 1 ? VK_MULTIPLY : VK_DIVIDE);
  Redraw();
  return done;
}

void cView3D::CenterOnCursor(float)
{
  std::copy_n(cursor, 3, camera.target);
  camera.panX = camera.panY = 0;
}

void cView3D::ZoomExtents()
{
  cBoundBox3D box;
  mainList.ExtentPointsNoLights(nullptr, box);
  auxList.ExtentPointsNoLights(nullptr, box);
  for (int i = 0; i < points.count; ++i)
    box.Add(cVector3D{points.points[i].x, points.points[i].y, points.points[i].z});
  box.Add(cVector3D{cursor[0], cursor[1], cursor[2]});
  const double dx = double(box.maxX) - box.minX, dy = double(box.maxY) - box.minY, dz = double(box.maxZ) - box.minZ;
  if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.1) {
    const float around[6] = {cursor[0] - 600, cursor[1] - 600, cursor[2] - 600,
                             cursor[0] + 600, cursor[1] + 600, cursor[2] + 600};
    FitCamera(around, true);
    return;
  }
  FitCamera(box, true);
}

void cView3D::ApplyView()
{
  if (planView)
    camera.kind = 5;
  cGraphPage3D::ApplyView();
  if (planView && MakeCurrent())
    UpdatePixelWorldSize(1);
}

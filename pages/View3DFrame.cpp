// The 3D view's reference frame and cursor commands: the frame from a selected element or from the
// points, the absolute and polar cursor positions, the impact on an element, the attraction
// constraint, moving the element points at the construction points, and repeating or inverting
// the last transform.
#include "cView3D.h"

#include "DialogInput.h"
#include "MessageBoxes.h"
#include "TraceOutput.h"
#include "ViewPointDialogs.h"
#include "WinWindow.h"
#include "AtomTypes.h"
#include "cAtomList.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The axis last accepted in PolarMove (0 X, 1 Y, 2 Z). Being static, it is shared by the views, so
// the next polar dialog opens with it in whichever view asks.
int32_t cView3D::PolarAxis = 0;

namespace {
// Where a command's service is missing: a trace line, nothing else.
void Absent(const char *name) { TracePrintf("%s: not available in this build\n", name); }

} // namespace

// True means the id was recognised, not that something changed: the handlers return nothing and
// may leave early, for instance when a service is missing.
bool cView3D::RunFrameCommand(int id)
{
  // Asked first, so an id it claims never reaches the switch below.
  if (RunPointMoveCommand(id))
    return true;
  switch (id) {
  case 40046: DefineReferenceFrame(); return true;
  case 40101: AbsolutePosition(); return true;
  case 40164: PolarMove(); return true;
  case 40126: ImpactOnObjectCommand(); return true;
  case 40155: AttractionConstraint(); return true;
  case 40086: MoveVerticesToCursor(); return true;
  case 40051: InvertLastTransform(); return true;
  case 40052: RepeatLastTransform(); return true;
  case 40199: PointsInfo(); return true;
  case 40110: EditLights(); return true;
  default: return false;
  }
}

// Two ways to a frame. With a selection and no point, or exactly one of each, the frame takes the
// turn of the first selected element about y; otherwise the installed service sets it from the
// points or an angle. One point with two elements selected therefore goes to the service.
void cView3D::DefineReferenceFrame()
{
  const int selected = mainList.SelectedCount();
  if (selected > 0 && (points.count == 0 || (points.count == 1 && selected == 1))) {
    const double turn = mainList.SelectedAt(0)->roty;
    Matrix3DIdentity(points.axes);
    // The two matrices get opposite turns, so each undoes the other; they must be changed
    // together.
    Matrix3DRotateY(points.axes, turn);
    Matrix3DIdentity(points.placement);
    Matrix3DRotateY(points.placement, -turn);
    points.frameSet = true;
    if (points.count > 0) {
      // The origin is copied out before PopPoints, which works on the same point list.
      const cVertex3D &last = points.points[points.count - 1];
      points.origin[0] = last.x;
      points.origin[1] = last.y;
      points.origin[2] = last.z;
      PopPoints(true);
    } else {
      ComputeSelectionBox();
      cVector3D corner{selectionBox.box[0], selectionBox.box[1], selectionBox.box[2]};
      Matrix3DTransformPoint(points.axes, corner);
      points.origin[0] = corner.x;
      points.origin[1] = corner.y;
      points.origin[2] = corner.z;
    }
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    UpdateStatus(true);
    return;
  }
  cView3DServices *services = View3DServices();
  if (!services) {
    Absent("Orienter les Axes");
    return;
  }
  if (!services->OrientAxes(points, hWnd)) {
    Beep();
    return;
  }
  // The service sets only the axes, so the origin is placed here, at the first point; without
  // points the earlier origin stays.
  if (points.count > 0) {
    points.origin[0] = points.points[0].x;
    points.origin[1] = points.points[0].y;
    points.origin[2] = points.points[0].z;
  }
  PopPoints(true);
  OnSelectionChanged(false);
}

// The cursor is shown and edited in frame coordinates, then taken back to the world. The dialog
// works on a local copy, so cancelling leaves the cursor alone; without an active frame both
// conversions change nothing.
void cView3D::AbsolutePosition()
{
  const cView3DFrame frame = Frame();
  double p[3] = {cursor[0], cursor[1], cursor[2]};
  View3DWorldToFrame(frame, p);
  float xyz[3] = {float(p[0]), float(p[1]), float(p[2])};
  const bool ok = askPosition ? askPosition(hWnd, xyz)
                              : DialogInput(hWnd, 40101, "Position Absolue", "&X %20f; &Y %20f; &Z %20f;", &xyz[0],
                                            &xyz[1], &xyz[2]);
  if (!ok)
    return;
  double q[3] = {xyz[0], xyz[1], xyz[2]};
  View3DFrameToWorld(frame, q);
  const float at[3] = {float(q[0]), float(q[1]), float(q[2])};
  SetCursor(at);
}

void cView3D::PointsInfo()
{
  if (points.count < 2)
    return;
  cViewPointDialogs *dialogs = ViewPointDialogs();
  if (!dialogs) {
    Absent("Info");
    return;
  }
  // The dialog gets a copy of the points, so it does not depend on the view's own array while it
  // is open.
  const std::vector<cVertex3D> list(points.points, points.points + points.count);
  dialogs->ShowPointsInfo(hWnd, list.data(), int(list.size()));
}

void cView3D::EditLights()
{
  // The first selected element when it is a light, else the first light of the page.
  cAtom *light = mainList.SelectedAt(0);
  if (!light || light->TypeId() != ATOM_SPOT3D)
    light = mainList.FindByType(ATOM_SPOT3D);
  if (!light)
    return;
  // The light becomes the sole selection before its dialog opens, and it stays selected when the
  // dialog is cancelled; only the modified mark and the redraw wait for OK.
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      e->Select(false);
  light->Select(true);
  OnSelectionChanged(false);
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  // The light's own edit runs the light dialog; it answers nonzero after OK.
  if (light->Edit(hWnd, nullptr) != 0) {
    SetDocModified(true);
    Redraw();
  }
}

void cView3D::PolarMove()
{
  cViewPointDialogs *dialogs = ViewPointDialogs();
  if (!dialogs) {
    // The literal is split because a hex escape takes in every hex digit after it, and the "e"
    // that follows would be read as one.
    Absent("Coordonn\xC3\xA9" "es Polaires");
    return;
  }
  double reference = 0;
  // The length of the last segment is offered as the default distance; with fewer than two points
  // it is 0.
  if (points.count >= 2) {
    const cVertex3D &a = points.points[points.count - 2], &b = points.points[points.count - 1];
    reference = std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) + double(b.z - a.z) * (b.z - a.z));
  }
  int axis = PolarAxis;
  double angle = 0, length = reference;
  if (!dialogs->AskPolarMove(hWnd, static_cast<float>(reference), axis, angle, length))
    return;
  // Stored only once the dialog is accepted, and held to 0..2 whatever it returned: -1 becomes 0,
  // 5 becomes 2.
  PolarAxis = std::clamp(axis, 0, 2);
  double d[3];
  PolarDisplacement3D(PolarAxis, angle, length, points.points, points.count, d);
  // The displacement starts from the cursor, not from the last point.
  const float at[3] = {float(cursor[0] + d[0]), float(cursor[1] + d[1]), float(cursor[2] + d[2])};
  SetCursor(at);
}

// Shoots a ray from the last point but one through the last one. The service writes the cursor
// itself, and the mark follows only when it reports a hit.
void cView3D::ImpactOnObjectCommand()
{
  if (mainList.SelectedCount() == 0 || points.count < 2)
    return;
  const cVertex3D &a = points.points[points.count - 2], &b = points.points[points.count - 1];
  double d[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Written as a negation so that a NaN length is refused too; it also keeps the division below
  // away from zero.
  if (!(length > kView3DTiny))
    return;
  cView3DServices *services = View3DServices();
  if (!services) {
    Absent("Impact Objet");
    return;
  }
  const float from[3] = {a.x, a.y, a.z};
  // Unit direction: points (0,0,0) and (0,3,4) give a length of 5 and the direction (0, 0.6, 0.8).
  const float direction[3] = {float(d[0] / length), float(d[1] / length), float(d[2] / length)};
  if (services->ImpactOnObject(mainList, from, direction, cursor))
    UpdateCursorMark();
}

void cView3D::AttractionConstraint()
{
  // With Shift or Ctrl held the lock is only switched over, without the form, so this works with
  // no service installed.
  if (IsShiftOrCtrlDown()) {
    points.lockFlags ^= kPlaneLockOn;
  } else {
    cView3DServices *services = View3DServices();
    if (!services) {
      Absent("Contrainte d'Attraction");
      return;
    }
    double p[3] = {cursor[0], cursor[1], cursor[2]};
    View3DWorldToFrame(Frame(), p);
    float shown[3] = {float(p[0]), float(p[1]), float(p[2])};
    // The form edits a copy; the lock flags change only on OK.
    uint32_t flags = points.lockFlags;
    const int result = services->AskAttractionRule(hWnd, flags, shown);
    if (result == 3) {
      // Clears the on bit alone: axis and offset are kept for the next switch-on.
      points.lockFlags &= ~kPlaneLockOn;
    } else if (result == IDOK) {
      points.lockFlags = flags;
      // The lowest axis bit wins. With bit 2 set and bit 1 clear, an edited cursor of (1, 7, 3)
      // gives the offset 7, in frame coordinates when a frame is active; with no axis bit the old
      // offset stays.
      const int axis = (flags & 1) ? 0 : (flags & 2) ? 1 : (flags & 4) ? 2 : -1;
      if (axis >= 0)
        points.lockOffset = shown[axis];
    } else {
      return; // cancelled
    }
  }
  cVector3D p{cursor[0], cursor[1], cursor[2]};
  points.ApplyPlaneLock(p);
  cursor[0] = p.x;
  cursor[1] = p.y;
  cursor[2] = p.z;
  UpdateCursorMark();
  UpdateStatus(true);
}

// Shifts the selected elements' points and the construction points by the vector from the last
// point to the cursor: last (2,0,0) and cursor (5,0,0) give (3,0,0).
void cView3D::MoveVerticesToCursor()
{
  if (points.count == 0)
    return;
  const cVertex3D &last = points.points[points.count - 1];
  const cVector3D v{cursor[0] - last.x, cursor[1] - last.y, cursor[2] - last.z};
  if (std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) < kView3DTiny)
    return;
  bool changed = false;
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      changed = e->MovePoints(&points, v) || changed;
  // Moved only after the elements, which are handed the points at their old positions. The last
  // point ends on the cursor.
  for (int i = 0; i < points.count; ++i) {
    points.points[i].x += v.x;
    points.points[i].y += v.y;
    points.points[i].z += v.z;
  }
  if (changed) {
    SetDocModified(true);
    OnSelectionChanged(true);
  } else if (hWnd) {
    InvalidateRect(hWnd, nullptr, false);
  }
}

// The inverse replaces the stored transform, so a second call applies the original again. The
// empty-selection test comes first, or the stored transform would flip with nothing moved.
void cView3D::InvertLastTransform()
{
  if (mainList.SelectedCount() == 0)
    return;
  cMatrix3D inverse = transform;
  // A transform that cannot be turned back is not applied: inverting it would flatten or spoil
  // the selection. The rule is the undo list's, which keeps copies of such transforms.
  if (!InvertibleTransform3D(transform) || !Matrix3DInvert(inverse)) {
    Beep();
    return;
  }
  transform = inverse;
  RepeatLastTransform();
}

void cView3D::RepeatLastTransform()
{
  if (mainList.SelectedCount() == 0)
    return;
  SetDocModified(true);
  TransformSelected(transform, true);
  // The elements have moved, so the box is measured again before drawing.
  ComputeSelectionBox();
  Redraw();
}

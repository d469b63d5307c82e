// The 3D view's typed cursor moves: the position code, the intersection of construction lines, the
// relative move by an offset, the construction point editor and the vertical camera.
#include "cView3D.h"

#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "ViewPointDialogs.h"
#include "WinWindow.h"
#include "cRegistry.h"

#include "MessageBoxes.h"

#include <cmath>
#include <vector>

namespace {
void Absent(const char *name) { TracePrintf("%s: not available in this build\n", name); }

void Transform(const cMatrix3D &m, float p[3])
{
  cVector3D v{p[0], p[1], p[2]};
  Matrix3DTransformPoint(m, v);
  p[0] = v.x, p[1] = v.y, p[2] = v.z;
}

bool Finite(const float p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
} // namespace

bool cView3D::RunPointMoveCommand(int id)
{
  switch (id) {
  case 40107: GoToPosition3D(); return true;
  case 40178: GotoIntersection3D(); return true;
  case 40102: MoveCursorRelative3D(-1); return true;
  case 40104: MoveCursorRelative3D(0); return true;
  case 40105: MoveCursorRelative3D(1); return true;
  case 40106: MoveCursorRelative3D(2); return true;
  case 40326: EditConstructionPoints3D(); return true;
  default: return false;
  }
}

void cView3D::GoToPosition3D()
{
  cViewPointDialogs *dialogs = ViewPointDialogs();
  if (!dialogs) {
    Absent("Aller en Position");
    return;
  }
  ComputeSelectionBox();
  cGoToPositionArea area;
  area.is3D = true;
  if (!selectionBox.empty)
    for (int i = 0; i < 3; ++i) {
      area.extentMin[i] = selectionBox.box[i];
      area.extentMax[i] = selectionBox.box[i + 3];
    }
  std::copy_n(points.origin, 3, area.origin);
  std::vector<cVertex3D> list(points.points, points.points + points.count);
  float at[3] = {cursor[0], cursor[1], cursor[2]};
  // In a user frame the cursor, the points and the origin go through the frame's rotation, and
  // the position found comes back through its inverse.
  if (points.frameSet) {
    Transform(points.axes, at);
    Transform(points.axes, area.origin);
    for (cVertex3D &v : list) {
      float p[3] = {v.x, v.y, v.z};
      Transform(points.axes, p);
      v.x = p[0], v.y = p[1], v.z = p[2];
    }
  }
  if (!dialogs->GoToPosition(hWnd, area, list.data(), int(list.size()), at))
    return;
  if (points.frameSet)
    Transform(points.placement, at);
  if (Finite(at))
    SetCursor(at);
}

void cView3D::GotoIntersection3D()
{
  if (points.count < 2)
    return;
  cViewPointDialogs *dialogs = ViewPointDialogs();
  if (!dialogs) {
    Absent("Intersection");
    return;
  }
  float at[3] = {cursor[0], cursor[1], cursor[2]};
  if (dialogs->GotoIntersection(hWnd, true, points.points, points.count, at) && Finite(at))
    SetCursor(at);
}

void cView3D::MoveCursorRelative3D(int axis)
{
  float d[3] = {0, 0, 0};
  const char *formats[4] = {"&X %20f; &Y %20f; &Z %20f;", "&X %20f+; &Y %20f; &Z %20f;", "&X %20f; &Y %20f+; &Z %20f;",
                            "&X %20f; &Y %20f; &Z %20f+;"};
  if (!AskForm("D\xC3\xA9placement", formats[axis + 1], 0, {&d[0], &d[1], &d[2]}))
    return;
  if (points.frameSet)
    Transform(points.placement, d);
  const float at[3] = {cursor[0] + d[0], cursor[1] + d[1], cursor[2] + d[2]};
  if (Finite(at))
    SetCursor(at);
  else
    Beep();
}

void cView3D::EditConstructionPoints3D()
{
  if (points.count < 1)
    return;
  cViewPointDialogs *dialogs = ViewPointDialogs();
  if (!dialogs) {
    Absent("Modifier Point de Construction");
    return;
  }
  const float insertion[3] = {cursor[0], cursor[1], cursor[2]};
  dialogs->EditConstructionPoints(hWnd, points, true, insertion);
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(true);
}

void cView3D::VerticalCamera()
{
  // The radius starts at twice the cursor step; a stored radius that frames nothing is ignored.
  float radius = 2 * ProgramSettings().cursorStep3D;
  float stored = 0;
  if (RegReadFloat("CAMERA_RADIUS3D", stored) && std::isfinite(stored) && stored > 0)
    radius = stored;
  if (!(std::isfinite(radius) && radius > 0))
    radius = 20;
  // The stored height is shown also while it is not forced, so that the dialog offers the last
  // one again; the framing then takes the cursor's height.
  bool useHeight = false;
  RegReadBool("CAMERA_USEH3D", useHeight);
  float height = cursor[1];
  if (float h = height; RegReadFloat("CAMERA_H3D", h) && std::isfinite(h))
    height = h;
  if (IsShiftOrCtrlDown())
    if (cViewPointDialogs *dialogs = ViewPointDialogs())
      dialogs->AskVerticalCamera(hWnd, radius, useHeight, height);
  const float centre[3] = {cursor[0], useHeight ? height : cursor[1], cursor[2]};
  const float box[6] = {centre[0] - radius, centre[1] - radius, centre[2] - radius,
                        centre[0] + radius, centre[1] + radius, centre[2] + radius};
  FitCamera(box, true);
}

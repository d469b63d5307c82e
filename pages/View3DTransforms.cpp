// The 3D view's transform forms (by the number of construction points), the keyboard nudge, turn
// and scale, the right-drag move with its release, and the contact move.
#include "View3DElementMaker.h"
#include "View3DTransformMath.h"
#include "cView2D.h" // RestoreRotateFlag
#include "cView3D.h"

#include "MessageBoxes.h"
#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "GlProjection.h"
#include "cAtomList.h"

#include <epoxy/gl.h>

#include <cmath>

namespace {
constexpr int kTranslateId = 40053, kScaleId = 40054, kRotateId = 40055, kMirrorId = 40056, kResizeId = 40057;

bool AnySelected(const cAtomList &main)
{
  for (cAtom *e = main.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      return true;
  return false;
}

// Copies the construction points, so the forms work on a list of their own while a dialog is open.
std::vector<cVertex3D> PointList(const cConstruct3D &points)
{
  // A negative count is taken as 0; without the clamp the end of the range would lie before its
  // start.
  return std::vector<cVertex3D>(points.points, points.points + std::max<int32_t>(points.count, 0));
}

// Has to be called unqualified: ::ToPoint finds the header's cVertex3D overload in the global
// namespace and looks no further.
cView3DPoint ToPoint(const cVector3D &v) { return {v.x, v.y, v.z}; }

// The index of the first ticked axis, or -1.
int FirstTicked(const bool ticks[3])
{
  // X comes before Y and Y before Z when several are ticked: {false, true, true} answers 1.
  for (int i = 0; i < 3; ++i)
    if (ticks[i])
      return i;
  return -1;
}
} // namespace

// Fills the callers' variables through `targets`, listed in the order of the fields in `format`.
// False makes the forms return before they transform or remember anything. A set askTransformForm
// takes the place of the dialog, with the same arguments.
bool cView3D::AskForm(const char *title, const char *format, int helpId, const std::vector<DialogTarget> &targets)
{
  if (askTransformForm)
    return askTransformForm(hWnd, helpId, title, format, targets);
  return DialogInputTargets(hWnd, helpId, title, format, targets);
}

// =============================================================================================
// The forms
// =============================================================================================

void cView3D::TranslateDialog()
{
  ComputeSelectionBox(); // the selection as it is now, also when a script changed it
  // Stays alive to the end of the function, so it also covers the ApplyFormTransform calls below.
  RestoreRotateFlag flag(false);
  const std::vector<cVertex3D> list = PointList(points);
  if (list.empty()) {
    // The offset starts at zero, and TranslateByOffset answers nothing for three zeros, so an
    // untouched form moves nothing.
    float x = 0, y = 0, z = 0;
    if (!AskForm("Translation", "&X %20f; &Y %20f; &Z %20f;", kTranslateId, {&x, &y, &z}))
      return;
    ApplyFormTransform(TranslateByOffset(x, y, z, TransformFrame()));
    return;
  }
  std::optional<cView3DPoint> centre;
  // An empty box leaves `centre` without a value, which is how TranslateByPoints is told that
  // there is no centre.
  if (!selectionBox.empty)
    centre = ToPoint(SelectionBoxCentre());
  std::optional<double> roty;
  // The first selected element in list order counts, whatever its selectionNumber is, as long as
  // it is not 0.
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber != 0) {
      roty = e->roty;
      break;
    }
  ApplyFormTransform(TranslateByPoints(list, centre, roty));
}

void cView3D::RotateDialog()
{
  ComputeSelectionBox(); // the selection as it is now, also when a script changed it
  const std::vector<cVertex3D> list = PointList(points);
  const size_t n = list.size();
  // With no point the pivot is the centre of the selection box, with one point it is that point;
  // the form is the same.
  if (n <= 1) {
    float angle = 0;
    bool ticks[3] = {RememberedRotateAxis == 0, RememberedRotateAxis == 1, RememberedRotateAxis == 2};
    if (!AskForm("Rotation", "&Rotation \xC2\xB0 %20f; &Axe %E; &X %1B; &Y %1B; &Z %1B;", kRotateId,
                 {&angle, &ticks[0], &ticks[1], &ticks[2]}))
      return;
    const int axis = FirstTicked(ticks);
    // With no tick the axis is -1, which must not replace the remembered one, or the next form
    // would open with nothing ticked.
    if (axis >= 0)
      RememberedRotateAxis = axis;
    const cView3DPoint pivot = n == 1 ? ::ToPoint(list[0]) : ToPoint(SelectionBoxCentre());
    ApplyFormTransform(RotateByAngle(angle, axis, pivot, TransformFrame()));
    return;
  }
  if (n == 2) {
    float angle = RememberedAngle;
    if (!AskForm("Rotation", "&Rotation \xC2\xB0 %20f;", kRotateId, {&angle}))
      return;
    const auto result = RotateAboutLine(::ToPoint(list[0]), ::ToPoint(list[1]), angle);
    // The angle becomes the next default only when the two points gave a rotation; a degenerate
    // line leaves the old one.
    if (result)
      RememberedAngle = angle;
    ApplyFormTransform(result);
    return;
  }
  // Three points or more define the rotation by themselves, so no form is shown.
  ApplyFormTransform(RotateByPoints(list));
}

void cView3D::ScaleDialog()
{
  ComputeSelectionBox(); // the selection as it is now, also when a script changed it
  RestoreRotateFlag flag(false);
  const std::vector<cVertex3D> list = PointList(points);
  const size_t n = list.size();
  if (n <= 1) {
    // Without a point or a box there is nothing to scale about; a single point is pivot enough, so
    // the form then opens even with an empty box.
    if (n == 0 && selectionBox.empty)
      return;
    float f[3] = {1, 1, 1};
    if (!AskForm("Echelle", "Facteur &X %20f; Facteur &Y %20f; Facteur &Z %20f;", kScaleId, {&f[0], &f[1], &f[2]}))
      return;
    const cView3DPoint pivot = n == 1 ? ::ToPoint(list[0]) : ToPoint(SelectionBoxCentre());
    ApplyFormTransform(ScaleByFactors(f[0], f[1], f[2], pivot, TransformFrame()));
    return;
  }
  if (n == 2) {
    float factor = RememberedScale;
    if (!AskForm("Echelle", "&Facteur %20f;", kScaleId, {&factor}))
      return;
    const auto result = ScaleAlongLine(::ToPoint(list[0]), ::ToPoint(list[1]), factor);
    if (result)
      RememberedScale = factor;
    ApplyFormTransform(result);
    return;
  }
  // Four points or more have no scale form, and the command ends without a change.
  if (n == 3)
    ApplyFormTransform(ScaleByThreePoints(::ToPoint(list[0]), ::ToPoint(list[1]), ::ToPoint(list[2])));
}

void cView3D::ResizeDialog()
{
  ComputeSelectionBox(); // the selection as it is now, also when a script changed it
  RestoreRotateFlag flag(false);
  const std::vector<cVertex3D> list = PointList(points);
  const size_t n = list.size();
  if (n <= 1) {
    // Here a point does not replace the box as it does for the scale: the old sizes are read from
    // the box itself.
    if (selectionBox.empty)
      return;
    const float *b = selectionBox.box;
    // The box holds its minima in 0..2 and its maxima in 3..5: x from 10 to 35 gives a size of 25.
    // The form starts with these sizes, so typing 50 there asks for twice the width.
    const double old[3] = {double(b[3]) - b[0], double(b[4]) - b[1], double(b[5]) - b[2]};
    float size[3] = {float(old[0]), float(old[1]), float(old[2])};
    if (!AskForm("Dimensions", "&X %20f; &Y %20f; &Z %20f;", kResizeId, {&size[0], &size[1], &size[2]}))
      return;
    const double wanted[3] = {size[0], size[1], size[2]};
    const cView3DPoint pivot = n == 1 ? ::ToPoint(list[0]) : ToPoint(SelectionBoxCentre());
    ApplyFormTransform(ResizeToSizes(old, wanted, pivot, TransformFrame()));
    return;
  }
  if (n == 2) {
    const cView3DPoint p0 = ::ToPoint(list[0]), p1 = ::ToPoint(list[1]);
    // The form starts with the distance between the points: a difference of (3, 4, 0) shows 5.
    const double length = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y) +
                                    (p1.z - p0.z) * (p1.z - p0.z));
    // Coincident points give no direction and no length to resize from, so the form is not even
    // opened.
    if (length < kView3DTiny)
      return;
    float size = float(length);
    bool proportional = false;
    if (!AskForm("Dimension", "&Taille %20f; &Proportion %1b;", kResizeId, {&size, &proportional}))
      return;
    ApplyFormTransform(ResizeByTwoPoints(p0, p1, size, proportional));
    return;
  }
  if (n == 3)
    ApplyFormTransform(ResizeByThreePoints(::ToPoint(list[0]), ::ToPoint(list[1]), ::ToPoint(list[2])));
}

void cView3D::MirrorDialog()
{
  ComputeSelectionBox(); // the selection as it is now, also when a script changed it
  RestoreRotateFlag flag(false);
  const std::vector<cVertex3D> list = PointList(points);
  const size_t n = list.size();
  if (n <= 1) {
    bool ticks[3] = {RememberedMirrorAxis == 0, RememberedMirrorAxis == 1, RememberedMirrorAxis == 2};
    if (!AskForm("Sym\xC3\xA9triser", "Axe &X %1B; Axe &Y %1B; Axe &Z %1B;", kMirrorId, {&ticks[0], &ticks[1], &ticks[2]}))
      return;
    const int axis = FirstTicked(ticks);
    // No tick counts as no answer: nothing is mirrored and the remembered axis stays.
    if (axis < 0)
      return;
    RememberedMirrorAxis = axis;
    const cView3DPoint pivot = n == 1 ? ::ToPoint(list[0]) : ToPoint(SelectionBoxCentre());
    ApplyFormTransform(MirrorAxis(axis, pivot, TransformFrame()));
    return;
  }
  if (n == 2)
    ApplyFormTransform(MirrorByTwoPoints(::ToPoint(list[0]), ::ToPoint(list[1])));
}

void cView3D::ContactMove()
{
  RestoreRotateFlag flag(false);
  // The contact move needs exactly two points: they give its direction and its greatest wish, from
  // the first to the second.
  if (points.count != 2 || !AnySelected(mainList))
    return;
  const cVertex3D &a = points.points[0], &b = points.points[1];
  const cVector3D move{b.x - a.x, b.y - a.y, b.z - a.z};
  // Points count as coincident when the difference is tiny on all three axes; a move along one
  // axis alone passes.
  if (std::fabs(move.x) <= kView3DTiny && std::fabs(move.y) <= kView3DTiny && std::fabs(move.z) <= kView3DTiny)
    return;
  cView3DElementMaker *maker = View3DElementMaker();
  if (!maker) {
    TracePrintf("3D element maker not installed: contact move\n");
    return;
  }
  cVector3D result;
  {
    cWaitCursor wait; // the collision search may take a while on a large scene
    // `result` is the displacement the maker answers for the wished `move`; one of 1e-4 or shorter
    // is dropped as no movement.
    if (!maker->ContactMove(mainList, move, result) || result.Length() <= 1e-4f)
      return;
  }
  ApplyFormTransform(cViewTransform3D{Translation3D(result.x, result.y, result.z), false});
}

// =============================================================================================
// Keys
// =============================================================================================

bool cView3D::NudgeSelection(int key)
{
  if (!AnySelected(mainList))
    return false;
  // Copied beforehand because the difference is taken after MoveCursorKey has changed the cursor.
  const float before[3] = {cursor[0], cursor[1], cursor[2]};
  MoveCursorKey(key);
  const double d[3] = {double(cursor[0]) - before[0], double(cursor[1]) - before[1], double(cursor[2]) - before[2]};
  if (std::fabs(d[0]) > kView3DTiny || std::fabs(d[1]) > kView3DTiny || std::fabs(d[2]) > kView3DTiny)
    ApplyTransformToSelection(Translation3D(d[0], d[1], d[2]));
  return true;
}

bool cView3D::RotateSelectionKey(int key)
{
  if (!AnySelected(mainList))
    return false;
  // Borrows the cursor keys' mapping: the displacement is read as three angles. With a step factor
  // of 1 the step is 0.17453294, or 10 degrees; a key without a displacement ends below with
  // false.
  const auto angles =
      CursorKeyDisplacement(key, kRotateKeyStep * KeyStepFactor(), ProgramSettings().swapYZKeys);
  if (!angles)
    return false;
  const auto result = RotateKeyMatrix(*angles, {cursor[0], cursor[1], cursor[2]}, TransformFrame());
  if (!result)
    return false;
  ApplyTransformToSelection(result->matrix);
  return true;
}

bool cView3D::ScaleSelectionKey(int key)
{
  if (!AnySelected(mainList) || (key != VK_MULTIPLY && key != VK_DIVIDE))
    return false;
  // With a step factor of 1, * scales by 1.1 and / by 1/1.1, so one undoes the other up to
  // rounding.
  ApplyTransformToSelection(ScaleKeyMatrix(key == VK_DIVIDE, KeyStepFactor(), {cursor[0], cursor[1], cursor[2]}).matrix);
  return true;
}

// =============================================================================================
// The right-drag move
// =============================================================================================

void cView3D::OnRightDrag(int x, int y)
{
  // Read before SimulatedModifierKey is cleared, and used below to decide whether a move begins.
  const bool held = IsShiftOrCtrlDown();
  SimulatedModifierKey = 0;
  if (!MakeCurrent())
    return;
  // A pointer has no depth of its own, so it borrows the cursor's: the cursor is projected to the
  // window, and the pointer is unprojected at that same depth.
  double depth[3] = {cursor[0], cursor[1], cursor[2]};
  if (!ProjectInPlace(depth))
    return;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The mouse counts y from the top, OpenGL from the bottom: in a viewport 600 high, y = 100
  // becomes 500.
  double pointer[3] = {double(x), double(viewport[3] - y), depth[2]};
  if (!UnProjectInPlace(pointer))
    return;
  float next[3];
  // A difference below 2^-23 keeps the old coordinate, so rounding in the two projections does not
  // make the cursor creep.
  for (int i = 0; i < 3; ++i)
    next[i] = std::fabs(pointer[i] - cursor[i]) < kView3DTiny ? cursor[i] : float(pointer[i]);
  if (planView)
    next[1] = cursor[1];
  // Lowers the cursor by the height of the box when all three bits of 0x8A are set: a box from y =
  // 0 to 2.5 takes off 2.5. Clearing heightOnce afterwards limits this to one drag event.
  if (!selectionBox.empty && heightOnce && (ConstraintWord() & 0x8A) == 0x8A)
    next[1] -= selectionBox.box[4] - selectionBox.box[1];
  heightOnce = false;

  // Shift or Ctrl is needed to begin a move but not to go on with it; otherwise the drag moves the
  // cursor alone.
  if (!selectionBox.empty && (moving || held)) {
    const cVector3D centre = SelectionBoxCentreWorld();
    const bool first = !moving;
    if (first) {
      MoveOffset[0] = centre.x - cursor[0];
      MoveOffset[1] = centre.y - cursor[1];
      MoveOffset[2] = centre.z - cursor[2];
      // The scene picture without the selection (the ghost shows it from now on).
      moving = true;
      Redraw();
      moving = false;
    }
    transform = cMatrix3D{};
    if (first) {
      // Leaves centre - next in MoveOffset, so later events move by next minus this first
      // position. With centre 10, cursor 8 and first next 9, the offset is 2 - 1 = 1; a later next
      // of 12 gives 12 - 10 + 1 = 3, which is 12 - 9. The selection thus does not jump when it is
      // picked up.
      for (int i = 0; i < 3; ++i)
        MoveOffset[i] += cursor[i] - next[i];
    } else {
      transform = Translation3D(double(next[0]) - centre.x + MoveOffset[0], double(next[1]) - centre.y + MoveOffset[1],
                                double(next[2]) - centre.z + MoveOffset[2]);
    }
    // In the plan view the selection's footprint centre follows the pointer, turned by the
    // placement's clicks, unless Shift or Ctrl asks for the plain move.
    if (planView) {
      if (first)
        BuildFootprints();
      if (!PlacementFootprints.empty() && !IsShiftOrCtrlDown()) {
        // SetPlacementTransform takes no position, so the cursor is brought up to date before the
        // call instead of at the end.
        std::copy_n(next, 3, cursor);
        SetPlacementTransform();
      }
    }
    hoverCursor = 32646; // the move cursor (four arrows)
    moving = true;
  }
  cursor[0] = next[0];
  cursor[1] = next[1];
  cursor[2] = next[2];
  UpdateCursorMark();
}

// Ends the drag begun in OnRightDrag by applying its matrix to the elements; false when no move is
// under way.
bool cView3D::EndSelectionMove()
{
  if (!moving)
    return false;
  // Comes before TransformSelected, so that the matrix applied is the one that stands after the
  // snap.
  if (!PlacementFootprints.empty())
    SnapPlacementAtRelease();
  moving = false;
  // Deleting a display list needs the current context; without one the move is still carried out.
  if (MakeCurrent())
    DeleteGhostList();
  SetDocModified(true);
  TransformSelected(transform, true);
  // The elements have moved, so the box is computed anew before the view is drawn.
  ComputeSelectionBox();
  Redraw();
  UpdateStatus(true);
  return true;
}

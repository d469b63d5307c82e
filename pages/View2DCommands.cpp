// The 2D view's commands, its transforms of the selection and its selection edits.
#include "View2DServices.h"
#include "ViewCommandTables.h"
#include "cView2D.h"

#include "PdfExport.h"

#include "MessageBoxes.h"
#include "ParallelCircuit.h"
#include "cRegistry.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtom2D.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

// Ids that the 2D view owns but never enables: handled, nothing happens.
constexpr int kGreyedCommands[] = {40312, 40106, 40126, 40155, 40223, 40319, 40324, 40132, 40284, 40262};

// The determinant must be finite and clear of zero: scaling both axes by 0.001 gives 1e-6 and
// passes, scaling one axis by 0 gives 0 and fails, and a NaN entry fails too.
bool InvertibleMatrix(const cMatrix2D &m)
{
  const double det = m.m00 * m.m11 - m.m01 * m.m10;
  return std::isfinite(det) && std::fabs(det) > 1e-12;
}

// Creation commands: id, type id, kind, point-count rule.
constexpr cViewCreation kCreations[] = {
    {40149, ATOM_LINE2D, 0, 2, 256},  {40010, ATOM_POLYG2D, 0, 3, 256}, {40140, ATOM_POLYG2D, 1, 1, 3},
    {40141, ATOM_POLYG2D, 2, 1, 2},   {40145, 1016, 0, 1, 3},           {40183, 1018, 0, 1, 1},
    {40087, 1015, 0, 2, 256},         {40195, 1019, 0, 3, 4},
};
} // namespace

// =============================================================================================
// Applying transforms
// =============================================================================================

void cView2D::ApplyTransformToSelection2D()
{
  // Taken before the change: serials and, for a matrix that cannot be inverted, copies.
  cUndoRecord record = cUndoRecord::Transform2D(working, MainList());
  // The record carries the rotate flag that is in force while the transforms below run.
  record.rotateWith = RotateWithTransform;
  bool any = false;
  for (cAtom *a = MainList().First(); a; a = a->next)
    if (a->selectionNumber != 0) {
      a->Transform2D(working);
      any = true;
    }
  if (any)
    MainList().modified = true;
  ComputeSelectionBox();
  Redraw();
  SetDocModified(true);
  // An empty record is not pushed, so no undo step is spent on nothing.
  if (record.count > 0)
    undo.Push(std::move(record));
  UpdateStatus(true);
}

// Leaves the matrix in `working`, where RepeatWorkingMatrix and InvertWorkingMatrix find it later.
// The transform is already computed, so the construction points it came from can be popped before
// it is applied.
void cView2D::ApplyTransform(const cViewTransform2D &transform, bool consumePoints)
{
  RestoreRotateFlag flag(transform.rotateWith);
  working = transform.matrix;
  if (consumePoints)
    PopPoints(true);
  ApplyTransformToSelection2D();
}

// One to four points describe the translation by themselves; otherwise the offset is asked. Cancel
// returns before the matrix, the points or the selection are touched.
void cView2D::TranslateSelectionDialog()
{
  RestoreRotateFlag flag(false);
  const std::vector<cVertex2D> list = PointList();
  std::optional<cViewTransform2D> t;
  if (list.size() >= 1 && list.size() <= 4) {
    cAtom *first = FirstSelected();
    t = TranslationByPoints(list, selectionBox, first != nullptr, first ? first->roty : 0.0);
  } else {
    float x = 0, y = 0;
    if (!ask(hWnd, "Translation", "&X %20f; &Y %20f;", {&x, &y}))
      return;
    t = TranslationByOffset(x, y, Frame());
  }
  if (t)
    ApplyTransform(*t, true);
}

// Three points give the rotation directly. Any other number asks for the angle and turns about the
// first point, or about the centre of the selection box when there is no point.
void cView2D::RotateSelectionDialog()
{
  const std::vector<cVertex2D> list = PointList();
  std::optional<cViewTransform2D> t;
  if (list.size() == 3) {
    t = RotationByPoints(list);
  } else {
    float angle = rememberedAngle;
    bool degrees = rememberedDegrees, radians = !rememberedDegrees;
    if (!ask(hWnd, "Rotation", "&Rotation \xC2\xB0 %20f; -%0e; &Degr\xC3\xA9s %1B; R&adians %1B;",
             {&angle, &degrees, &radians}))
      return;
    // The angle is remembered as typed, together with its unit: 90 degrees is offered again as 90,
    // although the matrix is built from 90 * pi / 180, about 1.5708. Radians are used unconverted.
    rememberedAngle = angle;
    rememberedDegrees = degrees;
    const double a = degrees ? angle * kPi / 180 : angle;
    const cView2DPoint centre = list.empty() ? selectionBox.Centre() : cView2DPoint{list[0].x, list[0].y};
    t = RotationAbout(centre, a);
  }
  if (t)
    ApplyTransform(*t, true);
}

// The number of points picks the scaling. Two ask for one factor, three settle it without a
// question, none or one ask for a factor per axis about the box centre or that point. More leave
// `t` empty and nothing happens.
void cView2D::ScaleSelectionDialog()
{
  RestoreRotateFlag flag(false);
  const std::vector<cVertex2D> list = PointList();
  const auto P = [&](size_t i) { return cView2DPoint{list[i].x, list[i].y}; };
  std::optional<cViewTransform2D> t;
  if (list.size() == 2) {
    // Written as a negated >= so that a NaN distance is refused as well as a tiny one. The factor
    // below passes the same test before it is remembered.
    if (!(std::hypot(double(list[1].x) - list[0].x, double(list[1].y) - list[0].y) >= kView2DTiny))
      return;
    float factor = rememberedFactor;
    if (!ask(hWnd, "Echelle", "&Facteur %20f;", {&factor}) || !(std::fabs(factor) >= kView2DTiny))
      return;
    rememberedFactor = factor;
    t = ScaleStretch(P(0), P(1), factor);
  } else if (list.size() == 3) {
    t = ScaleByThreePoints(P(0), P(1), P(2), Frame());
  } else if (list.size() <= 1) {
    float x = rememberedFactorX, y = rememberedFactorY;
    if (!ask(hWnd, "Echelle", "Facteur &X %20f; Facteur &Y %20f;", {&x, &y}))
      return;
    rememberedFactorX = x;
    rememberedFactorY = y;
    t = ScaleAbout(list.empty() ? selectionBox.Centre() : P(0), x, y, Frame());
  }
  if (t)
    ApplyTransform(*t, true);
}

void cView2D::ResizeSelectionDialog()
{
  RestoreRotateFlag flag(false);
  const std::vector<cVertex2D> list = PointList();
  const auto P = [&](size_t i) { return cView2DPoint{list[i].x, list[i].y}; };
  std::optional<cViewTransform2D> t;
  if (list.size() == 2) {
    const double c = std::hypot(double(list[1].x) - list[0].x, double(list[1].y) - list[0].y);
    if (!(c >= kView2DTiny))
      return;
    // The dialog opens with the present distance between the two points: (0, 0) and (3, 4) offer
    // 5.
    float size = float(c);
    bool proportional = true;
    if (!ask(hWnd, "Dimension", "&Taille %20f; &Proportion %1b;", {&size, &proportional}))
      return;
    t = ResizeByTwoPoints(P(0), P(1), size, proportional);
  } else if (list.size() == 3) {
    t = ResizeByThreePoints(P(0), P(1), P(2));
  } else if (list.size() <= 1) {
    // With a local frame set, the selection is measured along the frame's axes, so width and
    // height are those the user sees in that frame and not those on the sheet.
    cExtentBox2D extent;
    for (cAtom *a = MainList().First(); a; a = a->next)
      if (a->selectionNumber != 0)
        a->ExtentPoints2D(points.frameSet ? &points.placement : nullptr, extent);
    // A maximum below its minimum means that no element gave a point to measure.
    if (extent.maxX < extent.minX || extent.maxY < extent.minY)
      return;
    const double width = double(extent.maxX) - extent.minX, height = double(extent.maxY) - extent.minY;
    cView2DPoint centre{(double(extent.minX) + extent.maxX) / 2, (double(extent.minY) + extent.maxY) / 2};
    // The extent's centre is in frame coordinates here, so the axes matrix turns it back to the
    // sheet. A construction point needs no turning, being on the sheet already, and replaces the
    // centre below.
    if (points.frameSet)
      centre = Apply2D(points.axes, centre);
    if (!list.empty())
      centre = P(0);
    float w = float(width), h = float(height);
    if (!ask(hWnd, "Dimensions", "&Largeur %20f; &Hauteur %20f;", {&w, &h}))
      return;
    t = ResizeExtent(centre, width, height, w, h, Frame());
  }
  if (t)
    ApplyTransform(*t, true);
}

// Two points are the mirror axis itself. With none or one, the ticked axes are laid through the
// box centre or that point, and the ticks are remembered only when the dialog is accepted.
void cView2D::MirrorSelectionDialog()
{
  RestoreRotateFlag flag(false);
  const std::vector<cVertex2D> list = PointList();
  std::optional<cViewTransform2D> t;
  if (list.size() == 2) {
    t = MirrorByTwoPoints({list[0].x, list[0].y}, {list[1].x, list[1].y});
  } else if (list.size() <= 1) {
    bool x = rememberedMirrorX, y = rememberedMirrorY;
    if (!ask(hWnd, "Sym\xC3\xA9triser", "Axe &X %1B; Axe &Y %1B;", {&x, &y}))
      return;
    rememberedMirrorX = x;
    rememberedMirrorY = y;
    t = MirrorAxes(list.empty() ? selectionBox.Centre() : cView2DPoint{list[0].x, list[0].y}, x, y, Frame());
  }
  if (t)
    ApplyTransform(*t, true);
}

// Mirrors one element about the middle of its own extent and leaves the construction points alone.
// The command demands exactly one selected element: with more, all would turn about the first
// one's centre and only the first would get its angle back.
void cView2D::MirrorSelectionLeftRight()
{
  cAtom *first = FirstSelected();
  if (!first)
    return;
  RestoreRotateFlag flag(false);
  const double r = first->roty;
  // Measuring through the opposite rotation gives the extent in the element's own upright
  // position, so x0 and y0 below are in that position too.
  const cMatrix2D back = Rotation2D(-r);
  cExtentBox2D extent;
  first->ExtentPoints2D(&back, extent);
  if (extent.maxX < extent.minX)
    return;
  const double x0 = (double(extent.minX) + extent.maxX) / 2, y0 = (double(extent.minY) + extent.maxY) / 2;
  working = MirrorLeftRight(r, x0, y0).matrix;
  ApplyTransformToSelection2D();
  // Whatever the transform did to the angle, the element ends with the one it had.
  first->roty = r;
}

// The inverse becomes the working matrix, so running this twice applies the inverse and then the
// original transform again.
void cView2D::InvertWorkingMatrix()
{
  if (SelectedCount() == 0)
    return;
  // The inversion works on a copy, so a failure leaves `working` as it was.
  cMatrix2D inverse = working;
  // A matrix without an inverse is kept as it is: nothing would bring the elements back.
  if (!InvertibleMatrix(working) || !Matrix2DInvert(inverse)) {
    beep();
    return;
  }
  working = inverse;
  ApplyTransformToSelection2D();
}

void cView2D::RepeatWorkingMatrix()
{
  if (SelectedCount() == 0)
    return;
  ApplyTransformToSelection2D();
}

// =============================================================================================
// Selection edits
// =============================================================================================

namespace {
// The result follows the list's order, not the order of selection, and is a snapshot: elements
// appended to the list afterwards are not in it.
std::vector<cAtom *> SelectedInOrder(cAtomList &list)
{
  std::vector<cAtom *> out;
  for (cAtom *a = list.First(); a; a = a->next)
    if (a->selectionNumber != 0)
      out.push_back(a);
  return out;
}
} // namespace

bool cView2D::SelectionToListHead()
{
  // TakeWhere unlinks the selected elements, so the chain must go back into the list. Null means
  // nothing was selected, and the document is then not marked as changed.
  cAtom *selected = MainList().TakeWhere([](const cAtom &a) { return a.selectionNumber != 0; });
  if (!selected)
    return false;
  MainList().PrependChain(selected);
  SetDocModified(true);
  return true;
}

bool cView2D::SelectionToListTail()
{
  cAtom *selected = MainList().TakeWhere([](const cAtom &a) { return a.selectionNumber != 0; });
  if (!selected)
    return false;
  MainList().AppendChain(selected);
  SetDocModified(true);
  return true;
}

void cView2D::DeleteSelection2D()
{
  MainList().modified = true;
  cAtom *chain = MainList().TakeWhere([](const cAtom &a) { return a.selectionNumber != 0; });
  if (!chain)
    return;
  selectionBox.Reset();
  Redraw();
  SetDocModified(true);
  // The elements are deselected before the record takes them. They are not destroyed here, because
  // the undo record needs them to bring them back.
  chain->Select(false);
  undo.Push(cUndoRecord::Removed(chain));
}

// The first point is the reference and each further point gives one set of copies. With points (0,
// 0), (10, 0) and (10, 5), two selected elements give four copies, two moved by (10, 0) and two by
// (10, 5).
void cView2D::DuplicateSelection2D()
{
  if (points.count < 2)
    return;
  cWaitCursor wait;
  const std::vector<cAtom *> selected = SelectedInOrder(MainList());
  std::vector<cAtom *> copies;
  for (int i = 1; i < points.count; ++i) {
    const cMatrix2D move = Translation2D(double(points.points[i].x) - points.points[0].x,
                                         double(points.points[i].y) - points.points[0].y);
    for (cAtom *a : selected)
      if (cAtom *copy = a->Clone()) {
        // The link is cleared so that the copy enters the list alone, whatever Clone left in it.
        copy->next = nullptr;
        copy->Transform2D(move);
        MainList().Append(copy);
        copies.push_back(copy);
      }
  }
  if (copies.empty())
    return;
  MainList().modified = true;
  // The selection passes from the originals to the copies, so the next command acts on the new
  // elements.
  DeselectAll();
  for (cAtom *copy : copies)
    copy->Select(true);
  // The points are popped only now, since the loop above reads them for every offset.
  PopPoints(true);
  OnSelectionChanged(false);
  SetDocModified(true);
}

// The outline of the cut comes either from at least two construction points with one polygon
// selected, or from a polyline selected with the polygon. The second way needs the two to be
// neighbours in the list and no construction points drawn.
void cView2D::CutPolygon2D()
{
  const std::vector<cAtom *> selected = SelectedInOrder(MainList());
  cAtomPolyg2D *polygon = nullptr;
  bool fromLine = false;
  if (selected.size() == 1 && selected[0]->TypeId() == ATOM_POLYG2D && points.count >= 2) {
    polygon = static_cast<cAtomPolyg2D *>(selected[0]);
  } else if (selected.size() == 2 && points.count == 0 && selected[0]->next == selected[1]) {
    cAtom *a = selected[0], *b = selected[1];
    // The pair may stand in either order; after the swap `a` can only be the polygon and `b` the
    // line.
    if (a->TypeId() == ATOM_LINE2D)
      std::swap(a, b);
    // A polygon too small to cut takes no points from the line.
    if (a->TypeId() == ATOM_POLYG2D && b->TypeId() == ATOM_LINE2D && b->VertexCount() >= 3 &&
        static_cast<cAtomPolyg2D *>(a)->vertices.size() >= 3) {
      polygon = static_cast<cAtomPolyg2D *>(a);
      // The line's vertices are lent to the construction points, so the cutter reads its outline
      // from one place in both ways. There were no points before, so the early returns below undo
      // the loan by setting the count to 0, while points the user drew stay.
      for (int32_t i = 0; i < b->VertexCount() && points.count < kMaxConstructPoints; ++i) {
        cVertex3D v;
        b->GetVertex(i, &v);
        points.AddVertex(cVertex2D{v.x, v.y, v.flags, v.id});
      }
      fromLine = true;
    }
  }
  if (!polygon || polygon->vertices.size() < 3)
    return;
  cView2DServices *services = View2DServices();
  const PolygonCutter2D cutter = InstalledPolygonCutter2D();
  if (!services || !cutter) {
    TracePrintf("polygon cut: %s not installed\n", services ? "the cutter" : "the cut dialog");
    if (fromLine)
      points.count = 0;
    return;
  }
  const int op = services->RunCutDialog(hWnd);
  // A negative answer cancels the cut; 0 is a valid operation.
  if (op < 0) {
    if (fromLine)
      points.count = 0;
    return;
  }
  std::vector<cVertex2D> result;
  const int n = cutter(polygon->vertices.data(), int(polygon->vertices.size()), points.points, points.count, result, op);
  // One record takes the cut back: the polygon as it was in its place, the construction points the
  // user had drawn (none when a polyline gave the outline) and nothing of what the cut left.
  cUndoRecord record = cUndoRecord::Replaced(MainList());
  if (!fromLine)
    record.points2D.assign(points.points, points.points + points.count);
  // The count is cleared only after the cutter has read the points and the record has saved the
  // user's own.
  points.count = 0;
  // Three vertices are the least a polygon can have. With enough, the element stays in its place
  // in the list and only its vertices change; a line that gave the outline stays too.
  if (n >= 3) {
    polygon->vertices = std::move(result);
    polygon->AfterTransform();
  } else {
    // The polygon (and the polyline that cut it) go.
    if (cAtom *chain = MainList().TakeWhere([](const cAtom &a) { return a.selectionNumber != 0; }))
      cUndoRecord::Removed(chain).Release();
    selectionBox.Reset();
  }
  MainList().modified = true;
  // The record was begun before the change and is completed after it, so this call must follow the
  // last edit of the list.
  record.ReplacedBy(MainList());
  undo.Push(std::move(record));
  ComputeSelectionBox();
  Redraw();
  SetDocModified(true);
}

// Moves the selected elements' vertices that go with the construction points, and the points with
// them, by the way from the last point to the cursor.
void cView2D::MoveVertices()
{
  if (points.count < 1)
    return;
  const cVertex2D &last = points.points[points.count - 1];
  // Computed once as a value, because `last` refers into the array that the loop below shifts. A
  // last point at (10, 10) and the cursor at (13, 14) give (3, 4).
  const cVector3D offset{cursor[0] - last.x, cursor[1] - last.y, 0};
  if (!(std::hypot(double(offset.x), double(offset.y)) >= kView2DTiny))
    return;
  bool changed = false;
  // MovePoints stands before the || on purpose: the other way round, the first success would skip
  // the remaining elements. It gets the points at their old positions, so they are shifted only
  // after this loop.
  for (cAtom *a = MainList().First(); a; a = a->next)
    if (a->selectionNumber != 0)
      changed = a->MovePoints(&points, offset) || changed;
  for (int i = 0; i < points.count; ++i) {
    points.points[i].x += offset.x;
    points.points[i].y += offset.y;
  }
  if (changed) {
    MainList().modified = true;
    ComputeSelectionBox();
    SetDocModified(true);
    Redraw();
  } else if (hWnd) {
    // No element moved, but the construction points did and have to be drawn again.
    InvalidateRect(hWnd, nullptr, false);
  }
}

// Takes the frame from the first selected element when there are no points, or from a single
// element with one point as origin. Other cases go to the service that orients the axes from the
// points.
void cView2D::DefineLocalFrame2D()
{
  const int s = SelectedCount();
  cAtom *first = FirstSelected();
  if (first && (points.count == 0 || (points.count == 1 && s == 1))) {
    // The two matrices are opposites: `axes` turns frame coordinates to the sheet and `placement`
    // turns sheet coordinates into the frame.
    points.axes = Rotation2D(first->roty);
    points.placement = Rotation2D(-first->roty);
    points.frameSet = true;
    if (points.count == 1) {
      points.originX = points.points[0].x;
      points.originY = points.points[0].y;
      PopPoints(true);
    } else {
      // Without a point, the origin is the lowest corner of the selection measured in the frame,
      // turned back to the sheet by `axes`.
      cExtentBox2D extent;
      for (cAtom *a = MainList().First(); a; a = a->next)
        if (a->selectionNumber != 0)
          a->ExtentPoints2D(&points.placement, extent);
      const cView2DPoint corner = Apply2D(points.axes, {extent.minX, extent.minY});
      points.originX = float(corner.x);
      points.originY = float(corner.y);
    }
    AfterEdit(true);
    return;
  }
  cView2DServices *services = View2DServices();
  if (!services || !services->OrientAxes(points, hWnd)) {
    if (!services)
      TracePrintf("local frame from points: the frame dialog is not installed\n");
    beep();
    return;
  }
  // The origin has to be read before the points are popped.
  if (points.count > 0) {
    points.originX = points.points[0].x;
    points.originY = points.points[0].y;
  }
  PopPoints(true);
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(true);
}

void cView2D::ParallelCircuit()
{
  if (points.count < 2)
    return;
  // The setter answers the dialog it replaces, so setting null and putting the answer back at once
  // reads the installed one.
  cParallelCircuitDialog *dialog = SetParallelCircuitDialog(nullptr);
  SetParallelCircuitDialog(dialog);
  if (!dialog) {
    TracePrintf("parallel circuit: the dialog is not installed\n");
    return;
  }
  std::vector<cVertex3D> in;
  for (int i = 0; i < points.count; ++i)
    in.push_back({points.points[i].x, points.points[i].y, 0, points.points[i].flags, 0});
  const std::optional<cParallelCircuitResult> result =
      dialog->Run(hWnd, cVector3D{cursor[0], cursor[1], 0}, in.data(), int(in.size()));
  // The code below pairs each point with its parallel by index, so a result of another length is
  // refused.
  if (!result || int(result->points.size()) != points.count)
    return;
  // Fixed before points are added, since the count grows in the loop. Points A, B, C with
  // parallels A', B', C' become A, B, C, C', B', A'.
  const int n = points.count;
  if (result->add) {
    // Appended backwards, as the 3D views do: the points and their parallel make one outline.
    for (int i = n - 1; i >= 0 && points.count < kMaxConstructPoints; --i)
      points.AddVertex(cVertex2D{result->points[size_t(i)].x, result->points[size_t(i)].y, points.points[i].flags, 0});
  } else {
    for (int i = 0; i < n; ++i)
      points.points[i] = cVertex2D{result->points[size_t(i)].x, result->points[size_t(i)].y, 0, 0};
  }
  UpdateCursorMark();
  AfterEdit(false);
}

// =============================================================================================
// The command table
// =============================================================================================

bool cView2D::RunCreation(int id)
{
  // A creation id counts as handled even when the number of points does not fit: 40149 needs 2 to
  // 256 points, so with one it creates nothing and still goes no further.
  const cViewCreation *c = FindViewCreation(kCreations, id);
  if (c && points.count >= c->minPoints && points.count <= c->maxPoints)
    CreateElementFromPoints2D(c->type, c->kind);
  return c != nullptr;
}

// Answering true keeps these ids from reaching the base class.
bool cView2D::RunAbsentCommand(int id)
{
  for (int greyed : kGreyedCommands)
    if (greyed == id)
      return true;
  return false;
}

bool cView2D::RunViewCommand(int id)
{
  switch (id) {
  case 40112:
    // The history takes the present view, so it must be pushed before the view changes.
    PushZoomHistory2D();
    CenterSheet();
    ApplyView();
    Redraw();
    return true;
  case 40045:
    view.centre[0] = cursor[0];
    view.centre[1] = cursor[1];
    ApplyView();
    Redraw();
    return true;
  case 40016:
    if (SelectedCount() >= 1 && !selectionBox.Empty()) {
      PushZoomHistory2D();
      // A tenth of the width is the margin on all four sides: a box from (0, 0) to (200, 50) shows
      // (-20, -20) to (220, 70).
      const float mx = 0.1f * (selectionBox.maxX - selectionBox.minX);
      const float rect[4] = {selectionBox.minX - mx, selectionBox.minY - mx, selectionBox.maxX + mx,
                             selectionBox.maxY + mx};
      ShowRect(rect);
      Redraw();
    }
    return true;
  case 40017:
    PushZoomHistory2D();
    if (MainList().First())
      ZoomExtents();
    else
      CenterSheet();
    ApplyView();
    Redraw();
    return true;
  case 40076: ZoomBack2D(); return true;
  case 40167: {
    cView2DServices *services = View2DServices();
    if (!services) {
      TracePrintf("page colour (40167): the colour chooser is not installed\n");
      return true;
    }
    // The chooser works on one number with red in the lowest byte: red 255, green 128, blue 0 is
    // 0x0080FF. The same shifts take it apart again after a choice.
    uint32_t colour = uint32_t(view.paperColour.r) | uint32_t(view.paperColour.g) << 8 |
                      uint32_t(view.paperColour.b) << 16;
    if (services->ChooseUserColor(hWnd, colour)) {
      view.paperColour.r = uint8_t(colour);
      view.paperColour.g = uint8_t(colour >> 8);
      view.paperColour.b = uint8_t(colour >> 16);
      SetDocModified(true);
      Redraw();
    }
    return true;
  }
  case 40251:
    technicalMode = !technicalMode;
    ActivateGL();
    Redraw();
    SetDocModified(true);
    UpdateToolbarState();
    return true;
  case 40214:
    filterDisplay = !filterDisplay;
    Redraw();
    return true;
  case 40014:
    ActivateGL();
    ApplyView();
    Redraw();
    UpdateStatus(true);
    return true;
  default: return false;
  }
}

bool cView2D::OnCommand(int id, int code, HWND control)
{
  lastAdded = {};
  // The selection is counted before the command runs, because the command may change it. The
  // history is cleared afterwards, so records pushed by the command itself go as well.
  if (CommandCutsUndo(id) && SelectedCount() > 0) {
    const bool handled = OnCommandRun(id, code, control);
    undo.Clear();
    return handled;
  }
  return OnCommandRun(id, code, control);
}

bool cView2D::OnCommandRun(int id, int code, HWND control)
{
  // Each of these answers true for an id it knows, even if it did nothing, and the switch below
  // then never sees it.
  if (RunCreation(id) || RunViewCommand(id) || RunDialogCommand(id) || RunAbsentCommand(id))
    return true;
  const int s = SelectedCount();
  switch (id) {
  case 40026: {
    MakeColourDialog();
    if (!ToggleViewColourDialog(colourDialog.get())) {
      TracePrintf("2D colour dialog (40026): not installed\n");
      return true;
    }
    HWND dialog = colourDialog->Window();
    colorDialogOpen = IsWindowVisible(dialog);
    // A dialog that has just opened must be told to read the selection, or it would not show its
    // colours.
    if (colorDialogOpen)
      SendMessage(dialog, WM_COMMAND, kColourDialogRead, 0); // the selection's colours
    else
      MakeCurrent();
    UpdateToolbarState();
    return true;
  }
  case 40028: {
    cAtom *first = FirstSelected();
    if (s != 1 || !first || !first->CanModify(points.count, reinterpret_cast<intptr_t>(&points)))
      return true;
    first->ReleaseGL();
    // The flag is lowered by the destructor, so it falls however this block is left, and it stays
    // raised through the redrawing after the edit.
    struct cRaised {
      cRaised() { EditInProgress = true; }
      ~cRaised() { EditInProgress = false; }
    } raised;
    const int32_t answer = first->Edit(hWnd, nullptr);
    // Zero means no change was made. A negative answer also refreshes the other elements of the
    // same type.
    if (answer != 0) {
      PopPoints(true);
      if (answer < 0)
        RefreshElementsOfType(first->TypeId());
      ApplyView();
      Redraw();
      ComputeSelectionBox();
      SetDocModified(true);
    } else {
      ApplyView();
    }
    return true;
  }
  case 40006: Undo(); return true;
  case 40040: {
    cWaitCursor wait;
    for (cAtom *a = MainList().First(); a; a = a->next)
      if (a->selectionNumber == 0)
        a->Select(true);
    ComputeSelectionBox();
    AfterEdit(true);
    return true;
  }
  case 40048: {
    cWaitCursor wait;
    // The argument is worked out from the present state before Select changes it, so each element
    // gets the opposite.
    for (cAtom *a = MainList().First(); a; a = a->next)
      a->Select(a->selectionNumber == 0);
    ComputeSelectionBox();
    AfterEdit(true);
    return true;
  }
  case 40044:
    DeleteSelection2D();
    UpdateStatus(true);
    return true;
  case 40075:
    if (s >= 1)
      DuplicateSelection2D();
    UpdateStatus(false);
    return true;
  case 40216:
    FindElements();
    ComputeSelectionBox();
    UpdateStatus(true);
    return true;
  case 40245:
    if (s == 1)
      SelectIdentical();
    return true;
  case 40168:
    if (s >= 1)
      TextSizeDialog();
    return true;
  case 40122: CutPolygon2D(); return true;
  case 40058:
    SelectionToListHead();
    Redraw();
    return true;
  case 40059:
    SelectionToListTail();
    Redraw();
    return true;
  case 40051: InvertWorkingMatrix(); return true;
  case 40052: RepeatWorkingMatrix(); return true;
  case 40053:
    if (s >= 1 && points.count <= 4)
      TranslateSelectionDialog();
    return true;
  case 40055:
    // Two points are refused here, since they neither give the rotation as three do nor name a
    // single centre.
    if (s >= 1 && (points.count <= 1 || points.count == 3))
      RotateSelectionDialog();
    return true;
  case 40054:
    if (s >= 1 && points.count <= 3)
      ScaleSelectionDialog();
    return true;
  case 40056:
    if (s >= 1 && points.count <= 2)
      MirrorSelectionDialog();
    return true;
  case 32791:
    if (s == 1)
      MirrorSelectionLeftRight();
    return true;
  case 40057:
    if (s >= 1 && points.count <= 3)
      ResizeSelectionDialog();
    return true;
  case 40086: MoveVertices(); return true;
  case 40208:
    if (s == 1 && (points.count == 0 || points.count == 2))
      ResetInternalRotation(&points);
    return true;
  case 40046: DefineLocalFrame2D(); return true;
  case 40047:
    points.frameSet = !points.frameSet;
    UpdateStatus(true);
    return true;
  case 40158:
    ShowRelativeCoordinates = !ShowRelativeCoordinates;
    UpdateStatus(false);
    return true;
  case 40156:
    constrainedAttraction = !constrainedAttraction;
    UpdateToolbarState();
    return true;
  case 40101: {
    // Without a frame, a sheet centre of (100, 150) and the cursor at (120, 140) open the dialog
    // with 20 and -10, and entering 0 and 0 puts the cursor on the centre.
    const cView2DPoint reference = points.frameSet ? cView2DPoint{points.originX, points.originY} : SheetCentre();
    cView2DPoint offset{cursor[0] - reference.x, cursor[1] - reference.y};
    if (points.frameSet)
      offset = MapOffset2D(points.placement, offset.x, offset.y);
    float x = float(offset.x), y = float(offset.y);
    if (!ask(hWnd, "Position Absolue", "&X %20f; &Y %20f;", {&x, &y}))
      return true;
    // The values were shown along the frame's axes, so what was typed is turned back before it is
    // added to the reference.
    const cView2DPoint entered = points.frameSet ? MapOffset2D(points.axes, x, y) : cView2DPoint{x, y};
    cursor[0] = float(reference.x + entered.x);
    cursor[1] = float(reference.y + entered.y);
    UpdateCursorMark();
    AfterEdit(false);
    return true;
  }
  case 40189:
    ParallelCircuit();
    return true;
  case 40037:
    if (pageSetup.RunPrintSetup(hWnd, view.sheet[0], view.sheet[1])) {
      // The sheet takes its new size before it is centred, and the zoom history goes because its
      // views were taken on the earlier sheet.
      UpdateSheetFromPageSetup();
      CenterSheet();
      Redraw();
      ClearZoomHistory2D();
      SetDocModified(true);
      UpdateStatus(true); // the new print scale on the status line
    }
    return true;
  case kCmdExportPdf: ExportPagesPdf(*this); return true;
  case 40179:
  case 40215: {
    const int32_t open = ToggleToolbars(id == 40179 ? 2 : 1);
    RegWriteBinary("TOOLBAREX_2D", &open, 4);
    if (hWnd)
      SetFocus(hWnd);
    return true;
  }
  // Ids not handled above go to the base page.
  default: return cGraphPage2D::OnCommand(id, code, control);
  }
}

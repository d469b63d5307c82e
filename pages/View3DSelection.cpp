// The 3D view's selection box, its transforms of the selection with their undo records, the
// selection edits (delete, duplicate, mirror, next of a kind, mesh), new elements and undo.
#include "View3DElementMaker.h"
#include "View3DInput.h" // DefaultMaterial3D
#include "View3DTransformMath.h"
#include "cView2D.h" // RestoreRotateFlag
#include "cView3D.h"

#include "AtomTypes.h"
#include "GlProjection.h"
#include "MessageBoxes.h"
#include "PageUpdateBatch.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Edits the selected elements of a 3D page and takes edits back. The elements form a linked chain
// in mainList, where a non-zero selectionNumber marks the selected ones; the methods walk that
// chain to transform, clone or take elements out. The selection box is cached and measured along
// the active construction frame, so it must be computed again after the selection changes or
// moves. The last matrix stays in transform for a repeat or a later undo record. Undo pops one
// record and lets its kind decide what is restored.
float cView3D::RememberedScale = 1.0f;
float cView3D::RememberedAngle = 0.0f;
int cView3D::RememberedRotateAxis = 1;
int cView3D::RememberedMirrorAxis = 1;
float cView3D::MoveOffset[3] = {0, 0, 0};

namespace {
cView3DElementMaker *InstalledMaker = nullptr;

// "First" means list order, not the order of selecting. The callers take their reference turn,
// roty, from this element.
cAtom *FirstSelected(const cAtomList &main)
{
  for (cAtom *e = main.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      return e;
  return nullptr;
}

void DeselectAll(cAtomList &main)
{
  for (cAtom *e = main.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      e->Select(false);
}

// Elements that count as "others" in the selection kind (lights, dimensions and lines do not).
void CountSelectionKinds(cAtom *e, bool first, int &polygons, int &others)
{
  // With `first` set, an element counts whatever its own number. That holds for the selected
  // top-level element and for the head child of each list; later children need a number of their
  // own.
  if (!first && e->selectionNumber == 0)
    return;
  const int32_t type = e->TypeId();
  if (type == ATOM_POLYG3D)
    ++polygons;
  else if (type != ATOM_SPOT3D && type != ATOM_DIM3D && type != ATOM_LINE3D && !e->IsList())
    ++others;
  if (e->IsList()) {
    bool head = true;
    for (cAtom *child = static_cast<cAtomList *>(e)->First(); child; child = child->next, head = false)
      CountSelectionKinds(child, head, polygons, others);
  }
}
} // namespace

// The previous maker is returned so that it can be installed again later; no maker is deleted
// here.
cView3DElementMaker *SetView3DElementMaker(cView3DElementMaker *maker) { return std::exchange(InstalledMaker, maker); }
cView3DElementMaker *View3DElementMaker() { return InstalledMaker; }

// =============================================================================================
// The frame and the selection box
// =============================================================================================

cFrame3D cView3D::TransformFrame() const
{
  cFrame3D frame;
  frame.active = points.frameSet;
  if (frame.active) {
    frame.rotation = points.axes;
    frame.inverse = points.placement;
    // Entries 12 to 14 hold the translation. Without them both matrices only turn about the world
    // origin, so a frame's position does not shift the box or a placement.
    for (cMatrix3D *m : {&frame.rotation, &frame.inverse})
      m->m[12] = m->m[13] = m->m[14] = 0;
  }
  return frame;
}

void cView3D::ComputeSelectionBox()
{
  cBoundBox3D box;
  box.empty = true;
  const cFrame3D frame = TransformFrame();
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      e->ExtentPoints(frame.active ? &frame.inverse : nullptr, box);
  // With nothing selected only the flag changes and the old six numbers stay, so readers must test
  // `empty` first.
  selectionBox.empty = box.empty;
  if (!box.empty) {
    const float values[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
    std::copy(values, values + 6, selectionBox.box);
  }
}

cVector3D cView3D::SelectionBoxCentre() const
{
  // The minima are in 0 to 2 and the maxima in 3 to 5: x from 2 to 6 gives centre 4. The result is
  // in frame axes; SelectionBoxCentreWorld turns it back.
  const float *b = selectionBox.box;
  return {(b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f};
}

cVector3D cView3D::SelectionBoxCentreWorld() const
{
  cVector3D c = SelectionBoxCentre();
  const cFrame3D frame = TransformFrame();
  if (frame.active) {
    const cView3DPoint w = Apply3D(frame.rotation, {c.x, c.y, c.z});
    c = {float(w.x), float(w.y), float(w.z)};
  }
  return c;
}

// Deferred additions from AddAtom end here too, through kSelectionChangedMessage. The plan view
// gets a full Redraw even when the caller asked for none.
void cView3D::OnSelectionChanged(bool redraw)
{
  ComputeSelectionBox();
  if (redraw || planView)
    Redraw();
  else if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(true);
}

int32_t cView3D::HitTestGrip(int x, int y)
{
  if (!planView || selectionBox.empty || !MakeCurrent())
    return -1;
  const cVector3D c = SelectionBoxCentreWorld();
  int32_t pixel[2];
  if (!ProjectToPixel(c.x, c.y, c.z, pixel))
    return -1;
  const int dx = 2 * GetSystemMetrics(SM_CXDRAG), dy = 2 * GetSystemMetrics(SM_CYDRAG);
  // The box centre is the only grip, answered as 11. It catches twice the system drag distance on
  // each side: with a distance of 4, pixels from -8 to +8 around it.
  return std::abs(x - pixel[0]) <= dx && std::abs(y - pixel[1]) <= dy ? 11 : -1;
}

int cView3D::SelectionKind()
{
  if (points.count <= 2)
    return 0;
  int polygons = 0, others = 0;
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      CountSelectionKinds(e, true, polygons, others);
  // Other elements outrank polygons: one polygon and one other element give 2, polygons alone give
  // 1. With fewer than three points the answer is 0 whatever is selected.
  if (others > 0)
    return 2;
  return polygons > 0 ? 1 : 0;
}

// =============================================================================================
// Applying transforms and their undo records
// =============================================================================================

bool cView3D::TransformSelected(const cMatrix3D &matrix, bool record)
{
  // Taken before the change: serials and, for a matrix whose inverse would not give the
  // elements back, copies of them.
  cUndoRecord entry;
  if (record) {
    entry = cUndoRecord::Transform3D(matrix, mainList);
    // The record keeps the rotate switch as it is now, because Undo must apply the inverse under
    // the same setting.
    entry.rotateWith = RotateWithTransform;
  }
  bool any = false;
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber != 0) {
      e->Transform3D(matrix);
      any = true;
    }
  if (any)
    mainList.modified = true;
  // With nothing selected the record covers no element and is dropped, so Undo does not meet an
  // empty step.
  if (record && entry.count > 0)
    undo.Push(std::move(entry));
  return any;
}

// Records and applies the matrix but neither redraws nor updates the status line; that is left to
// the caller.
void cView3D::ApplyTransformToSelection(const cMatrix3D &matrix)
{
  transform = matrix;
  TransformSelected(transform, true);
  ComputeSelectionBox();
  SetDocModified(true);
}

void cView3D::ApplyLastTransform(bool clearPoints, bool updateStatus)
{
  SetDocModified(true);
  // The points go first, so their record lies below the transform's: one Undo takes back the
  // transform, the next one the points.
  if (clearPoints)
    PopPoints(true);
  TransformSelected(transform, true);
  ComputeSelectionBox();
  Redraw();
  if (updateStatus)
    UpdateStatus(true);
}

void cView3D::ApplyFormTransform(const std::optional<cViewTransform3D> &result)
{
  if (!result)
    return;
  // The flag object has to live until ApplyLastTransform returns, since the elements are
  // transformed and the record is filled in during that call.
  RestoreRotateFlag flag(result->rotateWith);
  transform = result->matrix;
  ApplyLastTransform(true);
}

// Builds a record from the stored transform without applying anything, for a change made
// unrecorded, as MoveSelectionTo makes it.
void cView3D::PushTransformUndo()
{
  cUndoRecord entry = cUndoRecord::Transform3D(transform, mainList);
  entry.rotateWith = RotateWithTransform;
  if (entry.count > 0)
    undo.Push(std::move(entry));
}

void cView3D::PushRemovedUndo(cAtom *chain)
{
  if (chain)
    undo.Push(cUndoRecord::Removed(chain));
}

void cView3D::PopPoints(bool all)
{
  if (points.count <= 0)
    return;
  // The whole set is recorded even when one point goes, so Undo can overwrite the points instead
  // of appending. Of 5 points, 4 remain and the record holds 5.
  undo.Push(cUndoRecord::Points3D(points.points, points.count));
  points.count = all ? 0 : points.count - 1;
}

void cView3D::Undo()
{
  cUndoRecord record = undo.Pop();
  switch (record.kind) {
  case kUndoEmpty: return;
  case kUndoPoints3D:
    // The count is limited to the array's capacity before the copy, which would otherwise run past
    // the end of points.points.
    points.count = std::min<int32_t>(record.count, kMaxConstructPoints);
    std::copy_n(record.points3D.begin(), points.count, points.points);
    record.Release();
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    break;
  case kUndoRemoved:
    UndoRemoved(record, mainList);
    ComputeSelectionBox();
    Redraw();
    break;
  // This kind carries construction points as well as elements, so both come back in one step.
  case kUndoReplaced:
    points.count = std::min<int32_t>(int32_t(record.points3D.size()), kMaxConstructPoints);
    std::copy_n(record.points3D.begin(), points.count, points.points);
    UndoReplaced(record, mainList);
    ComputeSelectionBox();
    Redraw();
    break;
  case kUndoTransform3D: {
    {
      // The inverse turns roty back exactly when the transform turned it.
      RestoreRotateFlag flag(record.rotateWith);
      UndoTransform(record, mainList);
    }
    ComputeSelectionBox();
    Redraw();
    break;
  }
  default: record.Release(); break;
  }
  UpdateStatus(true);
}

// =============================================================================================
// Selection edits
// =============================================================================================

bool cView3D::DeleteSelection()
{
  // The selected elements are unlinked, not deleted: the chain passes to the undo record below,
  // which needs them to bring them back.
  cAtom *chain = mainList.TakeWhere([](const cAtom &e) { return e.selectionNumber != 0; });
  mainList.modified = true;
  if (!chain)
    return false;
  SetDocModified(true);
  OnSelectionChanged(true);
  PushRemovedUndo(chain);
  return true;
}

bool cView3D::CloneSelectionTransformed(const cMatrix3D &matrix)
{
  // The copies are gathered in a chain of their own and appended after the walk. Appending them
  // during the walk would let the loop reach its own copies. `tail` points at the link to fill
  // next, so the first copy needs no special case.
  cAtom *chain = nullptr, **tail = &chain;
  for (cAtom *e = mainList.First(); e; e = e->next) {
    if (e->selectionNumber == 0)
      continue;
    cAtom *copy = e->Clone();
    if (!copy)
      continue;
    copy->next = nullptr;
    copy->Transform3D(matrix);
    *tail = copy;
    tail = &copy->next;
  }
  if (!chain)
    return false;
  mainList.AppendChain(chain); // new copies: nothing holds them
  return true;
}

bool cView3D::DuplicateAlongPoints()
{
  if (!mainList.First() || points.count < 2)
    return false;
  // The list is not empty here, so this is a real element. Copies are appended behind it, which is
  // how they are found again for selecting.
  cAtom *formerLast = mainList.Last();
  bool any = false;
  const cVertex3D &origin = points.points[0];
  for (int32_t i = 1; i < points.count; ++i) {
    const cVertex3D &p = points.points[i];
    // Each offset is taken from the first point, not from the one before: points at x 0, 10 and 25
    // put copies at +10 and +25.
    any |= CloneSelectionTransformed(Translation3D(double(p.x) - origin.x, double(p.y) - origin.y, double(p.z) - origin.z));
  }
  if (!any)
    return false;
  // The points go without an undo record, and no record covers the copies.
  points.count = 0;
  SetDocModified(true);
  DeselectAll(mainList);
  for (cAtom *e = formerLast->next; e; e = e->next)
    e->Select(true);
  OnSelectionChanged(true);
  return true;
}

bool cView3D::MirrorLeftRight()
{
  cAtom *first = FirstSelected(mainList);
  if (!first)
    return false;
  // The extent is measured with the first element's turn undone, so the box follows the element's
  // own sides and its centre suits a left-right mirror. The turn is written back at the end
  // because the transform may alter roty.
  const double r = first->roty;
  cMatrix3D unturn;
  Matrix3DRotateY(unturn, -r);
  cBoundBox3D extent;
  extent.empty = true;
  first->ExtentPoints(&unturn, extent);
  if (extent.empty)
    return false;
  const cView3DPoint c{(double(extent.minX) + extent.maxX) * 0.5, (double(extent.minY) + extent.maxY) * 0.5,
                       (double(extent.minZ) + extent.maxZ) * 0.5};
  ApplyFormTransform(MirrorLeftRightMatrix(r, c));
  first->roty = r;
  return true;
}

// On false both the caller's pointer and the selection stay as they were.
bool cView3D::SelectNextOfSameType(cAtom **element, bool previous)
{
  if (!element || !*element)
    return false;
  cAtom *found = *element;
  if (!previous) {
    if (!NextElementOfSameType(found))
      return false;
  } else {
    // The previous one in the same cycle: the last of the others before it, else the last after it.
    const int32_t type = found->TypeId();
    cAtom *before = nullptr, *after = nullptr;
    bool passed = false;
    for (cAtom *e = mainList.First(); e; e = e->next) {
      if (e == found) {
        passed = true;
        continue;
      }
      // `before` ends as the nearest match ahead of the element and `after` as the last match
      // behind it. With A1, B, A2, A3 of types A and B, going back from A2 gives A1, and from A1
      // it wraps round to A3.
      if (e->TypeId() == type)
        (passed ? after : before) = e;
    }
    cAtom *choice = before ? before : after;
    if (!choice)
      return false;
    found = choice;
  }
  *element = found;
  DeselectAll(mainList);
  found->Select(true);
  SetDocModified(true);
  OnSelectionChanged(true);
  return true;
}

bool cView3D::ConvertSelectionToMesh()
{
  cView3DElementMaker *maker = View3DElementMaker();
  if (!maker) {
    TracePrintf("3D element maker not installed: mesh of the selection\n");
    Beep();
    return false;
  }
  // The mesh is made while the selected elements are still in the list; deleting them first would
  // leave nothing to build from.
  cAtom *mesh = maker->MeshFromSelection(mainList);
  if (MakeCurrent())
    ApplyView();
  if (!mesh) {
    Beep();
    return false;
  }
  DeleteSelection();
  AddAtom(mesh);
  return true;
}

void cView3D::Beep()
{
  if (selectionBeep)
    selectionBeep();
  else
    MessageBeep(0);
}

// =============================================================================================
// New elements
// =============================================================================================

bool cView3D::AddAtom(cAtom *element)
{
  if (!element) {
    Beep();
    return false;
  }
  // An element that something holds already (this page included) would be linked twice.
  if (!mainList.Prepend(element)) {
    Beep();
    return false;
  }
  if (cPageUpdateBatch::Active()) {
    // One script request adding many elements: each is still the only selected one once added,
    // but the view, the selection box and the status follow once, when the request ends.
    cAtom *before = element->next;
    // The former head may be released alone only if it is the element added last, with its
    // selection number unchanged and no selecting counted since. Otherwise the whole list is
    // deselected, which would be slow for each element of a long run.
    if (before && before == ResolveAtomHandle(lastAdded.handle) && before->selectionNumber == lastAdded.selection &&
        SelectionCounter == lastAdded.counter)
      before->Select(false);
    else
      DeselectAll(mainList);
    element->Select(true);
    // Noted after Select(true), because that call sets the selection number and counter the next
    // addition compares.
    lastAdded = {TakeAtomHandle(element), element->selectionNumber, SelectionCounter};
    PopPoints(true);
    SetDocModified(true);
    cPageUpdateBatch::Defer(hWnd, kSelectionChangedMessage);
    return true;
  }
  if (MakeCurrent())
    ApplyView();
  DeselectAll(mainList);
  element->Select(true);
  PopPoints(true);
  SetDocModified(true);
  OnSelectionChanged(true);
  return true;
}

cAtom *cView3D::CreateFromPoints(int32_t typeId, int32_t kind)
{
  cView3DElementMaker *maker = View3DElementMaker();
  // The untyped extra depends on the element type: a spot gets this view, ATOM_SSPLINE3D the main
  // list, others null. A maker has to cast it to match.
  void *object = typeId == ATOM_SPOT3D ? static_cast<void *>(this)
                 : typeId == ATOM_SSPLINE3D ? static_cast<void *>(&mainList)
                                            : nullptr;
  cAtom *element = maker ? maker->CreateFromPoints(points, hWnd, typeId, kind, object) : nullptr;
  if (!element) {
    if (!maker)
      TracePrintf("3D element maker not installed: type %d\n", typeId);
    Beep();
    return nullptr;
  }
  if (typeId != ATOM_SPOT3D)
    element->SetColor(&DefaultMaterial3D(), 0);
  element->roty = points.frameSet ? Matrix3DAngleY(TransformFrame().rotation) : 0.0;
  // AddAtom comes last because it also empties the construction points, which the maker has to
  // read first.
  AddAtom(element);
  return element;
}

void cView3D::PlaceAtom(cAtom *element, int32_t options)
{
  if (!element)
    return;
  // An element that a list holds (this page's included) stays where it is, untouched.
  if (mainList.LinkRefusal(element)) {
    Beep();
    return;
  }
  static cMatrix3D placement;
  // The matrix is static, so it must be reset on each call, or it would start from the previous
  // placement.
  placement = cMatrix3D{};
  element->roty = 0;
  // All three bits of 0x8A must be set; 0x82 is not enough. The element is then shifted so that
  // its top lies at height 0: a maxY of 2.5 gives a shift of -2.5. This precedes the frame's turn
  // and the move to the target.
  if ((ConstraintWord() & 0x8A) == 0x8A) {
    cBoundBox3D extent;
    extent.empty = true;
    element->ExtentPoints(nullptr, extent);
    if (!extent.empty)
      Matrix3DTranslate(placement, 0, -extent.maxY, 0);
  }
  const cFrame3D frame = TransformFrame();
  if (!(options & 0x100) && frame.active)
    Matrix3DMultiply(placement, frame.rotation);
  // The last construction point is the target, or the cursor when there are no points.
  if (points.count > 0) {
    const cVertex3D &last = points.points[points.count - 1];
    Matrix3DTranslate(placement, last.x, last.y, last.z);
  } else {
    Matrix3DTranslate(placement, cursor[0], cursor[1], cursor[2]);
  }
  element->Transform3D(placement);
  const bool drawing = MakeCurrent();
  if (drawing) {
    ApplyView();
    SetDrawMode(renderStyle);
  }
  // Option 0x100 leaves out the frame's turn above and does its own linking and selecting below,
  // without AddAtom's modified mark, redraw and status update.
  if (!(options & 0x100)) {
    AddAtom(element);
    return;
  }
  // The selection is drawn once more without its highlight as it is let go.
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber) {
      e->Select(false);
      if (drawing)
        e->Draw(0);
    }
  DeselectAll(mainList);
  PopPoints(true);
  element->Select(true);
  mainList.Prepend(element);
  ComputeSelectionBox();
}

const double *cView3D::GetPlacementMatrix()
{
  // The caller receives a pointer into this static matrix, so its numbers hold only until the next
  // call.
  static cMatrix3D placement;
  placement = cMatrix3D{};
  if (points.count > 0) {
    const cVertex3D &first = points.points[0];
    // Works the opposite way to PlaceAtom: first the move to the origin, then the frame's inverse
    // turn. It starts from the first point, not the last; a point (3,0,1) gives a shift of
    // (-3,0,-1).
    Matrix3DTranslate(placement, -first.x, -first.y, -first.z);
  }
  const cFrame3D frame = TransformFrame();
  if (frame.active)
    Matrix3DMultiply(placement, frame.inverse);
  // The points are dropped only after the first one has been used above.
  PopPoints(true);
  return placement.m;
}

void cView3D::MoveSelectionTo(const cCursorRecord &reference)
{
  cAtom *first = FirstSelected(mainList);
  if (!first)
    return;
  // The order matters: the reference point goes to the origin, the first element's turn is undone,
  // the frame's turn is applied, and the result moves to the cursor. Without turns, reference
  // (2,0,0) and cursor (7,0,3) shift the selection by (5,0,3).
  cMatrix3D m = Translation3D(-reference.x, -reference.y, -reference.z);
  Matrix3DRotateY(m, -first->roty);
  const cFrame3D frame = TransformFrame();
  if (frame.active)
    Matrix3DMultiply(m, frame.rotation);
  Matrix3DTranslate(m, cursor[0], cursor[1], cursor[2]);
  transform = m;
  // No undo record is made here; the matrix stays in transform, from which PushTransformUndo can
  // build one.
  TransformSelected(m, false);
  ComputeSelectionBox();
}

// The constraint word is the construction points' lock word, set by the attraction form and request 35.
int32_t cView3D::ConstraintWord() const { return int32_t(points.lockFlags); }

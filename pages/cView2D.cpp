// The 2D view: construction points, right-button snapping, selection box and grips, keys, page
// requests, the undo executor and the status line. Its commands and transforms are in
// View2DCommands.cpp.
#include "cView2D.h"

#include "LongTask.h"
#include "Element2DServices.h"
#include "GlProjection.h"
#include "Lines2D.h"
#include "MessageBoxes.h"
#include "PdfExport.h"
#include "cPageWin.h"
#include "WinCommCtrl.h"
#include "WinMenu.h"
#include "PageLibraryWindows.h"
#include "PageMainWindow.h"
#include "PageUpdateBatch.h"
#include "PickContext.h"
#include "TrackedMenuItems.h"
#include "PickHost.h"
#include "ProgramSettings.h"
#include "cDlg.h"
#include "TraceOutput.h"
#include "View2DServices.h"
#include "View2DStatus.h"
#include "WinWindow.h"
#include "cAtom2D.h"
#include "cAtomBmp2D.h"
#include "cAtomList.h"
#include "cDlgInput.h"
#include "cGlContext.h"
#include "cMyToolBar.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <variant>

// Turns mouse, key and script input on a 2D page into construction points, cursor moves and
// changes to the selected elements. An edit changes the points, the cursor or the main list, then
// brings the selection box, the picture and the status line up to date. Drags move an outline
// while they last; on release a matrix goes into `working` and ApplyTransformToSelection2D applies
// it. Pixel and model coordinates convert through the current OpenGL projection, so MakeCurrent
// and ApplyView come before such a conversion. Menus and toolbars both take their state from the
// snapshot MenuInputs builds.
bool ShowRelativeCoordinates = true;
// Shared by all 2D views. It decides both whether Render draws the filtered lists and whether
// PlacePointAt can snap to their elements, so what is not drawn is not snapped to either.
bool cView2D::filterDisplay = true;

float cView2D::rememberedAngle = 0;
bool cView2D::rememberedDegrees = true;
float cView2D::rememberedFactor = 1;
float cView2D::rememberedFactorX = 1, cView2D::rememberedFactorY = 1;
bool cView2D::rememberedMirrorX = true, cView2D::rememberedMirrorY = false;

namespace {
View2DStatusSink statusSink;
// A plain pointer that is not deleted here: whoever installs the services must keep them alive
// until another pointer, or null, is installed.
cView2DServices *installedServices = nullptr;
PolygonCutter2D installedCutter = nullptr;
MainToolbarSource mainToolbarSource;

// GetKeyState answers a signed 16-bit value whose top bit means "down", so a held key reads as
// negative. The low bit is only the toggle state: 0x8001 is negative and counts as held, 0x0001
// does not.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }
bool ShiftDown() { return KeyHeld(VK_SHIFT) || SimulatedModifierKey == VK_SHIFT; }
// The simulated modifier counts like a real key. OnRButtonDown uses this to make a drag that
// starts inside the selection box behave as if Ctrl were held.
bool CtrlDown()
{
  return KeyHeld(VK_CONTROL) || SimulatedModifierKey == VK_CONTROL || SimulatedModifierKey == VK_RCONTROL;
}
bool AltDown() { return KeyHeld(VK_MENU) || SimulatedModifierKey == VK_MENU; }

// The point sink of EnumSelectedPoints: each reported point becomes a construction point.
cConstruct2D *collectTarget = nullptr;
// The sink is a plain function with no room for a context, so it finds its set through
// collectTarget. The low 16 bits of `word` go into the vertex: 0x10002 becomes 0x0002. Points
// beyond kMaxConstructPoints are dropped, and the answer is true even then.
bool CollectPoint(float x, float y, float, uint32_t word)
{
  if (collectTarget && collectTarget->count < kMaxConstructPoints)
    collectTarget->AddVertex(cVertex2D{x, y, uint16_t(word), 0});
  return true;
}
} // namespace

// Like the setters below, this hands back the hook that was installed before, so that a caller can
// put it back when done.
View2DStatusSink SetView2DStatusSink(View2DStatusSink sink) { return std::exchange(statusSink, std::move(sink)); }
cView2DServices *SetView2DServices(cView2DServices *services) { return std::exchange(installedServices, services); }
cView2DServices *View2DServices() { return installedServices; }
PolygonCutter2D SetPolygonCutter2D(PolygonCutter2D cutter) { return std::exchange(installedCutter, cutter); }
PolygonCutter2D InstalledPolygonCutter2D() { return installedCutter; }
MainToolbarSource SetView2DMainToolbarSource(MainToolbarSource source)
{
  return std::exchange(mainToolbarSource, std::move(source));
}

// =============================================================================================
// Construction
// =============================================================================================

cView2D::cView2D() { Init(); }

cView2D::cView2D(cPageSetupDlg::NoDefault) : cGraphPage2D(cPageSetupDlg::NoDefault{}) { Init(); }

cView2D::~cView2D() = default;

// Shared by both constructors. The values here are fallbacks that hold until OnCreate reads the
// stored settings and moves the cursor to the sheet centre. The dialogs, the beep and the texture
// limit are callable members, so they can be exchanged without touching the code that uses them.
void cView2D::Init()
{
  sheetVisible = true;
  technicalMode = true;
  selectionBox.Reset();
  const cView2DPoint c = SheetCentre();
  cursor[0] = 0;
  cursor[1] = 0;
  (void)c;
  ask = [](HWND parent, const char *title, const char *format, const std::vector<DialogTarget> &targets) {
    return DialogInputTargets(parent, 0, title, format, targets);
  };
  beep = [] { MessageBeep(0); };
  maxTextureSize = [this] {
    // Stays 0 when no context can be made current, so a caller must take 0 as "not known" and not
    // as a size.
    GLint most = 0;
    if (MakeCurrent())
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    return int(most);
  };
  askNumber = [](HWND owner, const std::string &title, double &value) {
    cDlgInput box;
    box.owner = owner;
    box.mode = cDlgInput::kNumber;
    box.number = value;
    box.value = std::to_string(value);
    if (!box.DoModal(title.c_str(), title.c_str()))
      return false;
    // Written only after the dialog was accepted; a cancelled dialog leaves the caller's number as
    // it was.
    value = box.number;
    return true;
  };
}

bool cView2D::OnCreate(CREATESTRUCT *create)
{
  // The present mode is the starting value, so a registry without this entry keeps the default
  // from Init. Unlike the settings below, it is read for each view that is created.
  uint8_t technical = technicalMode ? 1 : 0;
  if (RegReadBinary("2D_TECHMODE", &technical, 1))
    technicalMode = technical != 0;
  if (!settingsRead) {
    // The first 2D view of the run reads the filter display and the current 2D attributes.
    settingsRead = true;
    uint8_t filter = 1;
    if (RegReadBinary("2D_SHOWFILTER", &filter, 1))
      filterDisplay = filter != 0;
    // The line dialog's last marker flags, which new 2D lines start with.
    int32_t lineFlags = 0;
    if (RegReadBinary("STATUS_LINE_2D", &lineFlags, 4))
      DefaultLineMarkerFlags = lineFlags;
    // New elements draw black lines on white fills unless the colour dialog stored others.
    Current2DStyle = c2DStyle{};
    static_cast<cRGBA &>(Current2DStyle.lineColor) = cRGBA{0, 0, 0, 255};
    static_cast<cRGBA &>(Current2DStyle.fillColor) = cRGBA{255, 255, 255, 255};
    // Stored colours go through this buffer, and are copied only after a successful read, so a
    // missing entry leaves the black line or white fill set above. The four bytes are copied over
    // the cRGBA part of the style colour.
    uint8_t colour[4];
    if (RegReadBinary("2d_fillcolor", colour, 4))
      std::memcpy(static_cast<cRGBA *>(&Current2DStyle.fillColor), colour, 4);
    if (RegReadBinary("2d_linecolor", colour, 4))
      std::memcpy(static_cast<cRGBA *>(&Current2DStyle.lineColor), colour, 4);
    RegReadBinary("2d_line_style", &Current2DStyle.lineStyle, 1);
    RegReadBinary("2d_fill_style", &Current2DStyle.fillStyle, 1);
    RegReadBinary("2d_line_width", &Current2DStyle.lineWidth, 1);
  }
  cGraphPage2D::OnCreate(create);
  const cView2DPoint c = SheetCentre();
  cursor[0] = float(c.x);
  cursor[1] = float(c.y);
  // The colour dialog, hidden until command 40026 (a new dialog takes the stored 2D defaults):
  // made as soon as the event loop runs again, unless the view is gone by then.
  mdlt::win::RunLater([window = hWnd] {
    // The closure keeps the window handle and not `this`, since the view may be destroyed before
    // the event loop runs it. IsWindow and the map lookup find the object again, and the cast
    // rejects a handle that now belongs to another kind of window.
    if (auto *view = dynamic_cast<cView2D *>(IsWindow(window) ? WinMapFind(window) : nullptr))
      view->MakeColourDialog();
  });
  UpdateStatus(false);
  return true;
}

void cView2D::MakeColourDialog()
{
  // Does nothing when the dialog exists already or the view has no window, so it can be called
  // more than once.
  if (!colourDialog && hWnd)
    colourDialog = MakeViewColourDialog(hWnd, false);
}

// When the base class cannot read the page, the cursor and the zoom history stay as they were.
// After a successful read the history is cleared, because its entries describe views of the
// earlier content.
bool cView2D::ReadPage(cVirtualArc &archive)
{
  if (!cGraphPage2D::ReadPage(archive))
    return false;
  const cView2DPoint c = SheetCentre();
  cursor[0] = float(c.x);
  cursor[1] = float(c.y);
  ClearZoomHistory2D();
  return true;
}

cView2DPoint cView2D::SheetCentre() const
{
  // In the cursor's precision: a cursor put on the centre lies exactly on it, and the status line
  // and the position dialog read no offset from it. Worked out in floats: GCC 12's vectoriser at
  // -O2 drops the rounding of a double quotient converted to float and back.
  const float scale = view.scale >= kView2DTiny ? view.scale : 1.0f;
  // Half the sheet size divided by the scale: a sheet width of 420 at scale 2 gives x = 105. A
  // scale below kView2DTiny counts as 1, which keeps the division away from zero.
  return {view.sheet[0] * 0.5f / scale, view.sheet[1] * 0.5f / scale};
}

cFrame2D cView2D::Frame() const { return {points.frameSet, points.axes, points.placement}; }

std::vector<cVertex2D> cView2D::PointList() const
{
  // The count is clamped before it is used as an array bound, so a value outside the range can
  // neither read past the array nor give a reversed range.
  return std::vector<cVertex2D>(points.points, points.points + std::clamp(points.count, 0, kMaxConstructPoints));
}

cAtom *cView2D::FirstSelected() { return MainList().SelectedAt(0); }

int cView2D::SelectedCount() { return MainList().SelectedCount(); }

void cView2D::DeselectAll()
{
  for (cAtom *a = MainList().First(); a; a = a->next)
    if (a->selectionNumber != 0)
      a->Select(false);
}

void cView2D::AppendPoint(uint16_t flags, cView2DPoint p) { points.AddPoint(flags, cPoint2D{float(p.x), float(p.y)}); }

void cView2D::AfterEdit(bool refreshToolbar)
{
  // This only marks the window for painting; OnPaint later draws the whole picture and the
  // overlays again. UpdateStatus works at once.
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(refreshToolbar);
}

// =============================================================================================
// Points and undo
// =============================================================================================

void cView2D::PopPoints(bool all)
{
  if (points.count <= 0)
    return;
  // The record is made before the count drops, so it holds the points about to go. With 5 points
  // and `all` false it stores 5 and 4 stay; undoing it brings back the full 5. An empty set
  // returned above, so no step without content gets into the list.
  undo.Push(cUndoRecord::Points2D(points.points, points.count));
  points.count = all ? 0 : points.count - 1;
}

void cView2D::Undo()
{
  // Pop moves the payload into this local record, so the step has left the list whatever happens
  // next. An empty list gives kind 0 and ends here without touching the status line.
  cUndoRecord record = undo.Pop();
  switch (record.kind) {
  case kUndoEmpty: return;
  case kUndoPoints2D:
    // The count is limited to the size of the fixed array before the copy. The copy has to come
    // before Release, which frees the stored points.
    points.count = std::min<int32_t>(record.count, kMaxConstructPoints);
    std::copy_n(record.points2D.begin(), points.count, points.points);
    record.Release();
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    break;
  case kUndoRemoved:
    UndoRemoved(record, MainList(), true); // what was deleted together comes back selected
    ComputeSelectionBox();
    Redraw();
    break;
  case kUndoReplaced:
    // The construction points are taken out first because UndoReplaced releases the record, and
    // they would be gone afterwards. A record without points leaves the set empty, which is the
    // state from before that command.
    points.count = std::min<int32_t>(int32_t(record.points2D.size()), kMaxConstructPoints);
    std::copy_n(record.points2D.begin(), points.count, points.points);
    UndoReplaced(record, MainList());
    ComputeSelectionBox();
    Redraw();
    break;
  case kUndoTransform2D: {
    {
      // The inverse turns roty back exactly when the transform turned it.
      RestoreRotateFlag flag(record.rotateWith);
      UndoTransform(record, MainList());
    }
    ComputeSelectionBox();
    Redraw();
    break;
  }
  // Kinds this view cannot replay, such as the 3D ones, are freed; the step is used up without
  // changing the page.
  default: record.Release(); break;
  }
  UpdateStatus(true);
}

cAtom *cView2D::CreateElementFromPoints2D(int32_t typeId, int32_t kind, const cView2DCreationInput &input)
{
  return CreateElementFrom(points, typeId, kind, input);
}

// Beeps and answers null when no services are installed or they cannot build the element; only the
// first case leaves a trace line. On success the element goes through AddAtom, which also moves
// the view's construction points to the undo list.
cAtom *cView2D::CreateElementFrom(cConstruct2D &set, int32_t typeId, int32_t kind, const cView2DCreationInput &input)
{
  cView2DServices *services = View2DServices();
  cAtom *element = services ? services->CreateAtom2DFromPoints(set, hWnd, typeId, kind, input) : nullptr;
  if (!element) {
    if (!services)
      TracePrintf("2D element factory not installed: type %d\n", typeId);
    beep();
    return nullptr;
  }
  // The angle comes from the view's own frame, even when `set` is another set of points. Without
  // an active frame it is 0.
  element->roty = points.frameSet ? Matrix2DAngle(points.axes) : 0.0;
  AddAtom(element);
  return element;
}

// Once added, the element is last in the main list and the only selected one, and the construction
// points have moved to the undo list. On false the element was not linked, so the list has not
// taken it over.
bool cView2D::AddAtom(cAtom *element)
{
  // An element that something holds already (this page included) would be linked twice.
  if (!element || MainList().LinkRefusal(element))
    return false;
  // The caller's context and drawing mode come back afterwards (a script may add to a page that is
  // not on show while another page draws). Within a batch only a vector scene needs the view's.
  std::optional<cGlContext> keep;
  if (!cPageUpdateBatch::Active() || element->TypeId() == ATOM_2DSCENE3D)
    keep.emplace();
  // A vector scene takes the view as applied when it is added.
  if (element->TypeId() == ATOM_2DSCENE3D && MakeCurrent())
    ApplyView();
  if (cPageUpdateBatch::Active()) {
    // One script request adding many elements: each is still the only selected one once added,
    // but the selection box, the picture and the status follow once, when the request ends.
    cAtom *before = MainList().Last();
    // The shortcut for long batches: if the last element is still the one added before, with the
    // same selection number and an unchanged global counter, nothing else was selected since, and
    // clearing that one is enough. Any mismatch falls back to walking the whole list. Without it,
    // each addition would cost a pass over all elements.
    if (before && before == ResolveAtomHandle(lastAdded.handle) && before->selectionNumber == lastAdded.selection &&
        SelectionCounter == lastAdded.counter)
      before->Select(false);
    else
      DeselectAll();
    // The element is deselected before it joins the list and selected once it is in, so it never
    // arrives with a selection number it got elsewhere.
    element->Select(false);
    MainList().Append(element);
    element->Select(true);
    // Taken after Select(true), so that the number and the counter are the ones the next addition
    // will compare with. A handle is kept instead of a pointer because the element may be deleted
    // in between.
    lastAdded = {TakeAtomHandle(element), element->selectionNumber, SelectionCounter};
    PopPoints(true);
    SetDocModified(true);
    // Stands in for the ShowAddedElements call of the path below, which would recompute the box
    // and redraw for each single element.
    cPageUpdateBatch::Defer(hWnd, kElementsAddedMessage);
    return true;
  }
  DeselectAll();
  element->Select(false);
  MainList().Append(element);
  element->Select(true);
  PopPoints(true);
  ShowAddedElements();
  SetDocModified(true);
  return true;
}

void cView2D::ShowAddedElements()
{
  ComputeSelectionBox();
  Redraw();
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(true);
}

void cView2D::GetCursor(cCursorRecord &record)
{
  record.x = cursor[0];
  record.y = cursor[1];
  record.z = 0;
  record.flag = 1;
}

// The result points into one static matrix shared by all 2D views, so it must be read before the
// next call overwrites it. The call also uses up the construction points.
const double *cView2D::GetPlacementMatrix()
{
  static cMatrix2D placement;
  placement = cMatrix2D{};
  // Moves the first construction point to the origin: a first point at (10, 5) gives a translation
  // by (-10, -5). With an active frame, the inverse of its axes is multiplied in next.
  if (points.count > 0)
    placement = Translation2D(-points.points[0].x, -points.points[0].y);
  if (points.frameSet)
    Matrix2DMultiply(placement, points.placement);
  // Has to follow the translation above, since it sets the point count to 0 and the first point
  // would no longer be found.
  PopPoints(true);
  return &placement.m00;
}

void cView2D::MoveSelectionTo(const cCursorRecord &reference)
{
  // Shifts the selection by the way from the reference to the cursor: reference (10, 10) and
  // cursor (30, 10) give a move by (20, 0). The list is marked modified only when an element
  // really changed.
  const cMatrix2D move = Translation2D(double(cursor[0]) - reference.x, double(cursor[1]) - reference.y);
  if (MainList().TransformSelected2D(move))
    MainList().modified = true;
  ComputeSelectionBox();
}

// =============================================================================================
// Selection box, grips, zoom
// =============================================================================================

void cView2D::ComputeSelectionBox()
{
  selectionBox.Reset();
  for (cAtom *a = MainList().First(); a; a = a->next) {
    if (a->selectionNumber == 0)
      continue;
    cBoundBox3D box;
    a->ExtentAll(nullptr, box);
    // Elements without an extent must not touch the box. If no selected element has one, the box
    // stays empty, and with it the grips and the box drawing are off.
    if (box.empty)
      continue;
    selectionBox.Grow(box.minX, box.minY);
    selectionBox.Grow(box.maxX, box.maxY);
  }
}

namespace {
// The box's window rectangle (y downwards) through the current projection.
bool BoxToWindow(const cSelectionBox2D &box, int &left, int &top, int &right, int &bottom)
{
  // Two opposite corners are projected and then sorted, because larger model y means smaller
  // window y. Corners at pixels (100, 300) and (200, 120) give left 100, top 120, right 200,
  // bottom 300. The caller must have applied the view first.
  int32_t a[2], b[2];
  if (!ProjectToPixel(box.minX, box.minY, 0, a) || !ProjectToPixel(box.maxX, box.maxY, 0, b))
    return false;
  left = std::min(a[0], b[0]);
  right = std::max(a[0], b[0]);
  top = std::min(a[1], b[1]);
  bottom = std::max(a[1], b[1]);
  return true;
}
} // namespace

int32_t cView2D::HitTestGrip(int x, int y)
{
  // -1 stands for "no grip" and also covers an empty box and a missing context, so callers need
  // not test for these themselves.
  if (selectionBox.Empty() || !MakeCurrent())
    return -1;
  ApplyView();
  int left, top, right, bottom;
  if (!BoxToWindow(selectionBox, left, top, right, bottom))
    return -1;
  return GripCode2D(left, top, right, bottom, x, y, GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
}

void cView2D::BeginGripDrag()
{
  if (!MakeCurrent())
    return;
  ApplyView();
  int left, top, right, bottom;
  if (!BoxToWindow(selectionBox, left, top, right, bottom))
    return;
  // Needs gripCode to be set already, as it decides which corner stays fixed and which one moves.
  // The rectangle is kept in pixels until EndGripDrag converts it.
  gripRect = BeginGripRect(gripCode, left, top, right, bottom);
  gripDragging = true;
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
}

void cView2D::GripDragMove()
{
  if (!gripDragging)
    return;
  MoveGripRect(gripRect, gripCode, dragRect.right, dragRect.bottom);
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
}

void cView2D::EndGripDrag()
{
  if (!gripDragging)
    return;
  // Cleared before anything that can fail, so that each early return below still leaves the drag
  // ended.
  gripDragging = false;
  MoveGripRect(gripRect, gripCode, dragRect.right, dragRect.bottom);
  if (!MakeCurrent())
    return;
  ApplyView();
  double bx, by;
  // Only the moving corner goes from pixels back to model units.
  if (!WindowToModel(gripRect.movingX, gripRect.movingY, bx, by))
    return;
  // The fixed sides keep the box's own model values (no pixel rounding); the undragged axes keep
  // both of theirs.
  double ax = gripCode & 1 ? selectionBox.maxX : selectionBox.minX;
  // Bits 1 and 2 of the code stand for the x direction, 4 and 8 for y. With bit 8 the top moves
  // and the bottom stays; otherwise the top is taken as the fixed side.
  double ay = gripCode & 8 ? selectionBox.minY : selectionBox.maxY;
  // A direction that is not dragged takes both sides from the box, so it is not scaled. With code
  // 8 and a box from x = 0 to 10, ax is 0 and bx is 10 whatever the pointer's x is; only the
  // height changes.
  if (!(gripCode & 3)) {
    ax = selectionBox.minX;
    bx = selectionBox.maxX;
  }
  if (!(gripCode & 12)) {
    ay = selectionBox.minY;
    by = selectionBox.maxY;
  }
  // No matrix means the drag gives no usable scaling. The elements then stay as they are, and the
  // repaint only removes the dragged rectangle.
  const std::optional<cMatrix2D> m = GripScaleMatrix(gripCode, selectionBox, {ax, ay}, {bx, by});
  if (!m) {
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    return;
  }
  working = *m;
  ApplyTransformToSelection2D();
}

cMyToolBar *cView2D::MainToolbar() const
{
  // The main toolbar carries most of the view's buttons, which the page on show rules (another page
  // may have left them otherwise): a page behind another leaves them alone.
  cMyToolBar *bar = mainToolbarSource && hWnd && IsWindowVisible(hWnd) ? mainToolbarSource() : nullptr;
  return bar && bar->hWnd ? bar : nullptr;
}

// Called after each push, pop and clear of the history, so the buttons follow it without waiting
// for a full toolbar update.
void cView2D::ShowZoomBackButton()
{
  const bool enabled = !zoomHistory.Empty();
  if (cMyToolBar *bar = MainToolbar())
    bar->EnableButton(40076, enabled);
  for (cToolbarSlot &slot : toolbars)
    if (slot.bar.hWnd)
      SendMessage(slot.bar.hWnd, TB_ENABLEBUTTON, WPARAM(40076), enabled ? 1 : 0);
}

void cView2D::PushZoomHistory2D()
{
  // Stores the view as it is now, so it has to be called before the centre or the height changes.
  zoomHistory.Push({view.centre[0], view.centre[1], view.viewHeight});
  ShowZoomBackButton();
}

void cView2D::ZoomBack2D()
{
  // The entry leaves the history and the present view is not pushed in its place, so repeated
  // calls walk further back until the history is empty.
  const std::optional<cZoomEntry2D> entry = zoomHistory.Pop();
  if (!entry)
    return;
  view.centre[0] = entry->centreX;
  view.centre[1] = entry->centreY;
  view.viewHeight = entry->zoom;
  ApplyView();
  Redraw();
  ShowZoomBackButton();
}

void cView2D::ClearZoomHistory2D()
{
  zoomHistory.Clear();
  ShowZoomBackButton();
}

void cView2D::ZoomToRect(const RECT &rect)
{
  PushZoomHistory2D();
  cGraphPage2D::ZoomToRect(rect);
}

void cView2D::ZoomExtents()
{
  cSelectionBox2D box;
  bool any = false;
  for (cAtom *a = MainList().First(); a; a = a->next) {
    cBoundBox3D extent;
    a->ExtentAll(nullptr, extent);
    if (extent.empty)
      continue;
    any = true;
    box.Grow(extent.minX, extent.minY);
    box.Grow(extent.maxX, extent.maxY);
  }
  // Construction points and the cursor only widen a box that elements have started; a page without
  // any visible extent shows the sheet instead.
  if (!any) {
    CenterSheet();
    return;
  }
  for (int i = 0; i < points.count; ++i)
    box.Grow(points.points[i].x, points.points[i].y);
  box.Grow(cursor[0], cursor[1]);
  // A fifth of the width is added on all four sides, in y as well. A box from (0, 0) to (100, 50)
  // gets a margin of 20 and is shown from (-20, -20) to (120, 70).
  const float margin = 0.2f * (box.maxX - box.minX);
  const float rect[4] = {box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin};
  // Gives up only when the rectangle has neither width nor height. A vertical line has no width,
  // hence no margin, but its height is enough to go on. The negated comparisons also catch values
  // that are not numbers.
  if (!(rect[2] > rect[0]) && !(rect[3] > rect[1])) {
    CenterSheet();
    return;
  }
  ShowRect(rect);
}

bool cView2D::ZoomStep()
{
  // Step below 1 zooms closer (keypad *), else farther (keypad /).
  const bool done = cGraphPage2D::OnViewKey(VK_MULTIPLY);
  Redraw();
  return done;
}

// =============================================================================================
// Right button: construction points, selection drag
// =============================================================================================

bool cView2D::OnRButtonDown(uint32_t keys, int x, int y)
{
  // Pressing inside the selection box without Ctrl simulates the key, so that the first
  // OnRightDrag takes the box along. It is set before the base class handles the press.
  if (!selectionDrag && !(keys & MK_CONTROL) && HitTestGrip(x, y) == kGripInside)
    SimulatedModifierKey = VK_CONTROL;
  return cGraphPage2D::OnRButtonDown(keys, x, y);
}

void cView2D::OnRightDrag(int x, int y)
{
  // Read before the simulated key is cleared on the next line; the other way round, a drag begun
  // inside the box would only move the cursor.
  const bool carry = ShiftDown() || CtrlDown();
  SimulatedModifierKey = 0;
  if (!MakeCurrent())
    return;
  ApplyView();
  double px, py;
  if (!WindowToModel(x, y, px, py))
    return;
  if (std::fabs(px - cursor[0]) < kView2DTiny)
    px = cursor[0];
  if (std::fabs(py - cursor[1]) < kView2DTiny)
    py = cursor[1];
  if (points.frameSet) {
    // Along the frame's x axis through the cursor.
    const double ax = points.axes.m00, ay = points.axes.m01;
    const double a2 = ax * ax + ay * ay;
    if (!(a2 > kView2DTiny))
      return;
    // Projects the pointer onto the frame's x axis. With the cursor at (0, 0), the axis (1, 1) and
    // the pointer at (4, 0), a2 is 2 and t is 4 / 2 = 2, which puts the point at (2, 2). The test
    // on a2 above keeps an axis of no length out of the division.
    const double t = ((px - cursor[0]) * ax + (py - cursor[1]) * ay) / a2;
    px = cursor[0] + t * ax;
    py = cursor[1] + t * ay;
  }
  if (!selectionBox.Empty()) {
    if (selectionDrag) {
      const double dx = px - dragStart.x, dy = py - dragStart.y;
      // Each move starts again from the saved box and adds the whole distance since the drag
      // began, so rounding does not build up. The elements themselves stay where they are until
      // the button is released.
      selectionBox = savedBox;
      selectionBox.minX += float(dx);
      selectionBox.maxX += float(dx);
      selectionBox.minY += float(dy);
      selectionBox.maxY += float(dy);
      if (hWnd)
        InvalidateRect(hWnd, nullptr, false);
    } else if (carry) {
      // The first move with a modifier only notes the start point and the box; the box follows
      // from the next move on.
      selectionDrag = true;
      savedBox = selectionBox;
      dragStart = {px, py};
    }
  }
  cursor[0] = float(px);
  cursor[1] = float(py);
  UpdateCursorMark();
}

bool cView2D::OnRButtonUp(uint32_t keys, int x, int y)
{
  const uint32_t now = clock ? clock() : 0;
  // The rightReleased flag lets the first release through, when there is no earlier time to
  // compare with.
  if (rightReleased && now - lastRightRelease < 50)
    return true; // a bounce of the same release
  rightReleased = true;
  lastRightRelease = now;
  if (selectionDrag) {
    selectionDrag = false;
    // The distance is read back from the box as it was moved, so the elements land exactly where
    // the outline stood. A move too small to count puts the saved box back and leaves the elements
    // alone.
    const double dx = double(selectionBox.minX) - savedBox.minX, dy = double(selectionBox.minY) - savedBox.minY;
    if (std::fabs(dx) >= kView2DTiny || std::fabs(dy) >= kView2DTiny) {
      working = Translation2D(dx, dy);
      RestoreRotateFlag flag(false);
      ApplyTransformToSelection2D();
    } else {
      selectionBox = savedBox;
      if (hWnd)
        InvalidateRect(hWnd, nullptr, false);
    }
  } else if (hWnd && GetCapture() == hWnd) {
    ReleaseCapture();
  } else if (!IsDragStarted()) {
    PlacePointAt(keys, x, y);
  }
  return cGraphPage2D::OnRButtonUp(keys, x, y);
}

void cView2D::EmitPickPoints2D(cAtomList &list, bool onlySelected, bool constrained)
{
  for (cAtom *a = list.First(); a; a = a->next) {
    if (onlySelected && a->selectionNumber == 0)
      continue;
    // Tells the pick code which element the points that follow belong to, so it must come before
    // they are emitted.
    SetPickElement(a);
    if (!constrained) {
      a->EnumPoints();
    } else if (a->TypeId() == ATOM_2DVIEW3D) {
      static_cast<cAtom2DView3D *>(a)->PickThrough(true);
    } else {
      // The corners of the extent, taken in the frame when it is active.
      cExtentBox2D box;
      // With an active frame the extent is taken through `placement`, the inverse of the axes,
      // which gives a box aligned with the frame. Its corners are then turned back into page
      // coordinates through `axes`.
      a->ExtentPoints2D(points.frameSet ? &points.placement : nullptr, box);
      // A box whose maximum lies below its minimum never received a point, so there are no corners
      // to offer.
      if (box.maxX < box.minX)
        continue;
      const cView2DPoint corners[4] = {{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
      for (const cView2DPoint &c : corners) {
        const cView2DPoint p = points.frameSet ? Apply2D(points.axes, c) : c;
        EmitPickPoint(float(p.x), float(p.y), 0);
      }
    }
  }
}

void cView2D::PlacePointAt(uint32_t keys, int x, int y)
{
  // Shift makes the new point a pen-up vertex and Ctrl starts a contour; both can apply to one
  // point. The flags of the mouse message and the key state are both consulted, so simulated keys
  // count too.
  const bool shift = (keys & MK_SHIFT) || ShiftDown(), ctrl = (keys & MK_CONTROL) || CtrlDown();
  const bool alt = AltDown();
  float found[3] = {0, 0, 0};
  // Alt narrows the snapping to selected elements of the main list and leaves out the filtered
  // lists. Otherwise those join in only while they are displayed.
  const bool any = NearestPointAt(x, y, [&] {
    EmitPickPoints2D(MainList(), alt, constrainedAttraction);
    if (filterDisplay && !alt) {
      EmitPickPoints2D(FilteredList(), false, constrainedAttraction);
      EmitPickPoints2D(GroupFilteredList(), false, constrainedAttraction);
    }
  }, found);
  cursor[0] = any ? found[0] : 0.0f;
  cursor[1] = any ? found[1] : 0.0f;
  // The point is appended from Cursor(), so the cursor has to be set first.
  AppendPoint(uint16_t((shift ? kVertexPenUp : 0) | (ctrl ? kVertexContourStart : 0)), Cursor());
  UpdateStatus(false);
  UpdateCursorMark();
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
}

void cView2D::EnumSelectedPoints()
{
  // CollectPoint writes to this set while the scope below is open. It is reset afterwards, so a
  // later call of the sink cannot add points unasked.
  collectTarget = &points;
  {
    cPickScope scope(0, 0, CollectPoint);
    if (scope.Open())
      for (cAtom *a = MainList().First(); a; a = a->next)
        if (a->selectionNumber != 0) {
          SetPickElement(a);
          a->EnumPoints();
        }
    SetPickElement(nullptr);
  }
  collectTarget = nullptr;
  AfterEdit(true);
}

// =============================================================================================
// Keys
// =============================================================================================

bool cView2D::OnViewKey(int key)
{
  // Pushed before the key acts, so that ZoomBack2D returns to the view from before it.
  PushZoomHistory2D();
  // Only the low 12 bits identify the key; higher ones may carry flags, so 0x1065 is still keypad
  // 5. That key centres the view on the cursor and keeps the height.
  if ((key & 0xFFF) == VK_NUMPAD0 + 5) {
    view.centre[0] = cursor[0];
    view.centre[1] = cursor[1];
    return true;
  }
  return cGraphPage2D::OnViewKey(key);
}

bool cView2D::OnViewAltKey(int key)
{
  if ((key & 0xFFF) != VK_NUMPAD0)
    return false;
  ZoomBack2D();
  return true;
}

// True means that `point` holds a new position and the caller should move the cursor there. False
// does not always mean "ignored": the reordering keys and Ctrl+Home do their work here and answer
// false because the cursor stays.
bool cView2D::CursorKeyStep2D(int key, double step, cView2DPoint &point)
{
  const double s = KeyStepFactor() * step;
  switch (key & 0xFFF) {
  case VK_PRIOR:
    SelectionToListHead();
    Redraw();
    return false;
  case VK_NEXT:
    SelectionToListTail();
    Redraw();
    return false;
  case VK_END:
    if (selectionBox.Empty())
      return false;
    point = selectionBox.Centre();
    return true;
  case VK_HOME:
    if (CtrlDown()) {
      // Ctrl+Home makes the cursor position the origin. Home returns there only while the frame is
      // active, and UpdateStatus then measures from the same point.
      points.originX = cursor[0];
      points.originY = cursor[1];
      return false;
    }
    point = points.frameSet ? cView2DPoint{points.originX, points.originY} : SheetCentre();
    return true;
  default: {
    const std::optional<cView2DPoint> moved = CursorStep2D(key & 0xFFF, s, point, Frame());
    if (!moved)
      return false;
    point = *moved;
    return true;
  }
  }
}

// Answers true for the two reordering keys although CursorKeyStep2D answers false for them, so
// that callers can tell a handled key from an unknown one. The position passed in is not used.
bool cView2D::ReorderKey(int key)
{
  const int k = key & 0xFFF;
  if (k != VK_PRIOR && k != VK_NEXT)
    return false;
  cView2DPoint unused = Cursor();
  CursorKeyStep2D(k, ProgramSettings().cursorStep2D, unused);
  return true;
}

bool cView2D::MoveCursorKey(int key)
{
  cView2DPoint p = Cursor();
  if (!CursorKeyStep2D(key, ProgramSettings().cursorStep2D, p))
    return false;
  cursor[0] = float(p.x);
  cursor[1] = float(p.y);
  UpdateCursorMark();
  UpdateStatus(false);
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  return true;
}

bool cView2D::NudgeSelection(int key)
{
  if (SelectedCount() == 0)
    return false;
  // Tested before the cursor is moved: MoveCursorKey would reorder the elements too, but answer
  // false, and the key would count as unhandled.
  if (ReorderKey(key))
    return true;
  const cView2DPoint before = Cursor();
  if (!MoveCursorKey(key))
    return false;
  // The selection follows the distance the cursor really moved, after its rounding to float. A
  // step from (10, 20) to (15, 20) moves the elements by (5, 0). Home and End work the same way,
  // so the selection makes the whole jump.
  const double dx = double(cursor[0]) - before.x, dy = double(cursor[1]) - before.y;
  if (std::fabs(dx) > kView2DTiny || std::fabs(dy) > kView2DTiny) {
    working = Translation2D(dx, dy);
    ApplyTransformToSelection2D();
  }
  return true;
}

bool cView2D::RotateSelectionKey(int key)
{
  if (SelectedCount() == 0)
    return false;
  if (ReorderKey(key))
    return true;
  const std::optional<cViewTransform2D> t = RotationKey(key & 0xFFF, KeyStepFactor(), Cursor());
  if (!t)
    return false;
  ApplyTransform(*t, false);
  return true;
}

bool cView2D::ScaleSelectionKey(int key)
{
  if (SelectedCount() == 0)
    return false;
  ApplyTransform(ScaleKey(key & 0xFFF, KeyStepFactor(), Cursor()), false);
  return true;
}

// Keys that leave the switch by a break get the common repaint and status update and answer true.
// The remaining ones answer false and skip both.
bool cView2D::OnEditKey(int key)
{
  const bool shift = ShiftDown(), ctrl = CtrlDown();
  const uint16_t held = uint16_t((shift ? kVertexPenUp : 0) | (ctrl ? kVertexContourStart : 0));
  switch (key) {
  case VK_BACK:
    // Backspace removes the last point, and with Shift all of them; either way one undo step
    // brings them back.
    if (points.count > 0)
      PopPoints(shift);
    break;
  case VK_ESCAPE:
    DeselectAll();
    ComputeSelectionBox();
    break;
  case VK_SPACE: AppendPoint(held, Cursor()); break;
  case VK_F1 + 1: AppendPoint(uint16_t(kVertexBezier | held), Cursor()); break;   // F2
  case VK_F1 + 3: AppendPoint(uint16_t(kVertexCurved | held), Cursor()); break;   // F4
  case VK_INSERT: DuplicateSelection2D(); break;
  case VK_DELETE: DeleteSelection2D(); break;
  default:
    if (key >= '0' && key <= '9')
      OnKey((key - '0') + (ctrl ? 16 : 0) + (shift ? 32 : 0));
    return false;
  }
  AfterEdit(true);
  return true;
}

// =============================================================================================
// Drawing
// =============================================================================================

void cView2D::Render()
{
  // While a worker holds the drawing, nothing here may touch OpenGL, so the present picture stays.
  if (WorkerHoldsDrawing())
    return;
  glClearColor(0.66f, 0.66f, 0.66f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSheetBehind();
  HighlightPass = false;
  if (filterDisplay)
    DrawFilteredListsFogged();
  DrawMainList();
  // Saved before OnPaint adds the overlays, so the kept copy shows the page without highlight,
  // grips or cursor mark.
  SaveBackBuffer();
  if (hWnd && CursorMarkView == hWnd)
    CursorBlinkPhase = 1;
}

void cView2D::OnPaint(HDC device)
{
  if (WorkerHoldsDrawing() || !MakeCurrent()) {
    cGraphPage2D::OnPaint(device);
    return;
  }
  // The picture is drawn again under the overlays: the window's surface may have changed size
  // since the kept copy was taken (a page shown for the first time is laid out after it drew).
  RECT client{0, 0, 0, 0};
  if (hWnd)
    GetClientRect(hWnd, &client);
  // The viewport must match the window before ApplyView and Render, otherwise a resized window
  // would show the picture at its former size.
  glViewport(0, 0, client.right, client.bottom);
  ApplyView();
  Render();
  DrawOverlay();
  cGraphPage2D::OnPaint(device); // shows the back buffer
}

void cView2D::DrawOverlay()
{
  // Line mode makes the selected elements show as outlines over the finished picture. It is global
  // OpenGL state, so the last line of the method sets filling again for the next Render.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // During a selection drag the elements stand still while the box moves, so only the box is
  // drawn.
  if (!selectionDrag) {
    glEnable(GL_LINE_STIPPLE);
    // The pattern is read from its lowest bit: four pixels off, four on, and so on.
    glLineStipple(1, 0xF0F0);
    glColor3f(0.8f, 0.3f, 0.2f);
    // Raised only around this loop, because Render uses the same Draw methods and needs the flag
    // down.
    HighlightPass = true;
    for (cAtom *a = MainList().First(); a; a = a->next)
      if (a->selectionNumber != 0)
        a->Draw(0);
    HighlightPass = false;
    glDisable(GL_LINE_STIPPLE);
  }
  DrawSelectionBox2D();
  points.Draw();
  int32_t pixel[2];
  if (ProjectToPixel(cursor[0], cursor[1], 0, pixel))
    DrawCursorMark(pixel[0], pixel[1]);
  if (gripDragging)
    DrawXorRectangle(gripRect.fixedX, gripRect.fixedY, gripRect.movingX, gripRect.movingY);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void cView2D::DrawSelectionBox2D()
{
  if (selectionBox.Empty())
    return;
  // The grips: squares of 1.5 drag sizes and 2 pixels, in page units, filled, just outside the
  // four corners and one on the centre.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (WindowToModel(0, 0, x0, y0) && WindowToModel(1, 1, x1, y1)) {
    // The difference between pixels (0, 0) and (1, 1) gives the size of one pixel in page units,
    // so the grips keep their size on screen at any zoom. With a drag size of 4 they are 1.5 * 4 +
    // 2 = 8 pixels wide; at 0.5 units per pixel, w is 4.
    const double w = std::fabs(x1 - x0) * (1.5 * GetSystemMetrics(SM_CXDRAG) + 2);
    const double h = std::fabs(y1 - y0) * (1.5 * GetSystemMetrics(SM_CYDRAG) + 2);
    auto square = [](double left, double bottom, double width, double height) {
      glRectd(left, bottom, left + width, bottom + height);
    };
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(0.8f, 0.3f, 0.2f);
    square(selectionBox.minX - w, selectionBox.minY - h, w, h);
    square(selectionBox.maxX, selectionBox.minY - h, w, h);
    square(selectionBox.maxX, selectionBox.maxY, w, h);
    square(selectionBox.minX - w, selectionBox.maxY, w, h);
    glColor3f(0.2f, 0.3f, 0.8f);
    square((selectionBox.minX + selectionBox.maxX - w) / 2, (selectionBox.minY + selectionBox.maxY - h) / 2, w, h);
    // Back to the line mode that DrawOverlay set, as the rest of the overlay relies on it.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  }
  glColor3f(0.8f, 0.3f, 0.2f);
  glBegin(GL_LINE_LOOP);
  glVertex2f(selectionBox.minX, selectionBox.minY);
  glVertex2f(selectionBox.maxX, selectionBox.minY);
  glVertex2f(selectionBox.maxX, selectionBox.maxY);
  glVertex2f(selectionBox.minX, selectionBox.maxY);
  glEnd();
}

// =============================================================================================
// Status line, menus and toolbars
// =============================================================================================

void cView2D::UpdateStatus(bool refreshToolbar)
{
  cView2DStatusInputs in;
  in.cursor = Cursor();
  in.reference = points.frameSet ? cView2DPoint{points.originX, points.originY} : SheetCentre();
  in.points = PointList();
  in.frame = Frame();
  in.relative = ShowRelativeCoordinates;
  in.feetInches = FeetInchMode;
  in.selected = SelectedCount();
  // Type and name are filled in only for a single selected element; with several, the first one
  // would not speak for the rest.
  if (in.selected == 1)
    if (cAtom *first = FirstSelected()) {
      in.typeName = AtomTypeName(first->TypeId());
      in.name = first->Name() ? first->Name() : "";
    }
  in.scaleNumeratorTimes10 = pageSetup.scaleNumerator10;
  in.scaleDenominator = pageSetup.scaleDenominator;
  // The texts are kept in the view even when it is hidden; only passing them to the status bar
  // depends on being visible.
  statusTexts = View2DStatusTexts(in);
  // The status bar belongs to the page on show: a page behind another keeps its texts to itself.
  if (statusSink && hWnd && IsWindowVisible(hWnd))
    for (size_t i = 0; i < statusTexts.size(); ++i)
      statusSink(kView2DStatusFirstId + int(i), statusTexts[i]);
  if (refreshToolbar && hWnd)
    UpdateToolbarState(); // a page without a window has no toolbars
}

cView2DMenuInputs cView2D::MenuInputs()
{
  cView2DMenuInputs in;
  in.points = points.count;
  in.elements = MainList().Count();
  in.selected = SelectedCount();
  if (cAtom *first = FirstSelected()) {
    in.firstSelectedType = first->TypeId();
    in.singleSelectedIsGroup = in.selected == 1 && first->IsList();
    in.firstSelectedCanModify = in.selected == 1 && first->CanModify(points.count, reinterpret_cast<intptr_t>(&points));
  }
  if (in.selected == 2) {
    // A polygon and a line that follow each other in the main list.
    for (cAtom *a = MainList().First(); a && a->next; a = a->next) {
      const int32_t t1 = a->TypeId(), t2 = a->next->TypeId();
      // Both orders count, but the two must be direct neighbours: a polygon and a line with an
      // unselected element between them are not a pair.
      if (a->selectionNumber && a->next->selectionNumber &&
          ((t1 == ATOM_POLYG2D && t2 == ATOM_LINE2D) || (t1 == ATOM_LINE2D && t2 == ATOM_POLYG2D)))
        in.selectionIsPolygonLinePair = true;
    }
  }
  in.editInProgress = EditInProgress;
  in.pdfDevice = PdfPluginInstalled();
  in.undoAvailable = undo.Count() > 0;
  in.zoomHistory = !zoomHistory.Empty();
  in.colorDialogOpen = colorDialogOpen;
  in.frameActive = points.frameSet;
  in.relativeCoordinates = ShowRelativeCoordinates;
  in.constrainedAttraction = constrainedAttraction;
  in.technicalMode = technicalMode;
  in.filterDisplay = filterDisplay;
  in.paletteShown = toolbars[1].bar.hWnd != nullptr;
  if (cPageLibraryWindows *libraries = PageLibraryWindows()) {
    in.libraryPanelShown = libraries->PanelOpen(*this);
    in.libraryBrowserOpen = libraries->BrowserOpen(*this);
  }
  in.clipboardHas2D = CanPaste();
  in.filteredListEmpty = FilteredList().First() == nullptr;
  in.groupOpen = GroupFilteredList().First() != nullptr;
  in.scrollBars = ScrollBarsVisible();
  return in;
}

void cView2D::UpdateMenuState(HMENU menu, int)
{
  if (!menu)
    return;
  const cView2DMenuInputs in = MenuInputs();
  // The table is emptied first, so that after the call it describes this menu alone.
  // UpdateToolbarState relies on that when it copies the table to the palette.
  TrackedEnableTable().Clear();
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const int id = static_cast<int>(GetMenuItemID(menu, i));
    // Items without a rule, such as submenus, whose id reads as -1, are skipped and keep their
    // state.
    const std::optional<cMenuItemState> state = View2DMenuRule(id, in);
    if (!state)
      continue;
    EnableMenuItemTracked(menu, id, state->enabled);
    CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | (state->checked ? MF_CHECKED : MF_UNCHECKED));
  }
}

void cView2D::UpdateToolbarState()
{
  const cView2DMenuInputs in = MenuInputs();
  toolbarStates.clear();
  cMyToolBar *mainBar = MainToolbar();
  for (int id : kView2DToolbarIds) {
    // A button without a rule gets the default state, so each id of the list has an entry in
    // toolbarStates.
    const cMenuItemState state = View2DMenuRule(id, in).value_or(cMenuItemState{});
    toolbarStates.emplace_back(id, state);
    if (mainBar) {
      mainBar->EnableButton(id, state.enabled);
      mainBar->CheckButton(id, state.checked);
    }
    for (cToolbarSlot &slot : toolbars)
      if (slot.bar.hWnd) {
        SendMessage(slot.bar.hWnd, TB_ENABLEBUTTON, WPARAM(id), state.enabled ? 1 : 0);
        SendMessage(slot.bar.hWnd, TB_CHECKBUTTON, WPARAM(id), state.checked ? 1 : 0);
      }
  }
  if (in.paletteShown) {
    // The graphic palette follows the menus: popups 5 and 1 of the main menu are brought up to date
    // and each one's tracked enablings go to the palette's buttons of the same ids.
    cPageMainWindow *frame = PageMainWindow();
    HWND main = frame ? frame->MainWindow() : nullptr;
    HMENU bar = main ? GetMenu(main) : nullptr;
    for (int popup : {5, 1})
      if (HMENU menu = bar ? GetSubMenu(bar, popup) : nullptr) {
        // Each popup's enablings must be passed on before the next turn of the loop, because the
        // next call clears the shared table.
        UpdateMenuState(menu, popup);
        const cTrackedEnableTable &table = TrackedEnableTable();
        toolbars[1].bar.EnableButtons(int(table.Count()), table.Values());
      }
  }
}

// =============================================================================================
// Page requests
// =============================================================================================

LRESULT cView2D::OnPageRequest(int code, cPageRequest *request)
{
  // A script asks the page's kind before each element it adds: that query changes nothing.
  if (code != PageRequest::kAddAtom && code != PageRequest::kPageKind)
    lastAdded = {};
  // Gives null when there is no request, and get_if gives null for an argument of another type.
  // Both cases end in the answer 0, so a malformed request changes nothing.
  const auto argument = [&]() -> cPageRequestArgument * { return request ? &request->argument : nullptr; };
  switch (code) {
  case PageRequest::kActivateGL:
    ActivateGL();
    Redraw();
    return kPageRequestDone;
  case PageRequest::kRedrawAll:
    if (!MakeCurrent())
      return 0;
    ActivateGL();
    ComputeSelectionBox();
    Redraw();
    UpdateStatus(true);
    return kPageRequestDone;
  case PageRequest::kSetCursor: {
    auto *p = argument() ? std::get_if<cPageCursor2D>(argument()) : nullptr;
    if (!p)
      return 0;
    cursor[0] = p->x;
    cursor[1] = p->y;
    UpdateCursorMark();
    return kPageRequestDone;
  }
  case PageRequest::kGetCursor: {
    auto *p = argument() ? std::get_if<cPageCursor2D *>(argument()) : nullptr;
    if (!p || !*p)
      return 0;
    (*p)->x = cursor[0];
    (*p)->y = cursor[1];
    return kPageRequestDone;
  }
  // Answers the count itself and not kPageRequestDone, so 0 here means an empty set.
  case PageRequest::kPointCount: return points.count;
  case PageRequest::kPointAt: {
    auto *index = argument() ? std::get_if<int32_t>(argument()) : nullptr;
    if (!index)
      return 0;
    const cVertex2D *p = points.Point(*index);
    if (!p)
      return 0;
    // Points into the view's own array and is not a copy, so the caller should read it before the
    // points change.
    request->answer = p;
    return kPageRequestDone;
  }
  case PageRequest::kClearPoints:
    points.count = 0;
    AfterEdit(false);
    return kPageRequestDone;
  case PageRequest::kAppendPoint:
  case PageRequest::kAppendPointQuiet:
  case PageRequest::kAppendPointQuiet2: {
    auto *p = argument() ? std::get_if<const cVertex2D *>(argument()) : nullptr;
    if (!p || !*p)
      return 0;
    if (!points.AddVertex(**p))
      return 0;
    // The quiet variants leave out the repaint and the status line, which saves work when many
    // points are added in a row.
    if (code == PageRequest::kAppendPoint)
      AfterEdit(false);
    return kPageRequestDone;
  }
  case PageRequest::kRemoveLastPoint:
    if (points.count > 0) {
      PopPoints(false);
      AfterEdit(false);
    }
    return kPageRequestDone;
  case PageRequest::kGetFrame: {
    auto *p = argument() ? std::get_if<cMatrix2D *>(argument()) : nullptr;
    if (!p || !*p)
      return 0;
    **p = points.axes;
    return kPageRequestDone;
  }
  case PageRequest::kSetFrame: {
    auto *p = argument() ? std::get_if<const cMatrix2D *>(argument()) : nullptr;
    if (!p || !*p)
      return 0;
    // The inverse is worked out on a copy, so that a failure leaves both stored matrices alone.
    // Axes and placement are then set together, which keeps one the inverse of the other: axes
    // that scale by 2 have the determinant 4 and a placement that scales by 0.5.
    cMatrix2D inverse = **p;
    const double det = inverse.m00 * inverse.m11 - inverse.m01 * inverse.m10;
    // A singular frame answers 0 and keeps the frame as it was.
    if (!std::isfinite(det) || det == 0 || !Matrix2DInvert(inverse))
      return 0;
    points.axes = **p;
    points.placement = inverse;
    return kPageRequestDone;
  }
  case PageRequest::kFrameActive: return points.frameSet ? kPageRequestDone : 0;
  case PageRequest::kActivateFrame: {
    auto *flag = argument() ? std::get_if<int32_t>(argument()) : nullptr;
    // A missing or mistyped flag counts as 0 and switches the frame off.
    points.frameSet = flag && *flag != 0;
    UpdateToolbarState();
    return kPageRequestDone;
  }
  case PageRequest::kCurrentLibrary: {
    auto *name = argument() ? std::get_if<std::string>(argument()) : nullptr;
    if (!name)
      return 0;
    RegWriteString("CURRENT_LIBRARY_2D", *name);
    return kPageRequestDone;
  }
  case PageRequest::kLibraryBrowser: {
    auto *flag = argument() ? std::get_if<int32_t>(argument()) : nullptr;
    const bool open = flag && *flag != 0;
    cPageLibraryWindows *windows = PageLibraryWindows();
    // The browser can only be toggled, so the request acts only when the wanted state differs from
    // the present one. Asking for the state it is already in answers 0.
    if (!windows || windows->BrowserOpen(*this) == open)
      return 0;
    windows->ToggleLibraryBrowser(*this);
    return kPageRequestDone;
  }
  default: return cGraphPage2D::OnPageRequest(code, request);
  }
}

// =============================================================================================
// Factory
// =============================================================================================

void InstallView2DFactory()
{
  // Registers a maker and creates no view yet; each call of the maker gives a new view owned by
  // its caller. It has to run before a 2D page is requested from the page factory.
  InstallPageFactory(kPageKind2D, [] { return std::make_unique<cView2D>(); });
}

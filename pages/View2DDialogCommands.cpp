// The 2D view's commands that run a dialog or a rendering: new texts, labels, pictures, 3D
// frames, vector scenes, 2D symbols of a 3D page and hidden-line drawings; the cursor moves by
// offset, polar coordinates, position code and intersection; the points report, the construction
// point editor and printing. Dialogs of the folders above come through ViewPointDialogs.h and
// View2DCreationDialogs.h; a missing one makes its command trace its name and change nothing.
#include "View2DCreationDialogs.h"
#include "View3DInput.h" // PolarDisplacement3D
#include "ViewCommandTables.h"
#include "ViewPointDialogs.h"
#include "cView2D.h"

#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "PageMainWindow.h"
#include "cAtom2D.h"
#include "cAtomBmp2D.h"
#include "cAtomLabel2D.h"
#include "cAtomList.h"
#include "cFontTable.h"

#include <epoxy/gl.h>

#include <cmath>
#include <utility>

std::string cView2D::lastLabelText;
int32_t cView2D::lastLabelFlags = 0;

namespace {
cViewPointDialogs *installedPointDialogs = nullptr;
cView2DCreationDialogs *installedCreationDialogs = nullptr;

// The trace of a command whose dialog is missing.
void Absent(int id, const char *name)
{
  const cViewSeamCommand command{id, name};
  TraceViewSeamCommand({&command, 1}, id);
}

// The installed point dialogs, or null after tracing the command that needed them.
cViewPointDialogs *PointDialogsFor(int id, const char *name)
{
  if (!installedPointDialogs)
    Absent(id, name);
  return installedPointDialogs;
}

// The label element's dialog, as installed for the elements' own edits.
cLabel2DDialog *LabelDialog()
{
  cLabel2DDialog *dialog = SetLabel2DDialog(nullptr);
  SetLabel2DDialog(dialog);
  return dialog;
}

// At most `limit` characters of UTF-8 text, never cutting one in two.
std::string CutCharacters(const std::string &text, size_t limit)
{
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit)
      return text.substr(0, i);
  return text;
}

constexpr int32_t kLabelFrameBits = 0x10 | 0x4; // frame around the text, circle at the leader's end
} // namespace

cViewPointDialogs *SetViewPointDialogs(cViewPointDialogs *dialogs) { return std::exchange(installedPointDialogs, dialogs); }
cViewPointDialogs *ViewPointDialogs() { return installedPointDialogs; }
cView2DCreationDialogs *SetView2DCreationDialogs(cView2DCreationDialogs *dialogs)
{
  return std::exchange(installedCreationDialogs, dialogs);
}
cView2DCreationDialogs *View2DCreationDialogs() { return installedCreationDialogs; }

// =============================================================================================
// Helpers
// =============================================================================================

cConstruct2D cView2D::PointsOrCursor() const
{
  cConstruct2D set = points;
  if (set.count <= 0) {
    set.points[0] = cVertex2D{cursor[0], cursor[1], 0, 0};
    set.count = 1;
  }
  return set;
}

cView2DPoint cView2D::FirstPointOrCursor() const
{
  return points.count > 0 ? cView2DPoint{points.points[0].x, points.points[0].y} : Cursor();
}

std::vector<cVertex3D> cView2D::PointRecords3D() const
{
  std::vector<cVertex3D> out;
  for (const cVertex2D &p : PointList())
    out.push_back(cVertex3D{p.x, p.y, 0, p.flags, p.id});
  return out;
}

void cView2D::MoveCursorThrough(const std::function<bool(float at[3])> &dialog)
{
  float at[3] = {cursor[0], cursor[1], 0};
  if (!dialog(at))
    return;
  cursor[0] = at[0];
  cursor[1] = at[1];
  UpdateCursorMark();
  AfterEdit(false);
}

// =============================================================================================
// Creations
// =============================================================================================

void cView2D::NewText2D()
{
  if (points.count != 1 && points.count != 2)
    return;
  cView2DCreationDialogs *dialogs = View2DCreationDialogs();
  if (!dialogs) {
    Absent(40060, "2D text dialog");
    return;
  }
  cView2DCreationInput input;
  input.font = cFontTable::CurrentFont();
  if (!dialogs->AskNewText2D(hWnd, input.text, input.flags, input.font))
    return;
  CreateElementFromPoints2D(ATOM_TEXT2D, 0, input);
}

void cView2D::NewLabel2D()
{
  if (points.count < 1)
    return;
  cLabel2DDialog *dialog = LabelDialog();
  if (!dialog) {
    Absent(40246, "label dialog");
    return;
  }
  // The text starts as the name of the one selected element, else as the last label's.
  std::string text = lastLabelText;
  if (SelectedCount() == 1)
    if (const char *name = FirstSelected()->Name(); name && *name)
      text = name;
  bool frame = lastLabelFlags & 0x10, circle = lastLabelFlags & 0x4;
  if (!dialog->EditLabel2D(hWnd, text, frame, circle))
    return;
  lastLabelText = CutCharacters(text, kLabelTextCharacters);
  lastLabelFlags = (frame ? 0x10 : 0) | (circle ? 0x4 : 0);
  cView2DCreationInput input;
  input.text = lastLabelText;
  input.flags = 2 | (lastLabelFlags & kLabelFrameBits);
  CreateElementFromPoints2D(ATOM_LABEL2D, 0, input);
}

void cView2D::NewImage2D()
{
  if (points.count > 2)
    return;
  cDlgOpenImage file;
  if (!file.DoOpen(hWnd))
    return;
  cView2DCreationInput input;
  input.text = file.path;
  cConstruct2D atCursor;
  cConstruct2D &set = points.count > 0 ? points : (atCursor = PointsOrCursor());
  auto *bitmap = dynamic_cast<cAtomBmp2D *>(CreateElementFrom(set, ATOM_BMP2D, 0, input));
  if (!bitmap)
    return;
  // A picture as large as the largest texture cannot be shown whole: the user is told.
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  const int most = maxTextureSize ? maxTextureSize() : 0;
  if (most > 0 && bitmap->image.DecodeToPixels(pixels, width, height) && (width >= most || height >= most)) {
    EnsurePagesResources();
    myError(40000, most, most);
  }
}

void cView2D::NewRenderFrame2D()
{
  if (points.count > 2)
    return;
  const int32_t countBefore = points.count;
  cPageMainWindow *main = PageMainWindow();
  const bool modifiedBefore = main && main->IsModified();
  cConstruct2D atCursor;
  cConstruct2D &set = points.count > 0 ? points : (atCursor = PointsOrCursor());
  cAtom *element = CreateElementFrom(set, ATOM_2DVIEW3D, 0, {});
  if (!element)
    return;
  const int32_t answer = element->Edit(hWnd, &set);
  if (answer == 0) {
    // Cancelled: the frame goes again and the points stay as they were. The frame's removal and
    // the points' record are taken back from the undo list too, so that undo does not bring back
    // a frame the user cancelled, and the document is as modified as it was.
    DeleteSelection2D();
    cUndoRecord removed = undo.Pop();
    removed.Release();
    if (countBefore > 0)
      undo.Pop();
    points.count = countBefore;
    SetDocModified(modifiedBefore);
    AfterEdit(true);
    return;
  }
  MakeCurrent();
  ApplyView();
  auto *frame = dynamic_cast<cAtom2DView3D *>(element);
  if (answer == 2 && frame && frame->camera.kind != kViewPerspective)
    frame->SetTrueScale();
  ComputeSelectionBox();
  Redraw();
  SetDocModified(true);
}

void cView2D::NewSymbolOfPage3D()
{
  if (points.count > 1)
    return;
  cView2DCreationDialogs *dialogs = View2DCreationDialogs();
  if (!dialogs) {
    Absent(40152, "2D symbols of a 3D page");
    return;
  }
  const cView2DPoint target = FirstPointOrCursor();
  cAtom *symbol = dialogs->Symbol2DFromPage3D(hWnd, float(target.x), float(target.y),
                                              points.frameSet ? &points.axes : nullptr);
  if (!symbol)
    return;
  PopPoints(true);
  DeselectAll();
  // At the head of the main list: drawn first, under what the page holds.
  MainList().Prepend(symbol);
  symbol->Select(true);
  ComputeSelectionBox();
  Redraw();
  SetDocModified(true);
  AfterEdit(true);
}

void cView2D::NewSelectionLines2D()
{
  cView2DCreationDialogs *dialogs = View2DCreationDialogs();
  if (!dialogs) {
    Absent(40322, "wire-frame rendering");
    return;
  }
  cAtom *drawing = dialogs->RenderSelectionLines(hWnd);
  if (!drawing)
    return;
  const cView2DPoint target = FirstPointOrCursor();
  drawing->Transform2D(Translation2D(target.x, target.y));
  AddAtom(drawing);
}

// =============================================================================================
// Cursor moves and the points' dialogs
// =============================================================================================

void cView2D::MoveCursorRelative2D(bool yField)
{
  float x = 0, y = 0;
  if (!ask(hWnd, "D\xC3\xA9placement", yField ? "&X %20f; &Y %20f+;" : "&X %20f+; &Y %20f;", {&x, &y}))
    return;
  const cView2DPoint offset = points.frameSet ? MapOffset2D(points.axes, x, y) : cView2DPoint{x, y};
  // A typed value that is no number never reaches the cursor.
  if (!std::isfinite(float(cursor[0] + offset.x)) || !std::isfinite(float(cursor[1] + offset.y)))
    return;
  MoveCursorThrough([&](float at[3]) {
    at[0] = float(at[0] + offset.x);
    at[1] = float(at[1] + offset.y);
    return true;
  });
}

void cView2D::PolarMove2D()
{
  cViewPointDialogs *dialogs = PointDialogsFor(40164, "polar move");
  if (!dialogs)
    return;
  float reference = 0;
  if (points.count >= 2) {
    const cVertex2D &a = points.points[points.count - 2], &b = points.points[points.count - 1];
    reference = float(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
  }
  int axis = -1; // the fixed Z axis of the sheet
  double angle = 0, length = 0;
  if (!dialogs->AskPolarMove(hWnd, reference, axis, angle, length))
    return;
  const std::vector<cVertex3D> list = PointRecords3D();
  double d[3];
  PolarDisplacement3D(2 /* Z: the sheet's plane */, angle, length, list.data(), int(list.size()), d);
  MoveCursorThrough([&](float at[3]) {
    at[0] = float(at[0] + d[0]);
    at[1] = float(at[1] + d[1]);
    return true;
  });
}

void cView2D::GoToPosition2D()
{
  cViewPointDialogs *dialogs = PointDialogsFor(40107, "go to position");
  if (!dialogs)
    return;
  cGoToPositionArea area;
  area.extentMin[0] = selectionBox.minX;
  area.extentMin[1] = selectionBox.minY;
  area.extentMax[0] = selectionBox.maxX;
  area.extentMax[1] = selectionBox.maxY;
  area.extentMin[2] = area.extentMax[2] = 0;
  // The printable area: the sheet inside its margins, in page units.
  const double scale = view.scale >= kView2DTiny ? view.scale : 1.0;
  area.pageMin[0] = float(view.margins[0] / scale);
  area.pageMin[1] = float(view.margins[1] / scale);
  area.pageMax[0] = float((view.sheet[0] - view.margins[2]) / scale);
  area.pageMax[1] = float((view.sheet[1] - view.margins[3]) / scale);
  area.origin[0] = points.originX;
  area.origin[1] = points.originY;
  const std::vector<cVertex3D> list = PointRecords3D();
  MoveCursorThrough([&](float at[3]) { return dialogs->GoToPosition(hWnd, area, list.data(), int(list.size()), at); });
}

void cView2D::GotoIntersection2D()
{
  if (points.count < 2)
    return;
  cViewPointDialogs *dialogs = PointDialogsFor(40178, "intersection");
  if (!dialogs)
    return;
  const std::vector<cVertex3D> list = PointRecords3D();
  MoveCursorThrough([&](float at[3]) { return dialogs->GotoIntersection(hWnd, false, list.data(), int(list.size()), at); });
}

void cView2D::PointsInfo2D()
{
  if (points.count < 2)
    return;
  cViewPointDialogs *dialogs = PointDialogsFor(40199, "points information");
  if (!dialogs)
    return;
  const std::vector<cVertex3D> list = PointRecords3D();
  dialogs->ShowPointsInfo(hWnd, list.data(), int(list.size()));
}

void cView2D::EditConstructionPoints2D()
{
  if (points.count < 1)
    return;
  cViewPointDialogs *dialogs = PointDialogsFor(40326, "construction point editor");
  if (!dialogs)
    return;
  // Without a local frame the editor shows the points relative to the sheet's centre: a frame
  // without turn at the centre is lent for the dialog, and the view's own comes back afterwards.
  const bool lent = !points.frameSet;
  const cMatrix2D inverse = points.placement;
  const float originX = points.originX, originY = points.originY;
  if (lent) {
    const cView2DPoint centre = SheetCentre();
    points.placement = cMatrix2D{};
    points.originX = float(centre.x);
    points.originY = float(centre.y);
    points.frameSet = true;
  }
  const float insertion[3] = {cursor[0], cursor[1], 0};
  dialogs->EditConstructionPoints(hWnd, points, false, insertion);
  if (lent) {
    points.placement = inverse;
    points.originX = originX;
    points.originY = originY;
    points.frameSet = false;
  }
  AfterEdit(true);
}

// =============================================================================================
// The commands
// =============================================================================================

bool cView2D::RunDialogCommand(int id)
{
  switch (id) {
  case 40060: NewText2D(); return true;
  case 40246: NewLabel2D(); return true;
  case 40012: NewImage2D(); return true;
  case 40013: NewRenderFrame2D(); return true;
  case 40066: {
    cConstruct2D atCursor;
    cConstruct2D &set = points.count > 0 ? points : (atCursor = PointsOrCursor());
    CreateElementFrom(set, ATOM_2DSCENE3D, 0, {});
    return true;
  }
  case 40152: NewSymbolOfPage3D(); return true;
  case 40322: NewSelectionLines2D(); return true;
  case 40102:
  case 40104: MoveCursorRelative2D(false); return true;
  case 40105: MoveCursorRelative2D(true); return true;
  case 40164: PolarMove2D(); return true;
  case 40107: GoToPosition2D(); return true;
  case 40178: GotoIntersection2D(); return true;
  case 40199: PointsInfo2D(); return true;
  case 40326: EditConstructionPoints2D(); return true;
  case 40036: {
    cView2DCreationDialogs *dialogs = View2DCreationDialogs();
    if (!dialogs) {
      Absent(40036, "print dialog");
      return true;
    }
    dialogs->RunPrintDialog(hWnd, *this);
    Redraw();
    return true;
  }
  default: return false;
  }
}

// The cut, conversion and boolean commands of the 3D view.
#include "View3DShapes.h"
#include "View3DMaterials.h"

#include "cView3D.h"

#include "AtomTypes.h"
#include "ContourExpansion.h"
#include "DialogInput.h"
#include "MessageBoxes.h"
#include "Planes.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cGlMacro.h"
#include "cGlTrapCall.h"
#include "cIniAtom.h"

#include <memory>
#include <utility>

namespace {

// Borrowed pointer: nothing here deletes it, so whoever installs the services must keep them alive
// until another pointer or null takes their place.
cView3DShapeServices *installedServices = nullptr;

constexpr int kCutCommand = 40122, kConvertCommand = 40217, kBooleanCommand = 40264;

} // namespace

cAtom *FirstSelected(const cAtomList &list)
{
  for (cAtom *e = list.First(); e; e = e->next)
    if (e->selectionNumber)
      return e;
  return nullptr;
}

cView3DShapeServices *SetView3DShapeServices(cView3DShapeServices *services)
{
  // The previous pointer goes back to the caller, who can install it again later.
  return std::exchange(installedServices, services);
}
cView3DShapeServices *View3DShapeServices() { return installedServices; }

BooleanChoiceFn &BooleanChoiceForm()
{
  // Handed out by reference, so assigning to it changes the form for the whole process; while it
  // is empty, BooleanCommand falls back on DialogInput.
  static BooleanChoiceFn form;
  return form;
}

bool (&BooleanChoices())[4]
{
  static bool choices[4] = {true, false, false, false};
  return choices;
}

// =============================================================================================
// Conversion into polygons
// =============================================================================================

cAtom *SelectionToPolygons(cAtomList &group)
{
  const cDrawModeState saved = SaveDrawModeState();
  if (!SetDrawMode(12, 1))
    return nullptr;
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  // With the identity loaded, the elements are captured in world coordinates, free of the matrix
  // the view had in place. The push and pop around the loop keep this local to the capture.
  trap->LoadIdentity();
  int selected = 0;
  cAtom *first = nullptr;
  for (cAtom *e = group.First(); e; e = e->next) {
    if (!e->selectionNumber)
      continue;
    e->Draw(0);
    if (!first)
      first = e;
    ++selected;
  }
  trap->PopMatrix();
  // The macro is taken and converted while the capture mode is still set. The mode is restored
  // right after, before the empty case returns, so finding no polygons leaves the drawing state as
  // it was.
  std::unique_ptr<cGlMacro> macro(trap->TakeMacro());
  std::vector<std::unique_ptr<cAtom>> polygons;
  if (macro)
    polygons = macro->ToPolyg3D();
  RestoreDrawModeState(saved);
  if (polygons.empty())
    return nullptr;
  cAtom *result = nullptr;
  if (polygons.size() == 1) {
    // Ownership leaves the unique_ptr here: a lone polygon goes to the caller bare, two or more go
    // into a new list that owns them.
    result = polygons.front().release();
  } else {
    auto *list = new cAtomList;
    for (auto &polygon : polygons)
      list->Append(polygon.release());
    list->modified = true;
    result = list;
  }
  // Only a single source gives an unambiguous name and text. `first` cannot be null here, since
  // the same pass that counted it also set it.
  if (selected == 1) {
    result->SetName(first->Name(), true);
    result->SetText(first->Text() ? first->Text() : "");
    // The text is moved, not shared, so the source is left without it. A caller that wants the
    // source's text for an undo must take its copy before calling this function.
    first->SetText({});
    // Written after the text has been moved over, because setting the text later would overwrite
    // both keys.
    cIniAtom marks(result);
    marks.WritePrivateProfileString("Checksum", "0");
    marks.WritePrivateProfileString("Library", "*user*");
    marks.Flush();
  }
  return result;
}

bool cView3D::ConvertSelection()
{
  if (!FirstSelected(mainList))
    return false;
  cAtom *result = SelectionToPolygons(mainList);
  // Done before the result is tested, so the view is made current and applied again after the
  // capture even when no polygon came out.
  if (MakeCurrent())
    ApplyView();
  if (!result)
    return false;
  // The selection is deleted only once its replacement exists; a conversion that yields nothing
  // leaves the list untouched.
  DeleteSelection();
  AddAtom(result);
  return true;
}

// =============================================================================================
// The cut
// =============================================================================================

void CutPolygonsInList(cView3D &view, int op, const std::vector<cVertex3D> &outline, cAtom *first)
{
  for (cAtom *e = first; e; e = e->next) {
    if (!e->selectionNumber)
      continue;
    // Selection numbers also carry the order of selection, so they are reset before 2 can serve as
    // a mark. With three elements numbered 1, 2 and 3, the second would otherwise be deleted by
    // DeleteMarkedInList though the cut had not emptied it.
    e->selectionNumber = 1;
    if (e->IsList()) {
      CutPolygonsInList(view, op, outline, static_cast<cAtomList *>(e)->First());
    } else if (e->TypeId() == ATOM_POLYG3D) {
      auto *polygon = static_cast<cAtomPolyg3D *>(e);
      if (polygon->BooleanWith(outline.data(), int32_t(outline.size()), op) == 2)
        e->selectionNumber = 2;
    }
  }
}

void DeleteMarkedInList(cView3D &view, cAtomList &group)
{
  for (cAtom *e = group.First(); e;) {
    // Read ahead, since `e` may be deleted below.
    cAtom *next = e->next;
    if (e->selectionNumber) {
      bool remove = false;
      if (e->IsList()) {
        auto *child = static_cast<cAtomList *>(e);
        DeleteMarkedInList(view, *child);
        // Tested after the recursion, so a group whose last member has just been deleted goes too.
        // Unselected members keep their group alive.
        remove = child->First() == nullptr;
      } else {
        remove = e->selectionNumber == 2;
      }
      // An element is freed only when the list has let go of it; deleting one still linked would
      // leave a dangling pointer in the chain.
      if (remove && group.Unlink(e)) {
        group.modified = true;
        delete e;
      }
    }
    e = next;
  }
}

void cView3D::CutWithCircuit()
{
  const int kind = SelectionKind();
  if (kind == 0)
    return;
  cView3DShapeServices *services = View3DShapeServices();
  if (!services) {
    TracePrintf("cut with a circuit (40122): the cut dialog is not installed\n");
    return;
  }
  const int option = services->RunCutDialog(hWnd);
  if (option < 0)
    return;
  cWaitCursor wait;
  // Copied because the view's points are emptied further down, while both the outline and the undo
  // record still need them.
  const std::vector<cVertex3D> circuit(points.points, points.points + points.count);
  std::vector<std::vector<cVertex3D>> outlines;
  ExpandContours3D(circuit, outlines);
  if (outlines.empty())
    return;
  cVector3D normal;
  // The normal itself is not used afterwards; the call tests that the outline spans a plane. If it
  // does not, the points are dropped and nothing is cut.
  if (!PolygonNormal3D(normal, int(outlines.front().size()), outlines.front().data(), true)) {
    PopPoints(true);
    return;
  }
  // One record takes the whole cut back: the selected elements as they were, the construction
  // points, and what the cut left in their place.
  cUndoRecord record = cUndoRecord::Replaced(mainList);
  record.points3D = circuit;
  points.count = 0;
  cAtom *first = FirstSelected(mainList);
  // Kept aside because conversion and cut can replace or delete the element that holds it; the
  // first selected element left at the end receives it.
  const double roty = first ? first->roty : 0.0;
  if (kind == 2) {
    // Converted first, without a record of its own: the cut's record keeps the originals.
    cAtom *converted = SelectionToPolygons(mainList);
    if (MakeCurrent())
      ApplyView();
    if (converted) {
      // The originals can be disposed of here because `record` was made before the conversion,
      // which also empties the text of a lone source. If the conversion gives nothing, they stay
      // and are cut as they are.
      if (cAtom *chain = mainList.TakeWhere([](const cAtom &e) { return e.selectionNumber != 0; }))
        cUndoRecord::Removed(chain).Release();
      mainList.modified = true;
      AddAtom(converted);
    }
  }
  // Only the first expanded contour cuts. Marking and deleting are separate passes, so the list
  // keeps its links while the polygons are being cut.
  CutPolygonsInList(*this, option, outlines.front(), FirstSelected(mainList));
  DeleteMarkedInList(*this, mainList);
  if (cAtom *kept = FirstSelected(mainList))
    kept->roty = roty;
  // Taken last, so the record's new state has the emptied polygons gone and the angle already set.
  record.ReplacedBy(mainList);
  undo.Push(std::move(record));
  OnSelectionChanged(true);
  SetDocModified(true);
}

// =============================================================================================
// The boolean of two BOOL3D
// =============================================================================================

bool cView3D::BooleanCommand()
{
  cAtom *selected[2] = {nullptr, nullptr};
  int count = 0;
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber) {
      if (count < 2)
        selected[count] = e;
      // Counting goes on past two so that a selection of three or more is refused instead of being
      // cut down to its first two.
      ++count;
    }
  if (count != 2)
    return false;
  if (selected[0]->TypeId() != ATOM_BOOL3D || selected[1]->TypeId() != ATOM_BOOL3D) {
    myErrorMsg("%s", "Not a boolean primitiv");
    return false;
  }
  bool(&choices)[4] = BooleanChoices();
  const bool answered =
      BooleanChoiceForm()
          ? BooleanChoiceForm()(hWnd, choices)
          : DialogInput(hWnd, kBooleanCommand, "Opération Booléenne",
                        "&Soustraction (A - B) %1B;&Union (A + B) %1B;&Intersection (A && B) %1B;Union E&xclusive "
                        "(A ^ B) %1B;",
                        &choices[0], &choices[1], &choices[2], &choices[3]);
  if (!answered)
    return false;
  static constexpr char kOperations[4] = {'-', '+', '*', '^'};
  char operation = 0;
  // The first choice set wins: {false, true, true, false} gives '+'. With none set, the command
  // ends without an operation.
  for (int i = 0; i < 4 && !operation; ++i)
    if (choices[i])
      operation = kOperations[i];
  if (!operation)
    return false;
  cView3DShapeServices *services = View3DShapeServices();
  if (!services) {
    TracePrintf("boolean of the selection (40264): the boolean tool is not installed\n");
    return false;
  }
  // A is the element selected first (on equal numbers the first in list order).
  cAtom *a = selected[0], *b = selected[1];
  // The order matters for '-'. If the first in the list has number 2 and the other number 1, they
  // are swapped and the second becomes A.
  if (b->selectionNumber < a->selectionNumber)
    std::swap(a, b);
  cAtom *result = nullptr;
  {
    // The inner block ends the wait cursor before the error message can appear.
    cWaitCursor wait;
    result = services->BooleanOf(*a, *b, operation);
  }
  if (result) {
    // Both operands stay in the list until the tool has delivered; an empty result leaves them
    // selected and unchanged.
    DeleteSelection();
    AddAtom(result);
    return true;
  }
  MessageBeep(0);
  myErrorMsg("%s", "Boolean operation : Result empty !");
  return false;
}

// =============================================================================================
// The commands
// =============================================================================================

bool IsShapeCommand3D(int id)
{
  return id == kCutCommand || id == kConvertCommand || id == kBooleanCommand || IsMaterialCommand3D(id);
}

bool RunShapeCommand3D(cView3D &view, int id)
{
  // True means that the id was handled, not that the model changed: the results of
  // ConvertSelection and BooleanCommand are dropped here.
  switch (id) {
  case kCutCommand: view.CutWithCircuit(); return true;
  case kConvertCommand: view.ConvertSelection(); return true;
  case kBooleanCommand: view.BooleanCommand(); return true;
  default: return RunMaterialCommand3D(view, id);
  }
}

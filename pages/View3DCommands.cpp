// The 3D view's command table, its menu and toolbar state, and the commands it carries out itself:
// projections, render styles, the plan view, display toggles, element creation from the points,
// the edit of the selected element, the material and page-link dialogs and the estimate hook.
#include "View3DCommandServices.h"
#include "View3DElementMaker.h"
#include "View3DExchange.h"
#include "View3DKitchen.h"
#include "View3DRender.h"
#include "View3DMenuRules.h"
#include "View3DLitRender.h"
#include "View3DPhotonRender.h"
#include "View3DRenderServices.h"
#include "View3DShapes.h"
#include "View3DWalls.h"
#include "CameraPathRecorder.h"
#include "ViewCommandTables.h"
#include "cView3D.h"

#include "AtomTypes.h"
#include "PageLibraryWindows.h"
#include "PageMainWindow.h"
#include "PageScriptHooks.h"
#include "ProfiledSlabCommand.h"
#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtomCsg3D.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cExToolBar.h"
#include "cMyToolBar.h"
#include "cRegistry.h"
#include "WinMenu.h"
#include "cGlTrapCall.h"
#include "cView2D.h" // the shared "SHOW_RELCOORD" switch

#include <utility>

namespace {

// Held but not owned: nothing here deletes it. It is null until the program installs one, so the
// commands 40306 and 40224 test it before use.
cView3DCommandServices *installedCommandServices = nullptr;
MainToolbarSource mainToolbarSource;

// Creation commands that hand the points to the factory: id, type id, kind, least and most points.
constexpr cViewCreation kCreations[] = {
    {40149, ATOM_LINE3D, 0, 0, 256},    {40010, ATOM_POLYG3D, 0, 0, 256},    {40140, ATOM_POLYG3D, 1, 0, 256},
    {40141, ATOM_POLYG3D, 2, 0, 256},   {40160, ATOM_ARC3D, 0, 0, 256},      {40194, ATOM_LBEZIER3D, 0, 0, 256},
    {40153, ATOM_LSPLINE3D, 0, 0, 256}, {40135, ATOM_PRISM3D, 0, 0, 256},    {40085, ATOM_GRID3D, 1, 0, 256},
    {40007, ATOM_BOX3D, 0, 0, 256},     {40161, ATOM_ARCCONE3D, 0, 0, 256},  {40020, ATOM_CYLINDER3D, 0, 0, 256},
    {40009, ATOM_SPHERE3D, 0, 0, 256},  {40021, ATOM_TORUS3D, 0, 0, 256},    {40060, ATOM_TEXT3D, 0, 1, 1},
    {40087, ATOM_DIM3D, 0, 3, 256},     {40123, ATOM_TUBE3D, 0, 0, 256},
};

// The projection presets of the view menu: id and preset.
constexpr std::pair<int, int32_t> kPresets[] = {{40049, 0}, {40092, 1}, {40093, 2}, {40081, 3}, {40082, 4},
                                                {40083, 5}, {40084, 6}, {40090, 7}, {40091, 8}};

// Ids the table holds whose action is another part of the view's: answered there.
constexpr int kDelegatedCommands[] = {
    40006, 40044, 40075, 40046, 40101, 40126, 40164, 40155, 40086, 40051, 40052, 40053, 40054,
    40055, 40056, 32791, 40057, 40312, 40139,
    40107, 40178, 40102, 40104, 40105, 40106, 40326,
};
} // namespace

// The previous services are returned, so a caller can install its own for a while and then put the
// old ones back.
cView3DCommandServices *SetView3DCommandServices(cView3DCommandServices *services)
{
  return std::exchange(installedCommandServices, services);
}
cView3DCommandServices *View3DCommandServices() { return installedCommandServices; }

// An empty source is allowed and means there is no toolbar; users of it test the function before
// calling it and then test the bar it returns.
MainToolbarSource SetView3DMainToolbarSource(MainToolbarSource source)
{
  return std::exchange(mainToolbarSource, std::move(source));
}


// =============================================================================================
// Menu and toolbar state
// =============================================================================================

cView3DMenuInputs cView3D::MenuInputs3D()
{
  cView3DMenuInputs in;
  // One walk of the main list for what the rules ask of it (the list can be long, and this runs
  // after every edit): how many elements and how many selected, the first selected in list order,
  // whether a spot is among them.
  cAtom *first = nullptr;
  bool mainHasSpot = false;
  for (cAtom *e = mainList.First(); e; e = e->next) {
    ++in.elements;
    if (e->selectionNumber != 0) {
      ++in.selected;
      if (!first)
        first = e;
    }
    if (!mainHasSpot && e->TypeId() == ATOM_SPOT3D)
      mainHasSpot = true;
  }
  in.points = points.count;
  // With nothing selected, the four fields about the first element keep their defaults. With
  // several selected, they describe only the first in list order.
  if (first) {
    in.firstType = first->TypeId();
    in.firstIsList = first->IsList();
    in.firstVertexCount = first->VertexCount();
    in.firstCanModify = first->CanModify(0, points.count);
  }
  in.editInProgress = EditInProgress;
  in.selectionKind = CommandSelectionKind();
  in.filteredNonEmpty = filteredList.First() != nullptr;
  in.groupFilteredNonEmpty = groupFilteredList.First() != nullptr;
  in.auxHasGround = auxList.FindByType(ATOM_GROUND3D) != nullptr;
  in.auxHasSky = auxList.FindByType(ATOM_SKY3D) != nullptr;
  in.auxHasLinkView = auxList.FindByType(ATOM_LINKVIEW3D) != nullptr;
  in.mainHasSpot = mainHasSpot;
  in.clipboardHas3D = CanPaste();
  in.undoAvailable = CommandUndoAvailable();
  in.planView = planView;
  in.frameActive = points.frameSet;
  in.attractionConstraint = (points.lockFlags & kPlaneLockOn) != 0;
  // A dialog that exists but is hidden counts as closed.
  in.materialDialogOpen = materialDialog && materialDialog->Window() && IsWindowVisible(materialDialog->Window());
  in.recorderOpen = RecorderOpen();
  in.paletteShown = toolbars[1].bar.hWnd != nullptr;
  if (cPageLibraryWindows *libraries = PageLibraryWindows()) {
    in.libraryPanelShown = libraries->PanelOpen(*this);
    in.libraryBrowserOpen = libraries->BrowserOpen(*this);
  }
  if (cView3DRenderServices *render = View3DRenderServices())
    in.outsideRendererRunning = render->TracerRunning();
  in.renderStyle = renderStyle;
  in.wireframe = flat;
  in.projection = camera.kind;
  in.showRelativeCoordinates = ShowRelativeCoordinates;
  in.showInformation = ShowInformation;
  in.showFilter = ShowFilter;
  in.scrollBars = ScrollBarsVisible();
  return in;
}

// Only popups 0 to 8 have rules here; for another index the snapshot, with its walk of the main
// list, is not even taken.
void cView3D::UpdateMenuState(HMENU menu, int popupIndex)
{
  if (popupIndex < 0 || popupIndex > 8)
    return;
  ApplyView3DPopupRules(menu, popupIndex, MenuInputs3D());
}

// The button and palette states are computed and stored even when no toolbar exists; they are then
// applied to whichever bars are present.
void cView3D::UpdateToolbarState()
{
  const cView3DMenuInputs in = MenuInputs3D();
  toolbarButtons = View3DMainToolbarButtons(in);
  paletteEntries = View3DPaletteEntries(in);
  // The source is asked on each update because the bar may not exist yet. A button's enabled and
  // pressed states are set separately, so an entry can change one and leave the other alone.
  if (cMyToolBar *bar = mainToolbarSource ? mainToolbarSource() : nullptr; bar && bar->hWnd)
    for (const cToolbarButton3D &b : toolbarButtons) {
      if (b.setsEnable)
        bar->EnableButton(b.id, b.enabled);
      if (b.setsPress)
        bar->CheckButton(b.id, b.pressed);
    }
  if (in.paletteShown) {
    // The palette's items follow the menus: the main menu's popups are brought up to date too.
    HWND main = PageMainWindow() ? PageMainWindow()->MainWindow() : nullptr;
    HMENU menu = main ? GetMenu(main) : nullptr;
    ApplyView3DPopupRules(menu ? GetSubMenu(menu, 5) : nullptr, 5, in);
    ApplyView3DPopupRules(menu ? GetSubMenu(menu, 1) : nullptr, 1, in);
    toolbars[1].bar.EnableButtons(int(paletteEntries.size()), paletteEntries.data());
  }
}

// =============================================================================================
// Commands carried out here
// =============================================================================================

void cView3D::LeavePlanView()
{
  // The swap is done only when the plan is shown, since a second swap would bring the plan camera
  // back. The toolbar is refreshed in either case.
  if (planView) {
    planView = false;
    SwapViewParam3D(camera, savedCamera);
    if (recorder)
      recorder->EnableAll(true);
  }
  UpdateToolbarState();
}

// The view owns two cameras, and the one not shown waits in savedCamera. Swapping them on each
// toggle lets both the plan and the 3D view return as they were left.
void cView3D::TogglePlanView()
{
  SwapViewParam3D(camera, savedCamera);
  planView = !planView;
  // After the swap, savedCamera holds the user's 3D camera. A panoramic kind in the plan camera
  // marks it as unset, so it is started from that camera, with the kind and rotation replaced and
  // the other values kept.
  if (planView && camera.kind == kViewPanoramic) {
    // The plan camera was never set: a top view of the camera the user had.
    camera = savedCamera;
    camera.kind = kViewTop;
    Matrix3DIdentity(camera.rotation);
  } else if (hWnd) {
    ActivateGL();
  }
  // The recorder captures cameras of the 3D view only: its controls wait while the plan is shown.
  if (RecorderOpen())
    recorder->EnableAll(!planView);
  Redraw();
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateToolbarState();
}

// The plan is left first so that the preset goes into the 3D camera. Otherwise the kind would
// overwrite the plan camera and be swapped away on leaving the plan.
void cView3D::SetProjectionPreset(int32_t preset)
{
  LeavePlanView();
  camera.kind = preset;
  Redraw();
  UpdateStatus(true);
}

// Three ids name fixed pairs of style and flat switch; 40022 comes to the default, where bit 0x20
// of the quality mask decides. A mask of 0x22 gives style 6, a mask of 0x02 gives style 7.
void cView3D::SetRenderStyle(int id)
{
  int32_t mode = 0;
  switch (id) {
  case 40089: renderStyle = 0, flat = true, mode = 0; break;
  case 40088: renderStyle = 0, flat = false, mode = 0; break;
  case 40095: renderStyle = 6, flat = true, mode = 6; break;
  default:
    flat = false;
    renderStyle = mode = (ProgramSettings().renderingQualityMask & 0x20) ? 6 : 7;
    break;
  }
  // The style is recorded even without a window, but the draw mode and GL context are touched only
  // when there is one.
  if (hWnd) {
    SetDrawMode(mode);
    ActivateGL();
  }
  Redraw();
}

// Works on exactly one selected element that accepts modification. An answer of 0 from Edit leaves
// everything as it was; 1 also takes the construction points away; a negative answer refreshes the
// elements of the same type. Each nonzero answer marks the document as changed.
void cView3D::EditSelected()
{
  cAtom *first = mainList.SelectedCount() == 1 ? FirstSelected(mainList) : nullptr;
  if (!first || !first->CanModify(0, points.count))
    return;
  // The destructor clears the flag on every way out, an early return or an exception included.
  // MenuInputs3D reads the flag, so menus and toolbar can tell that an edit is running.
  struct cRaised {
    cRaised() { EditInProgress = true; }
    ~cRaised() { EditInProgress = false; }
  } raised;
  const int32_t answer = first->Edit(hWnd, &points);
  if (answer == 0)
    return;
  if (answer == 1)
    PopPoints(true);
  else if (answer < 0)
    RefreshElementsOfType(first->TypeId());
  SetDocModified(true);
  OnSelectionChanged(true);
  // CanModify is asked again because it depends on the point count, which PopPoints may just have
  // changed, and on the element that was edited.
  if (cMyToolBar *bar = mainToolbarSource ? mainToolbarSource() : nullptr; bar && bar->hWnd)
    bar->EnableButton(40028, first->CanModify(0, points.count));
}

// Asks the factory for an element without adding it to the document; the commands that use it pass
// the result to AddAtom. Without a factory the result is null.
cAtom *cView3D::CreateDirect(int32_t typeId)
{
  cView3DElementMaker *maker = View3DElementMaker();
  if (!maker) {
    TracePrintf("3D creation (type %d): the creation factory is not installed\n", typeId);
    return nullptr;
  }
  return maker->CreateFromPoints(points, hWnd, typeId, 0, nullptr);
}

// The table is tried first, then the creations with conditions of their own. A known id is
// answered with true even when nothing could be built, so no later handler is tried.
bool cView3D::RunCreationCommand(int id)
{
  if (const cViewCreation *c = FindViewCreation(kCreations, id)) {
    // Both bounds are inclusive. Command 40087 asks for at least 3 points, so with 2 it builds
    // nothing and is still answered.
    if (points.count >= c->minPoints && points.count <= c->maxPoints)
      CreateFromPoints(c->type, c->kind);
    return true;
  }
  switch (id) {
  case 40080:
    // This grid is built only when the points pass the check; 40085 in the table builds grid kind
    // 1 without it.
    if (points.CheckCoincident(true))
      CreateFromPoints(ATOM_GRID3D, 0);
    return true;
  // With 2 points, 40138 asks for an extrusion and 40125 for a revolution. With 3 points, 40138
  // builds a prism of kind 1 and 40125 an ATOM_ROT3D of kind 0.
  case 40138:
  case 40125:
    // Two points: the extrusion or revolution of the one selected polyline or polygon, about or
    // along the axis through them (nothing with another selection); otherwise the factory builds
    // from the points.
    if (points.count == 2)
      OutlineFromTwoPoints(id == 40138);
    else
      CreateFromPoints(id == 40138 ? ATOM_PRISM3D : ATOM_ROT3D, id == 40138 ? 1 : 0);
    return true;
  case 40018:
    CreateFromPoints(ATOM_SPOT3D, 0); // the light gets the view
    Redraw();
    return true;
  case 32776: AddAtom(CreateDirect(ATOM_POSTER3D)); return true;
  case 32774: AddAtom(CreateDirect(42)); return true;
  case 40310: AddAtom(CreateDirect(ATOM_INDEXED3D)); return true;
  case 40261: RunProfiledSlabCommand(*this); return true;
  // Two or more points define the cut. With none or one, the selected elements are cut instead,
  // and the document is marked as changed only if CutSelected reports success.
  case 40000:
    if (points.count > 1) {
      CreateFromPoints(ATOM_CUT3D, 0);
    } else if (cAtomCsg3D::CutSelected(mainList)) {
      SetDocModified(true);
      OnSelectionChanged(true);
    }
    return true;
  default: return false;
  }
}

// Answers true for an id it knows even when its condition fails, such as a wrong number of points,
// so the command does not travel on to other handlers.
bool cView3D::RunViewCommand3D(int id)
{
  for (const auto &[presetId, preset] : kPresets)
    if (presetId == id) {
      SetProjectionPreset(preset);
      return true;
    }
  switch (id) {
  // As with the presets, the plan is left first so that the change applies to the 3D camera.
  case 40205:
    LeavePlanView();
    VerticalCamera();
    return true;
  case 40236: PhotographicRender(); return true;
  case 40329:
    if (points.count == 1 || points.count == 2)
      PanoramaCommand();
    return true;
  case 40094:
    if (points.count == 3 && !planView) {
      const cVertex3D &p0 = points.points[0], &p1 = points.points[1], &p2 = points.points[2];
      // The coordinates are copied before the point count is cleared, so LookAtPlane does not
      // depend on the point storage.
      const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z}, c[3] = {p2.x, p2.y, p2.z};
      points.count = 0; // dropped without undo, as the command always did
      LookAtPlane(a, b, c);
      UpdateStatus(true);
    }
    return true;
  case 40045:
    CenterOnCursor(0);
    Redraw();
    return true;
  // Gathers one box around all selected elements. With nothing selected, or nothing that has an
  // extent, the box stays empty and the camera is left alone.
  case 40016: {
    cBoundBox3D box;
    for (cAtom *e = mainList.First(); e; e = e->next)
      if (e->selectionNumber)
        e->ExtentPoints(nullptr, box);
    if (!box.empty)
      FitCamera(box, true);
    return true;
  }
  case 40017: ZoomExtents(); return true;
  case 40076:
    ResetWorldMatrix();
    Redraw();
    return true;
  case 40089:
  case 40088:
  case 40095:
  case 40022: SetRenderStyle(id); return true;
  case 40251: TogglePlanView(); return true;
  case 40163:
    // Any nonzero value turns to 0, and 0 turns to 3, so a value such as 1 is not restored by
    // toggling twice.
    ShowInformation = ShowInformation != 0 ? 0 : 3;
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    return true;
  case 40214:
    ShowFilter = !ShowFilter;
    Redraw();
    return true;
  case 40014:
    mainList.ReleaseGL();
    OnSelectionChanged(true);
    return true;
  case 40306: {
    cView3DCommandServices *services = View3DCommandServices();
    if (!services) {
      TracePrintf("page links (40306): the dialog is not installed\n");
      return true;
    }
    // The dialog gets one entry per tab, in tab order. Without a main window the list is empty,
    // and a tab without a page counts as not 3D.
    std::vector<std::pair<std::string, bool>> tabs;
    if (cPageMainWindow *main = PageMainWindow())
      for (int i = 0; i < main->PageCount(); ++i) {
        cPageWin *page = main->PageAt(i);
        tabs.emplace_back(main->TabText(i), page && page->GetKind() == kPageKind3D);
      }
    if (services->LinkViewDialog(hWnd, auxList, PageName(), tabs)) {
      SetDocModified(true);
      Redraw();
    }
    return true;
  }
  case 40224: {
    cView3DCommandServices *services = View3DCommandServices();
    if (!services) {
      TracePrintf("colour by name (40224): the dialog is not installed\n");
      return true;
    }
    // The document is changed when anything was coloured, however the dialog was left.
    if (services->ColourByName(hWnd, mainList))
      SetDocModified(true);
    return true;
  }
  default: return false;
  }
}

// With the frame active, the view is turned to the frame's axes instead of the default ones.
void cView3D::ResetWorldMatrix()
{
  if (points.frameSet) {
    camera.rotation = points.placement;
    // Elements 12 to 14 hold the translation in OpenGL's matrix layout. They are cleared because
    // only the frame's orientation belongs in the camera's rotation, not its origin.
    camera.rotation.m[12] = camera.rotation.m[13] = camera.rotation.m[14] = 0;
  } else {
    cGraphPage3D::ResetWorldMatrix();
  }
}

// The frame commands get the first try; the switch then handles edits of the selection. An id that
// neither knows returns false, and OnCommandRun goes on to its own switch.
bool cView3D::RunDelegatedCommand3D(int id)
{
  if (RunFrameCommand(id))
    return true;
  switch (id) {
  case 40006: Undo(); return true;
  case 40044: DeleteSelection(); return true;
  case 40075: DuplicateAlongPoints(); return true;
  case 40053: TranslateDialog(); return true;
  case 40054: ScaleDialog(); return true;
  case 40055: RotateDialog(); return true;
  case 40056: MirrorDialog(); return true;
  case 32791: MirrorLeftRight(); return true;
  case 40057: ResizeDialog(); return true;
  case 40312: ContactMove(); return true;
  case 40139: ConvertSelectionToMesh(); return true;
  default: return false;
  }
}

// Offers the id to each group in turn and stops at the first that takes it. The last three
// commands depend on tools installed from outside: when one is missing, the failure is traced and
// the command still counts as answered.
bool cView3D::RunSeamCommand3D(int id)
{
  if (RunWallsCommand3D(*this, id))
    return true;
  if (RunExchangeCommand3D(*this, id))
    return true;
  if (RunCaptureCommand3D(id) || RunCameraPathCommand3D(id))
    return true;
  if (RunShapeCommand3D(*this, id) || RunRenderCommand3D(*this, id))
    return true;
  if (id == 40263) { // "&Corpus...": a cabinet body from the points
    if (!RunView3DKitchenTool(*this, 2))
      TracePrintf("3D view: command 40263 (cabinet body) has no kitchen tool installed\n");
    return true;
  }
  if (id == 40327) { // "Photo&réaliste": the scene to the photon renderer
    if (!RunPhotonRender3D(*this))
      TracePrintf("3D view: command 40327 (photorealistic render) has no photon link installed\n");
    return true;
  }
  if (id == 40169) { // "&Eclairé": the lit render in the view
    if (!RunLitRender3D(*this))
      TracePrintf("3D view: command 40169 (lit render) has no lit renderer installed\n");
    return true;
  }
  return false;
}

// The gate of OnCommandRun: an id not recognised here goes to the base page and reaches none of
// the handlers. A new command must therefore be added to one of these tables or tests as well as
// to its handler.
bool cView3D::IsCommand3D(int id)
{
  if (FindViewCreation(kCreations, id) || IsStructureCommand3D(id))
    return true;
  if (IsWallsCommand3D(id) || IsShapeCommand3D(id) || IsExchangeCommand3D(id) || IsCameraPathCommand3D(id) ||
      IsRenderCommand3D(id))
    return true;
  if (id == 40169)
    return true;
  for (const auto &preset : kPresets)
    if (preset.first == id)
      return true;
  for (int delegated : kDelegatedCommands)
    if (delegated == id)
      return true;
  if (id == 40261 || id == 40263 || id == 40327) // the profiled slab, the cabinet body, the photon render
    return true;
  // Ids handled by individual cases rather than by a table. The capture commands 40319 and 40324
  // are listed here because no group test above covers them.
  static constexpr int kOwn[] = {40080, 40138, 40125, 40018, 32776, 32774, 40310, 40000, 40205, 40094, 40045,
                                 40016, 40017, 40076, 40089, 40088, 40095, 40022, 40251, 40163, 40214, 40014,
                                 40306, 40224, 40040, 40048, 40216, 40245, 40047, 40158, 40156, 40189, 40223, 40208,
                                 40026, 40028, 40179, 40215, 40262, 40199, 40110, 40319, 40324, 40236, 40329};
  for (int own : kOwn)
    if (own == id)
      return true;
  return false;
}

bool cView3D::OnCommand(int id, int code, HWND control)
{
  // Cleared before each command, so what it holds afterwards cannot stem from an earlier one.
  lastAdded = {};
  // The selection is counted before the command runs, since the command itself may delete or
  // deselect elements. The undo history is cleared only afterwards, so whatever the command stored
  // there goes too.
  if (CommandCutsUndo(id) && mainList.SelectedCount() > 0) {
    const bool handled = OnCommandRun(id, code, control);
    undo.Clear();
    return handled;
  }
  return OnCommandRun(id, code, control);
}

// Handlers are tried in a fixed order and the first to answer ends the search. RunSeamCommand3D
// comes before the creation and view commands, so an id known to both would be taken by it.
bool cView3D::OnCommandRun(int id, int code, HWND control)
{
  if (!IsCommand3D(id))
    return cGraphPage3D::OnCommand(id, code, control);
  if (RunStructureCommand3D(id) || RunSeamCommand3D(id) || RunCreationCommand(id) || RunViewCommand3D(id) || RunDelegatedCommand3D(id))
    return true;
  switch (id) {
  case 40040:
    mainList.Select(true);
    OnSelectionChanged(true);
    return true;
  // Inverts the selection: each element's new state depends only on its own old one, and the
  // toolbar follows once at the end rather than after each element.
  case 40048:
    for (cAtom *e = mainList.First(); e; e = e->next)
      e->Select(e->selectionNumber == 0);
    OnSelectionChanged(true);
    return true;
  case 40216:
    FindElements();
    OnSelectionChanged(true);
    return true;
  case 40245: SelectIdentical(); return true;
  case 40208:
    // Two points give the turn of their line, any other number of points the turn 0 (the menu
    // offers the item with none or two only; a script may send it with others).
    if (mainList.SelectedCount() == 1)
      ResetInternalRotation(&points);
    return true;
  // Only the switch is flipped and the placement is kept, so the same frame returns when it is
  // turned on again.
  case 40047:
    points.frameSet = !points.frameSet;
    OnSelectionChanged(false);
    return true;
  case 40158:
    ShowRelativeCoordinates = !ShowRelativeCoordinates;
    UpdateStatus(false);
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    return true;
  case 40156:
    // Flips the lock bit alone and leaves the other lock flags as they are. Turning the lock on
    // moves the cursor onto the plane at once; turning it off leaves the cursor where it is.
    points.lockFlags ^= kPlaneLockOn;
    if (points.lockFlags & kPlaneLockOn) {
      cVector3D c{cursor[0], cursor[1], cursor[2]};
      points.ApplyPlaneLock(c);
      cursor[0] = c.x, cursor[1] = c.y, cursor[2] = c.z;
      UpdateCursorMark();
    }
    UpdateStatus(true);
    return true;
  case 40189: ParallelCircuit3D(); return true;
  // Adds the cursor position as a construction point. GetKeyState is negative while a key is down,
  // so Shift gives 0x8000, Ctrl 0x4000 and both together 0xC000. The last argument applies the
  // plane lock.
  case 40223: {
    cVector3D c{cursor[0], cursor[1], cursor[2]};
    uint16_t flags = 0;
    if (GetKeyState(VK_SHIFT) < 0)
      flags |= 0x8000;
    if (GetKeyState(VK_CONTROL) < 0)
      flags |= 0x4000;
    points.AddPoint(flags, c, false, true);
    UpdateCursorMark();
    return true;
  }
  case 40028: EditSelected(); return true;
  case 40179:
  case 40215: {
    // The value returned by the toggle is stored as four raw bytes, so its type must stay 32 bits
    // wide to match the length written.
    const int32_t open = ToggleToolbars(id == 40179 ? 2 : 1);
    RegWriteBinary("TOOLBAREX_3D", &open, 4);
    if (hWnd)
      SetFocus(hWnd);
    return true;
  }
  case 40262:
    // The hook's broadcast to every window afterwards has no receiver here and is not sent.
    if (cPageScriptHooks *hooks = PageScriptHooks())
      hooks->RunOnEstimate();
    return true;
  // Reached by ids that IsCommand3D accepts but no handler took. They are swallowed here and not
  // passed to the base page.
  default: return true;
  }
}

// The cursor position is handed over with the request, and the view is repainted only when a
// circuit was really added.
void cView3D::ParallelCircuit3D()
{
  if (points.AddParallelCircuit(hWnd, cVector3D{cursor[0], cursor[1], cursor[2]})) {
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    UpdateCursorMark();
  }
}

// The interactive 3D view: the 3D page that documents store. It draws in two layers: the scene
// picture, rendered by the 3D page into the back buffer and kept there, and on every paint the
// overlay over a restored copy of it: the highlighted selection (hidden parts dotted), the
// construction points, the axis guides or the plan grid, the information text, the moving
// selection's ghost and the cursor mark. Input and commands are added by the view's editing code.
#pragma once

#include "AtomHandles.h"
#include "cConstruct.h"
#include "cGraphPage3D.h"
#include "cMatrix3D.h"
#include "View3DMenuRules.h"
#include "ViewColourDialogs.h"
#include "View3DInput.h"
#include "View3DTransformMath.h"
#include "cUndo.h"
#include "PlacementFootprints.h"

#include "DialogInput.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The selection box: min x, y, z, max x, y, z, in the reference frame when it is active.
struct cSelectionBox3D {
  float box[6] = {0, 0, 0, 0, 0, 0};
  bool empty = true;
};

// The plan grid's line spacing and half count for a view whose viewport centre lies `diagonal`
// world units from its top-right corner at depth 0: s = 10^ceil(log10(D) - 1.75), k = trunc(D/s)+1.
void PlanGridSpacing(double diagonal, double &spacing, int &halfCount);

class cDlgRecAnimation;

// A copy of `camera` marked unused (projection kind -1).
cVIEW_PARAM3D UnusedCameraCopy(const cVIEW_PARAM3D &camera);

class cView3D : public cGraphPage3D {
public:
  // Colours of the overlay.
  static constexpr float kHighlight[3] = {0.8f, 0.3f, 0.2f};
  static constexpr float kSnapPreview[3] = {0.2f, 0.3f, 0.8f};
  static constexpr float kVolume[3] = {0.99f, 0.55f, 0.55f};

  cView3D();
  ~cView3D() override;

  const char *GetClassName() override { return "cView3D"; }
  bool OnCreate(CREATESTRUCT *create) override;
  bool OnDestroy() override;
  // The first paint after a new size renders the scene again (see the .cpp).
  bool OnSize(int type, int width, int height) override;
  bool PaintRendersAfterSize() const override { return true; } // renderAtPaint
  void RenderAtNextPaint() override { renderAtPaint = renderAtPaint > 0 ? renderAtPaint : 1; }
  bool IsEditView() override { return true; }

  // The full render: the page's picture, the filter ghost, the plan inset; kept as the back buffer.
  void Render() override;
  // The overlay paint over the kept picture; never renders the scene.
  void OnPaint(HDC device) override;
  // Once idle after the first paint of an empty page: a small group drawn once through the render
  // and the overlay (then the page's own picture kept again), so that the software GL has built
  // its drawing states before the first import or drawing meets them. Nothing is shown.
  void OnTimer(UINT_PTR id, LPARAM) override;
  void WarmDrawingStates();
  // The main list (without the selection while it moves: the ghost shows it) and the link views'
  // scenes, groups culled by their cached boxes.
  void DrawElements(uint32_t flags) override;
  bool NumbersVisible() override;
  void GetCursor(cCursorRecord &record) override;
  // The cursor's window pixel becomes the cursor mark's position.
  void UpdateCursorMark() override;

  // ---- overlay steps -----------------------------------------------------------------------------
  // Steps 3 to 7 of the paint (information, camera, ghost or highlight, error report), in the
  // page's context with the caller's attributes saved; the paint wraps them with the swap.
  void DrawOverlay();
  void DrawInformation();
  void DrawGuides();
  void DrawPlanGrid();
  void DrawSelectionVolume();
  void DrawSelectionCentre();
  void DrawPlacementGhost(bool show);
  // Without element: masks the inset (bottom-left quarter) out of the stencil; with one: the
  // hidden-line close-up of the selection around it. Only for viewports of 800 x 600 and more.
  void DrawPlanInset(cAtom *element);
  // The world offset by which the moving selection would snap if released now (View3DPlacement.cpp):
  // false without footprints, with only the selection's, or with Shift or Ctrl held.
  virtual bool PlacementSnapOffset(float offset[3]);

  // ---- input: construction points, cursor, keys and mouse, camera steps, status, requests -----
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Requests 8 to 14, 18 to 21, 31, 32, 34, 35, 37 to 39; the others go to the 3D page. A request
  // with another argument form than its own, or an index outside the points, answers 0.
  LRESULT OnPageRequest(int code, cPageRequest *request) override;
  // The toolbars "TOOLBAREX_3D" names, the 3D popups of the main menu and the status line (the
  // main window shows the tab bar's indicators and switches the accelerators).
  void OnActivatePage() override;
  // The page record, always with the normal camera (the plan view's camera is never stored).
  bool WritePage(cVirtualArc &archive) override;
  // The 3D page's view, with the plan view's projection and, in it, the world size of one pixel.
  void ApplyView() override;
  // The end of a render command: the back buffer kept, the context active again, the busy flag
  // back to what it was before the command (`busyBefore`), the window redrawn.
  void EndRenderCommand(bool busyBefore);
  // The status texts (controls 1363 to 1370); with `withToolbar` the toolbar state too.
  void UpdateStatus(bool withToolbar) override;
  // Camera steps of the scroll wheel and the zoom buttons: direction 1 vertical (amount > 0 as
  // keypad 2, < 0 keypad 8), 2 horizontal (> 0 keypad 4, < 0 keypad 6), as Alt camera keys; false
  // for amount 0 or another direction. A zoom amount below 1 zooms closer (keypad *), else farther.
  using cGraphPage3D::RotateStep;
  bool RotateStep(int direction, double amount);
  bool ZoomStep(double amount);
  bool ZoomStep() override { return ZoomStep(0.5); }
  // The camera turns about the cursor, without offset.
  void CenterOnCursor(float step) override;
  // The elements without lights, every construction point and the cursor; a box of +-600 about
  // the cursor when that is smaller than 0.1 across.
  void ZoomExtents() override;
  bool OnLButtonDown(uint32_t keys, int x, int y) override;
  // Ends a move, or snaps the cursor to the nearest element point under the pointer and adds a
  // construction point there. Releases within 50 ms of the last accepted one are ignored.
  bool OnRButtonUp(uint32_t keys, int x, int y) override;
  // Arrows, Page Up, Page Down (EXCHG_YZ_KEYS and the frame), Home and End; always handled.
  bool MoveCursorKey(int key) override;
  // Backspace, Esc, Space, F2, F4, Insert, Delete and the script digits.
  bool OnEditKey(int key) override;
  bool HasInputPoints(int32_t flags) override { return points.count > 0 || (flags & 0x100); }

  // Lets the elements report their points into the pick context the caller opened: the selected
  // elements of the main list only, or every element with the link views' scenes and, when shown
  // outside the plan view, the filtered lists. Groups outside the camera's view are skipped; for
  // the nearest-point callback so are groups whose picture lies farther than a point found.
  void EnumSnapPoints(bool selectedOnly);
  // Appends a construction point (id 0) while fewer than 256 are held, put on the lock plane
  // when `useLock`; `p` becomes the stored point. False when full.
  bool AddConstructionPoint(uint16_t flags, float p[3], bool useLock);
  // The cursor at `p`, its mark and the status line updated.
  void SetCursor(const float p[3]);

  // ---- vertex capture (View3DCapture.cpp) ----
  // 40249: every point of the selected elements, in list order, appended as construction points
  // exactly where they are (no plane lock) while fewer than 256 are held.
  void EnumSelectedPoints() override;
  // 40319: the construction points, taken as a polyline, are replaced by the selection's points
  // within the radius ("radius_snap_polyline") of one of its segments, once per such segment.
  void CaptureVerticesNearCircuit();
  // 40324: with exactly two construction points, replaced by the selection's points strictly
  // beyond the plane through the second one, normal to the line from the first.
  void CaptureVerticesAbovePlane();
  // Runs 40319 or 40324; false for any other id.
  bool RunCaptureCommand3D(int id);
  // The construction points replaced by `captured` (the first 256), the cursor on the last one.
  void ReplacePointsByCaptured(const std::vector<cVector3D> &captured);
  static float CaptureRadius; // the circuit capture's radius, process-wide (10 at start)
  // The frame of the construction points, for the pure helpers.
  cView3DFrame Frame() const;

  // ---- reference frame and cursor commands (answered by OnCommand, always handled) ----
  void DefineReferenceFrame();   // 40046
  void AbsolutePosition();       // 40101
  void PolarMove();              // 40164
  void ImpactOnObjectCommand();  // 40126
  void AttractionConstraint();   // 40155
  void MoveVerticesToCursor();   // 40086
  void InvertLastTransform();    // 40051
  void RepeatLastTransform();    // 40052
  void PointsInfo();             // 40199: the report on the construction points
  void EditLights();             // 40110: the light dialog on the selected or first light
  // The typed cursor moves and the point editor (View3DPointMoves.cpp): false for another id.
  bool RunPointMoveCommand(int id);
  void GoToPosition3D();                 // 40107
  void GotoIntersection3D();             // 40178
  void MoveCursorRelative3D(int axis);   // 40102 (-1), 40104 to 40106 (the X, Y or Z field focused)
  void EditConstructionPoints3D();       // 40326
  void VerticalCamera();                 // 40205, after leaving the plan view
  void PhotographicRender();             // 40236: the scene for the outside tracer (View3DRender.cpp)
  void PanoramaCommand();                // 40329 with one or two points
  // Handles the ids above; false for any other id.
  bool RunFrameCommand(int id);

  // ---- fields of the input ----
  // The normal camera while the plan view shows; made a copy of the page camera with kind -1.
  cVIEW_PARAM3D savedCamera = UnusedCameraCopy(camera);
  double accumulatedTurn = 0;     // placement turn of the moving selection
  std::array<std::string, 8> statusTexts; // the status line as last written
  cView3DSettingsLife settingsLife;       // the shared settings' reading and writing
  // The "Position Absolue" form over x, y, z (true on OK); tests answer it. Empty: the generated form.
  std::function<bool(HWND window, float xyz[3])> askPosition;
  // Process-wide: the time of the last accepted right-button release, and whether there was one.
  static uint32_t LastRightRelease;
  static bool RightReleased;
  static int32_t PolarAxis;       // the polar move's axis, 0 X, 1 Y, 2 Z
  // (end of input)

  // ---- selection, moves, transforms and undo ----------------------------------------------------
  // The box of the selected main-list elements (frame coordinates when the frame is active).
  void ComputeSelectionBox() override;
  void OnSelectionChanged(bool redraw) override;
  // 11 (the move grip) near the box centre's pixel in the plan view, else -1.
  int32_t HitTestGrip(int x, int y) override;
  // 1 only polygons selected, 2 some other kind, 0 otherwise (or with at most two points).
  int SelectionKind();
  // The box centre as stored (frame coordinates when the frame is active) and in the world.
  cVector3D SelectionBoxCentre() const;
  cVector3D SelectionBoxCentreWorld() const;

  // Applies `matrix` to the selection and records it for undo (no redraw).
  void ApplyTransformToSelection(const cMatrix3D &matrix);
  // Applies `transform` to the selection, removing the points first (with undo) when asked.
  void ApplyLastTransform(bool clearPoints, bool updateStatus = true);
  // Undo records: the current transform with the selection's serials; a chain of removed
  // elements (taken over); the construction points before the last one (or all) goes.
  void PushTransformUndo();
  void PushRemovedUndo(cAtom *chain);
  void PopPoints(bool all);
  void Undo();

  // Selection edits. Each answers whether it changed something.
  bool DeleteSelection();
  bool CloneSelectionTransformed(const cMatrix3D &matrix);
  bool DuplicateAlongPoints();
  bool MirrorLeftRight();
  // The next (or previous) element of the main list with the same type id as *element becomes
  // the only selected one.
  bool SelectNextOfSameType(cAtom **element, bool previous);
  // The selected elements as one captured mesh (the mesh maker is installed from above).
  bool ConvertSelectionToMesh();
  // Shape and material commands (View3DShapes.cpp, View3DMaterials.cpp).
  void CutWithCircuit();   // 40122
  bool ConvertSelection(); // 40217: true when the selection was replaced by its polygons
  bool BooleanCommand();   // 40264: true when a result element was added
  // The material dialog's requests (WM_USER+102, mode in wParam, the dialog's material in lParam).
  bool OnMaterialRequest(cColor3D *material, int mode);
  // The material request message answered (true), or another message left (false).
  bool OnMaterialMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &answer);
  bool EditFloorMaterial(); // 40167: true on OK
  bool EditSkyMaterial();   // 40239: true on OK
  bool EditSceneryMaterial(int32_t typeId); // the ground's (GROUND3D) or the sky's (SKY3D)

  // Posted to the view: OnSelectionChanged(true).
  static constexpr UINT kSelectionChangedMessage = WM_USER + 104;
  // New elements: linked at the head of the main list and selected, the points removed. Within
  // an update batch (PageUpdateBatch.h) the view, selection box and status follow at its end.
  bool AddAtom(cAtom *element) override;
  cAtom *CreateFromPoints(int32_t typeId, int32_t kind);
  void PlaceAtom(cAtom *element, int32_t options) override;
  const double *GetPlacementMatrix() override;
  void MoveSelectionTo(const cCursorRecord &reference) override;

  // Keyboard transforms (Shift + cursor, Alt + Shift + cursor, Shift + keypad * or /).
  bool NudgeSelection(int key) override;
  bool RotateSelectionKey(int key) override;
  bool ScaleSelectionKey(int key) override;

  // The right-drag move and its release (answers whether a move ended).
  void OnRightDrag(int x, int y) override;
  bool EndSelectionMove();

  // ---- placement in the plan view (View3DPlacement.cpp) ----
  // A right press on the selection centre in the plan view arms a placement move.
  bool OnRButtonDown(uint32_t keys, int x, int y) override;
  // A left release during a placement move turns the selection (EndPlacementClick).
  bool OnLButtonUp(uint32_t keys, int x, int y) override;
  // The footprint list of a placement move: the selection's, then the other elements' and the
  // link views' scenes' whose heights overlap it, walls by segments and openings.
  void BuildFootprints();
  // The turn click: the selection takes the turn of the first neighbour it overlaps, or a further
  // eighth of a turn. False when no placement move is in progress.
  bool EndPlacementClick();
  // The selection's footprint where the cursor puts it, turned by the accumulated turn.
  Footprint PlacementTestFootprint() const;
  // The drag's transform: the selection footprint's centre to the cursor, turned by the
  // accumulated turn about it.
  void SetPlacementTransform();
  // At the release: the snap added to the cursor and the transform, a beep for what still
  // overlaps; the footprints freed.
  void SnapPlacementAtRelease();

  // The transform forms by the number of construction points.
  void TranslateDialog();
  void RotateDialog();
  void ScaleDialog();
  void ResizeDialog();
  void MirrorDialog();
  void ContactMove();

  cUndo undo;
  // The forms' dialog (DialogInput unless a test installs another) and the beep.
  std::function<bool(HWND, int helpId, const char *title, const char *format, const std::vector<DialogTarget> &)>
      askTransformForm;
  std::function<void()> selectionBeep;
  bool heightOnce = false;     // the one-shot height flag of the next right drag
  // Remembered for the whole run: the two-point scale factor and rotation angle, the axis choices.
  static float RememberedScale;
  static float RememberedAngle;
  static int RememberedRotateAxis; // 0 X, 1 Y, 2 Z
  static int RememberedMirrorAxis;
  static float MoveOffset[3];      // box centre minus cursor when a move began

  // The reference frame's rotation and its inverse as the transforms read them.
  cFrame3D TransformFrame() const;
  // Applies `matrix` to the selected main-list elements (marking the list modified); with
  // `record`, an undo record taken before the change is pushed. Answers whether one changed.
  bool TransformSelected(const cMatrix3D &matrix, bool record);
  // A form's answer becomes the current transform, applied with the points removed; nothing for none.
  void ApplyFormTransform(const std::optional<cViewTransform3D> &result);
  void Beep();
  // The attraction constraint word (bits 7, 3 and 1 together: placed elements hang below the target).
  int32_t ConstraintWord() const;
  // The form's dialog, DialogInput unless a test installs another.
  bool AskForm(const char *title, const char *format, int helpId, const std::vector<DialogTarget> &targets);
  // (end of selection)

  // ---- commands, menu and toolbar state ---------------------------------------------------------
  // The command table: every id of it answers true, also when nothing happens; other ids go to the
  // graphic page.
  bool OnCommand(int id, int code, HWND control) override;
  // OnCommand less the undo cut of CommandCutsUndo.
  bool OnCommandRun(int id, int code, HWND control);
  // Whether `id` is one of the table's.
  static bool IsCommand3D(int id);
  // Popups 0 to 8 of the main menu by the rules of View3DMenuRules.h; other indices do nothing.
  void UpdateMenuState(HMENU menu, int popupIndex) override;
  // The main toolbar's buttons and, when shown, the tool palette's.
  void UpdateToolbarState() override;
  // The camera's rotation back to the identity, or to the frame's world-to-frame turn.
  void ResetWorldMatrix() override;
  cView3DMenuInputs MenuInputs3D();
  // The plan view off (the cameras swapped back) when it is on; the toolbar state in any case.
  void LeavePlanView();
  // The plan view on or off; the first time a top view copy of the camera.
  void TogglePlanView();
  void SetProjectionPreset(int32_t preset);
  // Wireframe (40089), hidden lines (40088), pure colour (40095), colour and lighting (40022).
  void SetRenderStyle(int id);
  // The edit of the single selected element (command 40028).
  void EditSelected();
  // The creation factory called directly (creation kind 0, no material, not added); null when it
  // gives nothing or is not installed.
  cAtom *CreateDirect(int32_t typeId);
  void ParallelCircuit3D();
  bool RunCreationCommand(int id);
  bool RunViewCommand3D(int id);
  bool RunSeamCommand3D(int id);
  bool RunDelegatedCommand3D(int id);
  // Element structure commands (View3DStructure.cpp) and the selection patterns they share.
  bool RunStructureCommand3D(int id);
  static bool IsStructureCommand3D(int id);
  // The selected element when exactly one is selected (and, unless `typeId` is 0, of that type);
  // otherwise null.
  cAtom *SingleSelected(int32_t typeId = 0);
  // The selection leaves into one removed-element undo record, then `element` (may be null) is
  // added alone and selected.
  void ReplaceSelectionByOne(cAtom *element);
  // The selected elements, unlinked in list order and deselected, go to one removed-element undo
  // record; false when none was selected.
  bool RemoveSelectionToUndo();
  // The selection leaves as RemoveSelectionToUndo does, then the chain of new elements is appended
  // to the main list, each selected; the one undo record takes the chain away and brings the
  // selection back.
  void ReplaceSelectionByChain(cAtom *chain);
  // "Surface &Bézier" (40142) and "&Surface Spline" (40154).
  void BezierSurfaceFromSelection();
  void SplineSurfaceFromSelection();
  // "Groupe &Animé" (40172, 40173), "Ré&pétition" (40201) and its undo (40203) (View3DGroups.cpp).
  static bool IsGroupCommand3D(int id);
  bool RunGroupCommand3D(int id);
  void MakeAnimationGroup();
  void DissolveAnimationGroup();
  void CreateRepeater();
  void UndoRepeater();
  // "E&xtrusion" (40138) or "Rotation Gé&nératrice..." (40125) with two construction points: the
  // one selected LINE3D or POLYG3D extruded along, or turned about, the line through them; nothing
  // with another selection.
  void OutlineFromTwoPoints(bool extrude);
  // "C&lôturer la Sculpture" (40317): the one selected CUT3D replaced by an indexed mesh of its faces.
  void CloseSculpture();
  int32_t CommandSelectionKind() { return SelectionKind(); }
  bool CommandUndoAvailable() { return undo.Count() > 0; }

  std::unique_ptr<cViewColourDialog> materialDialog; // made hidden at the first 40026
  std::vector<cToolbarButton3D> toolbarButtons;      // the main toolbar's state as last set
  std::vector<uint32_t> paletteEntries;              // the palette's entries as last set
  // (end of commands)

  // ---- camera paths and movie recording (View3DCameraPath.cpp) ----------------------------------
  // The recorder's requests (CameraPathRequest) and the material dialog's (OnMaterialMessage);
  // other messages go to the 3D page.
  bool OnMessageAnswer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &answer) override;
  // A request of the camera-path recorder: codes 1 to 10 of CameraPathPlay.h.
  bool OnCameraPathRequest(int32_t code, intptr_t argument);
  // The camera of a path shown at once, quickly or with more passes, in the page's style.
  void ShowPathCamera(const cVIEW_PARAM3D &record, bool quality);
  // The page's plain picture summed over four jittered passes (the view's pixel size), the
  // progress of each pass in the main window's title; the camera is left as it was.
  void RenderFourJitteredPasses(int width, int height);
  // Opens the recorder window or closes it; always true.
  bool ToggleAnimationDialog();
  bool RecorderOpen() const;
  // "Mode &Animation" (40132) and "&Capturer Séquence Animation" (40133).
  static bool IsCameraPathCommand3D(int id);
  bool RunCameraPathCommand3D(int id);
  // The recorder told its page is gone (the view's window is destroyed).
  void ReleaseRecorder();
  std::shared_ptr<cDlgRecAnimation> recorder; // made at the first 40132
  // (end of movie)

  // ---- fields -----------------------------------------------------------------------------------
  float cursor[3] = {0, 0, 0};
  int32_t cursorPixel[2] = {0, 0}; // where the cursor mark blinks (window pixels, y from the top)
  cSelectionBox3D selectionBox;
  cMatrix3D transform;             // the transform being applied to the moving selection
  cConstruct3D points;
  bool moving = false;
  uint32_t ghostList = 0;          // display list of the moving selection; 0 none
  int renderAtPaint = 0;           // paints still to render first after a new size
  bool warmAsked = false;          // the warm-up timer started (at the first paint)
  bool warmed = false;             // the warm-up drew

  // Process-wide state of every 3D view (user-interface thread only).
  static int32_t ShowInformation;  // "SHOW_INFORMATION": non-zero the text, bit 0 the guides
  static bool ShowFilter;          // "3D_SHOWFILTER": the filtered lists drawn as a ghost
  static bool PaintingSuppressed;  // a long operation draws: a paint only swaps

private:
  // The element the last AddAtom of an update batch left as the only selected one of the main
  // list, with its selection number and the selection counter after it: while the element still
  // lives at the head's next place, keeps that number and no element was selected since, the
  // next AddAtom unselects it alone instead of walking the list. Cleared by every other request,
  // message and command that reaches the page.
  struct cLastAdded {
    cAtomHandle handle;
    int32_t selection = 0;
    int32_t counter = 0;
  } lastAdded;

  // A point of the selection box (or of the frame) to world coordinates.
  void FrameToWorld(float p[3]) const;
  void DrawSelected(uint32_t flags);
  void DeleteGhostList();
};

// Installs the 3D view as the maker of 3D pages (page kind 3).
void InstallView3DFactory();

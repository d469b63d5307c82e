// The interactive 3D view: the 3D page that documents store. It draws in two layers: the scene
// picture, rendered by the 3D page into the back buffer and kept there, and on every paint the
// overlay over a restored copy of it: the highlighted selection (hidden parts dotted), the
// construction points, the axis guides or the plan grid, the information text, the moving
// selection's ghost and the cursor mark. Input and commands are added by the view's editing code.
#pragma once

#include "cConstruct.h"
#include "cGraphPage3D.h"
#include "cMatrix3D.h"
#include "View3DMenuRules.h"
#include "ViewColourDialogs.h"
#include "View3DInput.h"
#include "View3DTransformMath.h"
#include "cUndo.h"

#include "DialogInput.h"

#include <array>
#include <cstdint>
#include <functional>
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
  bool IsEditView() override { return true; }

  // The full render: the page's picture, the filter ghost, the plan inset; kept as the back buffer.
  void Render() override;
  // The overlay paint over the kept picture; never renders the scene.
  void OnPaint(HDC device) override;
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
  // The snap offset of a placement move (none until placement snapping exists).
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

  // New elements: linked at the head of the main list and selected, the points removed.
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
  int32_t CommandSelectionKind() { return SelectionKind(); }
  bool CommandUndoAvailable() { return undo.Count() > 0; }

  std::unique_ptr<cViewColourDialog> materialDialog; // made hidden at the first 40026
  std::vector<cToolbarButton3D> toolbarButtons;      // the main toolbar's state as last set
  std::vector<uint32_t> paletteEntries;              // the palette's entries as last set
  // (end of commands)

  // ---- movie recording --------------------------------------------------------------------------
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

  // Process-wide state of every 3D view (user-interface thread only).
  static int32_t ShowInformation;  // "SHOW_INFORMATION": non-zero the text, bit 0 the guides
  static bool ShowFilter;          // "3D_SHOWFILTER": the filtered lists drawn as a ghost
  static bool PaintingSuppressed;  // a long operation draws: a paint only swaps

private:
  // A point of the selection box (or of the frame) to world coordinates.
  void FrameToWorld(float p[3]) const;
  void DrawSelected(uint32_t flags);
  void DeleteGhostList();
};

// Installs the 3D view as the maker of 3D pages (page kind 3).
void InstallView3DFactory();

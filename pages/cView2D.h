// The interactive 2D page: the sheet on which the user places construction points (snapped to the
// elements' points by a right click), selects, moves and transforms 2D elements with undo, reads
// coordinates on the status line and runs the 2D commands. It is a 2D page (cGraphPage2D) that
// adds the construction points, the selection box with its grips, the working matrix of the
// transforms, the undo list, the zoom history and its commands.
#pragma once

#include "AtomHandles.h"
#include "View2DGeometry.h"
#include "View2DMenuRules.h"
#include "View2DServices.h"
#include "cConstruct.h"
#include "cGraphPage2D.h"
#include "cUndo.h"
#include "ViewColourDialogs.h"

#include "DialogInput.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Sets the rotate-with-transform flag for a scope and sets it back to true at its end, on every
// path out of it.
class RestoreRotateFlag {
public:
  explicit RestoreRotateFlag(bool value) { RotateWithTransform = value; }
  ~RestoreRotateFlag() { RotateWithTransform = true; }
  RestoreRotateFlag(const RestoreRotateFlag &) = delete;
  RestoreRotateFlag &operator=(const RestoreRotateFlag &) = delete;
};

// Where the 2D view writes its status texts (controls 1363 to 1370); the program installs the main
// window's status bar. Nothing is shown without one.
using View2DStatusSink = std::function<void(int controlId, const std::string &text)>;
View2DStatusSink SetView2DStatusSink(View2DStatusSink sink);

// Process-wide state of the 2D views (user-interface thread only).
// "SHOW_RELCOORD": the status line shows offsets from the last point (the program reads and
// writes the setting).
extern bool ShowRelativeCoordinates;

class cView2D : public cGraphPage2D {
public:
  cView2D();
  explicit cView2D(cPageSetupDlg::NoDefault);
  ~cView2D() override;

  const char *GetClassName() override { return "cView2D"; }
  bool IsEditView() override { return true; }
  bool OnCreate(CREATESTRUCT *create) override;
  bool ReadPage(cVirtualArc &archive) override;
  LRESULT OnPageRequest(int code, cPageRequest *request) override;
  bool OnCommand(int id, int code, HWND control) override;
  // OnCommand less the undo cut of CommandCutsUndo.
  bool OnCommandRun(int id, int code, HWND control);
  void UpdateStatus(bool refreshToolbar) override;
  void UpdateMenuState(HMENU menu, int popupIndex) override;
  void UpdateToolbarState() override;
  bool ZoomStep() override;
  // New elements: appended to the main list and selected alone, the points removed. Within an
  // update batch (PageUpdateBatch.h) the selection box, the picture and the status follow once,
  // when the batch ends (kElementsAddedMessage).
  bool AddAtom(cAtom *element) override;
  // Posted to the view by the end of an update batch in which it gained elements.
  static constexpr UINT kElementsAddedMessage = WM_USER + 104;
  // The view's toolbars as "TOOLBAREX_2D" names them, the main menu's popups 5 and 6 (menus 138
  // and 149), the status line.
  void OnActivatePage() override;

  // ---- graphic-page operations -----------------------------------------------------------------
  void Render() override;
  void OnPaint(HDC device) override;
  bool PaintRendersAfterSize() const override { return true; } // every paint renders
  // What the paint draws over the kept picture: the highlighted selection, the selection box with
  // its grips, the construction points, the cursor mark and a grip drag's rubber rectangle.
  void DrawOverlay();
  void DrawSelectionBox2D();
  bool OnRButtonDown(uint32_t keys, int x, int y) override;
  bool OnRButtonUp(uint32_t keys, int x, int y) override;
  void OnRightDrag(int x, int y) override;
  void BeginGripDrag() override;
  void GripDragMove() override;
  void EndGripDrag() override;
  void ZoomToRect(const RECT &rect) override;
  void ZoomExtents() override;
  int32_t HitTestGrip(int x, int y) override;
  void ComputeSelectionBox() override;
  void EnumSelectedPoints() override;
  bool OnViewKey(int key) override;
  bool OnViewAltKey(int key) override;
  bool MoveCursorKey(int key) override;
  bool NudgeSelection(int key) override;
  bool RotateSelectionKey(int key) override;
  bool ScaleSelectionKey(int key) override;
  bool OnEditKey(int key) override;
  void GetCursor(cCursorRecord &cursor) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The colour dialog's requests (WM_USER+102), answered with ColourRequest's value.
  bool OnMessageAnswer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &answer) override;
  bool OnDestroy() override;
  bool HasInputPoints(int32_t flags) override { return points.count > 0 || (flags & 0x100); }
  const double *GetPlacementMatrix() override;
  // A library element: scaled from its "INFO" "Scaled" page scale to this page's, turned to the
  // frame, moved to the last construction point (or the cursor) and added.
  void PlaceAtom(cAtom *element, int32_t mode) override;
  void MoveSelectionTo(const cCursorRecord &reference) override;

  // ---- own operations ----------------------------------------------------------------------------
  // Takes back the newest undo record (construction points, removed elements or a transform).
  void Undo();
  // With points: records all of them for undo, then removes the last one, or all.
  void PopPoints(bool all);
  // The element factory's element of `typeId` from the points, coloured, turned to the frame and
  // added; null (with a beep) when none is made.
  cAtom *CreateElementFromPoints2D(int32_t typeId, int32_t kind, const cView2DCreationInput &input = {});
  void PushZoomHistory2D();
  void ZoomBack2D();
  void ClearZoomHistory2D();
  // The cursor-key step of `key` applied to `point`; true when the point changed.
  bool CursorKeyStep2D(int key, double step, cView2DPoint &point);

  // ---- transforms and selection edits --------------------------------------------------------------
  // Applies the working matrix to the selection with undo, the rotate flag as given while it runs.
  void ApplyTransform(const cViewTransform2D &transform, bool consumePoints);
  void ApplyTransformToSelection2D();
  void TranslateSelectionDialog();
  void RotateSelectionDialog();
  void ScaleSelectionDialog();
  void MirrorSelectionDialog();
  void ResizeSelectionDialog();
  void MirrorSelectionLeftRight();
  void InvertWorkingMatrix();
  void RepeatWorkingMatrix();
  bool SelectionToListHead();
  bool SelectionToListTail();
  void DeleteSelection2D();
  void DuplicateSelection2D();
  void CutPolygon2D();
  void MoveVertices();
  void DefineLocalFrame2D();
  void ParallelCircuit();
  // The font size of the selected texts, tables, labels and dimensions; an error box without any.
  void TextSizeDialog();
  // Request 2, 4, 6, 8, 10 of the colour dialog on the selected elements (groups entered): line
  // colour, fill colour, line style, fill style, line width. True when a selected element was found.
  bool ApplyStyleToSelection2D(cAtomList &list, int request, const void *value);
  // The colour dialog's requests (WM_USER+102: wParam the request, lParam a pointer, or for 6, 8
  // and 10 the style or width itself): 1 done or found, 0 refused, nothing selected or no value.
  LRESULT ColourRequest(int request, void *value);

  // ---- state ------------------------------------------------------------------------------------------
  cConstruct2D points;
  cUndo undo;
  cZoomHistory2D zoomHistory;
  cSelectionBox2D selectionBox, savedBox;
  bool selectionDrag = false;
  cView2DPoint dragStart;
  cMatrix2D working;
  bool constrainedAttraction = false;
  // Filtered elements are drawn faded and snapped to: one switch for every 2D view of the run.
  static bool filterDisplay;
  bool colorDialogOpen = false;
  // The colour dialog beside the view: made hidden once the event loop runs after the view's
  // creation (the first picture of a new view does not wait for it) or by command 40026 when
  // that comes first, toggled by 40026, gone with the view; null when no dialog maker is installed.
  std::unique_ptr<cViewColourDialog> colourDialog;
  void MakeColourDialog();
  float cursor[2] = {0, 0};
  uint32_t lastRightRelease = 0;
  bool rightReleased = false; // a release was accepted before
  cGripRect gripRect;
  bool gripDragging = false;
  std::array<std::string, 8> statusTexts; // the status line as last written
  std::vector<std::pair<int, cMenuItemState>> toolbarStates; // the page toolbar's buttons as last set

  // The generated input dialogs of the transforms (title, format, targets); tests answer them.
  std::function<bool(HWND, const char *title, const char *format, const std::vector<DialogTarget> &)> ask;
  std::function<void()> beep;
  // The single-value input box (title and label, the value in and out); tests answer it.
  std::function<bool(HWND, const std::string &title, double &value)> askNumber;
  // The largest texture side of the view's OpenGL context (a picture at least this wide or high
  // gets the size warning); tests answer it.
  std::function<int()> maxTextureSize;
  // Ticks of the main window's timer since the view was made (the renderer poll runs every sixth).
  int ticks = 0;

  // The settings of the first 2D view of a run have been read.
  static bool settingsRead;

  // A frame element waiting for the picture of the outside renderer, which the command that
  // started the renderer sets: the element, whether the renderer still runs, whether its picture
  // may be taken and where it lies. Every sixth blink tick the view asks; once the renderer has
  // ended the wait is cleared and, when the element is still a 3D-frame element of the main or
  // filtered list and the picture is ready, it is read from the picture file ("rndr.jpg" in the
  // user's data folder when none is given); a picture that is not ready is traced and the frame
  // keeps its own.
  struct cRendererWait {
    cAtom *element = nullptr;
    std::function<bool()> running;
    std::function<bool()> ready; // none: ready once the renderer has ended
    std::string picture;
  };
  static cRendererWait RendererWait;
  void PollRenderer();
  // Remembered dialog values for the run.
  static float rememberedAngle;
  static bool rememberedDegrees;
  static float rememberedFactor;
  static float rememberedFactorX, rememberedFactorY;
  static bool rememberedMirrorX, rememberedMirrorY;
  // The label dialog's last text and marker flags (0x10 frame, 0x4 circle end), for the run.
  static std::string lastLabelText;
  static int32_t lastLabelFlags;

private:
  // The element the last AddAtom of an update batch left as the only selected one of the main
  // list, with its selection number and the selection counter after it: while it is still the
  // element before the list's tail, keeps that number and nothing was selected since, the next
  // AddAtom unselects it alone instead of walking the list. Cleared by every other request,
  // message and command that reaches the view.
  struct cLastAdded {
    cAtomHandle handle;
    int32_t selection = 0;
    int32_t counter = 0;
  } lastAdded;
  // What a batch's additions put off: the selection box, the picture and the status.
  void ShowAddedElements();
  // The main toolbar while this view is the page on show; null otherwise or without one.
  cMyToolBar *MainToolbar() const;
  // Button 40076 (back to the previous zoom) enabled while the zoom history holds entries.
  void ShowZoomBackButton();

  void Init();
  cFrame2D Frame() const;
  cView2DPoint Cursor() const { return {cursor[0], cursor[1]}; }
  cView2DPoint SheetCentre() const;
  std::vector<cVertex2D> PointList() const;
  cAtom *FirstSelected();
  int SelectedCount();
  void DeselectAll();
  void AppendPoint(uint16_t flags, cView2DPoint p);
  void PlacePointAt(uint32_t keys, int x, int y);
  // Page Up and Page Down move the selection to the head or the tail of the main list; false for
  // other keys.
  bool ReorderKey(int key);
  void EmitPickPoints2D(cAtomList &list, bool onlySelected, bool constrained);
  void AfterEdit(bool refreshToolbar);
  cView2DMenuInputs MenuInputs();
  bool RunCreation(int id);
  bool RunViewCommand(int id);
  bool RunAbsentCommand(int id);

  // ---- the commands of dialogs and renderings (View2DDialogCommands.cpp) ----------------------------
  bool RunDialogCommand(int id);
  cAtom *CreateElementFrom(cConstruct2D &set, int32_t typeId, int32_t kind, const cView2DCreationInput &input);
  // The points, or with none a copy holding the cursor as its one point: the creations of pictures
  // and renderings start at the cursor without making it a construction point.
  cConstruct2D PointsOrCursor() const;
  cView2DPoint FirstPointOrCursor() const;
  void NewText2D();
  void NewLabel2D();
  void NewImage2D();
  void NewRenderFrame2D();
  void NewSymbolOfPage3D();
  void NewSelectionLines2D();
  void MoveCursorRelative2D(bool yField);
  void PolarMove2D();
  void GoToPosition2D();
  void GotoIntersection2D();
  void PointsInfo2D();
  void EditConstructionPoints2D();
  std::vector<cVertex3D> PointRecords3D() const;
  // Runs a dialog over the cursor (x, y, 0); when it answers true the cursor takes its x and y,
  // and the mark and the status line follow.
  void MoveCursorThrough(const std::function<bool(float at[3])> &dialog);
};

// Installs the page factory of the 2D kind with the 2D view (edit pages).
void InstallView2DFactory();

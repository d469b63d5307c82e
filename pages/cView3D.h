// The interactive 3D view: the 3D page that documents store. It draws in two layers: the scene
// picture, rendered by the 3D page into the back buffer and kept there, and on every paint the
// overlay over a restored copy of it: the highlighted selection (hidden parts dotted), the
// construction points, the axis guides or the plan grid, the information text, the moving
// selection's ghost and the cursor mark. Input and commands are added by the view's editing code.
#pragma once

#include "cConstruct.h"
#include "cGraphPage3D.h"
#include "cMatrix3D.h"

#include <cstdint>

// The selection box: min x, y, z, max x, y, z, in the reference frame when it is active.
struct cSelectionBox3D {
  float box[6] = {0, 0, 0, 0, 0, 0};
  bool empty = true;
};

// The plan grid's line spacing and half count for a view whose viewport centre lies `diagonal`
// world units from its top-right corner at depth 0: s = 10^ceil(log10(D) - 1.75), k = trunc(D/s)+1.
void PlanGridSpacing(double diagonal, double &spacing, int &halfCount);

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
  // (end of input)

  // ---- selection, moves, transforms and undo ----------------------------------------------------
  // (end of selection)

  // ---- commands, menu and toolbar state ---------------------------------------------------------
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

// The edit dialogs of the 3D elements: tube, grid and spline on plain values (their elements run
// them from Edit), the curve resolution and texture dialogs of polylines and polygons, the
// dimension form, the rectangle and regular-polygon dialogs of polygon creation, and the page
// links of a 3D page. InstallElementEditDialogs puts them behind the elements' dialog seam.
#pragma once

#include "PointElementServices.h"
#include "SceneLink.h"
#include "cMatrix3D.h"
#include "cVertex.h"

#include "WinMessages.h"

using mdlt::win::HWND;

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class cAtom;
class cAtomList;

// ---- tube ----------------------------------------------------------------------------------------

// Tube flags as the dialog rebuilds them (other bits are cleared on OK).
inline constexpr int32_t kTubeJoinMask = 0xF, kTubeJoinNone = 1, kTubeJoinMitre = 2, kTubeJoinChamfer = 3,
                         kTubeJoinRound = 4, kTubeCaps = 0x10, kTubeSmoothNone = 0x100, kTubeSmoothJoints = 0x200,
                         kTubeSmoothAll = 0x400, kTubeCloseSection = 0x1000, kTubeSectionShift = 16,
                         kTubeSectionMask = 0xF0000, kTubeClosedPath = 0x100000;

// "Tube" over `owner` (null: the main window). On OK `diameter` and `flags` take the dialog's values
// and the answer is true; an untouched diameter field keeps the exact value given.
bool RunTubeDialog(HWND owner, float &diameter, int32_t &flags);

// ---- grid ----------------------------------------------------------------------------------------

inline constexpr int32_t kGridFaceLastColumn = 0x40, kGridFaceFirstColumn = 0x80;

// "Maille": the two face flags of `flags` and the isolate choice; true on OK (flags updated).
bool RunGridDialog(HWND owner, int32_t &flags, bool &isolate);

// What isolating the visible faces needs of a grid and of the list that holds it.
class cGridFaces {
public:
  virtual ~cGridFaces() = default;
  virtual int32_t Flags() = 0;
  virtual void SetFlags(int32_t flags) = 0;
  // A new polygon along the first or the last column; null when the grid has fewer than 3 rows.
  virtual cAtom *FacePolygon(bool lastColumn) = 0;
  // Links `polygon` right after the grid in its list and selects it.
  virtual void InsertAfterGrid(cAtom *polygon) = 0;
};
// Turns the shown faces into polygons of their own: the first column's face (0x80) first, then
// the last column's (0x40), each inserted right after the grid, so the list reads grid, top
// face, bottom face. Each face flag is cleared whether or not a polygon came of it.
void IsolateGridFaces(cGridFaces &grid);

// ---- spline --------------------------------------------------------------------------------------

// "Spline" on a mode (0 open, 1 closed, 2 periodic); the new mode on OK.
std::optional<int> RunSplineDialog(HWND owner, int mode);

// ---- rectangle and regular polygon -----------------------------------------------------------------

// What the rectangle and regular-polygon dialogs remember for the program's run (zero at start).
struct cPolygonDialogMemory {
  int orientationId = 0; // the last orientation radio, shared by both dialogs
  float width = 0, height = 0;
  float radius = 0;
  int sides = 0;
};
cPolygonDialogMemory &PolygonDialogMemory();

inline constexpr int kIdFrontal = 1201, kIdLateral = 1202, kIdRectHorizontal = 1203, kIdPolygonHorizontal = 1204;

// "Rectangle": four corners from `first` and, in two-point mode, `second` (both in the frame of
// `placement`, which takes the corners back to the world when given). nullopt on Cancel.
std::optional<std::vector<cVertex3D>> RunRectangleDialog(HWND owner, const cVertex3D &first, const cVertex3D *second,
                                                         const cMatrix3D *placement);
// "Polygone Régulier": the corners around `centre`, the radius field showing `defaultRadius` when
// given (else the last radius). nullopt on Cancel.
std::optional<std::vector<cVertex3D>> RunRegularPolygonDialog(HWND owner, const cVertex3D &centre,
                                                              const cMatrix3D &placement,
                                                              std::optional<float> defaultRadius);
// The corners of a regular polygon: orientation by radio id (1201 frontal, 1202 lateral, 1204
// horizontal), then `placement`.
std::vector<cVertex3D> RegularPolygonCorners(const cVertex3D &centre, const cMatrix3D &placement, int orientationId,
                                             float radius, int sides);
// The corners of a rectangle from two points of its frame by radio id (1201, 1202, 1203).
std::vector<cVertex3D> RectangleCornersOf(const cVertex3D &p1, const cVertex3D &p2, int orientationId);

// ---- page links ----------------------------------------------------------------------------------

// A tab of the main window as the page-link dialog sees it.
struct cPageTab {
  std::string name;
  bool is3D = false;
};
// "Inclure Page 3D" for the page named `activePage`, whose auxiliary list is `auxList`: checked
// pages get one link view each (bound through `findScene`), unchecked ones lose theirs, and link
// views of missing, non-3D or own pages go. True after OK.
bool RunLinkViewDialog(HWND owner, cAtomList &auxList, const std::string &activePage, const std::vector<cPageTab> &tabs,
                       const std::function<cSceneHandle(const char *name)> &findScene);

// ---- the seam of the point elements ----------------------------------------------------------------

// The dialogs behind cPointElementDialogs (the prism's is "Prisme" of PrismDialogs.h).
class cElementEditDialogs : public cPointElementDialogs {
public:
  std::optional<int> EditCurveResolution(int resolution, void *parentWindow) override;
  int32_t EditPolygon(cAtomPolyg3D &polygon, void *parentWindow) override;
  std::optional<cDimensionForm> EditDimension(const cDimensionForm &current, void *parentWindow) override;
  int32_t EditPrism(cAtomPrism3D &prism, cVertex3D *bezierVertex, void *parentWindow) override;
  void PointBezierVertexNote(void *parentWindow) override;
  std::optional<std::vector<cVertex3D>> RectangleCorners(const cVertex3D &first, const cVertex3D *second,
                                                         const cMatrix3D *placement, void *parentWindow) override;
  std::optional<std::vector<cVertex3D>> RegularPolygon(const cVertex3D &centre, const cMatrix3D &placement,
                                                       std::optional<float> defaultRadius,
                                                       void *parentWindow) override;
};

// Installs one process-wide cElementEditDialogs into the point elements' seam.
void InstallElementEditDialogs();

// Texture rotation of a polygon's first contour: every vertex of the first contour moves one place
// towards the start and the old first goes to its end; the 0x4000 bit of the first position stays.
void RotateFirstContour(std::vector<cVertex3D> &vertices);

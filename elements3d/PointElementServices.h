// What the point-based 3D elements need from folders above or beside them: the planar polygon
// cutter, their edit dialogs, the runner of named script calls and the 3D dimension defaults.
// Each seam is installed by its owner; without one the elements do the documented fallback.
#pragma once

#include "cVertex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class cAtom;
class cAtomLine3D;
class cAtomPolyg3D;
class cAtomPrism3D;
class cConstruct3D;
class cScriptCall;
struct cMatrix3D;
struct lua_State;

// ---- planar polygon cutter --------------------------------------------------------------------

// Clips one planar polygon by another of the same plane. Both lists are cVertex3D records whose
// contours are split at records flagged 0x4000 (not the first). op: 1 intersection, 2 exclusive
// or, 3 union, any other value difference (subject minus other). The result contours are
// appended to `out` in 3D, the first record of every contour after the first flagged 0x4000,
// ids 0. False (out untouched) when the subject gives no usable plane or the other list has 2
// points or fewer.
class cPolygonCutter {
public:
  virtual ~cPolygonCutter() = default;
  virtual bool Cut(const cVertex3D *subject, int subjectCount, const cVertex3D *other, int otherCount, int op,
                   std::vector<cVertex3D> &out) = 0;
};
// Installs the cutter and answers the one it replaces; without one every clip fails (the
// polygons stay as they are).
cPolygonCutter *SetPolygonCutter(cPolygonCutter *cutter);
cPolygonCutter *PolygonCutter();

// ---- edit dialogs -----------------------------------------------------------------------------

// What the "Cotation" form edits of a dimension.
struct cDimensionForm {
  uint32_t decimals = 2;       // "&Décimales"
  std::string unit;            // "&Unités affichées"
  float size = 6.0f;           // "&Taille Textes"
  bool noDecimalPoint = false; // "&Pas de point décimal"
  bool facingViewer = false;   // "&Nombres face observateur"
};

// The dialogs of the point elements, run modally over `parentWindow`.
class cPointElementDialogs {
public:
  virtual ~cPointElementDialogs() = default;
  // "Paramètres de la Courbe": the span resolution of a curved or Bezier-start vertex (the
  // vertex's low flag byte, 0 to 64); nullopt on Cancel.
  virtual std::optional<int> EditCurveResolution(int resolution, void *parentWindow) = 0;
  // "Polygone" ("&Rotation Texture", "Texture &Proportionelle") on the polygon's material:
  // 1 after OK, 0 after Cancel.
  virtual int32_t EditPolygon(cAtomPolyg3D &polygon, void *parentWindow) = 0;
  // "Cotation" given the dimension's current values; nullopt on Cancel.
  virtual std::optional<cDimensionForm> EditDimension(const cDimensionForm &current, void *parentWindow) = 0;
  // The prism dialog. With `bezierVertex` (the base vertex under the one construction point) the
  // dialog also edits that record's low flag byte. 1 after OK, 0 after Cancel.
  virtual int32_t EditPrism(cAtomPrism3D &prism, cVertex3D *bezierVertex, void *parentWindow) = 0;
  // The note "Pointer un sommet Bézier pour définir la résolution de la courbe correspondante."
  // (string 40062).
  virtual void PointBezierVertexNote(void *parentWindow) = 0;
  // "Rectangle": the four corners of an axis-parallel rectangle from the first point and, in
  // two-point mode, the second; `placement` (or null) is the active placement. nullopt on Cancel.
  virtual std::optional<std::vector<cVertex3D>> RectangleCorners(const cVertex3D &first, const cVertex3D *second,
                                                                 const cMatrix3D *placement, void *parentWindow) = 0;
  // "Polygone Régulier": the corners (3 to 255) of a regular polygon around `centre` with the
  // default radius when one is given. nullopt on Cancel.
  virtual std::optional<std::vector<cVertex3D>> RegularPolygon(const cVertex3D &centre, const cMatrix3D &placement,
                                                               std::optional<float> defaultRadius,
                                                               void *parentWindow) = 0;
};
// Installs the dialogs and answers the ones they replace; without them Edit changes nothing and
// the dialog kinds of polygon creation give no element.
cPointElementDialogs *SetPointElementDialogs(cPointElementDialogs *dialogs);
cPointElementDialogs *PointElementDialogs();

// ---- named script calls -----------------------------------------------------------------------

// A named element call ("call" with the name first): the script folder builds its call object over
// the state, runs `body` with it and raises the error the body recorded after it returned. The
// body reads the call's arguments from position 3 on (1 the element, 2 the name) and answers the
// count of results it pushed (or cScriptCall::kScriptError).
using NamedCallBody = int (*)(cAtom &self, cScriptCall &call);
using NamedCallRunner = int (*)(lua_State *state, cAtom &self, NamedCallBody body);
NamedCallRunner SetNamedCallRunner(NamedCallRunner runner);
NamedCallRunner NamedCallRunnerHook();

// ---- 3D dimension defaults --------------------------------------------------------------------

// The values a new dimension takes. Bit 0 of the flags is never set here.
struct cDimensionDefaults {
  int32_t flags = 0;
  float size = 6.0f;
  std::string unit; // at most 31 characters; not stored between sessions
};
cDimensionDefaults &DimensionDefaults();
// "DIM3D_FLAGS" (4-byte int) and "DIM3D_SIZE" (8-byte double) from the settings key, read when the
// first 3D view is made; values missing there keep their defaults. Bit 0 read is cleared.
void LoadDimensionDefaults();
// The same values written back when the last 3D view goes.
void SaveDimensionDefaults();

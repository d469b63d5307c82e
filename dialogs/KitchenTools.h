// The kitchen tools of the 3D views: the linear elements swept along the construction points
// (worktops, plinths, cornices, pelmet, ceiling joint, tube, mitre strip), the fillers, the
// exportable mark, their help page, and the cabinet body made from one or two points.
#pragma once

#include "Vectors.h"
#include "cVertex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class cAtom;
class cAtomCorpus3D;
class cAtomList;
class cView3D;

// ---- the geometry (no view, no dialog) -------------------------------------------------------------

// One point of the horizontal outline: its x and z and the construction point's flags.
struct OutlineVertex {
  float x = 0, z = 0;
  uint16_t flags = 0;
  uint16_t unused = 0;
};

struct ProfilePoint {
  float u = 0, v = 0; // across the outline, height above the points' altitude
  friend bool operator==(const ProfilePoint &, const ProfilePoint &) = default;
};

// The items greyed for n construction points (bit 16: Exportable, unless exactly one element is
// selected).
uint32_t LinearGrayMask(int pointCount, bool oneSelected);

// The unit factor: 1 when the units setting is below 2, else 10.
float KitchenUnitFactor(int units);

// The cross-section of a code. E, P, F are the values after the parameter dialog (see
// KitchenParams), d the altitude of the points, c the unit factor.
std::vector<ProfilePoint> LinearProfile(int code, float E, float P, float F, float d, float c);

// Rows of the outline offset by each profile point: for each (u, v), every outline vertex moved
// across its edges by u (mitred joins; an edge starting at a point flagged 0x4000 stays on the
// outline), at height altitude + v, appended in outline order. Answers the outline point count.
int OffsetOutlineRows(const std::vector<OutlineVertex> &outline, const std::vector<ProfilePoint> &profile, bool open,
                      float altitude, std::vector<cVertex3D> &out);

// The grid vertices: outline point by outline point, its profile points; the first vertex of each
// group but the first flagged 0x4000, the first of each group with id 3 for an outline point
// flagged 0x4000, else 1.
std::vector<cVertex3D> LinearGridVertices(const std::vector<cVertex3D> &rows, int profileCount, int outlineCount,
                                          const std::vector<OutlineVertex> &outline);

// The element of a code from its outline (taken from the construction points), closed or open:
// a grid (closed: flag 0x10), for the worktops a group of the top polygon and the grid. Null when
// no grid results. Named, marked and classed as the tool does.
cAtom *BuildLinearFromOutline(int code, std::vector<OutlineVertex> outline, float altitude, float E, float P, float F,
                              float c, const std::string &reference);

// The outline of construction points: Bezier spans (0x2000) and curves (0x1000) expanded.
std::vector<OutlineVertex> OutlineOfPoints(const std::vector<cVertex3D> &points);

// A wall in plan: the middle line of one walls segment, world x and z.
struct cPlanSegment {
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};
// The room side of an open outline from the walls in plan: +1 when the walls lie on the right of
// travel (the room on the profiles' positive side, where u > 0), -1 when they lie on the left, 0
// when no wall faces the outline. Each edge looks both ways from its middle; the nearer wall tells
// its side, weighted by the edge's length.
int RoomSideFromWalls(const std::vector<OutlineVertex> &outline, const std::vector<cPlanSegment> &walls);
// The outline walked the other way, each edge keeping its 0x4000 mark (a mark sits on an edge's
// first point); a closing point repeating the first stays last, and makes the walk closed as
// `closed` does (the edge from the last point back to the first).
void ReverseLinearOutline(std::vector<OutlineVertex> &outline, bool closed);
// Whether the element of `code` over the outline is closed (a worktop always, else a last point
// repeating the first).
bool LinearOutlineClosed(int code, const std::vector<OutlineVertex> &outline);
// Turns the outline so that the profiles' positive side is the room side, whatever the order of
// the clicks: a closed outline outward (the worktop's overhang), an open one away from the walls;
// an open one without walls asks `askSide` with the directions of the first edge's two sides
// (answers 1 the first, 2 the second, 0 cancel). False when cancelled or asked without an asker.
bool OrientLinearOutline(int code, std::vector<OutlineVertex> &outline, const std::vector<cPlanSegment> &walls,
                         const std::function<int(const std::string &, const std::string &)> &askSide);

// True when points 1 .. n-1 (all for n = 0) lie within 0.01 of point 0's height.
bool CheckSameAltitude(const std::vector<cVertex3D> &points, int n);
// The height most points share (buckets within 0.001 of their first value; first on a tie).
float DominantAltitude(const std::vector<cVertex3D> &points);

// A filler from 2 points (a vertical rectangle) or 5 points (an angle profile swept up); the
// construction points become what the filler was made of. Null for degenerate input.
cAtom *BuildFillerFromPoints(std::vector<cVertex3D> &points);

// Library=*user* in section "0" of the element's text.
void MarkUserLibrary(cAtom &element);
// The name cut to 30 characters (whole UTF-8 characters), accents upper-cased too; empty clears.
void NameKitchenElement(cAtom &element, std::string_view reference);

// The menu icons of the linear tool, registered into the menu icon table.
void RegisterLinearMenuIcons();

// ---- the tool INI and its dialogs ------------------------------------------------------------------

// The tool INI file: "MDLT-5.INI" of the program folder, section "KITCKEN".
std::string KitchenIniFile();

// The parameter form of a code; the reference and p, q, r as the family uses them. False on
// cancel or for a family without parameters. `ceilingHeight` is the joint's p.
bool KitchenParams(int code, std::string &reference, float &p, float &q, float &r, float ceilingHeight, float c);

// ---- the view commands --------------------------------------------------------------------------------

// The keyed message of the "RUNIC" section (the built-in text when missing), in the error box.
void KitchenMessage(const char *key, const char *builtin);

// Mode 0 the linear tool, mode 2 a cabinet body, on the active 3D view ("need-3d" otherwise).
void KitchenToolCommand(int mode);
void KitchenToolOnView(cView3D &view, int mode);
void LinearTool(cView3D &view);
void RunLinearEntry(cView3D &view, int result);
void NewCabinetBody(cView3D &view);

// The greatest height of the wall elements of a list; `fallback` without walls.
float CeilingHeight(cAtomList &list, float fallback);

// Installs the tool into the 3D views (command 40263) and the body's parameter dialog.
void InstallKitchenTools();

// The walls element WALLS3D: a wall line in the element's horizontal plane raised to a common
// height with a common thickness, with openings (doors, windows) cut into single segments, each
// optionally dressed with an element drawn scaled into it.
#pragma once

#include "cAtom3D.h"
#include "cMatrix3D.h"
#include "cVertex.h"

#include <cstdint>
#include <memory>
#include <vector>

class cConstruct3D;
class cWallsDrawCache;

// Vertex flag of the wall line: the segment starting at this vertex has no wall.
inline constexpr uint16_t kWallGap = 0x8000;

// One opening of a segment. Position runs along the segment from its start vertex; sill and
// height are measured up from the wall's base.
struct WallOpening {
  static constexpr int32_t kCentred = 0x1;  // the dressing sits in the middle of the thickness
  static constexpr int32_t kMirrored = 0x2; // the dressing is flipped along the segment

  int32_t segment = 0;
  int32_t flags = 0;
  float position = 0, sill = 0, width = 0, height = 0;
  std::unique_ptr<cAtom> dressing; // owned; may be none

  WallOpening() = default;
  WallOpening(WallOpening &&) = default;
  WallOpening &operator=(WallOpening &&) = default;
  // The values and a clone of the dressing.
  WallOpening Copy() const;
};

// The plan hatch shared by every walls element: bytes 0-2 red, green, blue; bits 0-2 of byte 3
// the stipple pattern. Read again from the setting "walls_hash" by every constructor.
extern uint32_t WallsHatch;
inline constexpr uint32_t kDefaultWallsHatch = 200u | (200u << 8) | (200u << 16) | (3u << 24);

class cAtomWalls3D : public cAtom3D {
public:
  static constexpr int32_t kClosed = 0x1;      // a last segment runs back to vertex 0
  static constexpr int32_t kOneMaterial = 0x2; // the reveals keep the main material
  static constexpr int32_t kRecordVersion = 502;
  static constexpr size_t kMaxOpenings = 1000;
  static constexpr uint32_t kDrawPlan = 0x10; // Draw flag of the plan drawing
  // With kDrawPlan: only the hatched section and the openings' marks, no dressing (the plan view
  // paints them in colour after its depth pass).
  static constexpr uint32_t kDrawPlanSections = 0x20;

  // Defaults (height 250, thickness 25, flags 2) and the hatch read from the settings.
  cAtomWalls3D();
  ~cAtomWalls3D() override;

  // Walls over the construction points (x, z of each), standing at the first point's height.
  // Null for fewer than two points, points more than 0.1 apart in height, or two equal
  // consecutive points. From four points on, a last point on the first (within 0.01) is dropped and
  // the outline closed.
  static cAtomWalls3D *CreateFromPoints(int32_t count, const cVertex3D *points);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_WALLS3D; }
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  // roty follows while RotateWithTransform is set; placement = placement x M.
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Versions 500 to 502. Reads every opening up to the end marker and keeps the first 1000.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The walls dialog through the installed editor; 1 (changed) when it ran.
  int32_t Edit(void *parentWindow, void *pointer) override;
  void RegisterColors() override;
  // Drops the stored drawing (rebuilt on the next draw).
  void ReleaseGL() override;
  int32_t VertexCount() override { return int32_t(outline.size()); }
  // Marks a change that the fields do not show (a dressing edited in place): the stored drawing
  // is made again at the next draw. Changes of the fields themselves are noticed without it.
  void DrawingChanged() { ++drawGeneration; }
  // The stored drawing of the shaded and hidden-line modes, or null before the first such draw.
  const cWallsDrawCache *DrawCache() const { return drawCache.get(); }

  // ---- segments (i runs from vertex i to vertex i + 1, the last of a closed line back to 0) ----
  int Count() const { return int(outline.size()); }
  bool IsClosed() const { return (flags & kClosed) && outline.size() > 2; }
  int SegmentCount() const { return IsClosed() ? Count() : (Count() > 0 ? Count() - 1 : 0); }
  bool SegmentHasWall(int i) const;
  float GetSegmentLength(int i) const;
  // Minus the direction angle of the segment, radians.
  float GetSegmentAngle(int i) const;
  // Turns segment i (not the closing one) to `angle`, keeping its length; vertex i + 1 keeps
  // only its gap flag.
  void SetSegmentAngle(int i, float angle);
  // The segment's box in a frame where it runs along +x, and the angle of that frame.
  bool GetSegmentPlacement(int i, cBoundBox3D &box, float &angleOut) const;
  // roty from the first segment's world direction.
  void UpdateRotation();
  // One two-vertex walls element per segment, chained through next (the last made is answered);
  // null below three vertices.
  cAtomWalls3D *Explode() const;

  // The inner wall line (mitred parallel at -thickness; two-vertex extensions applied when
  // `extensions`); false below two vertices or when no corner meets.
  bool InnerLine(std::vector<cVertex2D> &inner, bool closed, bool extensions) const;
  // The openings of segment i in list order.
  std::vector<WallOpening *> SegmentOpenings(int i);
  // Puts an opening at the head of the list (false, opening dropped, at the cap).
  bool PrependOpening(WallOpening &&opening);

  cColor3D second;                  // reveals' material when kOneMaterial is clear (white)
  std::vector<cVertex2D> outline;   // x is the element's x, y its z
  std::vector<WallOpening> openings; // list order
  int32_t flags = kOneMaterial;
  float height = 250.0f;
  float thickness = 25.0f;
  float startExtension = 0, endExtension = 0;
  int32_t highlightedSegment = 0; // not stored
  int32_t highlightedOpening = 0; // not stored
  cMatrix3D placement;

private:
  // What every piece of the stored drawing depends on: the fields shared by all segments, the
  // mode and its subdivision.
  uint64_t DrawKey(float subdivideLimit) const;
  // The same with every vertex and opening: when it has not changed, no piece needs a look.
  uint64_t WholeDrawKey(float subdivideLimit) const;
  // The faces, reveals, dressings and top in the element's frame.
  void DrawFaces(bool plan);
  // Brings the stored drawing up to date, piece by piece.
  void DrawStored(float subdivideLimit);
  bool DrawSegment(int i, bool startFree, bool endFree, bool plan, const cVertex2D &S, const cVertex2D &E,
                   const cVertex2D &Si, const cVertex2D &Ei);
  void ApplySegmentMaterial(float px, float pz, float qx, float qz);
  void DrawTop(const std::vector<cVertex2D> &inner, bool plan);

  std::unique_ptr<cWallsDrawCache> drawCache;
  uint64_t drawGeneration = 0;
};

// The walls dialog, installed by the dialogs folder at start-up.
class cWallsEditor {
public:
  virtual ~cWallsEditor() = default;
  // Runs the walls dialog on the element over the view window; `points` are the view's
  // construction points (or null). Answers 1 when it ran.
  virtual int32_t EditWalls(cAtomWalls3D &walls, void *parentWindow, cConstruct3D *points) = 0;
};
cWallsEditor *SetWallsEditor(cWallsEditor *editor);
cWallsEditor *WallsEditor();

// The hatch from "walls_hash" (unchanged when the setting is missing).
void RefreshWallsHatch();

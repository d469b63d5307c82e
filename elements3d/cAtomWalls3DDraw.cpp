// The faces of the walls element: outer and inner faces with their openings cut out, reveals,
// free wall ends, the top, the dressings of the openings and the hatched plan drawing.
#include "cAtomWalls3D.h"

#include "FillPatterns.h"
#include "ProgramSettings.h"
#include "WallsDrawCache.h"
#include "cAtomMat3D.h"
#include "cGlTrapCall.h"
#include "cGlTrapSelect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr double kFaceBottom = -0.005;
constexpr double kPlanQuads = 0.1;
constexpr double kPlanTop = 0.2;
constexpr double kPlanMark = 0.3;
constexpr int32_t kModePickHighlight = 4;
constexpr int32_t kModeLitSubdivided = 7;

// Set while the plan view paints the sections: openings draw their marks without dressing.
bool SectionsOnly = false;

const cColor3D &WhiteMaterial()
{
  static const cColor3D white = [] {
    cColor3D c;
    c.SetRGBA(1, 1, 1, 1);
    return c;
  }();
  return white;
}

void Normal(double x, double y, double z)
{
  const float n[3] = {float(x), float(y), float(z)};
  CurrentTrap->Normal(n);
}

// The polygon stipple needs the view's OpenGL context: the capture and picking modes have none
// to give it.
void HatchStipple(int type)
{
  if (CurrentDrawMode == kModeTriangleCapture || CurrentDrawMode == kModePrimitiveCapture || CurrentDrawMode == 2 ||
      CurrentDrawMode == 3)
    return;
  ApplyHatchStipple(type);
}

struct cP2 {
  double x = 0, z = 0;
};
cP2 P(const cVertex2D &v)
{
  return {v.x, v.y};
}
cP2 Along(const cP2 &origin, const cP2 &d, double t)
{
  return {origin.x + t * d.x, origin.z + t * d.z};
}
void Vertex(const cP2 &p, double y)
{
  CurrentTrap->Vertex3d(p.x, y, p.z, false);
}

// A face's corners: the point on the plan and the height.
struct cCorner {
  cP2 p;
  double y = 0;
};
using cContour = std::vector<cCorner>;

// Newell's normal of a contour, in (x, y, z).
void ContourNormal(const cContour &c, double &nx, double &ny, double &nz)
{
  nx = ny = nz = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const cCorner &a = c[i], &b = c[(i + 1) % c.size()];
    nx += (a.y - b.y) * (a.p.z + b.p.z);
    ny += (a.p.z - b.p.z) * (a.p.x + b.p.x);
    nz += (a.p.x - b.p.x) * (a.y + b.y);
  }
}

// Sends the face with the normal (x, y, z), its corners counter-clockwise seen from the side the
// normal points to: the widest contour (the border) turned round when it was given the other way,
// the others (holes) turned against it. One contour goes as a polygon, unless it may be concave
// (`general`): then, like contours with holes, through the tessellator.
void Face(double x, double y, double z, std::vector<cContour> contours, bool general = false)
{
  Normal(x, y, z);
  std::vector<double> along(contours.size());
  size_t border = 0;
  for (size_t k = 0; k < contours.size(); ++k) {
    double nx, ny, nz;
    ContourNormal(contours[k], nx, ny, nz);
    along[k] = nx * x + ny * y + nz * z;
    if (std::fabs(along[k]) > std::fabs(along[border]))
      border = k;
  }
  for (size_t k = 0; k < contours.size(); ++k)
    if (k == border ? along[k] < 0 : along[k] > 0)
      std::reverse(contours[k].begin(), contours[k].end());
  cGlTrapCall *trap = CurrentTrap;
  general = general || contours.size() > 1;
  if (!general)
    trap->BeginPolygon();
  for (const cContour &c : contours) {
    if (general)
      trap->BeginContour();
    for (const cCorner &corner : c)
      Vertex(corner.p, corner.y);
  }
  trap->End();
}

// An opening's rectangle kept on its face: along 0 .. L, up 0 .. H. False when nothing of it is
// left (an opening wholly past the face cuts nothing).
struct cOpeningRect {
  double p0, p1, b0, b1;
};
bool ClipOpening(const WallOpening &o, double L, double H, cOpeningRect &r)
{
  r.p0 = std::clamp(double(o.position), 0.0, L);
  r.p1 = std::clamp(double(o.position) + o.width, 0.0, L);
  r.b0 = std::clamp(double(o.sill), 0.0, std::max(H, 0.0));
  r.b1 = std::clamp(double(o.sill) + o.height, 0.0, std::max(H, 0.0));
  return r.p1 - r.p0 > kDegenerateLength && r.b1 - r.b0 > kDegenerateLength;
}

cContour Hole(const cOpeningRect &r, const cP2 &P0, const cP2 &d)
{
  return {{Along(P0, d, r.p0), r.b0}, {Along(P0, d, r.p1), r.b0}, {Along(P0, d, r.p1), r.b1}, {Along(P0, d, r.p0), r.b1}};
}

void DrawDressing(const WallOpening &o, const cP2 &A0, const cP2 &B0, const cP2 &d)
{
  cBoundBox3D box;
  o.dressing->ExtentPoints(nullptr, box);
  if (box.empty)
    return;
  double x0 = box.minX, x1 = box.maxX, y0 = box.minY, y1 = box.maxY;
  cMatrix3D M;
  if (!(o.flags & WallOpening::kCentred)) {
    // The model's lower corner goes to the opening's corner.
    Matrix3DTranslate(M, -x0, -y0, 0);
    x1 -= x0;
    y1 -= y0;
    x0 = y0 = 0;
  }
  const double spanX = x1 - x0, spanY = y1 - y0;
  double sx = spanX > kDegenerateLength ? o.width / spanX : 1.0;
  const double sy = spanY > kDegenerateLength ? o.height / spanY : 1.0;
  if (o.flags & WallOpening::kMirrored) {
    Matrix3DTranslate(M, -spanX, 0, 0);
    sx = -sx;
  }
  Matrix3DScale(M, sx, sy, 1);
  const double turn =
      (std::fabs(d.z) <= kDegenerateLength && std::fabs(d.x) <= kDegenerateLength) ? 0 : std::atan2(-d.z, d.x);
  Matrix3DRotateY(M, turn);
  const cP2 at = (o.flags & WallOpening::kCentred) ? cP2{(A0.x + B0.x) / 2, (A0.z + B0.z) / 2} : A0;
  Matrix3DTranslate(M, at.x, o.sill, at.z);
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  trap->MultMatrix(M.m);
  const bool mirrored = (o.flags & WallOpening::kMirrored) != 0;
  if (mirrored)
    trap->SetFrontFaceCW(true);
  o.dressing->Draw(0);
  if (mirrored)
    trap->SetFrontFaceCW(false);
  trap->PopMatrix();
}

void DrawReveals(const WallOpening &o, const cOpeningRect &r, const cP2 &S, const cP2 &R, const cP2 &d, bool plan)
{
  cGlTrapCall *trap = CurrentTrap;
  const cP2 A0 = Along(S, d, r.p0), A1 = Along(S, d, r.p1), B0 = Along(R, d, r.p0), B1 = Along(R, d, r.p1);
  const double b = r.b0, t = r.b1;
  if (!plan) {
    const float s1[4] = {float(d.z), 0, float(-d.x), 0}, t1[4] = {0, 1, 0, 0};
    trap->SetTexGenPlanes(s1, t1);
    Face(d.x, 0, d.z, {{{A0, b}, {B0, b}, {B0, t}, {A0, t}}});
    Face(-d.x, 0, -d.z, {{{A1, b}, {B1, b}, {B1, t}, {A1, t}}});
  }
  const float s2[4] = {float(d.x), 0, float(d.z), 0}, t2[4] = {float(d.z), 0, float(-d.x), 0};
  trap->SetTexGenPlanes(s2, t2);
  if (plan || b > kDegenerateLength) {
    const double y = plan ? kPlanMark : b;
    Face(0, 1, 0, {{{A0, y}, {A1, y}, {B1, y}, {B0, y}}});
  }
  if (!plan)
    Face(0, -1, 0, {{{A0, t}, {A1, t}, {B1, t}, {B0, t}}});
  if (o.dressing && !SectionsOnly) {
    DrawDressing(o, Along(S, d, o.position), Along(R, d, o.position), d);
    if (plan)
      trap->SetMaterial(&WhiteMaterial(), false);
  }
}

// Whether segment i starts or ends where no wall carries on. Before segment 0 comes the closing
// segment (index -1 asks for it); after the closing segment of a closed line comes segment 0.
bool StartIsFree(const cAtomWalls3D &walls, int i)
{
  return !walls.SegmentHasWall(i == 0 ? -1 : i - 1);
}
bool EndIsFree(const cAtomWalls3D &walls, int i)
{
  return !walls.SegmentHasWall(walls.IsClosed() && i == walls.Count() - 1 ? 0 : i + 1);
}

} // namespace

void cAtomWalls3D::ApplySegmentMaterial(float px, float pz, float qx, float qz)
{
  if (material.GetTextureId() == 0) {
    ApplyMaterial(material);
    return;
  }
  double ux = double(qx) - px, uz = double(qz) - pz;
  const double length = std::hypot(ux, uz);
  double offset = 0;
  if (length > 0) {
    ux /= length;
    uz /= length;
    offset = -(ux * px + uz * pz);
  }
  const float s[4] = {float(ux), 0, float(uz), float(offset)}, t[4] = {0, 1, 0, 0};
  ApplyMaterialTextured(material, s, t, false);
}

bool cAtomWalls3D::DrawSegment(int i, bool startFree, bool endFree, bool plan, const cVertex2D &Sv,
                               const cVertex2D &Ev, const cVertex2D &Siv, const cVertex2D &Eiv)
{
  cGlTrapCall *trap = CurrentTrap;
  const cP2 S = P(Sv), E = P(Ev), Si = P(Siv), Ei = P(Eiv);
  const double L = std::hypot(E.x - S.x, E.z - S.z);
  if (L <= kDegenerateLength)
    return false;
  const cP2 d{(E.x - S.x) / L, (E.z - S.z) / L};
  const cP2 n{-d.z, d.x};
  const double T = thickness, H = height;
  const double side = T >= 0 ? 1 : -1;
  const bool highlighted = CurrentDrawMode == kModePickHighlight && i == highlightedSegment;
  if (highlighted)
    SelectionHighlightColour(0.2, 0.3, 0.8);
  else if (!plan)
    ApplySegmentMaterial(Sv.x, Sv.y, Ev.x, Ev.y);
  if (plan)
    trap->SetMaterial(&WhiteMaterial(), false);
  // The holes of the inner face start from the outer start moved through the wall.
  const cP2 R{S.x - T * n.x, S.z - T * n.z};
  // Each kept opening with its index among all the openings of the segment: the highlight counts
  // those that cut nothing too, as the walls dialog does.
  struct cCut {
    const WallOpening *o;
    cOpeningRect r;
    int index;
  };
  std::vector<cCut> cut;
  int index = 0;
  for (const WallOpening &o : openings) {
    if (o.segment != i)
      continue;
    cOpeningRect r;
    if (ClipOpening(o, L, H, r)) {
      // An opening from the floor (a door) goes through to the faces' bottom.
      if (r.b0 <= kDegenerateLength)
        r.b0 = kFaceBottom;
      cut.push_back({&o, r, index});
    }
    ++index;
  }
  if (!plan) {
    std::vector<cContour> outer{{{S, kFaceBottom}, {E, kFaceBottom}, {E, H}, {S, H}}};
    std::vector<cContour> innerFace{{{Si, kFaceBottom}, {Ei, kFaceBottom}, {Ei, H}, {Si, H}}};
    for (const cCut &c : cut) {
      outer.push_back(Hole(c.r, S, d));
      innerFace.push_back(Hole(c.r, R, d));
    }
    Face(side * n.x, 0, side * n.z, std::move(outer));
    Face(-side * n.x, 0, -side * n.z, std::move(innerFace));
    if (!(flags & kOneMaterial))
      ApplyMaterial(second);
  }
  for (const cCut &c : cut) {
    if (highlighted && c.index != highlightedOpening)
      SelectionHighlightColour(0.8, 0.3, 0.2);
    DrawReveals(*c.o, c.r, S, R, d, plan);
    if (highlighted)
      SelectionHighlightColour(0.2, 0.3, 0.8);
  }
  // A free end's face, its normal across the wall's thickness pointing away from the segment
  // (back along it at the start, on along it at the end), down to the sides' bottom.
  auto endFace = [&](const cP2 &A, const cP2 &B, double away) {
    double nx = A.z - B.z, nz = B.x - A.x;
    const double length = std::hypot(nx, nz);
    if (length <= kDegenerateLength)
      return false;
    if (!plan)
      ApplySegmentMaterial(float(A.x), float(A.z), float(B.x), float(B.z));
    if ((nx * d.x + nz * d.z) * away < 0)
      nx = -nx, nz = -nz;
    Face(nx / length, 0, nz / length, {{{A, kFaceBottom}, {B, kFaceBottom}, {B, H}, {A, H}}});
    return true;
  };
  if (startFree && !endFace(S, Si, -1)) {
    if (highlighted)
      SelectionHighlightColour(0.8, 0.3, 0.2);
    return true;
  }
  if (endFree)
    endFace(E, Ei, 1);
  if (highlighted)
    SelectionHighlightColour(0.8, 0.3, 0.2);
  return true;
}

void cAtomWalls3D::DrawTop(const std::vector<cVertex2D> &inner, bool plan)
{
  cGlTrapCall *trap = CurrentTrap;
  const int n = Count();
  std::vector<bool> gap(static_cast<size_t>(n));
  bool anyWall = false, anyGap = false;
  for (int i = 0; i < n; ++i) {
    gap[size_t(i)] = !SegmentHasWall(i);
    anyWall = anyWall || !gap[size_t(i)];
    anyGap = anyGap || gap[size_t(i)];
  }
  if (!anyWall)
    return;
  Normal(0, 1, 0);
  trap->SetMaterial(&WhiteMaterial(), false);
  if (plan) {
    for (int j = 0; j + 1 < n; ++j) {
      trap->BeginContour();
      Vertex(P(outline[size_t(j)]), kPlanQuads);
      Vertex(P(outline[size_t(j + 1)]), kPlanQuads);
      Vertex(P(inner[size_t(j + 1)]), kPlanQuads);
      Vertex(P(inner[size_t(j)]), kPlanQuads);
      trap->End();
    }
    cColor3D hatch;
    hatch.SetRGBA(float(WallsHatch & 0xFF) / 255.0f, float((WallsHatch >> 8) & 0xFF) / 255.0f,
                  float((WallsHatch >> 16) & 0xFF) / 255.0f, 1.0f);
    trap->SetMaterial(&hatch, false);
    HatchStipple(int((WallsHatch >> 24) & 7));
  }
  const double y = plan ? kPlanTop : double(height);
  if (!anyGap) {
    std::vector<cContour> ring(2);
    for (int i = 0; i < n; ++i)
      ring[0].push_back({P(outline[size_t(i)]), y});
    for (int i = n - 1; i >= 0; --i)
      ring[1].push_back({P(inner[size_t(i)]), y});
    Face(0, 1, 0, std::move(ring));
  } else {
    int lastGap = n - 1;
    while (!gap[size_t(lastGap)])
      --lastGap;
    const int start = (lastGap + 1) % n;
    for (int k = 0; k < n;) {
      const int first = (start + k) % n;
      if (gap[size_t(first)]) {
        ++k;
        continue;
      }
      int runLength = 0;
      while (k + runLength < n && !gap[size_t((start + k + runLength) % n)])
        ++runLength;
      cContour run;
      for (int v = 0; v <= runLength; ++v)
        run.push_back({P(outline[size_t((first + v) % n)]), y});
      for (int v = runLength; v >= 0; --v)
        run.push_back({P(inner[size_t((first + v) % n)]), y});
      Face(0, 1, 0, {std::move(run)}, true);
      k += runLength;
    }
  }
  if (plan)
    HatchStipple(0);
}

namespace {

// A hash of the values a piece of the drawing is made of (FNV-1a over whole values, each of at
// most 8 bytes, followed by a final mix).
struct cKey {
  uint64_t h = 14695981039346656037ull;
  template <class T> cKey &operator<<(const T &v)
  {
    static_assert(sizeof(T) <= 8 && std::is_trivially_copyable_v<T>);
    uint64_t word = 0;
    std::memcpy(&word, &v, sizeof v);
    h = (h ^ word) * 1099511628211ull;
    h ^= h >> 29;
    return *this;
  }
  cKey &operator<<(const cVertex2D &v) { return *this << v.x << v.y << v.flags; }
};

} // namespace

uint64_t cAtomWalls3D::DrawKey(float subdivideLimit) const
{
  cKey key;
  key << CurrentDrawMode << subdivideLimit << drawGeneration << flags << height << thickness << startExtension
      << endExtension << material.GetTextureId() << second.GetTextureId() << outline.size();
  return key.h;
}

uint64_t cAtomWalls3D::WholeDrawKey(float subdivideLimit) const
{
  cKey key;
  key << DrawKey(subdivideLimit);
  for (const cVertex2D &v : outline)
    key << v;
  for (const WallOpening &o : openings)
    key << o.segment << o.flags << o.position << o.sill << o.width << o.height
        << static_cast<const void *>(o.dressing.get());
  return key.h;
}

void cAtomWalls3D::DrawFaces(bool plan)
{
  const int n = Count();
  std::vector<cVertex2D> inner;
  if (!InnerLine(inner, IsClosed(), true))
    return;
  const bool picking = CurrentDrawMode == kModePickHighlight;
  for (int i = 0; i < SegmentCount(); ++i)
    if (picking || SegmentHasWall(i)) {
      const int j = (i + 1) % n;
      DrawSegment(i, StartIsFree(*this, i), EndIsFree(*this, i), plan, outline[size_t(i)],
                  outline[size_t(j)], inner[size_t(i)], inner[size_t(j)]);
    }
  if (plan || !picking)
    DrawTop(inner, plan);
}

void cAtomWalls3D::DrawStored(float subdivideLimit)
{
  const int n = Count();
  std::vector<cVertex2D> inner;
  if (!InnerLine(inner, IsClosed(), true)) {
    drawCache->Clear();
    return;
  }
  // One piece per segment, keyed by what its faces, reveals and dressings are made of, and one
  // for the top, keyed by both lines: moving a corner records again only the segments it touches.
  const uint64_t common = DrawKey(subdivideLimit);
  const int segments = SegmentCount();
  std::vector<uint64_t> openingKeys(size_t(segments), 0);
  for (const WallOpening &o : openings)
    if (o.segment >= 0 && o.segment < segments) {
      cKey key;
      key << openingKeys[size_t(o.segment)] << o.flags << o.position << o.sill << o.width << o.height
          << static_cast<const void *>(o.dressing.get());
      openingKeys[size_t(o.segment)] = key.h;
    }
  drawCache->Resize(size_t(segments) + 1);
  cKey top;
  top << common;
  for (int i = 0; i < segments; ++i) {
    const bool wall = SegmentHasWall(i);
    top << wall;
    if (!wall) {
      if (!drawCache->Holds(size_t(i), common))
        drawCache->Record(size_t(i), common, subdivideLimit, [] {});
      continue;
    }
    const int j = (i + 1) % n;
    const bool startFree = StartIsFree(*this, i), endFree = EndIsFree(*this, i);
    cKey key;
    key << common << i << startFree << endFree << outline[size_t(i)] << outline[size_t(j)] << inner[size_t(i)]
        << inner[size_t(j)] << openingKeys[size_t(i)];
    if (!drawCache->Holds(size_t(i), key.h))
      drawCache->Record(size_t(i), key.h, subdivideLimit, [&] {
        DrawSegment(i, startFree, endFree, false, outline[size_t(i)], outline[size_t(j)], inner[size_t(i)],
                    inner[size_t(j)]);
      });
  }
  for (int i = segments; i < n; ++i)
    top << SegmentHasWall(i);
  for (size_t i = 0; i < size_t(n); ++i)
    top << outline[i] << inner[i];
  if (!drawCache->Holds(size_t(segments), top.h))
    drawCache->Record(size_t(segments), top.h, subdivideLimit, [&] { DrawTop(inner, false); });
}

void cAtomWalls3D::Draw(uint32_t drawFlags)
{
  const int n = Count();
  cGlTrapCall *trap = CurrentTrap;
  if (n < 2 || !trap->BeginElement(this))
    return;
  trap->PushMatrix();
  trap->MultMatrix(placement.m);
  const bool plan = (drawFlags & kDrawPlan) != 0;
  // The shaded and hidden-line screen modes draw stored triangles: tessellating the faces with
  // their holes and the top at every redraw cost many times the drawing itself.
  const int32_t mode = CurrentDrawMode;
  const bool stored = !plan && TransparencyPass == 0 && trap == DrawModeObject(mode) &&
                      (mode == kModeLit || mode == kModeLitSubdivided || mode == kModeBlackWhite);
  if (stored) {
    float limit = 0;
    const cProgramSettings &settings = ProgramSettings();
    if (mode == kModeLitSubdivided && (settings.renderingQualityMask & kQualityNoSubdivision) == 0)
      limit = (settings.tesselMaxDim >= 1 ? settings.tesselMaxDim : 50.0f) * (settings.units > 1 ? 10.0f : 1.0f);
    if (!drawCache)
      drawCache = std::make_unique<cWallsDrawCache>();
    const uint64_t whole = WholeDrawKey(limit);
    if (drawCache->WholeKey() != whole || whole == 0) {
      DrawStored(limit);
      drawCache->SetWholeKey(whole);
    }
    drawCache->Replay(*trap);
  } else {
    const bool sections = plan && (drawFlags & kDrawPlanSections) != 0;
    const bool keep = SectionsOnly;
    SectionsOnly = sections;
    DrawFaces(plan);
    SectionsOnly = keep;
  }
  trap->PopMatrix();
}

// BOX3D: drawing (plain, chamfered, five texture mappings), record, builders and derived fields.
#include "cAtomBox.h"

#include "AtomStream.h"
#include "Elements3DServices.h"
#include "GlProjection.h"
#include "PolygonGeometry.h"
#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Draws, stores and builds a box: the unit cube from 0 to 1 on each axis, sized and placed by the
// element matrix. UpdateFromMatrix derives the scale, the mirrored flag and, for a chamfered box,
// the chamfer in unit-cube terms. Loading, cloning, transforming, editing and both builders finish
// with it, because drawing relies on those derived fields matching the matrix. Draw chooses wire
// edges, face outlines or a solid by the current draw mode. Faces go through DrawFace, which reads
// constant tables and, for chamfers, one shared point table filled just beforehand from this box.
float BoxChamferDefault = 0.2f;
// Length of the third edge of boxes made by CreateFromThreePoints. While it is zero those boxes
// are flat.
float BoxFactoryHeight = 0.0f;

namespace {

// Faces in the order the box draws them.
enum Face { kZ0, kZ1, kX0, kX1, kY1, kY0 };

// The corners run counterclockwise seen from outside, so the cross product of the first two edges
// points along the normal. For kZ1 that is (1,0,0) x (0,1,0) = (0,0,1). A new order must keep
// this, as DrawSolid sets the front face by winding.
struct PlainFace {
  float normal[3];
  cVector3D corners[4];
};
constexpr PlainFace kPlainFaces[6] = {
    {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
    {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
    {{1, 0, 0}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
    {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
    {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
};

// One part of a chamfered face: the inset face itself, an edge strip or a corner triangle. The
// normal is (sx dx, sy dy, sz dz) for the face and 0.707 times that for strips and corners, with
// (dx, dy, dz) the box's normalised scale; points index the chamfer point table.
enum PartKind : int8_t { kInsetFace, kEdgeStrip, kCornerTriangle };
struct ChamferPart {
  PartKind kind;
  int8_t sx, sy, sz;
  uint8_t p[4];
};
struct ChamferFace {
  int count;
  ChamferPart parts[5];
};
// Each of the 12 edge strips and 8 corner triangles belongs to exactly one face, so nothing is
// drawn twice and each part takes the texture planes of its owner. The Z faces own all four strips
// around them, the Y faces the two strips towards X, and the X faces the corners.
constexpr ChamferFace kChamferFaces[6] = {
    {5,
     {{kInsetFace, 0, 0, -1, {0, 1, 2, 3}},
      {kEdgeStrip, 0, 1, -1, {1, 20, 21, 2}},
      {kEdgeStrip, -1, 0, -1, {1, 0, 8, 11}},
      {kEdgeStrip, 1, 0, -1, {2, 15, 12, 3}},
      {kEdgeStrip, 0, -1, -1, {0, 3, 17, 16}}}},
    {5,
     {{kInsetFace, 0, 0, 1, {4, 7, 6, 5}},
      {kEdgeStrip, 0, 1, 1, {6, 22, 23, 5}},
      {kEdgeStrip, -1, 0, 1, {4, 5, 10, 9}},
      {kEdgeStrip, 1, 0, 1, {7, 13, 14, 6}},
      {kEdgeStrip, 0, -1, 1, {18, 7, 4, 19}}}},
    {5,
     {{kInsetFace, -1, 0, 0, {8, 9, 10, 11}},
      {kCornerTriangle, -1, 1, -1, {1, 11, 20}},
      {kCornerTriangle, -1, 1, 1, {5, 23, 10}},
      {kCornerTriangle, -1, -1, 1, {4, 9, 19}},
      {kCornerTriangle, -1, -1, -1, {0, 16, 8}}}},
    {5,
     {{kInsetFace, 1, 0, 0, {14, 13, 12, 15}},
      {kCornerTriangle, 1, 1, -1, {2, 21, 15}},
      {kCornerTriangle, 1, 1, 1, {6, 14, 22}},
      {kCornerTriangle, 1, -1, 1, {7, 18, 13}},
      {kCornerTriangle, 1, -1, -1, {3, 12, 17}}}},
    {3,
     {{kInsetFace, 0, 1, 0, {22, 21, 20, 23}},
      {kEdgeStrip, -1, 1, 0, {11, 10, 23, 20}},
      {kEdgeStrip, 1, 1, 0, {21, 22, 14, 15}}}},
    {3,
     {{kInsetFace, 0, -1, 0, {16, 17, 18, 19}},
      {kEdgeStrip, -1, -1, 0, {8, 16, 19, 9}},
      {kEdgeStrip, 1, -1, 0, {12, 13, 18, 17}}}},
};

// The corners of the six inset face rectangles, refilled before every chamfered drawing (boxes are
// drawn one at a time on the user-interface thread).
cVector3D ChamferPointTable[24];

// Takes the chamfer as a fraction of each unit edge. Indices go in fours by face: 0-3 z=0, 4-7
// z=1, 8-11 x=0, 12-15 x=1, 16-19 y=0, 20-23 y=1. The part table depends on this order: its strip
// {1, 20, 21, 2} joins the z=0 inset to the y=1 inset.
void BuildChamferPoints(const cVector3D &c)
{
  const float cx = c.x, cy = c.y, cz = c.z;
  const cVector3D points[24] = {
      {cx, cy, 0},     {cx, 1 - cy, 0},     {1 - cx, 1 - cy, 0},     {1 - cx, cy, 0},
      {cx, cy, 1},     {cx, 1 - cy, 1},     {1 - cx, 1 - cy, 1},     {1 - cx, cy, 1},
      {0, cy, cz},     {0, cy, 1 - cz},     {0, 1 - cy, 1 - cz},     {0, 1 - cy, cz},
      {1, cy, cz},     {1, cy, 1 - cz},     {1, 1 - cy, 1 - cz},     {1, 1 - cy, cz},
      {cx, 0, cz},     {1 - cx, 0, cz},     {1 - cx, 0, 1 - cz},     {cx, 0, 1 - cz},
      {cx, 1, cz},     {1 - cx, 1, cz},     {1 - cx, 1, 1 - cz},     {cx, 1, 1 - cz},
  };
  for (int i = 0; i < 24; ++i)
    ChamferPointTable[i] = points[i];
}

} // namespace

// ---- construction and derived fields -------------------------------------------------------------

cAtomBox::cAtomBox() : m_chamfer(BoxChamferDefault) {}

// Must run after any change to the matrix, m_flags or m_chamfer. The chamfer fields are refreshed
// only while kFlagChamfer is set, so they are stale otherwise and may be read only behind that
// flag.
void cAtomBox::UpdateFromMatrix()
{
  float scale[3];
  Matrix3DGetScale(m_matrix, scale);
  m_scale = {scale[0], scale[1], scale[2]};
  m_mirrored = MatrixIsMirroring(m_matrix.m);
  if (m_flags & kFlagChamfer) {
    m_scaleDir = m_scale;
    Vec3Normalize(m_scaleDir);
    // Dividing the chamfer by the scale gives a bevel of equal width on every axis once the matrix
    // is applied. A chamfer of 0.2 on a 2 x 4 x 1 box becomes (0.1, 0.05, 0.2) in the unit cube.
    m_chamferUnit = m_scale;
    Vec3Reciprocal(m_chamferUnit);
    m_chamferUnit = m_chamferUnit * m_chamfer;
  }
}

// Decides whether the chamfer can be drawn; if not, Draw falls back to the plain faces.
bool cAtomBox::ChamferIsValid() const
{
  if (!(m_flags & kFlagChamfer))
    return false;
  // The component of largest magnitude belongs to the thinnest side, so testing it covers the
  // other two. From 0.5 on, the insets from opposite edges would meet or cross: a chamfer of 0.2
  // on a side of 0.3 gives 0.67, and the box is drawn plain.
  const float ax = std::fabs(m_chamferUnit.x), ay = std::fabs(m_chamferUnit.y), az = std::fabs(m_chamferUnit.z);
  float dominant;
  if (ax > ay)
    dominant = ax > az ? m_chamferUnit.x : m_chamferUnit.z;
  else
    dominant = ay > az ? m_chamferUnit.y : m_chamferUnit.z;
  return dominant < 0.5f;
}

// ---- protocol ------------------------------------------------------------------------------------------

void cAtomBox::Dump()
{
  TracePrintf("[%s]\n", "BOX3D");
  cAtomMat3D::Dump();
  TracePrintf("Symmetry flag = %c\n", m_mirrored ? 'Y' : 'N');
}

void cAtomBox::Transform3D(const cMatrix3D &transform)
{
  cAtomMat3D::Transform3D(transform);
  UpdateFromMatrix();
}

bool cAtomBox::Save(cVirtualArc &arc)
{
  // The chamfer is written whether or not the box uses it, so the marker bit is set in every
  // record. The order of flags, then chamfer, must match Load.
  return cAtomMat3D::Save(arc) &&
         arc.WriteValue<uint32_t>(static_cast<uint32_t>(m_flags) | kStoredChamferFollows) &&
         arc.WriteValue<float>(m_chamfer);
}

bool cAtomBox::Load(cVirtualArc &arc)
{
  if (!cAtomMat3D::Load(arc))
    return false;
  // Defaults come first because older records, and records without the marker, supply no chamfer.
  m_flags = 0;
  m_chamfer = BoxChamferDefault;
  if (AtomHeaderVersion >= 53) {
    uint32_t stored = 0;
    if (!arc.ReadValue(stored))
      return false;
    // The storage bits only tell that a chamfer value follows. They are masked off below so that
    // they never reach m_flags.
    if (stored & kStoredFlagsMask) {
      float chamfer = 0;
      if (!arc.ReadValue(chamfer))
        return false;
      // A chamfer is a size: a negative or non-finite one is a damaged record.
      if (!std::isfinite(chamfer) || chamfer < 0)
        return false;
      m_chamfer = chamfer;
    }
    m_flags = static_cast<int32_t>(stored & ~kStoredFlagsMask);
  }
  UpdateFromMatrix();
  return true;
}

cAtom *cAtomBox::Clone() const
{
  auto *copy = new cAtomBox;
  copy->CopyFrom(*this);
  copy->m_flags = m_flags;
  copy->m_chamfer = m_chamfer;
  // Derived fields are recomputed, not copied, which needs the flags and chamfer to be in place
  // already.
  copy->UpdateFromMatrix();
  return copy;
}

int32_t cAtomBox::Edit(void *parentWindow, void *)
{
  cPrimitiveDialogs *dialogs = PrimitiveDialogs();
  if (!dialogs)
    return 0;
  const int32_t result = dialogs->EditBox(*this, parentWindow);
  // Runs whatever the dialog returned, so the derived fields match any edit it made to the box.
  UpdateFromMatrix();
  return result;
}

// ---- drawing ----------------------------------------------------------------------------------------------

void cAtomBox::Draw(uint32_t flags)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  // Fitted and front-face mappings fill the face whatever the image's aspect.
  trap->SetMaterial(&material, (m_flags & (kFlagFitted | kFlagFrontOnly)) != 0);
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  const bool chamfered = ChamferIsValid();
  // The table is shared by all boxes, so it has to be refilled here before any DrawFace call of
  // this drawing.
  if (chamfered)
    BuildChamferPoints(m_chamferUnit);
  const int32_t mode = CurrentDrawMode;
  if (mode >= 2 && mode <= 5) {
    // Bounds, snapping and both selections work on the unit cube's edges, chamfered or not.
    DrawUnitCubeWire();
  } else if (IsOutlineDrawMode()) {
    // Section outlines need whole faces rather than loose cube edges, so that flag sends even a
    // plain box through DrawFace.
    if (chamfered || (flags & kDrawFlagSectionOutlines)) {
      for (int face = kZ0; face <= kY0; ++face)
        DrawFace(face, chamfered);
    } else {
      DrawUnitCubeWire();
    }
  } else {
    DrawSolid(chamfered);
  }
  trap->PopMatrix();
}

void cAtomBox::DrawFace(int face, bool chamfered)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!chamfered) {
    const PlainFace &f = kPlainFaces[face];
    trap->Normal(f.normal);
    DrawQuadPolygon(f.corners[0], f.corners[1], f.corners[2], f.corners[3]);
    return;
  }
  const ChamferFace &f = kChamferFaces[face];
  for (int i = 0; i < f.count; ++i) {
    const ChamferPart &part = f.parts[i];
    // A strip normal has two unit components, and 0.707 brings its length back to about 1. The
    // factor m_scaleDir offsets the division by scale in an inverse-transpose normal transform, so
    // a strip on a stretched box still leans evenly between its two faces.
    const float weight = part.kind == kInsetFace ? 1.0f : 0.707f;
    const float normal[3] = {part.sx * weight * m_scaleDir.x, part.sy * weight * m_scaleDir.y,
                             part.sz * weight * m_scaleDir.z};
    trap->Normal(normal);
    if (part.kind == kCornerTriangle) {
      trap->BeginTriangles();
      for (int k = 0; k < 3; ++k)
        trap->Vertex3fv(&ChamferPointTable[part.p[k]].x);
      trap->End();
    } else {
      DrawQuadPolygon(ChamferPointTable[part.p[0]], ChamferPointTable[part.p[1]], ChamferPointTable[part.p[2]],
                      ChamferPointTable[part.p[3]]);
    }
  }
}

void cAtomBox::DrawSolid(bool chamfered)
{
  cGlTrapCall *trap = CurrentTrap;
  const int32_t mode = CurrentDrawMode;
  const bool textured = ((mode >= 6 && mode <= 12) || mode == kModeFunction) && MaterialWantsTexture(material);
  // A mirroring matrix reverses the winding of every face on screen, so the front-face rule is
  // swapped to match. It is restored at the end for whatever is drawn next, so an early return
  // must not be added in between.
  trap->SetFrontFaceCW(m_mirrored);
  if (!textured) {
    for (int face = kZ0; face <= kY0; ++face)
      DrawFace(face, chamfered);
  } else {
    const float k = float(ProgramSettings().textureScale);
    // Each plane holds the factors of x, y, z and 1 in unit-cube coordinates: {k, 0, 0, 0} makes
    // the coordinate run from 0 to k across the box. The planes stay in force for the DrawFace
    // calls that follow.
    auto planes = [&](std::initializer_list<float> s, std::initializer_list<float> t) {
      float sp[4], tp[4];
      std::copy(s.begin(), s.end(), sp);
      std::copy(t.begin(), t.end(), tp);
      trap->SetTexGenPlanes(sp, tp);
    };
    if (m_flags & kFlagFrontOnly) {
      planes({k, 0, 0, 0}, {0, k, 0, 0});
      DrawFace(kZ1, chamfered);
      // The other faces take one texel: the texture shows on the front only.
      planes({1e-7f, 0, 0, 1e-7f}, {0, 1e-7f, 0, 1e-7f});
      for (int face : {kZ0, kX0, kX1, kY1, kY0})
        DrawFace(face, chamfered);
    } else if (m_flags & kFlagFitted) {
      // Opposite faces share a projection along their common axis, so the image on the back one
      // appears reversed when seen from outside.
      planes({k, 0, 0, 0}, {0, k, 0, 0});
      DrawFace(kZ1, chamfered);
      DrawFace(kZ0, chamfered);
      planes({0, 0, k, 0}, {0, k, 0, 0});
      DrawFace(kX0, chamfered);
      DrawFace(kX1, chamfered);
      planes({k, 0, 0, 0}, {0, 0, k, 0});
      DrawFace(kY1, chamfered);
      DrawFace(kY0, chamfered);
    } else if (m_flags & kFlagSixthPerFace) {
      // Each face takes one cell of a 3 x 3 grid over the image. With k = 1, kZ1 gets s from 0 to
      // 1/3 and t from 1/3 to 2/3. Negative values count on a repeating texture: on kX1, s runs
      // from -1/3 to -2/3, which wraps to 2/3 down to 1/3.
      const float j = k * 0.33333334f;
      planes({j, 0, 0, 0}, {0, j, 0, j});
      DrawFace(kZ1, chamfered);
      planes({-j, 0, 0, j}, {0, j, 0, 0});
      DrawFace(kZ0, chamfered);
      planes({0, 0, j, j}, {0, j, 0, 0});
      DrawFace(kX0, chamfered);
      planes({0, 0, -j, -j}, {0, j, 0, j});
      DrawFace(kX1, chamfered);
      planes({j, 0, 0, -j}, {0, 0, -j, 0});
      DrawFace(kY1, chamfered);
      planes({j, 0, 0, -j}, {0, 0, j, 0});
      DrawFace(kY0, chamfered);
    } else {
      // Here the image repeats by size instead of stretching: a side of scale 3 runs from 1 to 4,
      // three repeats. The texture scale setting plays no part in this mapping.
      const float sx = m_scale.x, sy = m_scale.y, sz = m_scale.z;
      planes({sx, 0, 0, 1}, {0, sy, 0, 1});
      DrawFace(kZ1, chamfered);
      DrawFace(kZ0, chamfered);
      planes({0, 0, sz, 1}, {0, sy, 0, 1});
      DrawFace(kX0, chamfered);
      DrawFace(kX1, chamfered);
      planes({sx, 0, 0, 1}, {0, 0, sz, 1});
      DrawFace(kY1, chamfered);
      DrawFace(kY0, chamfered);
    }
  }
  trap->SetFrontFaceCW(false);
}

// ---- builders -------------------------------------------------------------------------------------------

cAtomBox *cAtomBox::Create(uint32_t mode, const cVector3D *vectors, float chamfer)
{
  // Mode 0 applies no size or position, mode 1 reads one vector as the size, and mode 2 reads a
  // position followed by a size. An unknown mode gives null even when no vectors are passed, as
  // this test comes first.
  if (mode > 2)
    return nullptr;
  if (!vectors)
    mode = 0;
  auto *box = new cAtomBox;
  if (mode == 1) {
    Matrix3DScaleV(box->m_matrix, vectors[0]);
  } else if (mode == 2) {
    Matrix3DScaleV(box->m_matrix, vectors[1]);
    // The position is added after the scaling call, so the size cannot affect it.
    box->m_matrix.m[12] += vectors[0].x;
    box->m_matrix.m[13] += vectors[0].y;
    box->m_matrix.m[14] += vectors[0].z;
  }
  if (chamfer > 0) {
    box->m_chamfer = chamfer;
    box->m_flags = kFlagChamfer;
  }
  box->UpdateFromMatrix();
  return box;
}

// Builds a box on the edge p0 to p1, as deep as p2 is far from that line. Returns null when the
// edge has no length or p2 lies on its line, since no base plane exists then.
cAtomBox *cAtomBox::CreateFromThreePoints(const cVector3D &p0, const cVector3D &p1, const cVector3D &p2)
{
  const cVector3D d = p1 - p0;
  if (d.Length() <= kDegenerateLength)
    return nullptr;
  const float w = DistancePointLine3D(p2, p0, p1);
  if (w <= kDegenerateLength)
    return nullptr;
  // For p0 (0,0,0), p1 (4,0,0) and p2 (1,3,0), n is (0,0,12) and n x d is (0,48,0), which points
  // to the side of p2. Normalised and multiplied by w = 3 it gives the depth (0,3,0), so the base
  // is a 4 x 3 rectangle and the shift of p2 along the edge is dropped.
  cVector3D n = Cross(d, p2 - p1);
  cVector3D depth = Cross(n, d);
  Vec3Normalize(depth);
  depth = depth * w;
  Vec3Normalize(n);
  n = n * BoxFactoryHeight;
  auto *box = new cAtomBox;
  // The rows are the images of the unit x, y and z edges, then the origin. In this order a
  // positive height gives a right-handed, unmirrored box.
  const cVector3D rows[4] = {d, depth, n, p0};
  for (int r = 0; r < 4; ++r) {
    box->m_matrix.m[4 * r] = rows[r].x;
    box->m_matrix.m[4 * r + 1] = rows[r].y;
    box->m_matrix.m[4 * r + 2] = rows[r].z;
    box->m_matrix.m[4 * r + 3] = r == 3 ? 1 : 0;
  }
  box->UpdateFromMatrix();
  return box;
}

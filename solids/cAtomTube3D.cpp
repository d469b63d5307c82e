// The tube element TUBE3D.
#include "cAtomTube3D.h"

#include "ExtentPass.h"
#include "Planes.h"
#include "TraceOutput.h"
#include "cAtomLine3D.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cTubeContext.h"
#include "cVirtualArc.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Turns a polyline with a radius and a flags word into a tube surface, and also bounds, stores,
// loads and edits it. Drawing widens the points into a generator path, derives a style word and
// lets the extrusion functions emit their calls through the global CurrentTrap. That global is
// swapped for a recorder to keep the calls for later drawings, or for a collector that turns
// vertices into extent points, and is put back afterwards. The kept calls are compared with their
// inputs at each drawing that could use them, so the methods that change points, radius or flags
// need not clear them. The methods that change points must refresh the normal, which feeds the
// square section.
TubeDialogFn tubeDialog;

// Corners as x, y pairs; scaled by the radius they give a square of side twice the radius, which
// just encloses the round section. With radius 3 the corners are (-3, 3), (-3, -3), (3, -3) and
// (3, 3).
constexpr double kSquareContour[8] = {-1, 1, -1, -1, 1, -1, 1, 1};
// One outward normal for each side, in corner order: entry 0, (-1, 0), belongs to the side from
// corner 0 to corner 1, where x = -1. Reordering one table requires reordering the other.
constexpr double kSquareNormals[8] = {-1, 0, 0, -1, 1, 0, 0, 1};

bool IsShadedMode()
{
  return (CurrentDrawMode >= 6 && CurrentDrawMode <= 12) || CurrentDrawMode == 17;
}

bool FinitePoint(const cVertex3D &v)
{
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Sends every vertex the generator draws, through the generator's own matrices, to the extent
// pass; nothing reaches OpenGL.
class cExtentCollector : public cGlTrapCall {
public:
  void LoadIdentity() override { stack.back() = cMatrix3D{}; }
  void PushMatrix() override { stack.push_back(stack.back()); }
  // The bottom matrix stays even on an unmatched pop, because every vertex and multiplication
  // reads stack.back().
  void PopMatrix() override
  {
    if (stack.size() > 1)
      stack.pop_back();
  }
  // Row vectors: the new matrix applies before the current one.
  void MultMatrix(const double m[16]) override
  {
    cMatrix3D M;
    std::copy(m, m + 16, M.m);
    Matrix3DMultiply(M, stack.back());
    stack.back() = M;
  }
  void Translate(double x, double y, double z) override
  {
    cMatrix3D M;
    Matrix3DTranslate(M, x, y, z);
    MultMatrix(M.m);
  }
  void Scale(double x, double y, double z) override
  {
    cMatrix3D M;
    Matrix3DScale(M, x, y, z);
    MultMatrix(M.m);
  }
  void BeginLineLoop() override {}
  void BeginPoints() override {}
  void BeginLines() override {}
  void BeginLineStrip() override {}
  void BeginTriangles() override {}
  void BeginTriangleFan() override {}
  void BeginContour() override {}
  void BeginTriangleStrip() override {}
  void BeginQuadStrip() override {}
  void BeginQuads() override {}
  void BeginPolygon() override {}
  void End() override {}
  void Normal(const float[3]) override {}
  void TexCoord(double, double) override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  // The edge flag has no bearing on bounds, so this form and Vertex3fv both go through Vertex3d,
  // the one place that applies the matrix.
  void VertexEdge(const float p[3], bool) override { Vertex3d(p[0], p[1], p[2], false); }
  void Vertex3fv(const float p[3]) override { Vertex3d(p[0], p[1], p[2], false); }
  void Vertex3d(double x, double y, double z, bool) override
  {
    // Row-vector product with the translation in elements 12 to 14; the fourth coordinate is not
    // computed, so the matrices are taken as affine. After a translation by (1, 2, 3), the vertex
    // (1, 0, 0) is reported as (2, 2, 3).
    const double *c = stack.back().m;
    AddExtentPoint(cVector3D{float(x * c[0] + y * c[4] + z * c[8] + c[12]),
                             float(x * c[1] + y * c[5] + z * c[9] + c[13]),
                             float(x * c[2] + y * c[6] + z * c[10] + c[14])});
  }

private:
  std::vector<cMatrix3D> stack{cMatrix3D{}};
};

// In the operation stream kCallVertex is followed by one more byte, the run length from 1 to 255;
// the other operations stand alone.
enum : uint8_t { kCallPush, kCallPop, kCallMult, kCallStrip, kCallContour, kCallEnd, kCallNormal, kCallVertex };

} // namespace

// What one drawing sent, in order: an operation byte per call (vertices one after the other as one
// operation and their count), the matrices and vertices as the doubles they were, the normals as
// the floats they were; and what the generator made them from.
struct cTubeCalls {
  std::vector<uint8_t> ops;
  std::vector<double> values;
  std::vector<float> normals;
  std::vector<double> path;
  float radius = 0;
  int32_t style = 0;
  cVector3D normal;
  bool square = false;

  // Byte for byte: a zero's sign or a NaN's bits reach the vertices as they are.
  bool From(const std::vector<double> &p, float r, int32_t s, const cVector3D &n, bool sq) const
  {
    // The path sizes are compared before the bytes, so memcmp stays within both arrays. A radius
    // of -0 does not match a kept 0, while a NaN matches a NaN with the same bits.
    return sq == square && s == style && std::memcmp(&r, &radius, sizeof r) == 0 &&
           std::memcmp(&n, &normal, sizeof n) == 0 && p.size() == path.size() &&
           std::memcmp(p.data(), path.data(), p.size() * sizeof(double)) == 0;
  }
};

namespace {

// Keeps the generator's calls. It makes no other (texture coordinates come only with the texture
// hooks, which a kept drawing never has); should it, the drawing is not kept.
class cTubeCallRecorder : public cGlTrapCall {
public:
  explicit cTubeCallRecorder(cTubeCalls &calls) : out(calls) {}
  bool complete = true;

  void PushMatrix() override { Add(kCallPush); }
  void PopMatrix() override { Add(kCallPop); }
  void MultMatrix(const double m[16]) override
  {
    Add(kCallMult);
    out.values.insert(out.values.end(), m, m + 16);
  }
  void BeginTriangleStrip() override { Add(kCallStrip); }
  void BeginContour() override { Add(kCallContour); }
  void End() override { Add(kCallEnd); }
  void Normal(const float n[3]) override
  {
    Add(kCallNormal);
    out.normals.insert(out.normals.end(), n, n + 3);
  }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    // The record has no place for the contour flag and the replay passes false, so a vertex that
    // sets it makes the record unusable.
    if (newContour)
      complete = false;
    // While a run is under way the last byte is its count, which is why runBroken must be tested
    // first: it starts true, when ops is still empty. A full count opens a new run, so 300
    // vertices in a row become runs of 255 and 45.
    if (!runBroken && out.ops.back() < 255) {
      ++out.ops.back(); // the count of the run under way
    } else {
      out.ops.push_back(kCallVertex);
      out.ops.push_back(1);
    }
    runBroken = false;
    out.values.insert(out.values.end(), {x, y, z});
  }
  void LoadIdentity() override { complete = false; }
  void LoadMatrix(const double *) override { complete = false; }
  void Translate(double, double, double) override { complete = false; }
  void Scale(double, double, double) override { complete = false; }
  void BeginLineLoop() override { complete = false; }
  void BeginPoints() override { complete = false; }
  void BeginLines() override { complete = false; }
  void BeginLineStrip() override { complete = false; }
  void BeginTriangles() override { complete = false; }
  void BeginTriangleFan() override { complete = false; }
  void BeginQuadStrip() override { complete = false; }
  void BeginQuads() override { complete = false; }
  void BeginPolygon() override { complete = false; }
  void VertexEdge(const float *, bool) override { complete = false; }
  void Vertex3fv(const float *) override { complete = false; }
  void TexCoord(double, double) override { complete = false; }
  void SetMaterial(const cColor3D *, bool) override { complete = false; }
  void SetTwoSided(bool) override { complete = false; }
  void SetFrontFaceCW(bool) override { complete = false; }
  void Color(double, double, double) override { complete = false; }

private:
  // An operation other than a vertex: it ends a run of vertices.
  void Add(uint8_t op)
  {
    // Once an operation byte is last, ops.back() is no longer a count; without the mark the next
    // vertex would increment the operation itself.
    out.ops.push_back(op);
    runBroken = true;
  }

  cTubeCalls &out;
  bool runBroken = true; // the last operation kept is not a run of vertices
};

// Sends the kept calls to the current drawing interface, each as the generator sent it.
void ReplayTubeCalls(const cTubeCalls &calls)
{
  // Matrices and vertices share one array, so this cursor must advance by exactly 16 or 3 doubles
  // as each was recorded; a wrong step would shift everything after it.
  const double *v = calls.values.data();
  const float *n = calls.normals.data();
  const uint8_t *ops = calls.ops.data(), *end = ops + calls.ops.size();
  while (ops != end) {
    switch (*ops++) {
    case kCallPush:
      CurrentTrap->PushMatrix();
      break;
    case kCallPop:
      CurrentTrap->PopMatrix();
      break;
    case kCallMult:
      CurrentTrap->MultMatrix(v);
      v += 16;
      break;
    case kCallStrip:
      CurrentTrap->BeginTriangleStrip();
      break;
    case kCallContour:
      CurrentTrap->BeginContour();
      break;
    case kCallEnd:
      CurrentTrap->End();
      break;
    case kCallNormal:
      CurrentTrap->Normal(n);
      n += 3;
      break;
    case kCallVertex:
      for (int k = *ops++; k > 0; --k) {
        CurrentTrap->Vertex3d(v[0], v[1], v[2], false);
        v += 3;
      }
      break;
    default:
      break;
    }
  }
}

} // namespace

// The comparison is negated so that a NaN coordinate answers false; a difference exactly equal to
// the tolerance still counts as the same point.
bool SamePoint3d(const double point[3], const double reference[3])
{
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(point[k] - reference[k]) <= double(kDegenerateLength)))
      return false;
  return true;
}

// The new dialog is moved in and the old one handed back, so a caller can restore it later; an
// empty function makes Edit answer 0.
TubeDialogFn SetTubeDialog(TubeDialogFn dialog)
{
  return std::exchange(tubeDialog, std::move(dialog));
}

cAtomTube3D *cAtomTube3D::Create(int32_t count, const cVertex3D *source, float radius, int32_t flags)
{
  if (count < 2 || !source)
    return nullptr;
  auto *tube = new cAtomTube3D;
  tube->points.assign(source, source + count);
  tube->radius = radius;
  tube->flags = flags;
  tube->UpdateNormal();
  return tube;
}

// The first three points alone decide the normal of a longer path. With two points ties matter: a
// segment along (3, 3, 0) counts as vertical and gets (1, 0, 0), while (0, 3, 3) gets (0, 1, 0).
// Below two points the normal is left alone.
void cAtomTube3D::UpdateNormal()
{
  const size_t n = points.size();
  if (n > 2) {
    cVector3D newell;
    if (PolygonNormal3D(newell, 3, points.data(), true))
      normal = newell;
  } else if (n == 2) {
    const float dx = std::fabs(points[1].x - points[0].x), dy = std::fabs(points[1].y - points[0].y),
                dz = std::fabs(points[1].z - points[0].z);
    normal = dy >= dx && dy > dz ? cVector3D{1, 0, 0} : cVector3D{0, 1, 0};
  }
}

int32_t cAtomTube3D::GeneratorStyle() const
{
  // Only the low 16 bits go to the generator; the square-section and closed-path bits lie above
  // them and are read from flags instead.
  int32_t style = flags & 0xFFFF;
  if (points.size() <= 2)
    style = (style & ~0xE) | 1;
  if (!(style & kNormalModeMask))
    style |= 0x100;
  if (ClosedPath())
    style &= ~kEndCaps;
  return style;
}

// The first and last entries only give directions, so the path is longer than the points. An open
// tube from (0, 0, 0) to (1, 0, 0) yields x = -1, 0, 1, 2. A closed one puts its seam at the
// middle of the closing side instead of on a corner, and three points become seven entries.
std::vector<double> cAtomTube3D::GeneratorPath() const
{
  std::vector<double> path;
  const size_t n = points.size();
  if (n < 2)
    return path;
  auto add = [&path](double x, double y, double z) { path.insert(path.end(), {x, y, z}); };
  auto addPoint = [&add](const cVertex3D &p) { add(p.x, p.y, p.z); };
  const cVertex3D &first = points[0], &last = points[n - 1];
  if (ClosedPath()) {
    // The cast makes the sum a double one, so it cannot overflow as a float sum could.
    const double mx = (double(last.x) + first.x) / 2, my = (double(last.y) + first.y) / 2,
                 mz = (double(last.z) + first.z) / 2;
    path.reserve(3 * (n + 4));
    addPoint(last);
    add(mx, my, mz);
    for (const cVertex3D &p : points)
      addPoint(p);
    add(mx, my, mz);
    addPoint(last);
  } else {
    const cVertex3D &second = points[1], &beforeLast = points[n - 2];
    path.reserve(3 * (n + 2));
    add(2.0 * first.x - second.x, 2.0 * first.y - second.y, 2.0 * first.z - second.z);
    for (const cVertex3D &p : points)
      addPoint(p);
    add(2.0 * last.x - beforeLast.x, 2.0 * last.y - beforeLast.y, 2.0 * last.z - beforeLast.z);
  }
  return path;
}

void cAtomTube3D::Dump()
{
  TracePrintf("Tube3D\n");
  for (const cVertex3D &v : points)
    TracePrintf("%.2f\t%.2f\t%.2f (%u, %u)\n", v.x, v.y, v.z, unsigned(v.flags), unsigned(v.id));
  TracePrintf("points count = %d, radius = %.2f,  flags = %x\n", int(points.size()), radius, unsigned(flags));
  TracePrintf("UP=%.2f\t%.2f\t%.2f\n", normal.x, normal.y, normal.z);
}

void cAtomTube3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  if (points.size() < 2)
    return;
  trap->SetMaterial(&material, false);
  cTubeContext &context = cTubeContext::Create();
  const bool textured = material.GetTextureId() != 0 && IsShadedMode();
  cTubeContext::SetTextureMode(textured ? 0x10001 : 0);
  context.style = GeneratorStyle();
  trap->SetTwoSidedCounterClockwise();
  // Built at every drawing, even one that replays, because the kept calls are checked against it.
  const std::vector<double> path = GeneratorPath();
  const int32_t m = int32_t(path.size() / 3);
  const bool square = SquareSection();
  auto generate = [&] {
    if (square) {
      double contour[8];
      for (int k = 0; k < 8; ++k)
        contour[k] = kSquareContour[k] * radius;
      // Only the square section is given the normal as its up direction, yet the normal is part of
      // the comparison for both sections, so a changed normal also records a round tube anew.
      const double up[3] = {normal.x, normal.y, normal.z};
      ExtrudeContour(4, contour, kSquareNormals, up, m, path.data());
    } else {
      ExtrudeCylinder(m, path.data(), 0, radius);
    }
  };
  // The generator's calls depend on nothing but these and, with texture coordinates, on the
  // hooks' running state: a drawing without them is kept and sent again. Round joins are not kept:
  // their fans of strips make about 9 KB a segment, four times a cut join's.
  const bool hooks = context.beginHook || context.normalHook || context.vertexHook;
  const bool round = (context.style & cTubeContext::kJoinMask) == cTubeContext::kJoinRound;
  if (textured || hooks || round) {
    // A round join frees whatever was kept before. A textured or hooked drawing leaves it in
    // place, to be used again if a later drawing without them has the same inputs.
    if (round)
      calls.reset();
    generate();
  } else if (calls && calls->From(path, radius, context.style, normal, square)) {
    if (!square)
      for (int32_t i = 0; i < cTubeContext::kSlices; ++i) { // as ExtrudeCylinder leaves them
        context.circle[i][0] = radius * context.unitCircle[i][0];
        context.circle[i][1] = radius * context.unitCircle[i][1];
      }
    ReplayTubeCalls(*calls);
  } else {
    auto kept = std::make_shared<cTubeCalls>();
    // These five values are the ones From compares and must be those that generate() uses; an
    // input added to the generator has to be added here and in From too.
    kept->path = path;
    kept->radius = radius;
    kept->style = context.style;
    kept->normal = normal;
    kept->square = square;
    cTubeCallRecorder recorder(*kept);
    CurrentTrap = &recorder;
    generate();
    // The real interface must be back before the replay, which sends to CurrentTrap; otherwise the
    // recorder would receive its own calls while they are being read.
    CurrentTrap = trap;
    if (recorder.complete) {
      kept->ops.shrink_to_fit();
      kept->values.shrink_to_fit();
      kept->normals.shrink_to_fit();
      calls = std::move(kept);
      ReplayTubeCalls(*calls);
    } else {
      // Nothing has reached the real interface yet, so generating again draws the tube once. With
      // no record left, the next such drawing tries to record again.
      calls.reset();
      generate();
    }
  }
  // Undoes the two-sided state set before generating; the early returns above come before that
  // state is set.
  trap->SetTwoSided(false);
}

void cAtomTube3D::EnumPoints()
{
  EnumVertexPoints(points);
}

void cAtomTube3D::Transform3D(const cMatrix3D &matrix)
{
  // The points move first, since the normal is computed from them.
  TransformVertices(*this, points, matrix);
  UpdateNormal();
}

// The closing side is included even for an open path, so that each point has a neighbour on both
// sides to mitre against: three points give p2, p0, p1, p2, p0. The box can therefore be larger
// than the drawn tube.
void cAtomTube3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  const size_t n = points.size();
  if (n < 2)
    return;
  // The wrapped path p(n-1), p0 … p(n-1), p0 with angle joins: every join is mitred, the ends too.
  std::vector<double> path;
  path.reserve(3 * (n + 2));
  auto addPoint = [&path](const cVertex3D &p) { path.insert(path.end(), {double(p.x), double(p.y), double(p.z)}); };
  addPoint(points[n - 1]);
  for (const cVertex3D &p : points)
    addPoint(p);
  addPoint(points[0]);
  double contour[8];
  for (int k = 0; k < 8; ++k)
    contour[k] = kSquareContour[k] * radius;

  cExtentPass pass(nullptr, outer, box);
  cExtentCollector collector;
  cGlTrapCall *previous = std::exchange(CurrentTrap, &collector);
  cTubeContext &context = cTubeContext::Create();
  // The context is shared with drawing, so its style is saved here and put back after the
  // extrusion.
  const int32_t style = context.style;
  cTubeContext::SetTextureMode(0);
  context.style = cTubeContext::kJoinAngle;
  ExtrudeContour(4, contour, kSquareNormals, nullptr, int32_t(n + 2), path.data());
  context.style = style;
  CurrentTrap = previous;
}

bool cAtomTube3D::Save(cVirtualArc &arc)
{
  // The mark is the inverse of the closed-section bit: flags 0x1212 are stored unchanged, while
  // 0x212 is stored as 0x40000212. The member itself is not altered.
  const int32_t stored = (flags & ~kOpenSectionMark) | ((flags & kClosedSection) ? 0 : kOpenSectionMark);
  return SaveHeader(arc) && material.Save(arc) && arc.WriteValue(kVersion) && SaveVertexRecords(points, arc) &&
         arc.WriteValue(stored) && arc.WriteValue(radius);
}

// Reads the fields in the order Save writes them. The members are filled as reading proceeds, so
// after a false answer the tube may hold part of the record.
bool cAtomTube3D::Load(cVirtualArc &arc)
{
  int32_t version = 0, count = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version))
    return false;
  if (version != 100 && version != kVersion)
    return false;
  if (!arc.ReadValue(count) || !LoadVertexRecords(points, count, arc))
    return false;
  if (!arc.ReadValue(flags) || !arc.ReadValue(radius))
    return false;
  if (!std::isfinite(radius))
    return false;
  for (const cVertex3D &p : points)
    if (!FinitePoint(p))
      return false;
  // In version 100 a closed section also means a closed path. This must run before the step below,
  // which sets the section bit on every unmarked record and would otherwise close all those paths:
  // 0x1212 becomes 0x101212, but 0x212 only 0x1212.
  if (version == 100 && (flags & kClosedSection))
    flags |= kClosedPath;
  if (flags & kOpenSectionMark)
    flags &= ~(kOpenSectionMark | kClosedSection); // written open: it stays open
  else
    flags |= kClosedSection;
  UpdateNormal();
  return true;
}

bool cAtomTube3D::MovePoints(const cConstruct *construct, const cVector3D &offset)
{
  const bool moved = MoveVertices(points, construct, offset, 5e-4f);
  UpdateNormal();
  return moved;
}

cAtom *cAtomTube3D::Clone() const
{
  auto *copy = new cAtomTube3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->points = points;
  copy->radius = radius;
  copy->flags = flags;
  // Copied, not recomputed: when the first three points are collinear, the normal is one kept from
  // earlier and cannot be derived from the points.
  copy->normal = normal;
  return copy;
}

int32_t cAtomTube3D::Edit(void *parentWindow, void *)
{
  if (!tubeDialog)
    return 0;
  // The dialog works on local copies, so a cancelled one leaves the tube as it was. The points do
  // not change, and so the normal needs no update.
  float diameter = radius * 2;
  int32_t chosen = flags;
  if (!tubeDialog(parentWindow, diameter, chosen))
    return 0;
  radius = diameter * 0.5f;
  flags = chosen;
  return 1;
}

int32_t cAtomTube3D::GetVertex(int32_t index, cVertex3D *out)
{
  return GetVertexRecord(points, index, out);
}

void cAtomTube3D::SetVertexId(int32_t index, int32_t id)
{
  SetVertexRecordId(points, index, id);
}

// The light element: record and its older forms, transforms, marker drawing, the OpenGL light
// set-up and the default lights.
#include "cAtomSpot3D.h"

#include "AtomStream.h"
#include "ExtentPass.h"
#include "GlBackend.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "TraceOutput.h"
#include "cAtomIndex3D.h"
#include "cAtomMat3D.h"
#include "cConstruct.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Draw compares these with CurrentDrawMode: the first two get the outlined pyramid marker, the
// frame mode bare points, mode 7 nothing.
constexpr int32_t kPlainMode = 0, kSelectionMode = 4, kFrameSelectionMode = 5;
constexpr int32_t kLitTessellatedMode = 7;

bool Finite(const cVector3D &v)
{
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Stops at the first failed read, so v may be partly overwritten when the answer is false.
bool ReadVector(cVirtualArc &arc, cVector3D &v)
{
  return arc.ReadValue(v.x) && arc.ReadValue(v.y) && arc.ReadValue(v.z) && Finite(v);
}

bool WriteVector(cVirtualArc &arc, const cVector3D &v)
{
  return arc.WriteValue(v.x) && arc.WriteValue(v.y) && arc.WriteValue(v.z);
}

bool MatrixFinite(const cMatrix3D &M)
{
  return std::all_of(std::begin(M.m), std::end(M.m), [](double value) { return std::isfinite(value); });
}

// The linear part of M applied to v (row vector), in double precision.
std::array<double, 3> TurnByMatrixExact(const cMatrix3D &M, const cVector3D &v)
{
  // Row 3, the translation, is left out, so a direction turns and scales but does not shift with
  // the origin.
  return {v.x * M.m[0] + v.y * M.m[4] + v.z * M.m[8], v.x * M.m[1] + v.y * M.m[5] + v.z * M.m[9],
          v.x * M.m[2] + v.y * M.m[6] + v.z * M.m[10]};
}

// Narrowing to float can turn a large finite double into infinity, so Load tests the result with
// Finite.
cVector3D TurnByMatrix(const cMatrix3D &M, const cVector3D &v)
{
  const auto [x, y, z] = TurnByMatrixExact(M, v);
  return {float(x), float(y), float(z)};
}

LightEditorFn &Editor()
{
  // A function-local static is built on first use, so an editor can be installed even during the
  // start-up of other static objects.
  static LightEditorFn editor;
  return editor;
}

} // namespace

LightEditorFn SetLightEditor(LightEditorFn editor)
{
  return std::exchange(Editor(), std::move(editor));
}

// ---- protocol ---------------------------------------------------------------------------------------

void cAtomSpot3D::Dump()
{
  TracePrintf("[cAtomSpot3D]\n");
  TracePrintf("Point count = %d\n", int(points.size()));
  TracePrintf("[virtual ATOM3D]\n");
  DumpBase();
}

void cAtomSpot3D::EnumPoints()
{
  for (const cVector3D &p : points)
    EmitPickPoint(p.x, p.y, p.z, 0);
}

void cAtomSpot3D::Transform3D(const cMatrix3D &transform)
{
  cAtom::Transform3D(transform); // roty
  for (cVector3D &p : points)
    Matrix3DTransformPoint(transform, p);
  // Turned and scaled back to unit length in double precision: a matrix with large factors would
  // overflow a float product and leave a direction the record cannot be read back with. A turn
  // that still does not give a finite length keeps the direction as it was.
  const auto [tx, ty, tz] = TurnByMatrixExact(transform, direction);
  // The direction (0, -1, 0) under a scale of 1e30 has length 1e30 here and still divides back to
  // (0, -1, 0); squared in float it would be infinite.
  const double length = std::hypot(tx, ty, tz);
  // The points have already moved at this stage; only the direction stays unchanged.
  if (!std::isfinite(length))
    return;
  // A matrix that scales Y by 0 flattens (0, -1, 0) to length 0, and the division below would give
  // NaN.
  if (!(length > kDegenerateLength)) {
    direction = {0, 0, 0};
    Vec3Normalize(direction); // the fallback of a flattened direction, as before
    return;
  }
  direction = {float(tx / length), float(ty / length), float(tz / length)};
}

cVector3D cAtomSpot3D::Centroid() const
{
  if (points.empty())
    return {0, 0, 0};
  // Sums are kept in double so that many or distant points lose little precision: (0, 0, 0), (2,
  // 0, 0) and (4, 6, 0) average to (2, 2, 0).
  double x = 0, y = 0, z = 0;
  for (const cVector3D &p : points) {
    x += p.x;
    y += p.y;
    z += p.z;
  }
  const double n = double(points.size());
  return {float(x / n), float(y / n), float(z / n)};
}

void cAtomSpot3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // The element has no matrix of its own, its points being stored already placed, so only the
  // outer matrix is passed. The pass must stay alive while the points are added.
  cExtentPass pass(nullptr, outer, box);
  const cVector3D c = Centroid();
  const float s = LightMarkerSize;
  // The three low bits of i choose the signs of x, y and z: i = 5 (binary 101) gives the corner
  // (+s, -s, +s).
  for (int i = 0; i < 8; ++i)
    AddExtentPoint(c.x + ((i & 1) ? s : -s), c.y + ((i & 2) ? s : -s), c.z + ((i & 4) ? s : -s));
  for (const cVector3D &p : points)
    AddExtentPoint(p);
}

bool cAtomSpot3D::MovePoints(const cConstruct *given, const cVector3D &offset)
{
  if (!given)
    return false;
  bool moved = false;
  for (cVector3D &p : points)
    for (int32_t i = 1; i <= given->Count(); ++i) // counted from 1
      if (std::fabs(p.x - given->Coordinate(0, i)) < 5e-4 && std::fabs(p.y - given->Coordinate(1, i)) < 5e-4 &&
          std::fabs(p.z - given->Coordinate(2, i)) < 5e-4) {
        p.x += offset.x;
        p.y += offset.y;
        p.z += offset.z;
        moved = true;
        // Without this a point would move again when the given list holds duplicates, or when its
        // new place is close to a later given point.
        break;
      }
  return moved;
}

cAtom *cAtomSpot3D::Clone() const
{
  // The caller owns the new element. The point list is copied, so later edits of one light leave
  // the other alone.
  auto *copy = new cAtomSpot3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  std::copy(std::begin(colour), std::end(colour), copy->colour);
  copy->flags = flags;
  copy->radius = radius;
  copy->points = points;
  copy->direction = direction;
  return copy;
}

int32_t cAtomSpot3D::Edit(void *parentWindow, void *)
{
  return Editor() ? Editor()(*this, parentWindow) : 0;
}

cColor3D *cAtomSpot3D::GetColor()
{
  static cColor3D shared;
  // Truncated, then clamped: 0.3 gives 76.5 and so 76, while a colour of 1.5 gives 382 and is held
  // at 255.
  auto toByte = [](float c) { return uint8_t(std::clamp(TruncateToInt32(double(c) * 255.0), 0, 255)); };
  shared.r = toByte(colour[0]);
  shared.g = toByte(colour[1]);
  shared.b = toByte(colour[2]);
  shared.a = 255;
  return &shared;
}

void cAtomSpot3D::SetColor(const cColor3D *source, uint32_t)
{
  if (!source)
    return;
  colour[0] = float(source->r) / 255.0f;
  colour[1] = float(source->g) / 255.0f;
  colour[2] = float(source->b) / 255.0f;
  colour[3] = 1.0f;
}

// ---- record -----------------------------------------------------------------------------------------

bool cAtomSpot3D::Save(cVirtualArc &arc)
{
  // The order must match the branch of Load for versions 56 and later. Alpha is not written, which
  // is why Load sets it to 1.
  if (!SaveHeader(arc) || !arc.WriteValue(colour[0]) || !arc.WriteValue(colour[1]) || !arc.WriteValue(colour[2]) ||
      !arc.WriteValue(flags) || !WriteVector(arc, direction) || !arc.WriteValue(radius) ||
      !arc.WriteValue(int32_t(points.size())))
    return false;
  for (const cVector3D &p : points)
    if (!WriteVector(arc, p))
      return false;
  return true;
}

bool cAtomSpot3D::Load(cVirtualArc &arc)
{
  points.clear();
  if (!LoadHeader(arc))
    return false;
  // The version selects one of three layouts; colour and flags come first in all of them.
  const uint8_t version = AtomHeaderVersion;
  if (!arc.ReadValue(colour[0]) || !arc.ReadValue(colour[1]) || !arc.ReadValue(colour[2]) ||
      !std::isfinite(colour[0]) || !std::isfinite(colour[1]) || !std::isfinite(colour[2]) || !arc.ReadValue(flags))
    return false;
  colour[3] = 1.0f;
  // The point list of versions 55 and later; fewer than one point reads as one at the origin.
  auto readPoints = [&]() {
    int32_t n = 0;
    // Each point takes three 4-byte floats. The product is formed in 64 bits, as a count of 400
    // million needs 4.8e9 bytes, and it is checked before resize so that a damaged count cannot
    // cause a huge allocation.
    if (!arc.ReadValue(n) || (n > 0 && !arc.HasBytes(uint64_t(n) * 12)))
      return false;
    if (n < 1) {
      points.assign(1, cVector3D{0, 0, 0});
      return true;
    }
    points.resize(size_t(n));
    for (cVector3D &p : points)
      if (!ReadVector(arc, p))
        return false;
    return true;
  };
  // The stored direction is only checked to be finite, not normalised, so code that needs a unit
  // vector normalises its own copy, as Draw does.
  if (version >= 56)
    return ReadVector(arc, direction) && arc.ReadValue(radius) && std::isfinite(radius) && readPoints();
  // Both older layouts continue with a matrix and the radius; position and direction are derived
  // from the matrix.
  cMatrix3D M;
  if (!Matrix3DLoad(M, arc) || !MatrixFinite(M) || !arc.ReadValue(radius) || !std::isfinite(radius))
    return false;
  // The matrix is finite in double, but an entry such as 1e39 becomes infinite as a float, hence
  // the second check.
  const cVector3D translation{float(M.m[12]), float(M.m[13]), float(M.m[14])};
  if (!Finite(translation))
    return false;
  if (version == 55) {
    if (!readPoints())
      return false;
    direction = {float(-M.m[8]), float(-M.m[9]), float(-M.m[10])}; // the local -Z axis
    // A row too short to give a direction falls back to straight down, the same value a new light
    // starts with.
    if (!Finite(direction) || std::sqrt(Dot(direction, direction)) <= kDegenerateLength)
      direction = {0, -1, 0};
    else
      Vec3Normalize(direction);
    // Points of this version are relative to the matrix origin. Only the translation is added; the
    // rotation is used for the direction alone.
    for (cVector3D &p : points) {
      p.x += translation.x;
      p.y += translation.y;
      p.z += translation.z;
    }
    // The sum of two finite floats can still overflow, so the moved points are checked again.
    return std::all_of(points.begin(), points.end(), Finite);
  }
  // All five floats are read to bring the archive to the end of the record, though only the first
  // and the last are used.
  float f[5];
  for (float &value : f)
    if (!arc.ReadValue(value))
      return false;
  if (f[4] > 0)
    flags |= kFlagBright;
  // Adds to the flags already read: a first value of 2 sets both bits even when the last value is
  // 0.
  if (f[0] > 1)
    flags |= kFlagBright | kFlagSpot;
  points.assign(1, translation);
  direction = TurnByMatrix(M, cVector3D{0, 0, -1});
  if (!Finite(direction))
    return false;
  Vec3Normalize(direction);
  return true;
}

// ---- lights ---------------------------------------------------------------------------------------

void cAtomSpot3D::GLColour(float out[4]) const
{
  const float k = (flags & kFlagBright) ? 2.0f : 1.0f;
  for (int i = 0; i < 4; ++i)
    out[i] = colour[i] * k;
}

float cAtomSpot3D::QuadraticAttenuation(int32_t units) const
{
  if (!(flags & kFlagBright))
    return 0.0f;
  // The constants give 0.1 / 5000 = 2e-5 and 0.1 / 500000 = 2e-7. A factor 100 times smaller gives
  // the same fall-off at 10 times the distance: 1 / 1.2 of the light at 100 and at 1000.
  const float m = units < 2 ? 2500.0f : 250000.0f;
  return 0.1f / (2.0f * m);
}

void cAtomSpot3D::SetupGLLight(int32_t n) const
{
  const GLenum light = GLenum(GL_LIGHT0 + n);
  float c[4];
  GLColour(c);
  static constexpr float kNoAmbient[4] = {0, 0, 0, 1};
  glEnable(light);
  glLightfv(light, GL_DIFFUSE, c);
  glLightfv(light, GL_SPECULAR, c);
  glLightfv(light, GL_AMBIENT, kNoAmbient);
  const cVector3D centre = Centroid();
  // The fourth component 1 makes the light positional. OpenGL transforms position and spot
  // direction by the model-view matrix current at the call, so the view must be loaded before.
  const float position[4] = {centre.x, centre.y, centre.z, 1.0f};
  glLightfv(light, GL_POSITION, position);
  const float spotDirection[3] = {direction.x, direction.y, direction.z};
  glLightfv(light, GL_SPOT_DIRECTION, spotDirection);
  // 180 switches the cone off and lights all round; 90 lights the half space in front of the
  // direction.
  glLightf(light, GL_SPOT_CUTOFF, (flags & kFlagSpot) ? 90.0f : 180.0f);
  glLightf(light, GL_SPOT_EXPONENT, 1.0f);
  glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
  glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
  glLightf(light, GL_QUADRATIC_ATTENUATION, QuadraticAttenuation(ProgramSettings().units));
}

cAtomSpot3D &StaticLight(int32_t i)
{
  static std::array<std::unique_ptr<cAtomSpot3D>, 8> lights;
  // An index outside the range is clamped, so 9 answers light 7. Each light is created on first
  // use and then kept, so the reference stays valid.
  const size_t k = size_t(std::clamp(i, 0, 7));
  if (!lights[k])
    lights[k] = std::make_unique<cAtomSpot3D>();
  return *lights[k];
}

int32_t SetupDefaultLights(const cMatrix3D &view)
{
  const float k = 0.4f * ProgramSettings().lightingIntensity;
  cMatrix3D eyeToWorld = view;
  // The identity replaces whatever a failed inversion may have left in the copy.
  if (!Matrix3DInvert(eyeToWorld))
    eyeToWorld = cMatrix3D{};
  const float tx = float(eyeToWorld.m[12]), ty = float(eyeToWorld.m[13]);
  // With an inverse that only translates by (100, 50, 0), the eye-space points (10, 10, 0), (-10,
  // -10, 0) and the origin land at (110, 60, 0), (90, 40, 0) and (100, 50, 0).
  const cVector3D eyePoints[3] = {{0.1f * tx, 0.2f * ty, 0}, {-0.1f * tx, -0.2f * ty, 0}, {0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    cAtomSpot3D &light = StaticLight(i);
    cVector3D p = eyePoints[i];
    Matrix3DTransformPoint(eyeToWorld, p);
    light.points.assign(1, p);
    // The lights persist between calls, so colour and flags are set afresh; otherwise the factor
    // 1.5 below would build up with each call.
    light.colour[0] = light.colour[1] = light.colour[2] = k;
    light.colour[3] = 1.0f;
    light.flags = 0;
  }
  cAtomSpot3D &eyeLight = StaticLight(2);
  eyeLight.flags |= cAtomSpot3D::kFlagCross;
  for (float &c : eyeLight.colour)
    c *= 1.5f;
  return 3;
}

// ---- marker ---------------------------------------------------------------------------------------

void cAtomSpot3D::MarkerFrame(const cVector3D &point, cMatrix3D &out) const
{
  cVector3D axisZ{-direction.x, -direction.y, -direction.z};
  Vec3Normalize(axisZ);
  cVector3D axisX;
  Vec3PerpendicularOf(axisX, axisZ);
  // Z × X gives Y, which keeps the basis right-handed.
  const cVector3D axisY = Cross(axisZ, axisX);
  const cVector3D rows[4] = {axisX, axisY, axisZ, point};
  for (int r = 0; r < 4; ++r) {
    out.m[4 * r] = rows[r].x;
    out.m[4 * r + 1] = rows[r].y;
    out.m[4 * r + 2] = rows[r].z;
    // The last column is (0, 0, 0, 1), so the matrix is affine, and its translation sits in
    // elements 12 to 14 where OpenGL expects it.
    out.m[4 * r + 3] = r == 3 ? 1.0 : 0.0;
  }
}

void cAtomSpot3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  // BeginElement is called before HideLights is tested, so the trap is told of the element even
  // when lights are hidden.
  if (!trap->BeginElement(this) || HideLights)
    return;
  const int32_t mode = CurrentDrawMode;
  if (mode == kLitTessellatedMode || mode == kModeGlass || mode == kModeTriangleCapture || mode == kModeShadowVolume)
    return;
  if (mode == kFrameSelectionMode) {
    trap->BeginPoints();
    for (const cVector3D &p : points)
      trap->Vertex3fv(&p.x);
    trap->End();
    return;
  }
  // Counts elements, not positions: a light with five points adds one.
  if (!points.empty())
    ++LightMarkersDrawn;
  // The marker's own OpenGL state (inverted colours, emission, point size, outlines) is set only
  // when a context is current: the modes that answer questions draw without one.
  const bool gl = mdlt::GlContextIsCurrent();
  const float s = LightMarkerSize;
  trap->SetMaterial(&BuiltInMeshMaterial(-3), false);
  if (mode != kPlainMode && mode != kSelectionMode) {
    static constexpr float kWhite[4] = {1, 1, 1, 1}, kNoEmission[4] = {0, 0, 0, 1};
    float pointSize = 1.0f;
    if (gl) {
      glGetFloatv(GL_POINT_SIZE, &pointSize);
      glEnable(GL_COLOR_LOGIC_OP);
      // Inverting the pixels already drawn keeps the marker visible on dark and light backgrounds.
      glLogicOp(GL_INVERT);
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kWhite);
      glPointSize(3.0f);
    }
    for (const cVector3D &p : points) {
      cMatrix3D frame;
      MarkerFrame(p, frame);
      trap->PushMatrix();
      trap->MultMatrix(frame.m);
      trap->BeginPoints();
      // The frame's translation is the light position, so the local origin is the point itself.
      trap->Vertex3d(0, 0, 0, false);
      trap->End();
      if (flags & kFlagCross) {
        trap->BeginLines();
        for (int axis = 0; axis < 3; ++axis) {
          double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
          // Each line runs from -s to s along one axis of the frame, 2s long and centred on the
          // light.
          a[axis] = -s;
          b[axis] = s;
          trap->Vertex3d(a[0], a[1], a[2], false);
          trap->Vertex3d(b[0], b[1], b[2], false);
        }
        trap->End();
      }
      trap->PopMatrix();
    }
    // Only the point size returns to its earlier value; logic operation and emission are set to
    // off and black, whatever they were before.
    if (gl) {
      glDisable(GL_COLOR_LOGIC_OP);
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kNoEmission);
      glPointSize(pointSize);
    }
    return;
  }
  cColor3D grey;
  grey.r = grey.g = grey.b = 128;
  grey.a = 255;
  trap->SetMaterial(&grey, false);
  GLint polygonMode[2] = {GL_FILL, GL_FILL};
  if (gl) {
    // The query fills two values, front and back, which is why the array has two entries and both
    // sides are restored separately.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  }
  cVector3D d = direction;
  Vec3Normalize(d);
  cVector3D u;
  Vec3PerpendicularOf(u, d);
  cVector3D w = Cross(d, u);
  Vec3Normalize(w);
  const float half = s / 2;
  for (const cVector3D &p : points) {
    // The marker is a pyramid with its tip at the light and its base centre s further along the
    // direction. With s = 2, a light at the origin and direction (0, -1, 0), the base centre is
    // (0, -2, 0) and the base is 2 wide.
    const cVector3D B{p.x + s * d.x, p.y + s * d.y, p.z + s * d.z};
    auto corner = [&](float su, float sw) {
      return cVector3D{B.x + half * (su * u.x + sw * w.x), B.y + half * (su * u.y + sw * w.y),
                       B.z + half * (su * u.z + sw * w.z)};
    };
    // The first corner is repeated to close the fan: six vertices make the four sides, and the
    // base stays open.
    const cVector3D fan[6] = {p, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), corner(-1, -1)};
    trap->BeginTriangleFan();
    for (const cVector3D &v : fan)
      trap->Vertex3fv(&v.x);
    trap->End();
  }
  if (gl) {
    glPolygonMode(GL_FRONT, GLenum(polygonMode[0]));
    glPolygonMode(GL_BACK, GLenum(polygonMode[1]));
  }
}

// The 3D creation factory, the 3D axis orientation and the box, sphere, cylinder, boolean, disc
// and cone forms.
#include "Create3D.h"

#include "CreationForms.h"
#include "CreationResources.h"
#include "ElementEditDialogs.h"
#include "Elements3D.h"
#include "MessageBoxes.h"
#include "Planes.h"
#include "ProgramSettings.h"
#include "RevolutionForms.h"
#include "cRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kEps = kDegenerateLength; // 2^-23, every length test
// Help topics handed to the forms; the strings below are resource ids for titles, prompts and
// messages.
constexpr int kHelpBox = 40007, kHelpCylinder = 40020, kHelpBoolean = 40000;
constexpr int kStringRadius = 40051, kStringSphere = 40052, kStringFlatBox = 40086;
constexpr const char *kInternalError = "cAtom::ATOM_MULTI3D - internal error (please contact distributor)";

// Loops and builders use this clamped count rather than s.count, so a bad stored value cannot lead
// outside the array.
int32_t Count(const cConstruct3D &s) { return std::clamp(s.count, 0, kMaxConstructPoints); }

// Point i of the set, or the origin (flags and id 0) when the set holds fewer points.
cVertex3D Pt(const cConstruct3D &s, int32_t i) { return i >= 0 && i < Count(s) ? s.points[i] : cVertex3D{}; }
cVector3D Vec(const cVertex3D &v) { return {v.x, v.y, v.z}; }
cVector3D P(const cConstruct3D &s, int32_t i) { return Vec(Pt(s, i)); }

// Adds to the translation slots 12 to 14. Call it last: a scale or rotation multiplied in
// afterwards would move the offset too.
void AddTranslation(cMatrix3D &m, const cVector3D &p)
{
  m.m[12] += p.x;
  m.m[13] += p.y;
  m.m[14] += p.z;
}

// Works on its own copy. For a pure rotation the transpose is the inverse, so this turns a
// world-to-local frame into the local-to-world one that elements need.
cMatrix3D Transposed(cMatrix3D m)
{
  Matrix3DTranspose(m);
  return m;
}

// Relies on a default cMatrix3D being the identity, as the other builders here do.
cMatrix3D Translation(const cVector3D &p)
{
  cMatrix3D m;
  m.m[12] = p.x;
  m.m[13] = p.y;
  m.m[14] = p.z;
  return m;
}

// Distance from x to the line a–b; 0 when a and b coincide.
float LineDistance(const cVector3D &x, const cVector3D &a, const cVector3D &b)
{
  const cVector3D d = b - a;
  const float sum = std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
  const float squared = Dot(d, d);
  // The second test works on the squared length, so points up to about 0.00035 apart already count
  // as coincident. Callers see that as distance 0.
  if (sum < kEps || squared <= kEps)
    return 0.0f;
  // Cross product over length: for the line (0,0,0)-(0,2,0) and x = (3,1,0) this is 6 / 2 = 3.
  return Cross(x - a, d).Length() / std::sqrt(squared);
}

bool SameWithin(const cVertex3D &a, const cVertex3D &b)
{
  // Compares each coordinate separately and ignores flags and ids, so two points with different
  // flags can still be the same place.
  return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps && std::fabs(a.z - b.z) < kEps;
}

cVector3D ToLocal(const cConstruct3D &s, cVector3D p)
{
  // Callers subtract two mapped points, so any translation in placement cancels out and only the
  // turned difference remains.
  if (s.frameSet)
    Matrix3DTransformPoint(s.placement, p);
  return p;
}

// Turns an element built in world axes into the oriented axes about p0.
void TurnByOrientation(cAtom *element, const cConstruct3D &s)
{
  if (!element || !s.frameSet)
    return;
  const cVector3D p0 = P(s, 0);
  // Order matters: p0 goes to the origin, the axes turn about it, and p0 goes back. Without the
  // first step the element would swing around the world origin.
  cMatrix3D m = Translation(p0 * -1.0f);
  Matrix3DMultiply(m, s.axes);
  Matrix3DMultiply(m, Translation(p0));
  element->Transform3D(m);
}

float SweepFromDegrees(const cDiscValues &v)
{
  // With fullCircle set the angle is ignored; otherwise degrees become radians, 90 giving about
  // 1.5708.
  return v.fullCircle ? 6.28318530718f : v.angle * 3.1415927f * 0.0055555557f;
}

// The dialog's reading of a sweep: 360 and full circle when within 2^-23 of a turn.
void SettleFullCircle(cDiscValues &v)
{
  if (std::fabs(v.angle - 360.0f) < kEps) {
    v.angle = 360.0f;
    v.fullCircle = true;
  } else
    v.fullCircle = false;
}

// ---- rows of the table without forms of their own ------------------------------------------------

cAtom *CreateSphere(const cConstruct3D &s)
{
  float radius = 0;
  const int32_t n = Count(s);
  // One point asks for the radius, two measure it from centre to surface, and any other count is
  // refused.
  if (n == 1) {
    if (!AskSphereRadius(radius))
      return nullptr;
  } else if (n == 2)
    radius = (P(s, 1) - P(s, 0)).Length();
  else
    return nullptr;
  // A zero radius would give a matrix that flattens the sphere to a point, so it is refused before
  // anything is allocated.
  if (radius < kEps)
    return nullptr;
  auto *sphere = new cAtomSphere;
  Matrix3DScale(sphere->m_matrix, radius, radius, radius);
  const cVector3D p0 = P(s, 0);
  sphere->m_matrix.m[12] = p0.x;
  sphere->m_matrix.m[13] = p0.y;
  sphere->m_matrix.m[14] = p0.z;
  return sphere;
}

cAtom *CreateCylinder(const cConstruct3D &s)
{
  const int32_t n = Count(s);
  if (n < 1 || n > 3)
    return nullptr;
  cShapeDefaults &kept = ShapeDefaults();
  // The kept sizes are passed by reference and change only when the form is accepted. They are
  // then kept even if the test below refuses them.
  if (!AskCylinderSize(kept.cylinderLength, kept.cylinderDiameter, s))
    return nullptr;
  const float radius = kept.cylinderDiameter * 0.5f, half = kept.cylinderLength * 0.5f;
  if (!(radius > kEps) || !(half > kEps))
    return nullptr;
  auto *cylinder = new cAtomCylinder;
  cMatrix3D &m = cylinder->m_matrix;
  // The shift of 1 along y comes before the scaling, which stretches it to half the length. For
  // length 10 the centre ends up 5 along the axis, so the base rather than the middle sits on p0.
  m.m[13] += 1.0;
  Matrix3DScale(m, radius, half, radius);
  cMatrix3D frame;
  // A single point gives no direction, so the cylinder stands along the world y axis.
  Matrix3DFromDirectionY(frame, n == 1 ? cVector3D{0, 1, 0} : P(s, 1) - P(s, 0));
  Matrix3DMultiply(m, Transposed(frame));
  AddTranslation(m, P(s, 0));
  return cylinder;
}

cAtom *CreateTube(const cConstruct3D &s)
{
  const int32_t n = Count(s);
  auto &build = PendingKinds().tube;
  if (n < 2)
    return nullptr;
  cShapeDefaults &kept = ShapeDefaults();
  // Edited as copies so that a cancelled form leaves the kept values alone.
  float diameter = kept.tubeDiameter;
  int32_t flags = kept.tubeFlags;
  if (!CreationForms().Tube(diameter, flags))
    return nullptr;
  kept.tubeDiameter = diameter;
  kept.tubeFlags = flags;
  // Two points cannot close a path. The flag is removed only after the user's choice was stored,
  // so it is offered again for the next tube.
  if (n < 3)
    flags &= ~kTubeClosedPath;
  return build ? build(n, s.points, diameter * 0.5f, flags) : nullptr;
}

cAtom *CreateRevolution(const cConstruct3D &s)
{
  float angle = 360;
  int32_t faces = 18;
  bool invert = false;
  if (!RunRotationForm(angle, faces, invert))
    return nullptr;
  auto &build = PendingKinds().revolution;
  // The form answers in degrees, the builder takes radians: the initial 360 becomes about 6.2832.
  return build ? build(Count(s), s.points, faces, angle * 3.1415927f * 0.0055555557f, invert) : nullptr;
}

cAtom *CreateSplineLine(const cConstruct3D &s)
{
  int32_t n = Count(s);
  // A last point lying on the first means a closed curve, and the duplicate is dropped. From four
  // points on, so at least three remain: A B C A becomes A B C, closed.
  if (n >= 4 && SameWithin(s.points[n - 1], s.points[0]))
    --n;
  const bool closed = n != Count(s);
  auto &build = PendingKinds().splineLine;
  // A spline needs two points; fewer make no curve.
  if (n < 2 || !build)
    return nullptr;
  // The second argument is the point count capped at 4: three points pass 3, nine pass 4.
  return build(closed, std::min(n, 4), n, s.points);
}

cAtom *CreatePoster(const cConstruct3D &s)
{
  const int32_t n = Count(s);
  auto &build = PendingKinds().poster;
  if (n < 1 || !build)
    return nullptr;
  float size = 0;
  float stored = 0;
  // A saved size of 0.1 or less falls back to 170 whatever the units; the units decide only when
  // nothing is saved.
  if (RegReadFloat("Poster3D_size", stored))
    size = stored > 0.1f ? stored : 170.0f;
  else
    size = ProgramSettings().units == 2 ? 1700.0f : 170.0f;
  if (n >= 2) {
    // Two points override the saved size with their difference in y alone. The second must be at
    // least 1 above the first, so a downward or level pair is refused.
    size = P(s, 1).y - P(s, 0).y;
    if (size < 1.0f)
      return nullptr;
  }
  return build(s.points[0], size);
}

// Calls a builder that may not be registered: an empty one yields null, which the factory's
// callers read as a refused creation.
template <class Fn, class... A> cAtom *Pending(const Fn &fn, A... args) { return fn ? fn(args...) : nullptr; }

} // namespace

cShapeDefaults &ShapeDefaults()
{
  // One set for the whole run: forms start from it, and measured sizes are written into it as
  // well.
  static cShapeDefaults values;
  return values;
}

bool AskSphereRadius(float &radius)
{
  // Must come before the resource texts are read; a text that is still not found falls back to the
  // literal.
  EnsureCreationResources();
  double value = radius;
  const std::string title = ResourceText(kStringSphere).value_or("Sphere");
  const std::string prompt = ResourceText(kStringRadius).value_or("Rayon");
  // The form edits a local double, so the caller's radius is untouched on cancel.
  if (!CreationForms().AskNumber(title.c_str(), prompt.c_str(), value))
    return false;
  radius = float(value);
  return true;
}

// ---- the factory --------------------------------------------------------------------------------------

cAtom *CreateAtom3DFromPoints(const cConstruct3D &points, void *parentWindow, int32_t typeId, int32_t kind,
                              void *object)
{
  const cConstruct3D &s = points;
  const int32_t n = Count(s);
  const cVertex3D *v = s.points;
  cPendingKinds &pending = PendingKinds();
  cAtom *element = nullptr;
  // The orientation reaches elements in different ways: some builders take the whole set and apply
  // it themselves, the cut receives the axes, and the torus, arc, cone and text are built in world
  // axes and turned here. Turning an element whose builder already used the axes would rotate it
  // twice.
  switch (typeId) {
  case ATOM_BOX3D: return CreateBoxFromPoints(parentWindow, s);
  case ATOM_SPOT3D: return Pending(pending.light, parentWindow, n, v, object);
  case ATOM_SPHERE3D: return CreateSphere(s);
  case ATOM_CYLINDER3D: return CreateCylinder(s);
  case ATOM_TORUS3D:
    element = cAtomTorus3D::Create(uint32_t(n), P(s, 0), P(s, 1), P(s, 2));
    TurnByOrientation(element, s);
    return element;
  case ATOM_POLYG3D:
    // The polygon builder reads the points and the orientation; it changes neither.
    return CreatePolygonFromConstruct(const_cast<cConstruct3D &>(s), kind, parentWindow);
  case ATOM_WALLS3D: return Pending(pending.walls, n, v);
  case ATOM_GRID3D:
    // Only the low four bits of kind choose the grid, so 0x10 still means rows.
    if ((kind & 0xF) == 0)
      return Pending(pending.gridRows, n, v);
    if ((kind & 0xF) == 1)
      return Pending(pending.gridSweep, n, v);
    return nullptr;
  case ATOM_POLYH3D: return cAtomPolyh3D::CreateFromPoints(s);
  case ATOM_TUBE3D: return CreateTube(s);
  case ATOM_ROT3D: return CreateRevolution(s);
  case ATOM_PRISM3D:
    if (kind == 0)
      return cAtomPrism3D::CreateFromPoints(n, v);
    if (kind == 1)
      return cAtomPrism3D::CreateFromOutline(n, v);
    return nullptr;
  case ATOM_SBEZIER3D: return Pending(pending.bezierSurface, n, v);
  case ATOM_LINE3D: return cAtomLine3D::Create(n, v);
  case ATOM_LSPLINE3D: return CreateSplineLine(s);
  case ATOM_SSPLINE3D: return Pending(pending.splineSurface, object);
  case ATOM_ARC3D:
    element = CreateArc3DFromPoints(s);
    // Three points already give the arc its plane, so the orientation applies only to the other
    // counts.
    if (n != 3)
      TurnByOrientation(element, s);
    return element;
  case ATOM_ARCCONE3D:
    element = CreateCone3DFromPoints(s);
    // From two points on the cone's axis follows the points, and the orientation must not turn it
    // again.
    if (n <= 1)
      TurnByOrientation(element, s);
    return element;
  case ATOM_TEXT3D:
    element = Pending(pending.text3D, Pt(s, 0));
    if (n <= 1)
      TurnByOrientation(element, s);
    return element;
  case ATOM_LBEZIER3D: return Pending(pending.bezierLine, n, v);
  case ATOM_DIM3D: return cAtomDim3D::CreateFromPoints(n, v);
  case ATOM_VOLOFFSET3D: return Pending(pending.profiledSlab, n, v);
  case ATOM_BOOL3D: return CreateBooleanPrimitive(parentWindow, s);
  case ATOM_MULTI3D: myErrorMsg("%s", kInternalError); return nullptr;
  case ATOM_POSTER3D: return CreatePoster(s);
  case ATOM_INDEXED3D: return cAtomIndex3D::CreateExtrusion(n, v);
  case ATOM_CUT3D: return cAtomCsg3D::Create(0, n, v, s.frameSet ? &s.axes : nullptr);
  default: return nullptr; // outside 11..48, or a kind without a creation path
  }
}

// ---- the axis orientation --------------------------------------------------------------------------

bool OrientAxes3D(cConstruct3D &s)
{
  const int32_t n = Count(s);
  if (n >= 2) {
    cVector3D d1 = P(s, 1) - P(s, 0), d2{0, 1, 0};
    if (n == 2) {
      // Two points give only a heading: the height difference is removed and y stays up. A
      // vertical pair has no heading left and is refused. With three points, the second segment
      // supplies the other direction instead.
      d1.y = 0;
      if (d1.Length() < kEps)
        return false;
    } else
      d2 = P(s, 2) - P(s, 1);
    // Three points on one line give no frame: the orientation stays as it was.
    cMatrix3D inverse;
    if (!Matrix3DFromAxes(inverse, d1, d2))
      return false;
    // The set is written only now, so each refusal above leaves the previous orientation intact.
    // The frame maps world to local, hence placement; its transpose maps back, hence axes.
    s.placement = inverse;
    s.axes = Transposed(inverse);
    s.frameSet = true;
    return true;
  }
  double angle = 0;
  if (!CreationForms().AxisAngle(angle, false))
    return false;
  // Reached only after the form is accepted. An angle of 0 leaves the identity and clears
  // frameSet, which removes an existing orientation.
  Matrix3DIdentity(s.axes);
  Matrix3DIdentity(s.placement);
  s.frameSet = std::fabs(angle) > kEps;
  if (s.frameSet) {
    Matrix3DRotateY(s.axes, angle * 3.14159265359 * 0.005555555555555556);
    s.placement = Transposed(s.axes);
  }
  return true;
}

// ---- box ----------------------------------------------------------------------------------------------

cAtomBox *CreateBoxFromPoints(void *parentWindow, const cConstruct3D &s)
{
  // The flat-box message below is a resource string, so the resources have to be there first.
  EnsureCreationResources();
  const int32_t n = Count(s);
  cShapeDefaults &kept = ShapeDefaults();
  if (n == 1 || n == 2) {
    if (n == 1) {
      if (!CreationForms().Form(parentWindow, kHelpBox, "Parallélépipède", "&X dim. %9f; &Y dim. %9f; &Z dim. %9f;",
                                {&kept.box[0], &kept.box[1], &kept.box[2]}))
        return nullptr;
    } else {
      // Sizes are measured along the oriented axes and keep their sign: (1,1,1) to (4,3,6) without
      // a frame gives 3, 2, 5. They overwrite the kept sizes, so the next one-point box offers
      // them in its form.
      const cVector3D d = ToLocal(s, P(s, 1)) - ToLocal(s, P(s, 0));
      kept.box[0] = d.x;
      kept.box[1] = d.y;
      kept.box[2] = d.z;
    }
    if (std::fabs(kept.box[0]) < kEps || std::fabs(kept.box[1]) < kEps || std::fabs(kept.box[2]) < kEps) {
      myError(kStringFlatBox);
      return nullptr;
    }
    cMatrix3D m;
    // Scale first, while the box is still on its own axes, then turn, then move. Turning before
    // scaling would skew an oriented box.
    Matrix3DScale(m, kept.box[0], kept.box[1], kept.box[2]);
    if (s.frameSet)
      Matrix3DMultiply(m, s.axes);
    AddTranslation(m, P(s, 0));
    auto *box = new cAtomBox;
    box->Transform3D(m);
    return box;
  }
  if (n == 3) {
    // The height of a box on three points is asked over the main window.
    if (!CreationForms().Form(nullptr, kHelpBox, "Parallélépipède", "Dimension %10f", {&BoxFactoryHeight}))
      return nullptr;
  } else if (n == 4) {
    // The fourth point only gives the height: its signed value in the plane equation of the first
    // three, so the box can rise on either side of the base.
    cPlane3D plane;
    if (!PolygonPlane3D(plane, 3, s.points))
      return nullptr;
    const cVector3D p3 = P(s, 3);
    BoxFactoryHeight = float(plane.a * p3.x + plane.b * p3.y + plane.c * p3.z + plane.d);
  } else
    return nullptr;
  // The negated test refuses a zero height and a NaN alike.
  if (!(std::fabs(BoxFactoryHeight) > kEps))
    return nullptr;
  // The height is not an argument: it travels through BoxFactoryHeight, which must be set before
  // this call. It also stays there as the starting value of the next three-point form.
  return cAtomBox::CreateFromThreePoints(P(s, 0), P(s, 1), P(s, 2));
}

int32_t EditBoxElement(cAtomBox &box, void *parentWindow)
{
  // The low three bits hold a single texture mode, shown as four exclusive buttons; the chamfer is
  // a separate bit.
  const int32_t mode = box.m_flags & 7;
  bool standard = mode == 0, sixth = mode == cAtomBox::kFlagSixthPerFace, fitted = mode == cAtomBox::kFlagFitted,
       front = mode == cAtomBox::kFlagFrontOnly, chamfer = (box.m_flags & cAtomBox::kFlagChamfer) != 0;
  float size = box.m_chamfer;
  if (!CreationForms().Form(parentWindow, kHelpBox, "Modification Parallélépipède",
                            "&Standard %1B;&Utiliser 1 / 6 texture par face %1B;&Adapter texture sur chaque face "
                            "%1B;Texture sur &Face Avant %1B;%e;&Chanfrein %1b;-> %6f;",
                            {&standard, &sixth, &fitted, &front, &chamfer, &size}))
    return 0;
  float scale[3];
  Matrix3DGetScale(box.m_matrix, scale);
  const float smallest = std::min({scale[0], scale[1], scale[2]});
  // A chamfer may take at most half of the smallest dimension: a 10 x 4 x 6 box allows up to 2. A
  // larger size, or one under 0.009, switches the chamfer off instead of being clamped.
  if (size > smallest * 0.5f || size < 0.009f)
    chamfer = false;
  // Only an accepted chamfer becomes the default; a rejected size does not.
  if (chamfer)
    BoxChamferDefault = size;
  // The flags are rebuilt whole, so nothing but the texture mode and the chamfer bit remains.
  // Standard needs no test because it is the value 0 left when the other modes are off.
  box.m_flags = (sixth ? cAtomBox::kFlagSixthPerFace : fitted ? cAtomBox::kFlagFitted : front ? cAtomBox::kFlagFrontOnly : 0) |
                (chamfer ? cAtomBox::kFlagChamfer : 0);
  // The size is stored even with the chamfer off, so the form shows it again next time. The update
  // must follow, since it works from the new flags and size.
  box.m_chamfer = size;
  box.UpdateFromMatrix();
  return 1;
}

// ---- cylinder --------------------------------------------------------------------------------------

bool AskCylinderSize(float &length, float &diameter, const cConstruct3D &s)
{
  const int32_t n = Count(s);
  float l = length, d = diameter;
  // Points take precedence over the caller's values: the second gives the length, and the third
  // gives the diameter as twice its distance from the axis.
  if (n >= 2)
    l = (P(s, 1) - P(s, 0)).Length();
  if (n >= 3)
    d = 2.0f * LineDistance(P(s, 2), P(s, 0), P(s, 1));
  char format[96];
  // The doubled percent signs survive as the form's own field codes, and a measured value is
  // marked with a trailing dash. Two points give "&Longueur %9f-; &Diamètre %9f;".
  std::snprintf(format, sizeof format, "&Longueur %%9f%s; &Diamètre %%9f%s;", n >= 2 ? "-" : "", n >= 3 ? "-" : "");
  if (!CreationForms().Form(nullptr, kHelpCylinder, "Cylindre", format, {&l, &d}))
    return false;
  length = l;
  diameter = d;
  return true;
}

// ---- boolean primitives --------------------------------------------------------------------------

cAtom *CreateBooleanPrimitive(void *parentWindow, const cConstruct3D &s)
{
  const int32_t n = Count(s);
  cShapeDefaults &kept = ShapeDefaults();
  cPendingKinds &pending = PendingKinds();
  bool high = false; // shown disabled: always the standard detail
  const cVector3D p0 = P(s, 0), p1 = P(s, 1);
  if (n < 2)
    return nullptr;
  // The number of points decides which solids are offered: two for box or sphere, three for
  // cylinder, cone or torus, four or more for prism or pyramid.
  if (n == 2) {
    if (!CreationForms().Form(parentWindow, kHelpBoolean, "Primitive Booléenne",
                              "&Parallélépipède %1B;&Sphère %1B;sépa %1e;&Haute résolution %-1b;",
                              {&kept.boolBox, &kept.boolSphere, &high}))
      return nullptr;
    if (kept.boolBox) {
      const cVector3D d = ToLocal(s, p1) - ToLocal(s, p0);
      // Each side along the oriented axes must reach 0.01. Tested before the builder is called, so
      // a refusal leaves no element behind.
      if (std::fabs(d.x) < 0.01f || std::fabs(d.y) < 0.01f || std::fabs(d.z) < 0.01f)
        return nullptr;
      cAtom *box = Pending(pending.boolPrimitive, 1);
      if (!box)
        return nullptr;
      cMatrix3D m;
      Matrix3DScale(m, d.x, d.y, d.z);
      if (s.frameSet)
        Matrix3DMultiply(m, s.axes);
      AddTranslation(m, p0); // the first point itself, not mapped
      box->Transform3D(m);
      return box;
    }
    // The sphere uses the plain distance and ignores the orientation, which would not change its
    // shape.
    const float radius = (p1 - p0).Length();
    if (radius < 0.01f)
      return nullptr;
    cAtom *sphere = Pending(pending.boolSphere, 31, 31, radius);
    if (sphere)
      sphere->Transform3D(Translation(p0));
    return sphere;
  }
  if (n == 3) {
    if (!CreationForms().Form(parentWindow, kHelpBoolean, "Primitive Booléenne",
                              "&Cylindre %1B;Cô&ne %1B;&Tore %1B;separa %1e;&Haute résolution %-1b;",
                              {&kept.boolCylinder, &kept.boolCone, &kept.boolTorus, &high}))
      return nullptr;
    const cVector3D a = p1 - p0, p2 = P(s, 2);
    // The same distance serves twice: as ring radius for the torus, as length for the cylinder and
    // cone.
    const float w = a.Length();
    if (w < 0.01f)
      return nullptr;
    if (kept.boolTorus) {
      // The tube radius is how far the third point lies beyond the ring: p1 at 10 and p2 at 13
      // from p0 give 3. A p2 inside the ring gives a negative value, and one at 20 or more a tube
      // as thick as the ring; both are refused.
      const float tube = (p2 - p0).Length() - w;
      // The tube must be thinner than the ring, and a tube at all.
      if (!(w > tube) || tube <= kEps)
        return nullptr;
      cAtom *torus = Pending(pending.boolTorus, 32, 32, w, tube);
      if (!torus)
        return nullptr;
      cMatrix3D frame;
      Matrix3DFromDirectionX(frame, a);
      cMatrix3D m = Transposed(frame);
      AddTranslation(m, p0);
      torus->Transform3D(m);
      return torus;
    }
    const float r = LineDistance(p2, p0, p1);
    if (r < 0.01f)
      return nullptr;
    // The torus was handled above, so whatever is not a cone here is built as a cylinder.
    cAtom *solid = Pending(pending.boolPrimitive, kept.boolCone ? 3 : 2);
    if (!solid)
      return nullptr;
    cMatrix3D m, frame;
    // The solid is scaled with its length along z, so z is also the axis that the frame turns
    // towards p1.
    Matrix3DScale(m, r, r, w);
    Matrix3DFromDirectionZ(frame, a);
    Matrix3DMultiply(m, Transposed(frame));
    AddTranslation(m, p0);
    solid->Transform3D(m);
    return solid;
  }
  if (!CreationForms().Form(parentWindow, kHelpBoolean, "Primitive Booléenne", "&Prisme %1B;P&yramide %1B;",
                            {&kept.boolPrism, &kept.boolPyramid}))
    return nullptr;
  const int32_t outline = n - 1; // p0 .. p(n-2); the last point is the extrusion or apex point
  for (int32_t i = 1; i < outline; ++i)
    if (SameWithin(s.points[i - 1], s.points[i])) {
      myErrorMsg("Points are merged");
      return nullptr;
    }
  // The base closes by itself, so repeating the first point at its end is an error. With four
  // points the base is points 0 to 2, and this compares 0 with 2.
  if (SameWithin(s.points[0], s.points[outline - 1])) {
    myErrorMsg("First points is merged with last point in base polygon");
    return nullptr;
  }
  // The builders receive all n points, including the last one that the merge tests left out.
  cAtom *mesh = kept.boolPrism ? Pending(pending.prismMesh, n, s.points) : Pending(pending.pyramidMesh, n, s.points);
  if (!mesh)
    myErrorMsg("Please check construction points");
  return mesh;
}

// ---- disc and cone ---------------------------------------------------------------------------------

cAtomArc3D *CreateArc3DFromPoints(const cConstruct3D &s)
{
  const int32_t n = Count(s);
  cShapeDefaults &kept = ShapeDefaults();
  cDiscValues values;
  values.radius = kept.discRadius;
  // With fewer than three points the missing ones read as the origin, so a and b mean something
  // only in the three-point case.
  const cVector3D p0 = P(s, 0), a = P(s, 1) - p0, b = P(s, 2) - p0;
  if (n == 3) {
    values.radius = a.Length();
    const float product = Dot(a, a) * Dot(b, b);
    // The angle at p0 between the two arms: (2,0,0) and (0,5,0) give 90 degrees, with radius 2
    // from the first arm. A zero arm gives 0 instead of a division by zero, and the clamp keeps
    // rounding from pushing the cosine outside the range of acos.
    values.angle = product < kEps ? 0.0f
                                  : float(std::acos(std::clamp(Dot(a, b) / std::sqrt(product), -1.0f, 1.0f)) * 57.295776);
    values.fullCircle = false;
  }
  if (!CreationForms().Disc(values, nullptr))
    return nullptr;
  auto *arc = new cAtomArc3D;
  arc->m_u1 = SweepFromDegrees(values);
  arc->m_flags = values.sector ? cAtomArc3D::kFlagSector : 0;
  Matrix3DScale(arc->m_matrix, values.radius, values.radius, values.radius);
  // Kept only after the form is accepted, and with the value the user left there, not the measured
  // one.
  kept.discRadius = values.radius;
  if (n == 3) {
    // Only three points that span a plane give the disc a frame; on one line it keeps its own axes.
    cMatrix3D frame;
    if (Matrix3DFromAxes(frame, a, P(s, 2) - P(s, 1)))
      Matrix3DMultiply(arc->m_matrix, Transposed(frame));
  }
  AddTranslation(arc->m_matrix, p0);
  arc->m_mirrored = false;
  return arc;
}

cAtomCone3D *CreateCone3DFromPoints(const cConstruct3D &s)
{
  const int32_t n = Count(s);
  cConeValues values;
  values.sector = false;
  const cVector3D p0 = P(s, 0), p1 = P(s, 1);
  // Measured values only prefill the form; what the user leaves there builds the cone. The second
  // point gives the height, the third its distance from the axis as top radius.
  if (n >= 2)
    values.height = (p1 - p0).Length();
  if (n >= 3)
    values.topRadius = LineDistance(P(s, 2), p0, p1);
  if (!CreationForms().Cone(values, nullptr))
    return nullptr;
  auto *cone = new cAtomCone3D;
  // The face bits are negative: a set bit means that the face is missing.
  cone->m_flags = (values.sector ? cAtomCone3D::kFlagConeSector : 0) | (values.topFace ? 0 : cAtomCone3D::kFlagNoTop) |
                  (values.bottomFace ? 0 : cAtomCone3D::kFlagNoBottom);
  cone->m_u1 = SweepFromDegrees(values);
  // The top is stored as a fraction of the base radius, since the matrix scales both: top 2 on
  // base 4 gives 0.5.
  cone->m_kr2 = values.topRadius / values.radius;
  cMatrix3D &m = cone->m_matrix;
  Matrix3DScale(m, values.radius, values.radius, values.height);
  // The height was scaled along z; this turn brings it onto y, the axis the next frame aligns with
  // p0-p1. With one point the cone simply stands along y.
  Matrix3DRotateX(m, -1.570796326795);
  if (n >= 2) {
    cMatrix3D frame;
    Matrix3DFromDirectionY(frame, p1 - p0);
    Matrix3DMultiply(m, Transposed(frame));
  }
  AddTranslation(m, p0);
  return cone;
}

int32_t EditArcElement(cAtomArc3D &arc, void *parentWindow)
{
  cDiscValues values;
  values.radius = 1.0f;
  // The size lives in the matrix and is not edited here, so the radius is only a nominal 1 and is
  // never read back.
  values.editable = false;
  values.angle = float(arc.m_u1 * 57.295776);
  values.sector = (arc.m_flags & cAtomArc3D::kFlagSector) != 0;
  // Needs the angle in degrees, so it comes after the conversion and before the form shows the
  // values.
  SettleFullCircle(values);
  if (!CreationForms().Disc(values, parentWindow))
    return 0;
  // Written only after acceptance; a cancel returns 0 with the arc untouched.
  arc.m_flags = values.sector ? cAtomArc3D::kFlagSector : 0;
  arc.m_u1 = SweepFromDegrees(values);
  return 1;
}

int32_t EditConeElement(cAtomCone3D &cone, void *parentWindow)
{
  cConeValues values;
  values.radius = 1.0f;
  values.topRadius = 1.0f;
  // Both radii are nominal here and are not read back: the taper in m_kr2 and the matrix stay as
  // they are, and only the faces, the sector and the sweep can change.
  values.editable = false;
  values.angle = float(cone.m_u1 * 57.295776);
  values.sector = (cone.m_flags & cAtomCone3D::kFlagConeSector) != 0;
  // The face flags are inverted for the form, and inverted again when they are written back.
  values.topFace = (cone.m_flags & cAtomCone3D::kFlagNoTop) == 0;
  values.bottomFace = (cone.m_flags & cAtomCone3D::kFlagNoBottom) == 0;
  SettleFullCircle(values);
  if (!CreationForms().Cone(values, parentWindow))
    return 0;
  cone.m_flags = (values.sector ? cAtomCone3D::kFlagConeSector : 0) | (values.topFace ? 0 : cAtomCone3D::kFlagNoTop) |
                 (values.bottomFace ? 0 : cAtomCone3D::kFlagNoBottom);
  cone.m_u1 = SweepFromDegrees(values);
  return 1;
}

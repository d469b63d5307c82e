// The poster element POSTER3D: facing, outline tracing, size and record.
#include "cAtomPoster3D.h"

#include "AtomTypes.h"
#include "ColourRegionTracer.h"
#include "ExtentPass.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "SurfaceElementServices.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "cTextureBind.h"
#include "cVIEW_PARAM3D.h"
#include "cVirtualArc.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Stands a flat picture at a foot point and turns it about the vertical toward the eye whenever it
// is drawn. SetColor traces the figure's outline when a new texture arrives, and Draw sends that
// outline, or a unit square if there is none, through a matrix built from Width, size and
// EyeDirection. Because the outline stays in unit coordinates, a new size or foot needs no new
// trace. The eye comes from the shared CurrentViewMatrices, so the camera must be applied before
// Draw.
constexpr double kTiny = 1.0 / (1 << 23); // 2^-23
constexpr float kHalfExtent = 0.2f;       // the extent box reaches 0.2 size to each side

bool Finite(float v) { return std::isfinite(v); }

} // namespace

cAtomPoster3D::cAtomPoster3D(const cVertex3D &at, float height) : size(height)
{
  foot.x = at.x;
  foot.y = at.y;
  foot.z = at.z;
}

void cAtomPoster3D::Dump()
{
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  TracePrintf("[virtual ATOM3D]\n");
  DumpBase();
}

void cAtomPoster3D::SetColor(const cColor3D *source, uint32_t flags)
{
  if (source) {
    const int32_t id = source->GetTextureId();
    if (id != 0 && id != outlineTexture) {
      std::vector<cVector3D> traced;
      if (ContourFromTexture(uint32_t(id), traced)) {
        outline.clear();
        for (const cVector3D &p : traced) {
          cVertex2D v;
          v.x = p.x;
          v.y = p.y;
          outline.push_back(v);
        }
        BindTextureId(uint32_t(id)); // loads the picture, which gives its aspect
      }
      // The id is noted even when the trace fails, so setting the same texture again does not
      // repeat the attempt.
      outlineTexture = id;
    }
  }
  cAtom3D::SetColor(source, flags);
}

float cAtomPoster3D::Width() const
{
  // With size 170 the width is 68 without a texture, 170 when the texture has no bind to take an
  // aspect from, and 170 times the aspect otherwise.
  const int32_t id = material.GetTextureId();
  if (id == 0)
    return 0.4f * size;
  const cTextureBind *bind = FindTextureBind(uint32_t(id));
  return bind ? size * bind->aspect : size;
}

cVector3D cAtomPoster3D::EyeDirection() const
{
  const float *eye = CurrentViewMatrices.eye;
  cVector3D e{eye[0] - foot.x, eye[1] - foot.y, eye[2] - foot.z};
  Vec3Normalize(e); // the eye at the foot gives (0.57735, 0.57735, 0.57735)
  return e;
}

void cAtomPoster3D::Draw(uint32_t)
{
  const double w = Width();
  const cVector3D e = EyeDirection();
  // The direction has unit length, so e.y is the sine of the eye's elevation, and 0.9 is about 64
  // degrees. Returning before BeginElement leaves nothing to close.
  if (std::fabs(e.y) > 0.9f)
    return; // seen from nearly above or below
  // The angle runs from +z toward +x: an eye straight along +z gives 0, one along +x gives 90
  // degrees.
  const double a = (std::fabs(e.x) <= kTiny && std::fabs(e.z) <= kTiny) ? 0.0 : std::atan2(double(e.x), double(e.z));
  // At 90 degrees c is 0 and s is 1, so the front normal (0, 0, 1) becomes (1, 0, 0) and points at
  // the eye. The bottom middle (0.5, 0, 0) lands on the foot at any angle.
  const double c = std::cos(a), s = std::sin(a);
  // Row vectors: scale (w, size, 1), move left by w / 2, turn by a about the vertical, move to the
  // foot. As OpenGL reads it (column-major), the rows follow one another.
  const double m[16] = {w * c, 0, -w * s, 0, 0, double(size), 0, 0, s, 0, c, 0,
                        -0.5 * w * c + foot.x, double(foot.y), 0.5 * w * s + foot.z, 1};
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  trap->PushMatrix();
  trap->MultMatrix(m);
  trap->SetMaterial(&material, true);
  const float k = float(ProgramSettings().textureScale);
  const float sPlane[4] = {k, 0, 0, 0}, tPlane[4] = {0, k, 0, 0};
  trap->SetTexGenPlanes(sPlane, tPlane);
  static constexpr float kFront[3] = {0, 0, 1};
  trap->Normal(kFront);
  // The face is counter-clockwise seen from the front (+z), where its normal points: an outline
  // that turns the other way is sent backwards, each of its contours in turn.
  if (outline.empty()) {
    trap->BeginPolygon();
    trap->Vertex3d(0, 0, 0, false);
    trap->Vertex3d(1, 0, 0, false);
    trap->Vertex3d(1, 1, 0, false);
    trap->Vertex3d(0, 1, 0, false);
  } else {
    std::vector<std::pair<size_t, size_t>> contours; // [first, end) of each contour
    double area = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
      // The first point opens a contour even without the flag, so contours.back() is valid from
      // the start.
      if (i == 0 || (outline[i].flags & kVertexContourStart))
        contours.push_back({i, i});
      contours.back().second = i + 1;
    }
    for (const auto &[first, end] : contours)
      for (size_t i = first; i < end; ++i) {
        const cVertex2D &a = outline[i], &b = outline[i + 1 < end ? i + 1 : first];
        // Sums twice the signed area, with each contour closed from its last point to its first.
        // The square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, positive for
        // counter-clockwise; only the sign is used.
        area += double(a.x) * b.y - double(b.x) * a.y;
      }
    trap->BeginContour();
    for (const auto &[first, end] : contours)
      for (size_t k = first; k < end; ++k) {
        // With first = 4 and end = 8, a reversed contour reads 7, 6, 5, 4, so it stays within its
        // own range.
        const cVertex2D &p = outline[area < 0 ? first + end - 1 - k : k];
        // The contour start is taken from the position, not from the point's flags: after reversal
        // the flagged point comes last.
        trap->Vertex3d(p.x, p.y, 0, k == first && first > 0);
      }
  }
  trap->End();
  trap->PopMatrix();
}

void cAtomPoster3D::EnumPoints()
{
  EmitPickPoint(foot.x, foot.y, foot.z, foot.flags);
  EmitPickPoint(foot.x, foot.y + size, foot.z, 0);
}

void cAtomPoster3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cExtentPass pass(nullptr, outer, box);
  const float half = kHalfExtent * size;
  AddExtentPoint(foot.x - half, foot.y, foot.z);
  AddExtentPoint(foot.x - half, foot.y + size, foot.z);
  AddExtentPoint(foot.x + half, foot.y + size, foot.z);
  AddExtentPoint(foot.x + half, foot.y, foot.z);
}

void cAtomPoster3D::Transform3D(const cMatrix3D &matrix)
{
  cAtom::Transform3D(matrix); // roty
  cVector3D base{foot.x, foot.y, foot.z}, top{foot.x, foot.y + size, foot.z};
  Matrix3DTransformPoint(matrix, base);
  Matrix3DTransformPoint(matrix, top);
  foot.x = base.x;
  foot.y = base.y;
  foot.z = base.z;
  // The height is measured between the transformed foot and top, so a rotation keeps it and a
  // vertical scale changes it. A tilt is not stored, since Draw works from the foot and size and
  // stands the picture upright again.
  size = (top - base).Length();
}

bool cAtomPoster3D::Save(cVirtualArc &arc)
{
  // The foot and the outline are written as raw memory, which makes the layouts of cVertex3D and
  // cVertex2D part of the record.
  if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue(kRecordVersion) || !arc.WriteValue(reserved) ||
      !arc.WriteValue(size) || !arc.Write(&foot, sizeof foot) || !arc.WriteValue(outlineTexture) ||
      !arc.WriteValue(int32_t(outline.size())))
    return false;
  return outline.empty() || arc.Write(outline.data(), uint32_t(outline.size() * sizeof(cVertex2D)));
}

bool cAtomPoster3D::Load(cVirtualArc &arc)
{
  uint8_t version = 0;
  int32_t count = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version) || version != kRecordVersion ||
      !arc.ReadValue(reserved) || !arc.ReadValue(size) || !arc.Read(&foot, sizeof foot) ||
      !arc.ReadValue(outlineTexture) || !arc.ReadValue(count))
    return false;
  outline.clear();
  if (!Finite(size) || !Finite(foot.x) || !Finite(foot.y) || !Finite(foot.z))
    return false;
  // The count is checked against the bytes left before anything is allocated.
  if (count < 0 || !arc.HasBytes(uint64_t(count) * sizeof(cVertex2D)))
    return false;
  // The points go into a local list and are taken over only after the last one has passed, so a
  // short or non-finite record leaves the outline empty rather than partly filled.
  std::vector<cVertex2D> points(static_cast<size_t>(count));
  if (count > 0 && !arc.Read(points.data(), uint32_t(count) * uint32_t(sizeof(cVertex2D))))
    return false;
  for (cVertex2D &p : points) {
    if (!Finite(p.x) || !Finite(p.y))
      return false;
    p.id = 0;
  }
  outline = std::move(points);
  return true;
}

cAtom *cAtomPoster3D::Clone() const
{
  auto *copy = new cAtomPoster3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->reserved = reserved;
  copy->size = size;
  copy->foot = foot;
  // Copied along with the outline, so that SetColor on the copy does not trace the same texture
  // again.
  copy->outlineTexture = outlineTexture;
  copy->outline = outline;
  return copy;
}

int32_t cAtomPoster3D::Edit(void *parentWindow, void *)
{
  cSurfaceDialogs *dialogs = SurfaceDialogs();
  if (!dialogs)
    return 0;
  const std::optional<double> value = dialogs->PosterSize(size, parentWindow);
  // Written as a negated comparison so that NaN is refused too. The test on the converted value
  // catches a double beyond the range of float, such as 1e300.
  if (!value || !(*value >= 0.01) || !std::isfinite(float(*value)))
    return 0;
  size = float(*value);
  RegWriteDouble("Poster3D_size", *value); // the next poster's default; skipped without the settings key
  return 1;
}

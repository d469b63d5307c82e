// The 3D text element: record, letters from the captured glyph outlines, extent and points.
#include "cAtomText3D.h"

#include "ExtentPass.h"
#include "PickContext.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "cFontTable.h"
#include "cGlTrapCall.h"
#include "cLogFont.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

Text3DEditorFn &Editor()
{
  static Text3DEditorFn editor;
  return editor;
}

constexpr size_t kMaxWidthCharacters = 9999;

// Twice the signed area of a glyph's contours (positive: counter-clockwise with y up).
double SignedArea2(const GlyphOutlinePoints &points)
{
  double sum = 0;
  size_t begin = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const bool last = i + 1 == points.size() || (points[i + 1].flags & 1);
    const OutlinePoint &a = points[i], &b = points[last ? begin : i + 1];
    sum += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    if (last)
      begin = i + 1;
  }
  return sum;
}

// [begin, end) of each contour.
std::vector<std::pair<size_t, size_t>> Contours(const GlyphOutlinePoints &points)
{
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t begin = 0;
  for (size_t i = 1; i <= points.size(); ++i)
    if (i == points.size() || (points[i].flags & 1)) {
      ranges.emplace_back(begin, i);
      begin = i;
    }
  return ranges;
}

// One face of a glyph as a general polygon at z = 0, its contours in their own order when
// `forward`, else each reversed (the polygon then faces the other way).
void DrawFace(cGlTrapCall &trap, const GlyphOutlinePoints &points, bool forward, bool back)
{
  trap.BeginContour();
  bool first = true;
  for (const auto &[b, e] : Contours(points)) {
    for (size_t k = 0; k < e - b; ++k) {
      const OutlinePoint &p = points[forward ? b + k : e - 1 - k];
      if (back)
        trap.TexCoord(1.0 - p.x, 1.0 - p.y);
      else
        trap.TexCoord(p.x, p.y);
      trap.Vertex3d(p.x, p.y, 0, !first && k == 0);
    }
    first = false;
  }
  trap.End();
}

// The walls between z = 0 and z = -1 (the frame translated to the back face): one quad per
// outline edge, closing edges included, turned to face away from the letter.
void DrawWalls(cGlTrapCall &trap, const GlyphOutlinePoints &points, bool counterClockwise, float depthRatio)
{
  // The captured normal (y_i - y_next, x_next - x_i) points out of clockwise contours.
  const float k = counterClockwise ? -1.0f : 1.0f;
  trap.BeginQuads();
  for (const auto &[b, e] : Contours(points))
    for (size_t i = b; i < e; ++i) {
      const OutlinePoint &p = points[i], &q = points[i + 1 < e ? i + 1 : b];
      const float np[3] = {k * p.nx, k * p.ny, 0};
      const float nq[3] = {k * q.nx, k * q.ny, 0};
      const float *atQ = (q.flags & 2) ? nq : np;
      struct Corner {
        const OutlinePoint *point;
        const float *normal;
        double z;
      };
      // Counter-clockwise contours give outward quads in this order; clockwise ones reversed.
      Corner quad[4] = {{&p, np, 0}, {&p, np, -1}, {&q, atQ, -1}, {&q, atQ, 0}};
      if (!counterClockwise)
        std::swap(quad[1], quad[3]);
      for (const Corner &c : quad) {
        trap.Normal(c.normal);
        trap.TexCoord(c.z == 0 ? depthRatio : 0.0, c.point->length);
        trap.Vertex3d(c.point->x, c.point->y, c.z, false);
      }
    }
  trap.End();
}

} // namespace

Text3DEditorFn SetText3DEditor(Text3DEditorFn editor)
{
  return std::exchange(Editor(), std::move(editor));
}

void cAtomText3D::Dump()
{
  TracePrintf("cAtomText3D\n");
  TracePrintf("text=%s", text.empty() ? "<null>" : text.c_str());
}

std::string cAtomText3D::DrawnCodes() const
{
  return text.empty() ? std::string("?") : mdlt::Cp1252FromUtf8(text);
}

bool cAtomText3D::HaveGlyphs() const
{
  return font && font->CaptureGlyphs();
}

float cAtomText3D::TextWidth() const
{
  if (!HaveGlyphs())
    return 0;
  const std::string codes = DrawnCodes();
  const size_t n = std::min(codes.size(), kMaxWidthCharacters);
  float widest = 0, line = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = uint8_t(codes[i]);
    if (c == '\r') {
      widest = std::max(widest, line);
      line = 0;
      if (i + 1 < n && codes[i + 1] == '\n')
        ++i;
      continue;
    }
    line += font->metrics[c].cellIncX;
  }
  return std::max(widest, line);
}

float cAtomText3D::DepthRatioOf(const cMatrix3D &matrix)
{
  const double *m = matrix.m;
  // A matrix holding a NaN or an infinity, or one that flattens the letters or their depth to
  // nothing, keeps the letters' proportion.
  for (int i = 0; i < 11; ++i)
    if (!std::isfinite(m[i]))
      return 1.0f;
  const double sx = m[0] + m[4], sy = m[1] + m[5], sz = m[2] + m[6];
  const double xy = std::sqrt(0.5 * (sx * sx + sy * sy + sz * sz)); // |X + Y| / sqrt 2
  const double z = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
  const float ratio = float(z / xy);
  if (!(xy > 1e-30) || !(z > 1e-30) || !(ratio > 0) || !std::isfinite(ratio))
    return 1.0f;
  return ratio;
}

void cAtomText3D::Draw(uint32_t drawFlags)
{
  if (!HaveGlyphs()) {
    cAtomMat3D::Draw(drawFlags);
    return;
  }
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  UpdateDepthRatio(); // the script's setMatrix changes the matrix too
  const bool solid = flags & kFlagSolid;
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  ApplyMaterial(material);
  const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
  trap->Normal(solid ? down : up);
  for (const char ch : DrawnCodes()) {
    const uint8_t c = uint8_t(ch);
    const GlyphOutlinePoints *points = font->outlines[c].get();
    if (c > 32 && points && !points->empty()) {
      const bool ccw = SignedArea2(*points) >= 0;
      // Flat letters and the back face look along +Z, the front face of solid letters along -Z.
      DrawFace(*trap, *points, solid ? !ccw : ccw, false);
      if (solid) {
        trap->Translate(0, 0, 1);
        trap->Normal(up);
        DrawFace(*trap, *points, ccw, true);
        DrawWalls(*trap, *points, ccw, depthRatio);
        trap->Translate(0, 0, -1);
        trap->Normal(down);
      }
    }
    trap->Translate(font->metrics[c].cellIncX, 0, 0);
  }
  trap->PopMatrix();
}

void cAtomText3D::EnumPoints()
{
  if (!HaveGlyphs()) {
    const float w = TextWidth();
    const int layers = (flags & kFlagSolid) ? 2 : 1;
    for (int z = 0; z < layers; ++z)
      for (const auto &[x, y] : {std::pair{0.0f, 0.0f}, {w, 0.0f}, {w, 1.0f}, {0.0f, 1.0f}}) {
        cVector3D p{x, y, float(z)};
        Matrix3DTransformPoint(m_matrix, p);
        EmitPickPoint(p.x, p.y, p.z, 0);
      }
    return;
  }
  float advance = 0;
  for (const char ch : DrawnCodes()) {
    const uint8_t c = uint8_t(ch);
    if (const GlyphOutlinePoints *points = font->outlines[c].get(); c > 32 && points)
      for (const OutlinePoint &o : *points)
        for (int z = 0; z < ((flags & kFlagSolid) ? 2 : 1); ++z) {
          cVector3D p{o.x + advance, o.y, float(z)};
          Matrix3DTransformPoint(m_matrix, p);
          EmitPickPoint(p.x, p.y, p.z, 0);
        }
    advance += font->metrics[c].cellIncX;
  }
}

void cAtomText3D::Transform3D(const cMatrix3D &transform)
{
  cAtomMat3D::Transform3D(transform);
  UpdateDepthRatio();
}

void cAtomText3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cExtentPass pass(&m_matrix, outer, box);
  const float w = TextWidth();
  for (int z = 0; z < ((flags & kFlagSolid) ? 2 : 1); ++z) {
    AddExtentPoint(0, 0, float(z));
    AddExtentPoint(w, 0, float(z));
    AddExtentPoint(w, 1, float(z));
    AddExtentPoint(0, 1, float(z));
  }
}

bool cAtomText3D::Save(cVirtualArc &arc)
{
  cLogFont *f = font ? font : cFontTable::CurrentFont();
  return cAtomMat3D::Save(arc) && arc.WriteValue<int32_t>(kVersion) && arc.WriteValue<int32_t>(flags) &&
         arc.WriteShortText(std::string_view(text), "text") && arc.WriteValue<uint32_t>(f->Hash()) && f->Save(arc);
}

bool cAtomText3D::Load(cVirtualArc &arc)
{
  int32_t version = 0;
  uint32_t hash = 0;
  text.clear();
  if (!cAtomMat3D::Load(arc) || !arc.ReadValue(version) || (version != 1 && version != 2) ||
      !arc.ReadValue(flags) || !arc.ReadShortText(text) || !arc.ReadValue(hash))
    return false;
  if (version == 1) {
    font = FindFontByHash(hash);
  } else {
    // LoadFont answers the table's head for a record it cannot read: that is a failed load here.
    if (!arc.HasBytes(cFontTable::kRecordBytes))
      return false;
    font = cFontTable::LoadFont(arc);
    if (!font)
      return false;
    font->unused = 0;
  }
  UpdateDepthRatio();
  return true;
}

cAtom *cAtomText3D::Clone() const
{
  auto *copy = new cAtomText3D;
  copy->CopyFrom(*this);
  copy->font = font;
  copy->flags = flags;
  copy->depthRatio = depthRatio;
  copy->text = text;
  return copy;
}

int32_t cAtomText3D::Edit(void *parentWindow, void *)
{
  return Editor() ? Editor()(*this, parentWindow) : 0;
}

void cAtomText3D::RegisterColors()
{
  if (font)
    font->unused = 0;
}

// The 2D text element.
#include "cAtomText2D.h"

#include "Element2DServices.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "Vectors.h"
#include "Vertices2D.h"
#include "cDC.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cMatrix3D.h"
#include "cVIEW_PARAM2D.h"
#include "cVertex.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

namespace {
// Lengths below this count as zero, both for the distance between construction points and for text
// widths.
constexpr float kTiny = 1.1920928955078125e-7f; // 2^-23

cLogFont *DefaultFont() { return cFontTable::head ? cFontTable::head : cFontTable::CurrentFont(); }

cMatrix2D Rotation(float angle)
{
  const float c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}
} // namespace

cAtomText2D::cAtomText2D()
{
  color.r = color.g = color.b = 0;
  color.a = 255;
}

cAtomText2D *NewText2D(int count, const cVertex2D *points, const char *text, int flags, cLogFont *font)
{
  // Tested before the allocation, so a refused call leaves nothing to free.
  if (count <= 0 || !points)
    return nullptr;
  auto *element = new cAtomText2D;
  // A null pointer must not reach std::string's assignment; the text then stays empty.
  if (text)
    element->text = text;
  element->font = font ? font : DefaultFont();
  element->flags = flags;
  // The default size counts tenths of what SetFontSize takes: 120 × 0.04 gives the same 4.8 as 12
  // × 0.4 there.
  const double k = Default2DText().size * 0.04 / Current2DScale;
  cMatrix2D &m = element->matrix;
  m = {k, 0, 0, k, 0, 0};
  if (count == 2) {
    const cPoint2D p{points[0].x, points[0].y}, q{points[1].x, points[1].y};
    // Two coinciding points give no direction, so the text stays unturned.
    if (std::hypot(double(q.x) - p.x, double(q.y) - p.y) > kTiny)
      Matrix2DMultiply(m, Rotation(SegmentAngle2D(p, q)));
  }
  // The position is added after the turn; a rotation applied later would swing the anchor about
  // the origin.
  m.tx += points[0].x;
  m.ty += points[0].y;
  return element;
}

void cAtomText2D::Dump()
{
  TracePrintf("cAtomText2D\n");
  TracePrintf("text=%s", text.empty() ? "<null>" : text.c_str());
}

// The extra bit is computed per call and not stored, so Save writes the flags as they were set.
// One bit of 0x300 is enough: 0x101 becomes 0x901.
int32_t cAtomText2D::DrawFlags() const { return (flags & kSpacedLines) ? flags | kHalfEmptyLines : flags; }

// The default found is kept in the element, so later calls return the same font. The result can
// still be null when no default is found.
cLogFont *cAtomText2D::EnsureFont()
{
  if (!font)
    font = DefaultFont();
  return font;
}

float cAtomText2D::BlockWidth()
{
  cLogFont *f = EnsureFont();
  if (!f)
    return 0;
  // The text is held as UTF-8 but the font measures Windows-1252 bytes, the same bytes Draw hands
  // over.
  float w = text.empty() ? 0 : f->TextWidth(mdlt::Cp1252FromUtf8(text));
  // Draw shows "?" for an empty text, so measuring it keeps the block's box around what is seen.
  if (w < kTiny)
    w = f->TextWidth("?");
  return w < kTiny ? 0 : w;
}

float cAtomText2D::BlockHeight() const
{
  if (text.empty())
    return 1;
  // Measured with DrawFlags, not the raw flags, so that the height follows the line spacing used
  // in drawing.
  return TextBlockHeight(mdlt::Cp1252FromUtf8(text).c_str(), DrawFlags());
}

// OpenGL's column-major layout: the image of the x axis in 0 and 1, of the y axis in 4 and 5, the
// translation in 12 and 13.
cMatrix3D cAtomText2D::Matrix3D() const
{
  cMatrix3D M;
  M.m[0] = matrix.m00;
  M.m[1] = matrix.m01;
  M.m[4] = matrix.m10;
  M.m[5] = matrix.m11;
  M.m[12] = matrix.tx;
  M.m[13] = matrix.ty;
  return M;
}

void cAtomText2D::Draw(uint32_t drawFlags)
{
  if ((drawFlags & kDraw2DFirstPass) || HighlightPass)
    return;
  cLogFont *f = EnsureFont();
  const cMatrix3D M = Matrix3D();
  glPushMatrix();
  glMultMatrixd(M.m);
  // With bit 1 set the caller has already chosen the colour, and it must survive.
  if (!(drawFlags & 1))
    glColor4ubv(&color.r);
  // An empty text is drawn as "?" so that the element can still be seen on screen.
  if (f)
    f->DrawText(text.empty() ? std::string("?") : mdlt::Cp1252FromUtf8(text), DrawFlags());
  glPopMatrix();
  if (drawFlags & kDraw2DSecondPass)
    ResetLineStyle();
}

void cAtomText2D::DrawToDC(cDC *device, uint32_t drawFlags)
{
  // Unlike Draw, an empty text is left out here: the "?" does not reach the device.
  if (!device || (drawFlags & kDraw2DFirstPass) || text.empty())
    return;
  cLogFont *f = EnsureFont();
  const std::string bytes = mdlt::Cp1252FromUtf8(text);
  // The extent is a size without sign: cMetafileDC::Text multiplies the up vector by it, and a
  // negative height would reverse the text's direction.
  const float h = std::fabs(TextBlockHeight(bytes.c_str(), DrawFlags()));
  const float w = f ? f->TextWidth(bytes) : 0;
  const float extent[3] = {w, h, 0};
  device->SetFillColor(int32_t(color.ColorRef()));
  // A null font makes cMetafileDC forget its font, and its Text then draws nothing.
  device->SetFont(f);
  device->PushMatrix();
  const cMatrix2Df m = DeviceMatrix2D(matrix);
  device->MultMatrix2D(&m);
  device->Text(bytes.c_str(), DrawFlags(), extent);
  device->PopMatrix();
}

namespace {
// The four corners of the block, top-left first, clockwise in the local frame.
template <typename F> void ForEachCorner(cAtomText2D &text, F &&f)
{
  // The block hangs down from the origin: with a height of 2 its corners lie at y = 0 and y = -2.
  const float w = text.BlockWidth(), h = text.BlockHeight();
  f(0.0f, 0.0f);
  f(w, 0.0f);
  f(w, -h);
  f(0.0f, -h);
}

// Points are row vectors: with m00 = 2, m01 = 0 and tx = 5, the point (3, 0) gets x = 3 × 2 + 5 =
// 11.
cPoint2D Map(const cMatrix2D &m, float x, float y)
{
  return {float(x * m.m00 + y * m.m10 + m.tx), float(x * m.m01 + y * m.m11 + m.ty)};
}
} // namespace

void cAtomText2D::EnumPoints()
{
  ForEachCorner(*this, [&](float x, float y) {
    const cPoint2D p = Map(matrix, x, y);
    EmitPickPoint(p.x, p.y, 0);
  });
}

void cAtomText2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  // Works on a copy, so asking for the extent leaves the element where it is.
  cMatrix2D m = matrix;
  if (outer)
    Matrix2DMultiply(m, *outer);
  ForEachCorner(*this, [&](float x, float y) {
    const cPoint2D p = Map(m, x, y);
    ExtentBoxAdd(box, p.x, p.y);
  });
}

void cAtomText2D::Transform2D(const cMatrix2D &t)
{
  RotateWith3D(t);
  Matrix2DMultiply(matrix, t);
}

bool cAtomText2D::Save(cVirtualArc &arc)
{
  cLogFont *f = EnsureFont();
  // The order must match Load. The chain stops at the first failure, so a missing font fails the
  // save only after the other fields are written.
  return SaveHeader(arc) && color.Save(arc) && arc.WriteValue<int32_t>(flags | kFontRecordFollows) &&
         Matrix2DSave(matrix, arc) && arc.WriteShortText(std::string_view(text), "text") && f && f->Save(arc);
}

bool cAtomText2D::Load(cVirtualArc &arc)
{
  int32_t stored = 0;
  if (!LoadHeader(arc) || !color.Load(arc) || !arc.ReadValue(stored))
    return false;
  // The top byte tells which font data ends the record: 0x01000302 means a full font record and
  // flags 0x302, while a zero top byte means a 32-bit font hash.
  const uint32_t top = uint32_t(stored) >> 24;
  flags = stored & 0x00FFFFFF;
  text.clear();
  if (!Matrix2DLoad(matrix, arc) || !arc.ReadShortText(text))
    return false;
  if (top != 0) {
    font = cFontTable::LoadFont(arc);
    // Also supplies the default font if the record gave none.
    RegisterColors();
    return true;
  }
  uint32_t hash = 0;
  if (!arc.ReadValue(hash))
    return false;
  font = FindFontByHash(hash);
  return true;
}

cAtom *cAtomText2D::Clone() const
{
  auto *copy = new cAtomText2D;
  copy->CopyHeader(*this);
  copy->color = color;
  copy->matrix = matrix;
  // The pointer is shared, not duplicated, because fonts belong to the font table.
  copy->font = font;
  copy->flags = flags;
  copy->text = text;
  return copy;
}

int32_t cAtomText2D::Edit(void *parentWindow, void *)
{
  cElement2DServices *services = Element2DServices();
  if (!services)
    return 0;
  // The dialog edits copies, so cancelling leaves the element untouched.
  std::string newText = text;
  cLogFont *newFont = font;
  int32_t newFlags = flags;
  if (!services->EditText2D(parentWindow, newText, newFont, newFlags))
    return 0;
  text = std::move(newText);
  font = newFont;
  flags = newFlags;
  return 1;
}

void cAtomText2D::RegisterColors()
{
  // Clearing this field marks the font as used.
  if (cLogFont *f = EnsureFont())
    f->unused = 0;
}

void cAtomText2D::SetFillColor(const cColorMaterial *source)
{
  if (!source)
    return;
  color.Rgba() = source->Rgba();
  color.SetTextureId(source->GetTextureId());
  color.SetTexFactor(source->GetTexFactor());
}

// The unit diagonal is mapped and its length taken, so translation cancels and rotation has no
// effect. A uniform scale of 0.5 gives 50; an unturned stretch of 3 by 1 gives 100 × √5, about
// 223.6.
float cAtomText2D::SizeMeasure() const
{
  const double k = 0.7071067811865476; // 1 / sqrt 2
  const float x = float(k * matrix.m00 + k * matrix.m10 + matrix.tx);
  const float y = float(k * matrix.m01 + k * matrix.m11 + matrix.ty);
  const float dx = x - float(matrix.tx), dy = y - float(matrix.ty);
  return 100.0f * std::sqrt(dx * dx + dy * dy);
}

void cAtomText2D::SetFontSize(float points)
{
  // Angle and translation are read first, because the matrix is overwritten below.
  const float angle = Matrix2DAngle(matrix);
  const float tx = float(matrix.tx), ty = float(matrix.ty);
  const float size = points * 0.4f;
  const double k = double(size) / Current2DScale;
  matrix = Rotation(angle);
  matrix.m00 *= k;
  matrix.m01 *= k;
  matrix.m10 *= k;
  matrix.m11 *= k;
  matrix.tx = tx;
  matrix.ty = ty;
}

float cAtomText2D::GetFontSize()
{
  // Undoes SetFontSize: 12 points at Current2DScale 1 give a scale of 4.8, a measure of 480 and a
  // product of 1200, which is 12.00 again.
  const float product = SizeMeasure() * Current2DScale * 2.5f;
  // Adding 0.499 instead of 0.5 sends exact halves down: 1200.5 becomes 1200.
  return float(std::floor(double(product) + 0.499) * 0.01);
}

// ---- script methods ---------------------------------------------------------------------------

namespace {
enum : int {
  kGetText = 1,
  kSetText,
  kGetFontSize,
  kSetFontSize,
  kGetTextAlign,
  kGetFontStyle,
  kGetMatrix,
  kGetFontPitchAndFamily,
};

struct cMethodName {
  const char *name;
  int code;
};
// A new method needs a code, a row here and a case in TextLuaCall; without the case the call fails
// as an internal error.
constexpr cMethodName kMethods[] = {
    {"getText", kGetText},           {"setText", kSetText},         {"getFontSize", kGetFontSize},
    {"setFontSize", kSetFontSize},   {"getTextAlign", kGetTextAlign}, {"getFontStyle", kGetFontStyle},
    {"getMatrix", kGetMatrix},       {"getFontPitchAndFamily", kGetFontPitchAndFamily},
};

int TextLuaCall(cAtom &self, cScriptCall &call, int code)
{
  auto *element = dynamic_cast<cAtomText2D *>(&self);
  // A cross-cast: the call object implements both interfaces, and strings, numbers and matrices go
  // through this one.
  auto *values = dynamic_cast<cText2DScriptValues *>(&call);
  if (!element || !values)
    return call.Fail("class internal error");
  switch (code) {
  case kGetText:
    values->PushString(element->text);
    return 1;
  case kSetText: {
    // In a Lua colon call argument 1 is the object, so the first real argument is number 2.
    std::optional<std::string> text = call.ArgString(2);
    if (!text)
      return cScriptCall::kScriptError;
    element->text = std::move(*text);
    return 0;
  }
  case kGetFontSize:
    values->PushNumber(element->SizeMeasure() * 0.025f);
    return 1;
  case kSetFontSize: {
    std::optional<double> size = values->ArgNumber(2);
    if (!size)
      return cScriptCall::kScriptError;
    element->SetFontSize(float(*size));
    return 0;
  }
  case kGetTextAlign:
    // The two alignment bits: 0 left, 1 right, 2 centred; with both set, 3, right wins.
    call.PushInteger(element->flags & 3);
    return 1;
  case kGetFontStyle: {
    cLogFont *f = element->EnsureFont();
    std::string style;
    // 400 is the normal weight of a LOGFONT, so only heavier fonts count as bold.
    if (f && f->lfWeight > 400)
      style += 'b';
    if (f && f->lfItalic)
      style += 'i';
    values->PushString(style);
    return 1;
  }
  case kGetMatrix:
    values->PushMat3(element->Matrix3D());
    return 1;
  case kGetFontPitchAndFamily:
    // Reads the font directly, so the query does not give the element one.
    call.PushInteger(element->font ? element->font->lfPitchAndFamily : 34);
    return 1;
  default:
    return call.Fail("class internal error");
  }
}
} // namespace

int cAtomText2D::LuaMethod(lua_State *state, const char *name)
{
  if (name)
    for (const cMethodName &m : kMethods)
      if (std::strcmp(name, m.name) == 0) {
        cScriptHost *host = ScriptHost();
        // Without a script host a known name yields 0; the base class is asked only about null or
        // unknown names.
        return host ? host->PushMethod(state, TextLuaCall, m.code) : 0;
      }
  return cAtom::LuaMethod(state, name);
}

// The 2D label.
#include "cAtomLabel2D.h"

#include "FillPatterns.h"
#include "Lines2D.h"
#include "CurveEmitters.h"
#include "NamedCalls2D.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "Vertices2D.h"
#include "cAtomText2D.h"
#include "cDC.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cVIEW_PARAM2D.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <iterator>

// Draws, measures, stores and scripts a short text in a white box or disc, with a leader when
// there is more than one vertex. TextBox works out the box from the text, the size, the current
// font and Current2DScale; both draw paths, the extent and getTextWH start from it, so they agree
// on the geometry. The line base class draws the leader from the centre of the box, so the box has
// to be painted after it. DefaultLabelTextColor is shared state: a new label copies it, and
// SetFillColor on one label changes it for the next.
cColor2D DefaultLabelTextColor = [] {
  cColor2D c;
  c.r = c.g = c.b = 0;
  c.a = 255;
  return c;
}();

namespace {
cLabel2DDialog *labelDialog = nullptr;

void CopyColour(cColor2D &to, const cColorMaterial &from)
{
  to.Rgba() = from.Rgba();
  to.SetTextureId(from.GetTextureId());
  to.SetTexFactor(from.GetTexFactor());
}

// One to three characters, all decimal digits.
bool ShortNumber(const std::string &text)
{
  if (text.empty() || text.size() > 3)
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// At most `limit` characters of a UTF-8 text, never cut inside a character.
std::string FirstCharacters(const std::string &text, size_t limit)
{
  size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. With limit 2, "aéb" is
  // cut at the lead byte of "b", which keeps three bytes and two characters.
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit)
      return text.substr(0, i);
  return text;
}

void DashedArcPoint(float x, float y, void *)
{
  DashedVertex2D(x, y);
}
} // namespace

// Nothing is deleted here: the previous dialog goes back to the caller, and with null installed
// Edit just returns 0.
cLabel2DDialog *SetLabel2DDialog(cLabel2DDialog *dialog)
{
  cLabel2DDialog *old = labelDialog;
  labelDialog = dialog;
  return old;
}

cAtomLabel2D::cAtomLabel2D()
{
  CopyColour(textColor, DefaultLabelTextColor);
  // Replaces the DefaultLineMarkerFlags set by the line base, so the leader's marker sits at its
  // far end whatever new lines use.
  markerFlags = kArrowAtEnd;
}

cAtomLabel2D *NewLabel2D(int count, const cVertex2D *vertices, const char *text, int flags)
{
  if (count <= 0 || !vertices)
    return nullptr;
  auto *label = new cAtomLabel2D;
  label->vertices.assign(vertices, vertices + count);
  if (text)
    label->text = text;
  // Other bits are dropped and the end marker is forced: flags 0x15 give 0x14 | 2 = 0x16.
  label->markerFlags = (flags & (cAtomLine2D::kRoundEnds | cAtomLabel2D::kFramed)) | cAtomLine2D::kArrowAtEnd;
  // The shared default is held in tenths of a point, so 80 gives 8.
  label->size = float(Default2DText().size) * 0.1f;
  return label;
}

void cAtomLabel2D::Dump()
{
  TracePrintf("cAtomLabel2D\n");
  TracePrintf("text=%s", text.empty() ? "<null>" : text.c_str());
}

std::string cAtomLabel2D::ShownText() const
{
  return text.empty() ? std::string("?") : mdlt::Cp1252FromUtf8(text);
}

cAtomLabel2D::Box cAtomLabel2D::TextBox() const
{
  // Dividing by the drawing scale keeps the size on the sheet constant: size 8 gives a height of
  // 3.2 at scale 1 and 1.6 at scale 2.
  const float s = size * 0.4f / Current2DScale;
  cLogFont *font = cFontTable::CurrentFont();
  const float t = font ? font->TextWidth(ShownText()) : 0.0f;
  const float descent = font ? font->descentRatio : 0.0f;
  Box box{};
  // The text width is in units of the text height; one descent is added as a side margin, which
  // Draw splits between left and right.
  box.w = (t + descent) * s;
  box.h = s;
  const float ax = vertices.empty() ? 0.0f : vertices[0].x, ay = vertices.empty() ? 0.0f : vertices[0].y;
  box.left = ax - box.w / 2;
  box.right = ax + box.w / 2;
  box.bottom = ay - box.h / 2;
  box.top = ay + box.h / 2;
  box.round = text.empty() || ShortNumber(text);
  // Half the diagonal, so the disc encloses the whole box: a box of 3 by 4 gets radius 2.5.
  box.r = box.round ? 0.5f * std::sqrt(box.w * box.w + box.h * box.h) : 1.0f;
  return box;
}

void cAtomLabel2D::Draw(uint32_t flags)
{
  if (flags & kDraw2DFirstPass)
    return;
  if (!HighlightPass)
    SetLineStyle2D(lineStyle, lineWidth);
  if (vertices.size() > 1)
    cAtomLine2D::Draw(flags);
  const Box b = TextBox();
  const float ax = vertices.empty() ? 0.0f : vertices[0].x, ay = vertices.empty() ? 0.0f : vertices[0].y;
  // A highlight pass skips the white fill, the colours and the text, and draws just the leader and
  // the frame.
  if (!HighlightPass) {
    glColor3f(1, 1, 1);
    if (b.round)
      DrawDisc2D(ax, ay, b.r);
    else
      glRectf(b.left, b.bottom, b.right, b.top);
    glColor4ubv(&lineColor.r);
    // The leader's draw resets a dashed style when flags are not 0, so the style is set again for
    // the frame.
    if (lineStyle != 0 || !(flags & kDraw2DSecondPass))
      SetLineStyle2D(lineStyle, lineWidth);
  }
  if (markerFlags & kFramed) {
    BeginDashedLines2D(1);
    if (b.round) {
      const cPoint2D centre{ax, ay}, start{ax + b.r, ay};
      TessellateArc2D(centre, start, start, 36, DashedArcPoint, nullptr);
    } else {
      DashedVertex2D(b.left, b.bottom);
      DashedVertex2D(b.right, b.bottom);
      DashedVertex2D(b.right, b.top);
      DashedVertex2D(b.left, b.top);
    }
    EndDashedLines2D();
  }
  if (HighlightPass)
    return;
  cLogFont *font = cFontTable::CurrentFont();
  const float s = size * 0.4f / Current2DScale;
  const float f = s * (font ? font->descentRatio : 0.0f);
  glPushMatrix();
  // Half the descent is the left margin, and the baseline is raised by a full descent so that
  // letters reaching below it stay inside the box.
  glTranslatef(b.left + f / 2, b.bottom + f, 0);
  glScalef(s, s, 1);
  if (!(flags & 1))
    glColor4ubv(&textColor.r);
  if (font && font->OutlineLists() != 0) // built on first use
    font->CallLists(ShownText());
  glPopMatrix();
  if (flags & kDraw2DSecondPass)
    ResetLineStyle();
}

void cAtomLabel2D::DrawToDC(cDC *device, uint32_t flags)
{
  if (!device || (flags & kDraw2DFirstPass))
    return;
  // A single vertex is the anchor alone: no leader.
  if (vertices.size() > 1)
    cAtomLine2D::DrawToDC(device, 0);
  const Box b = TextBox();
  const int32_t lineColour = int32_t(lineColor.ColorRef());
  // Without a frame the outline is drawn in the same white as the fill, so no border shows.
  device->SetLineColor((markerFlags & kFramed) ? lineColour : 0xFFFFFF);
  device->SetFillColor(0xFFFFFF);
  device->SetFillStyle(0);
  device->Begin(9);
  if (b.round) {
    const float ax = vertices.empty() ? 0.0f : vertices[0].x, ay = vertices.empty() ? 0.0f : vertices[0].y;
    for (int i = 0; i < 36; ++i) {
      // Steps of 10 degrees in radians; 36 of them go once round the disc.
      const float a = float(i) * 0.17453294f;
      device->Vertex(ax + b.r * std::cos(a), ay + b.r * std::sin(a), 0);
    }
  } else {
    device->Vertex(b.left, b.bottom, 0);
    device->Vertex(b.right, b.bottom, 0);
    device->Vertex(b.right, b.top, 0);
    device->Vertex(b.left, b.top, 0);
  }
  device->End();
  device->SetLineColor(lineColour);
  device->PushMatrix();
  // Moves the origin to the top left corner of the box, a twentieth of its height inwards; the
  // extent below then limits the text to 0.9 of the box each way.
  const cMatrix2Df m{1, 0, 0, 1, b.left + 0.05f * b.h, b.top};
  device->MultMatrix2D(&m);
  device->SetFillColor(int32_t(textColor.ColorRef()));
  device->SetFont(cFontTable::CurrentFont());
  const float extent[3] = {0.9f * b.w, 0.9f * b.h, 0};
  const std::string bytes = mdlt::Cp1252FromUtf8(text);
  device->Text(text.empty() ? nullptr : bytes.c_str(), 0, extent);
  device->PopMatrix();
}

void cAtomLabel2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  const Box b = TextBox();
  ExtentAdd2D(box, outer, b.left, b.bottom);
  ExtentAdd2D(box, outer, b.right, b.bottom);
  ExtentAdd2D(box, outer, b.right, b.top);
  ExtentAdd2D(box, outer, b.left, b.top);
  if (vertices.size() > 1)
    cAtomLine2D::ExtentPoints2D(outer, box);
}

bool cAtomLabel2D::Save(cVirtualArc &arc)
{
  return cAtomLine2D::Save(arc) && textColor.Save(arc) && arc.WriteShortText(std::string_view(text), "text") &&
         arc.WriteValue<float>(size);
}

bool cAtomLabel2D::Load(cVirtualArc &arc)
{
  // A negative vertex count marks a damaged record: refused rather than read on as no vertices.
  int32_t count = 0;
  // Follows the order written by Save, but does not go through cAtomLine2D::Load because the count
  // has to be checked before the vertices are read. On failure the fields read so far have already
  // changed.
  if (!LoadStyle(arc) || !arc.ReadValue(markerFlags) || !arc.ReadValue(count) || count < 0 ||
      !LoadVertices2D(vertices, count, arc) || !textColor.Load(arc))
    return false;
  text.clear();
  return arc.ReadShortText(text) && arc.ReadValue(size);
}

cAtom *cAtomLabel2D::Clone() const
{
  // NewLabel2D refuses a count of 0, so a label without vertices gives a null clone.
  cAtomLabel2D *copy = NewLabel2D(int(vertices.size()), vertices.data(), text.c_str(), markerFlags);
  if (!copy)
    return nullptr;
  copy->CopyLineStyle(*this); // header, line colour, style and width
  // Set again because NewLabel2D masks the flags and would lose, for example, an arrow at the
  // start.
  copy->markerFlags = markerFlags;
  copy->size = size;
  CopyColour(copy->textColor, textColor);
  return copy;
}

int32_t cAtomLabel2D::Edit(void *parentWindow, void *)
{
  if (!labelDialog)
    return 0;
  // The dialog works on copies, so a cancel leaves the label as it was.
  std::string newText = FirstCharacters(text, kLabelTextCharacters);
  bool frame = markerFlags & kFramed, circleEnd = markerFlags & kRoundEnds;
  if (!labelDialog->EditLabel2D(parentWindow, newText, frame, circleEnd))
    return 0;
  text = FirstCharacters(newText, kLabelTextCharacters);
  // Rebuilt from the two choices alone; other marker bits do not survive an OK.
  markerFlags = kArrowAtEnd | (frame ? kFramed : 0) | (circleEnd ? kRoundEnds : 0);
  return 1;
}

void cAtomLabel2D::SetFillColor(const cColorMaterial *source)
{
  if (!source)
    return;
  CopyColour(textColor, *source);
  CopyColour(DefaultLabelTextColor, *source);
}

uint8_t cAtomLabel2D::GetFillStyle()
{
  return Current2DStyle.fillStyle;
}

float cAtomLabel2D::GetFontSize()
{
  // With 0.499 an exact half goes down: 8.5 reads as 8, while 8.6 reads as 9.
  return float(std::floor(double(size) + 0.499));
}

int cAtomLabel2D::RunCall(cScriptCall &call, const char *name)
{
  if (!name)
    return -2;
  auto *values = dynamic_cast<cText2DScriptValues *>(&call);
  if (!values)
    return call.Fail("class internal error");
  if (std::strcmp(name, "getText") == 0) {
    values->PushString(text);
    return 1;
  }
  if (std::strcmp(name, "setText") == 0) {
    std::optional<std::string> value = call.ArgString(3);
    if (!value)
      return cScriptCall::kScriptError;
    text = std::move(*value);
    return 0;
  }
  if (std::strcmp(name, "getFontSize") == 0) {
    // Scripts get the stored size, not the whole number that GetFontSize returns.
    values->PushNumber(size);
    return 1;
  }
  if (std::strcmp(name, "getTextWH") == 0) {
    const Box b = TextBox();
    values->PushNumber(b.w);
    values->PushNumber(b.h);
    return 2;
  }
  return -2;
}

namespace {
// The index in this table is the call's code, passed from LuaProperty through the runner to
// LabelCallBody. A name added here also needs its branch in RunCall, which otherwise answers -2.
constexpr const char *kLabelCalls[] = {"getText", "setText", "getFontSize", "getTextWH"};

int LabelCallBody(cAtom &self, cScriptCall &call, int code)
{
  auto *label = dynamic_cast<cAtomLabel2D *>(&self);
  if (!label || code < 0 || code >= int(std::size(kLabelCalls)))
    return call.Fail("class internal error");
  return label->RunCall(call, kLabelCalls[code]);
}

// The code of a label's named call, or -1.
int LabelCallCode(const char *name)
{
  for (int i = 0; i < int(std::size(kLabelCalls)); ++i)
    if (name && std::strcmp(name, kLabelCalls[i]) == 0)
      return i;
  return -1;
}
} // namespace

int cAtomLabel2D::LuaProperty(lua_State *state, const char *name)
{
  // With no runner installed, even the label's own names fall through to the line's handler.
  if (const int code = LabelCallCode(name); code >= 0)
    if (Element2DCallRunner runner = Element2DCallRunnerHook())
      return runner(state, *this, LabelCallBody, code);
  return cAtomLine2D::LuaProperty(state, name);
}

cAtomLabel2D *ScriptNewLabel2D(const std::string &text, const std::vector<cVertex2D> &points, double size,
                               int64_t flags, int unitsSetting)
{
  std::vector<cVertex2D> leader;
  // Just x and y are taken over, so vertex flags in the script's points do not reach the leader.
  for (const cVertex2D &p : points)
    leader.push_back({p.x, p.y, 0, 0});
  const int labelFlags = ((flags & 1) ? cAtomLabel2D::kFramed : 0) | ((flags & 2) ? cAtomLine2D::kRoundEnds : 0);
  cAtomLabel2D *label = NewLabel2D(int(leader.size()), leader.data(), text.c_str(), labelFlags);
  // Overrides the default size set by NewLabel2D; with a units setting of 2, a size of 0.8 becomes
  // 8.
  if (label)
    label->size = float(unitsSetting >= 2 ? size * 10 : size);
  return label;
}

// The cabinet body CORPUS3D.
#include "cAtomCorpus3D.h"

#include "MaterialPresets.h"
#include "UserMessages.h"
#include "ProgramSettings.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "Utf8Text.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"
#include "cRegistry.h"
#include "cVirtualArc.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// Turns the settings and schema text of a cabinet body into panels, draws them, lists them for
// cutting, and stores and edits the body. BuildPanels is the hub: it takes the box from the matrix
// scale, then parses shelf positions from the schema or lets an installed script fill the panels.
// Draw shows a plain box, the scripted panels or the built-in ones, which are recomputed when
// their inputs change. Code that changes the scale, the schema or the sizes has to call
// BuildPanels before the next Draw. The installed callbacks, the current cabinet and the
// transparency state are shared by all bodies.
bool AttractAllCorners = false;
float LastCorpusWidth = 0, LastCorpusHeight = 0, LastCorpusDepth = 0;

namespace {

CorpusScriptRunner scriptRunner;
CorpusEditorFn corpusEditor;
CorpusLuaMethodFn corpusLuaMethod;
cAtomCorpus3D *currentCabinet = nullptr;
// Set by ApplyPanelMaterial and read by DrawPanelBox to decide whether a box belongs to the
// running transparency pass.
bool DrawTransparent = false;

// The glass of the shelves: grey 127, transmission 0.7, reflection 0.2.
const cColor3D &GlassShelfMaterial()
{
  static const cColor3D glass = [] {
    cColor3D c;
    c.r = c.g = c.b = 127;
    c.a = 255;
    c.SetTransmit(0.7f);
    c.SetReflect(0.2f);
    return c;
  }();
  return glass;
}

// Goes before the boxes it applies to: besides the trap's material it updates DrawTransparent, and
// without that DrawPanelBox would sort the next boxes into passes by the previous material.
void ApplyPanelMaterial(const cColor3D &material)
{
  CurrentTrap->SetMaterial(&material, false);
  DrawTransparent = material.IsTransparent();
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ';' || c == '\n' || c == '\r'; }

// A run of separators counts as one, so no token is ever empty and callers may read the first
// character of a token unchecked. "300; -400" gives "300" and "-400".
std::vector<std::string> Tokens(std::string_view text)
{
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i]))
      ++i;
    size_t j = i;
    while (j < text.size() && !IsSeparator(text[j]))
      ++j;
    if (j > i)
      out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

bool StartsNumber(const std::string &t) { return !t.empty() && (t[0] == '-' || std::isdigit(uint8_t(t[0]))); }

float ParseFloat(const std::string &t) { return std::strtof(t.c_str(), nullptr); }

int ParseInt(const std::string &t) { return int(std::strtol(t.c_str(), nullptr, 10)); }

// The first character of the schema, upper-cased, and the tokens that follow the form letter.
char SchemaForm(std::string_view schema, std::vector<std::string> &tokens)
{
  if (schema.empty())
    return 0;
  const char form = char(std::toupper(uint8_t(schema[0])));
  tokens = Tokens(std::isalpha(uint8_t(schema[0])) ? schema.substr(1) : schema);
  return form;
}

// Infinity and NaN become 0. NaN would make every size comparison in BuildPanels false and so slip
// past the check for a body that is too small.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

// ---- schema -------------------------------------------------------------------------------------

std::vector<float> ParseShelfSchema(std::string_view schema, float H, float ep, float ee, float hs)
{
  // The first element tells the layout: 1 is followed by shelf heights, 0 by the number of
  // uprights and the number of shelves per bay. An empty list means no shelves.
  std::vector<float> list;
  std::vector<std::string> tokens;
  const char form = SchemaForm(schema, tokens);
  if (form == 0 || form == ':')
    return list;
  // E gives heights from the floor of the body, negative ones from its top: with H 2000, "E300
  // -400" gives {1, 300, 1600}. The first token that is not a number ends the list.
  if (form == 'E') {
    list.push_back(1);
    for (const std::string &t : tokens) {
      if (!StartsNumber(t))
        break;
      const float v = ParseFloat(t);
      list.push_back(v < 0 ? H + v : v);
    }
  } else if (form == 'I') {
    float g = ep + hs, h = H - ep;
    list.push_back(1);
    for (const std::string &t : tokens) {
      if (!StartsNumber(t))
        break;
      const float v = ParseFloat(t);
      if (v > 0) {
        list.push_back(g + v);
        g = g + v + ee;
      } else if (v < 0) {
        h = h + v - ee;
        list.push_back(h);
      }
    }
  } else if (!tokens.empty() && std::isdigit(uint8_t(tokens[0][0]))) {
    const int nv = ParseInt(tokens[0]);
    const int nh = tokens.size() > 1 ? ParseInt(tokens[1]) : 0;
    list = {0.0f, float(nv), float(nh)};
  }
  return list;
}

bool ParseScriptSchema(std::string_view schema, std::string &script, std::vector<std::string> &params)
{
  // Both outputs are emptied even when the answer is false, so nothing of an earlier schema
  // remains in them.
  script.clear();
  params.clear();
  if (schema.empty() || schema[0] != ':')
    return false;
  // ":name p0 p1" and ": name p0 p1" (':' alone, the next token the name) read the same.
  const std::vector<std::string> tokens = Tokens(schema.substr(1));
  // A colon without a name is still a script schema: true with an empty name makes BuildPanels
  // stop there instead of looking for shelves.
  if (tokens.empty())
    return true;
  script = tokens[0];
  params.assign(tokens.begin() + 1, tokens.end());
  return true;
}

// Accepts a bare file name only: a separator anywhere, a drive prefix or two dots in a row refuse
// it. The drive test is needed on its own because "C:name" contains no slash.
bool CorpusScriptNameAllowed(std::string_view name)
{
  if (name.empty() || name[0] == '/' || name[0] == '\\')
    return false;
  if (name.size() >= 2 && name[1] == ':') // a drive letter
    return false;
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// Hands back the runner that was installed, so a caller can put it back later. With an empty
// runner BuildPanels leaves scriptRan false and a script schema yields just the carcass.
CorpusScriptRunner SetCorpusScriptRunner(CorpusScriptRunner runner)
{
  return std::exchange(scriptRunner, std::move(runner));
}

CorpusEditorFn SetCorpusEditor(CorpusEditorFn editor) { return std::exchange(corpusEditor, std::move(editor)); }

CorpusLuaMethodFn SetCorpusLuaMethods(CorpusLuaMethodFn methods)
{
  return std::exchange(corpusLuaMethod, std::move(methods));
}

cAtomCorpus3D *CurrentCabinet() { return currentCabinet; }

// Scopes nest: each remembers the body that was current before it, so they have to end in reverse
// order of their creation, as local variables do.
cCurrentCabinetScope::cCurrentCabinetScope(cAtomCorpus3D *body) : previous(currentCabinet) { currentCabinet = body; }

cCurrentCabinetScope::~cCurrentCabinetScope() { currentCabinet = previous; }

// ---- element --------------------------------------------------------------------------------------

cAtomCorpus3D::cAtomCorpus3D() = default;

// A body destroyed while it is current must not leave a dangling pointer for CurrentCabinet to
// return.
cAtomCorpus3D::~cAtomCorpus3D()
{
  if (currentCabinet == this)
    currentCabinet = nullptr;
}

// The caller owns the result. Schema and matrix are set before BuildPanels because it reads both;
// the saved defaults are not applied here.
cAtomCorpus3D *cAtomCorpus3D::Create(std::string_view text, float width, float height, float depth)
{
  auto *body = new cAtomCorpus3D;
  body->schema = mdlt::Utf8FirstCharacters(text, kMaxSchema);
  Matrix3DScale(body->m_matrix, width, height, depth);
  body->BuildPanels(false);
  return body;
}

void cAtomCorpus3D::Dump()
{
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  cAtomMat3D::Dump();
  TracePrintf("flags=%d ep=%.2f ee=%.2f ef=%.2f rf=%.2f hs=%.2f rs=%.2f prf=%.2f rae=%.2f schema=%s\n", int(flags),
              ep, ee, ef, rf, hs, rs, prf, rae, schema.c_str());
}

// Reads key=value parts separated by bars. Unknown keys and parts without an equals sign are
// skipped, and keys that do not occur leave their fields as they were. The panels are not rebuilt,
// so BuildPanels has to follow.
void cAtomCorpus3D::ParseDefaults(std::string_view text)
{
  size_t i = 0;
  // The end is included so that the last part, which has no bar after it, takes the same path; i
  // then becomes size + 1 and the loop ends.
  while (i <= text.size()) {
    size_t j = text.find('|', i);
    if (j == std::string_view::npos)
      j = text.size();
    const std::string part(text.substr(i, j - i));
    i = j + 1;
    if (part.empty())
      continue;
    const size_t eq = part.find('=');
    if (eq == std::string::npos)
      continue;
    // Only the first equals sign splits the part, so a schema value may contain others.
    const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
    const float number = Finite(std::strtof(value.c_str(), nullptr));
    // Flags are parsed as an integer, not taken from number: a float holds whole numbers exactly
    // only up to 2^24 and could lose low bits.
    if (key == "flags")
      flags = int32_t(std::strtol(value.c_str(), nullptr, 10));
    else if (key == "schema")
      schema = mdlt::Utf8FirstCharacters(value, kMaxSchema);
    else if (key == "ep")
      ep = number;
    else if (key == "ee")
      ee = number;
    else if (key == "ef")
      ef = number;
    else if (key == "rf")
      rf = number;
    else if (key == "hs")
      hs = number;
    else if (key == "rs")
      rs = number;
    else if (key == "prf")
      prf = number;
    else if (key == "rae")
      rae = number;
  }
}

std::string cAtomCorpus3D::DefaultsText() const
{
  // "flags=%d|ep=%.2f|ee=%.2f|ef=%.2f|rf=%.2f|schema=%s|hs=%.2f|rs=%.2f|prf=%.2f|rae=%.2f", the
  // schema of any length.
  char head[256], tail[256];
  // The schema is joined outside the fixed buffers, which then hold numbers and labels alone. Even
  // the largest float takes 43 characters with sign and two decimals, so the head needs at most
  // 213. Sizes are rounded to hundredths on the way.
  std::snprintf(head, sizeof head, "flags=%d|ep=%.2f|ee=%.2f|ef=%.2f|rf=%.2f|schema=", int(flags), ep, ee, ef, rf);
  std::snprintf(tail, sizeof tail, "|hs=%.2f|rs=%.2f|prf=%.2f|rae=%.2f", hs, rs, prf, rae);
  return head + schema + tail;
}

void cAtomCorpus3D::LoadDefaults()
{
  std::string text;
  if (RegReadStdString("CORPUS", text))
    ParseDefaults(text);
}

void cAtomCorpus3D::BuildPanels(bool showMessage)
{
  // While the script runs, cCurrentCabinetScope makes this body current; going on here would clear
  // the panels it has already added and start it again.
  if (currentCabinet == this)
    return; // a refresh from its own schema script: the script is filling the panels
  float scale[3];
  Matrix3DGetScale(m_matrix, scale);
  // The matrix scale is the real size of the body; box keeps it for drawing and for the cutting
  // list, which do not read the scale again.
  box = cVector3D{scale[0], scale[1], scale[2]};
  const float W = box.x, H = box.y, D = box.z;
  shelves.clear();
  panels.clear();
  scriptRan = false;
  // A body too small for its panels falls back to the plain box. The flag is cleared in the stored
  // flags, and a later call with enough room does not set it again.
  if (3 * ep + hs > W || 3 * ee + hs > H || rf + ef + 3 * ee > D) {
    flags &= ~kDetailed;
    if (showMessage)
      ShowErrorBox("Dimensions !!!", "Erreur");
  }
  if (schema.empty())
    return;
  std::string script;
  std::vector<std::string> params;
  if (ParseScriptSchema(schema, script, params)) {
    if (script.empty())
      return;
    if (!CorpusScriptNameAllowed(script)) {
      TracePrintf("CORPUS3D: schema script \"%s\" refused (a program-folder name is expected)\n", script.c_str());
      return;
    }
    // Schema scripts that make bodies with schema scripts end four deep.
    static int depth = 0;
    // The count is shared by all bodies, since each nested body is a different one and the check
    // at the top of BuildPanels cannot see the chain. A fifth level runs no script and keeps
    // scriptRan false.
    if (scriptRunner && depth < 4) {
      ++depth;
      cCurrentCabinetScope scope(this);
      scriptRan = scriptRunner(*this, script, params);
      --depth;
    }
    return;
  }
  shelves = ParseShelfSchema(schema, H, ep, ee, hs);
}

// Works in body units from the low corner, with the back at low z and the front at D. The order
// matters: carcass first, then back and uprights, then shelves, so that material 0 (the body's
// own) never follows 1 (white) or 2 (glass). Draw relies on this, having no branch that goes back
// to 0.
std::vector<cAtomCorpus3D::cPanelBox> cAtomCorpus3D::BuiltInPanels() const
{
  std::vector<cPanelBox> out;
  const float W = box.x, H = box.y, D = box.z;
  out.push_back({0, 0, 0, ep, H, D, 0x2, 0});
  out.push_back({W - ep, 0, 0, ep, H, D, 0x2, 0});
  // The plinth stands under the bottom panel, set back from the front by rs; 0x100 leaves out its
  // two ends, which touch the sides.
  if (hs > 0.01f)
    out.push_back({ep, 0, D - ep - rs, W - 2 * ep, hs, ep, 0x105, 0});
  if (!(flags & kNoBottom))
    out.push_back({ep, hs, ef + rf, W - 2 * ep, ep, D - ef - rf, 0x105, 0});
  if (!(flags & kNoTop))
    out.push_back({ep, H - ep, ef + rf, W - 2 * ep, ep, D - ef - rf, 0x105, 0});
  const int interior = (flags & kOwnInterior) ? 0 : 1;
  if (!(flags & kNoBack))
    out.push_back({ep, 0, rf, W - 2 * ep, H, ef, 0, interior});
  if (shelves.size() < 2)
    return out;
  const bool glass = (flags & kGlassShelves) != 0;
  // Both tests are needed: two explicit heights also make a list of three elements, but theirs
  // begins with 1.
  if (shelves[0] != 0 || shelves.size() != 3) {
    for (size_t i = 1; i < shelves.size(); ++i)
      out.push_back({ep, shelves[i], ef + rf, W - 2 * ep, ee, D - ef - rf - rae, 0x100, glass ? 2 : interior});
    return out;
  }
  int nv = int(shelves[1]), nh = int(shelves[2]);
  // A count outside 1 to 16 is dropped, not clamped: 20 uprights give none. BuildCuttingList has
  // to apply the same limits, or the list would not match the drawing.
  if (nv < 1 || nv > 16)
    nv = 0;
  if (nh < 1 || nh > 16)
    nh = 0;
  // Clear width of a bay, after taking off both sides and the nv uprights. With W 1000, ep 20 and
  // one upright: (1000 - 60) / 2 = 470, so the upright covers 490 to 510 and the second bay ends
  // at 980, against the right side.
  const float w = (W - float(nv + 2) * ep) / float(nv + 1);
  const float t = D - ef - rf;
  for (int i = 0; i < nv; ++i)
    out.push_back({ep + float(i + 1) * w + float(i) * ep, hs + ep, ef + rf, ep, H - 2 * ep - hs, t, 0, interior});
  // Clear height between shelves, the same in every gap. With H 1980, hs 100, ep and ee 20 and two
  // shelves: (1980 - 40 - 40 - 100) / 3 = 600, so the shelves start at 720 and 1340 and the last
  // gap ends at 1960, under the top panel.
  const float l = (H - 2 * ep - float(nh) * ee - hs) / float(nh + 1);
  const int shelfMaterial = (glass && (nv != 0 || nh != 0)) ? 2 : interior;
  for (int k = 0; k <= nv; ++k)
    for (int m = 0; m < nh; ++m)
      out.push_back({ep + float(k) * (w + ep), ep + hs + l + float(m) * (ee + l), ef + rf, w, ee, t - rae, 0x104,
                     shelfMaterial});
  return out;
}

void DrawPanelBox(float x, float y, float z, float w, float h, float d, uint32_t faceFlags, float g)
{
  // Pass 1 leaves out transparent boxes, pass 2 opaque ones; in any other pass both are drawn.
  if ((TransparencyPass == 1 && DrawTransparent) || (TransparencyPass == 2 && !DrawTransparent))
    return;
  cGlTrapCall *trap = CurrentTrap;
  const float x1 = x + w, y1 = y + h, z1 = z + d;
  // g shifts the texture coordinates, so boxes of equal size in different places show different
  // parts of the pattern. Zero asks for the sum of the far corner: a box 20 by 2000 by 500 at the
  // origin gets 2520.
  if (g == 0)
    g = x1 + y1 + z1;
  const float Px[4] = {1, 0, 0, g}, Py[4] = {0, 1, 0, g}, Pz[4] = {0, 0, 1, g};
  auto face = [trap](const float n[3], const float (&v)[4][3]) {
    trap->Normal(n);
    trap->BeginPolygon();
    for (const auto &p : v)
      trap->Vertex3d(p[0], p[1], p[2], false);
    trap->End();
  };
  auto planes = [trap](const float *s, const float *t, bool swap) {
    if (swap)
      std::swap(s, t);
    trap->SetTexGenPlanes(s, t);
  };
  // Bits 0x1, 0x2 and 0x4 swap the texture axes on the x, y and z faces, which turns the grain.
  // 0x100 leaves out both x faces, making 0x1 meaningless, and 0x10 leaves out the face at the far
  // z.
  if (!(faceFlags & 0x100)) {
    planes(Py, Pz, faceFlags & 0x1);
    const float n0[3] = {-1, 0, 0}, n1[3] = {1, 0, 0};
    face(n0, {{x, y, z}, {x, y, z1}, {x, y1, z1}, {x, y1, z}});
    face(n1, {{x1, y, z}, {x1, y1, z}, {x1, y1, z1}, {x1, y, z1}});
  }
  planes(Px, Pz, faceFlags & 0x2);
  const float n2[3] = {0, -1, 0}, n3[3] = {0, 1, 0};
  face(n2, {{x, y, z}, {x1, y, z}, {x1, y, z1}, {x, y, z1}});
  face(n3, {{x, y1, z}, {x, y1, z1}, {x1, y1, z1}, {x1, y1, z}});
  planes(Py, Px, faceFlags & 0x4);
  const float n4[3] = {0, 0, -1};
  face(n4, {{x, y, z}, {x, y1, z}, {x1, y1, z}, {x1, y, z}});
  if (!(faceFlags & 0x10)) {
    const float n5[3] = {0, 0, 1};
    face(n5, {{x, y, z1}, {x1, y, z1}, {x1, y1, z1}, {x, y1, z1}});
  }
}

namespace {

// The placement of a scripted panel in body units, by its orientation letter.
cMatrix3D ScriptPanelPlacement(const CabinetPanel &p, const cVector3D &box)
{
  cMatrix3D M; // identity
  const float px = p.pos.x, py = p.pos.y, pz = p.pos.z, sz = p.size.z;
  // L, R, B and T turn the panel so that its thickness, local z, runs backwards along a body axis;
  // the origin therefore sits on the far side. With W 600 and thickness 20, L at 0 covers x 20
  // down to 0 and R covers 600 down to 580. The minus sign keeps the turn a rotation: a mirror
  // would reverse the winding of the faces.
  switch (p.orientation) {
  case 'F':
    Matrix3DTranslate(M, px, py, pz + box.z - sz);
    break;
  case 'L':
  case 'R':
    // x -> z, z -> -x (rows of a row-vector matrix: the images of the local axes).
    M.m[0] = 0, M.m[1] = 0, M.m[2] = 1;
    M.m[8] = -1, M.m[9] = 0, M.m[10] = 0;
    M.m[12] = p.orientation == 'L' ? px + sz : box.x + px;
    M.m[13] = py;
    M.m[14] = pz;
    break;
  case 'B':
  case 'T':
    // y -> z, z -> -y.
    M.m[4] = 0, M.m[5] = 0, M.m[6] = 1;
    M.m[8] = 0, M.m[9] = -1, M.m[10] = 0;
    M.m[12] = px;
    M.m[13] = p.orientation == 'B' ? py + sz : box.y + py;
    M.m[14] = pz;
    break;
  default:
    Matrix3DTranslate(M, px, py, pz);
    break;
  }
  return M;
}

} // namespace

// Holds the values BuiltInPanels reads, apart from the shelves, which are compared separately. A
// field newly used there must be added here too, or DrawnPanels would keep serving an outdated
// list. prf is absent because it changes only the cutting list.
cAtomCorpus3D::cPanelInputs cAtomCorpus3D::PanelInputs() const
{
  return {box.x, box.y, box.z, ep, ee, ef, rf, hs, rs, rae, flags};
}

// The reference points into the body's own cache and its contents change when a later call finds
// other inputs, so callers should not hold on to it.
const std::vector<cAtomCorpus3D::cPanelBox> &cAtomCorpus3D::DrawnPanels()
{
  const cPanelInputs inputs = PanelInputs();
  if (!drawnPanelsMade || !(inputs == drawnInputs) || shelves != drawnShelves) {
    drawnPanels = BuiltInPanels();
    drawnInputs = inputs;
    drawnShelves = shelves;
    drawnPanelsMade = true;
  }
  return drawnPanels;
}

void cAtomCorpus3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  ApplyPanelMaterial(material);
  const float W = box.x, H = box.y, D = box.z;
  cMatrix3D N = m_matrix;
  cMatrix3D unscale;
  // The matrix carries the size as scale, while panels are already in real units; without dividing
  // it out, a panel edge at 600 in a body 600 wide would land at 360000. A side of almost no
  // length keeps factor 1 to avoid dividing by zero.
  Matrix3DScale(unscale, W > kDegenerateLength ? 1.0 / W : 1.0, H > kDegenerateLength ? 1.0 / H : 1.0,
                D > kDegenerateLength ? 1.0 / D : 1.0);
  Matrix3DPreMultiply(N, unscale);
  trap->PushMatrix();
  trap->MultMatrix(N.m);
  if (!(flags & kDetailed)) {
    if (TransparencyPass < 2)
      DrawPanelBox(0, 0, 0, W, H, D, 0x10);
  } else if (scriptRan) {
    for (const CabinetPanel &p : panels) {
      if (!p.material.empty()) {
        int found = 0;
        ApplyPanelMaterial(FindMaterialPreset(p.material, found));
      } else {
        ApplyPanelMaterial(material);
      }
      const cMatrix3D place = ScriptPanelPlacement(p, box);
      // The distance of the panel from the body origin shifts its texture, because the box itself
      // is always drawn from local zero and panels of equal size would otherwise all look alike.
      const float g = std::sqrt(float(place.m[12] * place.m[12] + place.m[13] * place.m[13] + place.m[14] * place.m[14]));
      trap->PushMatrix();
      trap->MultMatrix(place.m);
      DrawPanelBox(0, 0, 0, p.size.x, p.size.y, p.size.z, p.vein == 0 ? 0x5 : 0, g);
      trap->PopMatrix();
    }
  } else {
    // Starts at 0 because the body's material was applied above; the preset lookup then happens
    // only where the material changes.
    int current = 0;
    for (const cPanelBox &b : DrawnPanels()) {
      if (b.material != current) {
        if (b.material == 1) {
          int found = 0;
          ApplyPanelMaterial(FindMaterialPreset("white", found));
        } else if (b.material == 2) {
          ApplyPanelMaterial(GlassShelfMaterial());
        }
        current = b.material;
      }
      DrawPanelBox(b.x, b.y, b.z, b.w, b.h, b.d, b.faces);
    }
  }
  trap->PopMatrix();
}

void cAtomCorpus3D::EnumPoints()
{
  if (!AttractAllCorners) {
    cAtomMat3D::EnumPoints();
    return;
  }
  // Kept before SetDrawMode(3) replaces them, so that the interrupted drawing can go on with its
  // own mode, flags and callback afterwards.
  const int32_t mode = CurrentDrawMode;
  const uint64_t modeFlags = CurrentDrawFlags;
  void *callback = CurrentDrawCallback;
  if (!SetDrawMode(3)) {
    cAtomMat3D::EnumPoints();
    return;
  }
  CurrentTrap->Release();
  // Pass 0 lets DrawPanelBox send opaque and transparent boxes alike, so glass shelves offer their
  // corners too.
  TransparencyPass = 0;
  // Drawn under the model-view the pick context captured (the view's camera): the snapping mode
  // carries what it sees back to world through that camera's inverse. An identity here would
  // hand on every corner through the inverse camera, far from the panels.
  CurrentTrap->PushMatrix();
  Draw(0);
  CurrentTrap->PopMatrix();
  SetDrawMode(mode, modeFlags, callback);
}

void cAtomCorpus3D::Transform3D(const cMatrix3D &transform)
{
  cAtomMat3D::Transform3D(transform);
  // Moving or turning leaves the size alone, so the panels stay valid and no schema script runs
  // again; a change of scale needs a new box and new panels.
  if (!Matrix3DHasUnitAxes(transform)) {
    Matrix3DDecompose(m_matrix, nullptr, nullptr);
    BuildPanels(false);
  }
}

bool cAtomCorpus3D::Save(cVirtualArc &arc)
{
  // Load reads the fields in exactly this order. Box, shelves and panels are not written, since
  // Load derives them again through BuildPanels.
  return cAtomMat3D::Save(arc) && arc.WriteValue<uint8_t>(kVersion) && arc.WriteValue<int32_t>(flags) &&
         arc.WriteValue(ep) && arc.WriteValue(ee) && arc.WriteValue(ef) && arc.WriteValue(rf) && arc.WriteValue(hs) &&
         arc.WriteValue(rs) && arc.WriteValue(prf) && arc.WriteValue(rae) && arc.WriteString(std::string_view(schema), "schema");
}

bool cAtomCorpus3D::Load(cVirtualArc &arc)
{
  uint8_t version = 0;
  // Version 100 ends with rf, 101 adds hs and rs, 102 adds prf and rae. Sizes that an older record
  // lacks keep the values the body already has. A failed read may leave the fields partly
  // replaced.
  if (!LoadHeader(arc) || !material.Load(arc) || !Matrix3DLoadFinite(m_matrix, arc) || !arc.ReadValue(version) ||
      version < 100 || version > 102)
    return false;
  if (!arc.ReadValue(flags) || !arc.ReadValue(ep) || !arc.ReadValue(ee) || !arc.ReadValue(ef) || !arc.ReadValue(rf))
    return false;
  if (version >= 101 && (!arc.ReadValue(hs) || !arc.ReadValue(rs)))
    return false;
  if (version >= 102 && (!arc.ReadValue(prf) || !arc.ReadValue(rae)))
    return false;
  std::string text;
  if (!arc.ReadLongText(text))
    return false;
  schema = mdlt::Utf8FirstCharacters(text, kMaxSchema);
  // Has to come before BuildPanels, which compares these sizes with the box.
  for (float *v : {&ep, &ee, &ef, &rf, &hs, &rs, &prf, &rae})
    *v = Finite(*v);
  BuildPanels(false);
  return true;
}

cAtom *cAtomCorpus3D::Clone() const
{
  auto *copy = new cAtomCorpus3D;
  copy->CopyFrom(*this);
  copy->flags = flags;
  copy->ep = ep, copy->ee = ee, copy->ef = ef, copy->rf = rf;
  copy->prf = prf, copy->rae = rae, copy->hs = hs, copy->rs = rs;
  copy->schema = schema;
  // Copying the derived state instead of calling BuildPanels keeps a clone from running the schema
  // script again, and keeps panels as they were at that moment.
  copy->shelves = shelves;
  copy->panels = panels;
  copy->box = box;
  copy->scriptRan = scriptRan;
  return copy;
}

int32_t cAtomCorpus3D::Edit(void *parentWindow, void *)
{
  if (!corpusEditor)
    return 0;
  bool cancelRotations = false, useAsDefault = false;
  if (!corpusEditor(*this, parentWindow, cancelRotations, useAsDefault))
    return 0;
  // Rebuilds the matrix from size and position alone, which drops every rotation; the position is
  // read out first because the reset to identity erases it.
  if (cancelRotations) {
    float scale[3];
    Matrix3DGetScale(m_matrix, scale);
    const double tx = m_matrix.m[12], ty = m_matrix.m[13], tz = m_matrix.m[14];
    m_matrix = cMatrix3D{};
    Matrix3DScale(m_matrix, scale[0], scale[1], scale[2]);
    m_matrix.m[12] = tx, m_matrix.m[13] = ty, m_matrix.m[14] = tz;
    roty = 0;
  }
  BuildPanels(true);
  if (useAsDefault)
    RegWriteString("CORPUS", DefaultsText());
  return 1;
}

void cAtomCorpus3D::AddNamedPanel(const char *name, float length, float width, float thickness, const char *remark)
{
  // Sizes are multiplied by ten when the unit setting is 1, so 60 is stored as 600.
  const float k = ProgramSettings().units == 1 ? 10.0f : 1.0f;
  CabinetPanel p;
  p.size = cVector3D{length * k, width * k, thickness * k};
  p.ref = name ? name : "";
  p.rem = remark ? remark : "";
  p.orientation = 'L';
  p.vein = -1;
  panels.push_back(std::move(p));
}

// Lists the built-in panels by name and size, following the same conditions as BuiltInPanels; a
// change to one usually needs the same change in the other. The entries go into panels, which Draw
// reads only after a script run.
void cAtomCorpus3D::BuildCuttingList()
{
  // Keeps panels a script has made, and keeps a second call from listing everything twice;
  // BuildPanels empties the list when the body changes.
  if (!panels.empty())
    return;
  const float W = box.x, H = box.y, D = box.z;
  const char *groove = prf > 0.01f ? "rainure" : "";
  AddNamedPanel("JL", H, D, ep, groove);
  AddNamedPanel("JR", H, D, ep, groove);
  if (hs > 0.01f)
    AddNamedPanel("SOCLE", W - 2 * ep, hs, ep, "");
  if (!(flags & kNoBottom))
    AddNamedPanel("FOND", W - 2 * ep, D - ef - rf, ep, "");
  if (!(flags & kNoTop))
    AddNamedPanel("TOP", W - 2 * ep, D - ef - rf, ep, "");
  // The back is cut wider than it is drawn, since it enters the groove of both sides by prf: with
  // W 1000, ep 20 and prf 5 it is 970 wide, not 960.
  if (!(flags & kNoBack))
    AddNamedPanel("DOS", H, W - 2 * ep + 2 * prf, ef, "");
  if (shelves.size() < 2)
    return;
  const bool glass = (flags & kGlassShelves) != 0;
  if (shelves[0] != 0 || shelves.size() != 3) {
    // Glass shelves are left out of the cutting list here and in the grid below.
    if (!glass)
      for (size_t i = 1; i < shelves.size(); ++i)
        AddNamedPanel("ETAG", W - 2 * ep, D - ef - rf - rae, ee, "");
    return;
  }
  int nv = int(shelves[1]), nh = int(shelves[2]);
  if (nv < 1 || nv > 16)
    nv = 0;
  if (nh < 1 || nh > 16)
    nh = 0;
  const float w = (W - float(nv + 2) * ep) / float(nv + 1);
  for (int i = 0; i < nv; ++i)
    AddNamedPanel("SEPA", H - 2 * ep - hs, D - ef - rf, ep, "");
  if (!glass)
    for (int i = 0; i < (nv + 1) * nh; ++i)
      AddNamedPanel("ETAG", w, D - ef - rf - rae, ee, "");
}

int cAtomCorpus3D::LuaMethod(lua_State *state, const char *name)
{
  // Zero or more is the number of results pushed and ends the search; a negative number means the
  // name is unknown there and the base class is asked. The last argument is false for methods and
  // true for properties.
  if (corpusLuaMethod)
    if (const int pushed = corpusLuaMethod(state, *this, name, false); pushed >= 0)
      return pushed;
  return cAtomMat3D::LuaMethod(state, name);
}

int cAtomCorpus3D::LuaProperty(lua_State *state, const char *name)
{
  if (corpusLuaMethod)
    if (const int pushed = corpusLuaMethod(state, *this, name, true); pushed >= 0)
      return pushed;
  return cAtomMat3D::LuaProperty(state, name);
}

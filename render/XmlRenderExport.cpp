// The photographic render's scene file, its settings form and the outside tracer.
#include "XmlRenderExport.h"

#include "LongTask.h"
#include "MessageBoxes.h"

#include "CapturedTriangle.h"
#include "ChildProcess.h"
#include "CommandLineSplit.h"
#include "DialogInput.h"
#include "FileAccess.h"
#include "MaterialPresets.h"
#include "NumericLocale.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "TraceOutput.h"
#include "VertexTexCoord.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"
#include "cGlTrapLit.h"
#include "cIteratorListAux.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <unistd.h>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <numbers>
#include <system_error>

namespace {

// Captures a 3D view as triangles and lights, writes them as an XML scene and launches a separate
// program that renders it to a picture. RunXmlRenderExport drives the chain: XmlLightsFrom and the
// capture supply the data, WriteXmlScene sorts the materials into one table and writes meshes that
// refer to it by number, then RtArguments builds the command line for the child process put in the
// caller's slot. RenderedPictureReady later compares the file times of scene and picture. These
// steps meet in the exchange folder, which `folders` can redirect, so scene, command line and
// readiness check must use the same file names.
cRenderFolders folders;

// Numbers as the format's "%.Nf" gives them, always with '.'.
std::string Fixed(double v, int digits)
{
  // The digit count is clamped to the table, so a request for more than three decimals gives three
  // and a negative one gives none.
  static const char *const formats[] = {"%.0f", "%.1f", "%.2f", "%.3f"};
  return mdlt::FormatNumber(v, formats[std::clamp(digits, 0, 3)]);
}

// The file's text, written piece by piece: single quotes of the format become double quotes.
class cSceneText {
public:
  // The replacement touches the whole piece, so text that may hold an apostrophe, such as a path,
  // must go through Raw instead or its apostrophes would turn into quotes and end the attribute or
  // string early.
  void Put(std::string piece)
  {
    std::replace(piece.begin(), piece.end(), '\'', '"');
    text += piece;
  }
  // Raw text (names): nothing replaced.
  void Raw(const std::string &piece) { text += piece; }
  // One list entry of positions, normals, texcoords or triangles: a line break before every nine.
  void Entry(const std::string &entry)
  {
    // The count is taken before the entry is added: entries 0 to 8 share the first line, and the
    // break comes before entry 9, then before entry 18.
    if (entries != 0 && entries % 9 == 0)
      text += '\n';
    ++entries;
    text += entry;
  }
  // Must be called before the first Entry of a list; otherwise the line breaks go on counting from
  // the previous list.
  void BeginList() { entries = 0; }
  std::string text;

private:
  size_t entries = 0;
};

std::optional<std::string> TextureName(const cColor3D &material, const std::filesystem::path &folder)
{
  // Texture id 0 means no texture. An empty folder gives no name either, so the material is then
  // written with its plain colour alone.
  if (material.GetTextureId() == 0 || folder.empty())
    return std::nullopt;
  return FindTextureFile(uint32_t(material.GetTextureId()), folder);
}

// The id is the material's index in the sorted table; WriteMesh names the same index through Find,
// so the table must not change between the two.
void WriteMaterial(cSceneText &out, int id, const cColor3D &m, const cXmlSceneOptions &options)
{
  out.Put("<assign type='material' id='" + std::to_string(id) + "'><material><code>'Mdltm'</code><parameters>\n");
  // Values up to 1/256 are left out of the file altogether, here for transmission and below for
  // reflection.
  if (m.GetTransmit() > 1.0f / 256)
    out.Put("<float name='Kt'>" + Fixed(m.GetTransmit(), 2) + "</float>\n");
  out.Put("<float3 name='Kd'>" + Fixed(m.r / 255.0, 2) + " " + Fixed(m.g / 255.0, 2) + " " + Fixed(m.b / 255.0, 2) +
          "</float3>\n");
  if (std::optional<std::string> name = TextureName(m, options.textureFolder)) {
    out.Put("<texture name='map_Kd'>'");
    out.Raw(XmlEscape((options.textureFolder / *name).string()));
    out.Put("'</texture>\n");
    if (m.IsTexSymmetric())
      out.Put("<int name='MT'>1</int>\n");
  }
  // The highlight gives way to the mirror share: specular 0.8 with reflection 0.25 is written as
  // 0.60, and a full mirror gets 0.00.
  out.Put("<float name='Ks'>" + Fixed(m.GetSpecular() * (1 - m.GetReflect()), 2) + "</float>\n");
  out.Put("<float name='Ns'>" + Fixed(m.GetShininessSquared() * 500, 2) + "</float>\n");
  if (m.GetReflect() > 1.0f / 256)
    out.Put("<float name='Kr'>" + Fixed(m.GetReflect(), 2) + "</float>\n");
  if (m.GetEffect1() != 0 || m.IsMetal()) {
    // Two facts are packed in one number, the effect above and the metal mark in the lowest bit:
    // effect 3 on a metal gives 7, a plain metal gives 1. The two factors follow only when there
    // is an effect.
    out.Put("<int name='Effect'>" + std::to_string(m.GetEffect1() * 2 + (m.IsMetal() ? 1 : 0)) + "</int>\n");
    if (m.GetEffect1() != 0) {
      out.Put("<float name='KEffect1'>" + Fixed(m.GetEffect1Factor(), 3) + "</float>\n");
      out.Put("<float name='KEffect2'>" + Fixed(m.GetEffect2Factor(), 3) + "</float>\n");
    }
  }
  out.Put("</parameters></material></assign>\n\n");
}

// One welded corner.
struct cCorner {
  // In eye coordinates as captured; z changes its sign only when the positions are written.
  float p[3];
  // Stays 0 0 in a run without texture, where the order does not look at it.
  float uv[2];
  uint32_t normal;
};

// The weld order: positions within 0.001, then texture coordinates within 0.005 (textured runs),
// then the packed normals exactly (curved runs).
struct cCornerOrder {
  bool textured, curved;
  // Answers -1, 0 or 1, with 0 for values within the tolerance. Such equality does not carry over:
  // with 0.001, 1.0000 matches 1.0008 and 1.0008 matches 1.0016, yet 1.0000 comes before 1.0016.
  static int Near(float a, float b, float tolerance)
  {
    if (a < b - tolerance)
      return -1;
    if (a > b + tolerance)
      return 1;
    return 0;
  }
  bool operator()(const cCorner &a, const cCorner &b) const
  {
    // The first coordinate that differs by more than the tolerance decides; later ones count only
    // when the earlier ones match.
    for (int k = 0; k < 3; ++k)
      if (int c = Near(a.p[k], b.p[k], 0.001f))
        return c < 0;
    if (textured)
      for (int k = 0; k < 2; ++k)
        if (int c = Near(a.uv[k], b.uv[k], 0.005f))
          return c < 0;
    if (curved)
      for (int shift : {0, 10, 20}) {
        // The fields are compared as raw unsigned numbers, so negative components sort after
        // positive ones. That is enough here, since the order only has to tell normals apart. The
        // top two bits of the packed word are ignored.
        const uint32_t fa = (a.normal >> shift) & 0x3FF, fb = (b.normal >> shift) & 0x3FF;
        if (fa != fb)
          return fa < fb;
      }
    return false;
  }
};

int NormalField(uint32_t packed, int shift)
{
  // Ten bits in two's complement: 511 stays 511, 512 becomes -512 and 1023 becomes -1.
  int v = int((packed >> shift) & 0x3FF);
  return v >= 512 ? v - 1024 : v;
}

// The texture coordinates of a corner as the shaded views map them (scale, the image's width over
// height along v, rotation, shift), v turned as the tracer reads it.
void MapTexCoord(const cColor3D &m, const CapturedTriangle &t, const float in[2], float out[2])
{
  const TexCoord2 c = ComputeVertexTexCoord(m, in[0], in[1], (t.flags & kTriangleIgnoreAspect) != 0);
  out[0] = c.u, out[1] = c.v;
}

void WriteMesh(cSceneText &out, const std::vector<const CapturedTriangle *> &run, const cXmlMaterials &materials)
{
  // The first triangle's material speaks for the whole run, so the caller must pass a run that is
  // not empty and whose materials are equal. It may be null: the mesh then has no texture
  // coordinates and no material reference.
  const cColor3D *m = run.front()->material;
  const bool textured = m && m->GetTextureId() != 0;
  // One triangle with differing corner normals is enough to make the whole run curved. A run
  // without any gets no normals list, and its corners weld by position even where faces with
  // different normals meet.
  bool curved = false;
  for (const CapturedTriangle *t : run)
    curved |= t->normals[0] != t->normals[1] || t->normals[0] != t->normals[2];
  using cWelded = std::map<cCorner, int, cCornerOrder>;
  // The order carries the two switches, so the map needs this very object; they must be settled
  // before the first corner goes in.
  cWelded unique(cCornerOrder{textured, curved});
  // Each corner keeps the entry it was welded to when it came: welding within a tolerance is no
  // strict order, so looking a corner up again later may miss the entry it joined.
  std::vector<std::array<cWelded::iterator, 3>> corners;
  // Iterators of a std::map stay valid while more corners are inserted, which lets them be kept
  // here until the numbers are known.
  corners.reserve(run.size());
  for (const CapturedTriangle *t : run) {
    std::array<cWelded::iterator, 3> c;
    for (int i = 0; i < 3; ++i) {
      cCorner corner{};
      std::copy(t->p[i], t->p[i] + 3, corner.p);
      if (textured)
        MapTexCoord(*m, *t, t->tex[i], corner.uv);
      // A flat run stores 0 in place of the normal it will not use.
      corner.normal = curved ? t->normals[i] : 0;
      // When a matching corner is already there, emplace leaves it as it is and returns it, so the
      // first corner to arrive sets the written position. The number 0 is a placeholder until the
      // loop below.
      c[i] = unique.emplace(corner, 0).first;
    }
    corners.push_back(c);
  }
  // Numbers are given only after the last corner is in, because a later corner can sort before an
  // earlier one. They follow the map's order, the same order in which the lists below are written.
  // Two triangles sharing an edge have six corners but normally four entries, 0 to 3.
  int n = 0;
  for (auto &[corner, number] : unique)
    number = n++;
  out.Put("<TriangleMesh>\n<positions>\n");
  out.BeginList();
  // The tracer's z axis points the other way, so z is negated here, as it is for normals and
  // lights; all of them must change together.
  for (const auto &[c, number] : unique)
    out.Entry(" " + Fixed(c.p[0], 3) + " " + Fixed(c.p[1], 3) + " " + Fixed(-c.p[2], 3));
  out.Put("\n</positions>\n");
  if (curved) {
    out.Put("<normals>\n");
    out.BeginList();
    // The divisor 510 brings the field range to about -1 to 1: 255 is written as 0.50 and 511 as
    // 1.00.
    for (const auto &[c, number] : unique)
      out.Entry(" " + Fixed(NormalField(c.normal, 0) / 510.0, 2) + " " + Fixed(NormalField(c.normal, 10) / 510.0, 2) +
                " " + Fixed(-NormalField(c.normal, 20) / 510.0, 2));
    out.Put("\n</normals>\n");
  }
  if (textured) {
    out.Put("<texcoords>\n");
    out.BeginList();
    for (const auto &[c, number] : unique)
      out.Entry(" " + Fixed(c.uv[0], 2) + " " + Fixed(c.uv[1], 2));
    out.Put("\n</texcoords>\n");
  }
  out.Put("<triangles>\n");
  out.BeginList();
  for (const auto &c : corners)
    out.Entry(" " + std::to_string(c[0]->second) + " " + std::to_string(c[1]->second) + " " +
              std::to_string(c[2]->second));
  out.Put("\n</triangles>\n");
  // A material that the table lacks falls back to entry 0, the first in sorted order, which need
  // not be the default material.
  if (m)
    out.Put("<material id='" + std::to_string(std::max(materials.Find(*m), 0)) + "'/>\n");
  out.Put("</TriangleMesh>\n\n");
}

void WriteLights(cSceneText &out, const std::vector<cXmlLight> &lights, const cXmlSceneOptions &o)
{
  // The number of inter-reflections, from bits 8 to 15 of the flags.
  const int depth = int((o.flags >> 8) & 0xFF);
  if (o.ambient > 0.01f) {
    const std::string level = Fixed(o.ambient, 2);
    const std::string l = "<L>" + level + " " + level + " " + level + "</L>\n";
    // The sky picture lights the scene only with the environment bit set and at least one
    // inter-reflection, the same depth test by which RtArguments picks the path tracer. In the
    // other cases the ambient level becomes an occlusion light.
    if (!o.backplate.empty() && (o.flags & 8) && depth != 0) {
      out.Put("<HDRILight>\n<AffineSpace>1 0 0 0 0 1 0 0 0 0 1 0</AffineSpace>\n" + l + "<image>'");
      out.Raw(XmlEscape(o.backplate));
      out.Put("'</image>\n</HDRILight>\n");
    } else {
      out.Put("<OcclusionLight>\n" + l + "<Distance>" + Fixed(o.units == 2 ? 500 : 50, 2) + "</Distance>\n" +
              "</OcclusionLight>\n");
    }
  }
  // Written as a negated test so that a factor that is not a number also ends here. The ambient
  // light above is already in the text and stays.
  if (!(o.lightFactor > 0.005f))
    return;
  for (const cXmlLight &light : lights) {
    const float *c = light.colour;
    // Lights close to black are dropped, and a light without points must be skipped because its
    // strength is divided by their number below.
    if (std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) < 0.005f || light.points.empty())
      continue;
    // The strength is shared among the light's points, so adding points does not brighten it:
    // factor 0.9 gives 2.25 in all, or 0.45 for each of five points.
    const double scale = o.lightFactor * 2.5 / double(light.points.size());
    const double qa = light.attenuated || light.spot ? (o.units == 2 ? 4e-7 : 4e-5) : 0.0;
    for (const auto &p : light.points) {
      out.Put("<MdltLight>\n<I>" + Fixed(c[0] * scale, 2) + " " + Fixed(c[1] * scale, 2) + " " + Fixed(c[2] * scale, 2) +
              "</I>\n<QA>" + mdlt::FormatNumber(qa, "%f") + "</QA>\n<R>" + Fixed(light.radius, 2) +
              "</R>\n<NoShadow>0</NoShadow>\n");
      out.Put("<P>" + Fixed(p[0], 3) + " " + Fixed(p[1], 3) + " " + Fixed(-p[2], 3) + "</P>\n");
      if (light.spot)
        out.Put("<D>" + Fixed(light.direction[0], 3) + " " + Fixed(light.direction[1], 3) + " " +
                Fixed(-light.direction[2], 3) + "</D>\n");
      else
        out.Put("<D>0 0 0</D>\n");
      out.Put("</MdltLight>\n");
    }
  }
}

std::string Lower(std::string s)
{
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // bytes outside ASCII.
  for (char &c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

void SetRenderFolders(const cRenderFolders &f) { folders = f; }

std::filesystem::path RenderProgramFolder()
{
  return folders.program.empty() ? std::filesystem::path(ProgramFolder()) : folders.program;
}

std::filesystem::path RenderDataFolder()
{
  // A folder that was set is returned as it is and is not created here; only the default user
  // folder is made on demand.
  if (!folders.data.empty())
    return folders.data;
  const std::filesystem::path data = mdlt::UserDataDir();
  mdlt::CreatePrivateDirs(data);
  return data;
}

std::filesystem::path RenderExchangeFile(const char *name) { return RenderDataFolder() / name; }

bool EditPhotonRenderSettings(HWND owner, uint32_t &flags, double &lightFactor, double &ambient, double &gamma)
{
  // These starting values are the ones the form's labels show in brackets; the reads below are
  // given the chance to replace them.
  int32_t q = 0;
  double e = 0.9, r = 0.3, g = 1.0;
  RegReadBinary("RT_Q", &q, sizeof q);
  RegReadBinary("RT_E", &e, sizeof e);
  RegReadBinary("RT_R", &r, sizeof r);
  RegReadBinary("RT_GAMMA", &g, sizeof g);
  bool cull = q & 2, environment = q & 8, precision = q & 4;
  int reflections = (q >> 8) & 0xFF;
  float fr = float(r), fe = float(e), fg = float(g);
  // On cancel nothing is stored and the caller's four variables keep their values.
  if (!DialogInput(owner, 40236, "Qualité Rendu Photo",
                   "&Eliminer les objets hors du champ de la camera %1b;"
                   "Intensité de l'éclairage/ombrage d'&ambience (0.3) %8f;"
                   "&Coefficient correcteur global de niveau d'éclairage (0.9) %8f;"
                   "Nombre d'inter-&réflexions (0) %4u;"
                   "Eclairage basé sur bitmap d'en&vironnement (lent) %1b;"
                   "Améliorer la &précision des calculs %1b;"
                   "&Gamma (1.0) %5f;",
                   &cull, &fr, &fe, &reflections, &environment, &precision, &fg))
    return false;
  // A negative ambient level is raised to 0; light factor and gamma are taken as typed.
  if (fr < 0)
    fr = 0;
  // The word is built anew, so stored bits other than these are dropped. The clamp keeps the count
  // inside its eight bits: cull and precision with 3 reflections give 2 + 4 + 768 = 774.
  q = (cull ? 2 : 0) | (precision ? 4 : 0) | (environment ? 8 : 0) | ((std::clamp(reflections, 0, 255)) << 8);
  e = fe, r = fr, g = fg;
  RegWriteBinary("RT_Q", &q, sizeof q);
  RegWriteBinary("RT_E", &e, sizeof e);
  RegWriteBinary("RT_R", &r, sizeof r);
  RegWriteBinary("RT_GAMMA", &g, sizeof g);
  flags = uint32_t(q);
  lightFactor = e;
  ambient = r;
  gamma = g;
  return true;
}

std::vector<cXmlLight> XmlLightsFrom(const std::vector<cAtom *> &lightElements, const cMatrix3D &view)
{
  std::vector<const cAtomSpot3D *> spots;
  // Null elements and other types are passed over, and light elements after the eighth are
  // ignored.
  for (cAtom *e : lightElements)
    if (e && e->TypeId() == ATOM_SPOT3D && spots.size() < 8)
      spots.push_back(static_cast<const cAtomSpot3D *>(e));
  if (spots.empty()) {
    // The static lights are set up for this view first and then read by index, so they go through
    // the same conversion as the scene's own lights.
    const int32_t n = SetupDefaultLights(view);
    for (int32_t i = 0; i < n; ++i)
      spots.push_back(&StaticLight(i));
  }
  std::vector<cXmlLight> out;
  for (const cAtomSpot3D *s : spots) {
    cXmlLight l;
    std::copy(s->colour, s->colour + 3, l.colour);
    l.radius = s->radius;
    l.attenuated = s->flags & cAtomSpot3D::kFlagBright;
    l.spot = s->flags & cAtomSpot3D::kFlagSpot;
    // A copy is taken on purpose, because the transform changes its argument in place and the
    // element in the drawing must keep its points.
    for (cVector3D p : s->points) {
      Matrix3DTransformPoint(view, p);
      l.points.push_back({p.x, p.y, p.z});
    }
    // The direction turned by the matrix's rotation (row vectors: rows 0-2 are the axes' images).
    const cVector3D &d = s->direction;
    double v[3];
    // The translation row is left out, since a direction has no position.
    for (int k = 0; k < 3; ++k)
      v[k] = d.x * view(0, k) + d.y * view(1, k) + d.z * view(2, k);
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A direction too short to normalise becomes the diagonal, 0.57735 being 1 over the square
    // root of 3, so the result still has length 1.
    for (int k = 0; k < 3; ++k)
      l.direction[k] = length > std::ldexp(1.0, -23) ? float(v[k] / length) : 0.57735f;
    out.push_back(std::move(l));
  }
  return out;
}

// The index holds only until the next insertion: if B sits at 0 and A sorts before it, adding A
// moves B to 1. Indices for the file are therefore looked up with Find once the table is complete.
int cXmlMaterials::Add(const cColor3D &material)
{
  auto at = std::lower_bound(entries.begin(), entries.end(), material,
                             [](const cColor3D &a, const cColor3D &b) { return a.Compare(b) < 0; });
  if (at == entries.end() || at->Compare(material) != 0)
    at = entries.insert(at, material);
  return int(at - entries.begin());
}

int cXmlMaterials::Find(const cColor3D &material) const
{
  // The binary search relies on the same comparison that Add used to keep the entries sorted; the
  // two must change together.
  auto at = std::lower_bound(entries.begin(), entries.end(), material,
                             [](const cColor3D &a, const cColor3D &b) { return a.Compare(b) < 0; });
  return at != entries.end() && at->Compare(material) == 0 ? int(at - entries.begin()) : -1;
}

std::string XmlEscape(const std::string &text)
{
  std::string out;
  // The text is read once, character by character, so the ampersands of the added entities are not
  // escaped again. Apostrophes pass unchanged, which is why the result is written with Raw.
  for (char c : text)
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  return out;
}

bool WriteXmlScene(const std::filesystem::path &file, const std::vector<const CapturedTriangle *> &all,
                   const std::vector<cXmlLight> &lights, const cXmlSceneOptions &options)
{
  // A corner that is not finite would be written as "nan" or "inf" and breaks the welding order:
  // such a triangle is left out, as the tracers leave it out.
  const auto finite = [](const CapturedTriangle &t) {
    for (const auto &p : t.p)
      for (float c : p)
        if (!std::isfinite(c))
          return false;
    return true;
  };
  std::vector<const CapturedTriangle *> triangles;
  for (const CapturedTriangle *t : all)
    if (!(t->flags & kTriangleTooSmall) && finite(*t))
      triangles.push_back(t);
  cXmlMaterials materials;
  // Added first so that the table is never empty, even for a scene without triangles. Its place is
  // decided by the sort order.
  materials.Add(DefaultMaterialPreset());
  const cColor3D *last = nullptr;
  for (const CapturedTriangle *t : triangles)
    if (t->material && t->material != last) {
      materials.Add(*t->material);
      last = t->material;
    }
  cSceneText out;
  out.Put("<?xml version='1.0'?>\n<scene>\n");
  for (size_t i = 0; i < materials.Entries().size(); ++i)
    WriteMaterial(out, int(i), materials.Entries()[i], options);
  // A missing material matches only another missing one; two separate objects with equal contents
  // count as the same.
  auto same = [](const cColor3D *a, const cColor3D *b) {
    if (!a || !b)
      return a == b;
    return a == b || a->Compare(*b) == 0;
  };
  // Only neighbours are joined, which keeps the capture order: materials A A B A give three
  // meshes, not two.
  for (size_t i = 0; i < triangles.size();) {
    size_t j = i + 1;
    while (j < triangles.size() && same(triangles[j]->material, triangles[i]->material))
      ++j;
    WriteMesh(out, {triangles.begin() + long(i), triangles.begin() + long(j)}, materials);
    i = j;
  }
  WriteLights(out, lights, options);
  out.Put("</scene>\n");
  // Never a half file over the last export: a failed write leaves it as it was.
  return mdlt::ReplaceFileAtomically(file.string(), out.text);
}

cRtCamera RtCameraTerms(const float box[6], float panX, float panY)
{
  const double w = (double(box[3]) - box[0]) / 2, h = (double(box[4]) - box[1]) / 2, n = box[2];
  cRtCamera c;
  // Twice the half angle, in degrees: a half height of 50 at near distance 100 gives about 53.13.
  c.fov = std::atan(h / n) * 360 / std::numbers::pi;
  // Pan is scaled by the shorter side over the longer one along the longer side. With w 200, h 100
  // and both pans 0.4, the offsets are -0.1 and 0.2.
  if (w >= h)
    c.offset[0] = -0.5 * panX * h / w, c.offset[1] = 0.5 * panY;
  else
    c.offset[0] = -0.5 * panX, c.offset[1] = 0.5 * panY * w / h;
  c.offset[2] = n;
  return c;
}

std::vector<std::string> RtArguments(const std::filesystem::path &program, const std::filesystem::path &data,
                                     int width, int height, const cRtCamera &camera, uint32_t flags,
                                     const std::string &backplate, double gamma)
{
  // The command line of the Windows program, with stand-ins for the paths: the runtime's split of
  // it gives the words, then each stand-in becomes its path as one word.
  const std::string kProgram = "\x01P", kInput = "\x01I", kOutput = "\x01O", kBackplate = "\x01"
                                                                                         "B";
  const int depth = int((flags >> 8) & 0xFF);
  std::string line = kProgram + " -i " + kInput + " -size " + std::to_string(width) + " " + std::to_string(height) +
                     " -vp 0 0 0 -vd 0 0 1 -fov " + Fixed(camera.fov, 2) + " -offset " + Fixed(camera.offset[0], 2) +
                     " " + Fixed(camera.offset[1], 2) + " " + Fixed(camera.offset[2], 2) + " ";
  // The path tracer's depth is one more than the number of inter-reflections, so 3 becomes 4; with
  // none the direct tracer is used. The brace opened here is closed by the next statement, after
  // the optional backplate.
  line += depth > 0 ? "-renderer pt { spp = 1 depth = " + std::to_string(depth + 1)
                    : std::string("-renderer directtracer { spp = 1 depth = 1");
  line += backplate.empty() ? " } " : " backplate = " + kBackplate + " } ";
  // The precision bit selects another acceleration structure and triangle test.
  line += (flags & 4) ? "-accel bvh4.objectsplit -triangle4i.moeller " : "-accel bvh4.spatialsplit ";
  line += "-gamma " + Fixed(gamma, 1) + " -o \"" + kOutput + "\" -display -MDLT";
  std::vector<std::string> words = SplitWindowsCommandLine(line);
  for (std::string &w : words) {
    if (w == kProgram)
      w = program.string();
    else if (w == kInput)
      w = (data / "export.xml").string();
    else if (w == kOutput)
      w = (data / "rndr.jpg").string();
    else if (w == kBackplate)
      w = backplate;
  }
  return words;
}

std::filesystem::path FindRtProgram(const std::filesystem::path &folder)
{
  std::error_code ec;
  // A folder that cannot be opened sets the error code instead of throwing; the loop then has no
  // entries and the answer is an empty path.
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = Lower(entry.path().filename().string());
    // The name alone is not enough: it must be a regular file this user may execute. The path
    // returned is absolute, so it does not depend on the working folder the child is given.
    if ((name == "rt" || name == "rt.exe") && entry.is_regular_file(ec) &&
        access(entry.path().c_str(), X_OK) == 0)
      return std::filesystem::absolute(entry.path(), ec);
  }
  return {};
}

bool IsChildProcessRunning(cRendererSlot &slot) { return slot && slot->Running(); }

bool TerminateChildProcess(cRendererSlot &slot)
{
  if (!slot)
    return true;
  // A process that has already ended is not signalled. If termination fails the slot keeps the
  // process, so a later call can try again.
  const bool ended = !slot->Running() || slot->Terminate(2000);
  if (ended)
    slot.reset();
  return ended;
}

bool RenderedPictureReady(cRendererSlot &slot)
{
  if (!slot || slot->Running() || slot->ExitCode() != 0)
    return false;
  // Each file has its own error code, so a missing scene or picture means not ready. The picture
  // must be strictly newer, which keeps one left by an earlier render from being taken for this
  // one.
  std::error_code e1, e2;
  const auto picture = std::filesystem::last_write_time(RenderExchangeFile("rndr.jpg"), e1);
  const auto scene = std::filesystem::last_write_time(RenderExchangeFile("export.xml"), e2);
  return !e1 && !e2 && picture > scene;
}

XmlExportResult RunXmlRenderExport(HWND, cAtomList *mainList, cAtomList *auxList, const cVIEW_PARAM3D &camera,
                                   uint32_t flags, int width, int height, double ambient, double lightFactor,
                                   double gamma, cRendererSlot &slot)
{
  // Saved before anything is drawn; the early return for a bad size comes before the mode changes
  // and needs no restoring.
  const cDrawModeState saved = SaveDrawModeState();
  // Either of the two lowest bits turns culling on, although the settings form sets only the
  // second.
  const bool cull = flags & 3;
  // The product is taken in 64 bits so that large sizes cannot overflow. One side being 0 is
  // enough to replace both by the viewport's.
  if (int64_t(width) * height == 0)
    ViewportSize(width, height);
  if (width > 8192 || height > 8192 || width <= 0 || height <= 0) {
    myErrorMsg("A picture of %d x %d pixels is too large for the outside path tracer (8192 x 8192 at most).", width,
               height);
    return XmlExportResult::TooBig;
  }
  const cMatrix3D view = CurrentModelView();
  cIteratorListAux walk(mainList, auxList);
  std::vector<cAtom *> lights;
  for (cAtom *e = walk.First(); e; e = walk.Next())
    if (e->TypeId() == ATOM_SPOT3D)
      lights.push_back(e);
  const std::vector<cXmlLight> xmlLights = XmlLightsFrom(lights, view);

  if (cull)
    RefreshGroupBoxes(walk);
  std::vector<const CapturedTriangle *> triangles;
  // If the capture mode cannot be selected, the list stays empty and the scene is still written,
  // with its materials and lights.
  if (SetDrawMode(11)) {
    // The page's scenery first, as one group (the ground; the sky and the link views draw
    // nothing themselves: the link views' scenes come with the walk).
    if (auxList)
      auxList->Draw(0);
    if (cull) {
      DrawCulledLists(camera, walk);
    } else {
      for (cAtom *e = walk.First(); e; e = walk.Next())
        e->Draw(0);
    }
    for (CapturedTriangle *t = CurrentTrap->TakeTriangles(); t; t = t->next) {
      const float *a = t->p[0], *b = t->p[1], *c = t->p[2];
      // The cross product of two edges is twice the area long, so the limit of 0.0001 on its
      // square marks triangles below an area of 0.005. Legs of 0.1 and 0.05 give 0.000025 and are
      // marked; WriteXmlScene then skips them.
      const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const float x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
      if (x * x + y * y + z * z < 0.0001f)
        t->flags |= kTriangleTooSmall;
      triangles.push_back(t);
    }
    std::reverse(triangles.begin(), triangles.end()); // capture order
  }

  cXmlSceneOptions options;
  options.flags = flags;
  options.ambient = float(ambient);
  options.lightFactor = float(lightFactor);
  options.units = ProgramSettings().units;
  options.textureFolder = TextureFolder();
  // The backplate stays empty unless the page has a sky whose texture file is found. It goes to
  // the command line even when the environment bit is off.
  if (cAtom *sky = FirstOfType(auxList, ATOM_SKY3D))
    if (const cColor3D *m = sky->GetColor(); m && m->GetTextureId() != 0)
      if (std::optional<std::string> name = FindTextureFile(uint32_t(m->GetTextureId()), TextureFolder()))
        options.backplate = (std::filesystem::path(TextureFolder()) / *name).string();

  const std::filesystem::path file = RenderExchangeFile("export.xml");
  const bool written = WriteXmlScene(file, triangles, xmlLights, options);
  {
    // The main window's timer leaves the views alone while the caller's mode is selected again.
    const bool wasRunning = LongTaskRunning.exchange(true);
    RestoreDrawModeState(saved);
    LongTaskRunning = wasRunning;
  }
  if (!written) {
    TracePrintf("cannot write %s\n", file.c_str());
    myErrorMsg("Cannot write the scene file %s.", file.string().c_str());
    return XmlExportResult::NoFile;
  }
  float box[6];
  const float aspect[2] = {float(width), float(height)};
  camera.OrthoBox(box, aspect);
  const std::filesystem::path program = FindRtProgram(RenderProgramFolder());
  // Any earlier tracer is ended before the checks below, so after a failed start its process is
  // not mistaken for this render's.
  TerminateChildProcess(slot);
  if (program.empty()) {
    TracePrintf("CreateProcess error: no rt in %s\n", RenderProgramFolder().c_str());
    // This build ships no such tracer: the user is told, not left waiting for a picture.
    myErrorMsg("No picture: the photographic render needs an outside path tracer \"rt\" in %s, and there is "
               "none.\nThe scene was written to %s for such a program.\nThe \"Eclairé\" render and the photon "
               "renderer mdlt_rt make photographic pictures without it.",
               RenderProgramFolder().c_str(), file.string().c_str());
    return XmlExportResult::NotStarted;
  }
  mdlt::ChildProcessOptions start;
  start.arguments = RtArguments(program, RenderDataFolder(), width, height,
                                RtCameraTerms(box, camera.panX, camera.panY), flags, options.backplate, gamma);
  start.workingFolder = RenderProgramFolder();
  // Held locally until it has started, so a failed start never puts an unstarted process in the
  // caller's slot.
  auto child = std::make_unique<mdlt::cChildProcess>();
  std::string why;
  if (!child->Start(start, &why)) {
    TracePrintf("CreateProcess error: %s\n", why.c_str());
    myErrorMsg("Cannot start the outside path tracer %s: %s", program.string().c_str(), why.c_str());
    return XmlExportResult::NotStarted;
  }
  slot = std::move(child);
  return XmlExportResult::Started;
}

// ---- the lit renderer's seam ------------------------------------------------------------------------

#include "LitRenderSeam.h"

namespace {
cLitRenderer litRenderer;
}

// Hands back the renderer that was set before, so a caller can install its own for a while and
// then restore the old one.
cLitRenderer SetLitRenderer(cLitRenderer renderer) { return std::exchange(litRenderer, std::move(renderer)); }
// The reference is to the shared variable itself, so it shows whatever a later SetLitRenderer puts
// there.
const cLitRenderer &LitRenderer() { return litRenderer; }

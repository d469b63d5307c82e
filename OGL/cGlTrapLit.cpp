// The shaded drawing modes: lighting state, materials, textures, stipple transparency, subdivision of long triangles, glass passes.
#include "cGlTrapLit.h"

#include "LongTriangleSplit.h"
#include "ProgramSettings.h"
#include "QueryVisibility.h"
#include "cAtom.h"
#include "cColor3D.h"
#include "cPolygTess.h"

#include <epoxy/gl.h>
// GLU after epoxy: epoxy provides the GL declarations GLU builds on.
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// Turns the drawing calls that elements make on a mode object into OpenGL state and vertices.
// Outside an open polygon a vertex goes straight to OpenGL; from BeginContour to End it becomes a
// store record for the shared tessellator, which modes 7 and 10 fit with callbacks that split long
// triangles. A mode starts with BeginLit, which resets the state, and its flag function then
// applies the caller's bits, so the order matters. Materials decide the texture state, and that
// state decides whether later texture planes and coordinates are accepted.
float AccumPassFraction = 0.0f;

namespace {

// One static object serves each mode for the whole run, so its fields survive from one drawing to
// the next. Whatever must not carry over has to be reset in BeginMode or set by the flag function.
cGlTrapLit g_litTrap;
cGlTrapLitTes g_litTesTrap;
cGlTrap2D g_flat2DTrap;
cGlTrapLitShader g_litShaderTrap;
cGlTrapLitGlass g_litGlassTrap;
cGlTrapBW g_blackWhiteTrap;

cTextureBinder *g_textureBinder = nullptr;

using TessCallback = _GLUfuncptr;
// GLU takes every callback as one general function type, so the compiler cannot check the
// signature. The function passed in must use GLAPIENTRY and the parameters GLU defines for that
// callback.
template <typename F> TessCallback AsCallback(F *function) { return reinterpret_cast<TessCallback>(function); }

// ---- stipple patterns -----------------------------------------------------------------------------

// The four row bytes of the 4-row cell of pattern k; k of every 16 cell pixels are set.
constexpr uint8_t kStippleCells[kStipplePatternCount][4] = {
    {0x00, 0x00, 0x00, 0x00}, {0x88, 0x00, 0x00, 0x00}, {0x88, 0x00, 0x22, 0x00}, {0xAA, 0x00, 0x22, 0x00},
    {0xAA, 0x00, 0xAA, 0x00}, {0xAA, 0x44, 0xAA, 0x00}, {0xAA, 0x44, 0xAA, 0x11}, {0xAA, 0x55, 0xAA, 0x11},
    {0xAA, 0x55, 0xAA, 0x55}, {0xEE, 0x55, 0xAA, 0x55}, {0xEE, 0x55, 0xBB, 0x55}, {0xFF, 0x55, 0xBB, 0x55},
    {0xFF, 0x55, 0xFF, 0x55}, {0xFF, 0xDD, 0xFF, 0x55}, {0xFF, 0xDD, 0xFF, 0x77}, {0xFF, 0xFF, 0xFF, 0x77},
    {0xFF, 0xFF, 0xFF, 0xFF}};

using StippleTable = std::array<std::array<uint8_t, 128>, kStipplePatternCount>;
// Repeats the 8 x 4 pixel cell over the 32 x 32 pattern: 32 rows of 4 equal bytes, 128 in all. For
// k = 1 the cell has 0x88 in one row, 2 of its 32 pixels, which is 1 of 16.
constexpr StippleTable MakeStippleTable()
{
  StippleTable table{};
  for (int k = 0; k < kStipplePatternCount; ++k)
    for (int row = 0; row < 32; ++row)
      for (int byte = 0; byte < 4; ++byte)
        table[k][4 * row + byte] = kStippleCells[k][row % 4];
  return table;
}
constexpr StippleTable kStipplePatterns = MakeStippleTable();

// ---- subdivision of long triangles (modes 7 and 10) ----------------------------------------------

// Process-wide like the modes themselves: one tessellated polygon is drawn at a time.
struct SubdivisionState {
  bool noTexCoord = false;    // the polygon's vertices carry no texture coordinates
  cSplitVertex buffer[3] = {}; // the triangle being assembled
  int count = 0;
  int32_t kind = 0;           // GLU primitive; negative on the odd triangles of a strip
  float limit = 50;           // longest edge kept whole, model units
};
// Global because the plain GLU callbacks receive no pointer to an object, only the kind or the
// vertex data.
SubdivisionState g_sub;

void EmitSubdivided(const cSplitVertex &v)
{
  // The coordinates go first because glVertex takes the texture coordinates current at that
  // moment.
  if (!g_sub.noTexCoord)
    glTexCoord2f(v.s, v.t);
  glVertex3f(float(v.x), float(v.y), float(v.z));
}

// Draws the pieces of a triangle split until every edge is below the limit (LongTriangleSplit.h).
void Subdivide(const cSplitVertex &a, const cSplitVertex &b, const cSplitVertex &c)
{
  SplitLongTriangle(a, b, c, g_sub.limit, [](const cSplitVertex &p, const cSplitVertex &q, const cSplitVertex &r) {
    EmitSubdivided(p);
    EmitSubdivided(q);
    EmitSubdivided(r);
  });
}

// Remembers the kind because strips and fans are unrolled by the vertex callback. GLU may begin
// several primitives for one polygon, so the count starts afresh here.
void GLAPIENTRY SubdivisionBegin(GLenum kind)
{
  g_sub.kind = static_cast<int32_t>(kind);
  g_sub.count = 0;
  glBegin(GL_TRIANGLES); // every output is a list of triangles
}

// Collects three vertices, draws the split triangle, then keeps the vertices that the next one
// shares. For a strip v0 v1 v2 v3 the first triangle is (v0, v1, v2); v1 and v2 stay, and v3
// completes (v2, v1, v3), the order that keeps both facing the same way.
void GLAPIENTRY SubdivisionVertexCallback(void *data)
{
  const auto *v = static_cast<const TrapVertex *>(data);
  // The index stays below 3: the third vertex leads to the switch below, which puts the count back
  // to 2 or 0.
  cSplitVertex &slot = g_sub.buffer[g_sub.count++];
  slot = {float(v->x), float(v->y), float(v->z), 0, 0}; // drawn in single precision
  if (!g_sub.noTexCoord) {
    slot.s = v->s;
    slot.t = v->t;
  }
  if (g_sub.count < 3)
    return;
  cSplitVertex *B = g_sub.buffer;
  if (g_sub.kind < 0)
    Subdivide(B[1], B[0], B[2]); // odd triangle of a strip: keep its orientation
  else
    Subdivide(B[0], B[1], B[2]);
  // The sign only tells odd from even strip triangles, so the kind is compared without it.
  switch (std::abs(g_sub.kind)) {
  case GL_TRIANGLE_STRIP:
    // B[1] has to move down before B[2] replaces it, or the older shared vertex would be lost.
    B[0] = B[1];
    g_sub.kind = -g_sub.kind;
    B[1] = B[2];
    g_sub.count = 2;
    break;
  // B[0] is the hub of the fan and stays in place; only the last rim vertex moves on.
  case GL_TRIANGLE_FAN:
    B[1] = B[2];
    g_sub.count = 2;
    break;
  default: // GL_TRIANGLES (GLU emits nothing else without a boundary-only request)
    g_sub.count = 0;
    break;
  }
}

// Closes the glBegin of SubdivisionBegin. Setting the count to 0 drops vertices that did not fill
// a triangle.
void GLAPIENTRY SubdivisionEnd()
{
  g_sub.kind = 0;
  g_sub.count = 0;
  glEnd();
}

bool SubdivisionWanted() { return (ProgramSettings().renderingQualityMask & kQualityNoSubdivision) == 0; }

// ---- flags of the modes (after SetDrawMode began them) ---------------------------------------------

void LitFlags(cGlTrapCall *object, uint64_t flags, void *)
{
  // The cast holds because RegisterShadedDrawModes pairs this function with a cGlTrapLit object;
  // the other flag functions rely on the same pairing.
  auto *lit = static_cast<cGlTrapLit *>(object);
  lit->texturesOff = flags & 1;
  // BeginLit does not reset noStipple, so this assignment also clears what an earlier drawing
  // chose.
  lit->noStipple = flags & 2;
}

void TexturesOffFlag(cGlTrapCall *object, uint64_t flags, void *)
{
  static_cast<cGlTrapLit *>(object)->texturesOff = flags & 1;
}

void ShaderFlags(cGlTrapCall *object, uint64_t flags, void *)
{
  auto *shader = static_cast<cGlTrapLitShader *>(object);
  shader->texturesOff = flags & 1;
  shader->opaquePass = flags & 2;
}

// Blending, depth writes and TransparencyPass are set by SetDrawMode itself.
void GlassFlags(cGlTrapCall *object, uint64_t flags, void *)
{
  auto *glass = static_cast<cGlTrapLitGlass *>(object);
  glass->texturesOff = flags & 1;
  // Bit 1 wins over bit 2, and bit 3 counts only when both are clear. Flags 6 therefore give the
  // opaque pass, and flags 8 the transparent pass without highlights. Fields not assigned here are
  // false from BeginMode.
  if (flags & 2) {
    glass->opaquePass = true;
  } else if (flags & 4) {
    glass->opaquePass = false;
    glass->specularPass = true;
  } else {
    glass->opaquePass = false;
    glass->noSpecularForTransparent = flags & 8;
  }
}

void BlackWhiteFlags(cGlTrapCall *object, uint64_t flags, void *)
{
  static_cast<cGlTrapBW *>(object)->stippleTransparency = flags != 0;
}

bool HasGlVersionOr(int version, const char *extension)
{
  // epoxy gives the version as 10 x major + minor, so 14 means OpenGL 1.4. A context must be
  // current.
  return epoxy_gl_version() >= version || epoxy_has_gl_extension(extension);
}

} // namespace

// ---- texture binder -----------------------------------------------------------------------------------

cTextureBinder *SetTextureBinder(cTextureBinder *binder)
{
  // Only the pointer is kept and nothing is deleted here: the binder must outlive its
  // installation, and the caller can put the returned one back later.
  cTextureBinder *old = g_textureBinder;
  g_textureBinder = binder;
  return old;
}

cTextureBinder *TextureBinder() { return g_textureBinder; }

// ---- helpers --------------------------------------------------------------------------------------------

const uint8_t *StipplePattern(int k)
{
  if (k < 0)
    k = 0;
  if (k >= kStipplePatternCount)
    k = kStipplePatternCount - 1;
  return kStipplePatterns[k].data();
}

// Splits the transmission range into 17 equal bands, one per pattern. A transmission of 0.5 gives
// 8.5, so pattern 8 with half the pixels; 1 gives 0 (nothing drawn), and 0 gives 17, limited to 16
// (solid).
int StippleIndex(float transmit, float accumPassFraction)
{
  // Within one pass the material is either solid or absent. With a transmission of 0.3 it is
  // absent at a fraction of 0.25 and solid at 0.5, so the accumulated image shows the mixture.
  if (accumPassFraction > 0)
    return accumPassFraction >= transmit ? 16 : 0;
  const double scaled = (1.0 - double(transmit)) * 17.0;
  if (!(scaled >= 1)) // also NaN
    return 0;
  // Both limits are tested before the conversion, because converting a double outside the range of
  // int is undefined.
  if (scaled >= 17)
    return 16;
  return int(scaled);
}

// Metals tint their highlight, other materials reflect grey. A metal of colour (200, 100, 50) with
// specular 0.5 gives 127.5, 63.75 and 31.875, cut to 127, 63 and 31 and divided by 255.
void SpecularColor(const cColor3D &material, float out[4])
{
  const float e = material.GetSpecular();
  out[0] = out[1] = out[2] = e;
  out[3] = 1.0f;
  if (!material.IsMetal())
    return;
  const uint8_t rgb[3] = {material.r, material.g, material.b};
  const int m = std::max({rgb[0], rgb[1], rgb[2]});
  for (int i = 0; i < 3; ++i) {
    // A black metal has no brightest channel to divide by, so it falls back to the grey highlight.
    const double v = m == 0 ? double(e) * 255 : double(rgb[i]) * e * 255 / m;
    out[i] = float(static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF)) / 255.0f;
  }
}

// ---- mode 6 ------------------------------------------------------------------------------------------------

void cGlTrapLit::BeginLit()
{
  // A normal still held from earlier drawing must reach OpenGL before the state is set up anew.
  SendPendingNormal();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // These fields mirror OpenGL state or the polygon in progress. If stippleOn stayed true after
  // the glDisable below, ApplyStipple would not enable stippling again.
  stippleOn = generationOn = texturesOff = false;
  polygonOpen = fixedAlpha = textureActive = texCoordsOnlyWithTexture = textureOffByMaterial = false;
  ringIndex = 0;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Wrap modes belong to the texture bound at this moment; ApplyMaterial sets them again for each
  // texture it binds.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glDisable(GL_BLEND);
  glDisable(GL_DITHER);
  glDisable(GL_POLYGON_STIPPLE);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  // Scaling in the model matrix changes the length of normals, and lighting would come out too
  // bright or too dark without this.
  glEnable(GL_NORMALIZE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  // Adds the highlight after texturing, so that a dark texture does not dim it. Older OpenGL does
  // not know this setting and would report an error.
  if (HasGlVersionOr(12, "GL_EXT_separate_specular_color"))
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  SetSharedTessDrawing();
}

void cGlTrapLit::BeginMode()
{
  BeginLit();
  texCoordsOnlyWithTexture = true;
}
void cGlTrapLit::EndMode() { SendPendingNormal(); }

void cGlTrapLit::PopMatrix()
{
  SendPendingNormal();
  glPopMatrix();
}

void cGlTrapLit::SendPendingNormal()
{
  if (normalPending) {
    glNormal3fv(normal);
    normalPending = false;
  }
}

// The first call opens the polygon, and further calls before End add contours to it, such as
// holes.
void cGlTrapLit::BeginContour()
{
  SendPendingNormal(); // the tessellator's callbacks emit the vertices
  if (!SharedTess())
    return;
  if (!polygonOpen) {
    polygonOpen = true;
    ringIndex = 0;
    SharedTessBeginPolygon(this);
  }
  SharedTessContour();
}

// Leaves polygonOpen false, so the vertices bypass the tessellator and End closes with glEnd.
// GL_POLYGON requires a convex outline.
void cGlTrapLit::BeginPolygon() { glBegin(GL_POLYGON); }

// polygonOpen tells which kind of primitive is being closed: one begun directly with glBegin, or a
// general polygon held by the tessellator.
void cGlTrapLit::End()
{
  if (!polygonOpen) {
    glEnd();
    if (countsForFlushes)
      PrimitiveEnded();
    return;
  }
  polygonOpen = false;
  // Mode 6 binds textures only through its materials: after one that turned texturing off,
  // texture coordinates show nowhere (see SetSharedTessTexCoords).
  SetSharedTessTexCoords(!(texCoordsOnlyWithTexture && textureOffByMaterial));
  SharedTessEndPolygon();
  // The tessellator is shared, so the setting goes back to sending coordinates for whoever uses it
  // next.
  SetSharedTessTexCoords(true);
  ringIndex = 0;
  if (countsForFlushes)
    PrimitiveEnded();
}

// GLU keeps the data pointer of a vertex until the polygon ends, so each vertex needs a record in
// the store; a local variable would be gone by then.
void cGlTrapLit::TessVertex(double x, double y, double z)
{
  if (!SharedTess())
    return;
  SharedTessVertex(NextTrapVertexAt(x, y, z));
}

// newContour matters only inside an open polygon. Elsewhere the vertex goes out directly, right
// after any normal that was waiting for it.
void cGlTrapLit::Vertex3d(double x, double y, double z, bool newContour)
{
  if (!polygonOpen) {
    SendPendingNormal();
    glVertex3d(x, y, z);
    return;
  }
  if (newContour)
    BeginContour();
  TessVertex(x, y, z);
}

void cGlTrapLit::VertexEdge(const float p[3], bool newContour)
{
  if (!polygonOpen) {
    SendPendingNormal();
    glVertex3fv(p);
    return;
  }
  if (newContour)
    BeginContour();
  TessVertex(p[0], p[1], p[2]);
}

void cGlTrapLit::Vertex3fv(const float p[3])
{
  if (!polygonOpen) {
    SendPendingNormal();
    glVertex3fv(p);
  } else {
    TessVertex(p[0], p[1], p[2]);
  }
}

// The normal is kept for the store records and the combine callback. Inside a general polygon the
// tessellated vertices carry no normal of their own, so it goes to OpenGL at once; otherwise with
// the next vertex (see the class comment).
void cGlTrapLit::Normal(const float n[3])
{
  cGlTrapCall::Normal(n);
  if (polygonOpen) {
    glNormal3fv(n);
    // The normal just sent replaces one that was still waiting, which must not be sent after it.
    normalPending = false;
  } else {
    normalPending = true;
  }
}

void cGlTrapLit::TexCoord(double sCoord, double tCoord)
{
  // While generation is on, OpenGL computes the coordinates from the planes, so explicit ones are
  // dropped.
  if (texturesOff || generationOn)
    return;
  if (!polygonOpen) {
    glTexCoord2d(sCoord, tCoord);
    return;
  }
  // Inside a polygon the coordinates are only remembered, for the vertices handed to the
  // tessellator afterwards.
  s = float(sCoord);
  t = float(tCoord);
}

void cGlTrapLit::SetTexGenPlanes(const float *sPlane, const float *tPlane)
{
  // Planes count only after a material has bound a texture, so the material must be set first.
  if (!textureActive || texturesOff || !sPlane)
    return;
  // Generation is switched on at the first planes after a material; later planes for the same
  // material only replace the values.
  if (!generationOn) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    generationOn = true;
  }
  glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
  // Without a T plane the one set earlier stays in force.
  if (tPlane)
    glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
}

void cGlTrapLit::ApplyColor(const cColor3D &material)
{
  if (fixedAlpha)
    glColor4ub(material.r, material.g, material.b, static_cast<GLubyte>(std::clamp(alpha, 0.0f, 1.0f) * 255));
  else
    glColor3ub(material.r, material.g, material.b);
}

void cGlTrapLit::SetMaterial(const cColor3D *material, bool ignoreAspect)
{
  // A null material keeps the current colour and texture, but ApplyStipple still sees it and ends
  // any stippling.
  if (material) {
    ApplyColor(*material);
    ApplyMaterial(material, false, ignoreAspect);
  }
  ApplyStipple(material);
}

void cGlTrapLit::ApplyMaterial(const cColor3D *material, bool noSpecular, bool ignoreAspect)
{
  if (!material)
    return;
  // 1. specular
  float specular[4] = {0, 0, 0, 1};
  if (!noSpecular) {
    const float shininess = material->GetShininess();
    // The square gives finer control over broad highlights: shininess 1 gives exponent 50, and 0.5
    // gives 12.5.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50 * shininess * shininess);
    SpecularColor(*material, specular);
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);

  // 2. to 4. texture
  const int32_t id = material->GetTextureId();
  // Returns before the texture matrix is touched; with texturing disabled it has no effect.
  if (id == 0 || texturesOff) {
    glDisable(GL_TEXTURE_2D);
    textureActive = false;
    textureOffByMaterial = true;
    return;
  }
  // Planes belong to the faces of the previous material, so a newly textured one starts with
  // generation off until SetTexGenPlanes is called again.
  generationOn = false;
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  if (!g_textureBinder || !g_textureBinder->BindTextureId(id)) {
    glDisable(GL_TEXTURE_2D); // drawn untextured; its generation planes are ignored
    textureActive = false;
    textureOffByMaterial = true;
    return;
  }
  textureActive = true;
  textureOffByMaterial = false;

  // 5. wrap
  const GLint wrap = material->IsTexSymmetric() && HasGlVersionOr(14, "GL_ARB_texture_mirrored_repeat")
                         ? GL_MIRRORED_REPEAT
                         : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);

  // 6. Older materials mark with alpha 1 a factor in units of the image's physical width. The
  // material is converted in place, once (materials handed to a drawing mode are the elements'
  // own, never constant objects).
  if (material->a == 1) {
    // Example: a width of 2000 and a factor of 0.5 become 0.1. Alpha 255 then marks the material
    // as converted; without it each later use would multiply the factor again.
    auto *legacy = const_cast<cColor3D *>(material);
    legacy->SetTexFactor(float(g_textureBinder->TexturePhysicalWidth(id)) * legacy->GetTexFactor() * 0.0001f);
    legacy->a = 255;
  }

  // 7. texture matrix
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  double g = material->GetTexFactor();
  // A factor of practically zero would make the division below blow up, so it counts as 1.
  if (std::fabs(g) < 1.0 / (1 << 23))
    g = 1;
  // A larger factor gives a larger image: with factor 2 and texture scale 1, k is 0.5 and the
  // image spans 2 units in s.
  const double k = 1.0 / (g * ProgramSettings().textureScale);
  if (material->IsTexRandomPos() || material->IsTexHShift()) {
    float u = 0, v = 0;
    material->GetTexScale(u, v);
    glTranslated(u, v, 0);
  }
  // OpenGL applies the last matrix first: coordinates are rotated, then scaled, then shifted. An
  // image twice as wide as high has aspect 2, so t runs twice as fast and the image covers half as
  // much height as width. The angle is negative because turning the coordinates back turns the
  // image forward.
  const double aspect = ignoreAspect ? 1.0 : g_textureBinder->TextureAspect(id);
  glScaled(k, aspect * k, 1);
  if (const int r = material->GetTexRotation())
    glRotated(-r, 0, 0, 1);
  // Later matrix calls, such as the glPopMatrix in PopMatrix, act on the selected stack and expect
  // the model one.
  glMatrixMode(GL_MODELVIEW);
}

// The pattern is loaded for every transparent material, since its index depends on the
// transmission; the enable is sent only on a change.
void cGlTrapLit::ApplyStipple(const cColor3D *material)
{
  if (noStipple)
    return;
  if (material && material->IsTransparent()) {
    const int k = StippleIndex(material->GetTransmit(), AccumPassFraction);
    if (!stippleOn) {
      glEnable(GL_POLYGON_STIPPLE);
      stippleOn = true;
    }
    glPolygonStipple(StipplePattern(k));
  } else if (stippleOn) {
    glDisable(GL_POLYGON_STIPPLE);
    stippleOn = false;
  }
}

// Only sets the flag. A texture already bound stays enabled until the next material is applied.
void cGlTrapLit::EnableTexture(bool on) { texturesOff = !on; }
void cGlTrapLit::SetTwoSided(bool on) { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 1 : 0); }
void cGlTrapLit::SetFrontFaceCW(bool clockwise) { glFrontFace(clockwise ? GL_CW : GL_CCW); }

void cGlTrapLit::EndPass()
{
  SendPendingNormal();
  glDisable(GL_POLYGON_STIPPLE);
  stippleOn = false;
}

void cGlTrapLit::DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query)
{
  SendPendingNormal();
  DrawQueryVisibilityGl(element, arg, layer, query);
}

// ---- mode 8 ------------------------------------------------------------------------------------------------

void cGlTrap2D::BeginMode()
{
  // Must come first: the settings below replace some of those made by BeginLit, such as
  // normalizing and the texture environment.
  BeginLit();
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_NORMALIZE, GL_AUTO_NORMAL, GL_POLYGON_SMOOTH, GL_CULL_FACE})
    glDisable(cap);
  glShadeModel(GL_FLAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  // generationOn stays false here, so the first SetTexGenPlanes still runs its own enabling.
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}

// ---- mode 13 -----------------------------------------------------------------------------------------------

void cGlTrapBW::BeginMode()
{
  BeginLit();
  // This colour holds for the whole drawing, because Color is empty below and SetMaterial applies
  // no colour.
  glColor3ub(grayLevel, grayLevel, grayLevel);
}

void cGlTrapBW::TexCoord(double, double) {}
void cGlTrapBW::SetTexGenPlanes(const float *, const float *) {}
void cGlTrapBW::SetTwoSided(bool) {}
void cGlTrapBW::SetFrontFaceCW(bool) {}
void cGlTrapBW::Color(double, double, double) {}

void cGlTrapBW::SetMaterial(const cColor3D *material, bool)
{
  // Only the stipple is taken from the material; its colour, highlight and texture are ignored.
  if (stippleTransparency)
    ApplyStipple(material);
}

// ---- mode 9 ------------------------------------------------------------------------------------------------

void cGlTrapLitShader::BeginMode()
{
  BeginLit();
  opaquePass = false;
  lastTransparent = false;
}

// Answers false only in the opaque pass, for an element whose own material is transparent. Lists
// and elements of mixed materials go through because their parts can differ; SetMaterial sorts
// those out.
bool cGlTrapLitShader::BeginElement(cAtom *element)
{
  if (!opaquePass || !element || element->IsList() || element->HasMixedMaterials())
    return true;
  const cColor3D *material = element->GetColor();
  return !material || !material->IsTransparent();
}

void cGlTrapLitShader::SetTexGenPlanes(const float *sPlane, const float *tPlane)
{
  // The base call comes first because it decides whether the planes are accepted, and generationOn
  // shows the result.
  cGlTrapLit::SetTexGenPlanes(sPlane, tPlane);
  if (generationOn)
    ShaderHook(2);
}

void cGlTrapLitShader::SetMaterial(const cColor3D *material, bool)
{
  lastTransparent = material && material->IsTransparent();
  // The two differ exactly when the material belongs to this pass: an opaque one in the opaque
  // pass (false, true) or a transparent one in the other (true, false). A null material counts as
  // opaque.
  if (lastTransparent != opaquePass)
    ShaderHook(textureActive ? 1 : 0);
}

// ---- mode 7 ------------------------------------------------------------------------------------------------

void cGlTrapLitTes::BeginSubdivision()
{
  if (!SubdivisionWanted())
    return;
  cProgramSettings &settings = ProgramSettings();
  if (!(settings.tesselMaxDim >= 1)) // also NaN from a damaged setting
    settings.tesselMaxDim = 50;
  // Clears any half-assembled triangle of an earlier drawing; the limit is set afterwards because
  // this resets it too.
  g_sub = SubdivisionState{};
  // With a setting of 50, edges are kept whole up to 50 units, or up to 500 when the units value
  // is above 1.
  g_sub.limit = settings.tesselMaxDim * (settings.units > 1 ? 10 : 1);
  SetSharedTessCallbacks(AsCallback(SubdivisionBegin), AsCallback(SubdivisionVertexCallback),
                         AsCallback(SubdivisionEnd));
}

void cGlTrapLitTes::BeginMode()
{
  BeginLit();
  // Follows BeginLit, which sets up the same shared tessellator, so that the splitting callbacks
  // are the ones installed last.
  BeginSubdivision();
}

void cGlTrapLitTes::BeginPolygon()
{
  if (SubdivisionWanted())
    BeginTriangleFan();
  else
    glBegin(GL_POLYGON);
}

void cGlTrapLitTes::Normal(const float n[3]) { cGlTrapLit::Normal(n); }

// As in mode 6, but also tells the splitting callbacks whether coordinates exist. They read this
// one flag for the whole polygon, not one per vertex.
void cGlTrapLitTes::TexCoord(double sCoord, double tCoord)
{
  if (texturesOff || generationOn) {
    g_sub.noTexCoord = true;
    return;
  }
  g_sub.noTexCoord = false;
  if (!polygonOpen) {
    glTexCoord2d(sCoord, tCoord);
    return;
  }
  s = float(sCoord);
  t = float(tCoord);
}

// ---- mode 10 -----------------------------------------------------------------------------------------------

void cGlTrapLitGlass::BeginMode()
{
  BeginLit();
  BeginSubdivision();
  // Clears all four, because GlassFlags assigns only those its pass needs.
  opaquePass = specularPass = noSpecularForTransparent = lastTransparent = false;
}

// Unlike mode 9, an element without a material is refused in every pass, as is a null element.
// Lists and mixed elements pass, and SetMaterial then filters their parts.
bool cGlTrapLitGlass::BeginElement(cAtom *element)
{
  if (!element)
    return false;
  if (element->IsList() || element->HasMixedMaterials())
    return true;
  const cColor3D *material = element->GetColor();
  return material && material->IsTransparent() != opaquePass;
}

void cGlTrapLitGlass::SetMaterial(const cColor3D *material, bool ignoreAspect)
{
  lastTransparent = material && material->IsTransparent();
  if (!material || lastTransparent == opaquePass)
    return; // the part belongs to the other pass
  if (specularPass) {
    const float shininess = material->GetShininess();
    // Gives 127 for shininess 1, just inside OpenGL's limit of 128, and about 7.9 for 0.5, a
    // broader highlight than the 12.5 of mode 6.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 127 * std::pow(shininess, 4.0f));
    const float e = material->GetSpecular();
    // Grey for metals too, unlike SpecularColor. Colour and texture are left as they are in this
    // pass.
    const float specular[4] = {e, e, e, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    return;
  }
  if (lastTransparent) {
    // Alpha carries the transmission, not the opacity, so the blending must weight the background
    // by it. A transmission of 0.5 gives 127; a fixed alpha reduces it further.
    float a = material->GetTransmit();
    if (fixedAlpha)
      a *= alpha;
    glColor4ub(material->r, material->g, material->b, static_cast<GLubyte>(std::clamp(a, 0.0f, 1.0f) * 255));
    ApplyMaterial(material, noSpecularForTransparent, ignoreAspect);
  } else {
    ApplyColor(*material);
    ApplyMaterial(material, false, ignoreAspect);
  }
}

// Puts back the blending, depth writes and front face that a pass may have changed. With depth
// writes left off, even clearing the depth buffer would have no effect.
void cGlTrapLitGlass::EndPass()
{
  SendPendingNormal();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
}

// ---- the mode objects -------------------------------------------------------------------------------------

cGlTrapLit &LitTrap() { return g_litTrap; }
cGlTrapLitTes &LitTesTrap() { return g_litTesTrap; }
cGlTrap2D &Flat2DTrap() { return g_flat2DTrap; }
cGlTrapLitShader &LitShaderTrap() { return g_litShaderTrap; }
cGlTrapLitGlass &LitGlassTrap() { return g_litGlassTrap; }
cGlTrapBW &BlackWhiteTrap() { return g_blackWhiteTrap; }

void RegisterShadedDrawModes()
{
  // The remaining modes keep the default, true, and report their primitives through
  // PrimitiveEnded.
  g_litTrap.countsForFlushes = false;
  g_litTesTrap.countsForFlushes = false;
  RegisterDrawMode(6, &g_litTrap, LitFlags);
  RegisterDrawMode(7, &g_litTesTrap, TexturesOffFlag);
  RegisterDrawMode(8, &g_flat2DTrap);
  RegisterDrawMode(9, &g_litShaderTrap, ShaderFlags);
  RegisterDrawMode(10, &g_litGlassTrap, GlassFlags);
  RegisterDrawMode(13, &g_blackWhiteTrap, BlackWhiteFlags);
}

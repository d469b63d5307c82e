// The shaded drawing modes: lit (6), subdivided (7), flat 2D look (8), shader passes (9), glass passes (10), black and white (13).
#pragma once

#include "cGlTrapCall.h"

#include <cstdint>

class cColor3D;

// Threads: the mode objects, the subdivision state, the texture binder and AccumPassFraction are
// process-wide, used on the user-interface thread only and not locked; no renderer thread reads
// them. The stipple patterns are constant tables that any thread may read.

// ---- what the shaded modes need of the texture table ------------------------------------------

// The texture table binds textures by the id that materials carry. The table installs its binder
// at start-up; without one no texture binds and materials draw untextured.
class cTextureBinder {
public:
  virtual ~cTextureBinder() = default;
  // True when the texture is bound to GL_TEXTURE_2D and texturing is enabled.
  virtual bool BindTextureId(int32_t id) = 0;
  // Natural width over height of the texture's image; 1 when the table has no record of it.
  virtual float TextureAspect(int32_t id) = 0;
  // Physical width of the loaded image in 0.01 mm; 0 when it is not loaded.
  virtual int32_t TexturePhysicalWidth(int32_t id) = 0;
};
// Installs the binder (null: none) and answers the one it replaces.
cTextureBinder *SetTextureBinder(cTextureBinder *binder);
cTextureBinder *TextureBinder();

// ---- process-wide values ------------------------------------------------------------------------

// 0 outside the multi-pass photo render; during it the share of the accumulated passes already
// done (set by the photo render). Transparent materials then show in the share 1 - transmission
// of the passes instead of through a partial stipple.
extern float AccumPassFraction;

// ---- helpers of the shaded modes (also used by the shadow volumes) --------------------------------

inline constexpr int kStipplePatternCount = 17;
// Polygon-stipple pattern k (0 to 16; clamped): 32 x 32 bits, 128 bytes, in which k of every 16
// pixels are set.
const uint8_t *StipplePattern(int k);
// The stipple pattern for a transmission (0 to 1): with `accumPassFraction` above 0 (a multi-pass
// render) 16 when the fraction has reached the transmission, else 0; otherwise
// trunc((1 - transmit) x 17) limited to 0 to 16.
int StippleIndex(float transmit, float accumPassFraction);
// Specular colour (r, g, b; alpha 1) of a material: (e, e, e) for e = its specular, and for a
// metal the colour with its brightest channel at e and the others in proportion.
void SpecularColor(const cColor3D &material, float out[4]);

// ---- mode 6 -------------------------------------------------------------------------------------------

// Lit, coloured, textured drawing. General polygons are tessellated with the shared GLU
// tessellator; lights, blending and depth functions are the business of the pass that selected
// the mode.
//
// Normals: a normal given outside a primitive (the box gives one before each face) is not sent
// to OpenGL at once but with the next vertex, inside the primitive: outside a primitive the driver
// flushes its pending vertices for it, which made every face a draw of its own. Every vertex the
// mode emits still gets the normal last given before it. A normal still pending is also sent when
// the element's drawing ends (PopMatrix), before a general polygon (BeginContour), a visibility
// query, at EndPass and when the mode ends or begins; elements draw only through the mode, so
// OpenGL holds the last normal given whenever code outside the mode can draw.
class cGlTrapLit : public cGlTrapCall {
public:
  void BeginMode() override;
  void EndMode() override;
  void PopMatrix() override;
  void BeginContour() override;
  void BeginPolygon() override;
  void End() override;
  void VertexEdge(const float p[3], bool newContour) override;
  void Vertex3fv(const float p[3]) override;
  void Vertex3d(double x, double y, double z, bool newContour) override;
  void Normal(const float n[3]) override;
  void TexCoord(double s, double t) override;
  void SetTexGenPlanes(const float *sPlane, const float *tPlane) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void EnableTexture(bool on) override;
  void SetTwoSided(bool on) override;
  void SetFrontFaceCW(bool clockwise) override;
  void EndPass() override;
  void DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query) override;

  // Specular, texture, wrap and texture matrix of a material (not its colour). With `noSpecular`
  // the specular colour is black and the shininess left alone; with `ignoreAspect` texture
  // coordinates are not corrected for the image's aspect. A legacy material (alpha byte 1) gets
  // its texture factor converted in place, once.
  void ApplyMaterial(const cColor3D *material, bool noSpecular, bool ignoreAspect);

  bool texturesOff = false;   // bit 0 of the flags (modes 6, 7, 9, 10) or EnableTexture(false)
  bool noStipple = false;     // bit 1 of the flags of mode 6: transparent materials not stippled
  bool generationOn = false;  // OpenGL texture generation (S and T, object linear) enabled by us
  bool stippleOn = false;     // GL_POLYGON_STIPPLE enabled by us
  bool textureActive = false; // the last material bound a texture
  // Whether the primitives this mode ends count towards the drawing's flushes (PrimitiveEnded).
  // The lit modes 6 and 7 leave them out: their elements send many small faces, and a flush every
  // few thousand of them made the software renderer slower (a lit grid of a million vertices took
  // 40 % longer), where the hidden-line depth pass (mode 13) gains from the overlap.
  bool countsForFlushes = true;

protected:
  // The shared state set-up of every shaded mode (BeginMode of mode 6).
  void BeginLit();
  // Stipple transparency after a material (modes 6 and 13).
  void ApplyStipple(const cColor3D *material);
  // The colour of a material: its alpha or the fixed alpha, or opaque.
  void ApplyColor(const cColor3D &material);
  // A vertex of an open polygon: a store record handed to the tessellator.
  void TessVertex(double x, double y, double z);
  // Sends the normal given outside a primitive, when one is pending (see the class comment).
  void SendPendingNormal();

  bool normalPending = false; // `normal` was given outside a primitive and not yet sent
  // Mode 6 only: once a material has turned texturing off, its polygons send no texture
  // coordinates until a material binds a texture again. The other shaded modes may texture
  // otherwise (shader passes) and always send them.
  bool texCoordsOnlyWithTexture = false;
  bool textureOffByMaterial = false; // the last material disabled GL_TEXTURE_2D (reset when a mode begins)
};

// ---- mode 8 -------------------------------------------------------------------------------------------

// Flat, unlit look with object-linear textures replacing the colour.
class cGlTrap2D : public cGlTrapLit {
public:
  void BeginMode() override;
};

// ---- mode 13 ------------------------------------------------------------------------------------------

// Everything in the grey level of the object (set before the mode begins); transparent materials
// are stippled when the mode's flags were nonzero.
class cGlTrapBW : public cGlTrapLit {
public:
  void BeginMode() override;
  void TexCoord(double s, double t) override;
  void SetTexGenPlanes(const float *sPlane, const float *tPlane) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void SetTwoSided(bool on) override;
  void SetFrontFaceCW(bool clockwise) override;
  void Color(double r, double g, double b) override;

  bool stippleTransparency = false; // the mode's flags were nonzero
};

// ---- mode 9 -------------------------------------------------------------------------------------------

// Shader passes: sets no colour, material or texture; only separates opaque from transparent
// elements and notifies ShaderHook (2 when texture generation goes on; 1 or 0 when a material's
// transparency differs from the pass, 1 with a texture active).
class cGlTrapLitShader : public cGlTrapLit {
public:
  void BeginMode() override;
  bool BeginElement(cAtom *element) override;
  void SetTexGenPlanes(const float *sPlane, const float *tPlane) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;

  bool opaquePass = false;      // bit 1 of the flags
  bool lastTransparent = false; // the last material was transparent
};

// ---- mode 7 -------------------------------------------------------------------------------------------

// Shaded like mode 6, but the triangles of tessellated polygons longer than
// "RENDERING_TESSEL_MAXDIM" (x 10 above centimetres) are split, at most 8 levels deep, unless
// "RENDERING_QUALITY_MASK" asks for speed. Convex polygons (BeginPolygon) are drawn as fans.
class cGlTrapLitTes : public cGlTrapLit {
public:
  void BeginMode() override;
  void BeginPolygon() override;
  void Normal(const float n[3]) override;
  void TexCoord(double s, double t) override;

protected:
  // The subdivision set-up (tessellator callbacks, limit) unless subdivision is off.
  void BeginSubdivision();
};

// ---- mode 10 ------------------------------------------------------------------------------------------

// The transparency passes: the opaque pass (bit 1) draws opaque elements, the transparent pass
// blends transparent ones (result = colour x (1 - transmission) + background x transmission), the
// specular pass (bit 2) adds their highlights.
class cGlTrapLitGlass : public cGlTrapLitTes {
public:
  void BeginMode() override;
  bool BeginElement(cAtom *element) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void EndPass() override;

  bool opaquePass = false;
  bool specularPass = false;
  bool noSpecularForTransparent = false; // bit 3 of the flags of the transparent pass
  bool lastTransparent = false;
};

// The static objects of the modes.
cGlTrapLit &LitTrap();             // mode 6
cGlTrapLitTes &LitTesTrap();       // mode 7
cGlTrap2D &Flat2DTrap();           // mode 8
cGlTrapLitShader &LitShaderTrap(); // mode 9
cGlTrapLitGlass &LitGlassTrap();   // mode 10
cGlTrapBW &BlackWhiteTrap();       // mode 13

// Installs modes 6 to 10 and 13 in the mode table.
void RegisterShadedDrawModes();

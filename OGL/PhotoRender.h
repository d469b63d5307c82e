// The photo picture of a 3D view: a lit base picture, the stencil shadows of every light (soft by a
// jittered light position), a highlight pass, the reflection of the scene in the ground and in
// mirror polygons, once or as a jittered series averaged in the accumulation buffer.
//
// Same callers and conditions as the pictures of RenderPasses.h. Lights, sky, ground and polygons
// are reached through the installed cSceneLighting (SceneLighting.h).
#pragma once

#include "RenderPasses.h"

#include <cstdint>
#include <vector>

class cColor3D;

// Set when Esc stopped a photo render; cleared when the next one starts.
extern bool RenderAbortFlag;

// At most this many reflective polygons take part as mirrors; with more, none does.
inline constexpr int32_t kMaxMirrors = 80;
// Mirrors from this one on (counted from 0) draw their reflection without occlusion queries: the
// query layers (two per mirror, 32 in all) are used up.
inline constexpr int32_t kQueryMirrors = 16;

// k = r' / (r' + 1) with r' the reflection weighed against the transmission; 0 for no material.
float ReflectionStrength(const cColor3D *material);
// A material reflects in the photo render from this strength on.
inline constexpr float kMinReflection = 1.0f / 64.0f;

// Bits 0 to 3: the point lies less than `radius` behind the left, right, top, bottom plane of the
// camera's last apply (a·x + b·y + c·z + d > -radius).
int32_t FrustumSideCode(const cVIEW_PARAM3D &camera, const float point[3], float radius);
// Disables OpenGL lights 0 to GL_MAX_LIGHTS - 1 and answers the light elements of the walk in walk
// order (at most GL_MAX_LIGHTS), or without any the default lights placed for the current
// model-view matrix.
std::vector<cAtom *> CollectSceneLights(cIteratorListAux &walk);
// Draws the walked elements that can throw a shadow of a light at `light` into the view: every
// element that is not a group, and the groups whose bounding sphere lies inside every side plane
// that the light lies inside.
void DrawShadowCasters(const cVIEW_PARAM3D &camera, const float light[3], cIteratorListAux &walk);
// The reflective polygons among the top-level elements of the main list and the linked scenes.
int32_t CountReflectivePolygons(cIteratorListAux &walk);

// The scene as one mirror shows it: with a pass index >= 0 and a query layer in 0 to 31, through
// the occlusion-query visibility of that layer (measured in pass 0, reused later); otherwise
// element by element, leaving out the groups wholly on the plane's positive side (behind it).
void DrawMirroredScene(const double plane[4], cAtomList *mainList, cAtomList *auxList, int32_t passIndex,
                       int32_t layer);
// The mirror polygons; false when Esc stopped it.
bool RenderReflections(cAtomList *mainList, cAtomList *auxList, cVIEW_PARAM3D &camera,
                       const std::vector<cAtom *> &lights, int32_t passIndex);
// One photo picture with `camera` (applied here); false when Esc stopped it.
bool RenderPhotoPass(cAtomList *mainList, cAtomList *auxList, const cFogParam *fog, cVIEW_PARAM3D &camera,
                     bool mirrorsAllowed, int32_t passIndex);
// The photo picture: one pass, or N jittered passes (flags bits 0 to 7 not all zero; 0x100: show
// only the final sum). With the render-mix state on, even one pass goes through the accumulation
// buffer with the mix rate as weight. Answers the number of passes accumulated (1 for the plain
// one-pass form; 0 when Esc stopped the first pass).
int32_t RenderMultiPass(cAtomList *mainList, cAtomList *auxList, const cFogParam *fog, cVIEW_PARAM3D &camera,
                        int32_t flags, RenderWindow window);

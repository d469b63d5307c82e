// Per-element visibility from occlusion queries: the visibility drawing of the OpenGL-forwarding modes.
#pragma once

#include <cstdint>

class cAtom;

inline constexpr int32_t kVisibilityLayers = 32; // one bit of cAtom::visibilityMask per layer

// Draws `element` (its Draw with `arg`) or keeps its visibility, one bit per layer:
// - with `query`, the element draws inside an occlusion query and its bit for `layer` is set when
//   it produced any sample, else cleared (the call waits for the result);
// - without, the element draws only when its bit is set.
// A group is never drawn or marked itself: each child goes through the current mode's
// DrawQueryVisibility. Without occlusion queries, and for a layer outside 0 to 31 (traced), the
// element simply draws. The query object belongs to the current OpenGL context (query objects are
// not shared between contexts); one is made the first time a context needs it.
void DrawQueryVisibilityGl(cAtom *element, int32_t arg, int32_t layer, bool query);

// The built-in atlas font of overlay texts (view information): its texture, drawing and extent.
#pragma once

#include <cstdint>

struct cAtlasGlyph;

// The rectangle a text covers, in the units of the drawing; an empty text leaves it at
// (1e29, 1e29, -1e29, -1e29).
struct cAtlasExtent {
  double left, bottom, right, top;
};

// The atlas entry of a character code, or null for a character the atlas lacks.
const cAtlasGlyph *AtlasGlyph(uint8_t code);

// Reads the atlas's pixels once for the process (every texture is made from them), so that the
// first texture needs only its upload; needs no context and may be called ahead, from any thread.
void PrepareFontAtlas();
// Creates the 256 x 256 luminance-alpha texture of the atlas in the current context (clamped,
// linear filtering; the 2D binding is reset to 0). False, with name 0, without a current context.
bool CreateFontAtlasTexture(uint32_t &name);
// Deletes a texture made by CreateFontAtlasTexture (0 does nothing).
void DeleteGlTexture(uint32_t name);

// Draws the text from the pen (x, y) on its baseline with the atlas texture `name`: each character
// is a textured quad scaled by scale / 2 in the current colour, blended by its coverage. A line
// feed moves the pen 46 units down and back to x; a space advances 24 units; characters without an
// atlas entry are skipped. Texturing and enable states come back; the blend function, the texture
// matrix (identity) and the matrix mode (modelview) are left as set.
void DrawAtlasText(uint32_t name, float x, float y, float scale, const char *text);
// The rectangle DrawAtlasText would cover drawing from (0, 0).
cAtlasExtent AtlasTextExtent(float scale, const char *text);

// Program settings that the element core and the drawing layer read; the shell fills them from
// the settings store at start-up and when the settings dialog changes them. The defaults are
// those of a fresh install.
#pragma once

#include <cstdint>

// Bits of the technical switches word ("TECHNO_MASK").
inline constexpr uint32_t kTechnoObjMtlPbrt = 0x1;                // "EXPORT_OBJMTL_PBRT"
inline constexpr uint32_t kTechnoNoAntialiasing = 0x20;           // "NO ANTIALIASING"
inline constexpr uint32_t kTechnoNotUseInterleavedArray = 0x1000; // "NOT_USE_INTERLEAVED_ARRAY"

// Bits of "RENDERING_QUALITY_MASK".
inline constexpr int32_t kQualityNoSubdivision = 0x20; // preview speed: no subdivision of tessellated triangles

struct cProgramSettings {
  // "UNITS": 0 undefined, 1 centimetres, 2 millimetres. Above 1 lengths are numbers ten times
  // larger, so geometry code scales its step counts and default sizes by it.
  int32_t units = 2;
  uint32_t technoMask = 96;       // "TECHNO_MASK"
  float lineWidthPrinting = 2.0f; // "TUNE_LINE_WIDTH_PRINTING": line-width factor while printing
  float polygonOffset = 0.55f;    // "TUNE_POLYGON_OFFSET": factor of the offset of faces under their edges
  bool printing = false;          // a page is being printed (set by the printing code for its length)
  double textureScale = 100.0;    // "TUNE_TEXTURE_SCALE": model units per texture repeat at factor 1
  float tesselMaxDim = 50.0f;     // "RENDERING_TESSEL_MAXDIM": longest edge the subdividing shaded mode keeps whole
  int32_t renderingQualityMask = 0; // "RENDERING_QUALITY_MASK": bit 0x20 no subdivision of tessellated triangles
  bool visiXorMode = false;         // "VISI_XOR_MODE": construction lines drawn inverted
  bool visiWhiteOnBlack = false;    // "VISI_WHITE_ON_BLACK": wire-frame views white on black

  bool UseInterleavedArrays() const { return (technoMask & kTechnoNotUseInterleavedArray) == 0; }
};

// The one process-wide copy (user-interface thread only).
cProgramSettings &ProgramSettings();

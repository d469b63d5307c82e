// Program settings that the element core and the drawing layer read; the shell fills them from
// the settings store at start-up and when the settings dialog changes them. The defaults are
// those of a fresh install.
#pragma once

#include <cstdint>

// Bits of the technical switches word ("TECHNO_MASK").
inline constexpr uint32_t kTechnoObjMtlPbrt = 0x1;                // "EXPORT_OBJMTL_PBRT"
inline constexpr uint32_t kTechnoNoAntialiasing = 0x20;           // "NO ANTIALIASING"
inline constexpr uint32_t kTechnoNotUseInterleavedArray = 0x1000; // "NOT_USE_INTERLEAVED_ARRAY"

struct cProgramSettings {
  // "UNITS": 0 undefined, 1 centimetres, 2 millimetres. Above 1 lengths are numbers ten times
  // larger, so geometry code scales its step counts and default sizes by it.
  int32_t units = 2;
  uint32_t technoMask = 96;       // "TECHNO_MASK"
  float lineWidthPrinting = 2.0f; // "TUNE_LINE_WIDTH_PRINTING": line-width factor while printing
  bool printing = false;          // a page is being printed (set by the printing code for its length)

  bool UseInterleavedArrays() const { return (technoMask & kTechnoNotUseInterleavedArray) == 0; }
};

// The one process-wide copy (user-interface thread only).
cProgramSettings &ProgramSettings();

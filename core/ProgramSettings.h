// Program settings that the element core and the drawing layer read; the shell fills them from
// the settings store at start-up and when the settings dialog changes them. The defaults are
// those of a fresh install.
#pragma once

#include <cstdint>
#include <string>

// Bits of the technical switches word ("TECHNO_MASK").
inline constexpr uint32_t kTechnoObjMtlPbrt = 0x1;                // "EXPORT_OBJMTL_PBRT"
inline constexpr uint32_t kTechnoNoAntialiasing = 0x20;           // "NO ANTIALIASING"
inline constexpr uint32_t kTechnoDenormalsZero = 0x400;           // "DENORMALS_ZERO_ON"
inline constexpr uint32_t kTechnoSaveLocalThenMove = 0x800;       // "SAVE_LOCAL_THEN_MOVE"
inline constexpr uint32_t kTechnoNotUseInterleavedArray = 0x1000; // "NOT_USE_INTERLEAVED_ARRAY"

// Bits of "RENDERING_QUALITY_MASK".
inline constexpr int32_t kQualityNoSubdivision = 0x20; // preview speed: no subdivision of tessellated triangles

struct cProgramSettings {
  // "UNITS": 0 undefined, 1 centimetres, 2 millimetres. Above 1 lengths are numbers ten times
  // larger, so geometry code scales its step counts and default sizes by it.
  int32_t units = 2;
  uint32_t technoMask = 96;       // "TECHNO_MASK"
  float lineWidthPrinting = 2.0f; // "TUNE_LINE_WIDTH_PRINTING": line-width factor while printing
  bool printing = false;          // a page is being printed (set by the printing code for its length)
  double textureScale = 100.0;    // "TUNE_TEXTURE_SCALE": model units per texture repeat at factor 1
  float tesselMaxDim = 50.0f;     // "RENDERING_TESSEL_MAXDIM": longest edge the subdividing shaded mode keeps whole
  int32_t renderingQualityMask = 0; // "RENDERING_QUALITY_MASK": bit 0x20 no subdivision of tessellated triangles
  bool visiXorMode = false;         // "VISI_XOR_MODE": construction lines drawn inverted
  bool visiWhiteOnBlack = false;    // "VISI_WHITE_ON_BLACK": wire-frame views white on black

  int32_t scrollDirection = 1;      // "TUNE_INVSCROLL": -1 inverts the scroll bars' direction
  bool autoBackup = true;           // "TUNE_BAKFILE": the automatic backup file is written
  float cursorStep2D = 10.0f;       // "CURSOR_STEP_2D": cursor key step in 2D views
  float cursorStep3D = 10.0f;       // "CURSOR_STEP_3D": cursor key step in 3D views
  bool swapYZKeys = false;          // "EXCHG_YZ_KEYS": the +Y and +Z keys exchange their actions
  bool fastRotationDraw = true;     // "FAST_ROT_DRAW_MODE": faster drawing while rotating
  int32_t rotationSensitivity = 0;  // "K_ROT_DRAW_MODE": 0..9
  int32_t initialProjection = 0;    // "INITIAL_PROJECTION": 0 perspective, 1 isometric (new 3D views)
  float ambientIntensity = 0.15f;   // "AMBIENT_LIGHTING_INTENSITY"
  float lightingIntensity = 0.5f;   // "K_LIGHTING_INTENSITY": base lighting coefficient
  float polygonOffset = 0.55f;      // "TUNE_POLYGON_OFFSET": factor of the filled faces' polygon offset
  bool textureQuality2D = true;     // "TEX_QUALITY_2D": 2D textures uncompressed
  bool textureUseNtDialog = false;  // "TEX_USE_NTDLG": textures chosen with the file dialog
  float shadowOffset = 0.005f;      // "TUNE_SHADOW_OFFSET": offset of shadow volumes
  bool tryPBuffer = true;           // "TUNE_TRY_PBUFFER": off-screen bitmaps through GL buffers
  bool printWithGenericGL = false;  // "TUNE_PRINT_METHOD" not 0
  bool menuUppercase = true;        // "MENU_UPPERCASE": main menu titles in upper case
  bool dragDrawVolumeOnly = true;   // "DRAW_ONLY_VOLUME_SEL": only the volume is drawn while dragging
  int32_t animationFrameRate = 15;  // "ANI_FRAME_FREQ": 1..30 views a second
  int32_t animationAAPasses = 4;    // "ANI_AA_COUNT": 4..9 anti-aliasing passes of animation frames
  int32_t decorClassNumber = 30;    // "MASK_DECORS": bit (from 1) of the class word marking scenery; 0 none
  std::string decorLibraries = "DECORS"; // "DECORS_LIBRARIES": names of the scenery libraries
  std::string decorPrefix;          // "PREFIX_DECORS": name prefix of scenery elements
  double numberingScale = 1.0;      // "TUNE_NUMBERING_SCALE": size of element numbers (shown above 0.001)
  int32_t bmp32Resolution = 200;    // "BMP32-RESOLUTION": dots per inch of bitmaps made from views
  int32_t toolbarRelief = 0;        // toolbar button relief, flat

  bool UseInterleavedArrays() const { return (technoMask & kTechnoNotUseInterleavedArray) == 0; }
};

// The one process-wide copy (user-interface thread only).
cProgramSettings &ProgramSettings();

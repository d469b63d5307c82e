// The program settings: one accessor per option, reading its value from the settings key with
// the option's default and range, and LoadAllSettings, which puts every option into the global the
// rest of the program reads (the element core's cProgramSettings and the shell's own globals).
#pragma once

#include <cstdint>
#include <string>

// Accessors: the stored value after its processing, or the default when the key or the value is
// missing (a value longer than its form counts as missing; a shorter one replaces only its own
// first bytes of the default).
bool SettingFeetInchMode();          // TUNE_FOOTINCH_METRIC
int SettingScrollDirection();        // TUNE_INVSCROLL: -1 when set, else 1
bool SettingAutoBackup();            // TUNE_BAKFILE
float SettingCursorStep2D();         // CURSOR_STEP_2D
float SettingCursorStep3D();         // CURSOR_STEP_3D
bool SettingSwapYZKeys();            // EXCHG_YZ_KEYS
bool SettingUseLocalHelpFile();      // USE_LOCAL_HELP_FILE (default: the global's value)
bool SettingStatusBarClicks();       // ENABLE_STATUSCLICK
bool SettingFastRotationDraw();      // FAST_ROT_DRAW_MODE
int SettingRotationSensitivity();    // K_ROT_DRAW_MODE, 0..9
int SettingLengthUnits();            // UNITS
int SettingInitialProjection();      // INITIAL_PROJECTION, AND 1
float SettingAmbientIntensity();     // AMBIENT_LIGHTING_INTENSITY
float SettingLightingIntensity();    // K_LIGHTING_INTENSITY
double SettingLightingIntensityAnim(); // K_LIGHTING_INTENSITY_ANIM (shown by the dialog only)
float SettingPolygonOffset();        // TUNE_POLYGON_OFFSET
double SettingTextureScale();        // TUNE_TEXTURE_SCALE
bool SettingTextureQuality2D();      // TEX_QUALITY_2D
bool SettingTextureQuality3D();      // TEX_QUALITY_3D
bool SettingTextureUseNtDialog();    // TEX_USE_NTDLG
float SettingShadowOffset();         // TUNE_SHADOW_OFFSET
bool SettingTryPBuffer();            // TUNE_TRY_PBUFFER
bool SettingPrintWithGenericGL();    // TUNE_PRINT_METHOD, not 0
float SettingPrintLineWidth();       // TUNE_LINE_WIDTH_PRINTING
bool SettingConstructionXorMode();   // VISI_XOR_MODE
bool SettingWireWhiteOnBlack();      // VISI_WHITE_ON_BLACK
int SettingColorScheme();            // TOOLBAR_CLR
bool SettingMenuSkin();              // MENU_SKIN
bool SettingMenuUppercase();         // MENU_UPPERCASE
bool SettingDragDrawVolumeOnly();    // DRAW_ONLY_VOLUME_SEL
int SettingAnimationFrameRate();     // ANI_FRAME_FREQ, 1..30
int SettingAnimationAAPasses();      // ANI_AA_COUNT, 4..9
int SettingDecorClassNumber();       // MASK_DECORS, above 32 (unsigned) gives 0
int SettingRenderQualityMask();      // RENDERING_QUALITY_MASK
float SettingTesselMaxDim();         // RENDERING_TESSEL_MAXDIM, below 1 gives 0
int SettingTechnoMask();             // TECHNO_MASK
double SettingPixelCenterOffsetX();  // PIXEL_CENTER_OFFSET_X (shown by the dialog only)
double SettingPixelCenterOffsetY();  // PIXEL_CENTER_OFFSET_Y (shown by the dialog only)
double SettingNumberingScale();      // TUNE_NUMBERING_SCALE
int SettingDatabaseProvider();       // DB_PROVIDER
int SettingBmp32Resolution();        // BMP32-RESOLUTION (default: the global's value)

// Reads every option into its global, then: toolbar relief flat, the colour scheme and the dialog
// brush, the texture folder, and the denormal handling of the calling thread (TECHNO_MASK bit
// DENORMALS_ZERO_ON sets both the flush-to-zero and the denormals-are-zero modes, else clears them).
void LoadAllSettings();

// The processor's flush-to-zero (bit 0) and denormals-are-zero (bit 1) modes of the calling
// thread, and their setting; other floating-point modes never change. Without SSE: 0, no effect.
uint32_t DenormalModes();
void SetDenormalModes(uint32_t modes);

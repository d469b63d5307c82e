/*
 * Reads the program's options from the settings key and spreads them over the globals that the
 * rest of the program uses. Each accessor passes its value name and default to a small typed
 * reader and, where needed, clamps or masks the result, so it can be called alone at any time.
 * LoadAllSettings calls the accessors one after the other, stores most results, and then applies
 * those that need action: colours, textures and the processor's denormal modes. These last steps
 * rely on values stored earlier in the same call.
 */
#include "AppSettings.h"

#include "Dimension2DServices.h"
#include "HelpTopics.h"
#include "MenuBitmap.h"
#include "ProgramSettings.h"
#include "cDB.h"
#include "cDlg.h"
#include "cRegistry.h"
#include "cStatus.h"
#include "cStockTexture.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Marks that the SSE control register can be reached; without it the two denormal functions below
// compile to a constant 0 and to nothing.
#define MDLT_HAS_MXCSR 1
#endif

namespace {

// Reads a value of exactly the size of T over the default (RegReadBinary opens and closes the key
// and refuses a value longer than T).
template <class T> T ReadRaw(const char *name, T value)
{
  // The by-value parameter is both default and buffer, so a refused or missing value simply leaves
  // the default to be returned.
  RegReadBinary(name, &value, sizeof value);
  return value;
}

bool ReadBool(const char *name, bool preset)
{
  // The value is read as a single byte, and any byte but 0 means true. A flag stored as a
  // four-byte integer is too long for this and leaves the preset.
  uint8_t byte = preset ? 1 : 0;
  RegReadBinary(name, &byte, 1);
  return byte != 0;
}

int ReadInt(const char *name, int preset) { return ReadRaw<int32_t>(name, preset); }
double ReadDouble(const char *name, double preset) { return ReadRaw<double>(name, preset); }

} // namespace

bool SettingFeetInchMode() { return ReadBool("TUNE_FOOTINCH_METRIC", false); }
int SettingScrollDirection() { return ReadBool("TUNE_INVSCROLL", false) ? -1 : 1; }
bool SettingAutoBackup() { return ReadBool("TUNE_BAKFILE", true); }
float SettingCursorStep2D() { return static_cast<float>(ReadDouble("CURSOR_STEP_2D", 10.0)); }
float SettingCursorStep3D() { return static_cast<float>(ReadDouble("CURSOR_STEP_3D", 10.0)); }
bool SettingSwapYZKeys() { return ReadBool("EXCHG_YZ_KEYS", false); }
// The default is the global that LoadAllSettings overwrites with this result, so with nothing
// stored a second load keeps the current state.
bool SettingUseLocalHelpFile() { return ReadBool("USE_LOCAL_HELP_FILE", UseLocalHelpFile); }
bool SettingStatusBarClicks() { return ReadBool("ENABLE_STATUSCLICK", false); }
bool SettingFastRotationDraw() { return ReadBool("FAST_ROT_DRAW_MODE", true); }
int SettingRotationSensitivity() { return std::clamp(ReadInt("K_ROT_DRAW_MODE", 0), 0, 9); }
int SettingLengthUnits() { return ReadInt("UNITS", 2); }
// Only the lowest bit counts: a stored 2 gives 0 and a stored 3 gives 1.
int SettingInitialProjection() { return ReadInt("INITIAL_PROJECTION", 0) & 1; }
float SettingAmbientIntensity() { return static_cast<float>(ReadDouble("AMBIENT_LIGHTING_INTENSITY", 0.15)); }
float SettingLightingIntensity() { return static_cast<float>(ReadDouble("K_LIGHTING_INTENSITY", 0.5)); }
double SettingLightingIntensityAnim() { return ReadDouble("K_LIGHTING_INTENSITY_ANIM", 0.5); }
float SettingPolygonOffset() { return static_cast<float>(ReadDouble("TUNE_POLYGON_OFFSET", 0.55)); }
double SettingTextureScale() { return ReadDouble("TUNE_TEXTURE_SCALE", 100.0); }
bool SettingTextureQuality2D() { return ReadBool("TEX_QUALITY_2D", true); }
bool SettingTextureQuality3D() { return ReadBool("TEX_QUALITY_3D", false); }
bool SettingTextureUseNtDialog() { return ReadBool("TEX_USE_NTDLG", false); }
float SettingShadowOffset() { return static_cast<float>(ReadDouble("TUNE_SHADOW_OFFSET", 0.005)); }
bool SettingTryPBuffer() { return ReadBool("TUNE_TRY_PBUFFER", true); }
bool SettingPrintWithGenericGL() { return ReadInt("TUNE_PRINT_METHOD", 0) != 0; }
float SettingPrintLineWidth()
{
  float width = 2.0f;
  RegReadFloat("TUNE_LINE_WIDTH_PRINTING", width);
  return width;
}
bool SettingConstructionXorMode() { return ReadBool("VISI_XOR_MODE", false); }
bool SettingWireWhiteOnBlack() { return ReadBool("VISI_WHITE_ON_BLACK", false); }
int SettingColorScheme() { return ReadInt("TOOLBAR_CLR", 1); }
bool SettingMenuSkin() { return ReadBool("MENU_SKIN", true); }
bool SettingMenuUppercase() { return ReadBool("MENU_UPPERCASE", true); }
bool SettingDragDrawVolumeOnly() { return ReadBool("DRAW_ONLY_VOLUME_SEL", true); }
int SettingAnimationFrameRate() { return std::clamp(ReadInt("ANI_FRAME_FREQ", 15), 1, 30); }
int SettingAnimationAAPasses() { return std::clamp(ReadInt("ANI_AA_COUNT", 4), 4, 9); }
int SettingDecorClassNumber()
{
  const int n = ReadInt("MASK_DECORS", 30);
  // The unsigned comparison catches negative numbers too: -1 turns into 4294967295 and gives 0, as
  // 33 does, while 32 is kept.
  return static_cast<uint32_t>(n) > 32 ? 0 : n;
}
int SettingRenderQualityMask() { return ReadInt("RENDERING_QUALITY_MASK", 0); }
float SettingTesselMaxDim()
{
  // Read as a double and tested before narrowing: 0.5 gives 0, 50.0 stays 50. The test must keep
  // the form "size >= 1.0", since a comparison with NaN is false.
  const double size = ReadDouble("RENDERING_TESSEL_MAXDIM", 50.0);
  // A NaN stored by hand is no size either.
  return size >= 1.0 ? static_cast<float>(size) : 0.0f;
}
int SettingTechnoMask() { return ReadInt("TECHNO_MASK", 96); }
double SettingPixelCenterOffsetX() { return ReadDouble("PIXEL_CENTER_OFFSET_X", 0.375); }
double SettingPixelCenterOffsetY() { return ReadDouble("PIXEL_CENTER_OFFSET_Y", 0.375); }
double SettingNumberingScale()
{
  float scale = 1.0f;
  RegReadFloat("TUNE_NUMBERING_SCALE", scale);
  return scale;
}
int SettingDatabaseProvider() { return ReadInt("DB_PROVIDER", 0); }
int SettingBmp32Resolution() { return ReadInt("BMP32-RESOLUTION", ProgramSettings().bmp32Resolution); }

uint32_t DenormalModes()
{
#ifdef MDLT_HAS_MXCSR
  const unsigned csr = _mm_getcsr();
  // Bit 15 of the register is flush-to-zero and becomes 1; bit 6 is denormals-are-zero and becomes
  // 2. A register of 0x9FC0 gives 3, the processor's start value 0x1F80 gives 0.
  return ((csr & 0x8000u) ? 1u : 0u) | ((csr & 0x40u) ? 2u : 0u);
#else
  return 0;
#endif
}

void SetDenormalModes(uint32_t modes)
{
#ifdef MDLT_HAS_MXCSR
  // Both mode bits are cleared first, so a bit missing from modes is switched off, while the
  // rounding mode and exception masks stay. With 0x1F80 in the register, modes 3 writes 0x9FC0 and
  // modes 1 writes 0x9F80.
  unsigned csr = _mm_getcsr() & ~0x8040u;
  if (modes & 1)
    csr |= 0x8000u;
  if (modes & 2)
    csr |= 0x40u;
  _mm_setcsr(csr);
#else
  (void)modes;
#endif
}

void LoadAllSettings()
{
  cProgramSettings &p = ProgramSettings();
  FeetInchMode = SettingFeetInchMode();
  Dimension2DFeetInches = FeetInchMode; // the dimensions' texts follow the fields
  p.scrollDirection = SettingScrollDirection();
  p.autoBackup = SettingAutoBackup();
  p.cursorStep2D = SettingCursorStep2D();
  p.cursorStep3D = SettingCursorStep3D();
  p.swapYZKeys = SettingSwapYZKeys();
  UseLocalHelpFile = SettingUseLocalHelpFile();
  StatusBarClicks = SettingStatusBarClicks();
  p.fastRotationDraw = SettingFastRotationDraw();
  p.rotationSensitivity = SettingRotationSensitivity();
  p.units = SettingLengthUnits();
  p.initialProjection = SettingInitialProjection();
  p.ambientIntensity = SettingAmbientIntensity();
  p.lightingIntensity = SettingLightingIntensity();
  SettingLightingIntensityAnim(); // read and not kept: the settings dialog shows it
  p.polygonOffset = SettingPolygonOffset();
  p.textureScale = SettingTextureScale();
  p.textureQuality2D = SettingTextureQuality2D();
  TextureQuality3D = SettingTextureQuality3D();
  p.textureUseNtDialog = SettingTextureUseNtDialog();
  p.shadowOffset = SettingShadowOffset();
  p.tryPBuffer = SettingTryPBuffer();
  p.printWithGenericGL = SettingPrintWithGenericGL();
  p.lineWidthPrinting = SettingPrintLineWidth();
  p.visiXorMode = SettingConstructionXorMode();
  p.visiWhiteOnBlack = SettingWireWhiteOnBlack();
  ColorScheme = SettingColorScheme();
  MenuSkin = SettingMenuSkin();
  p.menuUppercase = SettingMenuUppercase();
  p.dragDrawVolumeOnly = SettingDragDrawVolumeOnly();
  p.animationFrameRate = SettingAnimationFrameRate();
  p.animationAAPasses = SettingAnimationAAPasses();
  p.decorClassNumber = SettingDecorClassNumber();
  p.renderingQualityMask = SettingRenderQualityMask();
  p.toolbarRelief = 0;

  // The default goes in before the read, so that it stands when nothing is stored.
  p.decorLibraries = "DECORS";
  RegReadString("DECORS_LIBRARIES", p.decorLibraries, 254);
  // Cleared first because the settings object outlives the call: a prefix from an earlier load
  // must not remain once its value is gone.
  p.decorPrefix.clear();
  RegReadString("PREFIX_DECORS", p.decorPrefix, 31);

  p.technoMask = static_cast<uint32_t>(SettingTechnoMask());
  p.tesselMaxDim = SettingTesselMaxDim();
  SettingPixelCenterOffsetX(); // read and dropped: the settings dialog keeps them
  SettingPixelCenterOffsetY();
  p.numberingScale = SettingNumberingScale();
  DatabaseProvider = SettingDatabaseProvider();
  p.bmp32Resolution = SettingBmp32Resolution();

  // Must follow the storing of ColorScheme above. The dialog brush comes second, so that it takes
  // SchemeDialogColor after the scheme has been applied.
  ApplyColorScheme();
  ReplaceDialogBrush(SchemeDialogColor);

  // TEXTURE_DIRECTORY, or the program folder's "TEXTURE", through the drawing layer (which turns
  // backslashes into slashes and ends the folder with one).
  LoadTextureSettings();

  // Needs the technoMask stored above. 3 switches both modes on and 0 switches both off, so a
  // reload can also undo them.
  SetDenormalModes((p.technoMask & kTechnoDenormalsZero) ? 3u : 0u);
}

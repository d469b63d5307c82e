// Program settings: defaults with an empty key, stored values with their processing, the globals
// LoadAllSettings fills, and the floating-point mode of the calling thread.
#include "AppSettings.h"

#include "HelpTopics.h"
#include "MenuBitmap.h"
#include "cStatus.h"
#include "ProgramSettings.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "cDB.h"
#include "cDlg.h"
#include "cRegistry.h"
#include "cStockTexture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("settings") / "settings.reg");
    Registry.UseStore(store.get());
    savedModes = DenormalModes();
  }
  void TearDown() override
  {
    Registry.UseStore(nullptr);
    SetDenormalModes(savedModes);
    ProgramSettings() = cProgramSettings();
  }
  void PutBytes(const char *name, const void *data, int size) { ASSERT_TRUE(RegWriteBinary(name, data, size)); }
  void PutInt(const char *name, int32_t value) { PutBytes(name, &value, 4); }
  void PutDouble(const char *name, double value) { PutBytes(name, &value, 8); }
  void PutBool(const char *name, bool value)
  {
    const uint8_t byte = value ? 1 : 0;
    PutBytes(name, &byte, 1);
  }

  std::unique_ptr<mdlt::cSettingsStore> store;
  uint32_t savedModes = 0;
};

TEST_F(AppSettingsTest, EmptyKeyGivesEveryDefault)
{
  // A setting that a previous load changed must come back to its default.
  ProgramSettings().units = 7;
  ProgramSettings().decorPrefix = "stale";
  MenuSkin = false;
  StatusBarClicks = true;
  ColorScheme = 4;
  LoadAllSettings();
  const cProgramSettings &p = ProgramSettings();
  EXPECT_FALSE(FeetInchMode);
  EXPECT_EQ(p.scrollDirection, 1);
  EXPECT_TRUE(p.autoBackup);
  EXPECT_FLOAT_EQ(p.cursorStep2D, 10.0f);
  EXPECT_FLOAT_EQ(p.cursorStep3D, 10.0f);
  EXPECT_FALSE(p.swapYZKeys);
  EXPECT_FALSE(StatusBarClicks);
  EXPECT_TRUE(p.fastRotationDraw);
  EXPECT_EQ(p.rotationSensitivity, 0);
  EXPECT_EQ(p.units, 2);
  EXPECT_EQ(p.initialProjection, 0);
  EXPECT_FLOAT_EQ(p.ambientIntensity, 0.15f);
  EXPECT_FLOAT_EQ(p.lightingIntensity, 0.5f);
  EXPECT_FLOAT_EQ(p.polygonOffset, 0.55f);
  EXPECT_DOUBLE_EQ(p.textureScale, 100.0);
  EXPECT_TRUE(p.textureQuality2D);
  EXPECT_FALSE(TextureQuality3D);
  EXPECT_FALSE(p.textureUseNtDialog);
  EXPECT_FLOAT_EQ(p.shadowOffset, 0.005f);
  EXPECT_TRUE(p.tryPBuffer);
  EXPECT_FALSE(p.printWithGenericGL);
  EXPECT_FLOAT_EQ(p.lineWidthPrinting, 2.0f);
  EXPECT_FALSE(p.visiXorMode);
  EXPECT_FALSE(p.visiWhiteOnBlack);
  EXPECT_TRUE(MenuSkin);
  EXPECT_TRUE(p.menuUppercase);
  EXPECT_TRUE(p.dragDrawVolumeOnly);
  EXPECT_EQ(p.animationFrameRate, 15);
  EXPECT_EQ(p.animationAAPasses, 4);
  EXPECT_EQ(p.decorClassNumber, 30);
  EXPECT_EQ(p.decorLibraries, "DECORS");
  EXPECT_EQ(p.decorPrefix, "");
  EXPECT_EQ(p.renderingQualityMask, 0);
  EXPECT_FLOAT_EQ(p.tesselMaxDim, 50.0f);
  EXPECT_EQ(p.technoMask, 96u);
  EXPECT_DOUBLE_EQ(p.numberingScale, 1.0);
  EXPECT_EQ(DatabaseProvider, 0);
  EXPECT_EQ(p.bmp32Resolution, 200);
  EXPECT_EQ(p.toolbarRelief, 0);
  // Scheme 1 is "Blue": the dialog brush takes its face colour.
  EXPECT_EQ(ColorScheme, 1);
  EXPECT_EQ(DialogBrushColor, RGB(200, 209, 224));
  EXPECT_NE(DialogBrush, nullptr);
  EXPECT_EQ(TextureFolder().back(), '/');
  // Without DENORMALS_ZERO_ON both modes are off.
  EXPECT_EQ(DenormalModes(), 0u);
}

TEST_F(AppSettingsTest, StoredValuesAreProcessedAsTheirRowsSay)
{
  struct Case {
    const char *name;
    int32_t stored;
    int (*read)();
    int expected;
  };
  const Case cases[] = {
      {"K_ROT_DRAW_MODE", 12, SettingRotationSensitivity, 9},
      {"K_ROT_DRAW_MODE", -3, SettingRotationSensitivity, 0},
      {"K_ROT_DRAW_MODE", 5, SettingRotationSensitivity, 5},
      {"ANI_FRAME_FREQ", 0, SettingAnimationFrameRate, 1},
      {"ANI_FRAME_FREQ", 31, SettingAnimationFrameRate, 30},
      {"ANI_FRAME_FREQ", 24, SettingAnimationFrameRate, 24},
      {"ANI_AA_COUNT", 2, SettingAnimationAAPasses, 4},
      {"ANI_AA_COUNT", 10, SettingAnimationAAPasses, 9},
      {"MASK_DECORS", 33, SettingDecorClassNumber, 0},
      {"MASK_DECORS", -1, SettingDecorClassNumber, 0},
      {"MASK_DECORS", 32, SettingDecorClassNumber, 32},
      {"INITIAL_PROJECTION", 3, SettingInitialProjection, 1},
      {"INITIAL_PROJECTION", 2, SettingInitialProjection, 0},
      {"TUNE_PRINT_METHOD", 5, [] { return int(SettingPrintWithGenericGL()); }, 1},
      {"TOOLBAR_CLR", 3, SettingColorScheme, 3},
      {"DB_PROVIDER", 2, SettingDatabaseProvider, 2},
      {"UNITS", 1, SettingLengthUnits, 1},
  };
  for (const Case &c : cases) {
    PutInt(c.name, c.stored);
    EXPECT_EQ(c.read(), c.expected) << c.name << " stored as " << c.stored;
  }
}

TEST_F(AppSettingsTest, DoublesAndBoolsAndSizes)
{
  PutDouble("RENDERING_TESSEL_MAXDIM", 0.5);
  EXPECT_EQ(SettingTesselMaxDim(), 0.0f);
  PutDouble("RENDERING_TESSEL_MAXDIM", 12.25);
  EXPECT_FLOAT_EQ(SettingTesselMaxDim(), 12.25f);
  PutBool("TUNE_INVSCROLL", true);
  EXPECT_EQ(SettingScrollDirection(), -1);
  // Any non-zero byte is true.
  const uint8_t seven = 7;
  PutBytes("TUNE_BAKFILE", &seven, 1);
  EXPECT_TRUE(SettingAutoBackup());
  PutBool("TUNE_BAKFILE", false);
  EXPECT_FALSE(SettingAutoBackup());
  // A value longer than its form is missing: the default stays.
  const uint8_t eight[8] = {9, 0, 0, 0, 0, 0, 0, 0};
  PutBytes("K_ROT_DRAW_MODE", eight, 8);
  EXPECT_EQ(SettingRotationSensitivity(), 0);
  // A shorter one replaces only its own first bytes of the default (15 = 0x0F, low byte 20).
  const uint8_t low = 20;
  PutBytes("ANI_FRAME_FREQ", &low, 1);
  EXPECT_EQ(SettingAnimationFrameRate(), 20);
  // The settings loader puts the text settings in with their limits.
  ASSERT_TRUE(RegWriteString("PREFIX_DECORS", "dec_"));
  ASSERT_TRUE(RegWriteString("DECORS_LIBRARIES", std::string(300, 'x')));
  LoadAllSettings();
  EXPECT_EQ(ProgramSettings().decorPrefix, "dec_");
  EXPECT_EQ(ProgramSettings().decorLibraries, "DECORS");
  EXPECT_EQ(ProgramSettings().scrollDirection, -1);
  EXPECT_FALSE(ProgramSettings().autoBackup);
}

TEST_F(AppSettingsTest, TextureFolderWithBackslashesEndsWithSlash)
{
  ASSERT_TRUE(RegWriteString("TEXTURE_DIRECTORY", "C:\\Textures\\Wood"));
  LoadAllSettings();
  EXPECT_EQ(TextureFolder(), "C:/Textures/Wood/");
}

TEST_F(AppSettingsTest, DenormalsZeroModeFlushesTheProductOnThisThread)
{
  volatile float tiny = 1e-30f, small = 1e-10f;
  const float before = tiny * small;
  EXPECT_GT(before, 0.0f) << "a denormal product is kept without the mode";

  PutInt("TECHNO_MASK", 96 | 0x400);
  LoadAllSettings();
  EXPECT_EQ(DenormalModes(), 3u);
  const float flushed = tiny * small;
  EXPECT_EQ(flushed, 0.0f);

  // Off again: both bits are cleared, the product comes back.
  PutInt("TECHNO_MASK", 96);
  LoadAllSettings();
  EXPECT_EQ(DenormalModes(), 0u);
  EXPECT_GT(tiny * small, 0.0f);
}

} // namespace

// "Rendu Bitmap" driven through its controls over a main window with a 3D page: the refusals, the
// size a new frame starts with and is rendered at, the picture and settings a render leaves, the
// projection a stored photographic or architectural frame reopens with, true scale, and the
// document's elements kept.
#include "FrameRenderDialog.h"
#include "FrameRenderDispatch.h"

#include "JpegCodec.h"

#include "../../pages/tests/PageMainWindowDouble.h"
#include "DialogDriver.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "cAtomBmp2D.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cRegistry.h"
#include "cView3D.h"

#include "MessageBox.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

void Choose(HWND d, int id, int index)
{
  SendDlgItemMessage(d, id, CB_SETCURSEL, WPARAM(index), 0);
  SendMessage(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(d, id)));
}

class FrameRenderDialog : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    RegisterOglDrawModes();
    RegisterElements3D();
    savedSettings = ProgramSettings();
    ProgramSettings().bmp32Resolution = 200;
    for (const char *name : {"BMP32-QUALITY", "BMP32-RENDERTYPE", "BMP32-RESOLUTION", "BMP32-DRAWCADRE"})
      RegDeleteValue(name);
    // 100 x 50 model units.
    frame.matrix.m00 = 100;
    frame.matrix.m11 = 50;
  }
  void TearDown() override
  {
    ProgramSettings() = savedSettings;
    QtTestFixture::TearDown();
  }
  cView3D *AddPage(const std::string &name)
  {
    auto page = std::make_unique<cView3D>();
    cView3D *raw = page.get();
    main.AppendTab(std::move(page), name);
    auto *box = new cAtomBox;
    Matrix3DScale(box->m_matrix, 4, 4, 4);
    raw->MainList().Append(box);
    const float around[6] = {-4, -4, -4, 8, 8, 8};
    raw->FitCamera(around, false);
    raw->camera.kind = kViewPerspective;
    return raw;
  }
  cPageMainWindowDouble main;
  cAtom2DView3D frame;
  cProgramSettings savedSettings;
};

TEST_F(FrameRenderDialog, WithoutA3DPageTheDialogSaysSoAndChangesNothing)
{
  mdlt::ClearMessageBoxLog();
  EXPECT_EQ(RunFrameRenderDialog(nullptr, frame, true), 0);
  ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u);
  EXPECT_EQ(mdlt::MessageBoxLog()[0].request.text, "Pas de scène 3D à traiter");
  EXPECT_EQ(frame.image.Length(), 0u);
}

// A new frame of 100 x 50 units at 200 dpi shows 788 x 396, the size it is rendered "Colorisé"
// at (787 x 394 rounded up to a multiple of 4); the frame keeps the picture, the page name and the
// options, the settings are written, and the page keeps its element.
TEST_F(FrameRenderDialog, ANewFrameRendersThePageAtItsClampedSize)
{
  cView3D *page = AddPage("Scène");
  cAtom *box = page->MainList().First();
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, 1349), "788 x 396");
    EXPECT_EQ(GetDlgItemTextString(d, 1348), "200");
    EXPECT_EQ(SendDlgItemMessage(d, 1032, CB_GETCOUNT, 0, 0), 10);
    char label[64] = {};
    SendDlgItemMessage(d, 1032, CB_GETLBTEXT, kRenderColoured, reinterpret_cast<LPARAM>(label));
    EXPECT_STREQ(label, "Colorisé");
    EXPECT_EQ(SendDlgItemMessage(d, 1013, CB_GETCOUNT, 0, 0), 2);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1049))) << "no picture to edit yet";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1232))) << "true scale needs a projection other than perspective";
    Choose(d, 1032, kRenderColoured);
    CheckDlgButton(d, 1233, BST_UNCHECKED);
    Press(d, 1233);
    Press(d, IDOK);
  });
  EXPECT_EQ(RunFrameRenderDialog(nullptr, frame, true), 1);
  mdlt::cJpegPicture picture;
  ASSERT_TRUE(mdlt::DecodeJpeg(frame.image.Bytes().data(), frame.image.Bytes().size(), picture, {}));
  EXPECT_EQ(picture.width, 788);
  EXPECT_EQ(picture.height, 396);
  int dark = 0;
  for (size_t i = 0; i + 2 < picture.dib.size(); i += 3)
    dark += picture.dib[i] + picture.dib[i + 1] + picture.dib[i + 2] < 600;
  EXPECT_GT(dark, 1000) << "the box shows in the picture";
  EXPECT_EQ(frame.pageName, "Scène");
  EXPECT_EQ(frame.renderType, kRenderColoured);
  EXPECT_EQ(frame.flags & cAtomBmp2D::kBorder, 0) << "the frame box was unchecked";
  int32_t stored = -1;
  EXPECT_TRUE(RegReadBinary("BMP32-RENDERTYPE", &stored, sizeof stored));
  EXPECT_EQ(stored, kRenderColoured);
  uint8_t drawFrame = 1;
  EXPECT_TRUE(RegReadBinary("BMP32-DRAWCADRE", &drawFrame, sizeof drawFrame));
  EXPECT_EQ(drawFrame, 0);
  ASSERT_EQ(page->MainList().Count(), 1) << "the preview deleted no element";
  EXPECT_EQ(page->MainList().First(), box);
}

// A frame keeps the resolution it was made at: 48 x 32 units at 200 dpi is 378 x 252 pixels,
// rendered at 380 x 252, and each edit of it shows 200 and that size again, never a resolution
// read back from the rounded-up size (201, then a larger picture). The red box stays red.
TEST_F(FrameRenderDialog, EditingAFrameKeepsItsResolutionSizeAndColours)
{
  cView3D *page = AddPage("Scène");
  cColor3D red;
  red.r = 230, red.g = 20, red.b = 20;
  page->MainList().First()->SetColor(&red, 0);
  frame.matrix.m00 = 48;
  frame.matrix.m11 = 32;
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, 1348), "200");
    EXPECT_EQ(GetDlgItemTextString(d, 1349), "380 x 252");
    Choose(d, 1032, kRenderColoured);
    Press(d, IDOK);
  });
  ASSERT_EQ(RunFrameRenderDialog(nullptr, frame, true), 1);
  for (int edit = 0; edit < 2; ++edit) {
    mdlt::cJpegPicture picture;
    ASSERT_TRUE(mdlt::DecodeJpeg(frame.image.Bytes().data(), frame.image.Bytes().size(), picture, {}));
    EXPECT_EQ(picture.width, 380) << edit;
    EXPECT_EQ(picture.height, 252) << edit;
    int reds = 0, blues = 0; // blue, green, red rows
    for (size_t i = 0; i + 2 < picture.dib.size(); i += 3) {
      const int b = picture.dib[i], g = picture.dib[i + 1], r = picture.dib[i + 2];
      reds += r > 2 * b + 40 && r > 2 * g + 40;
      blues += b > 2 * r + 40 && b > 2 * g + 40;
    }
    EXPECT_GT(reds, 1000) << edit;
    EXPECT_EQ(blues, 0) << edit;
    WhenDialogShows([&](HWND d) {
      EXPECT_EQ(GetDlgItemTextString(d, 1348), "200") << edit;
      EXPECT_EQ(GetDlgItemTextString(d, 1349), "380 x 252") << edit;
      Choose(d, 1032, kRenderColoured);
      Press(d, IDOK);
    });
    ASSERT_EQ(RunFrameRenderDialog(nullptr, frame, false), 1);
  }
  int32_t dpi = 0;
  EXPECT_TRUE(RegReadBinary("BMP32-RESOLUTION", &dpi, sizeof dpi));
  EXPECT_EQ(dpi, 200);
}

// The photographic render is for true perspective only: refused with 40030 and the dialog stays;
// the architectural one is not refused there. A frame stored photographic with another projection
// reopens in perspective.
TEST_F(FrameRenderDialog, PhotographicNeedsTruePerspective)
{
  AddPage("Scène");
  bool stayed = false;
  WhenDialogShows([&](HWND d) {
    Choose(d, 1016, kViewTop);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1232)));
    Choose(d, 1032, kRenderPhotographic);
    mdlt::ClearMessageBoxLog();
    Press(d, IDOK);
    stayed = IsWindow(d);
    ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u);
    EXPECT_EQ(mdlt::MessageBoxLog()[0].request.text, "Ce rendu n'est disponible qu'en vue en perspective vraie");
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunFrameRenderDialog(nullptr, frame, true), 0);
  EXPECT_TRUE(stayed);

  frame.pageName = "Scène";
  frame.renderType = kRenderArchitectural;
  frame.camera.kind = kViewTop;
  int shown = -1;
  WhenDialogShows([&](HWND d) {
    shown = int(SendDlgItemMessage(d, 1016, CB_GETCURSEL, 0, 0));
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunFrameRenderDialog(nullptr, frame, false), 0);
  EXPECT_EQ(shown, kViewPerspective);
}

// A render that draws nothing (the render-mix form of "Silhouetté Ombré" cancelled) closes the
// dialog as applied: a frame that had a picture keeps it, a new one gets a white picture.
TEST_F(FrameRenderDialog, ARenderThatDrawsNothingKeepsTheFramesPicture)
{
  AddPage("Scène");
  FrameRenderers drawsNothing;
  drawsNothing.silhouette = [](FrameRenderRequest &, int, cDIB32 &) { return true; };
  const FrameRenderers installed = SetFrameRenderers(drawsNothing);
  std::vector<uint8_t> red(size_t(64) * 3 * 32);
  for (size_t i = 0; i < red.size(); i += 3)
    red[i + 2] = 220;
  for (bool hadPicture : {true, false}) {
    cAtom2DView3D frame;
    frame.matrix.m00 = 100;
    frame.matrix.m11 = 50;
    frame.pageName = "Scène";
    if (hadPicture) {
      ASSERT_TRUE(frame.image.EncodeRGB(64, 32, red.data(), false));
    }
    WhenDialogShows([&](HWND d) {
      Choose(d, 1032, kRenderSilhouetteShaded);
      Press(d, IDOK);
    });
    EXPECT_EQ(RunFrameRenderDialog(nullptr, frame, !hadPicture), 1) << hadPicture;
    mdlt::cJpegPicture picture;
    ASSERT_TRUE(mdlt::DecodeJpeg(frame.image.Bytes().data(), frame.image.Bytes().size(), picture, {})) << hadPicture;
    const size_t middle = (size_t(picture.height / 2) * size_t((picture.width * 3 + 3) / 4 * 4)) + size_t(picture.width / 2) * 3;
    const uint8_t b = picture.dib[middle], g = picture.dib[middle + 1], r = picture.dib[middle + 2];
    if (hadPicture) {
      EXPECT_EQ(picture.width, 64);
      EXPECT_GT(r, 180) << "the frame's red picture is kept";
      EXPECT_LT(int(g) + int(b), 80);
    } else {
      EXPECT_GT(int(r) + int(g) + int(b), 3 * 240) << "a new frame's picture is white";
    }
  }
  SetFrameRenderers(installed);
}

// A new frame rendered from above with "Dimensions à l'échelle" asks for true scale (2); an
// existing frame never does.
TEST_F(FrameRenderDialog, TrueScaleForANewFrameWithAnotherProjection)
{
  AddPage("Scène");
  for (bool newElement : {true, false}) {
    WhenDialogShows([&](HWND d) {
      Choose(d, 1016, kViewTop);
      Choose(d, 1032, kRenderHiddenLines);
      CheckDlgButton(d, 1232, BST_CHECKED);
      Press(d, IDOK);
    });
    EXPECT_EQ(RunFrameRenderDialog(nullptr, frame, newElement), newElement ? 2 : 1) << newElement;
    EXPECT_EQ(frame.camera.kind, kViewTop);
  }
}

} // namespace

// The fixture of the multi-pass picture tests: a headless 160 x 120 context with stencil and an
// accumulation buffer, this folder's drawing modes, and the comparison with reference pictures.
//
// The pictures in tests/pictures/ were looked at by a person once. To make new ones after a
// wanted change of the look, run the tests with MODELITH_WRITE_PICTURES=1, look at them and
// commit them.
#pragma once

#include "DrawModes.h"
#include "GlBackend.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "SceneLighting.h"
#include "cAtomList.h"
#include "cVIEW_PARAM3D.h"
#include "cGlTrapCall.h"

#include <QImage>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class cPictureFixture : public ::testing::Test {
protected:
  static constexpr int kWidth = 160, kHeight = 120;

  void SetUp() override
  {
    mdlt::GlContextRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.stencil = true;
    request.accumBits = 64;
    std::string error;
    context = mdlt::GlBackend().CreateContext(request, &error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->MakeCurrent());
    RegisterOglDrawModes();
    glViewport(0, 0, kWidth, kHeight);
    RenderMixSettings() = cRenderMixSettings{};
  }
  void TearDown() override
  {
    SetDrawMode(0);
    RenderMixSettings() = cRenderMixSettings{};
    ProgramSettings() = cProgramSettings{};
    context.reset();
  }

  std::vector<uint8_t> Read() { return context->ReadPixelsRGBA(); }
  // RGB of pixel (x, y), y from the bottom.
  static std::array<int, 3> At(const std::vector<uint8_t> &p, int x, int y)
  {
    const size_t i = 4 * (size_t(y) * kWidth + size_t(x));
    return {p[i], p[i + 1], p[i + 2]};
  }

  // Compares the picture with tests/pictures/<name>.png: at most 1% of the pixels may differ by
  // more than 24 in a channel (the rasterisation of edges varies between driver versions).
  void ExpectPicture(const std::string &name)
  {
    const std::vector<uint8_t> pixels = Read();
    QImage taken(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto c = At(pixels, x, y);
        taken.setPixel(x, kHeight - 1 - y, qRgb(c[0], c[1], c[2]));
      }
    const std::filesystem::path file =
        std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests/pictures" / (name + ".png");
    if (std::getenv("MODELITH_WRITE_PICTURES")) {
      std::filesystem::create_directories(file.parent_path());
      ASSERT_TRUE(taken.save(QString::fromStdString(file.string())));
    }
    const QImage reference = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull()) << file;
    ASSERT_EQ(reference.size(), taken.size());
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const QRgb a = taken.pixel(x, y), b = reference.pixel(x, y);
        differing += std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
                     std::abs(qBlue(a) - qBlue(b)) > 24;
      }
    EXPECT_LE(differing, kWidth * kHeight / 100) << name;
  }

  std::unique_ptr<mdlt::cGlRenderContext> context;
};

// The same with a scene: installed lighting and progress doubles, a perspective camera looking at
// the target from `distance`, and the page's two lists.
template <class Lighting, class Progress> class cScenePictureFixture : public cPictureFixture {
protected:
  void SetUp() override
  {
    cPictureFixture::SetUp();
    oldLighting = SetSceneLighting(&lighting);
    oldProgress = SetRenderProgress(&progress);
    camera.kind = kViewPerspective;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.distance = 10;
    camera.zoom = 0.03f;
  }
  void TearDown() override
  {
    SetSceneLighting(oldLighting);
    SetRenderProgress(oldProgress);
    main.reset();
    aux.reset();
    cPictureFixture::TearDown();
  }

  Lighting lighting;
  cSceneLighting *oldLighting = nullptr;
  Progress progress;
  cRenderProgress *oldProgress = nullptr;
  cVIEW_PARAM3D camera;
  std::unique_ptr<cAtomList> main = std::make_unique<cAtomList>();
  std::unique_ptr<cAtomList> aux = std::make_unique<cAtomList>();
};

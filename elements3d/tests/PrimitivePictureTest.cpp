// The primitives drawn lit in a headless context, compared with a reference picture kept in the source tree.
#include "PrimitiveTestSupport.h"

#include "DrawModes.h"
#include "LitPictureFixture.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace primtest;

namespace {

constexpr int kWidth = 160, kHeight = 120;

// The picture is written into the source tree only when asked: MDLT_UPDATE_REFERENCES=1.
bool UpdateReferences()
{
  const char *value = std::getenv("MDLT_UPDATE_REFERENCES");
  return value && std::string(value) == "1";
}

std::filesystem::path ReferencePath()
{
  return std::filesystem::path(MDLT_TESTDATA_DIR) / "elements3d" / "primitives_lit.ppm";
}

// Binary PPM (P6), rows top first; `rgba` is bottom row first as OpenGL reads it.
bool WritePpm(const std::filesystem::path &path, const std::vector<uint8_t> &rgba)
{
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  for (int y = kHeight - 1; y >= 0; --y)
    for (int x = 0; x < kWidth; ++x)
      out.write(reinterpret_cast<const char *>(&rgba[(size_t(y) * kWidth + x) * 4]), 3);
  return bool(out);
}

// RGB rows bottom first, or empty when the file is missing or not a picture of our size.
std::vector<uint8_t> ReadPpm(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || width != kWidth || height != kHeight ||
      maxValue != 255)
    return {};
  in.get();
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (int y = kHeight - 1; y >= 0; --y)
    if (!in.read(reinterpret_cast<char *>(&rgb[size_t(y) * kWidth * 3]), kWidth * 3))
      return {};
  return rgb;
}

class PrimitivePicture : public cLitPictureFixture {
protected:
  cScene Scene() const override { return {kWidth, kHeight, 8, 6, {0.3f, 0.5f, 1, 0}, 25, -30, {0.1f, 0.1f, 0.2f}}; }
};

void Colour(cAtomMat3D &element, uint8_t r, uint8_t g, uint8_t b)
{
  element.material.r = r;
  element.material.g = g;
  element.material.b = b;
}

} // namespace

TEST_F(PrimitivePicture, FiveKindsDrawnLitMatchTheReference)
{
  ASSERT_TRUE(SetDrawMode(kModeLit)) << "the lit drawing mode is not installed";
  cAtomBox box;
  box.m_matrix = MakeMatrix({2.5, 0, 0, 0, 2.5, 0, 0, 0, 2.5}, -7, 0.5, -1);
  box.m_flags = cAtomBox::kFlagChamfer;
  box.m_chamfer = 0.4f;
  box.UpdateFromMatrix();
  Colour(box, 200, 60, 60);
  cAtomSphere sphere;
  sphere.m_matrix = MakeMatrix({1.6, 0, 0, 0, 1.6, 0, 0, 0, 1.6}, -1, 2.5, 0);
  Colour(sphere, 60, 200, 60);
  cAtomCylinder cylinder;
  cylinder.m_matrix = MakeMatrix({1.2, 0, 0, 0, 1.8, 0, 0, 0, 1.2}, 4.5, 2, 0);
  Colour(cylinder, 60, 60, 220);
  cAtomCone3D cone;
  cone.m_matrix = MakeMatrix({1.5, 0, 0, 0, 0, -1.5, 0, 3, 0}, -4, -4, 1); // axis along +y
  cone.m_kr2 = 0.3f;
  cone.m_u1 = 4.5f;
  cone.m_flags = cAtomCone3D::kFlagConeSector;
  cone.m_mirrored = MatrixIsMirroring(cone.m_matrix.m);
  Colour(cone, 220, 200, 60);
  cAtomTorus3D torus;
  torus.m_matrix = MakeMatrix({1, 0, 0, 0, 0, -1, 0, 1, 0}, 1.5, -3.5, 0); // ring in the xz plane
  torus.m_ringRadius = 1.8f;
  torus.m_tubeRadius = 0.5f;
  Colour(torus, 200, 60, 200);
  cAtomArc3D arc;
  arc.m_matrix = MakeMatrix({1.5, 0, 0, 0, 1.5, 0, 0, 0, 1.5}, 6, -2, 0);
  arc.m_u1 = 4.0f;
  arc.m_flags = cAtomArc3D::kFlagSector;
  Colour(arc, 60, 200, 200);
  for (cAtom *element : std::initializer_list<cAtom *>{&box, &sphere, &cylinder, &cone, &torus, &arc})
    element->Draw(0);
  glFinish();
  Capture();

  // Checks that need no reference: the background stays, each element covers its centre, lit.
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(1, 1), 26, 26, 51, 2));
  int covered = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    covered += !(std::abs(pixels[i] - 26) <= 2 && std::abs(pixels[i + 1] - 26) <= 2 && std::abs(pixels[i + 2] - 51) <= 2);
  EXPECT_GT(covered, kWidth * kHeight / 6);

  const std::filesystem::path reference = ReferencePath();
  if (UpdateReferences()) {
    ASSERT_TRUE(WritePpm(reference, pixels)) << reference;
    std::printf("wrote reference picture %s\n", reference.c_str());
    return;
  }
  const std::vector<uint8_t> expected = ReadPpm(reference);
  ASSERT_FALSE(expected.empty()) << "no reference picture " << reference
                                 << "; run once with MDLT_UPDATE_REFERENCES=1 to write it";
  // Drivers round and rasterise edges slightly differently: a pixel may differ by 12 per channel,
  // and 1% of the pixels (edges) by more.
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t *got = &pixels[(size_t(y) * kWidth + x) * 4];
      const uint8_t *want = &expected[(size_t(y) * kWidth + x) * 3];
      for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > 12) {
          ++differing;
          break;
        }
    }
  EXPECT_LE(differing, kWidth * kHeight / 100) << "pixels differing from " << reference;
  if (differing > kWidth * kHeight / 100) {
    const auto actual = std::filesystem::path(MDLT_TEST_BINARY_DIR) / "primitives_lit.actual.ppm";
    WritePpm(actual, pixels);
    ADD_FAILURE() << "this run's picture: " << actual;
  }
}

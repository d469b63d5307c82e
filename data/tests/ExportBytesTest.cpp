// The exact bytes of the DXF and OBJ/MTL exports: numbers keep the shortest fixed text that reads back to the same
// float, however they are formatted and buffered, and a varied scene gives the files it gave before the writers were
// made faster (kept in export_golden/; MODELITH_WRITE_EXPORT_GOLDEN=1 writes them again).
#include "DrawModes.h"
#include "DxfObjWriters.h"
#include "ExchangeText.h"
#include "NumericLocale.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Text(cMemArc &arc)
{
  return arc.Size() ? std::string(reinterpret_cast<const char *>(arc.Data()), arc.Size()) : std::string();
}

TEST(ExchangeNumbers, FloatsGetTheShortestFixedTextAlsoWhenTheyRepeat)
{
  std::vector<float> values = {0.0f,        -0.0f,       0.5f,         -0.5f,        2.5f,         0.125f,
                               0.005f,      1.005f,      0.015f,       -2.675f,      12345.675f,   0.1f,
                               1.0f / 3,    100.0f,      16777216.0f,  16777217.0f,  1e7f + 0.5f,  123456789.0f,
                               1e30f,       -3.4e38f,    std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(), 1e-10f, 4.35f, 8.125e-3f};
  std::mt19937 random(41);
  for (int i = 0; i < 4000; ++i) {
    uint32_t bits = static_cast<uint32_t>(random());
    if (std::isfinite(std::bit_cast<float>(bits)))
      values.push_back(std::bit_cast<float>(bits));                            // any finite float
    values.push_back(static_cast<float>(int32_t(random() % 2000001) - 1000000) / 100); // two decimals
    values.push_back(std::ldexp(float(random() % 4097) + 0.5f, -int(random() % 12)));  // halves
  }
  // Each value again soon after (the kept texts answer) and after many others (their slots reused).
  std::vector<float> written;
  for (size_t i = 0; i < values.size(); ++i) {
    written.push_back(values[i]);
    written.push_back(values[i / 2]);
    written.push_back(values[(i * 7919) % values.size()]);
  }
  cMemArc arc;
  std::string expected;
  {
    cExchangeText text(&arc);
    for (float v : written) {
      text.Put(v).Put(" ");
      expected += mdlt::FormatFloat(v) + " ";
    }
    ASSERT_TRUE(text.Flush());
  }
  EXPECT_EQ(Text(arc), expected);
  EXPECT_GT(expected.size(), size_t(1) << 17) << "the text crosses the writer's blocks";

  // Whole numbers of every width, beside the floats.
  cMemArc ints;
  expected.clear();
  {
    cExchangeText text(&ints);
    for (int32_t v : {0, 1, -1, 9, 10, -10, 99999, 2147483647, -2147483647 - 1}) {
      text.Put(v).Put("/");
      expected += std::to_string(v) + "/";
    }
  }
  EXPECT_EQ(Text(ints), expected);
}

// Face corners " a/b/c": numbers met again (kept texts), numbers sharing a kept text's place, and
// numbers of every width, across the writer's blocks; the ends "/b/c" of corners likewise, as
// pairs met again among pairs that share a kept text's place or differ in one number, and ends
// too long to be kept.
TEST(ExchangeNumbers, FaceCornersGetTheirNumbersAlsoWhenTheyRepeat)
{
  std::vector<int32_t> numbers = {1, 2, 65, 129, 1, 64, 128, 9, 10, 99, 100, 99999, 100000, 2147483647, 0, -1, -65};
  std::mt19937 random(64);
  for (int i = 0; i < 30000; ++i)
    numbers.push_back(i % 3 == 0 ? int32_t(random() % 200000) : numbers[random() % numbers.size()]);
  std::vector<std::array<int32_t, 3>> corners;
  for (size_t i = 0; i + 2 < numbers.size(); ++i)
    corners.push_back({numbers[i], numbers[i + 2], numbers[(i * 7) % numbers.size()]});
  constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
  for (int i = 0; i < 20000; ++i) {
    const int32_t a = int32_t(random() % 100000) + 1;
    int32_t b = int32_t(random() % 3) + 1, c = int32_t(random() % 9) + 1;
    if (i % 5 == 0)
      b = int32_t(random() % 300) - 150;
    if (i % 7 == 0)
      c = 2147483647 - int32_t(random() % 3);
    if (i % 11 == 0)
      b = c = kLowest; // "/-2147483648/-2147483648": longer than a kept text
    if (i % 13 == 0)
      std::swap(b, c);
    corners.push_back({a, b, c});
  }
  cMemArc arc;
  std::string expected;
  {
    cExchangeText text(&arc);
    for (const auto &[a, b, c] : corners) {
      text.PutCorner(a, b, c);
      expected += " " + std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c);
    }
    ASSERT_TRUE(text.Flush());
  }
  EXPECT_EQ(Text(arc), expected);
  EXPECT_GT(expected.size(), size_t(1) << 17) << "the text crosses the writer's blocks";
}

// An element that draws what its function says through the current mode, with its own name and colour.
class cDrawnElement : public cAtom3D {
public:
  cDrawnElement(const char *elementName, uint8_t red, std::function<void(cGlTrapCall &)> fn) : fn(std::move(fn))
  {
    if (elementName)
      SetName(elementName, false);
    material.r = red, material.g = 90, material.b = 200, material.a = 255;
  }
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    fn(*trap);
  }
  std::function<void(cGlTrapCall &)> fn;
};

// Every kind of primitive, with coordinates of every kind: negative zero, halves, values that
// round either way at two decimals, large and tiny ones, repeated corners and a value that is not
// finite.
void FillScene(cAtomList &scene)
{
  const float nz = -0.0f, tiny = std::numeric_limits<float>::denorm_min();
  scene.Append(new cDrawnElement("PLATE", 10, [=](cGlTrapCall &t) {
    const float n[3] = {nz, 0, 1};
    t.Normal(n);
    t.BeginContour();
    for (auto [x, y] : {std::pair{0.005f, nz}, {4.5f, 0.015f}, {4.5f, 4.125f}, {nz, 4.125f}})
      t.Vertex3d(x, y, 0, false);
    t.BeginContour();
    for (auto [x, y] : {std::pair{1.f, 1.f}, {1.f, 3.f}, {3.f, 3.f}, {3.f, 1.f}})
      t.Vertex3d(x, y, 0, false);
    t.End();
    t.BeginPolygon();
    for (int i = 0; i < 6; ++i)
      t.Vertex3d(100 + 10 * std::cos(i * 1.047), -2.675 + 10 * std::sin(i * 1.047), 12345.675, false);
    t.End();
  }));
  scene.Append(new cDrawnElement(nullptr, 20, [=](cGlTrapCall &t) {
    t.BeginTriangles();
    for (float v : {1e7f + 0.5f, 16777217.0f, 123456789.0f, -3.4e38f, 2.5f, tiny, 0.1f, 1.0f / 3, nz})
      t.Vertex3d(v, v * 0.5f, -v, false);
    t.End();
    t.BeginTriangleStrip();
    for (auto [x, y] : {std::pair{0, 5}, {0, 6}, {1, 5}, {1, 6}, {2, 5}, {2, 5}})
      t.TexCoord(x * 0.25, y * 0.125), t.Vertex3d(x, y, 0.335, false);
    t.End();
    t.BeginTriangleFan();
    for (auto [x, y] : {std::pair{10.f, 10.f}, {11.5f, 10.f}, {11.5f, 11.25f}, {10.f, 11.25f}})
      t.Vertex3d(x, y, 1e-10, false);
    t.End();
  }));
  scene.Append(new cDrawnElement("RAIL", 30, [=](cGlTrapCall &t) {
    const float n[3] = {0.6f, 0.8f, 0};
    t.Normal(n);
    t.BeginQuadStrip();
    for (auto [x, y] : {std::pair{20, 0}, {20, 1}, {21, 0}, {21, 1}, {22, 0}, {22, 1}})
      t.Vertex3d(x, y, 2.345, false);
    t.End();
    t.BeginQuads();
    for (auto [x, y] : {std::pair{30.f, 0.f}, {31.f, 0.f}, {31.f, 1.f}, {30.f, 1.f}, {32.f, 0.f}, {33.f, 0.f},
                        {33.f, std::numeric_limits<float>::quiet_NaN()}, {32.f, 1.f}})
      t.Vertex3d(x, y, -7.5, false);
    t.End();
    t.BeginLineStrip();
    for (int i = 0; i < 5; ++i)
      t.Vertex3d(i * 1.25, i * i * 0.375, -i, false);
    t.End();
  }));
}

std::string ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ExportBytes, AVariedSceneGivesTheFilesItAlwaysGave)
{
  RegisterOglDrawModes();
  cAtomList scene;
  FillScene(scene);
  cMemArc dxf, obj, mtl;
  ASSERT_TRUE(WriteDxf3D(dxf, &scene));
  ASSERT_TRUE(WriteObj(obj, mtl, "scene.mtl", &scene));
  const fs::path golden = fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests/export_golden";
  const std::pair<const char *, std::string> files[] = {
      {"scene.dxf", Text(dxf)}, {"scene.obj", Text(obj)}, {"scene.mtl", Text(mtl)}};
  for (const auto &[name, bytes] : files) {
    if (std::getenv("MODELITH_WRITE_EXPORT_GOLDEN")) {
      std::ofstream(golden / name, std::ios::binary) << bytes;
      continue;
    }
    const std::string expected = ReadFile(golden / name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_TRUE(bytes == expected) << name << ": " << bytes.size() << " bytes against " << expected.size();
  }
}

} // namespace

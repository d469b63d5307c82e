// Truncated and damaged archives: every reader answers false at the cut and never reads past the end.
#include "cArcFile.h"
#include "cColor3D.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cMemArc.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// One record of every kind the archive layer stores, written in a fixed order.
void WriteSample(cVirtualArc &arc)
{
  arc.WriteValue<int32_t>(-7);
  arc.WriteString("short name");
  arc.WriteString(std::string(300, 'L'));
  arc.WriteShortText("Crème brûlée");
  arc.WriteShortText(std::string(400, 'S'));
  arc.WriteValue<double>(3.25);
  arc.WriteBool(true);
  cMatrix3D M;
  Matrix3DRotateZ(M, 0.5);
  Matrix3DSave(M, arc);
  cMatrix2D m{2, 0, 0, 3, 4, 5};
  Matrix2DSave(m, arc);
  cColor3D colour;
  colour.SetTextureId(4);
  colour.Save(arc);
  cColor2D flat;
  flat.Save(arc);
  SaveColorRecord(cRGBA{1, 2, 3, 4}, arc);
  arc.WriteValue<float>(1.5f);
}

// Reads the sample back; answers how many steps succeeded. Each step checks that the archive
// never stands beyond `limit`, the bytes that exist.
int ReadSample(cVirtualArc &arc, uint32_t limit)
{
  int steps = 0;
  const auto step = [&](bool ok) {
    EXPECT_LE(arc.Tell(), limit) << "read past the end after step " << steps;
    if (ok)
      ++steps;
    return ok;
  };
  int32_t i;
  std::string text;
  char buffer[64];
  double d;
  bool flag;
  cMatrix3D M;
  cMatrix2D m;
  cColor3D colour;
  cColor2D flat;
  cRGBA rgba;
  float f;
  (void)(step(arc.ReadValue(i)) && step(arc.ReadStringBuf(buffer, sizeof buffer)) && step(arc.ReadLongText(text)) &&
         step(arc.ReadShortText(text)) && step(arc.ReadShortText(text)) && step(arc.ReadValue(d)) &&
         step(arc.ReadBool(flag)) && step(Matrix3DLoad(M, arc)) && step(Matrix2DLoad(m, arc)) &&
         step(colour.Load(arc)) && step(flat.Load(arc)) && step(LoadColorRecord(rgba, arc)) && step(arc.ReadValue(f)));
  return steps;
}

constexpr int kSampleSteps = 13;

std::vector<uint8_t> SampleBytes()
{
  cMemArc arc;
  WriteSample(arc);
  return {arc.Data(), arc.Data() + arc.Size()};
}

TEST(ArchiveTruncation, TheWholeSampleReadsBack)
{
  const std::vector<uint8_t> bytes = SampleBytes();
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(ReadSample(arc, uint32_t(bytes.size())), kSampleSteps);
  EXPECT_EQ(arc.Remaining(), 0u);
}

TEST(ArchiveTruncation, EveryCutOfAMemoryArchiveFails)
{
  const std::vector<uint8_t> bytes = SampleBytes();
  for (uint32_t cut = 0; cut < bytes.size(); ++cut) {
    // A separate heap block of exactly `cut` bytes, so the sanitizer sees any read beyond it.
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + cut);
    cMemArc arc(prefix.data(), cut);
    EXPECT_LT(ReadSample(arc, cut), kSampleSteps) << "cut at " << cut;
  }
}

TEST(ArchiveTruncation, EveryCutOfAFileArchiveFails)
{
  const std::vector<uint8_t> bytes = SampleBytes();
  const auto dir = mdlt::testing::MakeTempDir("cuts");
  for (uint32_t cut = 0; cut < bytes.size(); cut += 3) {
    const std::string path = (dir / ("cut" + std::to_string(cut))).string();
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char *>(bytes.data()), cut);
    }
    cArcFile arc;
    ASSERT_TRUE(arc.OpenRead(path));
    EXPECT_EQ(arc.Remaining(), cut);
    EXPECT_LT(ReadSample(arc, cut), kSampleSteps) << "cut at " << cut;
  }
}

TEST(ArchiveTruncation, SkipAndHasBytesRespectTheEnd)
{
  const uint8_t bytes[10] = {};
  cMemArc arc(bytes, sizeof bytes);
  EXPECT_TRUE(arc.HasBytes(10));
  EXPECT_FALSE(arc.HasBytes(11));
  EXPECT_FALSE(arc.Skip(11));
  EXPECT_EQ(arc.Tell(), 0u);
  EXPECT_TRUE(arc.Skip(4));
  EXPECT_EQ(arc.Remaining(), 6u);
}

} // namespace

// The 3D page record against records written by make_page3d_records.py from the record layout
// alone: versions, the camera and fog records, style and flat flag, the camera path with its cut
// and damaged forms, and what writing each good record back gives.
#include "cGraphPage3D.h"

#include "PageMainWindowDouble.h"
#include "QtTestFixture.h"
#include "TraceCapture.h"
#include "RecordFiles.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pages_testing::RecordFile;

std::vector<uint8_t> Written(cGraphPage3D &page)
{
  cMemArc arc;
  EXPECT_TRUE(page.WritePage(arc));
  const uint32_t size = arc.Length();
  std::vector<uint8_t> bytes(size);
  arc.Seek(0, 0);
  arc.Read(bytes.data(), size);
  return bytes;
}

struct cRecordCase {
  const char *file;
  bool read;
  const char *expected;    // what writing it back gives ("" when not read, or the same file)
  size_t keyframes;        // kept after the read (also after a failed keyframe)
  const char *trace;       // a trace line the read writes, or ""
};

class Page3DRecord : public mdlt::testing::QtTestFixture, public ::testing::WithParamInterface<cRecordCase> {};

} // namespace

TEST_P(Page3DRecord, ReadsWhatTheLayoutGivesAndWritesVersion5001)
{
  const cRecordCase &c = GetParam();
  cPageMainWindowDouble main;
  main.tabs.push_back({"Garden", std::make_unique<cGraphPage3D>()});
  auto &page = static_cast<cGraphPage3D &>(*main.tabs.back().page);
  page.cameraPath.keyframes.resize(5); // stale keyframes never survive a read
  const std::vector<uint8_t> bytes = RecordFile(c.file);
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  mdlt::testing::cTraceCapture trace;
  EXPECT_EQ(page.ReadPage(arc), c.read);
  if (*c.trace) {
    EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << trace.Text();
  }
  if (c.read || c.keyframes) {
    EXPECT_EQ(page.cameraPath.keyframes.size(), c.keyframes);
  }
  if (!c.read)
    return;
  EXPECT_EQ(Written(page), RecordFile(*c.expected ? c.expected : c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Records, Page3DRecord,
    ::testing::Values(
        cRecordCase{"page3d_v5000.rec", true, "page3d_v5000.expected", 0, ""},
        cRecordCase{"page3d_v5001.rec", true, "", 3, ""},
        cRecordCase{"page3d_v5001_path500.rec", true, "page3d_v5001_path500.expected", 1, ""},
        cRecordCase{"page3d_path_cut_marker.rec", true, "page3d_path_cut_marker.expected", 2,
                    "Camera path of page \"Garden\" ends after 2 keyframes"},
        cRecordCase{"page3d_path_marker_7.rec", true, "page3d_path_marker_7.expected", 1, ""},
        cRecordCase{"page3d_path_cut_camera.rec", false, "", 1, ""},
        cRecordCase{"page3d_path_v502.rec", false, "", 0, ""},
        cRecordCase{"page3d_path_v499.rec", false, "", 0, ""},
        cRecordCase{"page3d_path_no_duration.rec", false, "", 0, ""},
        cRecordCase{"page3d_no_path.rec", false, "", 0, ""},
        cRecordCase{"page3d_v4999.rec", false, "", 0, ""},
        cRecordCase{"page3d_v5002.rec", false, "", 0, ""},
        cRecordCase{"page3d_fog_v2.rec", false, "", 0, ""},
        cRecordCase{"page3d_no_flat.rec", false, "", 0, ""},
        cRecordCase{"page3d_camera_cut.rec", false, "", 0, ""}),
    [](const ::testing::TestParamInfo<cRecordCase> &info) {
      std::string name = info.param.file;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

TEST(Page3DRecordFields, TheFieldsReadAreThoseTheLayoutHolds)
{
  const std::vector<uint8_t> bytes = RecordFile("page3d_v5001.rec");
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  cGraphPage3D page;
  ASSERT_TRUE(page.ReadPage(arc));
  EXPECT_EQ(page.renderStyle, 0);
  EXPECT_FALSE(page.flat);
  EXPECT_EQ(page.InfoText(), "[Info]\r\nAuthor=Page3D");
  ASSERT_NE(page.AuxList().First(), nullptr);
  EXPECT_STREQ(page.AuxList().First()->Name(), "SKY");
  EXPECT_FLOAT_EQ(page.camera.panY, -0.5f);
  EXPECT_FLOAT_EQ(page.camera.target[2], 3);
  EXPECT_FLOAT_EQ(page.camera.distance, 70);
  EXPECT_DOUBLE_EQ(page.camera.rotation.m[2], -1);
  EXPECT_FLOAT_EQ(page.fog.end, 200);
  EXPECT_EQ(page.fog.mode, 0x2601);
  EXPECT_EQ(page.fog.colour[2], 30);
  EXPECT_EQ(page.cameraPath.duration, 12);
  ASSERT_EQ(page.cameraPath.keyframes.size(), 3u);
  EXPECT_FLOAT_EQ(page.cameraPath.keyframes[1].distance, 200);
  EXPECT_FLOAT_EQ(page.cameraPath.keyframes[2].eye[2], 6);
}

// A damaged record's render style other than the scene's drawing modes (0, 5, 6, 7) put the page's
// drawing in a picking, capture or export mode; it reads as plain lines, the rest as it was.
TEST(Page3DRecordFields, AnUnknownRenderStyleReadsAsPlainLines)
{
  for (int32_t style : {0, 5, 6, 7, 4, 11, 14, 17, -1, 1000}) {
    SCOPED_TRACE(style);
    cGraphPage3D page;
    page.renderStyle = style;
    page.flat = true;
    page.camera.distance = 33;
    const std::vector<uint8_t> bytes = Written(page);
    cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cGraphPage3D again;
    ASSERT_TRUE(again.ReadPage(arc));
    EXPECT_EQ(again.renderStyle, style == 5 || style == 6 || style == 7 ? style : 0);
    EXPECT_TRUE(again.flat);
    EXPECT_FLOAT_EQ(again.camera.distance, 33);
  }
}

TEST(Page3DRecordFields, ANewPageRoundTripsWithItsPath)
{
  cGraphPage3D page;
  page.renderStyle = 7;
  page.flat = true;
  page.fog.mode = 0x2800;
  page.camera.distance = 33;
  page.cameraPath.duration = 4;
  page.cameraPath.keyframes.resize(2);
  page.cameraPath.keyframes[1].zoom = 9;
  const std::vector<uint8_t> first = Written(page);
  cMemArc arc(first.data(), static_cast<uint32_t>(first.size()));
  cGraphPage3D again;
  ASSERT_TRUE(again.ReadPage(arc));
  EXPECT_EQ(again.renderStyle, 7);
  EXPECT_TRUE(again.flat);
  EXPECT_EQ(again.fog.mode, 0x2800);
  EXPECT_FLOAT_EQ(again.camera.distance, 33);
  ASSERT_EQ(again.cameraPath.keyframes.size(), 2u);
  EXPECT_FLOAT_EQ(again.cameraPath.keyframes[1].zoom, 9);
  EXPECT_EQ(Written(again), first);
}

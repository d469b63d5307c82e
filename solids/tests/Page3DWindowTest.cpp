// A real 3D view in a window of the window layer on a display (Xvfb): its four kinds of multi-pass
// picture of a box on a reflective ground with a light and a mirror are the pictures the same view
// draws in the headless context of the tests. A pixel counts as different when a channel differs
// by more than 24; at most 2% of a picture's pixels may (rasterisation and the two drivers' depth
// precision may move an edge by a pixel).
#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "XvfbDisplay.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Page3DWindow : public mdlt::testing::cXvfbSuite {
protected:
  static void RunPeer(const fs::path &out, bool window)
  {
    mdlt::ChildProcessOptions o;
    o.arguments = {(mdlt::testing::TestBinaryDir() / "page3d_window_peer").string(), out.string()};
    if (window) {
      o.arguments.push_back("--window");
      o.environment = DisplayEnvironment();
    } else {
      // The same process set-up as on the display, without it.
      const char *asan = std::getenv("ASAN_OPTIONS");
      o.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
    }
    o.output = mdlt::ChildStream::Pipe;
    o.error = mdlt::ChildStream::Pipe;
    mdlt::cChildProcess peer;
    std::string error, output, errors;
    ASSERT_TRUE(peer.Start(o, &error)) << error;
    ASSERT_TRUE(peer.Communicate({}, &output, &errors, 120000)) << "the peer did not end";
    ASSERT_EQ(peer.ExitCode(), 0) << output << errors;
  }
};

TEST_F(Page3DWindow, EachPictureKindInAWindowIsTheHeadlessOne)
{
  const fs::path shown = mdlt::testing::MakeTempDir("page3d-window"), headless = mdlt::testing::MakeTempDir("page3d-headless");
  ASSERT_NO_FATAL_FAILURE(RunPeer(shown, true));
  ASSERT_NO_FATAL_FAILURE(RunPeer(headless, false));
  for (const char *kind : {"hidden_lines", "shaded", "photo", "artistic"}) {
    SCOPED_TRACE(kind);
    const std::string name = std::string(kind) + ".png";
    const QImage a(QString::fromStdString((shown / name).string())), b(QString::fromStdString((headless / name).string()));
    ASSERT_FALSE(a.isNull() || b.isNull());
    ASSERT_EQ(a.size(), b.size());
    int different = 0, notBackground = 0;
    const QRgb corner = b.pixel(0, 0);
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        different += std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                     std::abs(qBlue(p) - qBlue(q)) > 24;
        notBackground += q != corner;
      }
    const int pixels = a.width() * a.height();
    EXPECT_GT(notBackground, pixels / 100) << "the picture shows the scene";
    EXPECT_LE(different, pixels / 50) << "pictures in " << shown << " and " << headless;
  }
}

} // namespace

// The studio on Xvfb: its main window with menu bar, toolbar and tabs, and its File menu open,
// compared with pictures a person has looked at, at low resolution and with a tolerance (fonts
// and anti-aliasing may move single pixels, not the layout).
// To make new references: run this test with MODELITH_WRITE_SHOTS=1, look at the pictures in
// app/tests/shots/, and commit them.
#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Mean absolute difference per channel (0..255) of the two pictures shrunk to 64 x 48 by area.
double LowResolutionDifference(const QImage &a, const QImage &b)
{
  const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double sum = 0;
  for (int j = 0; j < 48; ++j)
    for (int i = 0; i < 64; ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (64.0 * 48.0 * 3.0);
}

constexpr double kTolerance = 6.0; // of 255, averaged over the shrunk picture

// Starts Xvfb and runs the peer program `peer` on it with a private home (its only argument);
// true when the peer ended with 0. `home` receives the home folder.
void RunPeerOnDisplay(const char *peerName, const char *screen, fs::path &home)
{
  mdlt::cChildProcess xvfb;
  mdlt::ChildProcessOptions x;
  x.arguments = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"};
  x.output = mdlt::ChildStream::Pipe;
  x.error = mdlt::ChildStream::Null;
  std::string error, display, chunk;
  ASSERT_TRUE(xvfb.Start(x, &error)) << error << " (tools/deps.sh installs xvfb)";
  while (display.find('\n') == std::string::npos && xvfb.ReadOutput(&chunk, 64, 20000) == mdlt::cChildProcess::Read::Data)
    display += chunk;
  ASSERT_NE(display.find('\n'), std::string::npos) << "Xvfb gave no display number";
  display = ":" + display.substr(0, display.find('\n'));

  home = mdlt::testing::MakeTempDir("shots");
  mdlt::ChildProcessOptions o;
  o.arguments = {(mdlt::testing::TestBinaryDir() / peerName).string(), home.string()};
  const char *asan = std::getenv("ASAN_OPTIONS");
  o.environment = {{"DISPLAY", display},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"HOME", home.string()},
                   {"XDG_CONFIG_HOME", (home / "config").string()},
                   {"XDG_DATA_HOME", (home / "data").string()},
                   {"XDG_CACHE_HOME", (home / "cache").string()},
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
  o.output = mdlt::ChildStream::Pipe;
  o.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess peer;
  std::string output, errors;
  ASSERT_TRUE(peer.Start(o, &error)) << error;
  ASSERT_TRUE(peer.Communicate({}, &output, &errors, 120000)) << "the studio did not end";
  ASSERT_EQ(peer.ExitCode(), 0) << output << errors;
}

// Compares `taken` with the reference of that name in tests/shots, or writes the reference with
// MODELITH_WRITE_SHOTS.
void ExpectLikeReference(const fs::path &taken, const std::string &name)
{
  const fs::path shots = fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "shots";
  QImage picture(QString::fromStdString(taken.string()));
  ASSERT_FALSE(picture.isNull()) << taken;
  if (std::getenv("MODELITH_WRITE_SHOTS")) {
    picture.save(QString::fromStdString((shots / name).string()));
    return;
  }
  QImage reference(QString::fromStdString((shots / name).string()));
  ASSERT_FALSE(reference.isNull()) << "no reference " << (shots / name);
  EXPECT_EQ(picture.size(), reference.size()) << name;
  EXPECT_LE(LowResolutionDifference(picture, reference), kTolerance) << name << " (taken: " << taken << ")";
}

TEST(StudioScreenshotTest, MainWindowAndOpenMenuLookAsBefore)
{
  fs::path home;
  ASSERT_NO_FATAL_FAILURE(RunPeerOnDisplay("studio_shot_peer", "1024x768x24", home));
  for (const char *name : {"main.png", "menu.png"})
    ExpectLikeReference(home / name, name);
}

// A project of four 3D pages of one scene, one per display style: each page shown by a click on
// its tab looks as a person saw it once, and the same again after the project is saved and opened.
TEST(StudioScreenshotTest, FourDisplayStylePagesLookTheSameAfterSaveAndReopen)
{
  fs::path home;
  ASSERT_NO_FATAL_FAILURE(RunPeerOnDisplay("studio_pages3d_peer", "1024x768x24", home));
  for (int k = 0; k < 4; ++k) {
    const std::string first = "first-" + std::to_string(k) + ".png", second = "second-" + std::to_string(k) + ".png";
    QImage a(QString::fromStdString((home / first).string())), b(QString::fromStdString((home / second).string()));
    ASSERT_FALSE(a.isNull() || b.isNull()) << k;
    EXPECT_EQ(a.size(), b.size()) << k;
    EXPECT_LE(LowResolutionDifference(a, b), 2.0) << "page " << k << " changed by the save and reopen";
    ExpectLikeReference(home / first, "page3d-style-" + std::to_string(k) + ".png");
  }
}

} // namespace

// OpenGL in a window of the window layer, on a real display: Xvfb started by the fixture, the
// peer program draws a triangle through CreateWindowGlContext and reads the window's pixels back
// from the display (Qt's back end, shared objects, multisampling as the settings ask).
#include "ChildProcess.h"
#include "DrawModes.h"
#include "GlBackend.h"
#include "OffscreenRender.h"
#include "cDIBDC.h"
#include "cPBuffer.h"
#include "RenderPasses.h"
#include "peer/PictureScene.h"
#include "XvfbDisplay.h"
#include "TestEnvironment.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

// The probes of each peer picture drawn headless here: name -> r g b values.
std::map<std::string, std::vector<int>> HeadlessPictures()
{
  std::map<std::string, std::vector<int>> out;
  mdlt::GlContextRequest request;
  request.width = 160;
  request.height = 120;
  request.stencil = true;
  request.accumBits = 64;
  std::string error;
  auto context = mdlt::GlBackend().CreateContext(request, &error);
  EXPECT_TRUE(context && context->MakeCurrent()) << error;
  if (!context)
    return out;
  RegisterOglDrawModes();
  cAtomList scene, aux;
  BuildPeerScene(scene);
  cPBuffer buffer;
  for (const cPeerPicture &p : PeerPictures()) {
    if (p.kind >= 2) {
      // The fitted pictures drawn off screen: in an off-screen buffer, or into a picture in
      // memory as previews are.
      cDIBDC dib;
      EXPECT_TRUE(dib.Create(160, 120));
      if (p.kind == 4) {
        EXPECT_TRUE(RenderViewToDIB(true, scene.First(), dib, &buffer)) << p.name;
      } else {
        EXPECT_TRUE(buffer.Open(160, 120) && buffer.MakeCurrent()) << p.name;
        EXPECT_TRUE(RenderViewInto(true, scene.First(), 160, 120, p.kind == 2 ? 1 : 0));
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, 160, 120, GL_BGR, GL_UNSIGNED_BYTE, dib.Pixels());
        context->MakeCurrent();
      }
      for (auto [x, y] : PeerProbes())
        for (int k = 2; k >= 0; --k)
          out[p.name].push_back(dib.Row(y)[3 * x + k]);
      out[std::string("dark_") + p.name].push_back(DarkPixelCount(dib.Pixels(), 3, dib.Stride()));
      continue;
    }
    DrawPeerPicture(p, scene, aux);
    const std::vector<uint8_t> pixels = context->ReadPixelsRGBA();
    for (auto [x, y] : PeerProbes())
      for (int k = 0; k < 3; ++k)
        out[p.name].push_back(pixels[4 * size_t(y * 160 + x) + k]);
  }
  SetDrawMode(0);
  return out;
}

std::vector<int> Numbers(const std::string &text)
{
  std::vector<int> v;
  std::istringstream in(text);
  for (int n; in >> n;)
    v.push_back(n);
  return v;
}

class GlWindow : public mdlt::testing::cXvfbSuite {
protected:
  // Runs the peer; answers its "key value" lines.
  static std::map<std::string, std::string> RunPeer(const std::vector<std::string> &arguments)
  {
    mdlt::ChildProcessOptions o;
    o.arguments = {(mdlt::testing::TestBinaryDir() / "gl_window_peer").string()};
    o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
    o.environment = DisplayEnvironment();
    o.output = mdlt::ChildStream::Pipe;
    o.error = mdlt::ChildStream::Pipe;
    mdlt::cChildProcess peer;
    std::string error, output, errors;
    EXPECT_TRUE(peer.Start(o, &error)) << error;
    EXPECT_TRUE(peer.Communicate({}, &output, &errors, 120000)) << "the peer did not end";
    EXPECT_EQ(peer.ExitCode(), 0) << output << errors;
    std::map<std::string, std::string> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t space = line.find(' ');
      const std::string key = line.substr(0, space);
      found[key == "pixel" ? line.substr(0, line.find(' ', space + 1)) : key] =
          key == "pixel" ? line.substr(line.find(' ', space + 1) + 1) : line.substr(space + 1);
    }
    return found;
  }
};

TEST_F(GlWindow, ATriangleDrawnInAWindowShowsOnTheDisplay)
{
  struct cCase {
    std::vector<std::string> arguments;
    const char *mode;
    const char *samples;
    const char *probes;
  };
  // Without antialiasing (the default settings) no probe runs; with it the probe finds the
  // driver's best count and the window's surface is multisampled.
  const auto headless = HeadlessPictures();
  for (const cCase &c : {cCase{{}, "-", "0", "0"}, cCase{{"--antialias"}, "4x MSAA", "4", "1"}}) {
    auto found = RunPeer(c.arguments);
    // The multi-pass pictures in the window match the headless ones, and the fitted pictures in
    // the window those drawn off screen (within 6 a channel).
    for (const cPeerPicture &p : PeerPictures()) {
      const std::vector<int> window = Numbers(found[std::string("picture_") + p.name]);
      const std::vector<int> &here = headless.at(p.name);
      ASSERT_EQ(window.size(), here.size()) << p.name;
      for (size_t i = 0; i < here.size(); ++i)
        EXPECT_NEAR(window[i], here[i], 6) << p.name << " value " << i;
      if (p.kind >= 2) {
        // The lines of the fitted pictures: as many dark pixels on screen as off screen, within
        // 5% (multisampled edges in the window fall on either side of mid grey).
        const std::string key = std::string("dark_") + p.name;
        const int shown = Numbers(found[key]).empty() ? -1 : Numbers(found[key])[0];
        const int drawn = headless.at(key)[0];
        EXPECT_GT(drawn, 100) << key;
        EXPECT_NEAR(shown, drawn, drawn / 20) << key;
      }
    }
    EXPECT_EQ(found["platform"], "xcb");
    EXPECT_EQ(found["backend"], "1") << "Qt's back end with a display";
    EXPECT_EQ(found["error"], "");
    EXPECT_EQ(found["window"], "1");
    EXPECT_EQ(found["mode"], c.mode);
    EXPECT_EQ(found["samples"], c.samples);
    EXPECT_EQ(found["probes"], c.probes);
    EXPECT_EQ(found["shared"], "1") << "objects shared between the window's and other contexts";
    EXPECT_EQ(found["shot"], "160x120");
    EXPECT_EQ(found["pixel 20,100"], "255 0 0") << "inside the triangle";
    EXPECT_EQ(found["pixel 140,20"], "0 0 0") << "outside it";
    EXPECT_EQ(found["click"], "12,34") << "input on the GL surface reaches the window procedure";
    EXPECT_EQ(found["accumbits"], "128");
    EXPECT_EQ(found["accum"], "1 128") << "the window context accumulates (half of the red)";
  }
}

} // namespace

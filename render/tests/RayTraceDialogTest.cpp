// The ray-trace dialog with its tracer on a small scene and no view: settings from the registry
// and the page INI, a full render reported in the list up to "* COMPLETED *" with rndr.jpg
// written, Stop closing the idle dialog; the sizes of test and panorama renders.
#include "RayTraceDialog.h"

#include "DialogDriver.h"
#include "DrawModes.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "ShellResources.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cRegistry.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

using namespace mdlt::win;

namespace {

class RayTraceDialog : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    RegisterOglDrawModes();
    EnsureShellResources();
  }
};

TEST_F(RayTraceDialog, RenderSizes)
{
  const struct {
    bool test, panorama;
    int w, h, pano, ew, eh;
  } cases[] = {
      {true, false, 1000, 800, 0, 250, 200},   {true, false, 300, 500, 0, 300, 500},
      {true, false, 100000, 3, 0, 66667, 4},  {false, true, 800, 600, 2048, 2048, 1024},
      {false, true, 800, 600, 31, 800, 400},   {false, false, 640, 480, 2048, 640, 480},
  };
  for (const auto &c : cases) {
    int w = 0, h = 0;
    RenderSize(c.test, c.panorama, c.w, c.h, c.pano, w, h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
}

TEST_F(RayTraceDialog, ThePageIniOverridesTheRegistryAndKlIsAlways100)
{
  int32_t kd = 55;
  RegWriteBinary("RTC_KD", &kd, 4);
  const std::string page = "[0]\nRTC_KD=20\nRTC_KI=99999\n";
  const cRayTraceSettings s = ReadRayTraceSettings(8, &page);
  EXPECT_EQ(s.kd, 20);
  EXPECT_EQ(s.ki, 100) << "above 10000 reads as 100";
  EXPECT_EQ(ReadRayTraceSettings(8, nullptr).kd, 55);
  cRayTraceSettings w;
  w.kl = 7;
  WriteRayTraceSettings(w, nullptr);
  int32_t kl = 0;
  ASSERT_TRUE(RegReadBinary("RTC_KL", &kl, 4));
  EXPECT_EQ(kl, 100);
}

TEST_F(RayTraceDialog, AFullRenderCompletesWritesTheResultAndStopCloses)
{
  cAtomList main, aux;
  const cVector3D v[2] = {{-50, -50, -50}, {100, 100, 100}};
  main.Append(cAtomBox::Create(2, v, 0));
  cVIEW_PARAM3D camera;
  camera.kind = kViewPerspective;
  std::filesystem::remove(RenderedImagePath());
  std::vector<std::string> lines;
  bool closedByStop = false;
  // Host window standing for the view: 64 x 48 client area.
  HWND host = CreateWindowEx(0, "STATIC", "view", WS_POPUP, 0, 0, 64, 48, nullptr, 0, nullptr);
  std::function<void()> watch;
  watch = [&] {
    HWND d = nullptr;
    for (HWND h : GetTopLevelWindows())
      if (GetWindowTextString(h) == "Rendu" && IsWindowVisible(h))
        d = h;
    if (!d) {
      RunLater(watch);
      return;
    }
    static bool started = false;
    if (!started) {
      started = true;
      SendDlgItemMessage(d, 1027, CB_SETCURSEL, 1, 0); // "Rendu Architectural"
      mdlt::testing::Press(d, 3);                      // "&Rendu"
    }
    const LRESULT n = SendDlgItemMessage(d, 1038, LB_GETCOUNT, 0, 0);
    char text[300] = {};
    if (n > 0)
      SendDlgItemMessage(d, 1038, LB_GETTEXT, WPARAM(n - 1), reinterpret_cast<LPARAM>(text));
    // The line comes with the worker's last text report; the completion report enables the controls.
    if (std::string(text) == "* COMPLETED *" && IsWindowEnabled(GetDlgItem(d, 3))) {
      for (LRESULT i = 0; i < n; ++i) {
        SendDlgItemMessage(d, 1038, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        lines.emplace_back(text);
      }
      closedByStop = true;
      mdlt::testing::Press(d, 2); // Stop while idle: closes
      return;
    }
    RunLater(watch);
  };
  RunLater(watch);
  RunRayTraceDialog(host, "", &main, &aux, camera, false, false, nullptr, {});
  EXPECT_TRUE(closedByStop);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Light count = 3"), lines.end()) << "the default lights";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "* Lighting pass 1/1 *"), lines.end());
  EXPECT_TRUE(std::filesystem::exists(RenderedImagePath())) << "a full render writes rndr.jpg";
  EXPECT_FALSE(RenderBusy.load());
  DestroyWindow(host);
  while (cAtom *e = main.First()) {
    main.Unlink(e);
    delete e;
  }
}

} // namespace

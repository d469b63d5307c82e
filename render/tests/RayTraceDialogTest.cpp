// The ray-trace dialog with its tracer on a small scene and no view: settings from the registry
// and the page INI, a full render reported in the list up to "* COMPLETED *" with rndr.jpg
// written, Stop closing the idle dialog; the sizes of test and panorama renders; the turns and
// passes of the red-cyan pair; the panorama width question; the brightness and contrast arrows;
// the result sent to the parent.
#include "RayTraceDialog.h"

#include "../../pages/tests/PageMainWindowDouble.h"
#include "DialogDriver.h"
#include "DrawModes.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "ShellResources.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "MessageBoxes.h"
#include "WinCommCtrl.h"
#include "cPageWinBase.h"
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

// A one-box page and a host window standing for its view (64 x 48 client area).
struct cDialogScene {
  cAtomList main, aux;
  HWND host = nullptr;
  cVIEW_PARAM3D camera;
  cDialogScene()
  {
    const cVector3D v[2] = {{-50, -50, -50}, {100, 100, 100}};
    main.Append(cAtomBox::Create(2, v, 0));
    camera.kind = kViewPerspective;
    camera.distance = 600;
    host = CreateWindowEx(0, "STATIC", "view", WS_POPUP, 0, 0, 64, 48, nullptr, 0, nullptr);
  }
  ~cDialogScene()
  {
    DestroyWindow(host);
    while (cAtom *e = main.First()) {
      main.Unlink(e);
      delete e;
    }
  }
};

std::vector<std::string> ListLines(HWND d)
{
  std::vector<std::string> lines;
  const LRESULT n = SendDlgItemMessage(d, 1038, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[300] = {};
    SendDlgItemMessage(d, 1038, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    lines.emplace_back(text);
  }
  return lines;
}

// Idle after a render: the last line is the completion and the controls are enabled again (they
// stay disabled between the two passes of a pair).
bool RenderDone(HWND d)
{
  const auto lines = ListLines(d);
  return !lines.empty() && lines.back() == "* COMPLETED *" && IsWindowEnabled(GetDlgItem(d, 3));
}

// Runs the dialog modally; `step` is called on every turn of its loop once it shows, with the phase
// it returned last time (from 0), until the dialog ends.
void Drive(cDlg_RT1 &dialog, HWND host, std::function<int(HWND, int)> step)
{
  EnsureRenderResources();
  int phase = 0;
  std::function<void()> watch;
  watch = [&] {
    if (!dialog.hWnd || !IsWindowVisible(dialog.hWnd)) {
      RunLater(watch);
      return;
    }
    phase = step(dialog.hWnd, phase);
    if (phase >= 0)
      RunLater(watch);
  };
  RunLater(watch);
  dialog.DoModal(kRayTraceTemplate, host);
}

// A full render whose picture cannot be written for the viewer says so once, also when the
// closing dialog writes it again. The failure once passed in silence and the viewer showed an
// older picture.
TEST_F(RayTraceDialog, APictureThatCannotBeWrittenIsSaidOnce)
{
  cDialogScene scene;
  const std::filesystem::path picture = RenderedImagePath();
  std::filesystem::remove(picture);
  std::filesystem::create_directories(picture / "held"); // a folder in the picture's place
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::MessageBoxDefaultAnswer(request.style);
  });
  bool done = false;
  cDlg_RT1 dialog(scene.host, "", &scene.main, &scene.aux, scene.camera, false, false, nullptr, {});
  Drive(dialog, scene.host, [&](HWND d, int phase) {
    if (phase == 0) {
      SendDlgItemMessage(d, 1027, CB_SETCURSEL, 1, 0); // "Rendu Architectural"
      mdlt::testing::Press(d, 3);                      // "&Rendu"
      return 1;
    }
    if (!RenderDone(d))
      return 1;
    done = true;
    mdlt::testing::Press(d, 2); // Stop while idle: writes the picture again and closes
    return -1;
  });
  std::filesystem::remove_all(picture);
  EXPECT_TRUE(done);
  EXPECT_EQ(boxes, (std::vector<std::string>{"The rendered picture cannot be written to " + picture.string() + "."}));
}

// Opened from the bitmap render dialog, the parent is that dialog, not a page: the settings come
// from and go back to the information text of the page the dialog names (else the active one).
TEST_F(RayTraceDialog, TheNamedPagesInformationTextHoldsTheSettings)
{
  int32_t kd = 55;
  RegWriteBinary("RTC_KD", &kd, 4);
  cPageMainWindowDouble main;
  for (const char *name : {"Autre", "Scène"}) {
    auto page = std::make_unique<cPageWinBase>();
    ASSERT_NE(page->CreatePageWindow(main.Desk()), nullptr);
    page->SetInfoText(std::string("[0]\r\nRTC_KD=") + (name[0] == 'A' ? "30" : "20") + "\r\n");
    main.AppendTab(std::move(page), name);
  }
  main.SelectTab(0);
  const auto info = [&](int tab) { return static_cast<cPageWinBase *>(main.PageAt(tab))->InfoText(); };
  cAtomList list;
  cVIEW_PARAM3D camera;
  HWND dialogHost = CreateWindowEx(0, "STATIC", "Rendu Bitmap", WS_POPUP, 0, 0, 64, 48, nullptr, 0, nullptr);
  const struct {
    const char *pageName;
    int tab;
    const char *shown;
  } cases[] = {{"Scène", 1, "20"}, {"", 0, "30"}};
  for (const auto &c : cases) {
    const std::string other = info(1 - c.tab);
    cDlg_RT1 dialog(dialogHost, c.pageName, &list, &list, camera, false, true, nullptr, {});
    std::string shown;
    Drive(dialog, dialogHost, [&](HWND d, int) {
      shown = GetDlgItemTextString(d, 1044);
      SetDlgItemText(d, 1045, "70");
      mdlt::testing::Press(d, 2); // idle: the settings are stored, the dialog closes
      return -1;
    });
    EXPECT_EQ(shown, c.shown) << c.pageName;
    EXPECT_NE(info(c.tab).find("RTC_KI=70"), std::string::npos) << c.pageName << ": " << info(c.tab);
    EXPECT_EQ(info(1 - c.tab), other) << c.pageName;
  }
  DestroyWindow(dialogHost);
}

TEST_F(RayTraceDialog, TheAnaglyphTurnsAboutTheVerticalAxis)
{
  const cProgramSettings saved = ProgramSettings();
  for (int units : {2, 1}) {
    ProgramSettings().units = units;
    const double alpha = std::atan((units == 2 ? 60.0 : 6.0) / 600.0);
    cVIEW_PARAM3D camera;
    camera.distance = 600;
    TurnCameraForAnaglyph(camera, 2);
    EXPECT_NEAR(camera.rotation.m[0], std::cos(alpha), 1e-6) << units;
    EXPECT_NEAR(camera.rotation.m[8], std::sin(alpha), 1e-6) << units;
    EXPECT_NEAR(camera.rotation.m[2], -std::sin(alpha), 1e-6) << units;
    EXPECT_NEAR(camera.rotation.m[5], 1, 1e-12) << "the vertical axis stays";
    TurnCameraForAnaglyph(camera, 1); // twice as far the other way: -alpha from the start
    EXPECT_NEAR(camera.rotation.m[0], std::cos(alpha), 1e-6) << units;
    EXPECT_NEAR(camera.rotation.m[8], -std::sin(alpha), 1e-6) << units;
    EXPECT_NEAR(camera.rotation.m[5], 1, 1e-12);
  }
  ProgramSettings() = saved;
}

TEST_F(RayTraceDialog, ARedCyanPairRunsTwoPassesUnlessPanoramicAndGivesTheCameraBack)
{
  const float point1[3] = {10, 20, 30};
  for (bool panorama : {false, true}) {
    cDialogScene scene;
    cDlg_RT1 dialog(scene.host, "", &scene.main, &scene.aux, scene.camera, false, false, point1, {});
    std::vector<std::string> lines;
    cMatrix3D during;
    std::array<float, 3> eye{};
    Drive(dialog, scene.host, [&](HWND d, int phase) {
      if (phase == 0) {
        CheckDlgButton(d, 1201, 1);
        CheckDlgButton(d, 1202, panorama ? 1 : 0);
        mdlt::testing::Press(d, 1); // "&Test"
        during = dialog.Camera().rotation;
        eye = {dialog.Camera().eye[0], dialog.Camera().eye[1], dialog.Camera().eye[2]};
        return 1;
      }
      if (!RenderDone(d))
        return 1;
      lines = ListLines(d);
      mdlt::testing::Press(d, 2);
      return -1;
    });
    const auto at = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    const auto completions = std::count(lines.begin(), lines.end(), "* COMPLETED *");
    if (panorama) {
      // The tracer's panorama is centred at point 1, not at the view's eye.
      EXPECT_EQ(eye, (std::array<float, 3>{10, 20, 30}));
      EXPECT_EQ(at("Anaglyph MAGENTA pass..."), ptrdiff_t(lines.size()));
      EXPECT_EQ(completions, 1);
      continue;
    }
    EXPECT_LT(at("Anaglyph MAGENTA pass..."), at("Anaglyph CYAN pass..."));
    EXPECT_LT(at("Anaglyph CYAN pass..."), ptrdiff_t(lines.size()));
    EXPECT_EQ(completions, 2);
    EXPECT_GT(std::fabs(during.m[8]), 1e-3) << "the first pass sees the page turned";
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(dialog.Camera().rotation.m[i], scene.camera.rotation.m[i], 1e-9) << "after the pair, element " << i;
  }
}

TEST_F(RayTraceDialog, ThePanoramaWidthIsAskedUntilItLiesIn32To8192)
{
  mdlt::cScopedMessageBoxPresenter presenter(
      [](const mdlt::cMessageBoxRequest &r) { return mdlt::MessageBoxDefaultAnswer(r.style); });
  const struct {
    std::vector<const char *> answers; // the last one may be null: cancel
    int32_t stored;
    size_t errors;
  } rounds[] = {{{"31", "8193", "32"}, 32, 2}, {{"8192"}, 8192, 0}, {{"5", nullptr}, 8192, 1}};
  const float point1[3] = {0, 0, 0};
  for (const auto &round : rounds) {
    mdlt::ClearMessageBoxLog();
    cDialogScene scene;
    cDlg_RT1 dialog(scene.host, "", &scene.main, &scene.aux, scene.camera, false, false, point1, {});
    size_t answered = 0;
    std::function<void()> answer;
    answer = [&] {
      for (HWND h : GetTopLevelWindows())
        if (IsWindowVisible(h) && GetWindowTextString(h) == "Panoramique") {
          const char *text = round.answers[answered++];
          if (!text) {
            mdlt::testing::Press(h, IDCANCEL);
            return;
          }
          SetDlgItemText(h, 100, text);
          mdlt::testing::Press(h, IDOK);
          if (answered == round.answers.size())
            return;
        }
      RunLater(answer);
    };
    Drive(dialog, scene.host, [&](HWND d, int) {
      RunLater(answer);
      CheckDlgButton(d, 1202, 1);
      SendMessage(d, WM_COMMAND, MAKEWPARAM(1202, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, 1202)));
      mdlt::testing::Press(d, 2);
      return -1;
    });
    EXPECT_EQ(answered, round.answers.size());
    int32_t width = 0;
    ASSERT_TRUE(RegReadBinary("pano_width", &width, 4));
    EXPECT_EQ(width, round.stored);
    const auto log = mdlt::MessageBoxLog();
    ASSERT_EQ(log.size(), round.errors);
    for (const auto &e : log)
      EXPECT_EQ(e.request.text, "Too small/big size (8k max) !");
  }
}

// The host's messages 1124 (the parent's notice of a render: wParam 1, lParam the image).
std::vector<std::pair<WPARAM, LPARAM>> gHostNotices;
WNDPROC gHostProc = nullptr;
LRESULT HostProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == kHdrResultMessage)
    gHostNotices.emplace_back(wParam, lParam);
  return CallWindowProc(gHostProc, w, message, wParam, lParam);
}

float Channel(const cHdrImage &image, size_t i)
{
  float c[3];
  DecodeRgbe(image.At(int(i % size_t(image.Width())), int(i / size_t(image.Width()))).rgbe, c);
  return c[1];
}

TEST_F(RayTraceDialog, TheParentHearsOfEachRenderAndTheArrowsSetBrightnessAndContrast)
{
  cDialogScene scene;
  gHostNotices.clear();
  gHostProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(scene.host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc)));
  cDlg_RT1 dialog(scene.host, "", &scene.main, &scene.aux, scene.camera, false, true, nullptr, {});
  std::vector<float> before, brighter, back, contrasted, busy;
  const cHdrImage *notified = nullptr;
  auto sample = [&](std::vector<float> &out) {
    out.clear();
    const cHdrImage &image = *dialog.Image();
    for (size_t i = 0; i < size_t(image.Width()) * size_t(image.Height()); i += 97)
      out.push_back(Channel(*dialog.Image(), i));
  };
  Drive(dialog, scene.host, [&](HWND d, int phase) {
    if (phase == 0) {
      SendDlgItemMessage(d, 1027, CB_SETCURSEL, 1, 0);
      CheckDlgButton(d, 1201, 0); // one render (the last choice of the pair may be shown)
      mdlt::testing::Press(d, 3); // "&Rendu"
      return 1;
    }
    if (!RenderDone(d))
      return 1;
    EXPECT_EQ(gHostNotices.size(), 1u);
    if (!gHostNotices.empty()) {
      notified = reinterpret_cast<const cHdrImage *>(gHostNotices[0].second);
      EXPECT_EQ(gHostNotices[0].first, 1u);
    }
    sample(before);
    PressUpDownArrow(GetDlgItem(d, 1054), true); // brighter by 1.1
    sample(brighter);
    PressUpDownArrow(GetDlgItem(d, 1054), false); // and back
    sample(back);
    PressUpDownArrow(GetDlgItem(d, 1053), true); // contrast 1.1
    sample(contrasted);
    RenderBusy = true; // while a render runs the arrows do nothing
    PressUpDownArrow(GetDlgItem(d, 1053), true);
    RenderBusy = false;
    sample(busy);
    mdlt::testing::Press(d, 2);
    return -1;
  });
  SetWindowLongPtr(scene.host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gHostProc));
  EXPECT_EQ(notified, dialog.Image());
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.size(), brighter.size());
  int lit = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const float tol = before[i] / 64 + 1e-6f; // RGBE keeps 8 bits of mantissa
    EXPECT_NEAR(brighter[i], before[i] * 1.1f, tol * 1.1f) << i;
    EXPECT_NEAR(back[i], before[i], 2 * tol) << i;
    EXPECT_NEAR(contrasted[i], (back[i] - 0.5f) * 1.1f + 0.5f, tol * 2) << i;
    EXPECT_EQ(busy[i], contrasted[i]) << i;
    lit += before[i] > 0.05f;
  }
  EXPECT_GT(lit, 3) << "the samples see the lit box";
}

} // namespace

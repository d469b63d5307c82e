// The 3D view's panorama form and its settings, and the photographic render's checks before it
// hands the scene on.
#include "View3DRenderServices.h"

#include "SceneServices.h"
#include "View3DLitRender.h"

#include "DialogDriver.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "IniLocation.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinMenu.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cAtomBox.h"
#include "cRegistry.h"
#include "cView3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace mdlt::win;
using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

namespace {

// Renders nothing: it notes what the view asks for, so a test can check counters and arguments
// once a command has returned. A test sets running and keepsRunning beforehand to choose the
// tracer's state.
class cRenderServicesDouble : public cView3DRenderServices {
public:
  bool TracerRunning() override { return running; }
  // The stop succeeds unless keepsRunning is set: running takes that value, and the answer is true
  // when the tracer has ended.
  bool StopTracer() override
  {
    ++stops;
    running = keepsRunning;
    return !running;
  }
  // Answers OK with flags 2 and leaves the three numbers as the caller passed them. The 2 turns up
  // again as the first number of the recorded export, which shows the form's answer reaching the
  // tracer.
  bool EditPhotoSettings(HWND, uint32_t &flags, double &, double &, double &) override
  {
    ++formsShown;
    flags = 2;
    return true;
  }
  void ExportAndStartTracer(HWND, cAtomList &, cAtomList &, const cVIEW_PARAM3D &, uint32_t flags, int width, int height,
                            double, double, double) override
  {
    exports.push_back({int(flags), width, height});
  }
  // The camera is copied, since the caller's own may be gone when the test looks. Both vectors
  // grow together, so one index describes one render.
  bool LitRender(HWND, const cVIEW_PARAM3D &camera, cAtomList &, cAtomList &, bool finalRender) override
  {
    cameras.push_back(camera);
    finals.push_back(finalRender);
    return true;
  }
  bool running = false, keepsRunning = false;
  int stops = 0, formsShown = 0;
  std::vector<std::vector<int>> exports;
  std::vector<cVIEW_PARAM3D> cameras;
  std::vector<bool> finals;
};

// Fills the panorama form (width, test, kLight, ambient) and presses OK.
void FillPanoramaForm(HWND form, const std::string &width, bool test, const std::string &kLight,
                      const std::string &ambient)
{
  // The values go in as text, the way a user types them, so a width such as 31 reaches the form
  // and is refused there.
  SetDlgItemText(form, 100, width.c_str());
  CheckDlgButton(form, 101, test ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(form, 102, kLight.c_str());
  SetDlgItemText(form, 103, ambient.c_str());
  Press(form, IDOK);
}

std::string RtIniText()
{
  // ResolveIniPaths decides where RT.INI is read from, given the program folder and the current
  // ini folders, so the test doesn't assume the file lies beside the program.
  const mdlt::ini::IniPaths paths = mdlt::ini::ResolveIniPaths(ProgramFolder() + "/RT.INI", mdlt::ini::CurrentIniFolders());
  std::string text = mdlt::testing::ReadFileBytes(paths.read);
  std::erase(text, '\r'); // the profile writer's line ends
  return text;
}

class View3DRender : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestRenderDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestRenderDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    // A failed ASSERT leaves SetUp at once but TearDown still runs, which is why TearDown tests
    // both window handles before destroying them.
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    // The double is a member of the fixture and dies with it, so the services in place before are
    // kept and put back in TearDown.
    previous = SetView3DRenderServices(&services);
    // The panorama command stores its width and test flag in the registry. Removing them keeps one
    // test's form from opening with another test's values.
    RegDeleteValue("pano_width");
    RegDeleteValue("pano_test");
    // The tests count message boxes, so the log has to start empty.
    mdlt::ClearMessageBoxLog();
  }
  void TearDown() override
  {
    SetView3DRenderServices(previous);
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
  }
  void AddPoint(float x, float y, float z)
  {
    cVector3D p{x, y, z};
    view.points.AddPoint(0, p, false, false);
  }
  // SendMessage returns when the command has finished, its dialog included. A test therefore sets
  // WhenDialogShows before calling this and can check results straight after.
  void Command(int id) { SendMessage(view.hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

  cView3D view;
  HWND desk = nullptr;
  cRenderServicesDouble services;
  cView3DRenderServices *previous = nullptr;
};

TEST_F(View3DRender, PanoramaWidthsOutsideTheLimitsAreRefusedAndTheFormShownAgain)
{
  // Each case steps across one limit: 31 is refused and 32 accepted, 8193 refused and 8192
  // accepted, so both ends belong to the range.
  struct Case {
    std::string refused, accepted;
  };
  for (const Case &c : {Case{"31", "32"}, Case{"8193", "8192"}}) {
    mdlt::ClearMessageBoxLog();
    // The starting values differ from what the form will give, so the checks below show that each
    // one was written.
    int width = 0, kLight = 0;
    bool test = true;
    float ambient = 0;
    int shown = 0;
    WhenDialogShows([&](HWND form) {
      ++shown;
      FillPanoramaForm(form, c.refused, false, "1000", "0.25");
      // Set from inside the first callback, this one answers the form that comes back after the
      // refusal, and shown reaches 2.
      WhenDialogShows([&](HWND again) {
        ++shown;
        FillPanoramaForm(again, c.accepted, false, "1000", "0.25");
      });
    });
    ASSERT_TRUE(AskPanoramaSettings(nullptr, width, test, kLight, ambient));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(width, std::stoi(c.accepted));
    EXPECT_FALSE(test);
    EXPECT_EQ(kLight, 1000);
    EXPECT_FLOAT_EQ(ambient, 0.25f);
    // One record per case: the refused width gives the message and the accepted one adds none.
    const std::vector<mdlt::cMessageBoxRecord> log = mdlt::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u) << c.refused;
    EXPECT_EQ(log[0].request.text, "Too small/big size (8k max) !");
  }
}

TEST_F(View3DRender, ThePanoramaStoresItsLightingInRtIniAndRendersFromTheFirstPoint)
{
  AddPoint(1, 2, 3);
  AddPoint(1, 2, 6); // 3 away: the near clip
  WhenDialogShows([](HWND form) { FillPanoramaForm(form, "256", true, "50000", "0.5"); });
  Command(40329);
  const std::string ini = RtIniText();
  EXPECT_NE(ini.find("[renderer]"), std::string::npos) << ini;
  // The line end is part of the search, so a longer number such as 0.55 would not pass for 0.5.
  EXPECT_NE(ini.find("ambient_ao=0.5\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("kLight=50000\n"), std::string::npos) << ini;
  float ambient = 0;
  int kLight = 0;
  // The same two values are read back through the program's own reader, which must agree with what
  // the command wrote.
  ReadPanoramaLight(ambient, kLight);
  EXPECT_FLOAT_EQ(ambient, 0.5f);
  EXPECT_EQ(kLight, 50000);
  ASSERT_EQ(services.cameras.size(), 1u);
  const cVIEW_PARAM3D &c = services.cameras[0];
  EXPECT_EQ(c.kind, kViewPanoramic);
  EXPECT_FLOAT_EQ(c.frameWidth, 256);
  // The height is half the width: 256 / 2 = 128.
  EXPECT_FLOAT_EQ(c.frameHeight, 128);
  EXPECT_FLOAT_EQ(c.eye[0], 1);
  EXPECT_FLOAT_EQ(c.eye[2], 3);
  EXPECT_FLOAT_EQ(c.zNear, 3);
  EXPECT_FALSE(services.finals[0]) << "the screen test is no final render";
  int32_t storedWidth = 0;
  ASSERT_TRUE(RegReadBinary("pano_width", &storedWidth, sizeof storedWidth));
  EXPECT_EQ(storedWidth, 256);

  // One point: near clip 0, and the stored width and test come back in the form.
  view.points.Clear();
  AddPoint(0, 0, 0);
  std::string shownWidth;
  bool shownTest = true;
  WhenDialogShows([&](HWND form) {
    // The stored values have to be read before FillPanoramaForm overwrites them with the next
    // ones.
    shownWidth = GetDlgItemTextString(form, 100);
    shownTest = IsDlgButtonChecked(form, 101) == BST_CHECKED;
    FillPanoramaForm(form, "512", false, "40000", "0.75");
  });
  Command(40329);
  EXPECT_EQ(shownWidth, "256");
  EXPECT_TRUE(shownTest);
  ASSERT_EQ(services.cameras.size(), 2u);
  EXPECT_FLOAT_EQ(services.cameras[1].zNear, 0);
  // The test box was cleared this time, so this render counts as final, unlike the first.
  EXPECT_TRUE(services.finals[1]);
  EXPECT_NE(RtIniText().find("ambient_ao=0.75\n"), std::string::npos);

  // Three points: nothing at all (no form, no render).
  AddPoint(1, 1, 1);
  // With the point already there these make three, a number the command declines, so the two
  // cameras recorded earlier stay the last.
  AddPoint(2, 2, 2);
  Command(40329);
  EXPECT_EQ(services.cameras.size(), 2u);
}

TEST_F(View3DRender, ThePhotographicRenderNeedsASceneAndAnEndedTracer)
{
  Command(40236); // an empty page: the message, no form
  EXPECT_EQ(services.formsShown, 0);
  EXPECT_EQ(mdlt::MessageBoxLog().size(), 1u);

  const cVector3D corners[2] = {{0, 0, 0}, {1, 1, 1}};
  // With an element on the page the empty-scene check passes, and the next command gets as far as
  // the tracer check.
  view.MainList().Append(cAtomBox::Create(2, corners, 0.0f));
  services.running = true;
  services.keepsRunning = true; // the question's default "No" declines: nothing stopped
  Command(40236);
  EXPECT_EQ(services.stops, 0);
  EXPECT_EQ(services.formsShown, 0);

  // No tracer now, so no question: the form answers and the export follows. Its size must be the
  // window's client area, read from the window rather than taken as 320 by 240.
  services.running = false;
  Command(40236);
  ASSERT_EQ(services.exports.size(), 1u);
  RECT client{};
  GetClientRect(view.hWnd, &client);
  EXPECT_EQ(services.exports[0], (std::vector<int>{2, int(client.right), int(client.bottom)}));
}

// While the tracer of an earlier photographic render still runs, the view menu greys both
// renders that would start another; they come back once it has ended.
TEST_F(View3DRender, TheViewMenuGreysTheTracerRendersWhileTheTracerRuns)
{
  const cVector3D corners[2] = {{0, 0, 0}, {1, 1, 1}};
  view.MainList().Append(cAtomBox::Create(2, corners, 0.0f));
  HMENU menu = CreatePopupMenu();
  for (int id : {40327, 40236, 40280})
    AppendMenu(menu, MF_STRING, uintptr_t(id), "item");
  const auto greyed = [&](int id) { return (GetMenuState(menu, UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0; };
  // The third round greys the same menu again after it was enabled, so the state has to follow the
  // tracer both ways.
  for (const bool running : {true, false, true}) {
    services.running = running;
    EXPECT_EQ(view.MenuInputs3D().outsideRendererRunning, running);
    view.UpdateMenuState(menu, 6);
    EXPECT_EQ(greyed(40327), running) << "running " << running;
    EXPECT_EQ(greyed(40236), running) << "running " << running;
    EXPECT_FALSE(greyed(40280)) << "the architectural render needs no tracer";
  }
  DestroyMenu(menu);
}

} // namespace

// Only the busy flag matters here: the rest answers nothing.
class cBusyFlagScene : public cSceneServices {
public:
  std::unique_ptr<cSceneMacro> NewMacro() override { return nullptr; }
  bool HasPage3D(const std::string &) override { return false; }
  void ForEachSceneElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void ForEachMainElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void DrawElementNumbers(const std::string &) override {}
  bool SharedGlMakeCurrent(int32_t, int32_t) override { return false; }
  bool RenderViewInto(cOglScene2D &, int32_t, int32_t, int32_t) override { return false; }
  // Gives back the old value while setting the new one, which is what lets a caller restore the
  // flag afterwards.
  bool ExchangeRenderBusy(bool b) override { return std::exchange(busy, b); }
  int32_t EditScene(cOglScene2D &, void *) override { return 0; }
  bool busy = false;
};

// The lit render and the panorama raise the busy flag while they run and then put it back as it
// was: a camera path playing lit frames holds it from the first frame to the last.
TEST_F(View3DRender, TheLitRenderAndThePanoramaPutTheBusyFlagBackAsItWas)
{
  cBusyFlagScene scene;
  cSceneServices *previousScene = SetSceneServices(&scene);
  std::vector<bool> busyWhileRendering;
  // Runs in place of the lit render and notes the flag as it stands during the call. It refers to
  // locals of this test, so the earlier render is put back before they go.
  const View3DLitRender previousLit = SetView3DLitRender([&](cView3D &) {
    busyWhileRendering.push_back(scene.busy);
    return true;
  });
  AddPoint(1, 2, 3);
  // Starting from false shows the flag being lowered again; starting from true shows that it is
  // restored and not merely cleared.
  for (const bool before : {false, true}) {
    scene.busy = before;
    ASSERT_TRUE(RunLitRender3D(view));
    EXPECT_EQ(scene.busy, before) << "after the lit render";
    // Set afresh so that the panorama's check doesn't depend on what the lit render left.
    scene.busy = before;
    WhenDialogShows([](HWND form) { FillPanoramaForm(form, "256", true, "50000", "0.5"); });
    Command(40329);
    EXPECT_EQ(scene.busy, before) << "after the panorama";
  }
  // One entry per round, both true: the flag was up during the render whatever it was before. The
  // panorama adds one camera per round, hence two.
  EXPECT_EQ(busyWhileRendering, std::vector<bool>({true, true}));
  EXPECT_EQ(services.cameras.size(), 2u);
  SetView3DLitRender(previousLit);
  SetSceneServices(previousScene);
}

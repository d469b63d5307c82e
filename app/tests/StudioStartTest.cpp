// The studio's start, in this process off screen: files named on the command line are the
// caller's (taken in the folder the studio was started from, not in its program folder), and a
// project that cannot be opened leaves the toolbar and indicators of the empty document.
#include "DialogDriver.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "StudioStart.h"
#include "TestEnvironment.h"
#include "View3DCommandServices.h"
#include "WinApp.h"
#include "cAtomLuaGroup3D.h"
#include "cAtomPolyg3D.h"
#include "cMyToolBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StudioStartTest : public mdlt::testing::QtTestFixture {};

// `modelith doc.320` with a relative name failed: the program folder became the current one
// first, so the name was looked for there. And after the failed open the indicators kept their
// template texts and every toolbar button stayed enabled.
TEST_F(StudioStartTest, RelativeNamesAreTheCallersAndAFailedOpenLeavesTheEmptyDocument)
{
  const fs::path cwd = fs::current_path();
  const fs::path caller = mdlt::testing::MakeTempDir("studio-caller");
  WireStudioServices();
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::MessageBoxDefaultAnswer(request.style);
  });
  struct Seen {
    int pages = -1;
    std::vector<int> enabledPageButtons;
    bool indicatorShown = true;
  } seen;
  fs::current_path(caller);
  int code = -1;
  {
    cWinApp app;
    app.SetCommandLine({"missing.320"});
    // Looked at after the start files, which open once the window is up (queued after this).
    mdlt::win::RunLater([&] {
      mdlt::win::RunLater([&] {
        cMainWin *main = app.Main();
        seen.pages = main->PageCount();
        for (int id : kPageDependentButtons)
          if (HWND button = GetDlgItem(main->Toolbar(), id); button && !(GetWindowLongPtr(button, GWLP_USERDATA) & kButtonDisabled))
            seen.enabledPageButtons.push_back(id);
        seen.indicatorShown = IsWindowVisible(GetDlgItem(main->TabBar(), 1363));
        PostMessage(main->hWnd, WM_CLOSE, 0, 0);
      });
    });
    code = WinMain(app, SW_SHOWNORMAL);
  }
  fs::current_path(cwd);
  EXPECT_EQ(code, 0);
  bool named = false;
  for (const std::string &text : boxes)
    named = named || text.find((caller / "missing.320").string()) != std::string::npos;
  EXPECT_TRUE(named) << "the box names the file in the caller's folder: " << ::testing::PrintToString(boxes);
  EXPECT_EQ(seen.pages, 0);
  EXPECT_TRUE(seen.enabledPageButtons.empty()) << ::testing::PrintToString(seen.enabledPageButtons);
  EXPECT_FALSE(seen.indicatorShown);
}

// "Colorisation Compo" lists the parts inside a selected scripted group, as it does a group's;
// the studio's walk used to stop at the scripted group itself.
TEST_F(StudioStartTest, ColourByNameListsThePartsOfScriptedGroups)
{
  WireStudioServices();
  cView3DCommandServices *services = View3DCommandServices();
  ASSERT_NE(services, nullptr);
  cAtomList page;
  auto *cabinet = new cAtomLuaGroup3D;
  cabinet->SetName("Meuble", false);
  cabinet->selectionNumber = 1;
  auto *door = new cAtomPolyg3D;
  door->SetName("Porte", false);
  ASSERT_TRUE(cabinet->mainList.Append(door));
  ASSERT_TRUE(page.Append(cabinet));
  std::vector<std::string> listed;
  mdlt::testing::WhenDialogShows([&](HWND d) {
    HWND list = GetDlgItem(d, 1449);
    for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
      char text[64] = {};
      SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      listed.push_back(text);
    }
    mdlt::testing::Press(d, IDCANCEL);
  });
  EXPECT_FALSE(services->ColourByName(nullptr, page));
  EXPECT_EQ(listed, (std::vector<std::string>{"Meuble", "Porte"}));
}

} // namespace

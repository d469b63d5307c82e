// The whole start and close of the studio in this process, off screen with EGL: the wiring, the
// application's start-up, the main window through the message loop, the close-down and what it
// leaves in the user's folders (all of them private to the test process).
#include "View2DCreationDialogs.h"
#include "View3DCommandServices.h"
#include "StudioViewServices.h"
#include "View3DInput.h"
#include "cConstruct.h"
#include "CreationForms.h"
#include "DocumentType.h"
#include "MessageLoop.h"
#include "Paths.h"
#include "QtTestFixture.h"
#include "SettingsStore.h"
#include "StudioStart.h"
#include "SurfaceElementServices.h"
#include "TestEnvironment.h"
#include "StudioIcons.h"
#include "SceneLighting.h"
#include "cAtomCsg3D.h"
#include "cVertex.h"
#include "cAtom.h"
#include "cAtomMesh3D.h"
#include "WinApp.h"
#include "WinMenu.h"
#include "cDB.h"
#include "cLua.h"
#include "cRegistry.h"

#include "cGraphPage2D.h"

#include <epoxy/gl.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class StudioSmokeTest : public mdlt::testing::QtTestFixture {};

TEST_F(StudioSmokeTest, StartsWithMenusTabsAndDatabaseThenStoresThePlacement)
{
  const fs::path root = mdlt::testing::TestRoot();
  const fs::path cwd = fs::current_path();
  WireStudioServices();
  // The scenery, light, multi-face, free and boolean mesh kinds, and the lighting the pages reach
  // them through.
  for (int32_t kind : {ATOM_GROUND3D, ATOM_SPOT3D, ATOM_SKY3D, ATOM_MULTI3D, ATOM_MESH3D, ATOM_BOOL3D}) {
    std::unique_ptr<cAtom> element(CreateAtom(kind));
    EXPECT_TRUE(element && element->TypeId() == kind) << kind;
  }
  // The creation factory's boolean primitives come from the solids folder's builders.
  {
    ASSERT_TRUE(PendingKinds().boolPrimitive && PendingKinds().boolSphere && PendingKinds().pyramidMesh);
    EXPECT_TRUE(PendingKinds().light) << "new lights come from the light dialog";
    std::unique_ptr<cAtom> cylinder(PendingKinds().boolPrimitive(2));
    ASSERT_TRUE(cylinder);
    EXPECT_EQ(cylinder->TypeId(), ATOM_BOOL3D);
    EXPECT_EQ(static_cast<cAtomMesh3D *>(cylinder.get())->vertices.size(), 64u);
  }
  // Grids and posters: the factory's kinds, their records and their dialogs.
  {
    for (int32_t kind : {ATOM_GRID3D, ATOM_POSTER3D}) {
      std::unique_ptr<cAtom> element(CreateAtom(kind));
      EXPECT_TRUE(element && element->TypeId() == kind) << kind;
    }
    ASSERT_TRUE(PendingKinds().gridRows && PendingKinds().gridSweep && PendingKinds().poster);
    const cVertex3D rows[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0x4000, 0}, {1, 1, 0, 0, 0}};
    std::unique_ptr<cAtom> grid(PendingKinds().gridRows(4, rows));
    EXPECT_TRUE(grid && grid->TypeId() == ATOM_GRID3D && grid->VertexCount() == 4);
    const cVertex3D swept[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0x4000, 0}, {0, 0, 5, 0, 0}};
    grid.reset(PendingKinds().gridSweep(4, swept));
    EXPECT_TRUE(grid && grid->TypeId() == ATOM_GRID3D && grid->VertexCount() == 4);
    std::unique_ptr<cAtom> poster(PendingKinds().poster(cVertex3D{}, 170));
    EXPECT_TRUE(poster && poster->TypeId() == ATOM_POSTER3D);
    EXPECT_NE(SurfaceDialogs(), nullptr);
  }
  EXPECT_NE(SceneLighting(), nullptr);
  // The vector scene of the 2D factory and the hidden-line drawing come from the renderers: with
  // no 3D page open, neither makes anything.
  {
    ASSERT_TRUE(PendingKinds().scene2D);
    const cVertex2D at[2] = {{10, 20, 0, 0}, {10, 20, 0, 0}};
    EXPECT_EQ(PendingKinds().scene2D(at), nullptr);
    ASSERT_NE(View2DCreationDialogs(), nullptr);
    EXPECT_EQ(View2DCreationDialogs()->RenderSelectionLines(nullptr), nullptr);
  }
  // Cut elements subtract through the solid kernel the wiring installs: a box of two points minus
  // a slab through it leaves two boxes, with vertices on the slab's faces and none between them.
  {
    const cVertex3D corners[] = {{0, 0, 0, 0, 0}, {10, 10, 10, 0, 0}}, slab[] = {{-1, 4, -1, 0, 0}, {11, 8, 11, 0, 0}};
    std::unique_ptr<cAtomCsg3D> cut(cAtomCsg3D::Create(0, 2, corners, nullptr));
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(cut->AddShape(2, slab, true, nullptr));
    ASSERT_TRUE(cut->Rebuild());
    bool between = false, atFour = false, atEight = false;
    for (const cIndexVertex3D &v : cut->vertices) {
      between = between || (v.y > 4.01f && v.y < 7.99f);
      atFour = atFour || std::fabs(v.y - 4) < 1e-3f;
      atEight = atEight || std::fabs(v.y - 8) < 1e-3f;
    }
    EXPECT_FALSE(between);
    EXPECT_TRUE(atFour && atEight);
  }
  // The 3D views' commands reach the page-link dialog.
  EXPECT_NE(View3DCommandServices(), nullptr);
  // The View object of scripts reaches the studio's own 2D and 3D views.
  {
    cScriptViewServices *viewServices = SetScriptViewServices(nullptr);
    EXPECT_NE(dynamic_cast<cStudioViewServices *>(viewServices), nullptr);
    SetScriptViewServices(viewServices);
  }
  // The 3D views orient their reference frame through the dialogs' axis orientation: two points
  // give the x axis without a question.
  {
    ASSERT_NE(View3DServices(), nullptr);
    cConstruct3D points;
    cVector3D a{0, 0, 0}, b{0, 0, 5};
    points.AddPoint(0, a, false, false);
    points.AddPoint(0, b, false, false);
    EXPECT_TRUE(View3DServices()->OrientAxes(points, nullptr));
    EXPECT_TRUE(points.frameSet);
  }
  // Scripts reach element classes through the host the wiring installs (a group's own methods).
  {
    cLua lua;
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    EXPECT_TRUE(lua.DoString("local g = Atom('GROUP', Atom('BOX3D')) assert(g:listSize() == 1) g:destroy()"))
        << LuaLastError();
  }
  struct Seen {
    int popups = -1;
    std::vector<std::string> tabs;
    int activeKind = 0;
    bool database = false;
    std::string title;
    bool accelerators = false;
    std::vector<int> buttons;
    bool acceleratorsWhileActive = false, noAcceleratorsWhileInactive = false;
    bool sharedGl = false;
    int viewport[4] = {};
    bool fontAtlas = false;
    std::string menuTitle;
    bool page2D = false;
    int toolsHeldAfterPaint = -1;
  } seen;
  // A first start's registration: the desktop's tools are held until the first paint.
  {
    const cDocumentTypeFiles files = DocumentTypeFiles(UserDesktopDataHome());
    std::error_code ec;
    fs::remove(files.mimePackage, ec);
    fs::remove(files.desktopEntry, ec);
  }
  int code = -1;
  {
    cWinApp app;
    mdlt::win::RunLater([&] {
      cMainWin *main = app.Main();
      // The paint released them: none is held still once the registration is done.
      WaitForDocumentTypeRegistration();
      seen.toolsHeldAfterPaint = ReleaseDesktopTools();
      seen.popups = GetMenuItemCount(GetMenu(main->hWnd));
      for (int i = 0; i < main->PageCount(); ++i)
        seen.tabs.push_back(main->PageName(i));
      seen.activeKind = main->GetActivePage() ? main->GetActivePage()->GetKind() : 0;
      auto *page2D = main->PageCount() > 1 ? dynamic_cast<cGraphPage2D *>(main->PageAt(1)) : nullptr;
      seen.page2D = page2D && page2D->hWnd && page2D->glContext;
      seen.database = DatabaseConnection() != nullptr;
      seen.title = GetWindowTextString(main->hWnd);
      seen.accelerators = app.Accelerators() != nullptr;
      for (const ToolbarButtonEntry *e = MainToolbarButtons; e->id; ++e)
        if (e->image && GetDlgItem(main->Toolbar(), e->id))
          seen.buttons.push_back(e->id);
      // Accelerators only while the main window is active.
      SendMessage(main->hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
      seen.noAcceleratorsWhileInactive = mdlt::win::MessageLoopState().accelerators == nullptr;
      SendMessage(main->hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
      seen.acceleratorsWhileActive = mdlt::win::MessageLoopState().accelerators == app.Accelerators();
      // The shared context with a framebuffer of the asked size.
      seen.sharedGl = main->SharedGlMakeCurrent(64, 32);
      if (seen.sharedGl) {
        glGetIntegerv(GL_VIEWPORT, seen.viewport);
        // The built-in text font's texture lives in the shared context.
        seen.fontAtlas = main->FontAtlasTexture() != 0 && glIsTexture(main->FontAtlasTexture());
      }
      char title[32] = {};
      GetMenuString(GetMenu(main->hWnd), 0, title, sizeof title, MF_BYPOSITION);
      seen.menuTitle = title;
      PostMessage(main->hWnd, WM_CLOSE, 0, 0);
    });
    code = WinMain(app, SW_SHOWNORMAL);
  }
  fs::current_path(cwd);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.toolsHeldAfterPaint, 0) << "the main window's first paint did not release the desktop's tools";
  EXPECT_EQ(seen.popups, 9);
  EXPECT_EQ(seen.tabs, (std::vector<std::string>{"Page3D", "Page2D"}));
  EXPECT_EQ(seen.activeKind, 3);
  EXPECT_TRUE(seen.page2D) << "the 2D page is a real one, with its window and context";
  EXPECT_TRUE(seen.database);
  EXPECT_EQ(seen.title, "Modelith-3D - [noname]");
  EXPECT_TRUE(seen.accelerators);
  EXPECT_TRUE(seen.acceleratorsWhileActive);
  EXPECT_TRUE(seen.noAcceleratorsWhileInactive);
  EXPECT_TRUE(seen.sharedGl);
  EXPECT_EQ(seen.viewport[2], 64);
  EXPECT_EQ(seen.viewport[3], 32);
  EXPECT_TRUE(seen.fontAtlas);
  EXPECT_EQ(seen.menuTitle, "&FICHIER") << "the bar's titles in upper case by default";
  // Every button of the main table, from New to Introduction.
  ASSERT_FALSE(seen.buttons.empty());
  EXPECT_EQ(seen.buttons.front(), 40001);
  EXPECT_EQ(seen.buttons.back(), 40147);
  EXPECT_EQ(seen.buttons.size(), 30u);

  // The close-down wrote the placement and the relative-coordinates flag into the user's store.
  EXPECT_EQ(RegValueSize("WINRECT"), 16);
  EXPECT_EQ(RegValueSize("WINZOOMED"), 1);
  EXPECT_EQ(RegValueSize("SHOW_RELCOORD"), 1);
  const fs::path settings = mdlt::DefaultSettingsStore().File();
  EXPECT_EQ(settings.string().rfind(root.string(), 0), 0u) << settings;
  // The project type is registered in the private data folder.
  const cDocumentTypeFiles files = DocumentTypeFiles(UserDesktopDataHome());
  EXPECT_EQ(files.desktopEntry.string().rfind(root.string(), 0), 0u) << files.desktopEntry;
  EXPECT_TRUE(fs::exists(files.desktopEntry));
  EXPECT_TRUE(fs::exists(files.mimePackage));
  // The desktop's tools of the start were waited for at shut-down: the user's MIME database is
  // rebuilt and nothing is left to write into the folders later.
  EXPECT_TRUE(fs::is_regular_file(UserDesktopDataHome() / "mime" / "mime.cache"));
  EXPECT_EQ(FinishDesktopTools(0), 0);
}

} // namespace

// "Rendu Filaire Sélection 3D" driven through its controls over a main window of 3D pages: its
// refusals, the selection text and the options' states, a run to its result, and Cancel while
// the worker runs.
#include "SceneRenderDialogs.h"

#include "../../pages/tests/PageMainWindowDouble.h"
#include "DialogDriver.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "HiddenLines.h"
#include "QtTestFixture.h"
#include "cAtomBox.h"
#include "cAtomLine2D.h"
#include "cAtomList.h"
#include "cView3D.h"

#include "MessageBox.h"
#include "WinQt.h"
#include "WinWindow.h"
#include "cPageWin.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Enabled;
using mdlt::testing::Text;

class SceneRenderDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    RegisterOglDrawModes();
    RegisterElements3D();
    RenderLinesChoices() = {};
    HlrRun.deviceConfig = nullptr;
  }
  cView3D *AddPage(const std::string &name)
  {
    auto page = std::make_unique<cView3D>();
    cView3D *raw = page.get();
    main.AppendTab(std::move(page), name);
    return raw;
  }
  static cAtomBox *Box(cView3D &page, float size, float x, bool selected)
  {
    auto *box = new cAtomBox;
    Matrix3DScale(box->m_matrix, size, size, size);
    box->m_matrix(3, 0) = x;
    page.MainList().Append(box);
    box->Select(selected);
    return box;
  }
  cPageMainWindowDouble main;
};

TEST_F(SceneRenderDialogs, WithoutA3DPageOrASelectionTheDialogSaysSo)
{
  struct Case {
    bool page, selected;
    const char *message;
  };
  for (const Case &c : {Case{false, false, "Pas de scène 3D à traiter"}, Case{true, false, "Please select some 3D object"}}) {
    if (c.page && main.PageCount() == 0)
      Box(*AddPage("Scène"), 1, 0, c.selected);
    mdlt::ClearMessageBoxLog();
    EXPECT_EQ(RunRenderLinesDialog(main.MainWindow()), nullptr);
    ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u) << c.message;
    EXPECT_EQ(mdlt::MessageBoxLog()[0].request.text, c.message);
  }
}

// One named element shows its name and leaves the separate box off; a run from the front gives
// its rectangle, centred on the selection.
TEST_F(SceneRenderDialogs, ARunFromTheFrontGivesTheSelectionsOutlineAboutItsCentre)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 4, 10, true)->SetName("caisse", false);
  Box(*page, 1, 50, false);
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(Text(d, 1060), "caisse");
    EXPECT_FALSE(Enabled(d, 1044)) << "one element: nothing to separate";
    EXPECT_FALSE(Enabled(d, 1042)) << "no two construction points: no section";
    EXPECT_EQ(SendDlgItemMessage(d, 1016, CB_GETCURSEL, 0, 0), 1);
    char entry[64] = {};
    SendDlgItemMessage(d, 1016, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "Face Avant");
    SendDlgItemMessage(d, 1016, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "Dessus");
    Press(d, IDOK);
  });
  std::unique_ptr<cAtom> result(RunRenderLinesDialog(main.MainWindow()));
  auto *line = dynamic_cast<cAtomLine2D *>(result.get());
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->Name(), "CAISSE");
  for (const cVertex2D &v : line->vertices) {
    EXPECT_LE(std::fabs(v.x), 2.001f);
    EXPECT_LE(std::fabs(v.y), 2.001f);
    EXPECT_TRUE(std::fabs(std::fabs(v.x) - 2) < 1e-3 || std::fabs(std::fabs(v.y) - 2) < 1e-3) << v.x << ", " << v.y;
  }
}

// The section box with two construction points: the plane through the first, normal to the way
// to the second, keeps the box's half beyond it, and the box's cut is drawn: from the front, the
// cut across its faces at x = 12.
TEST_F(SceneRenderDialogs, ASectionThroughABoxDrawsItsCut)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 4, 10, true);
  for (cVector3D p : {cVector3D{12, 2, 2}, cVector3D{20, 2, 2}})
    page->points.AddPoint(0, p, false, false);
  WhenDialogShows([&](HWND d) {
    EXPECT_TRUE(Enabled(d, 1042)) << "two construction points: a section";
    CheckDlgButton(d, 1042, BST_CHECKED);
    Press(d, IDOK);
  });
  std::unique_ptr<cAtom> result(RunRenderLinesDialog(main.MainWindow()));
  auto *line = dynamic_cast<cAtomLine2D *>(result.get());
  ASSERT_NE(line, nullptr);
  // The front view of the kept half: 2 wide, 4 high, centred on the selection's centre (x = 12
  // there): its left side is the cut.
  float low = 1e9f, high = -1e9f, top = -1e9f, bottom = 1e9f;
  for (const cVertex2D &v : line->vertices) {
    low = std::min(low, v.x);
    high = std::max(high, v.x);
    top = std::max(top, v.y);
    bottom = std::min(bottom, v.y);
  }
  EXPECT_NEAR(high - low, 2, 1e-3);
  EXPECT_NEAR(top - bottom, 4, 1e-3);
  // The strokes along the left side (pen up before flagged points) cover its height.
  float drawn = 0;
  for (size_t i = 1; i < line->vertices.size(); ++i) {
    const cVertex2D &a = line->vertices[i - 1], &b = line->vertices[i];
    if (!(b.flags & 0x8000) && std::fabs(a.x - low) < 1e-3 && std::fabs(b.x - low) < 1e-3)
      drawn += std::fabs(b.y - a.y);
  }
  EXPECT_GE(drawn, 4 - 1e-3) << "the cut's side of the kept half";
}

// Two selected elements with the separate box: a group of two; from above each polyline takes
// its element's rotation.
TEST_F(SceneRenderDialogs, SeparateElementsFromAboveGiveAGroupCarryingTheirRotations)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 2, 0, true)->roty = 0.5;
  Box(*page, 2, 10, true)->roty = 0.5;
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(Text(d, 1060), "<selection>");
    EXPECT_TRUE(Enabled(d, 1044));
    CheckDlgButton(d, 1044, BST_CHECKED);
    SendDlgItemMessage(d, 1016, CB_SETCURSEL, 3, 0);
    Press(d, IDOK);
  });
  std::unique_ptr<cAtom> result(RunRenderLinesDialog(main.MainWindow()));
  auto *group = dynamic_cast<cAtomList *>(result.get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 2);
  for (cAtom *e = group->First(); e; e = e->next)
    EXPECT_DOUBLE_EQ(e->roty, 0.5);
  EXPECT_EQ(RenderLinesChoices().orientation, 3) << "kept for the next run";
  EXPECT_TRUE(RenderLinesChoices().separate);
}

// Cancel while the worker runs raises the flag; the worker's notice ends the dialog empty.
TEST_F(SceneRenderDialogs, CancelWhileTheWorkerRunsEndsWithNothing)
{
  cView3D *page = AddPage("Scène");
  for (int k = 0; k < 400; ++k)
    Box(*page, 1, float(k) * 1.5f, true);
  WhenDialogShows([&](HWND d) {
    Press(d, IDOK);
    EXPECT_FALSE(Enabled(d, IDOK)) << "only Cancel while working";
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunRenderLinesDialog(main.MainWindow()), nullptr);
  EXPECT_TRUE(HlrRun.cancel);
}

TEST(HiddenLineJobMatrix, CavalierShearFollowsTheOrientation)
{
  cView3D page;
  auto *box = new cAtomBox;
  page.MainList().Append(box); // unit box: centre (0.5, 0.5, 0.5)
  box->Select(true);
  struct Case {
    int orientation, cavalier;
    cVector3D in, out;
  };
  const Case cases[] = {
      {1, 0, {1, 0.5f, 0.5f}, {0.5f, 0, 0}},
      {3, 0, {0.5f, 1, 0.5f}, {0, 0, 0.5f}},   // from above: up comes towards the viewer
      {1, 1, {0.5f, 0.5f, 1}, {-0.1f, -0.1f, 0.5f}},
      {1, 2, {0.5f, 0.5f, 1}, {0.1f, -0.1f, 0.5f}},
      {7, 0, {1, 0.5f, 0.5f}, {0.5f, 0, 0}}, // entries after the sixth: as the front view
  };
  for (const Case &c : cases) {
    const cMatrix3D m = HiddenLineJobMatrix(page, box, c.orientation, c.cavalier);
    cVector3D p = c.in;
    Matrix3DTransformPoint(m, p);
    EXPECT_NEAR(p.x, c.out.x, 1e-5) << c.orientation << " " << c.cavalier;
    EXPECT_NEAR(p.y, c.out.y, 1e-5) << c.orientation << " " << c.cavalier;
    EXPECT_NEAR(p.z, c.out.z, 1e-5) << c.orientation << " " << c.cavalier;
  }
}

} // namespace

// ---- "Rendu Vectoriel" ---------------------------------------------------------------------------

#include "GlTestFixture.h"
#include "cOglScene2D.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

namespace {

TEST_F(SceneRenderDialogs, AVectorSceneNeedsA3DPage)
{
  const float at[2] = {0, 0};
  EXPECT_EQ(CreateSceneElement2D(nullptr, at), nullptr);
}

// A new scene: the first 3D page, its camera, the stored render type; linked by default; placed
// at the position; the choices stored. Unlinked, it keeps copies of the page's elements, and its
// edit shows the link box off.
TEST_F(SceneRenderDialogs, NewVectorScenesLinkedOrWithTheirOwnCopy)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 4, 0, false);
  Box(*page, 2, 10, false);
  page->camera.kind = kViewTop;
  page->camera.distance = 77;
  RegWriteInt("2D_RendType", 0);
  RegDeleteValue("2D_LinkScene");
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 1068, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(d, 1016, CB_GETCURSEL, 0, 0), kViewTop) << "the page camera's projection";
    EXPECT_EQ(SendDlgItemMessage(d, 1067, CB_GETCURSEL, 0, 0), 0) << "2D_RendType";
    EXPECT_EQ(IsDlgButtonChecked(d, 1074), BST_CHECKED) << "linked when 2D_LinkScene is absent";
    EXPECT_EQ(IsDlgButtonChecked(d, 1073), BST_CHECKED);
    EXPECT_FALSE(Enabled(d, 1075)) << "FAX mode follows the hidden lines box";
    Press(d, IDOK);
  });
  const float at[2] = {100, 50};
  std::unique_ptr<cAtom> linked(CreateSceneElement2D(nullptr, at));
  auto *scene = dynamic_cast<cOglScene2D *>(linked.get());
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->SceneName(), "Scène");
  EXPECT_EQ(scene->camera.kind, kViewTop);
  EXPECT_FLOAT_EQ(scene->camera.distance, 77) << "the page's camera, not the preview window's first one";
  EXPECT_EQ(scene->renderStyle, 0);
  EXPECT_EQ(scene->Scene(), nullptr);
  EXPECT_DOUBLE_EQ(scene->placement.tx, 100);
  EXPECT_DOUBLE_EQ(scene->placement.ty, 50);
  bool link = false;
  EXPECT_TRUE(RegReadBool("2D_LinkScene", link));
  EXPECT_TRUE(link);

  WhenDialogShows([&](HWND d) {
    CheckDlgButton(d, 1074, BST_UNCHECKED);
    SendDlgItemMessage(d, 1067, CB_SETCURSEL, 1, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1067, CBN_SELCHANGE), LPARAM(GetDlgItem(d, 1067)));
    Press(d, IDOK);
  });
  std::unique_ptr<cAtom> own(CreateSceneElement2D(nullptr, at));
  auto *copy = dynamic_cast<cOglScene2D *>(own.get());
  ASSERT_NE(copy, nullptr);
  auto *elements = dynamic_cast<cAtomList *>(copy->Scene());
  ASSERT_NE(elements, nullptr);
  EXPECT_EQ(elements->Count(), 2) << "copies of the page's elements";
  EXPECT_NE(elements->First(), page->MainList().First());
  EXPECT_EQ(page->MainList().Count(), 2) << "the page keeps its own";
  EXPECT_EQ(copy->renderStyle, 1);
  EXPECT_TRUE(RegReadBool("2D_LinkScene", link));
  EXPECT_FALSE(link);

  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 1074), BST_UNCHECKED) << "an own copy shows the box off";
    EXPECT_FALSE(Enabled(d, 1073)) << "scaling is for new elements";
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunRenderVectDialog(*copy, nullptr, false), 0);
  EXPECT_EQ(copy->Scene(), elements) << "Cancel changes nothing";
}

// A page named with accented letters, longer in bytes than the 31 a name was cut to: the scene
// keeps the whole name and so finds its page.
TEST_F(SceneRenderDialogs, AScenesPageNameIsCutByCharacters)
{
  const std::string name = "\xc3\x89l\xc3\xa9vation fa\xc3\xa7" "ade c\xc3\xb4t\xc3\xa9 jardin"; // 28 characters, 33 bytes
  cView3D *page = AddPage(name);
  Box(*page, 4, 0, false);
  WhenDialogShows([&](HWND d) { Press(d, IDOK); });
  const float at[2] = {0, 0};
  std::unique_ptr<cAtom> made(CreateSceneElement2D(nullptr, at));
  auto *scene = dynamic_cast<cOglScene2D *>(made.get());
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->SceneName(), name);
}

// The page window of the vector-scene dialog's preview.
HWND PreviewOf(HWND dialog)
{
  for (HWND child : GetChildWindows(dialog, true))
    if (GetClassNameString(child) == kPageWindowClass)
      return child;
  return nullptr;
}

QPoint ScreenPoint(HWND window, int x, int y)
{
  POINT p{x, y};
  ClientToScreen(window, &p);
  return QPoint(p.x, p.y);
}

// A new element's preview has a sizing border: dragging its lower right corner with the left
// button makes the preview, and so the element's picture, larger by the drag; an existing
// element's preview has a thin border that does not size.
TEST_F(SceneRenderDialogs, ANewScenesPreviewIsSizedByItsBorderAnExistingOnesIsNot)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 4, 0, false);
  auto drag = [](HWND border, QPoint from, QPoint to) {
    QWidget *widget = WidgetOfWindow(border);
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint screen) {
      POINT local{screen.x(), screen.y()};
      ScreenToClient(border, &local);
      QMouseEvent e(type, QPointF(local.x, local.y), QPointF(screen), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(widget, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
  };
  // The preview's page window, its border and their client rectangles.
  struct cShown {
    HWND preview = nullptr, border = nullptr;
    RECT outside{0, 0, 0, 0}, inside{0, 0, 0, 0};
  };
  auto shown = [](HWND d) {
    cShown s;
    s.preview = PreviewOf(d);
    s.border = s.preview ? GetParent(s.preview) : nullptr;
    GetClientRect(s.border, &s.outside);
    GetClientRect(s.preview, &s.inside);
    return s;
  };
  RECT grown{0, 0, 0, 0};
  WhenDialogShows([&](HWND d) {
    const auto [preview, border, outside, inside] = shown(d);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(inside.right, outside.right - 8) << "a sizing border of 4 pixels";
    EXPECT_EQ(inside.bottom, outside.bottom - 8);
    drag(border, ScreenPoint(border, outside.right - 2, outside.bottom - 2),
         ScreenPoint(border, outside.right + 18, outside.bottom + 8));
    GetClientRect(preview, &grown);
    EXPECT_EQ(grown.right, inside.right + 20);
    EXPECT_EQ(grown.bottom, inside.bottom + 10);
    drag(border, ScreenPoint(border, outside.right / 2, outside.bottom / 2),
         ScreenPoint(border, outside.right / 2 + 30, outside.bottom / 2)); // inside: no sizing there
    RECT again{};
    GetClientRect(preview, &again);
    EXPECT_EQ(again.right, grown.right);
    // However far the drag goes, the preview stays inside its dialog.
    RECT sized{};
    GetClientRect(border, &sized);
    drag(border, ScreenPoint(border, sized.right - 2, sized.bottom - 2),
         ScreenPoint(border, sized.right + 5000, sized.bottom + 5000));
    GetClientRect(border, &sized);
    POINT corner{sized.right, sized.bottom};
    ClientToScreen(border, &corner);
    ScreenToClient(d, &corner);
    RECT dialog{};
    GetClientRect(d, &dialog);
    EXPECT_LE(corner.x, dialog.right);
    EXPECT_LE(corner.y, dialog.bottom);
    EXPECT_GT(sized.right, outside.right + 20) << "the drag still sized it";
    GetClientRect(preview, &grown);
    Press(d, IDOK);
  });
  const float at[2] = {0, 0};
  std::unique_ptr<cAtom> made(CreateSceneElement2D(nullptr, at));
  auto *scene = dynamic_cast<cOglScene2D *>(made.get());
  ASSERT_NE(scene, nullptr);
  EXPECT_FLOAT_EQ(scene->size[0], float(grown.right)) << "the picture takes the sized preview";
  EXPECT_FLOAT_EQ(scene->size[1], float(grown.bottom));

  WhenDialogShows([&](HWND d) {
    const auto [preview, border, outside, inside] = shown(d);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(inside.right, outside.right - 2) << "a thin border";
    drag(border, ScreenPoint(border, outside.right - 1, outside.bottom - 1),
         ScreenPoint(border, outside.right + 19, outside.bottom + 9));
    RECT after{};
    GetClientRect(preview, &after);
    EXPECT_EQ(after.right, inside.right) << "a thin border does not size";
    EXPECT_EQ(after.bottom, inside.bottom);
    Press(d, IDOK);
  });
  const float size[2] = {scene->size[0], scene->size[1]};
  EXPECT_EQ(RunRenderVectDialog(*scene, nullptr, false), 1);
  EXPECT_FLOAT_EQ(scene->size[0], size[0]) << "an existing element keeps its size";
  EXPECT_FLOAT_EQ(scene->size[1], size[1]);
}

// The 3x3 turn that takes `before` to `after`, applied on the left (after = turn x before) or on
// the right (after = before x turn); both are rotations, so an inverse is a transpose.
cMatrix3D TurnBetween(const cMatrix3D &before, const cMatrix3D &after, bool left)
{
  cMatrix3D turn;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k)
        sum += left ? after(i, k) * before(j, k) : before(k, i) * after(k, j);
      turn(i, j) = sum;
    }
  return turn;
}

// The preview turns as a 3D view does, through real key and mouse events: a click gives it the
// keyboard (the status line says so), Alt + keypad 6 turns the camera 10 degrees about the
// vertical, Alt + keypad 8 tilts it 10 degrees about its horizontal, a sideways middle drag
// turns it about the vertical again; the new element takes the camera as turned.
TEST_F(SceneRenderDialogs, TheVectorScenePreviewTurnsWithTheKeypadAndTheMiddleDrag)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 4, 0, false);
  page->camera.kind = kViewObliqueLeft;
  cMatrix3D shown;
  WhenDialogShows([&](HWND d) {
    const HWND preview = PreviewOf(d);
    ASSERT_NE(preview, nullptr);
    auto *view = dynamic_cast<cGraphPage3D *>(WinMapFind(preview));
    ASSERT_NE(view, nullptr);
    view->clock = [t = uint32_t(0)]() mutable { return t += 1000; }; // every press is long past
    QWidget *widget = WidgetOfWindow(preview);
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
      QMouseEvent e(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(widget, &e);
    };
    auto altKeypad = [&](Qt::Key key, const char *text) {
      SetKeyDown(VK_MENU, true);
      QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier | Qt::KeypadModifier, QString::fromUtf8(text));
      QCoreApplication::sendEvent(widget, &press);
      SetKeyDown(VK_MENU, false);
    };
    const double tenDegrees = 10 * std::numbers::pi / 180;

    EXPECT_EQ(Text(d, 1031), "Cliquer fenêtre pour ajuster vision au clavier.");
    SetActiveWindow(d);
    QCoreApplication::processEvents();
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {20, 20});
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {20, 20});
    QCoreApplication::processEvents();
    EXPECT_EQ(GetFocus(), preview);
    EXPECT_EQ(Text(d, 1031), "Clavier numérique -> REGLER vision.");

    cMatrix3D before = view->camera.rotation;
    altKeypad(Qt::Key_6, "6");
    cMatrix3D turn = TurnBetween(before, view->camera.rotation, true);
    EXPECT_NEAR(turn(1, 1), 1, 1e-5) << "about the vertical";
    EXPECT_NEAR(turn(0, 0), std::cos(tenDegrees), 1e-5);
    EXPECT_NEAR(std::fabs(turn(0, 2)), std::sin(tenDegrees), 1e-5);

    before = view->camera.rotation;
    altKeypad(Qt::Key_8, "8");
    turn = TurnBetween(before, view->camera.rotation, false);
    EXPECT_NEAR(turn(0, 0), 1, 1e-5) << "about the camera's horizontal";
    EXPECT_NEAR(turn(1, 1), std::cos(tenDegrees), 1e-5);
    EXPECT_NEAR(std::fabs(turn(1, 2)), std::sin(tenDegrees), 1e-5);

    before = view->camera.rotation;
    mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {50, 40});
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, {90, 40});
    mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, {90, 40});
    turn = TurnBetween(before, view->camera.rotation, true);
    EXPECT_NEAR(turn(1, 1), 1, 1e-5) << "a sideways drag turns about the vertical";
    EXPECT_LT(turn(0, 0), 1 - 1e-4) << "and turns";
    shown = view->camera.rotation;
    SetFocus(GetDlgItem(d, 1068));
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(d, 1031), "Cliquer fenêtre pour ajuster vision au clavier.") << "the keyboard left the preview";
    Press(d, IDOK);
  });
  const float at[2] = {0, 0};
  std::unique_ptr<cAtom> made(CreateSceneElement2D(nullptr, at));
  auto *scene = dynamic_cast<cOglScene2D *>(made.get());
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 16; ++i)
    EXPECT_DOUBLE_EQ(scene->camera.rotation.m[i], shown.m[i]) << "the turned camera, entry " << i;
}

class ProjectedUnitGl : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions o;
    o.width = 200;
    o.height = 100;
    return o;
  }
};

// Through a front camera the unit square covers ProjectedUnit() squared pixels.
TEST_F(ProjectedUnitGl, IsThePixelsOfOneUnit)
{
  for (float zoom : {2.0f, 0.5f}) {
    cVIEW_PARAM3D camera;
    camera.kind = kViewFront;
    camera.zoom = zoom;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    glViewport(0, 0, 200, 100);
    const float aspect[2] = {200, 100};
    camera.ApplyAspect(aspect);
    const double h = ProjectedUnit();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex3d(0, 0, 0);
    glVertex3d(1, 0, 0);
    glVertex3d(1, 1, 0);
    glVertex3d(0, 1, 0);
    glEnd();
    glFinish();
    Capture();
    int lit = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        lit += Pixel(x, y)[0] > 128;
    EXPECT_GT(h, 2.0) << zoom;
    EXPECT_NEAR(lit, h * h, 0.1 * h * h + 2 * h) << zoom;
  }
}

} // namespace

// ---- a recorded picture saved and reopened ------------------------------------------------------

#include "../../OGL/tests/StreamSceneMacro.h"
#include "cGlMacro.h"
#include "cGlTrapCall.h"
#include "cMemArc.h"

namespace {

class RecordedSceneGl : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions o;
    o.width = 200;
    o.height = 160;
    return o;
  }
  // The element drawn over a white window of its size; the pixels read back.
  std::vector<uint8_t> Draw(cOglScene2D &scene)
  {
    glViewport(0, 0, 200, 160);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 200, 0, 160, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene.Draw(0);
    glFinish();
    Capture();
    return pixels;
  }
};

// A picture recorded from a box (the primitive capture) is stored with the element and, read
// again into the drawing layer's macro, draws the same pixels.
TEST_F(RecordedSceneGl, AReopenedPictureDrawsTheSamePixels)
{
  static cMacroOnlyServices<cGlMacro> services;
  cSceneServices *previous = SetSceneServices(&services);
  RegisterOglDrawModes();
  RegisterElements3D();
  RegisterOglScene2D();
  cAtomBox box;
  Matrix3DScale(box.m_matrix, 120, 90, 60);
  box.m_matrix(3, 0) = 30;
  box.m_matrix(3, 1) = 20;
  box.m_matrix(3, 2) = -70; // the picture's clip keeps z <= 0
  ASSERT_TRUE(SetDrawMode(12, 0));
  CurrentTrap->LoadIdentity();
  box.Draw(0);
  std::unique_ptr<cGlMacro> macro(CurrentTrap->TakeMacro());
  ASSERT_TRUE(macro);
  ASSERT_GT(macro->VertexCount(), 8);
  SetDrawMode(0);

  cOglScene2D scene;
  scene.size[0] = 200;
  scene.size[1] = 160;
  scene.SetMacro(std::move(macro));
  const std::vector<uint8_t> before = Draw(scene);
  int inked = 0;
  for (size_t i = 0; i < before.size(); i += 4)
    inked += before[i] < 128;
  EXPECT_GT(inked, 200) << "the picture's edges are drawn";

  cMemArc arc;
  ASSERT_TRUE(scene.Save(arc));
  cMemArc again(arc.Data(), uint32_t(arc.Size()));
  int32_t type = 0;
  ASSERT_TRUE(again.ReadValue(type));
  cOglScene2D reopened;
  ASSERT_TRUE(reopened.Load(again));
  ASSERT_NE(dynamic_cast<cGlMacro *>(reopened.Macro()), nullptr);
  EXPECT_EQ(Draw(reopened), before);
  SetSceneServices(previous);
}

} // namespace

// The 3D view's command table in a real view window: every id of the table is answered, others
// reach the graphic page; the plan view, projections and render styles; the selection commands;
// creation through the factory; the edit of the selected element; the menu state gathered from
// the view.
#include "AtlasFont.h"
#include "ClipboardDouble.h"
#include "GraphPageDialogs.h"
#include "View3DCommandServices.h"
#include "View3DElementMaker.h"
#include "ViewPointDialogs.h"
#include "cView3D.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "PageMainWindowDouble.h"
#include "PageScriptHooks.h"
#include "ProgramFolder.h"
#include "ResIni.h"
#include "TestEnvironment.h"
#include "ProgramSettings.h"
#include "StudioIcons.h"
#include "cMyToolBar.h"
#include "QtTestFixture.h"
#include "TestAtoms.h"
#include "WinMenu.h"
#include "WinWindow.h"
#include "GlBackend.h"
#include "GlProjection.h"
#include "RotationSolidSeam.h"
#include "cAtomBox.h"
#include "cAtomCsg3D.h"
#include "cAtomPrism3D.h"
#include "cAtomList.h"
#include "cAtomLine3D.h"
#include "cAtomPolyg3D.h"
#include "cGlTrapCall.h"
#include "cAtomSurfBezier3D.h"
#include "cMemArc.h"
#include "MessageBox.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace mdlt::win;

namespace {

// A point element of its own type that answers the edit dialog as told and counts refreshes.
class cEditablePoint : public cPointAtom {
public:
  explicit cEditablePoint(int32_t type, double x = 0) : cPointAtom(x, 0, 0), type(type) {}
  int32_t TypeId() const override { return type; }
  bool CanModify(int32_t, intptr_t) override { return modifiable; }
  int32_t Edit(void *, void *) override
  {
    editingSeen = cView3D::EditInProgress;
    ++edits;
    return answer;
  }
  void AfterTransform() override { ++afterTransforms; }
  cAtom *Clone() const override { return new cEditablePoint(type, x); }
  int32_t type;
  bool modifiable = true;
  int32_t answer = 0;
  int edits = 0;
  int afterTransforms = 0;
  bool editingSeen = false;
};

class cMakerDouble : public cView3DElementMaker {
public:
  cAtom *CreateFromPoints(const cConstruct3D &points, HWND, int32_t typeId, int32_t kind, void *object) override
  {
    calls.push_back({typeId, kind, object, points.count});
    if (typeId == 42)
      return nullptr; // refused, as the factory does for this type
    return new cEditablePoint(typeId);
  }
  cAtom *MeshFromSelection(cAtomList &) override { return nullptr; }
  bool ContactMove(cAtomList &, const cVector3D &, cVector3D &) override { return false; }
  struct Call {
    int32_t type, kind;
    void *object;
    int points;
  };
  std::vector<Call> calls;
};

class cFactoryDouble : public cView3DCommandServices {
public:
  bool LinkViewDialog(HWND, cAtomList &, const std::string &, const std::vector<std::pair<std::string, bool>> &) override
  {
    ++linkDialogs;
    return linkAnswer;
  }
  bool ColourByName(HWND, cAtomList &list) override
  {
    colourLists.push_back(&list);
    return colourAnswer;
  }
  int linkDialogs = 0;
  bool linkAnswer = true;
  std::vector<cAtomList *> colourLists;
  bool colourAnswer = false;
};

class cHooksDouble : public cPageScriptHooks {
public:
  void RunOnKey(int) override {}
  void RunOnEstimate() override { ++estimates; }
  int estimates = 0;
};

class View3DCommands : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    settings = ProgramSettings();
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestView3DCmdDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestView3DCmdDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    ShowWindow(view.hWnd, SW_SHOW);
    ASSERT_TRUE(view.MakeCurrent());
    glViewport(0, 0, 320, 240);
    view.selectionBeep = [this] { ++beeps; };
    // Forms answer Cancel: no command of the table may wait for a person.
    view.askPosition = [](HWND, float *) { return false; };
    view.askTransformForm = [](HWND, int, const char *, const char *, const std::vector<DialogTarget> &) {
      return false;
    };
    previous = SetView3DCommandServices(&factory);
    previousMaker = SetView3DElementMaker(&maker);
    showInformation = cView3D::ShowInformation;
    showFilter = cView3D::ShowFilter;
  }
  void TearDown() override
  {
    SetView3DCommandServices(previous);
    SetView3DElementMaker(previousMaker);
    cView3D::ShowInformation = showInformation;
    cView3D::ShowFilter = showFilter;
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
    ProgramSettings() = settings;
  }
  // A perspective camera framing the cube from (0, 0, 0) to (100, 100, 100).
  void LookAtTheCube()
  {
    view.camera.kind = kViewPerspective;
    Matrix3DIdentity(view.camera.rotation);
    Matrix3DRotateY(view.camera.rotation, 0.5);
    Matrix3DRotateX(view.camera.rotation, 0.4);
    const float fit[6] = {-50, -50, -50, 150, 150, 150};
    view.FitCamera(fit, false);
  }
  void AddPoints(int count)
  {
    for (int i = 0; i < count; ++i) {
      cVector3D p{float(i * 10), float(i % 2), float(i * i)};
      view.points.AddPoint(0, p, false, false);
    }
  }
  cEditablePoint *AddElement(int32_t type, bool selected)
  {
    auto *e = new cEditablePoint(type, view.MainList().Count());
    view.MainList().Append(e);
    e->Select(selected);
    return e;
  }
  bool Command(int id) { return view.OnCommand(id, 0, nullptr); }
  // A group of 60 random elements about the cube, in the page: lines, quadrilaterals and
  // polygons of nine vertices (convex or not, crossing each other); some lines of no length when
  // asked.
  cAtomList *AddRandomLinesAndPolygons(unsigned seed, bool pointLines)
  {
    auto *group = new cAtomList;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> at(-50, 150);
    for (int e = 0; e < 60; ++e) {
      const int n = e % 3 == 2 ? 2 : (e % 3 == 1 ? 4 : 9);
      std::vector<cVertex3D> points(static_cast<size_t>(n));
      for (cVertex3D &p : points) {
        p.x = at(random);
        p.y = at(random);
        p.z = at(random);
      }
      if (pointLines && n == 2 && e % 7 == 0)
        points[1] = points[0];
      cAtom *element = n == 2 ? static_cast<cAtom *>(cAtomLine3D::Create(n, points.data()))
                              : static_cast<cAtom *>(cAtomPolyg3D::Create(n, points.data()));
      if (element)
        group->Append(element);
    }
    view.MainList().Append(group);
    return group;
  }

  cProgramSettings settings;
  cView3D view;
  HWND desk = nullptr;
  int beeps = 0;
  cFactoryDouble factory;
  cView3DCommandServices *previous = nullptr;
  cMakerDouble maker;
  cView3DElementMaker *previousMaker = nullptr;
  int32_t showInformation = 0;
  bool showFilter = false;
};

// Every id of the view's command table, by menu.
constexpr int kTableIds[] = {
    // Edition and selection.
    40006, 40040, 40044, 40048, 40075, 40216, 40245,
    // Reference frame, cursor and construction points.
    40046, 40047, 40158, 40155, 40156, 40107, 40178, 40101, 40102, 40104, 40105, 40106, 40126, 40164, 40326,
    40189, 40223, 40319, 40324, 40199,
    // Transformations.
    40051, 40052, 40053, 40054, 40055, 40056, 32791, 40057, 40312, 40086, 40122, 40208,
    // Creation.
    40149, 40010, 40140, 40141, 40160, 40194, 40142, 40153, 40154, 40135, 40138, 40080, 40085, 40007, 40125,
    40161, 40020, 40009, 40021, 40018, 40060, 40087, 40077, 40212, 40123, 40261, 40263, 32776, 32774, 40310,
    40000, 40317, 40139, 40217, 40264,
    // Structure and editing.
    40026, 40224, 32785, 40172, 40173, 40201, 40203, 40028,
    // View, display and rendering.
    40049, 40092, 40093, 40081, 40082, 40083, 40084, 40090, 40091, 40205, 40094, 40045, 40016, 40017, 40076,
    40089, 40088, 40095, 40022, 40169, 40280, 40327, 40236, 40192, 40193, 40211, 40132, 40133, 40329, 40110,
    40251, 40306, 40166, 40167, 40238, 40239, 40163, 40214, 40014,
    // Main-menu commands.
    40284, 40286, 40179, 40215, 40262,
};

TEST_F(View3DCommands, EveryIdOfTheTableAnswersTrueOthersReachTheGraphicPage)
{
  for (int id : kTableIds) {
    EXPECT_TRUE(cView3D::IsCommand3D(id)) << id;
    EXPECT_TRUE(Command(id)) << id;
  }
  // Ids of the graphic page are not the view's: grouping happens there.
  for (int id : {40019, 40041, 40042, 40061, 40062, 40074})
    EXPECT_FALSE(cView3D::IsCommand3D(id)) << id;
  view.MainList().DeleteAll();
  AddElement(20, true);
  AddElement(21, true);
  EXPECT_TRUE(Command(40061));
  ASSERT_EQ(view.MainList().Count(), 1);
  EXPECT_TRUE(view.MainList().First()->IsList());
  EXPECT_FALSE(Command(12345));
}

// A copy or a cut the clipboard refuses says why, once each, and the cut deletes nothing: the
// clipboard keeps what it had. Both once passed in silence, and a paste brought the older content.
TEST_F(View3DCommands, ACopyOrCutTheClipboardRefusesSaysSoAndDeletesNothing)
{
  pagetest::cClipboardDouble clipboard;
  clipboard.refuse = true;
  mdlt::cClipboard *before = mdlt::InstallClipboard(&clipboard);
  view.MainList().DeleteAll();
  AddElement(20, true);
  std::vector<std::string> boxes;
  {
    mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
      boxes.push_back(request.text);
      return mdlt::MessageBoxDefaultAnswer(request.style);
    });
    EXPECT_TRUE(Command(40041));
    EXPECT_TRUE(Command(40019));
  }
  mdlt::InstallClipboard(before);
  EXPECT_EQ(boxes, std::vector<std::string>(2, "The selection cannot be put on the clipboard: the clipboard refused it."));
  EXPECT_EQ(view.MainList().Count(), 1);
  EXPECT_EQ(clipboard.puts, 0);
}

TEST_F(View3DCommands, SelectAllThenInvertLeavesNothingSelected)
{
  AddElement(20, false);
  AddElement(21, true);
  AddElement(22, false);
  Command(40040);
  EXPECT_EQ(view.MainList().SelectedCount(), 3);
  Command(40048);
  EXPECT_EQ(view.MainList().SelectedCount(), 0);
  Command(40048);
  EXPECT_EQ(view.MainList().SelectedCount(), 3);
}

TEST_F(View3DCommands, PlanViewMakesATopCopyOnceAndRestoresTheCameraExactly)
{
  view.camera.kind = kViewPerspective;
  Matrix3DRotateY(view.camera.rotation, 0.7);
  view.camera.distance = 123.5f;
  view.camera.target[0] = 4;
  const auto bytes = [](cVIEW_PARAM3D &camera) {
    cMemArc arc;
    EXPECT_TRUE(camera.Save(arc));
    std::vector<uint8_t> out(arc.Length());
    arc.Seek(0, 0);
    arc.Read(out.data(), uint32_t(out.size()));
    return out;
  };
  view.ApplyView(); // the eye and the planes follow from the rest
  const std::vector<uint8_t> before = bytes(view.camera);
  Command(40251);
  ASSERT_TRUE(view.planView);
  EXPECT_EQ(view.camera.kind, kViewTop);
  EXPECT_FLOAT_EQ(view.camera.distance, 123.5f);
  EXPECT_FLOAT_EQ(view.camera.target[0], 4);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(view.camera.rotation.m[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
  view.camera.distance = 50; // the user zooms in the plan
  Command(40251);
  EXPECT_FALSE(view.planView);
  EXPECT_EQ(bytes(view.camera), before);
  // The second time the plan camera comes back as the user left it.
  Command(40251);
  EXPECT_FLOAT_EQ(view.camera.distance, 50);
  // A projection preset leaves the plan view first.
  Command(40092);
  EXPECT_FALSE(view.planView);
  EXPECT_EQ(view.camera.kind, kViewObliqueLeft);
  EXPECT_FLOAT_EQ(view.camera.distance, 123.5f);
}

TEST_F(View3DCommands, ProjectionPresetsAndRenderStyles)
{
  const std::pair<int, int32_t> presets[] = {{40049, 0}, {40092, 1}, {40093, 2}, {40081, 3}, {40082, 4},
                                             {40083, 5}, {40084, 6}, {40090, 7}, {40091, 8}};
  for (const auto &[id, preset] : presets) {
    Command(id);
    EXPECT_EQ(view.camera.kind, preset) << id;
  }
  struct Style {
    int id;
    int32_t mask;
    int32_t style;
    bool flat;
  } styles[] = {{40089, 0, 0, true}, {40088, 0, 0, false}, {40095, 0, 6, true}, {40022, 0x20, 6, false},
                {40022, 0, 7, false}};
  for (const Style &s : styles) {
    ProgramSettings().renderingQualityMask = s.mask;
    Command(s.id);
    EXPECT_EQ(view.renderStyle, s.style) << s.id;
    EXPECT_EQ(view.flat, s.flat) << s.id;
  }
}

TEST_F(View3DCommands, FacePlanTextAndDimensionNeedTheirPointCounts)
{
  AddPoints(2);
  Command(40060); // text: exactly one point
  Command(40087); // dimension: more than two
  EXPECT_TRUE(maker.calls.empty());
  AddPoints(2);
  const int undoBefore = view.undo.Count();
  Command(40094); // four points: nothing
  EXPECT_EQ(view.points.count, 4);
  view.points.count = 3;
  view.planView = true;
  Command(40094); // in the plan view: nothing
  EXPECT_EQ(view.points.count, 3);
  view.planView = false;
  Command(40094);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(view.undo.Count(), undoBefore) << "the points go without an undo record";
}

TEST_F(View3DCommands, DirectFactoryCallsAndTheLight)
{
  AddPoints(1);
  Matrix3DIdentity(view.points.axes);
  Matrix3DRotateY(view.points.axes, std::numbers::pi / 2);
  view.points.frameSet = true;
  Command(40018);
  ASSERT_EQ(maker.calls.size(), 1u);
  EXPECT_EQ(maker.calls[0].type, 12);
  EXPECT_EQ(maker.calls[0].object, &view) << "the light gets the view";
  cAtom *light = view.MainList().First();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->TypeId(), 12);
  EXPECT_NEAR(std::fabs(light->roty), std::numbers::pi / 2, 1e-6);
  const int before = view.MainList().Count();
  Command(32774); // refused by the factory: nothing added, no beep asked by the table
  EXPECT_EQ(view.MainList().Count(), before);
  Command(40310);
  EXPECT_EQ(maker.calls.back().type, 47);
  EXPECT_EQ(view.MainList().First()->TypeId(), 47);
  Command(32776);
  EXPECT_EQ(maker.calls.back().type, 43);
  // Without a factory the light beeps.
  SetView3DElementMaker(nullptr);
  const int beepsBefore = beeps;
  Command(40018);
  EXPECT_EQ(beeps, beepsBefore + 1);
  SetView3DElementMaker(&maker);
}

TEST_F(View3DCommands, EditOfTheSelectedElementByItsAnswer)
{
  cEditablePoint *a = AddElement(30, true);
  cEditablePoint *same = AddElement(30, false);
  cEditablePoint *other = AddElement(31, false);
  AddPoints(2);
  // Nothing changed: points kept, no refresh.
  Command(40028);
  EXPECT_EQ(a->edits, 1);
  EXPECT_TRUE(a->editingSeen);
  EXPECT_FALSE(cView3D::EditInProgress);
  EXPECT_EQ(view.points.count, 2);
  // A negative answer refreshes every element of the same type.
  a->answer = -1;
  Command(40028);
  EXPECT_GE(same->afterTransforms, 1);
  EXPECT_EQ(other->afterTransforms, 0);
  EXPECT_EQ(view.points.count, 2);
  // 1: all points go, with an undo record.
  a->answer = 1;
  const int undoBefore = view.undo.Count();
  Command(40028);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(view.undo.Count(), undoBefore + 1);
  // Refused edits and two selected elements do nothing.
  a->modifiable = false;
  Command(40028);
  EXPECT_EQ(a->edits, 3);
  a->modifiable = true;
  same->Select(true);
  Command(40028);
  EXPECT_EQ(a->edits + same->edits, 3);
}

TEST_F(View3DCommands, ToggledSettingsAndThePageLinks)
{
  cView3D::ShowInformation = 3;
  Command(40163);
  EXPECT_EQ(cView3D::ShowInformation, 0);
  Command(40163);
  EXPECT_EQ(cView3D::ShowInformation, 3);
  const bool filter = cView3D::ShowFilter;
  Command(40214);
  EXPECT_EQ(cView3D::ShowFilter, !filter);
  const bool frame = view.points.frameSet;
  Command(40047);
  EXPECT_EQ(view.points.frameSet, !frame);
  view.points.lockFlags = 2;
  view.points.lockOffset = 7;
  view.cursor[1] = 1;
  Command(40156);
  EXPECT_TRUE(view.points.lockFlags & kPlaneLockOn);
  EXPECT_FLOAT_EQ(view.cursor[1], 7) << "the cursor goes onto the lock plane";
  Command(40156);
  EXPECT_FALSE(view.points.lockFlags & kPlaneLockOn);
  // The page-link dialog: OK marks the document, Cancel does not.
  factory.linkAnswer = false;
  Command(40306);
  EXPECT_EQ(factory.linkDialogs, 1);
  factory.linkAnswer = true;
  Command(40306);
  EXPECT_EQ(factory.linkDialogs, 2);
  // Colour by name runs over the page's main list, whatever the dialog answers.
  EXPECT_TRUE(Command(40224));
  ASSERT_EQ(factory.colourLists.size(), 1u);
  EXPECT_EQ(factory.colourLists[0], &view.MainList());
  factory.colourAnswer = true;
  EXPECT_TRUE(Command(40224));
  EXPECT_EQ(factory.colourLists.size(), 2u);
  // The estimate runs the application script's hook.
  cHooksDouble hooks;
  cPageScriptHooks *previousHooks = SetPageScriptHooks(&hooks);
  Command(40262);
  SetPageScriptHooks(previousHooks);
  EXPECT_EQ(hooks.estimates, 1);
}

// Yes or No to every question of the graphic page's commands; the other dialogs are not asked.
class cQuestionDouble : public cGraphPageDialogs {
public:
  bool ObjectList(cGraphPage &) override { return false; }
  bool ObjectName(HWND, std::string &, uint32_t &) override { return false; }
  void Libraries(HWND, bool) override {}
  void ManageLibraries(HWND, bool) override {}
  void DeleteArchive(HWND, bool) override {}
  bool SaveArchive(HWND, cAtom &, bool, float, std::string &) override { return false; }
  std::optional<std::string> InputText(HWND, const std::string &, const std::string &) override { return {}; }
  bool AskYesNo(HWND, const std::string &) override
  {
    ++questions;
    return answer;
  }
  bool answer = true;
  int questions = 0;
};

TEST_F(View3DCommands, ResetInternalTurnTakesTheLineOfTwoPointsElseZero)
{
  cQuestionDouble questions;
  cGraphPageDialogs *previousDialogs = SetGraphPageDialogs(&questions);
  cEditablePoint *e = AddElement(30, true);
  struct Case {
    int points;
    double roty;   // after Yes
    int pointsLeft;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, std::numbers::pi / 4, 0}, {3, 0, 3}};
  for (const Case &c : cases) {
    view.points.count = 0;
    for (int i = 0; i < c.points; ++i) {
      cVector3D p{float(10 * i), 0, float(-10 * i)}; // (0, 0, 0), (10, 0, -10), ...
      view.points.AddPoint(0, p, false, false);
    }
    e->roty = 0.5;
    EXPECT_TRUE(Command(40208));
    EXPECT_NEAR(e->roty, c.roty, 1e-6) << c.points << " points";
    EXPECT_EQ(view.points.count, c.pointsLeft) << c.points << " points";
  }
  // No keeps the turn; two selected elements are not asked about.
  questions.answer = false;
  e->roty = 0.5;
  Command(40208);
  EXPECT_EQ(e->roty, 0.5);
  const int asked = questions.questions;
  AddElement(30, true);
  Command(40208);
  EXPECT_EQ(questions.questions, asked);
  SetGraphPageDialogs(previousDialogs);
}

// Ctrl+Z takes back the last edit or nothing, never an older one.
TEST_F(View3DCommands, UndoNeverReachesPastAnEditThatRecordsNothing)
{
  // Two boxes deleted, then an edit that records nothing ("&Zéroter Rotation Interne..."
  // answered Yes, "&Grouper"): Ctrl+Z does not bring the boxes back (it did), since that edit cut
  // the undo list.
  cQuestionDouble questions;
  cGraphPageDialogs *previousDialogs = SetGraphPageDialogs(&questions);
  for (const int id : {40208, 40061}) {
    SCOPED_TRACE(id);
    view.MainList().DeleteAll();
    AddElement(ATOM_BOX3D, true);
    AddElement(ATOM_BOX3D, true);
    Command(40044);
    ASSERT_EQ(view.MainList().Count(), 0);
    ASSERT_TRUE(view.CommandUndoAvailable());
    cEditablePoint *edited = AddElement(30, true);
    AddElement(30, true)->Select(id == 40061);
    edited->roty = 0.5;
    Command(id);
    if (id == 40208)
      EXPECT_EQ(edited->roty, 0);
    else
      EXPECT_TRUE(view.MainList().First() && view.MainList().First()->IsList() && view.MainList().Count() == 1);
    EXPECT_FALSE(view.CommandUndoAvailable());
    const int count = view.MainList().Count();
    Command(40006);
    EXPECT_EQ(view.MainList().Count(), count) << "the boxes deleted before stay deleted";
  }
  // A command of that kind with nothing selected changes nothing and keeps the list.
  view.MainList().UnselectSelected();
  AddElement(ATOM_BOX3D, true);
  Command(40044);
  ASSERT_TRUE(view.CommandUndoAvailable());
  Command(40208);
  EXPECT_TRUE(view.CommandUndoAvailable());
  SetGraphPageDialogs(previousDialogs);
}

// The circuit dialog: the points moved up by 5 and added after the old ones, backwards.
class cCircuitDouble : public cParallelCircuitDialog {
public:
  std::optional<cParallelCircuitResult> Run(void *, const cVector3D &, const cVertex3D *points, int count) override
  {
    ++runs;
    cParallelCircuitResult result;
    for (int i = 0; i < count; ++i)
      result.points.push_back({points[i].x, points[i].y + 5, points[i].z});
    result.add = true;
    return result;
  }
  int runs = 0;
};

TEST_F(View3DCommands, ParallelCircuitAppendsThroughTheCursorOffTheLine)
{
  cCircuitDouble circuit;
  cParallelCircuitDialog *previousDialog = SetParallelCircuitDialog(&circuit);
  view.points.lockFlags = 2; // the lock off
  AddPoints(2);              // (0, 0, 0) and (10, 1, 1)
  view.cursor[0] = 0, view.cursor[1] = 0, view.cursor[2] = 0;
  Command(40189); // the cursor on the line of the first two points: nothing
  EXPECT_EQ(circuit.runs, 0);
  view.cursor[1] = 30;
  Command(40189);
  SetParallelCircuitDialog(previousDialog);
  EXPECT_EQ(circuit.runs, 1);
  ASSERT_EQ(view.points.count, 4);
  EXPECT_FLOAT_EQ(view.points.points[2].x, 10); // the last point's parallel comes first
  EXPECT_FLOAT_EQ(view.points.points[2].y, 6);
  EXPECT_FLOAT_EQ(view.points.points[3].y, 5);
}

TEST_F(View3DCommands, TheMainToolbarFollowsSelectionPointsAndPlanView)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(desk, 3, kMainToolbarStrip, MainToolbarButtons), nullptr);
  MainToolbarSource previousSource = SetView3DMainToolbarSource([&bar] { return &bar; });
  const auto bits = [&bar](int id) { return GetWindowLongPtr(GetDlgItem(bar.hWnd, id), GWLP_USERDATA); };
  view.UpdateToolbarState();
  EXPECT_TRUE(bits(40036) & kButtonDisabled) << "no printing from a 3D view";
  EXPECT_TRUE(bits(40019) & kButtonDisabled) << "nothing selected to cut";
  EXPECT_FALSE(bits(40251) & kButtonChecked);
  AddElement(20, true);
  Command(40251); // the plan view refreshes the toolbar itself
  EXPECT_FALSE(bits(40019) & kButtonDisabled);
  EXPECT_TRUE(bits(40251) & kButtonChecked);
  EXPECT_TRUE(bits(40075) & kButtonDisabled) << "duplicating needs two points";
  AddPoints(2);
  view.UpdateToolbarState();
  EXPECT_FALSE(bits(40075) & kButtonDisabled);
  SetView3DMainToolbarSource(previousSource);
}

TEST_F(View3DCommands, CancelRotationTurnsToTheWorldOrToTheFrame)
{
  Matrix3DRotateX(view.camera.rotation, 0.3);
  Command(40076);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(view.camera.rotation.m[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
  Matrix3DRotateY(view.points.axes, 0.8);
  Matrix3DRotateY(view.points.placement, -0.8);
  view.points.frameSet = true;
  Command(40076);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(view.camera.rotation.m[i], view.points.placement.m[i], 1e-12) << i;
}

TEST_F(View3DCommands, MenuStateGatheredFromTheView)
{
  HMENU menu = CreatePopupMenu();
  for (int id : {40018, 40062, 40251, 40169})
    AppendMenu(menu, MF_STRING, uintptr_t(id), "item");
  view.UpdateMenuState(menu, 5);
  EXPECT_TRUE(GetMenuState(menu, 40018, MF_BYCOMMAND) & MF_GRAYED) << "no points: no light";
  AddPoints(1);
  view.UpdateMenuState(menu, 5);
  EXPECT_FALSE(GetMenuState(menu, 40018, MF_BYCOMMAND) & MF_GRAYED);
  Command(40251);
  view.UpdateMenuState(menu, 6);
  EXPECT_TRUE(GetMenuState(menu, 40251, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(menu, 40169, MF_BYCOMMAND) & MF_GRAYED) << "no lit render in the plan view";
  cAtomList *group = new cAtomList;
  view.MainList().Append(group);
  group->Select(true);
  view.UpdateMenuState(menu, 1);
  EXPECT_FALSE(GetMenuState(menu, 40062, MF_BYCOMMAND) & MF_GRAYED);
  DestroyMenu(menu);
}

// Activation shows the tab bar's 3D controls and puts the view's creation and view menus in place
// of the main menu's popups 5 and 6 (titles kept, items translated through the resource INI's
// "Vue 3D" section, nested popups searched by command); the rules grey their items.
TEST_F(View3DCommands, ActivationPutsTheViewsPopupsIntoTheMainMenu)
{
  const std::string folder = mdlt::testing::MakeTempDir("view3d-resini").string();
  const std::string savedFolder = ProgramFolder();
  SetProgramFolder(folder);
  std::ofstream(folder + "/MDLT5_RES.INI", std::ios::binary)
      << "[General]\r\nCancel=Cancel\r\nOK=Okay\r\nLang=EN\r\n[MENU Vue 3D]\r\n0=&Perspective view\r\n";
  ResIniReset();
  cPageMainWindowDouble main;
  HMENU bar = CreateMenu();
  for (const char *title : {"&Fichier", "&Edition", "&Objet", "&Position", "&Transformation", "&Graphique",
                            "&Vision", "Fe&n\xC3\xAAtre", "&Aide"})
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(CreatePopupMenu()), title);
  SetMenu(main.MainWindow(), bar);
  view.OnActivatePage();
  SetProgramFolder(savedFolder);
  ResIniReset();
  EXPECT_EQ(main.viewControls, 3) << "the tab bar shows the 3D view's controls";
  HMENU graph = GetSubMenu(bar, 5), vision = GetSubMenu(bar, 6);
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(vision, nullptr);
  char title[64] = {0};
  GetMenuString(bar, 6, title, sizeof title, MF_BYPOSITION);
  EXPECT_STREQ(title, "&Vision") << "the bar keeps its title";
  char first[64] = {0};
  GetMenuString(vision, 40049, first, sizeof first, MF_BYCOMMAND);
  EXPECT_STREQ(first, "&Perspective view") << "translated through the resource INI";
  // Every creation and structure id and every view id of the command table has its item.
  for (int id : {40026, 40149, 40010, 40140, 40135, 40138, 40080, 40007, 40018, 40000, 40172, 40201, 40028})
    EXPECT_NE(GetMenuState(graph, UINT(id), MF_BYCOMMAND), 0xFFFFFFFFu) << id;
  for (int id : {40049, 40091, 40094, 40017, 40089, 40022, 40169, 40133, 40251, 40306, 40239, 40014})
    EXPECT_NE(GetMenuState(vision, UINT(id), MF_BYCOMMAND), 0xFFFFFFFFu) << id;
  EXPECT_EQ(GetMenuState(vision, 40112, MF_BYCOMMAND), 0xFFFFFFFFu) << "no item of the 2D view";
  view.UpdateMenuState(graph, 5);
  EXPECT_TRUE(GetMenuState(graph, 40018, MF_BYCOMMAND) & MF_GRAYED) << "no points: no light";
  Command(40251);
  view.UpdateMenuState(vision, 6);
  EXPECT_TRUE(GetMenuState(vision, 40251, MF_BYCOMMAND) & MF_CHECKED);
  view.OnActivatePage();
  EXPECT_EQ(GetMenuItemCount(bar), 9) << "activating again replaces the popups";
  // The cursor mark moved on the focused view shows at once and the next blink tick passes it by.
  CursorMarkView = view.hWnd;
  CursorBlinkPhase = -1;
  view.UpdateCursorMark();
  EXPECT_EQ(CursorBlinkPhase, 1);
  EXPECT_EQ(main.blinksSkipped, 1);
  CursorMarkView = nullptr;
  view.UpdateCursorMark();
  EXPECT_EQ(main.blinksSkipped, 1) << "only the focused view's mark";
  SetMenu(main.MainWindow(), nullptr);
  DestroyMenu(bar);
}

TEST_F(View3DCommands, ALeftClickOnABoxCornerAfterAPaintSelectsIt)
{
  const cVector3D corners[2] = {{0, 0, 0}, {100, 100, 100}};
  cAtom *box = cAtomBox::Create(2, corners, 0); // corner and size
  ASSERT_NE(box, nullptr);
  view.MainList().Append(box);
  LookAtTheCube();
  ASSERT_TRUE(view.MakeCurrent());
  view.ApplyView();
  int32_t pixel[2] = {0, 0};
  ASSERT_TRUE(ProjectToPixel(100, 100, 100, pixel)); // a corner: the plain mode picks by edges
  // A paint leaves the overlay's matrices and drawing mode behind, as on screen.
  view.Render();
  SendMessage(view.hWnd, WM_PAINT, 0, 0);
  view.OnPaint(nullptr);
  SendMessage(view.hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pixel[0], pixel[1]));
  SendMessage(view.hWnd, WM_LBUTTONUP, 0, MAKELPARAM(pixel[0], pixel[1]));
  EXPECT_NE(box->selectionNumber, 0) << "pixel " << pixel[0] << "," << pixel[1];
  // A click far from it deselects.
  SendMessage(view.hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessage(view.hWnd, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(box->selectionNumber, 0);
}

// The lines that name a lone selected element are drawn in the built-in font, whose texture the
// first of them makes (a page that shows no text makes none): the picture is every byte of the
// one drawn with the font's texture made with the page's context, as before.
TEST_F(View3DCommands, TheSelectionsLinesShowInTheFontTheirFirstDrawingMakes)
{
  const cVector3D corners[2] = {{0, 0, 0}, {100, 100, 100}};
  cAtom *box = cAtomBox::Create(2, corners, 0);
  ASSERT_NE(box, nullptr);
  view.MainList().Append(box);
  LookAtTheCube();
  const int32_t shown = cView3D::ShowInformation;
  cView3D::ShowInformation = 1; // the text over the picture
  const auto picture = [&] {
    EXPECT_TRUE(view.MakeCurrent());
    view.ApplyView();
    view.Render();
    view.DrawOverlay();
    glFinish();
    return view.glContext->ReadPixelsRGBA();
  };
  const std::vector<uint8_t> unselected = picture();
  EXPECT_EQ(view.fontTexture, 0u) << "no text drawn, no font made";
  Command(40040); // the box selected
  ASSERT_EQ(view.MainList().SelectedCount(), 1);
  const std::vector<uint8_t> first = picture();
  ASSERT_NE(view.fontTexture, 0u);
  EXPECT_TRUE(view.MakeCurrent() && glIsTexture(view.fontTexture));
  // The font's texture made beforehand, with the context as it stands between two drawings.
  glDeleteTextures(1, &view.fontTexture);
  ASSERT_TRUE(CreateFontAtlasTexture(view.fontTexture));
  const std::vector<uint8_t> made = picture();
  ASSERT_EQ(first.size(), made.size());
  size_t differing = 0, text = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    differing += first[i] != made[i];
    text += first[i] != unselected[i];
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(text, 0u) << "the selection shows";
  cView3D::ShowInformation = shown;
}

// Hidden lines: the visible edges end in ink over the background, and an empty page is all
// background (its picture needs no ink pass).
TEST_F(View3DCommands, HiddenLinesInkTheVisibleEdgesAndLeaveAnEmptyPageBlank)
{
  ASSERT_FALSE(view.flat);
  ASSERT_FALSE(view.renderStyle == 6 || view.renderStyle == 7);
  const int back = ProgramSettings().visiWhiteOnBlack ? 0 : 255, ink = 255 - back;
  // Pixels of the background colour, and of the ink colour.
  const auto count = [&] {
    glFinish();
    const std::vector<uint8_t> rgba = view.glContext->ReadPixelsRGBA();
    std::pair<size_t, size_t> found{0, 0};
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) {
      const auto is = [&](int level) {
        return std::abs(rgba[at] - level) < 8 && std::abs(rgba[at + 1] - level) < 8 && std::abs(rgba[at + 2] - level) < 8;
      };
      found.first += is(back);
      found.second += is(ink);
    }
    return std::pair{found, rgba.size() / 4};
  };
  LookAtTheCube();
  ASSERT_TRUE(view.MakeCurrent());
  view.ApplyView();
  view.Render();
  const auto [empty, pixels] = count();
  ASSERT_GT(pixels, 0u);
  EXPECT_EQ(empty.first, pixels) << "an empty page is all background";

  const cVector3D corners[2] = {{0, 0, 0}, {100, 100, 100}};
  cAtom *box = cAtomBox::Create(2, corners, 0);
  ASSERT_NE(box, nullptr);
  view.MainList().Append(box);
  ASSERT_TRUE(view.MakeCurrent());
  view.ApplyView();
  view.Render();
  const auto [drawn, total] = count();
  EXPECT_GT(drawn.second, 20u) << "the box's visible edges in ink";
  EXPECT_GT(drawn.first, total / 2) << "the rest stays background";
}

// The drawing flushes its commands every few primitives so that the software GL rasterises while
// it is still being sent: a hidden-line picture of overlapping random polygons (convex and not)
// and lines is the same, byte for byte, with those flushes as without, and the flushes happen in
// both passes.
TEST_F(View3DCommands, FlushesWhileDrawingLeaveTheHiddenLinePictureAsItWas)
{
  ASSERT_FALSE(view.flat);
  cAtomList *group = AddRandomLinesAndPolygons(11, false);
  ASSERT_GT(group->Count(), 50);
  LookAtTheCube();
  const int32_t kept = PrimitivesPerFlush();
  const auto picture = [&](int32_t every) {
    SetPrimitivesPerFlush(every);
    EXPECT_TRUE(view.MakeCurrent());
    view.ApplyView();
    view.Render();
    glFinish();
    return view.glContext->ReadPixelsRGBA();
  };
  const std::vector<uint8_t> unflushed = picture(0);
  const uint64_t before = PrimitiveFlushes();
  const std::vector<uint8_t> flushed = picture(3);
  const uint64_t flushes = PrimitiveFlushes() - before;
  SetPrimitivesPerFlush(kept);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Every element ends at least one primitive in each of the two passes.
  EXPECT_GE(flushes, uint64_t(2 * group->Count() / 3));
  ASSERT_FALSE(unflushed.empty());
  size_t ink = 0;
  for (size_t i = 0; i + 3 < unflushed.size(); i += 4)
    ink += unflushed[i] < 128;
  EXPECT_GT(ink, unflushed.size() / 4 / 50) << "a picture with lines in it";
  EXPECT_TRUE(flushed == unflushed) << "the flushes changed the picture";
}

// The hidden-line picture leaves the colour buffer out of its depth pass (the colours are masked
// there) and shades its line pass flat (one grey for every vertex): byte for byte the picture of
// the two passes drawn with the colour buffer bound and smooth shading, as they were drawn before;
// and the drawing leaves the draw buffer and the shading as it found them.
TEST_F(View3DCommands, TheHiddenLinePictureIsTheOneOfItsTwoPassesDrawnInFullState)
{
  ASSERT_FALSE(view.flat);
  ASSERT_FALSE(view.planView);
  AddRandomLinesAndPolygons(23, true);
  LookAtTheCube();
  ASSERT_TRUE(view.MakeCurrent());
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  ASSERT_GT(stencilBits, 0);
  glShadeModel(GL_SMOOTH);
  GLint drawBuffer = 0, shading = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glGetIntegerv(GL_SHADE_MODEL, &shading);
  view.ApplyView();
  view.cGraphPage3D::Render(); // the page's own drawing: the view's overlay steps set states again
  glFinish();
  const std::vector<uint8_t> drawn = view.glContext->ReadPixelsRGBA();
  GLint drawBufferAfter = 0, shadingAfter = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBufferAfter);
  glGetIntegerv(GL_SHADE_MODEL, &shadingAfter);
  EXPECT_EQ(drawBufferAfter, drawBuffer);
  EXPECT_EQ(shadingAfter, shading);

  // The two passes in full state: the depth with the colour buffer bound and its writes masked,
  // the lines shaded smooth, then the window quad over the stencil's marks.
  const float back = ProgramSettings().visiWhiteOnBlack ? 0.0f : 1.0f;
  view.ApplyView();
  SetDrawMode(13);
  glShadeModel(GL_SMOOTH);
  glClearColor(back, back, back, 1);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDisable(GL_STENCIL_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPolygonOffset(ProgramSettings().polygonOffset, 1);
  glEnable(GL_POLYGON_OFFSET_FILL);
  view.DrawElements(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_GEQUAL);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_REPLACE, GL_KEEP);
  SetDrawMode(0);
  PlainTrap().SetGrayLevel(ProgramSettings().visiWhiteOnBlack ? 55 : 210);
  glEnable(GL_STENCIL_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  view.DrawElements(0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_DEPTH_TEST);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3f(1 - back, 1 - back, 1 - back);
  glRectf(-1, -1, 1, 1);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glFinish();
  const std::vector<uint8_t> expected = view.glContext->ReadPixelsRGBA();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_FALSE(expected.empty());
  size_t ink = 0, grey = 0;
  for (size_t i = 0; i + 3 < expected.size(); i += 4) {
    ink += expected[i] < 128;
    grey += expected[i] > 128 && expected[i] < 250;
  }
  EXPECT_GT(ink, expected.size() / 4 / 50) << "lines in front, in ink";
  EXPECT_GT(grey, expected.size() / 4 / 200) << "hidden lines, in grey";
  EXPECT_TRUE(drawn == expected) << "the hidden-line picture differs from its passes drawn in full state";
}

// Once idle after its first paint, an empty page draws a selected group once for the software
// GL's sake: the timer of that paint runs it, and afterwards the page holds nothing, is not
// modified, keeps its camera and shows the same picture (no square left in the back buffer).
TEST_F(View3DCommands, TheIdleWarmUpAfterTheFirstPaintLeavesTheEmptyPageAsItWas)
{
  ProcessEvents(); // the window shown at its size
  LookAtTheCube();
  ASSERT_TRUE(view.MakeCurrent());
  view.ApplyView();
  view.Render();
  view.SetDocModified(false);
  const cVIEW_PARAM3D camera = view.camera;
  const auto painted = [&] {
    view.OnPaint(nullptr);
    EXPECT_TRUE(view.MakeCurrent());
    glFinish();
    return view.glContext->ReadPixelsRGBA();
  };
  EXPECT_FALSE(view.warmed) << "nothing drawn before the first paint";
  const std::vector<uint8_t> before = painted();
  ASSERT_FALSE(before.empty());
  for (int wait = 0; wait < 200 && !view.warmed; ++wait) {
    ProcessEvents();
    usleep(5000);
  }
  ASSERT_TRUE(view.warmed) << "the warm-up ran from the first paint's timer";
  EXPECT_EQ(view.MainList().First(), nullptr);
  EXPECT_FALSE(view.IsDocModified());
  const auto pose = [](const cVIEW_PARAM3D &c) {
    return std::vector<float>{c.target[0], c.target[1], c.target[2], c.zoom, c.distance, c.panX, c.panY, float(c.kind)};
  };
  EXPECT_EQ(pose(view.camera), pose(camera)) << "the camera kept";
  ASSERT_TRUE(view.MakeCurrent());
  glFinish();
  EXPECT_EQ(view.glContext->ReadPixelsRGBA(), before) << "the back buffer holds the page's picture again";
  EXPECT_EQ(painted(), before) << "the next paint shows the same picture";
}

} // namespace

namespace {
// Records the points the report is asked for; the other point dialogs are not used here.
class cReportDouble : public cViewPointDialogs {
public:
  bool AskPolarMove(HWND, float, int &, double &, double &) override { return false; }
  bool GoToPosition(HWND, const cGoToPositionArea &, const cVertex3D *, int, float[3]) override { return false; }
  bool GotoIntersection(HWND, bool, const cVertex3D *, int, float[3]) override { return false; }
  void ShowPointsInfo(HWND, const cVertex3D *points, int count) override { shown.assign(points, points + count); }
  void EditConstructionPoints(HWND, cConstruct &, bool, const float[3]) override {}
  std::vector<cVertex3D> shown;
};
} // namespace

// 40199 reports on the 3D points as they are (z kept), from two points on.
TEST_F(View3DCommands, PointsReportGetsTheThreeDimensionalPoints)
{
  cReportDouble report;
  cViewPointDialogs *previous = SetViewPointDialogs(&report);
  AddPoints(1);
  EXPECT_TRUE(Command(40199));
  EXPECT_TRUE(report.shown.empty()) << "one point: no report";
  AddPoints(3);
  EXPECT_TRUE(Command(40199));
  ASSERT_EQ(report.shown.size(), 4u);
  EXPECT_EQ(report.shown[3].z, view.points.points[3].z);
  EXPECT_NE(report.shown[2].z, 0.0f);
  SetViewPointDialogs(previous);
}

// 40110 edits the selected light, else the first light, alone selected; OK marks the document.
// What the menu and toolbar rules learn of the main list: how many elements, how many selected,
// the first selected in list order (not in the order of selection) and whether a spot is there,
// selected or not, at either end.
TEST_F(View3DCommands, MenuInputsCountTheMainListAndFindItsFirstSelectedAndItsSpot)
{
  struct cElement {
    int32_t type;
    int selectedAs; // 0: not selected; else selected in this order
  };
  struct cCase {
    const char *name;
    std::vector<cElement> list;
    int selected, elements;
    int32_t firstType; // 0: none selected
    bool spot;
  };
  const cCase cases[] = {
      {"empty", {}, 0, 0, 0, false},
      {"twoOfThree", {{20, 0}, {21, 1}, {22, 2}}, 2, 3, 21, false},
      {"selectedBackwards", {{20, 0}, {21, 2}, {22, 1}, {23, 0}}, 2, 4, 21, false},
      {"spotFirstUnselected", {{ATOM_SPOT3D, 0}, {20, 0}}, 0, 2, 0, true},
      {"spotLastSelected", {{20, 1}, {21, 0}, {ATOM_SPOT3D, 2}}, 2, 3, 20, true},
      {"spotAlone", {{ATOM_SPOT3D, 1}}, 1, 1, ATOM_SPOT3D, true},
  };
  for (const cCase &c : cases) {
    SCOPED_TRACE(c.name);
    view.MainList().DeleteAll();
    std::vector<std::pair<int, cAtom *>> order;
    for (const cElement &e : c.list) {
      cAtom *added = AddElement(e.type, false);
      if (e.selectedAs)
        order.emplace_back(e.selectedAs, added);
    }
    std::sort(order.begin(), order.end());
    for (auto &[rank, element] : order)
      element->Select(true);
    const cView3DMenuInputs in = view.MenuInputs3D();
    EXPECT_EQ(in.selected, c.selected);
    EXPECT_EQ(in.elements, c.elements);
    EXPECT_EQ(in.firstType, c.firstType);
    EXPECT_EQ(in.mainHasSpot, c.spot);
  }
}

TEST_F(View3DCommands, LightCommandEditsTheSelectedOrFirstLight)
{
  cEditablePoint *other = AddElement(20, true);
  cEditablePoint *first = AddElement(ATOM_SPOT3D, false);
  cEditablePoint *second = AddElement(ATOM_SPOT3D, false);
  first->answer = -1;
  EXPECT_TRUE(Command(40110));
  EXPECT_EQ(first->edits, 1) << "no light selected: the first light";
  EXPECT_EQ(other->selectionNumber, 0);
  EXPECT_NE(first->selectionNumber, 0);
  second->Select(true);
  first->Select(false);
  EXPECT_TRUE(Command(40110));
  EXPECT_EQ(second->edits, 1) << "the selected light";
  EXPECT_EQ(first->edits, 1);
  view.MainList().DeleteAll();
  AddElement(20, true);
  EXPECT_TRUE(Command(40110)) << "no light: nothing happens";
}

// "Surface &Bézier": with points the factory builds from them; without, 2 to 9 selected polylines
// become the rows in the order they were selected and replace the selection (undoable).
TEST_F(View3DCommands, BezierSurfaceFromPointsOrFromTheSelectedPolylines)
{
  AddPoints(4);
  Command(40142);
  ASSERT_FALSE(maker.calls.empty());
  EXPECT_EQ(maker.calls.back().type, ATOM_SBEZIER3D);
  EXPECT_EQ(maker.calls.back().kind, 0);
  view.MainList().DeleteAll();
  view.points.count = 0;

  auto addLine = [this](float y, int count) {
    std::vector<cVertex3D> v;
    for (int i = 0; i < count; ++i)
      v.push_back({float(i), y, float(i % 2), 0, 0});
    cAtomLine3D *line = cAtomLine3D::Create(count, v.data());
    view.MainList().Append(line);
    return line;
  };
  cAtomLine3D *a = addLine(0, 3), *b = addLine(1, 4), *c = addLine(2, 2);
  AddElement(ATOM_BOX3D, false); // not selected: stays
  // Selected in the order c, a, b.
  c->Select(true);
  a->Select(true);
  b->Select(true);
  Command(40142);
  ASSERT_EQ(view.MainList().Count(), 2);
  auto *surface = dynamic_cast<cAtomSurfBezier3D *>(view.MainList().First());
  ASSERT_NE(surface, nullptr);
  EXPECT_NE(surface->selectionNumber, 0);
  EXPECT_EQ(surface->rows, 3);
  EXPECT_EQ(surface->columns, 4);
  EXPECT_EQ(surface->Point(0, 0).y, 2) << "the first row is the polyline selected first";
  EXPECT_EQ(surface->Point(1, 0).y, 0);
  view.Undo();
  EXPECT_EQ(view.MainList().Count(), 5) << "the polylines come back; the surface stays";

  // One, or ten, selected polylines, or another kind among them: nothing changes.
  view.MainList().DeleteAll();
  std::vector<cAtomLine3D *> lines;
  for (int i = 0; i < 10; ++i)
    lines.push_back(addLine(float(i), 3));
  lines[0]->Select(true);
  Command(40142);
  EXPECT_EQ(view.MainList().Count(), 10);
  for (cAtomLine3D *line : lines)
    line->Select(true);
  Command(40142);
  EXPECT_EQ(view.MainList().Count(), 10);
  view.MainList().UnselectSelected();
  lines[1]->Select(true);
  lines[2]->Select(true);
  AddElement(ATOM_BOX3D, true);
  Command(40142);
  EXPECT_EQ(view.MainList().Count(), 11);
}

// "&Surface Spline": the factory lofts the main list's selection; its element replaces the
// selected elements, which one undo brings back.
TEST_F(View3DCommands, SplineSurfaceReplacesTheSelectedCurves)
{
  AddElement(ATOM_LSPLINE3D, true);
  AddElement(ATOM_LSPLINE3D, true);
  AddElement(ATOM_BOX3D, false);
  Command(40154);
  ASSERT_FALSE(maker.calls.empty());
  EXPECT_EQ(maker.calls.back().type, ATOM_SSPLINE3D);
  EXPECT_EQ(maker.calls.back().object, &view.MainList());
  ASSERT_EQ(view.MainList().Count(), 2);
  EXPECT_EQ(view.MainList().First()->TypeId(), ATOM_SSPLINE3D);
  EXPECT_EQ(view.MainList().SelectedCount(), 1);
  view.Undo();
  EXPECT_EQ(view.MainList().Count(), 4);
  // Without a factory nothing is removed.
  SetView3DElementMaker(nullptr);
  view.MainList().Select(true);
  Command(40154);
  EXPECT_EQ(view.MainList().Count(), 4);
  SetView3DElementMaker(&maker);
}

// "E&xtrusion" and "Rotation Gé&nératrice..." with two points act on the one selected line or
// polygon (a line of two vertices included) and replace it, undoably; with two points and any
// other selection nothing happens; with another number of points the factory builds.
TEST_F(View3DCommands, ExtrusionAndRevolutionOfTheSelectedOutlineWithTwoPoints)
{
  const std::vector<cVertex3D> two{{1, 0, 0, 0, 0}, {1, 2, 0, 0, 0}};
  struct Call {
    const cAtom *profile;
    cVertex3D a, b;
  };
  std::vector<Call> calls;
  RotationSolidFn old = SetRotationSolidBuilder([&](const cAtom &profile, const cVertex3D &a, const cVertex3D &b) {
    calls.push_back({&profile, a, b});
    return new cEditablePoint(ATOM_ROT3D);
  });
  AddPoints(2);
  cAtomLine3D *line = cAtomLine3D::Create(2, two.data());
  view.MainList().Append(line);
  line->Select(true);
  AddElement(ATOM_BOX3D, false);
  Command(40125);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].profile, line);
  EXPECT_EQ(calls[0].b.x, 10.0f) << "the axis runs through the two points";
  ASSERT_EQ(view.MainList().Count(), 2);
  EXPECT_EQ(view.MainList().First()->TypeId(), ATOM_ROT3D);
  EXPECT_TRUE(maker.calls.empty());
  EXPECT_EQ(view.points.count, 0) << "the new element takes the points";
  view.Undo();
  EXPECT_EQ(view.points.count, 2) << "the first undo gives the points back";
  view.Undo();
  ASSERT_EQ(view.MainList().Count(), 3) << "the second the line";

  // The extrusion of a line of three vertices along the two points (the prism needs three).
  view.MainList().UnselectSelected();
  const std::vector<cVertex3D> three{{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {4, 0, 3, 0, 0}};
  cAtomLine3D *outline = cAtomLine3D::Create(3, three.data());
  view.MainList().Append(outline);
  outline->Select(true);
  Command(40138);
  ASSERT_EQ(view.MainList().Count(), 4);
  EXPECT_EQ(view.MainList().First()->TypeId(), ATOM_PRISM3D);
  EXPECT_EQ(view.MainList().SelectedCount(), 1);

  // Two points and a box, or nothing, selected: nothing at all.
  AddPoints(2);
  view.MainList().UnselectSelected();
  AddElement(ATOM_BOX3D, true);
  for (int id : {40125, 40138}) {
    Command(id);
    EXPECT_EQ(view.MainList().Count(), 5) << id;
  }
  view.MainList().UnselectSelected();
  Command(40138);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(maker.calls.empty()) << "no prism from the points";

  // Three points: the factory, whatever the selection.
  AddPoints(1);
  Command(40125);
  Command(40138);
  ASSERT_EQ(maker.calls.size(), 2u);
  EXPECT_EQ(maker.calls[0].type, ATOM_ROT3D);
  EXPECT_EQ(maker.calls[0].kind, 0);
  EXPECT_EQ(maker.calls[1].type, ATOM_PRISM3D);
  EXPECT_EQ(maker.calls[1].kind, 1);
  SetRotationSolidBuilder(std::move(old));
}

// "C&lôturer la Sculpture": the one selected cut element becomes an indexed mesh of its faces.
TEST_F(View3DCommands, ClosingTheSculptureReplacesTheCutElementByItsMesh)
{
  auto *cut = new cAtomCsg3D;
  cut->vertices.resize(3);
  cut->vertices[1].x = 1;
  cut->vertices[2].y = 1;
  Matrix3DTranslate(cut->m_matrix, 3, 0, 0);
  view.MainList().Append(cut);
  AddElement(ATOM_BOX3D, true);
  Command(40317);
  EXPECT_EQ(view.MainList().Count(), 2) << "two selected: nothing";
  view.MainList().UnselectSelected();
  cut->Select(true);
  Command(40317);
  ASSERT_EQ(view.MainList().Count(), 2);
  auto *mesh = dynamic_cast<cAtomIndex3D *>(view.MainList().First());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->TypeId(), ATOM_INDEXED3D);
  EXPECT_EQ(mesh->vertices.size(), 3u);
  EXPECT_EQ(mesh->m_matrix.m[12], 3);
  view.Undo();
  EXPECT_EQ(view.MainList().Count(), 3) << "the cut element comes back";
}

// As the 2D view: the focused 3D view takes the cursor mark and gives it back when the focus goes,
// and a context menu on its own window edits the selected element.
TEST_F(View3DCommands, FocusTakesTheCursorMarkAndAContextMenuEdits)
{
  CursorMarkView = nullptr;
  CursorBlinkPhase = -1;
  view.OnSetFocus(nullptr);
  EXPECT_EQ(CursorMarkView, view.hWnd) << "the focused view draws the cursor mark";
  EXPECT_EQ(CursorBlinkPhase, 1) << "shown at once";
  view.OnKillFocus(nullptr);
  EXPECT_EQ(CursorMarkView, nullptr);

  cEditablePoint *a = AddElement(30, true);
  EXPECT_FALSE(view.OnContextMenu(GetParent(view.hWnd), 0, 0)) << "another window's menu";
  EXPECT_EQ(a->edits, 0);
  EXPECT_TRUE(view.OnContextMenu(view.hWnd, 0, 0));
  EXPECT_EQ(a->edits, 1);
}

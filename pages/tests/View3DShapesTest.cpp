// The 3D view's shape and material commands in a real view window: the cut of polygons by the
// construction points (areas), the conversion of a box into its faces (closed-form areas), the
// boolean's operands, order and messages, the material requests as a table of modes, and the ground
// and sky with the settings behind them.
#include "View3DMaterials.h"
#include "View3DShapes.h"
#include "View3DExchange.h"
#include "ColourDialogDouble.h"
#include "ObjectTargetDialog.h"
#include "cView3D.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "MessageBox.h"
#include "PointElementTestSupport.h"
#include "QtTestFixture.h"
#include "TestAtoms.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "WinWindow.h"
#include "cWin.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cColor3D.h"
#include "cIniAtom.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "cTextureBind.h"
#include "Paths.h"
#include "AtomTypes.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace mdlt::win;

namespace {

// An element of a given type id holding a material (stands in for BOOL3D and other kinds of the
// folders above).
class cTypedElement : public cPointAtom {
public:
  explicit cTypedElement(int32_t type, int tag = 0) : type(type), tag(tag) {}
  int32_t TypeId() const override { return type; }
  cColor3D *GetColor() override { return &material; }
  // The count tells a test whether a material was handed over at all, even one that equals the old
  // material.
  void SetColor(const cColor3D *m, uint32_t) override { material.CopyFrom(m), ++coloured; }
  // A clone keeps type and tag but starts with a fresh material and coloured at 0, so a test that
  // compares colours has to hold the original element.
  cAtom *Clone() const override { return new cTypedElement(type, tag); }
  int32_t type;
  int tag;
  cColor3D material;
  int coloured = 0;
};

// The ground and sky kinds (of the folder above) stood in for by typed elements.
class cKindScope {
public:
  // RegisterAtomClass hands back the factory it replaces, and the destructor registers that one
  // again. The scope must therefore be alive whenever a command creates the element. The factory
  // holds its own copy of id.
  explicit cKindScope(int32_t id)
      : id(id), old(RegisterAtomClass(id, [id]() -> cAtom * { return new cTypedElement(id); }))
  {
  }
  ~cKindScope() { RegisterAtomClass(id, old); }

private:
  int32_t id;
  AtomFactory old;
};

// Answers for the cut dialog, the boolean and the material dialog. A test sets cutOption,
// booleanGives or materialAnswer first, runs a command, then reads the counts and recorded calls.
class cServicesDouble : public cView3DShapeServices {
public:
  int RunCutDialog(HWND) override
  {
    ++cutDialogs;
    return cutOption;
  }
  // The result carries tag 99, which no operand in these tests has, so it can be told from them.
  // Null stands for an empty result.
  cAtom *BooleanOf(cAtom &a, cAtom &b, char operation) override
  {
    calls.push_back({&a, &b, operation});
    return booleanGives ? new cTypedElement(41, 99) : nullptr;
  }
  bool EditMaterial(HWND, cColor3D &material) override
  {
    ++materialDialogs;
    // Kept before the answer is written over it, so seen holds what the dialog was opened with.
    // Without an OK the caller's material stays untouched.
    seen = material;
    if (materialAnswer)
      material = answerMaterial;
    return materialAnswer;
  }
  struct Call {
    // Kept for comparing addresses; the operands belong to the view's list, not to this record.
    cAtom *a, *b;
    char operation;
  };
  int cutDialogs = 0, cutOption = 0;
  std::vector<Call> calls;
  bool booleanGives = true;
  int materialDialogs = 0;
  bool materialAnswer = false;
  cColor3D seen, answerMaterial;
};

// The area of a polygon's contours in the plane z = const (holes run the other way round).
double Area(const cAtomPolyg3D &polygon)
{
  // Half the sum of x1*y2 - x2*y1 along each contour gives a signed area, so a hole running the
  // other way subtracts itself: a 10 by 10 square with a 2 by 2 hole gives 100 - 4 = 96.
  double total = 0, contour = 0;
  size_t start = 0;
  const auto &v = polygon.vertices;
  auto close = [&](size_t end) {
    for (size_t i = start; i < end; ++i) {
      // The last vertex joins back to the first of its own contour, not to the first of the
      // polygon.
      const cVertex3D &p = v[i], &q = v[i + 1 < end ? i + 1 : start];
      contour += double(p.x) * q.y - double(q.x) * p.y;
    }
    total += contour / 2;
    contour = 0;
  };
  // The flag 0x4000 marks the vertex that opens a further contour. Counting up to v.size() closes
  // the last contour too, and an empty polygon skips the loop and gives 0.
  for (size_t i = 1; i <= v.size(); ++i)
    if (i == v.size() || (v[i].flags & 0x4000)) {
      close(i);
      start = i;
    }
  // The sign depends on which way the outer contour runs, and the cut may give either.
  return std::fabs(total);
}

cAtomPolyg3D *Square(float x0, float y0, float x1, float y1)
{
  // The corners run round in order, so with x0 < x1 and y0 < y1 the signed area is positive. The
  // new polygon belongs to the caller until a list takes it.
  const cVertex3D v[4] = {{x0, y0, 0, 0, 0}, {x1, y0, 0, 0, 0}, {x1, y1, 0, 0, 0}, {x0, y1, 0, 0, 0}};
  return cAtomPolyg3D::Create(4, v);
}

class View3DShapes : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestView3DShapesDesk",
                        [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestView3DShapesDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0,
                          nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    ShowWindow(view.hWnd, SW_SHOW);
    // The viewport call that follows acts on the current OpenGL context, so the view's context has
    // to be made current first.
    ASSERT_TRUE(view.MakeCurrent());
    glViewport(0, 0, 320, 240);
    // An empty function, so that selecting elements makes no sound during the tests.
    view.selectionBeep = [] {};
    previous = SetView3DShapeServices(&services);
    // The default material is shared by the whole program and one test changes it, so its value is
    // kept here and put back in TearDown.
    defaultMaterial = DefaultMaterial3D();
  }
  void TearDown() override
  {
    SetView3DShapeServices(previous);
    // Tests set this form to functions that refer to their own locals, so it must not outlive
    // them.
    BooleanChoiceForm() = nullptr;
    DefaultMaterial3D() = defaultMaterial;
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
  }
  void Points(std::initializer_list<std::pair<float, float>> xy)
  {
    // Starting from zero makes each call replace the earlier outline instead of adding to it.
    view.points.count = 0;
    for (auto [x, y] : xy) {
      cVector3D p{x, y, 0};
      view.points.AddPoint(0, p, false, false);
    }
  }
  template <class T> T *Add(T *element, bool selected)
  {
    // The element joins the list, which owns it from then on, and is selected afterwards. The
    // pointer returned is for checking and must not be deleted by the test.
    view.MainList().Append(element);
    element->Select(selected);
    return element;
  }
  // Calls the handler directly rather than sending a message, so a test sees whether the view says
  // it handled the command.
  bool Command(int id) { return view.OnCommand(id, 0, nullptr); }

  cView3D view;
  HWND desk = nullptr;
  cServicesDouble services;
  cView3DShapeServices *previous = nullptr;
  cColor3D defaultMaterial;
  pointtest::cCutterScope cutter;
};

// ---- the cut ------------------------------------------------------------------------------------

TEST_F(View3DShapes, SquareCutBySquareOutlineGivesTheAreasOfEachOption)
{
  struct Case {
    int option;
    // The square has 10 x 10 = 100 and the outline 2 x 2 = 4, so removing the inside leaves 96 and
    // removing the outside leaves 4. Merging the contours keeps 100.
    double area;
  };
  // Inside removed (the hole), outside removed (the small square), contours merged (unchanged).
  for (const Case c : {Case{0, 96}, Case{1, 4}, Case{3, 100}}) {
    // Each option starts from a fresh square, as the earlier round leaves its restored one behind.
    view.MainList().DeleteAll();
    Add(Square(0, 0, 10, 10), true);
    Points({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    services.cutOption = c.option;
    Command(40122);
    ASSERT_EQ(view.MainList().Count(), 1) << c.option;
    // The polygon is looked up again because the cut may have put a new one in place of the square
    // added above.
    auto *polygon = dynamic_cast<cAtomPolyg3D *>(view.MainList().First());
    ASSERT_NE(polygon, nullptr);
    EXPECT_NEAR(Area(*polygon), c.area, 1e-3) << c.option;
    EXPECT_EQ(view.points.count, 0) << "the outline's points are consumed";
    view.Undo();
    EXPECT_EQ(view.points.count, 4) << "one undo gives the points back";
    ASSERT_EQ(view.MainList().Count(), 1) << "and the polygon as it was, alone";
    // Fetched anew: the undo may bring back another object than the one held since the cut.
    polygon = dynamic_cast<cAtomPolyg3D *>(view.MainList().First());
    ASSERT_NE(polygon, nullptr);
    EXPECT_NEAR(Area(*polygon), 100, 1e-3) << c.option;
  }
}

TEST_F(View3DShapes, CutThatEmptiesPolygonsDeletesThemAndTheirEmptyGroup)
{
  // This square and the group's member below both lie wholly within the outline from 2 to 4, so
  // option 0, which removes the inside, leaves nothing of either.
  Add(Square(2.5f, 2.5f, 3.5f, 3.5f), true);
  auto *group = new cAtomList;
  group->Append(Square(2.2f, 2.2f, 2.8f, 2.8f));
  Add(group, true);
  cAtomPolyg3D *outside = Add(Square(20, 20, 30, 30), false);
  Points({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
  services.cutOption = 0;
  Command(40122);
  ASSERT_EQ(view.MainList().Count(), 1);
  // Comparing the address shows that the very same element is still there, not a copy with the
  // same area.
  EXPECT_EQ(view.MainList().First(), outside) << "an unselected polygon is left alone";
  EXPECT_NEAR(Area(*outside), 100, 1e-3);
}

TEST_F(View3DShapes, CutNeedsThreePointsAndAnAcceptedDialog)
{
  cAtomPolyg3D *square = Add(Square(0, 0, 10, 10), true);
  // Two points enclose nothing, so the command gives up before it opens the dialog.
  Points({{2, 2}, {4, 4}});
  Command(40122);
  EXPECT_EQ(services.cutDialogs, 0) << "two points: nothing is asked";
  Points({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
  services.cutOption = -1; // cancelled
  Command(40122);
  EXPECT_EQ(services.cutDialogs, 1);
  // Cancelling keeps the outline, so the user can run the cut again without setting the points
  // anew.
  EXPECT_EQ(view.points.count, 4);
  EXPECT_NEAR(Area(*square), 100, 1e-3);
  // A degenerate outline: the points go (with undo), nothing else changes.
  Points({{2, 2}, {4, 2}, {6, 2}});
  // These three points all have y = 2. They pass the count of three, but the outline has no area
  // and so nothing to cut with.
  services.cutOption = 0;
  Command(40122);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_NEAR(Area(*square), 100, 1e-3);
}

TEST_F(View3DShapes, CutOfABoxAndAPolygonConvertsFirstAndKeepsTheTurn)
{
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, 10, 10, 10);
  // The turn is held apart from the matrix, and the cut has to carry it over to the group that
  // replaces the box.
  box->roty = 0.5;
  Add(box, true);
  Add(Square(20, 0, 30, 10), true);
  // This one lies outside the outline, which ends at 40, so option 1 would empty it if the cut
  // took in unselected polygons.
  cAtomPolyg3D *unselected = Add(Square(100, 100, 110, 110), false);
  const int32_t boxType = box->TypeId(); // the box itself goes with the cut
  Points({{-5, -5}, {40, -5}, {40, 40}, {-5, 40}});
  services.cutOption = 1; // the outside goes: every face in the outline's plane or seen through it
  Command(40122);
  // The box and the selected polygon became one group, and the unselected polygon is the second
  // element.
  ASSERT_EQ(view.MainList().Count(), 2);
  cAtom *result = view.MainList().First();
  EXPECT_TRUE(result->IsList()) << "the faces and the polygon, as one group";
  EXPECT_DOUBLE_EQ(result->roty, 0.5);
  // One undo gives back exactly the state before the cut: the box and the polygon in their order,
  // both selected, the points, and no piece of the cut.
  view.Undo();
  // The box, the polygon and the unselected one: the group of the cut must be gone, or there would
  // be four.
  ASSERT_EQ(view.MainList().Count(), 3);
  EXPECT_EQ(view.MainList().First()->TypeId(), boxType);
  EXPECT_DOUBLE_EQ(view.MainList().First()->roty, 0.5);
  auto *polygon = dynamic_cast<cAtomPolyg3D *>(view.MainList().First()->next);
  ASSERT_NE(polygon, nullptr);
  EXPECT_NEAR(Area(*polygon), 100, 1e-3);
  EXPECT_EQ(view.MainList().First()->next->next, unselected);
  EXPECT_NE(view.MainList().First()->selectionNumber, 0);
  EXPECT_NE(polygon->selectionNumber, 0);
  EXPECT_EQ(unselected->selectionNumber, 0);
  EXPECT_EQ(view.points.count, 4);
  // A second undo finds nothing to take back, which shows that the whole cut, conversion included,
  // was recorded as a single step.
  view.Undo();
  EXPECT_EQ(view.MainList().Count(), 3) << "nothing else was recorded";
}

// ---- the conversion -----------------------------------------------------------------------------

TEST_F(View3DShapes, ConvertedBoxGivesItsSixFacesByArea)
{
  auto *box = new cAtomBox;
  // Scaled and then moved, the box spans x from 5 to 7, y from 0 to 3 and z from 0 to 4, which
  // gives the centre and the face areas used below.
  Matrix3DScale(box->m_matrix, 2, 3, 4);
  Matrix3DTranslate(box->m_matrix, 5, 0, 0);
  box->SetName("caisse", false);
  // Two marks that the conversion must reset, and a section of its own that it must leave as it
  // is.
  box->SetText("[0]\r\nLibrary=KITCHEN\r\nChecksum=1234\r\n[more]\r\nk=v");
  Add(box, true);
  ASSERT_TRUE(view.ConvertSelection());
  ASSERT_EQ(view.MainList().Count(), 1);
  auto *group = dynamic_cast<cAtomList *>(view.MainList().First());
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group->selectionNumber, 0) << "the result is selected";
  std::vector<double> areas;
  for (cAtom *e = group->First(); e; e = e->next) {
    auto *face = dynamic_cast<cAtomPolyg3D *>(e);
    ASSERT_NE(face, nullptr);
    // Each face in its own plane: the area from the cross products of its fan.
    const auto &v = face->vertices;
    cVector3D sum{0, 0, 0};
    // The fan's triangles all start at v[0]. Half the length of their summed cross products is the
    // area of a flat polygon: a 2 by 3 face gives 6 + 6 = 12, hence 6.
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      const cVector3D a{v[i].x - v[0].x, v[i].y - v[0].y, v[i].z - v[0].z};
      const cVector3D b{v[i + 1].x - v[0].x, v[i + 1].y - v[0].y, v[i + 1].z - v[0].z};
      sum.x += a.y * b.z - a.z * b.y, sum.y += a.z * b.x - a.x * b.z, sum.z += a.x * b.y - a.y * b.x;
    }
    areas.push_back(std::sqrt(double(sum.x) * sum.x + double(sum.y) * sum.y + double(sum.z) * sum.z) / 2);
    // Each face looks out of the box (centre (6, 1.5, 2)).
    const cVector3D out{v[0].x - 6.0f, v[0].y - 1.5f, v[0].z - 2.0f};
    // A positive product means that the normal points away from the centre. On the face x = 7 the
    // step outwards is 1, so a normal of (1, 0, 0) gives 1, while one turned inwards would give
    // -1.
    EXPECT_GT(out.x * face->normal.x + out.y * face->normal.y + out.z * face->normal.z, 0) << "face " << areas.size();
  }
  // Sorted because the order in which the faces come out is not part of what is tested.
  std::sort(areas.begin(), areas.end());
  const std::vector<double> expected = {6, 6, 8, 8, 12, 12}; // 2 x 3, 2 x 4, 3 x 4
  // Must hold before the loop, which indexes both vectors by the length of areas.
  ASSERT_EQ(areas.size(), expected.size());
  for (size_t i = 0; i < areas.size(); ++i)
    EXPECT_NEAR(areas[i], expected[i], 1e-4) << i;
  // The name was set in small letters and is read back in capitals.
  EXPECT_STREQ(group->Name(), "CAISSE");
  cIniAtom marks(group);
  // The converted shape no longer carries the box's marks: 1234 has become 0, and KITCHEN has
  // become *user*.
  EXPECT_EQ(marks.GetProfileString("Checksum", ""), "0");
  EXPECT_EQ(marks.GetProfileString("Library", ""), "*user*");
  EXPECT_NE(std::string(group->Text()).find("k=v"), std::string::npos) << "the rest of the text moves with it";
  // Unlike the undo of a cut, this one leaves the new group in the list, so there are two
  // elements.
  view.Undo();
  ASSERT_EQ(view.MainList().Count(), 2) << "the box comes back beside its polygons";
}

TEST_F(View3DShapes, ConversionWithoutSelectionOrFacesChangesNothing)
{
  Add(new cAtomBox, false);
  EXPECT_FALSE(view.ConvertSelection());
  Add(new cPointAtom, true); // draws nothing
  // The first element is the box, so the point element is the sole selection: something is
  // selected, but it yields no faces.
  view.MainList().First()->Select(false);
  EXPECT_FALSE(view.ConvertSelection());
  EXPECT_EQ(view.MainList().Count(), 2);
}

// ---- the boolean --------------------------------------------------------------------------------

TEST_F(View3DShapes, BooleanTakesTheFirstSelectedAsAAndSaysWhatWentWrong)
{
  std::vector<std::string> boxes;
  // Collects the text of each message and answers OK, so that no message box waits for a user.
  mdlt::cScopedMessageBoxPresenter presenter{[&](const mdlt::cMessageBoxRequest &r) {
    boxes.push_back(r.text);
    return mdlt::IDOK;
  }};
  // The choices are the program's own array, not a copy, so this first check must come before a
  // form changes them.
  bool (&choices)[4] = BooleanChoices();
  EXPECT_TRUE(choices[0] && !choices[1] && !choices[2] && !choices[3]) << "subtraction at first";
  int forms = 0;
  bool answer[4] = {true, false, false, false};
  // Reads answer each time it is called, so changing that array later changes what the next form
  // chooses.
  BooleanChoiceForm() = [&](HWND, bool(&c)[4]) {
    ++forms;
    std::copy(answer, answer + 4, c);
    return true;
  };
  cTypedElement *a = Add(new cTypedElement(41, 1), false), *b = Add(new cTypedElement(41, 2), false);
  cTypedElement *third = Add(new cTypedElement(41, 3), false);
  // Three selected: nothing.
  a->Select(true), b->Select(true), third->Select(true);
  // The number of operands is checked before the choice form opens, hence no form here.
  EXPECT_FALSE(view.BooleanCommand());
  EXPECT_EQ(forms, 0);
  // A BOOL3D and another kind.
  third->Select(false);
  // The types differ, 41 against 7, and with a and this one selected the pair is refused with a
  // message.
  auto *other = Add(new cTypedElement(7), false);
  b->Select(false), other->Select(true);
  EXPECT_FALSE(view.BooleanCommand());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Not a boolean primitiv");
  other->Select(false);
  // B selected before A, each choice: the operation of the first chosen one.
  struct Case {
    // In the order -, +, *, ^. Where two are chosen the earlier one counts: {false, true, true,
    // false} gives '+'.
    bool chosen[4];
    char operation;
  };
  for (const Case c : {Case{{true, true, false, false}, '-'}, Case{{false, true, true, false}, '+'},
                       Case{{false, false, true, true}, '*'}, Case{{false, false, false, true}, '^'}}) {
    std::copy(c.chosen, c.chosen + 4, answer);
    // Both are deselected first so that b is selected before a. In the list a comes first, so the
    // check on A below tells selection order from list order.
    a->Select(false), b->Select(false);
    b->Select(true), a->Select(true);
    // With an empty result the operands are kept, so the same two serve in each round.
    services.booleanGives = false;
    services.calls.clear();
    boxes.clear();
    EXPECT_FALSE(view.BooleanCommand());
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0].a, b) << "the one selected first is A";
    EXPECT_EQ(services.calls[0].b, a);
    EXPECT_EQ(services.calls[0].operation, c.operation);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Boolean operation : Result empty !");
    EXPECT_EQ(view.MainList().Count(), 4) << "both operands stay";
  }
  // Nothing chosen: no operation.
  std::fill(answer, answer + 4, false);
  // Both operands are still selected here, so the missing choice alone is what stops the
  // operation.
  services.calls.clear();
  EXPECT_FALSE(view.BooleanCommand());
  EXPECT_TRUE(services.calls.empty());
  // A result replaces both operands, with undo.
  std::fill(answer, answer + 4, false);
  answer[1] = true;
  services.booleanGives = true;
  EXPECT_TRUE(view.BooleanCommand());
  // Four elements less the two operands plus the result make three.
  ASSERT_EQ(view.MainList().Count(), 3);
  auto *result = static_cast<cTypedElement *>(view.MainList().First());
  EXPECT_EQ(result->tag, 99);
  EXPECT_NE(result->selectionNumber, 0);
  // The result is now the one selected element, so there is no pair to combine, yet the command
  // still counts as handled.
  EXPECT_TRUE(Command(40264)) << "the command answers handled whatever happens";
}

// ---- materials ----------------------------------------------------------------------------------

cColor3D Material(uint8_t r, int texture = 0)
{
  cColor3D m;
  // The red value serves as the mark by which the tests recognise a material. Texture 0 means
  // none.
  m.r = r, m.g = 0, m.b = 0, m.a = 255;
  m.SetTextureId(texture);
  return m;
}

TEST_F(View3DShapes, MaterialRequestModesAsATable)
{
  struct Case {
    // A negative mode reads a material from an element into the record, a positive one gives the
    // record to elements, and 0 does neither.
    int mode;
    bool targetAnswer;      // the target dialog's OK (it marks element 2)
    bool selectFirst;       // element 0 selected (otherwise element 1 is, inside a group)
    bool yes;               // the answer to a question
    bool result;
    // The record starts at red 200 and the elements at 10 to 13, so this value names the element
    // that was read, or 200 if none was.
    uint8_t recordRed;      // the request's record afterwards
    std::vector<int> given; // elements that received the record (red 200)
    int questions;
  };
  const Case cases[] = {
      {-1, false, true, false, true, 10, {}, 0},    // read the first selected
      {-1, false, false, false, true, 11, {}, 0},   // ... depth first inside a group
      {-2, true, true, false, true, 12, {}, 0},     // read the marked one
      {-2, false, true, false, false, 200, {}, 0},  // target dialog cancelled
      {1, false, true, false, true, 200, {0}, 0},   // apply to the selection
      {5, false, false, false, true, 200, {1}, 0},  // any other positive mode: the same (groups pass it on)
      {2, true, true, false, true, 200, {2}, 0},    // apply to the marked ones
      {2, false, true, false, false, 200, {}, 0},   // cancelled
      {3, false, true, true, true, 200, {0, 3}, 1}, // every element with element 0's texture
      {3, false, true, false, false, 200, {}, 1},   // the question answered no
      {3, false, false, true, false, 200, {}, 0},   // the first selected has no texture: no question
      {0, false, true, false, true, 200, {}, 0},    // nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " selectFirst " << c.selectFirst);
    // Applying a material changes the elements, so each case builds its own set.
    view.MainList().DeleteAll();
    cTypedElement *e[4] = {new cTypedElement(5, 0), new cTypedElement(5, 1), new cTypedElement(5, 2),
                           new cTypedElement(5, 3)};
    // Elements 0 and 3 share texture 77 and the other two have none. Mode 3 therefore reaches
    // element 3 although it isn't selected, and asks nothing when it starts from element 1.
    e[0]->material = Material(10, 77);
    e[1]->material = Material(11);
    e[2]->material = Material(12);
    e[3]->material = Material(13, 77);
    view.MainList().Append(e[0]);
    auto *group = new cAtomList;
    // Element 1 sits inside a group, so selecting the group tests that reading goes down into it
    // and applying is passed on.
    group->Append(e[1]);
    view.MainList().Append(group);
    view.MainList().Append(e[2]);
    view.MainList().Append(e[3]);
    if (c.selectFirst)
      e[0]->Select(true);
    else
      group->Select(true);
    SetObjectTargetDialog([&](HWND, cAtomList &) {
      if (c.targetAnswer)
        e[2]->selectionNumber = -5;
      return c.targetAnswer;
    });
    int questions = 0;
    mdlt::cScopedMessageBoxPresenter presenter{[&](const mdlt::cMessageBoxRequest &) {
      ++questions;
      return c.yes ? mdlt::IDYES : mdlt::IDNO;
    }};
    cColor3D record = Material(200);
    // The mode travels in wParam and the record's address in lParam. SendMessage returns after the
    // request is done, so a local record is enough.
    const LRESULT answer = SendMessage(view.hWnd, WM_USER + 102, WPARAM(c.mode), reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(answer != 0, c.result);
    EXPECT_EQ(record.r, c.recordRed);
    for (int i = 0; i < 4; ++i) {
      const bool given = std::find(c.given.begin(), c.given.end(), i) != c.given.end();
      EXPECT_EQ(e[i]->material.r == 200, given) << "element " << i;
    }
    EXPECT_EQ(questions, c.questions);
    if (c.mode == -2 || c.mode == 2) {
      // A negative number left behind would still count as a mark, so it has to be gone after
      // reading as well as after applying.
      EXPECT_GE(e[2]->selectionNumber, 0) << "the marks become an ordinary selection";
    }
  }
  SetObjectTargetDialog({});
}

TEST_F(View3DShapes, TheTargetDialogRunsWithTheViewsShownDialogsOutOfItsWay)
{
  // Dialogs made for the view (its modeless dialogs, whose system owner is the top-level window,
  // as the window layer gives it), one shown and one hidden, and one made for another window.
  struct cOwned {
    cWin object;
    HWND window = nullptr;
  } shown, hidden, other;
  const auto make = [&](cOwned &owned, HWND parent, bool visible) {
    owned.window = CreateWindowEx(0, "TestView3DShapesDesk", "owned", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 40,
                                  40, desk, 0, nullptr);
    // The three windows have the same system owner, so hParent alone tells the view's two dialogs
    // from the one made for another window.
    owned.object.hParent = parent;
    // Ties the window to its object, through which its hParent can be found.
    WinMapBind(owned.window, &owned.object);
  };
  make(shown, view.hWnd, true);
  make(hidden, view.hWnd, false);
  make(other, desk, true);
  ASSERT_TRUE(shown.window && hidden.window && other.window);
  auto *element = Add(new cTypedElement(5), true);
  element->material = Material(10);
  // Reading and applying both run the dialog, and the views' dialogs must come back whether it is
  // accepted or cancelled.
  for (int mode : {-2, 2})
    for (bool answer : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " answer " << answer);
      int runs = 0;
      SetObjectTargetDialog([&](HWND, cAtomList &) {
        ++runs;
        EXPECT_FALSE(IsWindowVisible(shown.window)) << "hidden while the target dialog runs";
        EXPECT_FALSE(IsWindowVisible(hidden.window));
        EXPECT_TRUE(IsWindowVisible(other.window)) << "not the view's";
        // The element is marked even when the answer is a cancel, so that case runs with a mark
        // left by the dialog.
        element->selectionNumber = -1;
        return answer;
      });
      cColor3D record = Material(200);
      SendMessage(view.hWnd, WM_USER + 102, WPARAM(mode), reinterpret_cast<LPARAM>(&record));
      EXPECT_EQ(runs, 1);
      EXPECT_TRUE(IsWindowVisible(shown.window)) << "shown again afterwards";
      EXPECT_FALSE(IsWindowVisible(hidden.window)) << "a dialog hidden before stays hidden";
      EXPECT_TRUE(IsWindowVisible(other.window));
    }
  SetObjectTargetDialog({});
  for (cOwned *owned : {&shown, &hidden, &other}) {
    // The objects are locals of this test, so each window is taken out of the map and destroyed
    // before they go.
    WinMapRemove(owned->window);
    DestroyWindow(owned->window);
  }
}

TEST_F(View3DShapes, ApplyingWithNothingSelectedOffersANewDefaultMaterial)
{
  auto *element = Add(new cTypedElement(5), false);
  std::vector<std::string> texts;
  mdlt::cScopedMessageBoxPresenter presenter{[&](const mdlt::cMessageBoxRequest &r) {
    texts.push_back(r.text);
    return mdlt::IDYES;
  }};
  cColor3D record = Material(123);
  record.SetTexFactor(2.5f);
  // Mode 1 applies to the selection. As nothing is selected, the view asks instead, and the yes
  // given above makes the record the default material.
  EXPECT_TRUE(view.OnMaterialRequest(&record, 1));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Il n'y a pas d'objet sélectionné."), std::string::npos);
  // The count stays 0: the element wasn't even handed the material.
  EXPECT_EQ(element->coloured, 0);
  EXPECT_EQ(DefaultMaterial3D().r, 123);
  // Written to the user's configuration folder, where the next start reads it first.
  const std::filesystem::path file = DefaultMaterialFile();
  EXPECT_EQ(file.parent_path(), mdlt::UserConfigDir());
  ASSERT_TRUE(std::filesystem::exists(file));
  // Overwritten in memory first, so the 123 checked below can have come from the file alone.
  DefaultMaterial3D() = Material(1);
  // The second folder doesn't exist, so the material must be found in the user's own folder.
  ASSERT_TRUE(LoadDefaultMaterial3D(mdlt::UserConfigDir().string(), "/nonexistent"));
  // The colour may come back one step off after its way through the file.
  EXPECT_NEAR(DefaultMaterial3D().r, 123, 1);
  EXPECT_FLOAT_EQ(DefaultMaterial3D().GetTexFactor(), 2.5f);
  // The file would otherwise be read as the default material by whatever loads it next.
  std::filesystem::remove(file);
}

// ---- ground and sky -----------------------------------------------------------------------------

TEST_F(View3DShapes, SkyRotationSettingGivesTheRotationByteAndTheHighBit)
{
  // The rotation doesn't fit in a byte: 300 = 256 + 44, so the byte holds 44 and a flag stands for
  // the 256.
  const int32_t rotation = 300, texture = 4242;
  const double factor = 3.0;
  // The settings are raw binary values, four bytes for a whole number and eight for a double, and
  // are read back with the same sizes.
  RegWriteBinary("SKY_ROTATION", &rotation, 4);
  RegWriteBinary("SKY_TEXTURE", &texture, 4);
  RegWriteBinary("SKY_KTEX", &factor, 8);
  // Registered before the command runs, since the view creates its sky through this factory.
  cKindScope sky3D(ATOM_SKY3D);
  Command(40238);
  cAtom *sky = view.AuxList().FindByType(ATOM_SKY3D);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(services.materialDialogs, 1) << "a new sky opens its dialog at once";
  // A reference into the sky's own material, so it is valid as long as the sky is in the list.
  const cColor3D &m = *sky->GetColor();
  EXPECT_EQ(m.Param(cColor3D::kTexRotation), 44);
  EXPECT_TRUE(m.Param(cColor3D::kFlags) & cColor3D::kFlagTexRotation256);
  EXPECT_EQ(m.GetTexRotation(), 300);
  EXPECT_EQ(m.GetTextureId(), texture);
  EXPECT_FLOAT_EQ(m.GetTexFactor(), 3.0f);
  // OK in the sky's dialog stores the material's values.
  services.materialAnswer = true;
  services.answerMaterial = m;
  // Another value above 255, so the stored setting must be the whole rotation, 359, and not its
  // low byte, 103.
  services.answerMaterial.SetTexRotation(359);
  EXPECT_TRUE(view.EditSkyMaterial());
  int32_t stored = 0;
  ASSERT_TRUE(RegReadBinary("SKY_ROTATION", &stored, 4));
  EXPECT_EQ(stored, 359);
  // The same command removes the sky when there is one. After this, sky and m must no longer be
  // used.
  Command(40238);
  EXPECT_EQ(view.AuxList().FindByType(ATOM_SKY3D), nullptr) << "the second time removes it";
}

TEST_F(View3DShapes, GroundTwiceAddsThenRemovesAndItsDialogStoresTheSettings)
{
  cKindScope ground3D(ATOM_GROUND3D);
  // This command edits an existing ground and doesn't create one.
  Command(40167);
  EXPECT_EQ(services.materialDialogs, 0) << "no ground: nothing shown";
  // Two settings that must not be taken as they stand: 7.5 is clamped to 1, which is 255 in the
  // byte, and the factor 9 is passed over for a new ground.
  const double reflection = 7.5, ignoredFactor = 9;
  const int32_t texture = 55;
  RegWriteBinary("FLOOR_KREFLECT", &reflection, 8);
  RegWriteBinary("FLOOR_KTEX", &ignoredFactor, 8);
  RegWriteBinary("FLOOR_TEXTURE", &texture, 4);
  Command(40166);
  cAtom *ground = view.AuxList().FindByType(ATOM_GROUND3D);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(services.materialDialogs, 1);
  EXPECT_EQ(ground->GetColor()->Param(cColor3D::kReflect), 255) << "a reflection above 1 is clamped";
  EXPECT_FLOAT_EQ(ground->GetColor()->GetTexFactor(), 1.0f) << "a new ground starts at factor 1";
  EXPECT_EQ(ground->GetColor()->GetTextureId(), 55);
  services.materialAnswer = true;
  services.answerMaterial = Material(90);
  // The reflection is kept in a byte, whose step is 1 / 255 or about 0.004, so the check below
  // allows 0.005.
  services.answerMaterial.SetReflect(0.4f);
  services.answerMaterial.SetTexFactor(2);
  Command(40167);
  EXPECT_EQ(ground->GetColor()->r, 90);
  double stored = 0;
  ASSERT_TRUE(RegReadBinary("FLOOR_KREFLECT", &stored, 8));
  EXPECT_NEAR(stored, 0.4, 0.005);
  ASSERT_TRUE(RegReadBinary("FLOOR_KTEX", &stored, 8));
  EXPECT_DOUBLE_EQ(stored, 2);
  // Taking the ground away opens no dialog, so the count stays at two: one when it was added and
  // one for the edit.
  Command(40166);
  EXPECT_EQ(view.AuxList().FindByType(ATOM_GROUND3D), nullptr);
  EXPECT_EQ(services.materialDialogs, 2);
}

} // namespace

namespace {

TEST_F(View3DShapes, RefreshReadsEachTextureDescriptionOnceAndMarksTheUnreadable)
{
  // The texture folder and the texture table are shared by the program, so the test puts the
  // folder back and erases its two entries at the end.
  const std::string folder = TextureFolder();
  const std::filesystem::path textures = mdlt::testing::MakeTempDir("refresh-textures");
  SetTextureFolder(textures.string() + "/");
  // Colours in the description are fractions, so R=1 becomes 255 in the material.
  mdlt::testing::WriteFileBytes(textures / "rouge.tex", "[TEXTURE]\r\nR=1\r\nG=0\r\nB=0\r\nKTEX=2.5\r\n");
  const uint32_t readable = TextureIdFromName("rouge.tex"), missing = TextureIdFromName("absent.tex");
  // Entries for both names exist in the table, but absent.tex has no file yet, which makes its
  // description unreadable.
  TextureTableAt(readable) = std::make_unique<cTextureBind>(readable, "rouge.tex");
  TextureTableAt(missing) = std::make_unique<cTextureBind>(missing, "absent.tex");
  cTypedElement *first = Add(new cTypedElement(5), true), *second = Add(new cTypedElement(5), false);
  auto *group = new cAtomList;
  auto *member = new cTypedElement(5);
  group->Append(member);
  Add(group, true);
  cTypedElement *broken = Add(new cTypedElement(5), true);
  for (cTypedElement *e : {first, second, member})
    e->material = Material(10, int(readable));
  broken->material = Material(20, int(missing));
  Command(32785);
  EXPECT_EQ(first->material.r, 255) << "the description's colour";
  EXPECT_FLOAT_EQ(first->material.GetTexFactor(), 2.5f);
  EXPECT_EQ(member->material.r, 255) << "members of a selected group count";
  EXPECT_EQ(second->material.r, 10) << "an unselected element is left alone";
  // Without a readable description the element keeps its colour, 20.
  EXPECT_EQ(broken->material.r, 20);
  // After a successful read the description carries the texture's own id. The -1 checked next
  // marks one that couldn't be read.
  EXPECT_EQ(FindTextureBind(readable)->description.GetTextureId(), int(readable));
  EXPECT_EQ(FindTextureBind(missing)->description.GetTextureId(), -1) << "not read again in this refresh";
  // The next refresh tries again: the file now there is read.
  mdlt::testing::WriteFileBytes(textures / "absent.tex", "[TEXTURE]\r\nR=0\r\nG=1\r\nB=0\r\n");
  Command(32785);
  EXPECT_EQ(broken->material.g, 255);
  StockTexture().slots.erase(readable);
  StockTexture().slots.erase(missing);
  SetTextureFolder(folder);
}

// ---- reachability -------------------------------------------------------------------------------

// Each exchange, shape, material and scenery command is answered by the view itself: run through
// the view's command handler with its services present, none says it is missing.
TEST_F(View3DShapes, ItsCommandsAreHandledAndNoneTracesAMissingTool)
{
  // Counts the calls. The import gives back nothing, as if no file had been read, so the list
  // gains no element from it.
  struct cExchangeDouble : cView3DExchange {
    cAtom *ImportFile(HWND) override { return ++imports, nullptr; }
    bool ExportElements(HWND, cAtom *) override { return ++exports, true; }
    int imports = 0, exports = 0;
  } exchange;
  ViewColourDialogMaker previousMaker =
      SetViewColourDialogMaker([](HWND v, bool) { return std::make_unique<cColourDialogDouble>(v); });
  cView3DExchange *previousExchange = SetView3DExchange(&exchange);
  mdlt::cScopedMessageBoxPresenter presenter{[](const mdlt::cMessageBoxRequest &) { return mdlt::IDNO; }};
  // Cancels the choice form, so the boolean command can't start an operation.
  BooleanChoiceForm() = [](HWND, bool(&)[4]) { return false; };
  cKindScope ground(ATOM_GROUND3D), sky(ATOM_SKY3D);
  // A selected square and a three-point outline, so the cut, first in the list, has what it needs
  // to run.
  Add(Square(0, 0, 10, 10), true);
  Points({{2, 2}, {8, 2}, {8, 8}});
  // The order counts: 40166 adds the ground that 40167 then edits. Since 40166 and 40238 both
  // remove what they added when run again, each appears once, and the ground and sky are still
  // there at the end.
  const int ids[] = {40122, 40217, 40264, 40026, 40026, 32785, 40166, 40167, 40238, 40239, 40284, 40286};
  for (int id : ids) {
    // A new capture for each command, so the text belongs to that id alone.
    mdlt::testing::cTraceCapture trace;
    EXPECT_TRUE(view.IsCommand3D(id)) << id;
    EXPECT_TRUE(Command(id)) << id;
    const std::string text = trace.Text();
    EXPECT_EQ(text.find("not available"), std::string::npos) << id << ": " << text;
    EXPECT_EQ(text.find("not installed"), std::string::npos) << id << ": " << text;
  }
  EXPECT_EQ(exchange.imports, 1);
  EXPECT_EQ(exchange.exports, 1);
  EXPECT_NE(view.AuxList().FindByType(ATOM_GROUND3D), nullptr);
  EXPECT_NE(view.AuxList().FindByType(ATOM_SKY3D), nullptr);
  // The dialog made through the test's maker is released while the view and its window still
  // exist.
  view.materialDialog.reset();
  SetView3DExchange(previousExchange);
  SetViewColourDialogMaker(previousMaker);
}

} // namespace

// The repeater form, the repeat's edit, and the 3D view's repeater and animation-group commands
// over the real elements: made, undone, dissolved.
#include "FormsDouble.h"
#include "RepeaterForm.h"
#include "View3DGroupMaker.h"

#include "Elements3D.h"
#include "SolidsServices.h"
#include "cAtomAnimator3D.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cAtomRepeat3D.h"
#include "cView3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The forms are answered by each test through the double's form function, where a null one counts
// as a cancel, while the view, its list and the elements are the real ones. The group maker, the
// repeat editor and the random-turn setting are shared by the whole program, so TearDown puts them
// back.
class RepeaterForm : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterElements3D();
    RegisterSolidsElements();
    previous = View3DGroupMaker();
    InstallRepeaterDialogs();
    view.selectionBeep = [] {};
  }
  void TearDown() override
  {
    SetView3DGroupMaker(previous);
    SetRepeatEditor(nullptr);
    RepeaterRandomTurn() = false;
  }

  // The box is moved before it joins the list, so its lowest corner is at x, 0, 0. The list owns
  // it; the pointer returned is for looking at and selecting it.
  cAtomBox *AddBox(float x)
  {
    auto *box = new cAtomBox;
    cMatrix3D m;
    Matrix3DTranslate(m, x, 0, 0);
    box->Transform3D(m);
    view.MainList().Append(box);
    return box;
  }
  static std::array<float, 3> Low(cAtom &e)
  {
    cBoundBox3D b;
    e.ExtentPoints(nullptr, b);
    return {b.minX, b.minY, b.minZ};
  }

  cFormsDouble forms;
  cView3DGroupMaker *previous = nullptr;
  cView3D view;
};

} // namespace

TEST_F(RepeaterForm, CountIsAcceptedBetweenTwoAnd998AndNotAskedBelowOne)
{
  int seen = -1;
  bool disabled = false;
  forms.form = [&](const std::string &title, const std::string &format, const std::vector<DialogTarget> &targets) {
    EXPECT_EQ(title, "Répétiteur");
    EXPECT_EQ(format, " &Nombre d'occurences %3d;&Rotation Y aléatoire %1b;");
    // A null first target means that the count is not asked, and then there is nothing to write a
    // number to.
    disabled = std::holds_alternative<std::nullptr_t>(targets[0]);
    if (!disabled)
      *std::get<int *>(targets[0]) = seen;
    *BoolTarget(targets, 1) = true;
    return true;
  };
  // Both ends of the range are tried from each side: 1 and 999 are refused, 2 and 998 accepted. A
  // given count of 0 skips the question and is accepted as it is.
  struct Case {
    int32_t given, typed;
    bool accepted;
  } cases[] = {{2, 1, false}, {2, 2, true}, {2, 998, true}, {2, 999, false}, {0, 0, true}};
  for (const Case &c : cases) {
    seen = c.typed;
    int32_t count = c.given;
    bool random = false;
    EXPECT_EQ(AskRepeaterParams(random, count), c.accepted) << c.typed;
    EXPECT_EQ(disabled, c.given < 1);
    EXPECT_TRUE(random);
  }
  forms.form = nullptr;
  int32_t count = 2;
  bool random = false;
  EXPECT_FALSE(AskRepeaterParams(random, count)) << "cancelled";
  EXPECT_EQ(AskUndoRepeater(nullptr), -1);
}

TEST_F(RepeaterForm, EditingTheRepeatDrawsNewTurnsOrClearsThem)
{
  cAtomRepeat3D repeat;
  repeat.element.reset(new cAtomBox);
  // One copy of the three with a turn is enough for the box to start ticked.
  repeat.positions = {{0, 0, 0, 0.3f}, {1, 0, 0, 0}, {2, 0, 0, 0}};
  bool checkedAtStart = false, answer = false;
  forms.form = [&](const std::string &, const std::string &, const std::vector<DialogTarget> &targets) {
    checkedAtStart = *BoolTarget(targets, 1);
    *BoolTarget(targets, 1) = answer;
    return true;
  };
  EXPECT_EQ(repeat.Edit(nullptr, nullptr), 1);
  EXPECT_TRUE(checkedAtStart) << "a copy was turned";
  for (const RepeatPosition &p : repeat.positions)
    EXPECT_EQ(p.turn, 0);
  answer = true;
  EXPECT_EQ(repeat.Edit(nullptr, nullptr), 1);
  EXPECT_FALSE(checkedAtStart);
  // The turns are random, so the check asks only that they stay within the spread and that at
  // least one differs from 0.
  bool someTurned = false;
  for (const RepeatPosition &p : repeat.positions) {
    EXPECT_LE(std::fabs(p.turn), cAtomRepeat3D::kTurnSpread);
    someTurned = someTurned || p.turn != 0;
  }
  EXPECT_TRUE(someTurned);
  forms.form = nullptr;
  const std::vector<RepeatPosition> kept = repeat.positions;
  EXPECT_EQ(repeat.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(repeat.positions[0].turn, kept[0].turn) << "cancel changes nothing";
}

TEST_F(RepeaterForm, RepeaterFromTwoPointsAndItsUndoToTheOriginal)
{
  // An unselected box ahead of the selected one, so the checks below also show that the repeater
  // goes to the head of the list.
  AddBox(-5);
  cAtomBox *box = AddBox(0);
  box->Select(true);
  SetPoints(view.points, {{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}});
  forms.form = [](const std::string &, const std::string &, const std::vector<DialogTarget> &targets) {
    EXPECT_EQ(*std::get<int *>(targets[0]), 2) << "two points: the count is asked";
    *std::get<int *>(targets[0]) = 3;
    return true;
  };
  ASSERT_TRUE(view.RunStructureCommand3D(40201));
  auto *repeat = dynamic_cast<cAtomRepeat3D *>(view.MainList().First());
  ASSERT_TRUE(repeat);
  // The repeater takes over the box itself and not a copy, so the list holds two elements: the
  // repeater and the box at -5.
  EXPECT_EQ(repeat->element.get(), box);
  EXPECT_EQ(repeat->positions.size(), 3u);
  EXPECT_NE(repeat->selectionNumber, 0);
  EXPECT_EQ(view.MainList().Count(), 2);
  EXPECT_EQ(view.points.count, 0);
  cBoundBox3D b;
  repeat->ExtentPoints(nullptr, b);
  // The points are 2 apart, so three copies start at 0, 2 and 4, and the last, 1 wide, ends at 5.
  EXPECT_FLOAT_EQ(b.maxX, 5);

  // "Défaire": the first choice gives a copy of the box at the end, selected; undo brings the
  // repeater back and takes the copy away.
  forms.form = [](const std::string &title, const std::string &, const std::vector<DialogTarget> &targets) {
    EXPECT_EQ(title, "Défaire Répétiteur");
    EXPECT_TRUE(*BoolTarget(targets, 0));
    return true;
  };
  ASSERT_TRUE(view.RunStructureCommand3D(40203));
  ASSERT_EQ(view.MainList().Count(), 2);
  cAtom *copy = view.MainList().First()->next;
  EXPECT_EQ(copy->TypeId(), ATOM_BOX3D);
  EXPECT_NE(copy->selectionNumber, 0);
  EXPECT_EQ(Low(*copy), (std::array<float, 3>{0, 0, 0}));
  view.Undo();
  EXPECT_EQ(view.MainList().Count(), 2);
  // Counted by type, since either order of the two elements is accepted after the undo.
  int repeats = 0;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    repeats += e->TypeId() == ATOM_REPEAT;
  EXPECT_EQ(repeats, 1);
}

TEST_F(RepeaterForm, RepeaterFromThreePointsBecomesAGroupOfCopies)
{
  cAtomBox *box = AddBox(0);
  box->Select(true);
  SetPoints(view.points, {{0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {0, 0, 4, 0, 0}});
  bool asked = true;
  forms.form = [&](const std::string &title, const std::string &, const std::vector<DialogTarget> &targets) {
    // Two forms pass through this function and are told apart by title. In the second one, the
    // copy is unticked and the group ticked.
    if (title == "Répétiteur") {
      asked = !std::holds_alternative<std::nullptr_t>(targets[0]);
      return true;
    }
    *BoolTarget(targets, 0) = false;
    *BoolTarget(targets, 1) = true;
    return true;
  };
  ASSERT_TRUE(view.RunStructureCommand3D(40201));
  EXPECT_FALSE(asked) << "three points give the positions";
  ASSERT_EQ(view.MainList().First()->TypeId(), ATOM_REPEAT);
  ASSERT_TRUE(view.RunStructureCommand3D(40203));
  ASSERT_EQ(view.MainList().Count(), 1);
  auto *group = dynamic_cast<cAtomList *>(view.MainList().First());
  ASSERT_TRUE(group);
  EXPECT_EQ(group->TypeId(), ATOM_GROUP);
  ASSERT_EQ(group->Count(), 3);
  EXPECT_EQ(Low(*group->First()->next->next), (std::array<float, 3>{0, 0, 4}));

  // A cancelled form or a refused count builds nothing and keeps the selection.
  cAtomBox *other = AddBox(9);
  group->Select(false);
  other->Select(true);
  SetPoints(view.points, {{0, 0, 0, 0, 0}});
  forms.form = nullptr;
  view.RunStructureCommand3D(40201);
  EXPECT_EQ(view.MainList().Count(), 2);
  EXPECT_EQ(view.points.count, 1);
}

TEST_F(RepeaterForm, AnimationGroupMovedAndDissolvedLeavesItsMembersWhereTheyWere)
{
  // A deletion with its undo record first.
  AddBox(8)->Select(true);
  // Undo has to find something to take back at the end of the test, so that a record left by the
  // group commands would show up ahead of it.
  view.DeleteSelection();
  ASSERT_EQ(view.MainList().Count(), 0);
  cAtomBox *a = AddBox(0);
  cAtomBox *b = AddBox(2);
  cAtomBox *c = AddBox(4);
  // The first and the last are taken and the middle one is left out, so the order after
  // dissolving, a, c, b, differs from the original one.
  a->Select(true);
  c->Select(true);
  ASSERT_TRUE(view.RunStructureCommand3D(40172));
  auto *animator = dynamic_cast<cAtomAnimator3D *>(view.MainList().First());
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->First(), a);
  EXPECT_EQ(animator->Count(), 2);
  EXPECT_EQ(view.MainList().Count(), 2);
  EXPECT_NE(animator->selectionNumber, 0);
  // Moved as a whole: the base matrix takes the move.
  cMatrix3D move;
  Matrix3DTranslate(move, 0, 0, 10);
  // The move of 10 along z is given to the group, and the checks after dissolving find it on a and
  // c but not on b.
  animator->Transform3D(move);
  b->Select(false);
  ASSERT_TRUE(view.RunStructureCommand3D(40173));
  ASSERT_EQ(view.MainList().Count(), 3);
  EXPECT_EQ(view.MainList().First(), a) << "members at the head in their order";
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(Low(*a), (std::array<float, 3>{0, 0, 10})) << "the group's move stays";
  EXPECT_EQ(Low(*c), (std::array<float, 3>{4, 0, 10}));
  EXPECT_EQ(Low(*b), (std::array<float, 3>{2, 0, 0}));

  // Neither command keeps an undo record: Undo takes back the deletion made before them and
  // leaves the dissolved members as they are.
  view.Undo();
  ASSERT_EQ(view.MainList().Count(), 4);
  int removedBack = 0;
  for (cAtom *e = view.MainList().First(); e; e = e->next) {
    EXPECT_NE(e->TypeId(), ATOM_ANIM3D);
    // The deleted box is known by its place: the others are at x 0, 4 and 2, so only one can be at
    // 8.
    removedBack += Low(*e) == std::array<float, 3>{8, 0, 0};
  }
  EXPECT_EQ(removedBack, 1);
  EXPECT_EQ(Low(*a), (std::array<float, 3>{0, 0, 10}));
  EXPECT_EQ(Low(*c), (std::array<float, 3>{4, 0, 10}));
}

// The animator clock the camera paths drive (requests 9 and 10): start times from the path's
// keyframes and length, then the path time, down to animators within groups.
TEST_F(RepeaterForm, AnimatorClockStartsAndRunsEveryAnimatorOfThePage)
{
  auto *animator = new cAtomAnimator3D;
  animator->startView = 1;
  animator->duration = 2;
  // The animator sits inside a group, so the clock reaches it only by going down into the lists.
  auto *group = new cAtomList;
  group->Append(animator);
  view.MainList().Append(group);
  cView3DGroupMaker *clock = View3DGroupMaker();
  ASSERT_NE(clock, nullptr);
  // A leftover value, so the 0 expected after the start shows a reset.
  animator->progress = 0.9f;
  clock->StartAnimators(view.MainList(), 5, 30); // 5 keyframes over 30 s: starts at 6 s
  EXPECT_FLOAT_EQ(animator->startTime, 6);
  EXPECT_EQ(animator->progress, 0);
  clock->SetAnimatorsTime(view.MainList(), 7.5f);
  // The path time of 7.5 is 1.5 s after the start, out of a duration of 2: 0.75.
  EXPECT_FLOAT_EQ(animator->progress, 0.75f);
}

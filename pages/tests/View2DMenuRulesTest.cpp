// The 2D view's enabling rules: a table of (points, selection, list, kinds) to enabled and ticked.
#include "View2DMenuRules.h"

#include "AtomTypes.h"

#include <gtest/gtest.h>

namespace {

// Checks View2DMenuRule, which takes a command id and a cView2DMenuInputs and answers an optional
// enabled/ticked state. Counts builds the inputs from three counts and the first selected type; a
// case that needs a flag sets it afterwards by hand. Two tests walk tables of expected states, and
// the last one walks kView2DToolbarIds and asks only that a rule exists. The rule is called with
// nothing but these values, so no window or page is needed.
cView2DMenuInputs Counts(int n, int s, int N, int32_t firstType = ATOM_POLYG2D)
{
  cView2DMenuInputs in;
  in.points = n;
  in.selected = s;
  in.elements = N;
  // The type defaults to a polygon even when nothing is selected, so the rows of 40122 without a
  // type mean a polygon; the row expecting refusal for a line has to pass ATOM_LINE2D.
  in.firstSelectedType = firstType;
  return in;
}

// Rows fill this by position. The two bools at the end would swap without a compile error if their
// order changed here.
struct RuleCase {
  int id;
  cView2DMenuInputs in;
  bool enabled;
  bool checked;
};

TEST(View2DMenuRules, TableOfPointsSelectionAndKinds)
{
  cView2DMenuInputs pair = Counts(0, 2, 5);
  // The count alone does not make a pair: 40122 is expected enabled for this input, yet disabled
  // for Counts(0, 2, 2), which leaves the flag unset.
  pair.selectionIsPolygonLinePair = true;
  // A copy that differs from pair by one point only, so the two rows of 40122 that use them
  // isolate the effect of the point.
  cView2DMenuInputs pairWithPoints = pair;
  pairWithPoints.points = 1;
  cView2DMenuInputs group = Counts(0, 1, 3, ATOM_GROUP);
  group.singleSelectedIsGroup = true;
  cView2DMenuInputs modifiable = Counts(0, 1, 3);
  // The counts equal those of the plain 40028 row, Counts(0, 1, 3), so this flag alone turns the
  // expected answer from disabled to enabled.
  modifiable.firstSelectedCanModify = true;
  cView2DMenuInputs frame = Counts(0, 0, 0);
  frame.frameActive = true;
  frame.technicalMode = true;
  cView2DMenuInputs browser = Counts(0, 0, 0);
  // The open browser works in opposite ways on two commands: 40179 becomes disabled, while 40070
  // is enabled and ticked.
  browser.libraryBrowserOpen = true;
  cView2DMenuInputs history = Counts(0, 0, 0);
  history.zoomHistory = true;
  history.undoAvailable = true;

  // Each row copies its inputs, so the named ones above must have their flags set before this
  // point. Rows of one command mostly sit on both sides of a limit: 40195 is refused at 2 points,
  // enabled at 4 and refused again at 5.
  const RuleCase cases[] = {
      // Creation by point count.
      {40149, Counts(1, 0, 0), false, false},  {40149, Counts(2, 0, 0), true, false},
      {40010, Counts(2, 0, 0), false, false},  {40010, Counts(3, 0, 0), true, false},
      {40140, Counts(0, 0, 0), false, false},  {40140, Counts(3, 0, 0), true, false},
      {40140, Counts(4, 0, 0), false, false},  {40141, Counts(2, 0, 0), true, false},
      {40141, Counts(3, 0, 0), false, false},  {40183, Counts(1, 0, 0), true, false},
      {40183, Counts(2, 0, 0), false, false},  {40195, Counts(2, 0, 0), false, false},
      {40195, Counts(4, 0, 0), true, false},   {40195, Counts(5, 0, 0), false, false},
      {40012, Counts(2, 0, 0), true, false},   {40012, Counts(3, 0, 0), false, false},
      {40152, Counts(1, 0, 0), true, false},   {40152, Counts(2, 0, 0), false, false},
      {40066, Counts(9, 0, 0), true, false},
      // Selection and edition.
      {40040, Counts(0, 3, 3), false, false},  {40040, Counts(0, 2, 3), true, false},
      {40048, Counts(0, 0, 0), false, false},  {40048, Counts(0, 0, 1), true, false},
      {40044, Counts(0, 0, 2), false, false},  {40044, Counts(0, 1, 2), true, false},
      {40075, Counts(1, 1, 2), false, false},  {40075, Counts(2, 1, 2), true, false},
      {40006, Counts(0, 0, 0), false, false},  {40006, history, true, false},
      // The polygon cut: one polygon and three points, or a polygon and line pair without points.
      {40122, Counts(3, 1, 1), true, false},   {40122, Counts(2, 1, 1), false, false},
      {40122, Counts(3, 1, 1, ATOM_LINE2D), false, false},
      {40122, pair, true, false},              {40122, pairWithPoints, false, false},
      {40122, Counts(0, 2, 2), false, false},
      // Transformation: translation up to four points, rotation with 0, 1 or 3.
      {40053, Counts(4, 1, 1), true, false},   {40053, Counts(5, 1, 1), false, false},
      {40053, Counts(0, 0, 1), false, false},  {40055, Counts(1, 1, 1), true, false},
      {40055, Counts(2, 1, 1), false, false},  {40055, Counts(3, 1, 1), true, false},
      {40055, Counts(4, 1, 1), false, false},  {40054, Counts(3, 1, 1), true, false},
      {40054, Counts(4, 1, 1), false, false},  {40056, Counts(2, 1, 1), true, false},
      {40056, Counts(3, 1, 1), false, false},  {32791, Counts(0, 2, 2), false, false},
      {32791, Counts(0, 1, 2), true, false},   {40086, Counts(0, 1, 1), false, false},
      {40086, Counts(1, 0, 0), true, false},   {40208, Counts(1, 1, 1), false, false},
      {40208, Counts(2, 1, 1), true, false},   {40312, Counts(2, 1, 1), false, false},
      {40028, Counts(0, 1, 3), false, false},  {40028, modifiable, true, false},
      // Position.
      {40046, Counts(0, 1, 1), true, false},   {40046, Counts(0, 2, 2), false, false},
      {40046, Counts(2, 0, 0), true, false},   {40046, Counts(3, 0, 0), false, false},
      {40047, frame, true, true},              {40047, Counts(0, 0, 0), true, false},
      {40189, Counts(1, 0, 0), false, false},  {40189, Counts(2, 0, 0), true, false},
      {40223, Counts(2, 1, 1), false, false},
      // View.
      {40076, Counts(0, 0, 0), false, false},  {40076, history, true, false},
      {40251, frame, true, true},              {40016, Counts(0, 0, 1), false, false},
      {40132, Counts(0, 0, 0), false, false},
      // Libraries, groups and the graphic page's items.
      {40179, browser, false, false},          {40179, Counts(0, 0, 0), true, false},
      {40070, browser, true, true},            {40062, group, true, false},
      {40062, Counts(0, 1, 1), false, false},  {40061, Counts(0, 1, 2), false, false},
      {40061, Counts(0, 2, 2), true, false},   {40071, Counts(1, 1, 1), true, false},
      {40071, Counts(0, 1, 1), false, false},
  };
  for (const RuleCase &c : cases) {
    const std::optional<cMenuItemState> state = View2DMenuRule(c.id, c.in);
    // Fatal on purpose: the next checks dereference the optional. A command without a rule
    // therefore ends the test at its row, and the rows after it are not run.
    ASSERT_TRUE(state.has_value()) << c.id;
    EXPECT_EQ(state->enabled, c.enabled) << c.id << " n=" << c.in.points << " s=" << c.in.selected
                                         << " N=" << c.in.elements;
    // Checked on disabled rows too, so a rule that ticks a greyed item fails here.
    EXPECT_EQ(state->checked, c.checked) << c.id;
  }
  // An id outside the rules must give an empty optional, which a caller can tell apart from a rule
  // that answers disabled.
  EXPECT_FALSE(View2DMenuRule(12345, Counts(0, 0, 0)).has_value());
}

// The commands that run dialogs and renderings, at the edges of their point counts.
TEST(View2DMenuRules, DialogCommandsFollowTheirPointCounts)
{
  struct Case {
    int id;
    int points;
    bool enabled;
  };
  // Only the point count varies here. 40060 has a lower and an upper limit (1 and 2 pass, 0 and 3
  // do not), while 40246 needs one point and still passes at 40.
  const Case cases[] = {
      {40060, 0, false}, {40060, 1, true},  {40060, 2, true},  {40060, 3, false}, {40246, 0, false},
      {40246, 1, true},  {40246, 40, true}, {40012, 0, true},  {40013, 2, true},  {40013, 3, false},
      {40066, 0, true},  {40152, 0, true},  {40322, 0, true},  {40322, 9, true},  {40102, 0, true},
      {40104, 7, true},  {40105, 7, true},  {40164, 0, true},  {40107, 3, true},  {40178, 1, false},
      {40178, 2, true},  {40199, 1, false}, {40199, 5, true},  {40326, 0, false}, {40326, 1, true},
      {40036, 0, true},  {40036, 4, true},
  };
  for (const Case &c : cases) {
    // Nothing is selected and the list is empty, so an enabled answer here cannot depend on a
    // selection.
    const std::optional<cMenuItemState> state = View2DMenuRule(c.id, Counts(c.points, 0, 0));
    ASSERT_TRUE(state.has_value()) << c.id;
    EXPECT_EQ(state->enabled, c.enabled) << c.id << " n=" << c.points;
    EXPECT_FALSE(state->checked) << c.id;
  }
}

TEST(View2DMenuRules, EveryToolbarButtonHasARule)
{
  // Only the presence of a rule is tested, not its answer. The check is not fatal, so one run
  // names every toolbar id that lacks a rule.
  for (int id : kView2DToolbarIds)
    EXPECT_TRUE(View2DMenuRule(id, Counts(0, 0, 0)).has_value()) << id;
}

} // namespace

// Elements added to the 2D view within an update batch (one script request): the same selection,
// selection box, status and picture as when each is added alone, at a cost per element that does
// not grow with the page.
#include "GrowthCheck.h"
#include "PageUpdateBatch.h"
#include "View2DFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using view2d_testing::Square;

cAtom *Polygon(float x) { return NewPolyg2D(4, Square(x, 0, 8).data()); }

// Which elements of the main list are selected, head first ("1" selected, "0" not).
std::string Selection(cView2D &view)
{
  std::string marks;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    marks += e->selectionNumber != 0 ? '1' : '0';
  return marks;
}

// Runs the steps on a new view (no window), within one batch or without; the selection after
// each step.
std::vector<std::string> RunSteps(bool batch, const std::vector<std::function<void(cView2D &)>> &steps)
{
  cView2D view{cPageSetupDlg::NoDefault{}};
  std::vector<std::string> seen;
  std::optional<cPageUpdateBatch> scope;
  if (batch)
    scope.emplace();
  for (const auto &step : steps) {
    step(view);
    seen.push_back(Selection(view));
  }
  return seen;
}

// Between two additions the script (or anything else) may select, unselect, or link a selected
// element: the next addition leaves the new element the only selected one all the same.
TEST(PageUpdateBatch2D, AddingInABatchSelectsAsAddingAlone)
{
  const auto add = [](cView2D &view) { ASSERT_TRUE(view.AddAtom(Polygon(0))); };
  const auto selectHead = [](cView2D &view) { view.MainList().First()->Select(true); };
  const auto unselectTail = [](cView2D &view) { view.MainList().Last()->Select(false); };
  const auto appendSelected = [](cView2D &view) {
    cAtom *polygon = Polygon(1);
    polygon->Select(true);
    view.MainList().Append(polygon);
  };
  const auto prependSelected = [](cView2D &view) {
    cAtom *polygon = Polygon(2);
    polygon->Select(true);
    view.MainList().Prepend(polygon);
  };
  const auto addRefused = [](cView2D &view) { EXPECT_FALSE(view.AddAtom(view.MainList().Last())); };
  const std::vector<std::vector<std::function<void(cView2D &)>>> cases = {
      {add, add, add, add},
      {add, add, selectHead, add, add},
      {add, add, unselectTail, add},
      {add, appendSelected, add, selectHead, unselectTail, add},
      {appendSelected, add, add},
      {add, prependSelected, add},
      {add, addRefused, add},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<std::string> alone = RunSteps(false, cases[i]);
    EXPECT_EQ(RunSteps(true, cases[i]), alone) << "case " << i;
    const std::string &last = alone.back();
    EXPECT_EQ(last.find('1'), last.size() - 1) << "case " << i << ": only the element added last is selected";
  }
}

// On a shown page the selection box, the status line and the picture after a batch are those of
// the same elements added one by one.
class PageUpdateBatch2DView : public view2d_testing::View2D {
protected:
  struct Shown {
    cSelectionBox2D box;
    std::array<std::string, 8> status;
    std::array<int, 3> inside, outside;
  };
  void SetUp() override
  {
    View2D::SetUp();
    // The sheet in view, filled polygons.
    view.view.centre[0] = 148;
    view.view.centre[1] = 105;
    view.view.scale = 1;
    view.view.viewHeight = 400;
    Current2DStyle.fillColor.r = 200;
    Current2DStyle.fillColor.g = 20;
    Current2DStyle.fillColor.b = 20;
  }
  void TearDown() override
  {
    Current2DStyle = c2DStyle{};
    View2D::TearDown();
  }
  Shown AddThree(bool batch)
  {
    view.MainList().DeleteAll();
    view.ComputeSelectionBox();
    view.Redraw();
    {
      std::optional<cPageUpdateBatch> scope;
      if (batch)
        scope.emplace();
      for (float x : {20.f, 60.f, 100.f})
        EXPECT_TRUE(view.AddAtom(NewPolyg2D(4, Square(x, 80, 20).data())));
    }
    ProcessEvents();
    return {view.selectionBox, view.statusTexts, PixelColour(110, 90), PixelColour(90, 90)};
  }
};

TEST_F(PageUpdateBatch2DView, ABatchShowsWhatAddingAloneShows)
{
  const Shown alone = AddThree(false);
  ASSERT_FALSE(alone.box.Empty());
  EXPECT_FLOAT_EQ(alone.box.minX, 100);
  EXPECT_NE(alone.inside, alone.outside) << "the polygon added last is drawn";
  const Shown batched = AddThree(true);
  EXPECT_FLOAT_EQ(batched.box.minX, alone.box.minX);
  EXPECT_FLOAT_EQ(batched.box.minY, alone.box.minY);
  EXPECT_FLOAT_EQ(batched.box.maxX, alone.box.maxX);
  EXPECT_FLOAT_EQ(batched.box.maxY, alone.box.maxY);
  EXPECT_EQ(batched.status, alone.status);
  EXPECT_EQ(batched.inside, alone.inside);
  EXPECT_EQ(batched.outside, alone.outside);
}

// Growth check: within a batch, the time per element added to the 2D view stays flat from 1,000
// to 10,000 elements (each addition once walked the whole list twice and redrew it). The
// polygons are made before the times are taken.
TEST(PageUpdateBatch2D, TimePerElementAddedStaysFlat)
{
  std::map<int, std::vector<std::vector<cAtom *>>> made;
  for (const auto &[elements, runs] : {std::pair{1000, mdlt::testing::kMostSmallRuns}, std::pair{10000, mdlt::testing::kMostLargeRuns}})
    for (int run = 0; run < runs; ++run) {
      std::vector<cAtom *> &polygons = made[elements].emplace_back();
      for (int i = 0; i < elements; ++i)
        polygons.push_back(Polygon(float(i)));
    }
  std::vector<std::unique_ptr<cView2D>> views; // deleted with their polygons after the times
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [&made, &views](int elements) {
        std::vector<std::vector<cAtom *>> &batches = made.at(elements);
        ASSERT_FALSE(batches.empty());
        cView2D &view = *views.emplace_back(std::make_unique<cView2D>(cPageSetupDlg::NoDefault{}));
        {
          cPageUpdateBatch batch;
          for (cAtom *polygon : batches.back())
            view.AddAtom(polygon);
        }
        batches.pop_back();
        EXPECT_NE(view.MainList().Last()->selectionNumber, 0);
        EXPECT_EQ(view.MainList().First()->selectionNumber, 0);
      },
      1000, 10000);
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
  for (auto &[elements, batches] : made)
    for (const std::vector<cAtom *> &polygons : batches)
      for (cAtom *polygon : polygons)
        delete polygon;
}

} // namespace

// Elements added to the 3D view within an update batch (one script request): the same selection
// as when each is added alone, at a cost per element that does not grow with the page.
#include "GrowthCheck.h"
#include "PageUpdateBatch.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cView3D.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

cAtomBox *Box(float x)
{
  const cVector3D corners[2] = {{x, 0, 0}, {x + 8, 8, 8}};
  return cAtomBox::Create(2, corners, 0.0f);
}

// Which elements of the main list are selected, head first ("1" selected, "0" not).
std::string Selection(cView3D &view)
{
  std::string marks;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    marks += e->selectionNumber != 0 ? '1' : '0';
  return marks;
}

// Runs the steps on a new view, within one batch or without; the selection after each step.
std::vector<std::string> RunSteps(bool batch, const std::vector<std::function<void(cView3D &)>> &steps)
{
  cView3D view;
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
TEST(PageUpdateBatch, AddingInABatchSelectsAsAddingAlone)
{
  const auto add = [](cView3D &view) { ASSERT_TRUE(view.AddAtom(Box(0))); };
  const auto selectTail = [](cView3D &view) { view.MainList().Last()->Select(true); };
  const auto unselectHead = [](cView3D &view) { view.MainList().First()->Select(false); };
  const auto appendSelected = [](cView3D &view) {
    cAtom *box = Box(1);
    box->Select(true);
    view.MainList().Append(box);
  };
  const auto addRefused = [](cView3D &view) { EXPECT_FALSE(view.AddAtom(view.MainList().First())); };
  const std::vector<std::vector<std::function<void(cView3D &)>>> cases = {
      {add, add, add, add},
      {add, add, selectTail, add, add},
      {add, add, unselectHead, add},
      {add, appendSelected, add, selectTail, unselectHead, add},
      {appendSelected, add, add},
      {add, addRefused, add},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<std::string> alone = RunSteps(false, cases[i]);
    EXPECT_EQ(RunSteps(true, cases[i]), alone) << "case " << i;
    EXPECT_EQ(alone.back().find('1'), 0u) << "case " << i << ": only the element added last is selected";
    EXPECT_EQ(alone.back().rfind('1'), 0u) << "case " << i;
  }
}

// Growth check: within a batch, the time per element added to the 3D view stays flat from 1,000
// to 10,000 elements (each addition once walked the whole list several times and redrew it). The
// boxes are made before the times are taken.
TEST(PageUpdateBatch, TimePerElementAddedStaysFlat)
{
  std::map<int, std::vector<std::vector<cAtom *>>> made;
  for (const auto &[elements, runs] : {std::pair{1000, mdlt::testing::kMostSmallRuns}, std::pair{10000, mdlt::testing::kMostLargeRuns}})
    for (int run = 0; run < runs; ++run) {
      std::vector<cAtom *> &boxes = made[elements].emplace_back();
      for (int i = 0; i < elements; ++i)
        boxes.push_back(Box(float(i)));
    }
  std::vector<std::unique_ptr<cView3D>> views; // deleted with their boxes after the times
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [&made, &views](int elements) {
        std::vector<std::vector<cAtom *>> &batches = made.at(elements);
        ASSERT_FALSE(batches.empty());
        cView3D &view = *views.emplace_back(std::make_unique<cView3D>());
        {
          cPageUpdateBatch batch;
          for (cAtom *box : batches.back())
            view.AddAtom(box);
        }
        batches.pop_back();
        EXPECT_NE(view.MainList().First()->selectionNumber, 0);
        EXPECT_EQ(view.MainList().First()->next->selectionNumber, 0);
      },
      1000, 10000);
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
  for (auto &[elements, batches] : made)
    for (const std::vector<cAtom *> &boxes : batches)
      for (cAtom *box : boxes)
        delete box;
}

} // namespace

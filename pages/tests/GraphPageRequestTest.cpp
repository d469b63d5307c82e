// The page requests that graphic pages answer, with their argument forms, and the element handed
// over by the library browser.
#include "TestGraphPage.h"

#include "QtTestFixture.h"

#include <gtest/gtest.h>

namespace {

// An element of a 2D kind (type ids from 1010).
class cFake2D : public cAtomList {
public:
  // The type id is all that sets this class apart from cAtomList, so a refusal of it where a plain
  // cAtomList is taken comes from the id.
  int32_t TypeId() const override { return 1010; }
};

class GraphPageRequests : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    std::string error;
    ASSERT_TRUE(page.Open(error)) << error;
    ProcessEvents();
  }
  LRESULT Send(int code, cPageRequestArgument argument = {})
  {
    // Each call starts from an empty request, so an answer left by an earlier one cannot satisfy a
    // later check. The answer stays in the member until the next Send.
    request = cPageRequest{};
    request.argument = std::move(argument);
    return SendPageRequest(page.hWnd, code, request);
  }
  cTestGraphPage page;
  cPageRequest request;
};

TEST_F(GraphPageRequests, AddAtomTakesOnlyElementsOfThePageKind)
{
  auto *box = new cAtomList;
  EXPECT_EQ(Send(PageRequest::kAddAtom, static_cast<cAtom *>(box)), kPageRequestDone);
  EXPECT_EQ(page.MainList().Last(), box);
  EXPECT_NE(box->selectionNumber, 0);

  // It lives on the stack and is destroyed before the fixture's page, so a page that kept it would
  // be left with a dangling pointer.
  cFake2D flat; // refused on a 3D page: the sender keeps it
  EXPECT_EQ(Send(PageRequest::kAddAtom, static_cast<cAtom *>(&flat)), 0);
  EXPECT_EQ(page.MainList().Count(), 1);
  EXPECT_EQ(flat.owner, nullptr);
  EXPECT_EQ(Send(PageRequest::kAddAtom, int32_t{5}), 0) << "an integer is not an element";
  EXPECT_EQ(Send(PageRequest::kAddAtom, static_cast<cAtom *>(nullptr)), 0);
}

TEST_F(GraphPageRequests, ListsAreHandedOutAndWrongFormsRefused)
{
  struct {
    int code;
    cAtomList *list;
  } cases[] = {{PageRequest::kMainList, &page.MainList()}, {PageRequest::kFilteredList, &page.FilteredList()}};
  for (const auto &c : cases) {
    EXPECT_EQ(Send(c.code), kPageRequestDone);
    ASSERT_TRUE(std::holds_alternative<cAtomList *>(request.answer)) << c.code;
    EXPECT_EQ(std::get<cAtomList *>(request.answer), c.list);
    // This Send resets request, so the answer above has to be checked first.
    EXPECT_EQ(Send(c.code, int32_t{1}), 0) << c.code;
  }
  EXPECT_EQ(Send(PageRequest::kReserved17), 0);
  EXPECT_EQ(Send(PageRequest::kZoomToAtom), 0) << "no element";
}

TEST_F(GraphPageRequests, ImposedSelectionDeleteAllAndTheOpenGroup)
{
  EXPECT_EQ(Send(PageRequest::kImposedSelection, int32_t{42}), kPageRequestDone);
  EXPECT_EQ(page.imposedSelection, 42);
  // The right digits in the wrong form: a string is refused and leaves the 42 set before.
  EXPECT_EQ(Send(PageRequest::kImposedSelection, std::string("42")), 0);
  EXPECT_EQ(page.imposedSelection, 42);

  // The result follows the group filtered list: 0 while it is empty, done once it holds an
  // element.
  EXPECT_EQ(Send(PageRequest::kGroupOpen), 0);
  page.GroupFilteredList().Append(new cAtomList);
  EXPECT_EQ(Send(PageRequest::kGroupOpen), kPageRequestDone);

  page.MainList().Append(new cAtomList);
  page.MainList().Append(new cAtomList);
  EXPECT_EQ(Send(PageRequest::kDeleteAll), kPageRequestDone);
  EXPECT_EQ(page.MainList().First(), nullptr);
  EXPECT_EQ(Send(PageRequest::kPageKind), kPageKind3D) << "the page window's codes still answer";
}

TEST_F(GraphPageRequests, APlacedElementAlwaysLeavesTheSender)
{
  // SendMessage returns only after the page has handled the message, so the record can live on the
  // stack and be read at once. The 3 is a marker: it would change if the page answered the query
  // sent with code 2.
  PlaceRequest place;
  place.element = new cAtomList;
  place.value = 3;
  SendMessage(page.hWnd, WM_PAGE_PLACE_REQUEST, 2, reinterpret_cast<LPARAM>(&place));
  EXPECT_EQ(place.value, 3) << "the base page wants no element";
  SendMessage(page.hWnd, WM_PAGE_PLACE_REQUEST, 1, reinterpret_cast<LPARAM>(&place));
  EXPECT_EQ(place.element, nullptr) << "placed or deleted by the page, never the sender's again";
  SendMessage(page.hWnd, WM_PAGE_PLACE_REQUEST, 1, 0); // no record: nothing happens
}

} // namespace

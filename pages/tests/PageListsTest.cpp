// The page's lists: serial numbers, added elements and their selection, the element walks, and the
// page walk over linked scenes with its weak handles.
#include "cPageLists.h"

#include "SceneLink.h"
#include "cIteratorListAux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A link view as the page walk sees it: a weak handle on another page's main list.
class cTestLink : public cAtomList, public cSceneLink {
public:
  explicit cTestLink(cSceneHandle handle) : handle(std::move(handle)) {}
  int32_t TypeId() const override { return 46; }
  cAtomList *LinkedScene() const override { return handle.lock().get(); }
  cSceneHandle handle;
};

cAtomList *Named(const char *name)
{
  auto *e = new cAtomList;
  e->SetName(name, true);
  return e;
}

std::string Walk(cPageLists &page)
{
  cIteratorListAux it(page.MainList(), page.AuxList());
  std::string names;
  for (cAtom *e = it.First(); e; e = it.Next())
    names += std::string(names.empty() ? "" : " ") + (e->Name() ? e->Name() : "-") + (it.IsSelected() ? "*" : "");
  return names;
}

TEST(PageLists, TheFourListsTakeConsecutiveSerialNumbers)
{
  cPageLists page;
  EXPECT_EQ(page.FilteredList().serialNumber, page.MainList().serialNumber + 1);
  EXPECT_EQ(page.AuxList().serialNumber, page.MainList().serialNumber + 2);
  EXPECT_EQ(page.GroupFilteredList().serialNumber, page.MainList().serialNumber + 3);
}

TEST(PageLists, AnAddedElementReplacesTheSelectionUnlessAValueIsImposed)
{
  cPageLists page;
  cAtom *a = Named("A");
  page.LinkAtom(a, false);
  EXPECT_NE(a->selectionNumber, 0);
  cAtom *b = Named("B");
  page.LinkAtom(b, false);
  EXPECT_EQ(a->selectionNumber, 0);
  EXPECT_NE(b->selectionNumber, 0);
  EXPECT_EQ(page.MainList().Last(), b);

  page.imposedSelection = 77;
  cAtom *c = Named("C");
  page.LinkAtom(c, false);
  EXPECT_NE(b->selectionNumber, 0) << "an imposed value leaves the selection alone";
  EXPECT_EQ(c->selectionNumber, 77);
  cAtom *d = Named("D");
  page.LinkAtom(d, true); // edit views always replace the selection
  EXPECT_EQ(b->selectionNumber, 0);
  EXPECT_EQ(c->selectionNumber, 0);
  EXPECT_GT(d->selectionNumber, 0);
  EXPECT_NE(d->selectionNumber, 77);
}

TEST(PageLists, NextElementOfSameTypeWrapsToTheHead)
{
  cPageLists page;
  auto *g1 = Named("G1");
  auto *link = new cTestLink({});
  auto *g2 = Named("G2");
  for (cAtom *e : std::initializer_list<cAtom *>{g1, link, g2})
    page.MainList().Append(e);
  cAtom *at = g1;
  ASSERT_TRUE(page.NextElementOfSameType(at));
  EXPECT_EQ(at, g2);
  ASSERT_TRUE(page.NextElementOfSameType(at));
  EXPECT_EQ(at, g1) << "after the last one, the first from the head";
  at = link;
  EXPECT_FALSE(page.NextElementOfSameType(at)) << "the only one of its type";
  EXPECT_EQ(at, link);
  at = nullptr;
  EXPECT_FALSE(page.NextElementOfSameType(at));
}

// An element of its own type id that counts the rebuilds asked of it.
class cCounting : public cAtomList {
public:
  explicit cCounting(int32_t type) : type(type) {}
  int32_t TypeId() const override { return type; }
  void AfterTransform() override { ++rebuilds; }
  int32_t type;
  int rebuilds = 0;
};

TEST(PageLists, RefreshRebuildsTheTopLevelElementsOfOneTypeInEveryList)
{
  cPageLists page;
  std::vector<cCounting *> ofType, others;
  for (cAtomList *list : {&page.MainList(), &page.FilteredList(), &page.AuxList(), &page.GroupFilteredList()}) {
    ofType.push_back(new cCounting(40));
    others.push_back(new cCounting(41));
    list->Append(ofType.back());
    list->Append(others.back());
  }
  auto *nested = new cCounting(40); // inside a group: not top level
  ofType.front()->Append(nested);
  page.RefreshElementsOfType(40);
  for (cCounting *e : ofType)
    EXPECT_EQ(e->rebuilds, 1);
  for (cCounting *e : others)
    EXPECT_EQ(e->rebuilds, 0);
  EXPECT_EQ(nested->rebuilds, 0);
}

TEST(PageWalk, WalksTheMainListThenTheLinkedScenes)
{
  cPageLists other, page;
  other.MainList().Append(Named("O1"));
  other.MainList().Append(Named("O2"));
  page.MainList().Append(Named("P1"));
  page.MainList().First()->Select(true);
  page.AuxList().Append(Named("GROUND"));          // scenery: not a link
  page.AuxList().Append(new cTestLink(other.SceneHandle()));
  EXPECT_EQ(Walk(page), "P1* O1 O2") << "linked scenes never count as selected";
  page.MainList().DeleteAll();
  EXPECT_EQ(Walk(page), "O1 O2") << "an empty main list goes straight to the linked scenes";
}

TEST(PageWalk, ALinkOutlivingItsPageIsUnlinked)
{
  cPageLists page;
  page.MainList().Append(Named("P1"));
  auto *link = new cTestLink({});
  page.AuxList().Append(link);
  {
    cPageLists other;
    other.MainList().Append(Named("O1"));
    link->handle = other.SceneHandle();
    EXPECT_EQ(Walk(page), "P1 O1");
  }
  EXPECT_EQ(link->LinkedScene(), nullptr);
  EXPECT_EQ(Walk(page), "P1");

  cPageLists closing;
  closing.MainList().Append(Named("C1"));
  link->handle = closing.SceneHandle();
  closing.CloseScene(); // the page closes before the object is deleted
  EXPECT_EQ(Walk(page), "P1");
}

// Pages that include themselves or each other are walked once each, never without end.
TEST(PageWalk, ScenesIncludedAgainAddNothing)
{
  cPageLists a, b;
  a.MainList().Append(Named("A1"));
  b.MainList().Append(Named("B1"));
  a.AuxList().Append(new cTestLink(a.SceneHandle())); // itself
  a.AuxList().Append(new cTestLink(b.SceneHandle()));
  a.AuxList().Append(new cTestLink(b.SceneHandle())); // twice
  b.AuxList().Append(new cTestLink(a.SceneHandle())); // each other
  EXPECT_EQ(Walk(a), "A1 B1");
  EXPECT_EQ(Walk(b), "B1 A1");
  {
    cSceneWalkScope outer(&b.MainList()); // a walk already inside b's scene
    ASSERT_TRUE(outer.Entered());
    cSceneWalkScope again(&b.MainList());
    EXPECT_FALSE(again.Entered());
    EXPECT_EQ(Walk(a), "A1");
  }
  EXPECT_FALSE(cSceneWalkScope::IsWalking(&b.MainList()));
}

} // namespace

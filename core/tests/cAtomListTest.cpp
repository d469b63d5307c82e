// The group element and the element base: protocol forwarding, children, selection, script methods.
#include "AtomTestSupport.h"

#include "AtomHandles.h"
#include "GrowthCheck.h"

#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cMemArc.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace coretest {
namespace {

cTestAtom *Box(const char *name, cVector3D p = {})
{
  auto *a = new cTestAtom;
  a->SetName(name, true);
  a->points = {p};
  return a;
}

class Group : public ::testing::Test {
protected:
  void SetUp() override { ResetAtomState(); }
  TestAtomRegistration registration;
};

// ---- element base ----------------------------------------------------------------------------

TEST_F(Group, TypeTableAndFactory)
{
  EXPECT_STREQ(AtomTypeName(37), "PARAM3D");
  EXPECT_STREQ(AtomTypeName(2), "error");
  EXPECT_STREQ(AtomTypeName(1020), "LABEL2D");
  EXPECT_STREQ(AtomTypeName(1021), "error");
  // Ids beyond either end of the keyword table (INT32_MAX once found its end marker).
  for (int32_t id : {INT32_MAX, INT32_MAX - 1, INT32_MIN, -1, 0, 3, 49, 1009}) {
    EXPECT_STREQ(AtomTypeName(id), "error") << id;
    EXPECT_FALSE(IsKnownAtomType(id)) << id;
  }
  for (int32_t id : {0, 2, 3, 9, 37, 49, 1021})
    EXPECT_EQ(CreateAtom(id), nullptr) << id;
  EXPECT_FALSE(RegisterAtomClass(37, [] { return new cAtomList; }));
  EXPECT_EQ(CreateAtom(37), nullptr) << "PARAM3D has no class";
  std::unique_ptr<cAtom> group(CreateAtom(ATOM_GROUP));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->serialNumber, 1);
  EXPECT_EQ(group->KindCode(), 3);
  std::unique_ptr<cAtom> box(CreateAtom(cTestAtom::kTypeId));
  EXPECT_EQ(box->serialNumber, 2);
  EXPECT_EQ(box->KindCode(), 2);
}

cAtom *MakeTestAtom() { return new cTestAtom; }

// Factories without state are called as function pointers, the others through std::function:
// each replacement must take the place of the one before, whatever the kind of either.
TEST_F(Group, EveryKindOfFactoryReplacesTheOneBeforeIt)
{
  const auto madeIsList = [] {
    std::unique_ptr<cAtom> made(CreateAtom(cTestAtom::kTypeId));
    return made ? std::optional<bool>(made->IsList()) : std::nullopt;
  };
  AtomFactory original = RegisterAtomClass(cTestAtom::kTypeId, [] { return new cAtomList; });
  ASSERT_TRUE(original);
  EXPECT_EQ(madeIsList(), true);
  int calls = 0;
  AtomFactory plain = RegisterAtomClass(cTestAtom::kTypeId, [&calls]() -> cAtom * {
    ++calls;
    return new cTestAtom;
  });
  ASSERT_TRUE(plain);
  EXPECT_EQ(madeIsList(), false) << "a factory with state replaces a function pointer";
  EXPECT_EQ(calls, 1);
  std::unique_ptr<cAtom> fromAnswered(plain());
  EXPECT_TRUE(fromAnswered->IsList()) << "the factory answered still makes what it made";
  AtomFactory withState = RegisterAtomClass(cTestAtom::kTypeId, plain);
  EXPECT_EQ(madeIsList(), true) << "a function pointer handed back as std::function";
  EXPECT_EQ(calls, 1);
  RegisterAtomClass(cTestAtom::kTypeId, withState);
  EXPECT_EQ(madeIsList(), false);
  EXPECT_EQ(calls, 2);
  RegisterAtomClass(cTestAtom::kTypeId, &MakeTestAtom);
  EXPECT_EQ(madeIsList(), false);
  EXPECT_EQ(calls, 2) << "a function replaces a factory with state";
  RegisterAtomClass(cTestAtom::kTypeId, [] { return new cAtomList; });
  EXPECT_EQ(madeIsList(), true);
  EXPECT_TRUE(RegisterAtomClass(cTestAtom::kTypeId, AtomFactory()));
  EXPECT_EQ(madeIsList(), std::nullopt) << "an empty factory removes the registration";
  RegisterAtomClass(cTestAtom::kTypeId, &MakeTestAtom);
  EXPECT_TRUE(RegisterAtomClass(cTestAtom::kTypeId, nullptr));
  EXPECT_EQ(madeIsList(), std::nullopt) << "so does a null one";
  EXPECT_FALSE(RegisterAtomClass(37, &MakeTestAtom)) << "PARAM3D has no class";
  EXPECT_EQ(CreateAtom(37), nullptr);
  RegisterAtomClass(cTestAtom::kTypeId, original);
  EXPECT_EQ(madeIsList(), false) << "the fixture's factory back";
}

TEST_F(Group, NamesAreCutToThirtyCharactersAndUpperCased)
{
  cTestAtom a;
  a.SetName("a name of forty characters, much too lon", true);
  EXPECT_STREQ(a.Name(), "A NAME OF FORTY CHARACTERS, MU");
  a.SetName("\xC3\xA9" "abc", true); // é stays as it is: the stored files upper-cased ASCII only
  EXPECT_STREQ(a.Name(), "\xC3\xA9" "ABC");
  a.SetName("", true);
  EXPECT_EQ(a.Name(), nullptr);
  TraceRecorder trace;
  a.Dump();
  EXPECT_NE(std::find(trace.lines.begin(), trace.lines.end(), "name="), trace.lines.end());
}

TEST_F(Group, RotationFollowsTransformsOnlyWhileAsked)
{
  cTestAtom a;
  cMatrix2D quarter;
  quarter.m00 = 0, quarter.m01 = 1, quarter.m10 = -1, quarter.m11 = 0;
  a.cAtom::Transform2D(quarter);
  EXPECT_NEAR(a.roty, M_PI / 2, 1e-6);
  RotateWithTransform = false;
  a.cAtom::Transform2D(quarter);
  EXPECT_NEAR(a.roty, M_PI / 2, 1e-6);
  RotateWithTransform = true;
  EXPECT_NEAR(AddRotation(-6.0, -1.0), std::fmod(-7.0, 6.28318530718), 1e-12);
}

TEST_F(Group, RotationAfterATransformIsTheAngleSumToTheLastBit)
{
  // Whatever the matrix, roty becomes fmod(roty + its angle about the vertical axis, one turn), bit
  // for bit: moves and scales (whose angle is -0) among turns, a zero's sign, degenerate axes and
  // rotations of a turn or more.
  cMatrix3D moved, scaled, turned, halfTurned, signed0, tiny, degenerate;
  moved.m[12] = 3.5, moved.m[13] = -2, moved.m[14] = 1e9;
  Matrix3DScale(scaled, 2.5, 1, 0.25);
  Matrix3DRotateY(turned, 0.3);
  Matrix3DRotateY(halfTurned, M_PI);
  signed0.m[2] = -0.0;
  tiny.m[2] = 1e-50; // zero once a float
  degenerate.m[0] = 1e-9;
  const double rotations[] = {0.0, -0.0, 1.25, -3.0, 6.2831853, 6.28318530718, 7.0, -7.5, std::nan("")};
  for (const cMatrix3D *m : {&moved, &scaled, &turned, &halfTurned, &signed0, &tiny, &degenerate}) {
    for (double r : rotations) {
      cAtomList group;
      group.roty = r;
      group.Transform3D(*m);
      const double expected = AddRotation(r, Matrix3DAngleY(*m));
      uint64_t got = 0, want = 0;
      std::memcpy(&got, &group.roty, sizeof got);
      std::memcpy(&want, &expected, sizeof want);
      EXPECT_EQ(got, want) << r << " turned by " << Matrix3DAngleY(*m);
    }
  }
}

TEST_F(Group, GeometryChecksum)
{
  struct c2D : cAtom {
    int32_t TypeId() const override { return ATOM_POLYG2D; }
    bool Save(cVirtualArc &) override { return true; }
    bool Load(cVirtualArc &) override { return true; }
  } polygon;
  EXPECT_EQ(polygon.GeometryChecksum(), 9290990);
  FakePickHost host;
  std::unique_ptr<cTestAtom> one(Box("one", {5, 5, 5}));
  EXPECT_EQ(one->GeometryChecksum(), 0);
  cAtomList group;
  group.Append(Box("a", {0, 0, 0}));
  group.Append(Box("b", {3, 4, 0}));   // 25
  group.Append(Box("c", {1, 1, 1.2f})); // 3.44
  host.named.clear();
  EXPECT_EQ(group.GeometryChecksum(), 28);
  ASSERT_EQ(host.named.size(), 4u);
  EXPECT_EQ(host.named[0], &group);
  EXPECT_EQ(host.named[1], group.First());
}

// ---- group protocol ----------------------------------------------------------------------------

TEST_F(Group, ColouringFollowsTheGroupFlags)
{
  cColor3D red;
  red.r = 255, red.g = 0, red.b = 0;
  red.SetTextureId(42);
  red.SetSpecular(0.9f);
  for (int32_t flags : {0, cAtomList::kFlagColorLock, cAtomList::kFlagColorTextureOnly}) {
    cAtomList group;
    group.flags = flags;
    cTestAtom *child = Box("c");
    const cColor3D before = child->material;
    group.Append(child);
    group.SetColor(&red, 0);
    SCOPED_TRACE(flags);
    if (flags == cAtomList::kFlagColorLock) {
      EXPECT_EQ(child->material.Compare(before), 0);
    } else {
      EXPECT_EQ(child->material.r, 255);
      EXPECT_EQ(child->material.GetTextureId(), 42);
      EXPECT_EQ(child->material.Param(cColor3D::kSpecular), flags ? before.Param(cColor3D::kSpecular) : red.Param(cColor3D::kSpecular));
    }
  }
}

TEST_F(Group, TransformAllMovesEveryChildOnce)
{
  cAtomList group;
  auto *inner = new cAtomList;
  inner->Append(Box("deep", {1, 1, 1}));
  group.Append(Box("top", {0, 0, 0}));
  group.Append(inner);
  group.modified = false;
  cMatrix3D move;
  move.m[12] = 10;
  group.TransformAll(move);
  EXPECT_TRUE(group.modified);
  EXPECT_EQ(dynamic_cast<cTestAtom *>(group.First())->points[0], (cVector3D{10, 0, 0}));
  EXPECT_EQ(dynamic_cast<cTestAtom *>(inner->First())->points[0], (cVector3D{11, 1, 1}));
  cBoundBox3D box;
  group.ExtentPoints(nullptr, box);
  EXPECT_EQ(box.minX, 10);
  EXPECT_EQ(box.maxX, 11);
}

TEST_F(Group, ChildrenListOperations)
{
  cAtomList group;
  EXPECT_FALSE(group.MovePoints(nullptr, {1, 0, 0}));
  EXPECT_FALSE(group.Unlink(nullptr)) << "empty group";
  cAtom *a = Box("alpha"), *b = Box("beta"), *c = new cAtomList;
  group.Append(a), group.Append(b), group.Append(c);
  auto *grandchild = Box("gamma");
  static_cast<cAtomList *>(c)->Append(grandchild);
  EXPECT_EQ(group.Last(), c);
  EXPECT_EQ(group.FindByName("BeTa"), b);
  EXPECT_EQ(group.FindByName(""), c) << "an unnamed child counts as an empty name";
  EXPECT_EQ(group.FindByType(ATOM_GROUP), c);
  EXPECT_TRUE(group.Contains(grandchild));
  EXPECT_TRUE(group.Unlink(nullptr));
  EXPECT_FALSE(group.Unlink(grandchild)) << "not a direct child";
  EXPECT_TRUE(group.Unlink(b));
  EXPECT_EQ(b->next, nullptr);
  delete b;
  EXPECT_EQ(group.Count(), 2);
  EXPECT_TRUE(group.MovePoints(nullptr, {1, 0, 0}));

  std::unique_ptr<cAtom> copy(group.Clone());
  auto *copied = dynamic_cast<cAtomList *>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Count(), 2);
  EXPECT_NE(copied->First(), a);
  EXPECT_STREQ(copied->First()->Name(), "ALPHA");
  EXPECT_TRUE(copied->Contains(copied->FindByType(ATOM_GROUP)));
}

// Every child names its list, and the list holds each element once.
void ExpectOwnedBy(const cAtomList &list)
{
  std::set<const cAtom *> seen;
  for (cAtom *c = list.First(); c; c = c->next) {
    EXPECT_EQ(c->owner, &list) << (c->Name() ? c->Name() : "?");
    EXPECT_TRUE(seen.insert(c).second) << "linked twice";
  }
}

// The link operations are the one way into and out of a list: each keeps the owner of every
// element right, and none links an element that something already holds.
TEST_F(Group, EveryLinkKeepsOneOwnerPerElement)
{
  cAtomList list, other;
  cAtom *a = Box("a"), *b = Box("b"), *c = Box("c"), *d = Box("d"), *e = Box("e");
  ASSERT_TRUE(list.Append(a));
  ASSERT_TRUE(list.Prepend(b));
  c->next = d; // a chain of two free elements
  ASSERT_TRUE(list.AppendChain(c));
  ASSERT_TRUE(list.Replace(a, e));
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_EQ(a->next, nullptr);
  ExpectOwnedBy(list);
  EXPECT_EQ(list.Count(), 4);

  // Held elements are refused whatever the way in, and nothing moves: a child of this list or of
  // another, an element held outside any list, a chain holding one held element.
  cAtom *held = Box("held");
  HoldAtom(held);
  EXPECT_FALSE(other.Append(e));
  EXPECT_FALSE(other.Prepend(e));
  EXPECT_FALSE(list.Append(e)) << "already its child";
  EXPECT_FALSE(other.Append(held));
  EXPECT_FALSE(list.Replace(b, held));
  a->next = held;
  EXPECT_FALSE(other.PrependChain(a));
  EXPECT_FALSE(other.AppendChain(a));
  a->next = nullptr;
  EXPECT_EQ(other.First(), nullptr);
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_EQ(held->owner, nullptr);
  ExpectOwnedBy(list);
  EXPECT_EQ(list.Count(), 4);
  ReleaseAtomHold(held);
  EXPECT_FALSE(IsAtomHeld(held));
  EXPECT_TRUE(other.Append(held));

  // Taking out frees what is taken, keeping its order.
  cAtom *taken = list.TakeWhere([](const cAtom &x) { return std::string(x.Name()) != "E"; });
  ASSERT_NE(taken, nullptr);
  std::string order;
  for (cAtom *x = taken; x; x = x->next) {
    order += x->Name();
    EXPECT_EQ(x->owner, nullptr);
  }
  EXPECT_EQ(order, "BCD");
  ASSERT_TRUE(other.PrependChain(taken));
  ExpectOwnedBy(other);
  cAtom *all = other.TakeAll();
  for (cAtom *x = all; x; x = x->next)
    EXPECT_EQ(x->owner, nullptr);
  EXPECT_TRUE(list.AppendChain(all));
  ExpectOwnedBy(list);
  EXPECT_EQ(list.Count(), 5);
  delete a;
}

// Holds count and nest: an element stays held until its last hold ends, may be held again after,
// and an element never held reads free (and links) while others are held.
TEST_F(Group, HoldsCountAndAnElementNeverHeldStaysFree)
{
  cAtomList list;
  cAtom *held = Box("held"), *free = Box("free");
  auto mark = std::make_unique<cAtomMemberMark>(held);
  HoldAtom(held);
  EXPECT_TRUE(IsAtomHeld(held));
  EXPECT_FALSE(IsAtomHeld(free));
  EXPECT_FALSE(cAtomMemberMark::IsMarked(free));
  EXPECT_TRUE(list.Append(free));
  ReleaseAtomHold(held);
  EXPECT_TRUE(IsAtomHeld(held)) << "the mark still holds it";
  EXPECT_FALSE(list.Append(held));
  HoldAtom(held);
  ReleaseAtomHold(held);
  EXPECT_TRUE(cAtomMemberMark::IsMarked(held));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(held->owner, nullptr);
  mark.reset();
  EXPECT_FALSE(IsAtomHeld(held));
  EXPECT_TRUE(list.Append(held));
}

// An element deleted while a list links it leaves the list first: the list goes on without it
// and never reaches the freed element.
TEST_F(Group, AnElementDeletedWhileLinkedLeavesItsList)
{
  cAtomList list;
  cAtom *a = Box("a"), *b = Box("b"), *c = Box("c");
  list.Append(a), list.Append(b), list.Append(c);
  delete b;
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(a->next, c);
  delete a;
  EXPECT_EQ(list.First(), c);
}

// Appending finds the end whatever was done to the list since the last append: the last child
// taken off by hand and deleted (as an undo record swaps elements), an element linked after it by
// hand (as a mesh isolates a part after itself), the last child moved to another list, replaced,
// or every child taken out.
TEST_F(Group, AppendFindsTheEndAfterEveryChangeOfTheList)
{
  const auto names = [](const cAtomList &list) {
    std::string order;
    for (cAtom *x = list.First(); x; x = x->next) {
      order += x->Name();
      EXPECT_EQ(x->owner, &list);
    }
    return order;
  };
  cAtomList list, other;
  cAtom *a = Box("A"), *b = Box("B"), *c = Box("C");
  ASSERT_TRUE(list.Append(a) && list.Append(b) && list.Append(c));
  b->next = nullptr;
  c->owner = nullptr;
  delete c;
  ASSERT_TRUE(list.Append(Box("D")));
  EXPECT_EQ(names(list), "ABD");
  cAtom *e = Box("E");
  e->owner = &list;
  list.Last()->next = e;
  ASSERT_TRUE(list.Append(Box("F")));
  EXPECT_EQ(names(list), "ABDEF");
  cAtom *f = list.Last();
  ASSERT_TRUE(list.Unlink(f));
  ASSERT_TRUE(other.Append(f));
  ASSERT_TRUE(list.Append(Box("G")));
  EXPECT_EQ(names(list), "ABDEG");
  EXPECT_EQ(names(other), "F");
  std::unique_ptr<cAtom> replaced(list.Last());
  ASSERT_TRUE(list.Replace(replaced.get(), Box("H")));
  ASSERT_TRUE(list.AppendChain(Box("I")));
  EXPECT_EQ(names(list), "ABDEHI");
  cAtom *all = list.TakeAll();
  ASSERT_TRUE(list.Append(Box("J")));
  EXPECT_EQ(names(list), "J");
  ASSERT_TRUE(other.AppendChain(all));
  EXPECT_EQ(names(other), "FABDEHI");
  delete other.Last(); // leaves its list, which forgets it
  ASSERT_TRUE(other.Append(Box("K")));
  EXPECT_EQ(names(other), "FABDEHK");
}

// Growth check: the time per element to build a group by appending one element after another
// stays flat from 1,000 to 10,000 elements. The elements are made before and deleted after the
// times are taken.
TEST_F(Group, TimePerElementToAppendStaysFlat)
{
  std::map<int, std::vector<std::vector<cAtom *>>> made;
  for (const auto &[elements, runs] : {std::pair{1000, mdlt::testing::kMostSmallRuns}, std::pair{10000, mdlt::testing::kMostLargeRuns}})
    for (int run = 0; run < runs; ++run) {
      std::vector<cAtom *> &batch = made[elements].emplace_back();
      for (int i = 0; i < elements; ++i)
        batch.push_back(new cTestAtom);
    }
  std::vector<cAtom *> built; // the chains taken back out of the groups
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [&made, &built](int elements) {
        std::vector<std::vector<cAtom *>> &batches = made.at(elements);
        ASSERT_FALSE(batches.empty());
        cAtomList group;
        for (cAtom *element : batches.back())
          group.Append(element);
        EXPECT_EQ(group.Last(), batches.back().back());
        built.push_back(group.TakeAll());
        batches.pop_back();
      },
      1000, 10000);
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
  for (cAtom *chain : built)
    while (chain)
      delete std::exchange(chain, chain->next);
  for (auto &[elements, batches] : made)
    for (const std::vector<cAtom *> &batch : batches)
      for (cAtom *element : batch)
        delete element;
}

// Growth check: the time per part to delete a group stays flat from 1,000 to 10,000 parts, with a
// handle taken of every part as a script takes them. The groups are made before the times are
// taken.
TEST_F(Group, TimePerPartToDeleteAGroupStaysFlat)
{
  std::map<int, std::vector<cAtomList *>> made;
  const auto make = [&made](int parts, int copies) {
    for (int copy = 0; copy < copies; ++copy) {
      auto *group = new cAtomList;
      cAtom *chain = nullptr;
      for (int i = 0; i < parts; ++i) {
        cAtom *part = Box("part");
        TakeAtomHandle(part);
        part->next = chain;
        chain = part;
      }
      EXPECT_TRUE(group->PrependChain(chain));
      made[parts].push_back(group);
    }
  };
  // As many groups as the check may delete: a figure above the bound is measured again (those
  // left are deleted at the end).
  make(1000, mdlt::testing::kMostSmallRuns);
  make(10000, mdlt::testing::kMostLargeRuns);
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [&made](int parts) {
        std::vector<cAtomList *> &groups = made.at(parts);
        ASSERT_FALSE(groups.empty());
        delete groups.back();
        groups.pop_back();
      },
      1000, 10000);
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
  for (auto &[parts, groups] : made)
    for (cAtomList *group : groups)
      delete group;
}

// Groups nest at most kMaxNesting deep counting the outermost list, whichever link would go
// deeper; the measure itself never recurses, however deep a chain of groups is.
TEST_F(Group, NestingStopsAtTheBoundAndIsMeasuredWithoutRecursion)
{
  auto *deepest = new cAtomList;
  cAtomList *top = deepest;
  for (int level = 2; level <= cAtomList::kMaxNesting; ++level) {
    auto *outer = new cAtomList;
    ASSERT_TRUE(outer->Append(top)) << level;
    top = outer;
  }
  EXPECT_EQ(cAtomList::NestingHeight(top), cAtomList::kMaxNesting);
  EXPECT_EQ(deepest->NestingLevel(), cAtomList::kMaxNesting);
  auto *one = new cAtomList;
  EXPECT_EQ(top->LinkRefusal(one), nullptr) << "a child that is no group adds no group";
  EXPECT_STREQ(deepest->LinkRefusal(one), cAtomList::kNestingRefusal);
  EXPECT_FALSE(deepest->Append(one));
  EXPECT_FALSE(deepest->Prepend(one));
  auto *outer = new cAtomList;
  EXPECT_FALSE(outer->Append(top));
  EXPECT_EQ(top->owner, nullptr);
  EXPECT_TRUE(deepest->Append(Box("leaf")));
  delete one;
  delete outer;
  delete top;

  // A chain of groups far deeper than the stack allows (linked by hand, as no link operation
  // would): the measure stops past the bound.
  constexpr int kDeep = 200000;
  std::vector<cAtomList *> chain(kDeep);
  for (int i = 0; i < kDeep; ++i) {
    chain[i] = new cAtomList;
    if (i > 0) {
      chain[i - 1]->children = chain[i];
      chain[i]->owner = chain[i - 1];
    }
  }
  EXPECT_EQ(cAtomList::NestingHeight(chain[0]), cAtomList::kMaxNesting + 1);
  for (int i = kDeep - 1; i >= 0; --i) {
    chain[i]->children = nullptr;
    chain[i]->owner = nullptr;
    delete chain[i];
  }
}

// The height counts the deepest group wherever it stands among its elements.
TEST_F(Group, NestingHeightFindsGroupsAmongElements)
{
  auto groupOf = [](std::initializer_list<cAtom *> children) {
    auto *g = new cAtomList;
    for (cAtom *c : children)
      g->Append(c);
    return g;
  };
  struct Case {
    cAtomList *top;
    int32_t height;
  } cases[] = {
      {groupOf({Box("a"), Box("b")}), 1},
      {groupOf({Box("a"), groupOf({Box("b")})}), 2},
      {groupOf({groupOf({}), Box("a")}), 2},
      {groupOf({Box("a"), Box("b"), groupOf({Box("c")}), groupOf({Box("d"), groupOf({Box("e")})}), Box("f")}), 3},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(cAtomList::NestingHeight(c.top), c.height);
    delete c.top;
  }
}

TEST_F(Group, SelectionOrderAndExtraction)
{
  cAtomList group;
  cAtom *a = Box("a"), *b = Box("b"), *c = Box("c"), *d = Box("d");
  group.Append(a), group.Append(b), group.Append(c), group.Append(d);
  c->Select(true), a->Select(true), b->Select(true);
  EXPECT_EQ(group.SelectedAt(0), c);
  EXPECT_EQ(group.SelectedAt(2), b);
  EXPECT_EQ(group.SelectedAt(3), nullptr);
  EXPECT_EQ(group.SelectedCount(), 3);
  std::unique_ptr<cAtomList> extracted(cAtomList::ExtractSelected(group));
  ASSERT_NE(extracted, nullptr);
  EXPECT_EQ(extracted->First(), a) << "moved in list order";
  EXPECT_EQ(extracted->Count(), 3);
  EXPECT_EQ(group.Count(), 1);
  EXPECT_EQ(cAtomList::ExtractSelected(group), nullptr);
  extracted->UnselectSelected();
  EXPECT_EQ(extracted->SelectedCount(), 0);
  EXPECT_EQ(dynamic_cast<cTestAtom *>(a)->drawCalls, std::vector<uint32_t>{0});
}

TEST_F(Group, RenumberSelectionFollowsEachGroupsState)
{
  cAtomList page;
  auto *selected = new cAtomList, *unselected = new cAtomList;
  cAtom *s1 = Box("s1"), *s2 = Box("s2"), *u1 = Box("u1");
  selected->Append(s1), selected->Append(s2);
  unselected->Append(u1);
  page.Append(selected), page.Append(unselected);
  selected->selectionNumber = -7;
  s1->selectionNumber = -3;
  u1->selectionNumber = 5;
  SelectionCounter = 100;
  RenumberSelection(page);
  EXPECT_EQ(selected->selectionNumber, 7);
  EXPECT_EQ(s1->selectionNumber, 3);
  EXPECT_EQ(s2->selectionNumber, 100);
  EXPECT_EQ(u1->selectionNumber, 0);
  EXPECT_EQ(unselected->selectionNumber, 0);
}

// ---- script methods ------------------------------------------------------------------------------

using V = FakeScriptCall;

int CallMethod(cAtomList &group, const char *method, std::vector<V::Value> args, FakeScriptCall **out = nullptr)
{
  static std::unique_ptr<FakeScriptCall> last;
  args.insert(args.begin(), V::A(&group));
  last = std::make_unique<FakeScriptCall>(std::move(args));
  if (out)
    *out = last.get();
  int id = cAtomList::FindScriptMethod(method);
  EXPECT_NE(id, 0) << method;
  return cAtomList::RunScriptMethod(group, *last, id);
}

TEST_F(Group, ScriptMethodTableIsComplete)
{
  const char *names[] = {"list", "listAddHead", "listAddTail", "listAt", "listFindClass", "listFindName",
                         "listFindUID", "listGetStatus", "listHead", "listReplace", "listSel", "listSelCount",
                         "listSetEmpty", "listSetStatus", "listSize", "listTail", "listUnlink"};
  std::set<int> ids;
  for (const char *n : names)
    ids.insert(cAtomList::FindScriptMethod(n));
  EXPECT_EQ(ids.size(), 17u);
  EXPECT_EQ(ids.count(0), 0u);
  EXPECT_EQ(cAtomList::FindScriptMethod("getName"), 0);
  EXPECT_EQ(cAtomList::FindScriptMethod("listAt"), 1);
  EXPECT_EQ(cAtomList::FindScriptMethod("listGetStatus"), 17);
}

TEST_F(Group, ScriptMethodsLinkFindAndReplace)
{
  cAtomList group;
  cAtom *a = Box("a"), *b = Box("b"), *c = Box("c"), *d = Box("d");
  FakeScriptCall *call = nullptr;
  EXPECT_EQ(CallMethod(group, "listAddTail", {V::A(a), V::A(b)}), 0);
  EXPECT_EQ(group.First(), b) << "tail insertion takes the arguments from the last";
  EXPECT_EQ(CallMethod(group, "listAddHead", {V::A(c), V::A(d)}), 0);
  EXPECT_EQ(group.First(), c);
  EXPECT_EQ(group.First()->next, d);
  // c is already a child: the error stops the arguments processed after it (taken from the last).
  cAtom *e = Box("e");
  EXPECT_EQ(CallMethod(group, "listAddHead", {V::A(e), V::A(c)}, &call), cScriptCall::kScriptError);
  EXPECT_EQ(call->error, "Cannot link identical atom in a list.\n");
  EXPECT_FALSE(group.Contains(e));
  delete e;
  EXPECT_EQ(CallMethod(group, "listAddHead", {V::A(nullptr)}, &call), cScriptCall::kScriptError);
  EXPECT_EQ(call->error, "Invalid reference to NULL Atom");

  CallMethod(group, "listAt", {V::I(0)}, &call);
  EXPECT_EQ(call->results[0].kind, V::Value::Nil);
  CallMethod(group, "listAt", {V::I(5)}, &call);
  EXPECT_EQ(call->results[0].kind, V::Value::Nil);
  CallMethod(group, "listAt", {V::I(4)}, &call);
  EXPECT_EQ(call->results[0].atom, a);
  CallMethod(group, "listSize", {}, &call);
  EXPECT_EQ(call->results[0].integer, 4);
  b->classWord = 77;
  CallMethod(group, "listFindClass", {V::I(77)}, &call);
  EXPECT_EQ(call->results[0].atom, b);
  CallMethod(group, "listFindUID", {V::I(d->serialNumber)}, &call);
  EXPECT_EQ(call->results[0].atom, d);
  CallMethod(group, "listFindName", {V::S("c")}, &call);
  EXPECT_EQ(call->results[0].atom, c);
  EXPECT_EQ(CallMethod(group, "listFindName", {V::I(3)}, &call), cScriptCall::kScriptError);
  CallMethod(group, "listTail", {}, &call);
  EXPECT_EQ(call->results[0].atom, a);

  cAtom *fresh = Box("fresh");
  CallMethod(group, "listReplace", {V::A(b), V::A(fresh)}, &call);
  EXPECT_EQ(call->results[0].atom, b);
  EXPECT_TRUE(group.Contains(fresh));
  EXPECT_FALSE(group.Contains(b));
  EXPECT_EQ(b->next, nullptr);
  CallMethod(group, "listReplace", {V::A(b), V::A(fresh)}, &call);
  EXPECT_EQ(call->results[0].kind, V::Value::Nil) << "old element no longer a child";
  delete b;
  CallMethod(group, "listUnlink", {V::A(fresh)}, &call);
  EXPECT_EQ(call->results[0].atom, fresh);
  delete fresh;

  CallMethod(group, "list", {}, &call);
  EXPECT_EQ(call->results[0].kind, V::Value::Iterator);
  EXPECT_EQ(call->results[0].atom, group.First());
}

// Scripts could link a group into itself or into a group it holds (drawing and deleting then never
// end), or link an element that another list holds (deleted twice when both lists go).
TEST_F(Group, ScriptMethodsRefuseCyclesAndElementsOfOtherLists)
{
  cAtomList page; // a page list: held by no group
  auto *outer = new cAtomList, *inner = new cAtomList;
  page.Append(outer);
  outer->Append(inner);
  cAtom *placed = Box("placed");
  page.Append(placed);
  cAtomList other;
  cAtom *kept = Box("kept");
  other.Append(kept);
  cAtom *old = Box("old");
  inner->Append(old);

  const std::string cycle = "Cannot link a list into itself or into a list it holds.\n";
  const std::string owned = "Cannot link an atom that another list holds: unlink it first.\n";
  struct Case {
    cAtomList *group;
    const char *method;
    std::vector<V::Value> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {inner, "listAddTail", {V::A(inner)}, cycle},
      {inner, "listAddHead", {V::A(inner)}, cycle},
      {inner, "listAddTail", {V::A(outer)}, cycle},
      {inner, "listAddHead", {V::A(&page)}, cycle},
      {inner, "listAddTail", {V::A(placed)}, owned},
      {outer, "listAddTail", {V::A(kept)}, owned},
      {&page, "listAddHead", {V::A(inner)}, owned},
      {outer, "listAddTail", {V::A(inner)}, "Cannot link identical atom in a list.\n"},
      {inner, "listReplace", {V::A(old), V::A(outer)}, cycle},
      {inner, "listReplace", {V::A(old), V::A(&page)}, cycle},
      {inner, "listReplace", {V::A(old), V::A(kept)}, owned},
  };
  for (const Case &c : cases) {
    FakeScriptCall *call = nullptr;
    EXPECT_EQ(CallMethod(*c.group, c.method, c.args, &call), cScriptCall::kScriptError) << c.method;
    EXPECT_EQ(call->error, c.error) << c.method;
  }
  // Nothing moved: each element is held once, by the list it was in, and every list ends.
  EXPECT_EQ(page.Count(), 2);
  EXPECT_EQ(outer->Count(), 1);
  EXPECT_EQ(inner->Count(), 1);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(inner->owner, outer);
  EXPECT_EQ(old->owner, inner);
  EXPECT_EQ(kept->owner, &other);

  // Once unlinked, an element may go to another list; a replaced one is free again.
  FakeScriptCall *call = nullptr;
  CallMethod(other, "listUnlink", {V::A(kept)}, &call);
  EXPECT_EQ(kept->owner, nullptr);
  EXPECT_EQ(CallMethod(*inner, "listReplace", {V::A(old), V::A(kept)}, &call), 1);
  EXPECT_EQ(kept->owner, inner);
  EXPECT_EQ(old->owner, nullptr);
  EXPECT_EQ(CallMethod(other, "listAddTail", {V::A(old)}), 0);
  EXPECT_EQ(old->owner, &other);

  // Children of loaded and copied groups are held by them too, so scripts cannot link them twice.
  cMemArc arc;
  ASSERT_TRUE(other.Save(arc));
  arc.Seek(0, CVirtualFile::kSeekBegin);
  std::unique_ptr<cAtom> loaded(ReadAtom(arc));
  ASSERT_NE(loaded, nullptr);
  auto *copy = static_cast<cAtomList *>(loaded->Clone());
  for (cAtomList *group : {static_cast<cAtomList *>(loaded.get()), copy}) {
    ASSERT_EQ(group->Count(), 1);
    EXPECT_EQ(group->First()->owner, group);
    EXPECT_EQ(CallMethod(*inner, "listAddTail", {V::A(group->First())}, &call), cScriptCall::kScriptError);
    EXPECT_EQ(call->error, owned);
  }
  delete copy;
}

TEST_F(Group, ScriptMethodsStatusAndSelection)
{
  cAtomList group;
  cAtom *a = Box("a"), *b = Box("b");
  group.Append(a), group.Append(b);
  FakeScriptCall *call = nullptr;
  CallMethod(group, "listSetStatus", {V::I(4)});
  CallMethod(group, "listGetStatus", {}, &call);
  EXPECT_EQ(call->results[0].integer, 0);
  CallMethod(group, "listSetStatus", {V::I(3)});
  CallMethod(group, "listSetStatus", {V::I(0)});
  EXPECT_EQ(group.flags, 3) << "bits are only set";
  b->Select(true), a->Select(true);
  CallMethod(group, "listSel", {V::I(1)}, &call);
  EXPECT_EQ(call->results[0].atom, b);
  CallMethod(group, "listSel", {V::I(0)}, &call);
  EXPECT_EQ(call->results[0].kind, V::Value::Nil);
  CallMethod(group, "listSelCount", {}, &call);
  EXPECT_EQ(call->results[0].integer, 2);
  CallMethod(group, "listSetEmpty", {});
  EXPECT_EQ(group.First(), nullptr);
}

} // namespace
} // namespace coretest

// The undo list: its cap, ownership of removed elements, and undoing removals, transforms and
// point removals against a main list.
#include "cUndo.h"

#include "AtomHandles.h"
#include "TestAtoms.h"
#include "cAtomList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// A main list of points at x = 0, 1, 2, ...; answers the elements in order.
std::vector<cPointAtom *> Fill(cAtomList &main, int n)
{
  std::vector<cPointAtom *> elements;
  for (int i = 0; i < n; ++i) {
    auto *element = new cPointAtom(i, 10 * i, 0);
    main.Append(element);
    elements.push_back(element);
  }
  return elements;
}

cMatrix2D Translate2D(double tx, double ty)
{
  cMatrix2D m;
  m.tx = tx;
  m.ty = ty;
  return m;
}

TEST(Undo, KeepsTheNewest32AndDeletesTheRemovedElementsOfTheDroppedRecord)
{
  const int before = cPointAtom::live;
  {
    cUndo undo;
    // Three removed elements in one chain, then 32 further records: the removal is the 33rd
    // oldest and goes at the last push, with its elements.
    auto *a = new cPointAtom, *b = new cPointAtom, *c = new cPointAtom;
    a->next = b;
    b->next = c;
    undo.Push(cUndoRecord::Removed(a));
    for (int i = 0; i < 31; ++i)
      undo.Push(cUndoRecord::Points2D(nullptr, 0));
    EXPECT_EQ(cPointAtom::live, before + 3) << "32 records: the removal is still undoable";
    undo.Push(cUndoRecord::Points2D(nullptr, 0));
    EXPECT_EQ(cPointAtom::live, before) << "the 33rd push drops the removal and deletes its elements";
    EXPECT_EQ(undo.Count(), cUndo::kMaxRecords);
    for (int i = 0; i < cUndo::kMaxRecords; ++i)
      EXPECT_EQ(undo.Pop().kind, kUndoPoints2D);
    const cUndoRecord empty = undo.Pop();
    EXPECT_EQ(empty.kind, kUndoEmpty);
    EXPECT_EQ(empty.count, 0);
  }
  {
    // Elements of records still in the list go with the list.
    cUndo undo;
    undo.Push(cUndoRecord::Removed(new cPointAtom));
    EXPECT_EQ(cPointAtom::live, before + 1);
  }
  EXPECT_EQ(cPointAtom::live, before);
}

TEST(Undo, ReleasesOpenGLResourcesOnlyWithAContextCurrent)
{
  // Tests run without a current context: the elements are deleted without ReleaseGL.
  const int released = cPointAtom::releasedGL;
  cUndoRecord record = cUndoRecord::Removed(new cPointAtom);
  record.Release();
  EXPECT_EQ(record.kind, kUndoEmpty);
  EXPECT_EQ(cPointAtom::releasedGL, released);
}

TEST(Undo, UndoingARemovalAppendsTheElementsAtTheEnd)
{
  cAtomList main;
  auto elements = Fill(main, 4);
  // Elements 0 and 2 removed (a chain), element 1 selected.
  main.Unlink(elements[0]);
  main.Unlink(elements[2]);
  elements[0]->next = elements[2];
  elements[1]->Select(true);
  main.modified = false;
  cUndo undo;
  undo.Push(cUndoRecord::Removed(elements[0]));
  // The record holds them: no list may take them (a script adding one again made it come back
  // twice with the undo).
  cAtomList other;
  EXPECT_TRUE(IsAtomHeld(elements[2]));
  EXPECT_FALSE(other.Append(elements[2]));

  cUndoRecord record = undo.Pop();
  ASSERT_TRUE(UndoRemoved(record, main));
  std::vector<cAtom *> order;
  for (cAtom *e = main.First(); e; e = e->next) {
    order.push_back(e);
    EXPECT_EQ(e->owner, &main);
  }
  EXPECT_EQ(order, (std::vector<cAtom *>{elements[1], elements[3], elements[0], elements[2]}));
  EXPECT_FALSE(cAtomMemberMark::IsMarked(elements[2])) << "the record's hold ended";
  EXPECT_EQ(elements[1]->selectionNumber, 0);
  EXPECT_TRUE(main.modified);
  EXPECT_EQ(record.kind, kUndoEmpty);

  // Into an empty list the chain becomes the list.
  cAtomList empty;
  auto *lone = new cPointAtom;
  cUndoRecord again = cUndoRecord::Removed(lone);
  ASSERT_TRUE(UndoRemoved(again, empty));
  EXPECT_EQ(empty.First(), lone);
}

struct cTransformCase {
  const char *name;
  bool threeD;
  bool deleteOne; // one transformed element is deleted before the undo
};

class UndoTransformTest : public ::testing::TestWithParam<cTransformCase> {};

TEST_P(UndoTransformTest, TakesTheTransformBackOnTheElementsStillThere)
{
  const cTransformCase &c = GetParam();
  cAtomList main;
  auto elements = Fill(main, 4);
  elements[1]->Select(true);
  elements[2]->Select(true);
  elements[3]->Select(true);
  cUndoRecord record;
  if (c.threeD) {
    cMatrix3D m; // scale 2, then move (5, 6, 7)
    m(0, 0) = m(1, 1) = m(2, 2) = 2;
    m(3, 0) = 5;
    m(3, 1) = 6;
    m(3, 2) = 7;
    record = cUndoRecord::Transform3D(m, main);
    for (auto *e : elements)
      if (e->selectionNumber)
        e->Transform3D(m);
  } else {
    cMatrix2D m = Translate2D(5, 6);
    m.m00 = 2;
    m.m11 = 3;
    record = cUndoRecord::Transform2D(m, main);
    main.TransformSelected2D(m);
  }
  EXPECT_EQ(record.count, 3);
  EXPECT_TRUE(record.copies.empty()) << "an invertible matrix keeps no copies";
  if (c.deleteOne) {
    main.Unlink(elements[2]);
    delete elements[2];
    elements[2] = nullptr;
  }
  for (auto *e : elements)
    if (e)
      e->Select(false);
  main.modified = false;

  EXPECT_TRUE(UndoTransform(record, main));
  EXPECT_TRUE(main.modified);
  EXPECT_EQ(record.kind, kUndoEmpty);
  for (int i = 0; i < 4; ++i) {
    if (!elements[i])
      continue;
    SCOPED_TRACE(i);
    EXPECT_NEAR(elements[i]->x, i, 1e-12);
    EXPECT_NEAR(elements[i]->y, 10 * i, 1e-12);
    EXPECT_NEAR(elements[i]->z, 0, 1e-12);
    EXPECT_EQ(elements[i]->selectionNumber != 0, i > 0) << "the recorded elements are selected again";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UndoTransformTest,
                         ::testing::Values(cTransformCase{"plane", false, false}, cTransformCase{"planeGap", false, true},
                                           cTransformCase{"space", true, false}, cTransformCase{"spaceGap", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Serials as a record may meet them: handed out in turn, far apart, negative, on both sides of a
// 64-serial boundary, or borne twice (the first element bearing a serial is the one undone).
struct cSerialsCase {
  const char *name;
  std::vector<int32_t> serials; // of the eight elements, in list order (empty: as handed out)
  std::vector<int> moved;       // the elements selected and moved
};

void PrintTo(const cSerialsCase &c, std::ostream *out) { *out << c.name; }

class UndoFindsItsElementsTest : public ::testing::TestWithParam<cSerialsCase> {};

TEST_P(UndoFindsItsElementsTest, WhateverTheirSerialsOnlyTheMovedComeBackSelectedInTheirOrder)
{
  const cSerialsCase &c = GetParam();
  cAtomList main;
  auto elements = Fill(main, 8);
  for (size_t i = 0; i < c.serials.size(); ++i)
    elements[i]->serialNumber = c.serials[i];
  for (int i : c.moved)
    elements[size_t(i)]->Select(true);
  cMatrix3D m; // move (5, 6, 7)
  m(3, 0) = 5;
  m(3, 1) = 6;
  m(3, 2) = 7;
  cUndoRecord record = cUndoRecord::Transform3D(m, main);
  for (auto *e : elements)
    if (e->selectionNumber)
      e->Transform3D(m);
  // Selected since, recorded by no one: the undo deselects it and leaves it where it is.
  elements[7]->Select(true);

  EXPECT_TRUE(UndoTransform(record, main));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const bool moved = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
    EXPECT_EQ(elements[size_t(i)]->x, i);
    EXPECT_EQ(elements[size_t(i)]->y, 10 * i);
    EXPECT_EQ(elements[size_t(i)]->z, 0);
    EXPECT_EQ(elements[size_t(i)]->selectionNumber != 0, moved);
  }
  for (size_t k = 1; k < c.moved.size(); ++k)
    EXPECT_LT(elements[size_t(c.moved[k - 1])]->selectionNumber, elements[size_t(c.moved[k])]->selectionNumber)
        << "selected again in the list's order";
}

INSTANTIATE_TEST_SUITE_P(
    Serials, UndoFindsItsElementsTest,
    ::testing::Values(
        cSerialsCase{"inTurn", {}, {1, 3, 4}},
        cSerialsCase{"farApart", {3, 1000000000, -2000000000, 7, 2147483647, -2147483647 - 1, 12, 40}, {1, 2, 4, 5}},
        cSerialsCase{"negative", {-80, -79, -78, -77, -76, -75, -74, -73}, {0, 2, 6}},
        cSerialsCase{"aroundAWordsEnd", {62, 63, 64, 65, 127, 128, 0, 1}, {1, 3, 5}},
        cSerialsCase{"rangeHolesBetween", {100, 101, 102, 103, 104, 105, 106, 107}, {0, 6}},
        cSerialsCase{"borneTwice", {20, 21, 22, 23, 24, 22, 26, 27}, {1, 2, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Undo, PutsBackCopiesForATransformThatCannotBeInverted)
{
  // A flattening (scale 0 on y) cannot be inverted: the record keeps the elements as they were
  // and the undo puts them back in their places.
  const int before = cPointAtom::live;
  {
    cAtomList main;
    auto elements = Fill(main, 3);
    elements[1]->Select(true);
    elements[2]->Select(true);
    cMatrix2D flatten;
    flatten.m11 = 0;
    const int32_t serial1 = elements[1]->serialNumber;
    cUndoRecord record = cUndoRecord::Transform2D(flatten, main);
    ASSERT_EQ(record.copies.size(), 2u);
    main.TransformSelected2D(flatten);
    EXPECT_EQ(elements[1]->y, 0);

    EXPECT_TRUE(UndoTransform(record, main));
    cAtom *second = main.First()->next;
    ASSERT_NE(second, nullptr);
    auto *restored = static_cast<cPointAtom *>(second);
    EXPECT_EQ(restored->serialNumber, serial1) << "the copy stands in the element's place under its serial";
    EXPECT_EQ(restored->owner, &main);
    EXPECT_EQ(restored->y, 10);
    EXPECT_NE(restored->selectionNumber, 0);
    EXPECT_EQ(static_cast<cPointAtom *>(second->next)->y, 20);
    EXPECT_EQ(main.Count(), 3);
    EXPECT_EQ(cPointAtom::live, before + 3) << "the flattened elements were deleted";
  }
  EXPECT_EQ(cPointAtom::live, before);
}

TEST(Undo, PointRecordsKeepExactPoints)
{
  const cVertex2D points2D[3] = {{1, 2, 0x8000, 7}, {3, 4, 0x4000, 8}, {5, 6, 0, 9}};
  cVertex3D points3D[2]{};
  points3D[0].x = 1;
  points3D[0].flags = 0x4000;
  points3D[0].id = 3;
  points3D[1].z = -2;
  points3D[1].id = 4;
  cUndo undo;
  undo.Push(cUndoRecord::Points2D(points2D, 3));
  undo.Push(cUndoRecord::Points3D(points3D, 2));
  cUndoRecord r3 = undo.Pop();
  ASSERT_EQ(r3.kind, kUndoPoints3D);
  ASSERT_EQ(r3.count, 2);
  EXPECT_EQ(std::memcmp(r3.points3D.data(), points3D, sizeof points3D), 0);
  cUndoRecord r2 = undo.Pop();
  ASSERT_EQ(r2.kind, kUndoPoints2D);
  ASSERT_EQ(r2.count, 3);
  EXPECT_EQ(std::memcmp(r2.points2D.data(), points2D, sizeof points2D), 0);
}

} // namespace

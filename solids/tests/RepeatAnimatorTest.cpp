// The repeat and animator elements: boxes against the union of the placed copies, drawing as
// measured, nested animators, the clock, baking, conversion to a group, and their records,
// hostile ones included.
#include "ElementTestSupport.h"
#include "TraceCapture.h"
#include "Elements3D.h"
#include "SolidsServices.h"
#include "UserMessages.h"
#include "cAtomAnimator3D.h"
#include "cAtomBox.h"
#include "cAtomRepeat3D.h"
#include "cGlTrapTriangle.h"
#include "PickContext.h"
#include "cMemArc.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using elemtest::LoadRecord;
using elemtest::SaveRecord;

class RepeatAnimator : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    RegisterElements3D();
    RegisterSolidsElements();
  }
  // Damaged records are reported through error boxes: kept quiet here.
  void SetUp() override { oldHandler = SetErrorBoxHandler([](std::string_view, std::string_view) {}); }
  void TearDown() override
  {
    RepeaterRandomTurn() = false;
    SetErrorBoxHandler(oldHandler);
  }
  ErrorBoxHandler oldHandler;
};

// A box of size (sx, sy, sz) with its lower corner at (x, y, z).
cAtomBox *Box(float x, float y, float z, float sx = 1, float sy = 1, float sz = 1)
{
  auto *box = new cAtomBox;
  cMatrix3D m;
  Matrix3DScale(m, sx, sy, sz);
  Matrix3DTranslate(m, x, y, z);
  box->Transform3D(m);
  return box;
}

std::array<cVector3D, 8> Corners(float x, float y, float z, float sx, float sy, float sz)
{
  std::array<cVector3D, 8> c;
  for (int i = 0; i < 8; ++i)
    c[i] = {x + ((i & 1) ? sx : 0), y + ((i & 2) ? sy : 0), z + ((i & 4) ? sz : 0)};
  return c;
}

// Copy i as the element describes it: q -> R_y(turn)(q - p0) + p_i, written out by hand.
cVector3D Placed(cVector3D q, const RepeatPosition &p0, const RepeatPosition &p)
{
  const double dx = q.x - p0.x, dy = q.y - p0.y, dz = q.z - p0.z, c = std::cos(p.turn), s = std::sin(p.turn);
  return {float(dx * c + dz * s + p.x), float(dy + p.y), float(-dx * s + dz * c + p.z)};
}

void ExpectBox(const cBoundBox3D &box, std::array<float, 6> want, float tolerance = 1e-4f)
{
  ASSERT_FALSE(box.empty);
  EXPECT_NEAR(box.minX, want[0], tolerance);
  EXPECT_NEAR(box.minY, want[1], tolerance);
  EXPECT_NEAR(box.minZ, want[2], tolerance);
  EXPECT_NEAR(box.maxX, want[3], tolerance);
  EXPECT_NEAR(box.maxY, want[4], tolerance);
  EXPECT_NEAR(box.maxZ, want[5], tolerance);
}

std::array<float, 6> BoxOf(const std::vector<cVector3D> &points)
{
  std::array<float, 6> b{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (const cVector3D &p : points) {
    b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y), b[2] = std::min(b[2], p.z);
    b[3] = std::max(b[3], p.x), b[4] = std::max(b[4], p.y), b[5] = std::max(b[5], p.z);
  }
  return b;
}

// The triangles an element draws, in world space, each as its three corners rounded to 1e-4 and
// sorted, the whole list sorted: equal drawings give equal lists.
using Triangle = std::array<std::array<long, 3>, 3>;
std::vector<Triangle> Captured(cAtom &element)
{
  std::vector<Triangle> out;
  for (const elemtest::CapturedCorners &corners : elemtest::CaptureTriangles(element)) {
    Triangle tri;
    for (size_t v = 0; v < 3; ++v)
      for (size_t a = 0; a < 3; ++a)
        tri[v][a] = std::lround(corners[v][a] * 1e4);
    std::sort(tri.begin(), tri.end());
    out.push_back(tri);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::array<float, 6> CapturedBox(cAtom &element)
{
  std::vector<cVector3D> points;
  for (const Triangle &t : Captured(element))
    for (const auto &v : t)
      points.push_back({float(v[0] * 1e-4), float(v[1] * 1e-4), float(v[2] * 1e-4)});
  return BoxOf(points);
}

std::unique_ptr<cAtomRepeat3D> Repeat(cAtom *element, std::vector<RepeatPosition> positions)
{
  auto repeat = std::make_unique<cAtomRepeat3D>();
  repeat->element.reset(element);
  repeat->positions = std::move(positions);
  return repeat;
}

cMatrix3D Translation(double x, double y, double z)
{
  cMatrix3D m;
  Matrix3DTranslate(m, x, y, z);
  return m;
}

void Write(std::vector<uint8_t> &bytes, const void *data, size_t n)
{
  const auto *b = static_cast<const uint8_t *>(data);
  bytes.insert(bytes.end(), b, b + n);
}
template <class T> void Write(std::vector<uint8_t> &bytes, T value) { Write(bytes, &value, sizeof value); }

// The record of a repeat of `element` with the given count and positions, written by hand.
std::vector<uint8_t> RepeatRecord(const std::vector<uint8_t> &element, int32_t count,
                                  const std::vector<RepeatPosition> &positions, uint8_t version = 2)
{
  cAtomRepeat3D header;
  cMemArc arc;
  header.SaveHeader(arc);
  std::vector<uint8_t> bytes(arc.Data(), arc.Data() + arc.Size());
  Write<uint8_t>(bytes, version);
  Write(bytes, element.data(), element.size());
  Write(bytes, count);
  for (const RepeatPosition &p : positions)
    Write(bytes, &p, sizeof p);
  return bytes;
}

std::vector<uint8_t> BoxRecord()
{
  std::unique_ptr<cAtom> box(Box(0, 0, 0));
  return SaveRecord(*box);
}

} // namespace

// ---- repeat: drawing and measures ------------------------------------------------------------------

TEST_F(RepeatAnimator, RepeatBoxIsTheUnionOfTheCopiesAsDrawn)
{
  const std::vector<RepeatPosition> positions = {{1, 0, 2, 0}, {6, 1, 2, 0.5f}, {1, 0, 9, -0.6f}, {-4, 3, -1, 3.0f}};
  auto repeat = Repeat(Box(1, 0, 2, 2, 1, 3), positions);
  std::vector<cVector3D> expected;
  for (const RepeatPosition &p : positions)
    for (const cVector3D &q : Corners(1, 0, 2, 2, 1, 3))
      expected.push_back(Placed(q, positions[0], p));
  cBoundBox3D box;
  repeat->ExtentPoints(nullptr, box);
  ExpectBox(box, BoxOf(expected));
  // What is drawn is what is measured.
  const std::array<float, 6> drawn = CapturedBox(*repeat);
  ExpectBox(box, drawn, 2e-4f);
  // With an outer matrix the copies are placed first, then carried by it.
  const cMatrix3D outer = Translation(10, 20, 30);
  cBoundBox3D moved;
  repeat->ExtentPoints(&outer, moved);
  std::array<float, 6> want = BoxOf(expected);
  for (int i = 0; i < 6; ++i)
    want[i] += (i % 3 == 0 ? 10 : i % 3 == 1 ? 20 : 30);
  ExpectBox(moved, want);
  // The first copy lies where the element itself is.
  EXPECT_EQ(Captured(*repeat).size(), 4 * Captured(*repeat->element).size());
}

TEST_F(RepeatAnimator, RepeatWithoutPositionsIsTheElementAlone)
{
  auto repeat = Repeat(Box(1, 2, 3), {});
  cBoundBox3D box;
  repeat->ExtentPoints(nullptr, box);
  ExpectBox(box, {1, 2, 3, 2, 3, 4});
  EXPECT_EQ(Captured(*repeat), Captured(*repeat->element));
  // ToGroup: one clone, never the repeat's own element.
  std::unique_ptr<cAtomList> group(repeat->ToGroup());
  ASSERT_TRUE(group);
  ASSERT_EQ(group->Count(), 1);
  EXPECT_NE(group->First(), repeat->element.get());
  EXPECT_EQ(Captured(*group), Captured(*repeat));
}

TEST_F(RepeatAnimator, ToGroupHoldsThePlacedCopiesInPositionOrder)
{
  auto repeat = Repeat(Box(0, 0, 0, 1, 2, 1), {{0, 0, 0, 0}, {3, 0, 0, 0.7f}, {0, 0, 5, -1.2f}});
  repeat->SetName("CHAIRS", true);
  std::unique_ptr<cAtomList> group(repeat->ToGroup());
  ASSERT_TRUE(group);
  EXPECT_EQ(group->TypeId(), ATOM_GROUP);
  EXPECT_EQ(group->Count(), 3);
  EXPECT_EQ(group->Name(), nullptr);
  EXPECT_EQ(Captured(*group), Captured(*repeat)) << "the group draws the repeat's triangles";
  // The second child is the copy at (3, 0, 0).
  cBoundBox3D second;
  group->First()->next->ExtentPoints(nullptr, second);
  cBoundBox3D want;
  for (const cVector3D &q : Corners(0, 0, 0, 1, 2, 1))
    want.Add(Placed(q, repeat->positions[0], repeat->positions[1]));
  ExpectBox(second, {want.minX, want.minY, want.minZ, want.maxX, want.maxY, want.maxZ});
  // The clone of a named repeat has no name and its own element.
  std::unique_ptr<cAtom> clone(repeat->Clone());
  auto *copy = dynamic_cast<cAtomRepeat3D *>(clone.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Name(), nullptr);
  EXPECT_NE(copy->element.get(), repeat->element.get());
  EXPECT_EQ(Captured(*copy), Captured(*repeat));
}

TEST_F(RepeatAnimator, TransformMovesElementAndPositionsAndKeepsTheTurns)
{
  auto repeat = Repeat(Box(0, 0, 0), {{0, 0, 0, 0}, {2, 0, 0, 0.3f}});
  cBoundBox3D before;
  repeat->ExtentPoints(nullptr, before);
  repeat->Transform3D(Translation(5, 1, -2));
  EXPECT_FLOAT_EQ(repeat->positions[1].x, 7);
  EXPECT_FLOAT_EQ(repeat->positions[1].y, 1);
  EXPECT_FLOAT_EQ(repeat->positions[1].z, -2);
  EXPECT_FLOAT_EQ(repeat->positions[1].turn, 0.3f);
  cBoundBox3D after;
  repeat->ExtentPoints(nullptr, after);
  ExpectBox(after, {before.minX + 5, before.minY + 1, before.minZ - 2, before.maxX + 5, before.maxY + 1, before.maxZ - 2});
}

TEST_F(RepeatAnimator, CreateStepsOrPlacesAndTurnsWithinTheSpread)
{
  const cVertex3D two[2] = {{1, 0, 0, 0, 0}, {3, 1, 0, 0, 0}};
  std::unique_ptr<cAtomRepeat3D> stepped(cAtomRepeat3D::Create(Box(0, 0, 0), 2, two, 4));
  ASSERT_TRUE(stepped);
  ASSERT_EQ(stepped->positions.size(), 4u);
  EXPECT_FLOAT_EQ(stepped->positions[3].x, 7);
  EXPECT_FLOAT_EQ(stepped->positions[3].y, 3);
  for (const RepeatPosition &p : stepped->positions)
    EXPECT_EQ(p.turn, 0);
  const cVertex3D three[3] = {{0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {0, 0, 5, 0, 0}};
  RepeaterRandomTurn() = true;
  std::unique_ptr<cAtomRepeat3D> placed(cAtomRepeat3D::Create(Box(0, 0, 0), 3, three, 0));
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->positions.size(), 3u);
  EXPECT_FLOAT_EQ(placed->positions[2].z, 5);
  for (const RepeatPosition &p : placed->positions)
    EXPECT_LE(std::fabs(p.turn), cAtomRepeat3D::kTurnSpread);
  // The turn formula over r = 0..32767 spans the spread.
  EXPECT_FLOAT_EQ(RepeaterTurn(0), cAtomRepeat3D::kTurnSpread);
  EXPECT_NEAR(RepeaterTurn(32767), -cAtomRepeat3D::kTurnSpread, 1e-6);
  EXPECT_NEAR(RepeaterTurn(32768 / 2), 0, 1e-4);
  // No element or no points: none, and the element stays the caller's.
  EXPECT_EQ(cAtomRepeat3D::Create(nullptr, 3, three, 0), nullptr);
  std::unique_ptr<cAtom> box(Box(0, 0, 0));
  EXPECT_EQ(cAtomRepeat3D::Create(box.get(), 0, three, 0), nullptr);
}

TEST_F(RepeatAnimator, NestedRepeatsAreBoundedInTheCopiesTheyDraw)
{
  std::vector<cVertex3D> points(1000);
  for (size_t i = 0; i < points.size(); ++i)
    points[i].x = float(i);
  std::unique_ptr<cAtomRepeat3D> inner(cAtomRepeat3D::Create(Box(0, 0, 0), 1000, points.data(), 0));
  ASSERT_TRUE(inner);
  std::unique_ptr<cAtomRepeat3D> outer(cAtomRepeat3D::Create(inner.get(), 1000, points.data(), 0));
  ASSERT_TRUE(outer) << "a million copies is allowed";
  inner.release();
  EXPECT_EQ(outer->Copies(), 1000000);
  EXPECT_EQ(cAtomRepeat3D::Create(outer.get(), 2, points.data(), 0), nullptr) << "two million is not";
  // The record of a third level is refused on reading.
  const std::vector<uint8_t> level2 = SaveRecord(*outer);
  std::vector<uint8_t> level3 = RepeatRecord(level2, 2, {{0, 0, 0, 0}, {1, 0, 0, 0}});
  EXPECT_EQ(LoadRecord(level3), nullptr);
  EXPECT_NE(LoadRecord(level2), nullptr);
}

// ---- repeat: records ---------------------------------------------------------------------------------

TEST_F(RepeatAnimator, RepeatRecordReadsBackAndHostileRecordsAreRefused)
{
  auto repeat = Repeat(Box(0, 0, 0), {{0, 0, 0, 0}, {1, 2, 3, 0.25f}});
  const std::vector<uint8_t> bytes = SaveRecord(*repeat);
  std::unique_ptr<cAtom> back = LoadRecord(bytes);
  ASSERT_TRUE(back);
  auto *read = dynamic_cast<cAtomRepeat3D *>(back.get());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->positions.size(), 2u);
  EXPECT_EQ(read->positions[1].turn, 0.25f);
  EXPECT_EQ(SaveRecord(*read), bytes);

  const std::vector<uint8_t> box = BoxRecord();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
    bool loads;
  } cases[] = {
      {"no positions", RepeatRecord(box, 0, {}), true},
      {"1000 positions", RepeatRecord(box, 1000, std::vector<RepeatPosition>(1000)), true},
      {"1001 positions", RepeatRecord(box, 1001, std::vector<RepeatPosition>(1001)), false},
      {"a negative count", RepeatRecord(box, -1, {}), false},
      {"a huge count with few bytes", RepeatRecord(box, 0x7FFFFFFF, {{0, 0, 0, 0}}), false},
      {"a count past the bytes", RepeatRecord(box, 3, {{0, 0, 0, 0}}), false},
      {"a NaN position", RepeatRecord(box, 1, {{nan, 0, 0, 0}}), false},
      {"an infinite turn", RepeatRecord(box, 1, {{0, 0, 0, inf}}), false},
      {"version 3", RepeatRecord(box, 0, {}, 3), false},
      {"no element", RepeatRecord({0, 0, 0, 0}, 0, {}), false},
  };
  for (const Case &c : cases) {
    std::unique_ptr<cAtom> element = LoadRecord(c.record);
    EXPECT_EQ(element != nullptr, c.loads) << c.what;
  }
  // Cut short anywhere: refused.
  for (size_t n = 0; n < bytes.size(); n += 7)
    EXPECT_EQ(LoadRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n))), nullptr) << n;
}

TEST_F(RepeatAnimator, RepeatVersionOneStepsByItsMatrixAndBoundsItsCountAndPlace)
{
  auto record = [](int32_t k, const cMatrix3D &place) {
    cAtomRepeat3D header;
    cMemArc arc;
    header.SaveHeader(arc);
    arc.WriteValue<uint8_t>(1);
    Matrix3DSave(Translation(2, 0, 1), arc); // the step
    Matrix3DSave(place, arc);                // the element's place
    arc.WriteValue<int32_t>(0);
    arc.WriteValue<int32_t>(k);
    std::unique_ptr<cAtom> box(Box(0, 0, 0));
    box->Save(arc);
    return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
  };
  const cMatrix3D up = Translation(0, 5, 0);
  std::unique_ptr<cAtom> element = LoadRecord(record(2, up));
  auto *repeat = dynamic_cast<cAtomRepeat3D *>(element.get());
  ASSERT_TRUE(repeat);
  ASSERT_EQ(repeat->positions.size(), 3u);
  EXPECT_FLOAT_EQ(repeat->positions[0].x, 2);
  EXPECT_FLOAT_EQ(repeat->positions[2].x, 6);
  EXPECT_FLOAT_EQ(repeat->positions[2].z, 3);
  cBoundBox3D own;
  repeat->element->ExtentPoints(nullptr, own);
  ExpectBox(own, {0, 5, 0, 1, 6, 1});
  // A step count that would allocate without bound, or a negative one, is refused.
  EXPECT_EQ(LoadRecord(record(-1, up)), nullptr);
  EXPECT_EQ(LoadRecord(record(1000, up)), nullptr);
  EXPECT_EQ(LoadRecord(record(0x7FFFFFFF, up)), nullptr);
  EXPECT_NE(LoadRecord(record(999, up)), nullptr);

  // A place (finite in double precision) that carries the element's points beyond float range
  // would leave infinite coordinates, and the record saved from them could not be read back: such
  // a record is refused. Up to that range the element is placed and its record reads back.
  struct Case {
    const char *what;
    double scale, shift;
    bool loads;
  } cases[] = {
      {"scaled by 1e30", 1e30, 0, true},
      {"moved by 3e38", 1, 3e38, false},
      {"scaled by 1e39", 1e39, 0, false},
      {"scaled by -1e300", -1e300, 0, false},
  };
  for (const Case &c : cases) {
    cMatrix3D place;
    place.m[0] = place.m[5] = place.m[10] = c.scale;
    place.m[12] = c.shift;
    std::unique_ptr<cAtom> placed = LoadRecord(record(0, place));
    ASSERT_EQ(placed != nullptr, c.loads) << c.what;
    if (placed) {
      const std::vector<uint8_t> saved = SaveRecord(*placed);
      std::unique_ptr<cAtom> again = LoadRecord(saved);
      ASSERT_TRUE(again) << c.what;
      EXPECT_EQ(SaveRecord(*again), saved) << c.what;
    }
  }
}

TEST_F(RepeatAnimator, DeeplyNestedRepeatRecordsAreRefusedWithoutExhaustingTheStack)
{
  std::vector<uint8_t> record = BoxRecord();
  for (int level = 0; level < cAtomList::kMaxLoadNesting + 20; ++level)
    record = RepeatRecord(record, 0, {});
  EXPECT_EQ(LoadRecord(record), nullptr);
}

// ---- animator --------------------------------------------------------------------------------------------

TEST_F(RepeatAnimator, KeysBlendEntryByEntryAndKeyZeroIsTheIdentity)
{
  cAtomAnimator3D a;
  a.base = Translation(0, 0, 10);
  cMatrix3D k1 = Translation(4, 0, 0), k2 = Translation(4, 8, 0);
  a.position = k1;
  a.AddKey();
  a.position = k2;
  a.AddKey();
  ASSERT_EQ(a.KeyCount(), 2);
  cMatrix3D key;
  EXPECT_TRUE(a.GetKey(0, key));
  EXPECT_EQ(key, cMatrix3D{});
  EXPECT_TRUE(a.GetKey(-3, key));
  EXPECT_TRUE(a.GetKey(2, key));
  EXPECT_EQ(key, k2);
  EXPECT_FALSE(a.GetKey(3, key));
  EXPECT_EQ(key, cMatrix3D{});
  struct Case {
    float progress;
    double x, y, z; // where the origin goes
  } cases[] = {
      {0, 0, 0, 10},   {-1, 0, 0, 10},  {0.25f, 2, 0, 10}, {0.5f, 4, 0, 10},
      {0.75f, 4, 4, 10}, {1, 4, 8, 10}, {7, 4, 8, 10},     {std::numeric_limits<float>::quiet_NaN(), 0, 0, 10},
  };
  for (const Case &c : cases) {
    const cMatrix3D m = a.ComputeMatrix(c.progress);
    EXPECT_NEAR(m.m[12], c.x, 1e-6) << c.progress;
    EXPECT_NEAR(m.m[13], c.y, 1e-6) << c.progress;
    EXPECT_NEAR(m.m[14], c.z, 1e-6) << c.progress;
  }
  // A half turn passes through a flattened matrix halfway.
  cAtomAnimator3D turn;
  Matrix3DRotateY(turn.position, 3.14159265358979);
  turn.AddKey();
  const cMatrix3D half = turn.ComputeMatrix(0.5f);
  EXPECT_NEAR(half.m[0], 0, 1e-6);
  EXPECT_NEAR(half.m[10], 0, 1e-6);
  // Without keys: the base at any progress; clearing the keys resets the progress.
  a.progress = 0.6f;
  a.ClearKeys();
  EXPECT_EQ(a.progress, 0);
  EXPECT_EQ(a.ComputeMatrix(0.6f), a.base);
}

TEST_F(RepeatAnimator, NestedAnimatorsMeasureEachChildUnderItsOwnMatrix)
{
  // outer (base x + 10, progress half way to a key y + 4) holds [inner (base z + 5), a box at 0];
  // inner holds a box at 0. The sibling after the inner animator must be measured under the
  // outer matrix alone.
  auto *outer = new cAtomAnimator3D;
  std::unique_ptr<cAtomAnimator3D> own(outer);
  outer->base = Translation(10, 0, 0);
  outer->position = Translation(0, 4, 0);
  outer->AddKey();
  auto *inner = new cAtomAnimator3D;
  inner->base = Translation(0, 0, 5);
  inner->Append(Box(0, 0, 0));
  outer->Append(inner);
  outer->Append(Box(0, 0, 0, 1, 1, 1));
  outer->SetProgress(0.5f);
  EXPECT_EQ(inner->progress, 0.5f) << "nested animators follow the outer progress";
  cBoundBox3D box;
  outer->ExtentPoints(nullptr, box);
  ExpectBox(box, {10, 2, 0, 11, 3, 6});
  cBoundBox3D noLights;
  outer->ExtentPointsNoLights(nullptr, noLights);
  ExpectBox(noLights, {10, 2, 0, 11, 3, 6});
  ExpectBox(box, CapturedBox(*outer), 2e-4f); // drawn as measured
  // The inner animator within a plain group follows too, and measures under both matrices.
  auto *deep = new cAtomAnimator3D;
  deep->position = Translation(0, 0, 100);
  deep->AddKey();
  deep->Append(Box(0, 0, 0));
  auto *middle = new cAtomList;
  middle->Append(deep);
  outer->Append(middle);
  outer->SetProgress(1);
  EXPECT_EQ(deep->progress, 1);
  cBoundBox3D deepBox;
  middle->ExtentPoints(nullptr, deepBox);
  ExpectBox(deepBox, {0, 0, 100, 1, 1, 101});
  cBoundBox3D all;
  outer->ExtentPoints(nullptr, all);
  ExpectBox(all, {10, 4, 0, 11, 5, 101});
}

TEST_F(RepeatAnimator, ClockModesDriveTheProgressOfEveryNestedAnimator)
{
  cAtomList page;
  auto *a = new cAtomAnimator3D;
  a->startView = 2;
  a->duration = 4;
  auto *nested = new cAtomAnimator3D;
  nested->startView = 1;
  nested->duration = 0.05f; // below 0.1: jumps
  auto *group = new cAtomList;
  group->Append(nested);
  a->Append(group);
  page.Append(a);
  // Request 9: 4 keyframes over 20 seconds: start times 10 and 5.
  SetAnimationInList(2, page, double((4u << 16) | 20u));
  EXPECT_FLOAT_EQ(a->startTime, 10);
  EXPECT_FLOAT_EQ(nested->startTime, 5);
  // A count of 0 changes nothing.
  a->progress = 0.3f;
  SetAnimationInList(2, page, 20);
  EXPECT_FLOAT_EQ(a->progress, 0.3f);
  struct Case {
    float t, outer, inner;
  } cases[] = {{0, 0, 0}, {5.02f, 0, 0}, {11, 0.25f, 1}, {13, 0.75f, 1}, {14.5f, 1, 1}};
  for (const Case &c : cases) {
    SetAnimationTimeInList(page, c.t);
    EXPECT_NEAR(a->progress, c.outer, 1e-6) << c.t;
    EXPECT_NEAR(nested->progress, c.inner, 1e-6) << c.t;
  }
  a->SetAnimation(1, 0.4);
  EXPECT_FLOAT_EQ(nested->progress, 0.4f);
  a->SetAnimation(9, 0.9);
  EXPECT_FLOAT_EQ(a->progress, 0.4f) << "other modes do nothing";
}

TEST_F(RepeatAnimator, AnimatorTransformMovesTheBaseAndBakingKeepsTheChildrenInPlace)
{
  cAtomAnimator3D a;
  a.Append(Box(0, 0, 0));
  a.Append(Box(3, 0, 0));
  a.Transform3D(Translation(0, 7, 0));
  EXPECT_EQ(a.base, Translation(0, 7, 0));
  EXPECT_EQ(a.position, Translation(0, 7, 0));
  cBoundBox3D child;
  a.First()->ExtentPoints(nullptr, child);
  ExpectBox(child, {0, 0, 0, 1, 1, 1}); // children are not touched
  cBoundBox3D before;
  a.ExtentPoints(nullptr, before);
  ExpectBox(before, {0, 7, 0, 4, 8, 1});
  // Dissolving first moves the base into the children: they stay where they were drawn.
  a.BakeBaseIntoChildren();
  EXPECT_EQ(a.base, cMatrix3D{});
  cBoundBox3D after;
  a.ExtentPoints(nullptr, after);
  ExpectBox(after, {0, 7, 0, 4, 8, 1});
  cBoundBox3D childAfter;
  a.First()->ExtentPoints(nullptr, childAfter);
  ExpectBox(childAfter, {0, 7, 0, 1, 8, 1});
  // BakeTransform bakes nested animators first; the keys stay.
  auto *inner = new cAtomAnimator3D;
  inner->base = Translation(1, 0, 0);
  inner->Append(Box(0, 0, 0));
  inner->AddKey();
  a.Append(inner);
  a.base = Translation(0, 0, 2);
  a.BakeTransform();
  EXPECT_EQ(a.base, cMatrix3D{});
  EXPECT_EQ(inner->KeyCount(), 1);
  EXPECT_EQ(inner->base, Translation(0, 0, 2));
  cBoundBox3D innerChild;
  inner->First()->ExtentPoints(nullptr, innerChild);
  ExpectBox(innerChild, {1, 0, 0, 2, 1, 1});
}

TEST_F(RepeatAnimator, CreateFromSelectionTakesTheSelectedInOrder)
{
  cAtomList page;
  cAtom *a = Box(0, 0, 0), *b = Box(1, 0, 0), *c = Box(2, 0, 0);
  page.Append(a);
  page.Append(b);
  page.Append(c);
  EXPECT_EQ(cAtomAnimator3D::CreateFromSelection(page), nullptr);
  c->Select(true);
  a->Select(true);
  std::unique_ptr<cAtomAnimator3D> animator(cAtomAnimator3D::CreateFromSelection(page));
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->First(), a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(page.First(), b);
  EXPECT_EQ(page.Count(), 1);
}

TEST_F(RepeatAnimator, AnimatorRecordAndCloneKeepKeysAndHostileRecordsAreRefused)
{
  cAtomAnimator3D a;
  a.Append(Box(0, 0, 0));
  a.base = Translation(1, 2, 3);
  for (int i = 1; i <= 3; ++i) {
    a.position = Translation(i, 0, 0);
    a.AddKey();
  }
  a.position = Translation(9, 9, 9);
  a.startView = 4;
  a.duration = 2.5f;
  a.reserved0 = 77;
  a.reserved1 = 0.5f;
  a.progress = 0.7f;
  const std::vector<uint8_t> bytes = SaveRecord(a);
  std::unique_ptr<cAtom> back = LoadRecord(bytes);
  auto *read = dynamic_cast<cAtomAnimator3D *>(back.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->keys, a.keys);
  EXPECT_EQ(read->position, a.position) << "the position matrix, not the last key";
  EXPECT_EQ(read->base, a.base);
  EXPECT_EQ(read->startView, 4);
  EXPECT_EQ(read->progress, 0);
  EXPECT_EQ(SaveRecord(*read), bytes);
  std::unique_ptr<cAtom> clone(a.Clone());
  auto *copy = dynamic_cast<cAtomAnimator3D *>(clone.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->keys, a.keys);
  EXPECT_EQ(copy->Count(), 1);
  EXPECT_NE(copy->First(), a.First());
  EXPECT_EQ(copy->reserved0, 77);
  EXPECT_EQ(copy->progress, 0);
  EXPECT_EQ(SaveRecord(*copy), bytes);

  // Offsets from the end: final byte, key end marker, first key marker.
  const size_t keyBytes = 3 * 130, tail = 2;
  auto patched = [&](size_t fromEnd, uint8_t value) {
    std::vector<uint8_t> b = bytes;
    b[b.size() - fromEnd] = value;
    return b;
  };
  EXPECT_EQ(LoadRecord(patched(1, 1)), nullptr) << "final byte";
  EXPECT_EQ(LoadRecord(patched(tail + keyBytes, 2)), nullptr) << "key marker";
  const size_t versionAt = bytes.size() - tail - keyBytes - 16 - 2 * 129 - 1;
  ASSERT_EQ(bytes[versionAt], 50);
  std::vector<uint8_t> wrongVersion = bytes;
  wrongVersion[versionAt] = 51;
  EXPECT_EQ(LoadRecord(wrongVersion), nullptr) << "version";
  // A key of rows (the 12-double form) holding a NaN is refused; a 16-double one reads as the identity.
  std::vector<uint8_t> nanKey(bytes.begin(), bytes.end() - long(tail + keyBytes));
  nanKey.push_back(1);
  nanKey.push_back('e');
  for (int i = 0; i < 12; ++i) {
    const double v = i == 4 ? std::numeric_limits<double>::quiet_NaN() : 1.0;
    Write(nanKey, v);
  }
  nanKey.push_back(0);
  nanKey.push_back(0);
  EXPECT_EQ(LoadRecord(nanKey), nullptr) << "NaN key";
  for (size_t n = 0; n < bytes.size(); n += 5)
    EXPECT_EQ(LoadRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n))), nullptr) << n;
}

TEST_F(RepeatAnimator, DeeplyNestedAnimatorRecordsAreRefusedWithoutExhaustingTheStack)
{
  cAtomAnimator3D empty;
  const std::vector<uint8_t> one = SaveRecord(empty);
  // The group part ends with the int32 0 after the flags; the animator's own part follows.
  cAtomList group;
  const size_t groupHead = SaveRecord(group).size() - 4;
  const std::vector<uint8_t> head(one.begin(), one.begin() + long(groupHead));
  const std::vector<uint8_t> rest(one.begin() + long(groupHead), one.end());
  std::vector<uint8_t> record;
  for (int i = 0; i < 3000; ++i)
    record.insert(record.end(), head.begin(), head.end());
  for (int i = 0; i < 3000; ++i)
    record.insert(record.end(), rest.begin(), rest.end());
  EXPECT_EQ(LoadRecord(record), nullptr);
  // Ten deep reads back.
  std::vector<uint8_t> ten;
  for (int i = 0; i < 10; ++i)
    ten.insert(ten.end(), head.begin(), head.end());
  for (int i = 0; i < 10; ++i)
    ten.insert(ten.end(), rest.begin(), rest.end());
  EXPECT_NE(LoadRecord(ten), nullptr);
}

// ---- picking -----------------------------------------------------------------------------------------

namespace {
std::vector<cVector3D> picked;
bool Collect(float x, float y, float z, uint32_t)
{
  picked.push_back({x, y, z});
  return true;
}
std::vector<cVector3D> PickPoints(cAtom &element)
{
  picked.clear();
  cGlProjection projection;
  cPickScope scope(0, 0, Collect, &projection);
  element.EnumPoints();
  return picked;
}
} // namespace

TEST_F(RepeatAnimator, PointsOfEveryCopyAndOfAnimatedMembersUnderTheBaseAlone)
{
  auto repeat = Repeat(Box(0, 0, 0), {{0, 0, 0, 0}, {5, 0, 0, 0}, {0, 0, 5, 1.5707964f}});
  const std::vector<cVector3D> points = PickPoints(*repeat);
  EXPECT_EQ(points.size(), 24u);
  cBoundBox3D box;
  repeat->ExtentPoints(nullptr, box);
  ExpectBox(box, BoxOf(points));
  // An animated member's points are where the base puts it, not where the keys move it.
  cAtomAnimator3D a;
  a.Append(Box(0, 0, 0));
  a.base = Translation(0, 7, 0);
  a.position = Translation(100, 0, 0);
  a.AddKey();
  a.SetProgress(1);
  cBoundBox3D members;
  for (const cVector3D &p : PickPoints(a))
    members.Add(p);
  ExpectBox(members, {0, 7, 0, 1, 8, 1});
}

// ---- dumps and baking nested groups ------------------------------------------------------------

namespace {

std::vector<std::string> DumpLines(cAtom &element)
{
  mdlt::testing::cTraceCapture trace;
  element.Dump();
  return trace.Lines();
}

// The common header of every dump, from the element's fields.
std::vector<std::string> HeaderLines(const cAtom &element)
{
  char uuid[32], classWord[32], roty[32];
  std::snprintf(uuid, sizeof uuid, "%X", static_cast<unsigned>(element.serialNumber));
  std::snprintf(classWord, sizeof classWord, "%x", element.classWord);
  std::snprintf(roty, sizeof roty, "%.2f", element.roty * 180 / 3.14159265358979323846);
  return {std::string("[virtual ATOM] uuid=") + uuid, std::string("name=") + (element.Name() ? element.Name() : ""),
          "SN=" + std::to_string(element.TypeId()), std::string("class=") + classWord, std::string("roty=") + roty};
}

} // namespace

// The repeat dumps its name and the common header; the animator its name, the group keyword, the
// header and then each child's dump followed by an empty line.
TEST_F(RepeatAnimator, DumpsOfTheRepeatAndTheAnimator)
{
  auto repeat = Repeat(Box(0, 0, 0), {{0, 0, 0, 0}, {2, 0, 0, 0}});
  repeat->SetName("rangée", false);
  std::vector<std::string> want{"cAtomRepeat3D"};
  for (const std::string &line : HeaderLines(*repeat))
    want.push_back(line);
  EXPECT_EQ(DumpLines(*repeat), want);
  EXPECT_NE(std::find(want.begin(), want.end(), "name=rangée"), want.end());

  cAtomAnimator3D animator;
  animator.Append(Box(0, 0, 0));
  animator.Append(Box(3, 0, 0, 2, 1, 1));
  want = {"Animator3D", "[GROUP]"};
  for (const std::string &line : HeaderLines(animator))
    want.push_back(line);
  for (cAtom *c = animator.First(); c; c = c->next) {
    for (const std::string &line : DumpLines(*c))
      want.push_back(line);
    want.push_back("");
  }
  EXPECT_EQ(DumpLines(animator), want);
  EXPECT_NE(std::find(want.begin(), want.end(), "SN=" + std::to_string(animator.TypeId())), want.end());
}

// Baking an animator walks the groups among its children: the animators inside them are baked
// first, then each child (group or not) takes the base matrix; the drawing does not move.
TEST_F(RepeatAnimator, BakeTransformBakesTheAnimatorsOfNestedGroups)
{
  cAtomAnimator3D outer;
  auto *group = new cAtomList;
  auto *inner = new cAtomAnimator3D;
  inner->base = Translation(1, 0, 0);
  inner->Append(Box(0, 0, 0));
  auto *deeper = new cAtomList;
  auto *deepest = new cAtomAnimator3D;
  deepest->base = Translation(0, 4, 0);
  deepest->Append(Box(0, 0, 0));
  deeper->Append(deepest);
  group->Append(inner);
  group->Append(deeper);
  group->Append(Box(5, 0, 0));
  outer.Append(group);
  outer.base = Translation(0, 0, 2);
  const std::vector<Triangle> before = Captured(outer);
  cBoundBox3D boxBefore;
  outer.ExtentPoints(nullptr, boxBefore);
  outer.BakeTransform();
  EXPECT_EQ(outer.base, cMatrix3D{});
  EXPECT_EQ(Captured(outer), before);
  cBoundBox3D boxAfter;
  outer.ExtentPoints(nullptr, boxAfter);
  ExpectBox(boxAfter, {boxBefore.minX, boxBefore.minY, boxBefore.minZ, boxBefore.maxX, boxBefore.maxY, boxBefore.maxZ});
  // The inner animators kept their drawing in their children and took the outer base as theirs.
  EXPECT_EQ(inner->base, Translation(0, 0, 2));
  EXPECT_EQ(deepest->base, Translation(0, 0, 2));
  cBoundBox3D innerChild, deepestChild;
  inner->First()->ExtentPoints(nullptr, innerChild);
  deepest->First()->ExtentPoints(nullptr, deepestChild);
  ExpectBox(innerChild, {1, 0, 0, 2, 1, 1});
  ExpectBox(deepestChild, {0, 4, 0, 1, 5, 1});
}

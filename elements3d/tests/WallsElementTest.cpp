// The walls element WALLS3D: builders, segments, copies, explode and the stored record (hand-made
// streams, the opening cap, damaged records).
#include "PointElementTestSupport.h"

#include "AtomStream.h"
#include "UserMessages.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cMemArc.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <limits>

using namespace pointtest;

namespace {

// Fixture shared by the tests below. SetErrorBoxHandler returns the handler it replaces. SetUp
// keeps that one and installs a handler that does nothing, so messages raised while bad input is
// refused are swallowed. TearDown puts the old handler back, so the silence doesn't reach other
// tests.
class WallsRecords : public ::testing::Test {
protected:
  void SetUp() override
  {
    EnsureRegistered();
    oldBoxes = SetErrorBoxHandler([](std::string_view, std::string_view) {});
  }
  void TearDown() override { SetErrorBoxHandler(oldBoxes); }
  ErrorBoxHandler oldBoxes;
};

// Each pair is x and z; the z goes into the y member of cVertex2D, since an outline lies in the
// ground plane. Bit 0 of flags closes the outline, so the default 2 is an open run and 3 a closed
// one. Height and thickness keep the element's defaults unless a test sets them.
std::unique_ptr<cAtomWalls3D> Walls(std::initializer_list<std::pair<float, float>> xz, int32_t flags = 2)
{
  auto walls = std::make_unique<cAtomWalls3D>();
  for (const auto &[x, z] : xz)
    walls->outline.push_back(cVertex2D{x, z, 0, 0});
  walls->flags = flags;
  return walls;
}

// The opening has no dressing; tests that need one attach it afterwards through dressing.reset.
WallOpening Opening(int32_t segment, float position, float sill, float width, float height, int32_t flags = 0)
{
  WallOpening o;
  o.segment = segment;
  o.position = position;
  o.sill = sill;
  o.width = width;
  o.height = height;
  o.flags = flags;
  return o;
}

// The tests give openings distinct positions, so this list shows which openings survived and in
// what order.
std::vector<float> Positions(const cAtomWalls3D &walls)
{
  std::vector<float> out;
  for (const WallOpening &o : walls.openings)
    out.push_back(o.position);
  return out;
}

// One full trip through the stored record. A refused record gives null, because dynamic_cast of a
// null pointer is null; the nesting test relies on this.
std::unique_ptr<cAtomWalls3D> Reload(cAtomWalls3D &walls)
{
  std::unique_ptr<cAtom> loaded = elemtest::LoadRecord(elemtest::SaveRecord(walls));
  return std::unique_ptr<cAtomWalls3D>(dynamic_cast<cAtomWalls3D *>(loaded.release()));
}

// The record after the common header and the main material, written field by field from the
// record table (version 502, or 500 without placement and extensions).
void WriteBody(cMemArc &arc, int32_t version, const cMatrix3D &placement, float startExt, float endExt,
               const cColor3D &second, float thickness, float height, int32_t flags,
               const std::vector<cVertex2D> &outline, int32_t count = -1)
{
  arc.WriteValue<int32_t>(version);
  // The tests also pass 499 and 503, versions the reader refuses: 499 is written without a
  // placement, 503 with a placement but no extensions.
  if (version >= 501)
    Matrix3DSave(placement, arc);
  if (version == 502) {
    arc.WriteValue<float>(startExt);
    arc.WriteValue<float>(endExt);
  }
  second.Save(arc);
  arc.WriteValue<float>(thickness);
  arc.WriteValue<float>(height);
  arc.WriteValue<int32_t>(flags);
  // The default count of -1 stands for the real number of vertices. Any count from 0 up is written
  // as given, so a record can claim more vertices than follow it.
  arc.WriteValue<int32_t>(count >= 0 ? count : int32_t(outline.size()));
  for (const cVertex2D &v : outline) {
    arc.WriteValue<float>(v.x);
    arc.WriteValue<float>(v.y);
    arc.WriteValue<uint16_t>(v.flags);
    arc.WriteValue<uint16_t>(v.id);
  }
}

// Writes one entry of the opening list: a leading 1 announces an opening, and the caller must end
// the list with an int32 0. Sill 0 and height 200 are fixed, so an element compared with this
// record needs the same values.
void WriteOpening(cMemArc &arc, uint8_t version, int32_t segment, float position, float width)
{
  arc.WriteValue<int32_t>(1);
  arc.WriteValue<uint8_t>(version);
  arc.WriteValue<int32_t>(segment);
  arc.WriteValue<int32_t>(0);
  arc.WriteValue<float>(position);
  arc.WriteValue<float>(0);
  arc.WriteValue<float>(width);
  arc.WriteValue<float>(200);
  // Version 2 ends with a field telling whether a dressing follows; 0 means none. A version 1
  // entry stops at the height.
  if (version == 2)
    arc.WriteValue<int32_t>(0);
}

// Header (type id first) and main material of a blank element, as every record starts.
void WriteStart(cMemArc &arc)
{
  // The header and main material come from the element's own writers, so only what follows them is
  // checked independently against the record table.
  cAtomWalls3D blank;
  blank.SaveHeader(arc);
  blank.material.Save(arc);
}

std::vector<uint8_t> Bytes(cMemArc &arc) { return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size()); }

} // namespace

// The points must share one height: a difference of 0.1 passes and 0.11 does not. A single point
// and two equal neighbouring points are refused too, with a null result.
TEST_F(WallsRecords, BuildersRefuseUnevenOrRepeatedPoints)
{
  struct Case {
    std::vector<cVertex3D> points;
    bool made;
  } cases[] = {
      {{V(0, 0, 0), V(100, 0.1f, 0)}, true},
      {{V(0, 0, 0), V(100, 0.11f, 0)}, false},
      {{V(0, 5, 0)}, false},
      {{V(0, 0, 0), V(100, 0, 0), V(100, 0, 0)}, false},
      {{V(0, 0, 0), V(100, 0, 0), V(100, 0, 50)}, true},
  };
  for (const Case &c : cases) {
    std::unique_ptr<cAtomWalls3D> walls(cAtomWalls3D::CreateFromPoints(int32_t(c.points.size()), c.points.data()));
    EXPECT_EQ(walls != nullptr, c.made) << c.points.size() << " points, last y " << c.points.back().y;
  }
  const cVertex3D raised[] = {V(0, 40, 0), V(0, 40, -100)};
  std::unique_ptr<cAtomWalls3D> walls(cAtomWalls3D::CreateFromPoints(2, raised));
  ASSERT_TRUE(walls);
  EXPECT_DOUBLE_EQ(walls->placement.m[13], 40) << "the walls stand at the points' height";
  // The segment runs from z = 0 to z = -100 with no change in x, so atan2(-dz, dx) = atan2(100,
  // 0), a quarter turn.
  EXPECT_NEAR(walls->roty, std::atan2(100.0, 0.0), 1e-6) << "two points: roty from the first segment";
  EXPECT_EQ(walls->outline[1].y, -100) << "the outline keeps x and z";
  EXPECT_EQ(walls->material.r, 255);
}

// Segment i starts at vertex i, and the gap flag on that vertex takes its wall away. With four
// vertices, segment 3 leads from the last vertex back to the first and has a wall only while bit 0
// of flags is set.
TEST_F(WallsRecords, SegmentsFollowGapsClosingAndRange)
{
  auto square = Walls({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 3);
  square->outline[1].flags = kWallGap;
  const bool closed[] = {true, false, true, true};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(square->SegmentHasWall(i), closed[i]) << "closed, segment " << i;
  square->flags = 2;
  const bool open[] = {true, false, true, false};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(square->SegmentHasWall(i), open[i]) << "open, segment " << i;
  auto two = Walls({{0, 0}, {100, 0}}, 3);
  EXPECT_TRUE(two->SegmentHasWall(0));
  EXPECT_FALSE(two->SegmentHasWall(1)) << "below three vertices only segment 0 has a wall";

  auto quad = Walls({{0, 0}, {300, 0}, {300, 400}, {0, 400}});
  // Index 5 is past the four segments, so the length is that of the run from (0, 400) back to (0,
  // 0), though flags 2 leaves this outline open.
  EXPECT_FLOAT_EQ(quad->GetSegmentLength(5), 400) << "beyond the range: the closing segment, open or not";
  EXPECT_FLOAT_EQ(quad->GetSegmentLength(-1), 0);
  // Segment 1 runs from z = 0 to z = 400 at constant x; the angle is atan2(-400, 0), so a run
  // towards +z is negative.
  EXPECT_NEAR(quad->GetSegmentAngle(1), -std::numbers::pi / 2, 1e-6);
  EXPECT_FLOAT_EQ(Walls({{0, 0}})->GetSegmentLength(0), 0);
}

// Turning segment 0 swings its end, vertex 1, about vertex 0 at unchanged length: 100 at a quarter
// turn gives x = 100 cos = 0 and z = -100 sin = -100. That vertex also carries the gap flag of
// segment 1, which has to survive the move.
TEST_F(WallsRecords, TurningASegmentKeepsTheNextSegmentsGap)
{
  auto walls = Walls({{0, 0}, {100, 0}, {100, 100}});
  // The extra bits and the id are there to be cleared: after the turn only the gap flag is left on
  // the vertex.
  walls->outline[1].flags = kWallGap | 0x12;
  walls->outline[1].id = 7;
  walls->SetSegmentAngle(0, float(std::numbers::pi / 2));
  EXPECT_NEAR(walls->outline[1].x, 0, 1e-4);
  EXPECT_NEAR(walls->outline[1].y, -100, 1e-4) << "angle convention of GetSegmentAngle";
  EXPECT_EQ(walls->outline[1].flags, kWallGap) << "the next segment stays invisible";
  EXPECT_EQ(walls->outline[1].id, 0);
  EXPECT_FALSE(walls->SegmentHasWall(1));
  walls->SetSegmentAngle(2, 1.0f); // the closing segment is never turned
  EXPECT_EQ(walls->outline[2].x, 100);
}

// The box is measured in the segment's own frame: length along x, height along y, thickness along
// z. This wall runs along z, yet its 200 appears in x, and the returned angle holds the turn.
TEST_F(WallsRecords, SegmentPlacementBoxLiesAlongTheWall)
{
  auto walls = Walls({{0, 0}, {0, 200}});
  walls->height = 250;
  walls->thickness = 20;
  cBoundBox3D box;
  float angle = 0;
  ASSERT_TRUE(walls->GetSegmentPlacement(0, box, angle));
  EXPECT_NEAR(angle, -std::numbers::pi / 2, 1e-6);
  EXPECT_NEAR(box.maxX - box.minX, 200, 1e-3);
  EXPECT_NEAR(box.maxY - box.minY, 250, 1e-3);
  EXPECT_NEAR(box.maxZ - box.minZ, 20, 1e-3);
  EXPECT_FALSE(Walls({{0, 0}})->GetSegmentPlacement(0, box, angle));
}

// One load turns the opening list round, so a single trip gives B, A and a second restores A, B.
// The fields are compared after two trips, when the order is the original one again.
TEST_F(WallsRecords, SaveLoadReversesTheOpeningListAndKeepsEveryField)
{
  auto walls = Walls({{0, 0}, {400, 0}, {400, 300}}, 1);
  walls->SetName("ROOM", true);
  walls->height = 260;
  walls->thickness = -20;
  walls->startExtension = 3;
  walls->endExtension = -4;
  walls->outline[1].flags = kWallGap;
  walls->outline[2].id = 9;
  walls->second.r = 12;
  Matrix3DTranslate(walls->placement, 5, 6, 7);
  walls->openings.push_back(Opening(0, 10, 0, 90, 210, 1)); // A
  walls->openings.push_back(Opening(1, 20, 90, 100, 120));  // B
  // The dressing is itself a walls element, so its record nests inside that of opening A. After
  // two trips it must still belong to A, which is again openings[0].
  walls->openings[0].dressing.reset(Walls({{0, 0}, {10, 0}}).release());

  auto once = Reload(*walls);
  ASSERT_TRUE(once);
  EXPECT_EQ(Positions(*once), (std::vector<float>{20, 10})) << "B then A";
  auto twice = Reload(*once);
  ASSERT_TRUE(twice);
  EXPECT_EQ(Positions(*twice), (std::vector<float>{10, 20})) << "A then B again";
  EXPECT_EQ(twice->height, 260);
  EXPECT_EQ(twice->thickness, -20);
  EXPECT_EQ(twice->startExtension, 3);
  EXPECT_EQ(twice->endExtension, -4);
  EXPECT_EQ(twice->flags, 1);
  EXPECT_EQ(twice->second.r, 12);
  EXPECT_EQ(twice->placement, walls->placement);
  EXPECT_EQ(twice->outline[1].flags, kWallGap);
  EXPECT_EQ(twice->outline[2].id, 0) << "ids are not kept";
  ASSERT_TRUE(twice->openings[0].dressing);
  EXPECT_EQ(twice->openings[0].dressing->TypeId(), ATOM_WALLS3D);
  EXPECT_EQ(twice->openings[0].flags, 1);
  EXPECT_STREQ(twice->Name(), "ROOM");
}

// Dressings nest (walls dressed with walls ...): a chain deeper than groups may nest is refused
// on reading instead of recursing until the stack runs out; a shallow one reads back whole.
TEST_F(WallsRecords, DressingsNestedBeyondTheGroupBoundAreRefused)
{
  // Builds walls whose only opening is dressed with walls, depth times over. The raw pointer to
  // the inner element stays valid after release, because only the ownership passes to the opening,
  // and the next level is hung on it.
  const auto chain = [](int depth) {
    auto outer = Walls({{0, 0}, {10, 0}});
    cAtomWalls3D *walls = outer.get();
    for (int i = 0; i < depth; ++i) {
      walls->openings.push_back(Opening(0, 1, 0, 2, 2));
      auto inner = Walls({{0, 0}, {10, 0}});
      cAtomWalls3D *next = inner.get();
      walls->openings[0].dressing.reset(inner.release());
      walls = next;
    }
    return outer;
  };
  auto shallow = Reload(*chain(20));
  ASSERT_TRUE(shallow);
  int depth = 0;
  // The innermost walls have no opening and end the walk, so depth counts the dressings and not
  // the outermost element.
  for (const cAtomWalls3D *w = shallow.get(); !w->openings.empty(); ++depth)
    w = static_cast<const cAtomWalls3D *>(w->openings[0].dressing.get());
  EXPECT_EQ(depth, 20);
  EXPECT_FALSE(Reload(*chain(cAtomList::kMaxLoadNesting + 10)));
}

TEST_F(WallsRecords, HandMadeStreamsOfEveryVersion)
{
  cMatrix3D moved;
  Matrix3DTranslate(moved, 1, 2, 3);
  cColor3D second;
  second.SetRGBA(1, 1, 1, 1); // a new element's second material is white
  second.r = 77;
  // The first vertex is written with id 5 and must read back as 0: ids in a record are ignored.
  const std::vector<cVertex2D> outline = {{0, 0, 0, 5}, {100, 0, kWallGap, 0}, {100, 50, 0, 0}};
  struct Case {
    int32_t version;
    bool loads;
    bool identity; // placement and extensions left at their defaults
  } cases[] = {{500, true, true}, {501, true, false}, {502, true, false}, {503, false, false}, {499, false, false}};
  for (const Case &c : cases) {
    cMemArc arc;
    WriteStart(arc);
    WriteBody(arc, c.version, moved, 7, 8, second, 30, 240, 1, outline);
    // Opening versions are independent of the record version: each record mixes a version 1 and a
    // version 2 entry, and a misread length of the first would put the second out of step.
    WriteOpening(arc, 1, 0, 10, 50);
    WriteOpening(arc, 2, 1, 20, 60);
    arc.WriteValue<int32_t>(0);
    std::unique_ptr<cAtom> element = elemtest::LoadRecord(Bytes(arc));
    ASSERT_EQ(element != nullptr, c.loads) << "version " << c.version;
    if (!element)
      continue;
    auto &walls = dynamic_cast<cAtomWalls3D &>(*element);
    EXPECT_EQ(walls.placement == cMatrix3D{}, c.identity) << c.version;
    // Only version 502 stores extensions. Version 501 reads its placement but keeps extension 0,
    // like version 500.
    EXPECT_EQ(walls.startExtension, c.version == 502 ? 7 : 0) << c.version;
    EXPECT_EQ(walls.thickness, 30);
    EXPECT_EQ(walls.height, 240);
    EXPECT_EQ(walls.second.r, 77);
    ASSERT_EQ(walls.outline.size(), 3u);
    EXPECT_EQ(walls.outline[0].id, 0);
    EXPECT_EQ(Positions(walls), (std::vector<float>{20, 10}));
  }
  // What Save writes is the version 502 form of the same table.
  cMemArc golden;
  WriteStart(golden);
  WriteBody(golden, 502, moved, 7, 8, second, 30, 240, 1, {{0, 0, 0, 0}, {100, 0, kWallGap, 0}, {100, 50, 0, 0}});
  WriteOpening(golden, 2, 0, 10, 50);
  golden.WriteValue<int32_t>(0);
  auto walls = Walls({{0, 0}, {100, 0}, {100, 50}}, 1);
  walls->outline[1].flags = kWallGap;
  walls->placement = moved;
  walls->startExtension = 7;
  walls->endExtension = 8;
  walls->second.r = 77;
  walls->thickness = 30;
  walls->height = 240;
  // Sill 0, height 200 and no dressing match what WriteOpening puts into the expected record; any
  // other value would break the byte comparison.
  walls->openings.push_back(Opening(0, 10, 0, 50, 200));
  cMemArc saved;
  ASSERT_TRUE(walls->Save(saved));
  EXPECT_EQ(Bytes(saved), Bytes(golden));
}

TEST_F(WallsRecords, LoadReadsPastTheOpeningCapToTheEndMarker)
{
  // 1003 openings, then a second element: the first keeps 1000 and the second still reads.
  cMemArc arc;
  WriteStart(arc);
  WriteBody(arc, 502, cMatrix3D{}, 0, 0, cColor3D{}, 25, 250, 2, {{0, 0, 0, 0}, {100, 0, 0, 0}});
  // Positions run from 0 to 1002 and each opening read goes to the front. The last one kept, 999,
  // is therefore first and 0 is last; 1000 to 1002 are read but dropped.
  for (int k = 0; k < 1003; ++k)
    WriteOpening(arc, 2, 0, float(k), 1);
  arc.WriteValue<int32_t>(0);
  // The second element follows the end marker directly. If the reader stopped at the cap without
  // consuming the three extra entries, the next ReadAtom would start in the middle of an opening.
  auto after = Walls({{5, 5}, {6, 6}});
  after->height = 123;
  ASSERT_TRUE(after->Save(arc));
  const std::vector<uint8_t> bytes = Bytes(arc);
  cMemArc in(bytes.data(), uint32_t(bytes.size()));
  std::unique_ptr<cAtom> first(ReadAtom(in));
  ASSERT_TRUE(first);
  auto &walls = dynamic_cast<cAtomWalls3D &>(*first);
  ASSERT_EQ(walls.openings.size(), 1000u);
  EXPECT_EQ(walls.openings.front().position, 999) << "the first 1000 of the stream are kept";
  EXPECT_EQ(walls.openings.back().position, 0);
  std::unique_ptr<cAtom> second(ReadAtom(in));
  ASSERT_TRUE(second) << "the stream stays in step after the cap";
  EXPECT_EQ(dynamic_cast<cAtomWalls3D &>(*second).height, 123);
  EXPECT_FALSE(walls.PrependOpening(Opening(0, 1, 0, 1, 1))) << "no 1001st opening";
}

// Each case spoils one thing in a body that follows a good header and material, and the whole
// record must be refused with a null result instead of a partly filled element.
TEST_F(WallsRecords, DamagedRecordsAreRefused)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *what;
    std::function<void(cMemArc &)> write;
  } cases[] = {
      {"vertex count beyond the bytes left",
       [](cMemArc &a) { WriteBody(a, 502, {}, 0, 0, {}, 25, 250, 2, {{0, 0}, {1, 0}}, 0x7ffffff0); }},
      {"height not a number", [&](cMemArc &a) { WriteBody(a, 502, {}, 0, 0, {}, 25, nan, 2, {{0, 0}, {1, 0}}); }},
      {"vertex at infinity",
       [](cMemArc &a) {
         WriteBody(a, 502, {}, 0, 0, {}, 25, 250, 2, {{0, 0}, {std::numeric_limits<float>::infinity(), 0}});
       }},
      {"opening version 3",
       [](cMemArc &a) {
         WriteBody(a, 502, {}, 0, 0, {}, 25, 250, 2, {{0, 0}, {1, 0}});
         WriteOpening(a, 3, 0, 0, 1);
       }},
      {"opening width not a number",
       [&](cMemArc &a) {
         WriteBody(a, 502, {}, 0, 0, {}, 25, 250, 2, {{0, 0}, {1, 0}});
         WriteOpening(a, 1, 0, 0, nan);
       }},
      {"dressing that cannot be read",
       [](cMemArc &a) {
         WriteBody(a, 502, {}, 0, 0, {}, 25, 250, 2, {{0, 0}, {1, 0}});
         a.WriteValue<int32_t>(1);
         a.WriteValue<uint8_t>(2);
         // Six zero int32 values cover the segment, the flags and the four floats, since 0.0f has
         // the same all-zero bytes as the integer 0.
         for (int k = 0; k < 6; ++k)
           a.WriteValue<int32_t>(0);
         a.WriteValue<int32_t>(1);    // has an element
         a.WriteValue<int32_t>(9999); // of no known type
       }},
      {"no end marker", [](cMemArc &a) { WriteBody(a, 502, {}, 0, 0, {}, 25, 250, 2, {{0, 0}, {1, 0}}); }},
  };
  for (const Case &c : cases) {
    cMemArc arc;
    WriteStart(arc);
    c.write(arc);
    // The closing 0 is added to every other case, so that a missing marker can't be what gets them
    // refused.
    if (std::string(c.what) != "no end marker")
      arc.WriteValue<int32_t>(0);
    EXPECT_FALSE(elemtest::LoadRecord(Bytes(arc))) << c.what;
  }
}

// Four vertices give segments 0 to 3, so the opening on segment 7 has no place and is left out.
// The other two are copied in reverse: positions 1, 2, 3 become 3, 1.
TEST_F(WallsRecords, CloneDropsOpeningsBeyondTheOutlineAndReversesTheList)
{
  auto walls = Walls({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 3);
  walls->highlightedSegment = 2;
  walls->openings.push_back(Opening(0, 1, 0, 10, 10));
  walls->openings.push_back(Opening(7, 2, 0, 10, 10));
  walls->openings.push_back(Opening(3, 3, 0, 10, 10));
  walls->openings[2].dressing.reset(Walls({{0, 0}, {10, 0}}).release());
  std::unique_ptr<cAtom> clone(walls->Clone());
  ASSERT_TRUE(clone);
  auto &copy = dynamic_cast<cAtomWalls3D &>(*clone);
  EXPECT_EQ(Positions(copy), (std::vector<float>{3, 1}));
  ASSERT_TRUE(copy.openings[0].dressing);
  // The copy must hold a dressing of its own: each opening owns its dressing through a unique_ptr,
  // and a shared one would be deleted twice.
  EXPECT_NE(copy.openings[0].dressing.get(), walls->openings[2].dressing.get());
  EXPECT_EQ(copy.highlightedSegment, 2);
  EXPECT_EQ(copy.flags, 3);
  EXPECT_FALSE(Walls({{0, 0}})->Clone());
}

// Explode returns the pieces as a chain linked through next, which the caller owns. Flags 3 and 2
// run the same outline closed and open, giving four pieces with the closing segment or three
// without it.
TEST_F(WallsRecords, ExplodeMakesOnePiecePerSegmentWithMitredEnds)
{
  for (int32_t flags : {3, 2}) {
    auto walls = Walls({{0, 0}, {400, 0}, {400, 300}, {0, 300}}, flags);
    walls->thickness = 25;
    walls->openings.push_back(Opening(1, 10, 0, 50, 50));
    walls->openings.push_back(Opening(1, 20, 0, 50, 50));
    walls->openings.push_back(Opening(2, 30, 0, 50, 50));
    std::vector<std::unique_ptr<cAtomWalls3D>> pieces;
    for (cAtomWalls3D *p = walls->Explode(); p;) {
      // The successor is read before the link is cut and the piece handed to its unique_ptr;
      // afterwards each piece stands alone with a single owner.
      auto *next = static_cast<cAtomWalls3D *>(p->next);
      p->next = nullptr;
      pieces.emplace_back(p);
      p = next;
    }
    ASSERT_EQ(pieces.size(), flags & 1 ? 4u : 3u);
    // The last piece made comes first: segment n-1 (or n-2) down to 0.
    const cAtomWalls3D &first = *pieces.back();
    EXPECT_EQ(first.outline.size(), 2u);
    EXPECT_EQ(first.flags, 2);
    // With segment 0 at the back, the entry before it is segment 1, starting at (400, 0). Its two
    // openings come out reversed and renumbered to segment 0, the only one a piece has.
    const cAtomWalls3D &second = *pieces[pieces.size() - 2];
    EXPECT_EQ(second.outline[0].x, 400);
    EXPECT_EQ(Positions(second), (std::vector<float>{20, 10}));
    for (const WallOpening &o : second.openings)
      EXPECT_EQ(o.segment, 0);
    // Inner corners stay mitred: a closed corner reaches 25 past each end; an open end is square.
    EXPECT_FLOAT_EQ(first.startExtension, flags & 1 ? -25.0f : 0.0f);
    EXPECT_FLOAT_EQ(first.endExtension, 25);
    std::vector<cVertex2D> inner;
    // The piece is measured as an open line of two vertices, so no neighbour can supply the mitre
    // and the extensions must. At a right angle the mitre equals the thickness, 25: the start
    // moves from 0 to -25 on the closed outline and the end from 400 to 425.
    ASSERT_TRUE(first.InnerLine(inner, false, true));
    EXPECT_NEAR(inner[0].x, flags & 1 ? -25 : 0, 1e-4);
    EXPECT_NEAR(inner[1].x, 425, 1e-4);
  }
  // Two vertices make a single segment, which leaves nothing to split, so the result is null.
  EXPECT_FALSE(Walls({{0, 0}, {1, 0}})->Explode());
}

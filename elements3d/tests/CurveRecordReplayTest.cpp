// Replays the curve-record fuzz corpus and bounded mutations of its seeds (one record of each
// Bezier and spline kind) through the fuzz target's own body.
#include "CurveRecordCheck.h"
#include "FuzzReplay.h"
#include "WallsGroupRecord.h"
#include "cAtomList.h"
#include "cAtomPolygBezier3D.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomSurfSpline3D.h"

#include <gtest/gtest.h>

namespace {

using mdlt::testing::FuzzInput;

// The record after its type id, behind the byte that picks the kind.
FuzzInput Seed(cAtom &element, uint8_t selector)
{
  std::vector<uint8_t> bytes = elemtest::SavedBytes(element);
  FuzzInput seed{selector};
  seed.insert(seed.end(), bytes.begin() + 4, bytes.end());
  return seed;
}

std::vector<FuzzInput> Seeds()
{
  std::vector<FuzzInput> seeds;
  const std::vector<cVertex3D> wave = {{0, 0, 0, 0, 0}, {1, 2, 0, 0, 0}, {2, 0, 1, 0, 0}, {3, 1, 0, 0, 0}};
  std::unique_ptr<cAtomPolygBezier3D> polygon(cAtomPolygBezier3D::Create(4, wave.data()));
  seeds.push_back(Seed(*polygon, 0));
  std::vector<cVertex3D> grid = {{0, 0, 0, 0, 0},      {1, 0, 1, 0, 0}, {2, 0, 0, 0, 0},
                                 {0, 1, 0, 0x4000, 0}, {1, 1, 1, 0, 0}, {2, 1, 0, 0, 0}};
  std::unique_ptr<cAtomSurfBezier3D> surface(cAtomSurfBezier3D::CreateFromRows(6, grid.data()));
  surface->flags = 15;
  seeds.push_back(Seed(*surface, 1));
  std::unique_ptr<cAtomSplineLine3D> line(cAtomSplineLine3D::Create(false, 4, 4, wave.data()));
  line->flags = 2;
  seeds.push_back(Seed(*line, 2));
  cAtomList list;
  for (int i = 0; i < 3; ++i) {
    auto *row = cAtomSplineLine3D::Create(false, 3, 4, wave.data());
    row->selectionNumber = i + 1;
    list.Append(row);
  }
  std::unique_ptr<cAtomSurfSpline3D> loft(cAtomSurfSpline3D::CreateFromSelection(list));
  seeds.push_back(Seed(*loft, 3));
  return seeds;
}

TEST(CurveRecordReplay, CorpusAndSeededMutationsReadSafely)
{
  const std::vector<FuzzInput> seeds = Seeds();
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_elements3d_fuzz_curve_records", seeds);
  EXPECT_GE(corpus.size(), seeds.size());
  for (const FuzzInput &input : corpus)
    elemtest::CheckCurveRecord(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(
      seeds, 3000, 31, [](int, const FuzzInput &bytes) { elemtest::CheckCurveRecord(bytes.data(), bytes.size()); });
}

// After its curve the stream may go on with records of any kind: walls in a group, whose openings
// turn over at every load, pass the round trip there too.
TEST(CurveRecordReplay, WallsInAGroupAfterTheCurvePassTheRoundTrip)
{
  for (FuzzInput input : Seeds()) {
    const std::vector<uint8_t> group = elemtest::WallsGroupRecord(1, 2);
    ASSERT_FALSE(group.empty());
    input.insert(input.end(), group.begin(), group.end());
    elemtest::CheckCurveRecord(input.data(), input.size());
  }
}

} // namespace

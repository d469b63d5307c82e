// Replays the scene-element fuzz corpus and bounded mutations of seeds built here (a light, a
// ground, a sky, a multi-face mesh, and two records in one stream) through the fuzz target's body.
#include "FuzzReplay.h"
#include "SceneElementCheck.h"
#include "cAtomGround3D.h"
#include "cAtomSpot3D.h"

#include <gtest/gtest.h>

namespace {

using mdlt::testing::FuzzInput;

// Each seed is a live element written out by SavedSceneBytes, so mutations start from bytes the
// writer really produces. The order matters: the joined stream below picks the light by index 0
// and the mesh by index 3.
std::vector<FuzzInput> Seeds()
{
  std::vector<FuzzInput> seeds;
  cAtomSpot3D light;
  light.points = {{1, 2, 3}, {4, 5, 6}};
  seeds.push_back(solidstest::SavedSceneBytes(light));
  cAtomGround3D ground;
  seeds.push_back(solidstest::SavedSceneBytes(ground));
  cAtomSky3D sky;
  seeds.push_back(solidstest::SavedSceneBytes(sky));
  cAtomMulti3D mesh;
  // The two low bits of i give the corners of a unit square: 0 to (0,0), 1 to (1,0), 2 to (0,1), 3
  // to (1,1). The index lists of both faces below must stay within 0 to 3.
  for (int i = 0; i < 4; ++i) {
    cMultiVertex3D v;
    v.x = float(i & 1);
    v.y = float(i >> 1);
    mesh.vertices.push_back(v);
  }
  mesh.colourStock.resize(1);
  mesh.attractors = {3};
  cMultiFace3D face;
  face.kind = 4;
  face.colour = 0;
  face.indices = {0, 1, 2, 2, 1, 3};
  mesh.AddFace(face);
  face.kind = 1;
  face.indices = {0, 3};
  mesh.AddFace(face);
  seeds.push_back(solidstest::SavedSceneBytes(mesh));
  FuzzInput both = seeds[0];
  both.insert(both.end(), seeds[3].begin(), seeds[3].end());
  seeds.push_back(both);
  return seeds;
}

TEST(SceneElementReplay, CorpusAndSeededMutationsReadSafely)
{
  const std::vector<FuzzInput> seeds = Seeds();
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_solids_fuzz_scene_elements", seeds);
  EXPECT_GE(corpus.size(), seeds.size());
  for (const FuzzInput &input : corpus)
    solidstest::CheckSceneElements(input.data(), input.size());
  // The callback ignores the mutation number and asserts nothing itself; what counts as a failure
  // is decided inside CheckSceneElements.
  mdlt::testing::ForEachSeededMutation(
      seeds, 3000, 31, [](int, const FuzzInput &bytes) { solidstest::CheckSceneElements(bytes.data(), bytes.size()); });
}

} // namespace

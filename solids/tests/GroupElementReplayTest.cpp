// Replays the repeat and animator fuzz corpora and bounded mutations of seeds built here (a repeat
// of a box with turned copies, a version 1 repeat, a repeat of a repeat; an animator with keys
// holding a nested animator in a group) through the fuzz targets' own body.
#include "FuzzReplay.h"
#include "GroupElementCheck.h"

#include "cAtomBox.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using mdlt::testing::FuzzInput;

cAtomBox *Box(float x)
{
  auto *box = new cAtomBox;
  cMatrix3D m;
  Matrix3DTranslate(m, x, 0, 0);
  box->Transform3D(m);
  return box;
}

std::vector<FuzzInput> RepeatSeeds()
{
  static const bool registered = (RegisterElements3D(), RegisterSolidsElements(), true);
  (void)registered;
  std::vector<FuzzInput> seeds;
  cAtomRepeat3D repeat;
  repeat.element.reset(Box(0));
  repeat.positions = {{0, 0, 0, 0}, {2, 0, 0, 0.4f}, {0, 0, 3, -0.2f}};
  seeds.push_back(groupfuzz::Saved(repeat));
  cAtomRepeat3D outer;
  outer.element.reset(repeat.Clone());
  outer.positions = {{0, 0, 0, 0}, {0, 5, 0, 0}};
  seeds.push_back(groupfuzz::Saved(outer));
  // Version 1: a step matrix, the element's placement, an unused word, the step count, the element.
  cMemArc arc;
  cAtomRepeat3D header;
  header.SaveHeader(arc);
  arc.WriteValue<uint8_t>(1);
  cMatrix3D step, place;
  Matrix3DTranslate(step, 1, 0, 0);
  Matrix3DSave(step, arc);
  Matrix3DSave(place, arc);
  arc.WriteValue<int32_t>(0);
  arc.WriteValue<int32_t>(3);
  std::unique_ptr<cAtom> box(Box(1));
  box->Save(arc);
  seeds.emplace_back(arc.Data(), arc.Data() + arc.Size());
  return seeds;
}

std::vector<FuzzInput> AnimatorSeeds()
{
  static const bool registered = (RegisterElements3D(), RegisterSolidsElements(), true);
  (void)registered;
  std::vector<FuzzInput> seeds;
  cAtomAnimator3D animator;
  animator.Append(Box(0));
  auto *inner = new cAtomAnimator3D;
  inner->Append(Box(2));
  Matrix3DTranslate(inner->position, 0, 1, 0);
  inner->AddKey();
  auto *group = new cAtomList;
  group->Append(inner);
  animator.Append(group);
  Matrix3DTranslate(animator.base, 0, 0, 4);
  for (int i = 1; i <= 2; ++i) {
    Matrix3DRotateY(animator.position, 0.5);
    animator.AddKey();
  }
  seeds.push_back(groupfuzz::Saved(animator));
  cAtomAnimator3D empty;
  seeds.push_back(groupfuzz::Saved(empty));
  return seeds;
}

} // namespace

TEST(GroupElementReplay, CorporaAndSeededMutationsReadSafely)
{
  const std::filesystem::path fuzz = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz";
  const std::vector<FuzzInput> repeats = RepeatSeeds(), animators = AnimatorSeeds();
  const auto repeatCorpus = mdlt::testing::ReadFuzzCorpus(fuzz / "corpus_solids_fuzz_repeat", repeats);
  const auto animatorCorpus = mdlt::testing::ReadFuzzCorpus(fuzz / "corpus_solids_fuzz_animator", animators);
  EXPECT_GE(repeatCorpus.size(), repeats.size());
  EXPECT_GE(animatorCorpus.size(), animators.size());
  for (const FuzzInput &input : repeatCorpus)
    groupfuzz::CheckRecords(input.data(), input.size());
  for (const FuzzInput &input : animatorCorpus)
    groupfuzz::CheckRecords(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(repeats, 300, 41,
                                       [](int, const FuzzInput &b) { groupfuzz::CheckRecords(b.data(), b.size()); });
  mdlt::testing::ForEachSeededMutation(animators, 300, 43,
                                       [](int, const FuzzInput &b) { groupfuzz::CheckRecords(b.data(), b.size()); });
}

// The repeater form, the repeat element's edit and the 3D view's repeater and animation-group
// services over the repeat and animator elements.
#include "RepeaterForm.h"

#include "CreationForms.h"
#include "View3DGroupMaker.h"
#include "cAtomAnimator3D.h"
#include "cAtomRepeat3D.h"

namespace {

constexpr int kHelpRepeater = 40201;
constexpr int32_t kMostOccurrences = 999;

class cStudioGroupMaker final : public cView3DGroupMaker {
public:
  // The shared random-turn setting is passed by reference, so an accepted choice becomes the
  // starting state of the next form.
  bool AskRepeaterParams(HWND, int32_t &count) override { return ::AskRepeaterParams(RepeaterRandomTurn(), count); }
  cAtom *CreateRepeater(cAtom *element, int32_t count, const cVertex3D *points, int32_t n) override
  {
    return cAtomRepeat3D::Create(element, count, points, n);
  }
  cAtom *UndoRepeater(HWND owner, cAtom &repeat) override
  {
    // An element of another type, or a repeater without an element, gives null before any question
    // is asked.
    auto *r = dynamic_cast<cAtomRepeat3D *>(&repeat);
    if (!r || !r->element)
      return nullptr;
    switch (AskUndoRepeater(owner)) {
    // Returns a copy, so the repeater keeps its own element.
    case 0: return r->element->Clone();
    case 1: return r->ToGroup();
    default: return nullptr;
    }
  }
  cAtom *AnimatorFromSelection(cAtomList &main) override { return cAtomAnimator3D::CreateFromSelection(main); }
  cAtom *DissolveAnimator(cAtom &animator) override
  {
    auto *a = dynamic_cast<cAtomAnimator3D *>(&animator);
    if (!a)
      return nullptr;
    // Must come before TakeAll, while the children still belong to the animator.
    a->BakeBaseIntoChildren();
    return a->TakeAll();
  }
  void StartAnimators(cAtomList &list, int32_t keyframes, int32_t seconds) override
  {
    // Keyframes go in the high 16 bits and seconds in the low 16: 30 and 5 give 0x001E0005. Larger
    // values lose their upper bits.
    const uint32_t packed = (uint32_t(keyframes & 0xFFFF) << 16) | uint32_t(seconds & 0xFFFF);
    SetAnimationInList(2, list, packed);
  }
  void SetAnimatorsTime(cAtomList &list, float seconds) override { SetAnimationTimeInList(list, seconds); }
};

} // namespace

bool AskRepeaterParams(bool &randomTurn, int32_t &count)
{
  // A count below 1 means the number is not asked; its field then gets a null target.
  const bool asked = count >= 1;
  int value = count;
  bool random = randomTurn;
  const std::vector<DialogTarget> targets = {asked ? DialogTarget(&value) : DialogTarget(nullptr), &random};
  if (!CreationForms().Form(nullptr, kHelpRepeater, "Répétiteur", " &Nombre d'occurences %3d;&Rotation Y aléatoire %1b;",
                            targets))
    return false;
  // Values are written back before the range test, so a refused count still changes the caller's
  // variables: 998 is accepted, while 999 returns false with count set to 999.
  randomTurn = random;
  if (asked)
    count = value;
  return count < kMostOccurrences && (!asked || count > 1);
}

int32_t EditRepeat(cAtomRepeat3D &repeat)
{
  bool random = false;
  for (const RepeatPosition &p : repeat.positions)
    random = random || p.turn > 0.01f;
  // Zero selects the form without the count.
  int32_t count = 0;
  if (!AskRepeaterParams(random, count))
    return 0;
  repeat.DrawTurns(random);
  return 1;
}

int32_t AskUndoRepeater(void *owner)
{
  bool original = true, group = false;
  if (!CreationForms().Form(owner, kHelpRepeater, "Défaire Répétiteur",
                            "Retour à l'&Original %1B; Transformer en &Groupement %1B;", {&original, &group}))
    return -1;
  // Only the second choice is looked at; anything else accepted means back to the original.
  return group ? 1 : 0;
}

void InstallRepeaterDialogs()
{
  // Static because the view keeps using this address after the function returns.
  static cStudioGroupMaker maker;
  SetView3DGroupMaker(&maker);
  SetRepeatEditor([](cAtomRepeat3D &repeat, void *) { return EditRepeat(repeat); });
}

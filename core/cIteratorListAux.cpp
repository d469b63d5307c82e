// The page walk over the main list and the linked scenes of the auxiliary list.
#include "cIteratorListAux.h"

#include "SceneLink.h"
#include "cAtomList.h"

#include <algorithm>

namespace {

// The scene a link view adds to a walk that has walked `walked`, or null.
cAtomList *SceneToEnter(const cAtom *link, const std::vector<const cAtomList *> &walked)
{
  cAtomList *scene = LinkedSceneOf(link);
  if (!scene || !scene->First())
    return nullptr;
  // The first test stops repeats within this walk, the second stops scenes that an enclosing walk
  // is inside.
  if (std::find(walked.begin(), walked.end(), scene) != walked.end() || cSceneWalkScope::IsWalking(scene))
    return nullptr;
  return scene;
}

} // namespace

std::vector<cAtomList *> IncludedScenes(const cAtomList *mainList, const cAtomList *auxList)
{
  std::vector<cAtomList *> scenes;
  if (!auxList)
    return scenes;
  // Starting with the main list keeps out a link view that leads back to its own page.
  std::vector<const cAtomList *> walked(1, mainList);
  for (const cAtom *link = auxList->First(); link; link = link->next)
    if (cAtomList *scene = SceneToEnter(link, walked)) {
      walked.push_back(scene);
      scenes.push_back(scene);
    }
  return scenes;
}

cAtom *cIteratorListAux::First()
{
  phase = 0;
  currentAux = nullptr;
  walked.assign(1, mainList);
  current = mainList ? mainList->First() : nullptr;
  return current ? current : EnterAuxPhase();
}

cAtom *cIteratorListAux::Next()
{
  // After the end both `current` and `currentAux` are null; without this test another Next would
  // scan the auxiliary list again from its start.
  if (!current)
    return nullptr;
  current = current->next;
  return current ? current : EnterAuxPhase();
}

bool cIteratorListAux::IsSelected() const { return phase == 0 && current && current->selectionNumber != 0; }

cAtom *cIteratorListAux::EnterAuxPhase()
{
  phase = 1;
  if (!auxList) {
    current = nullptr;
    return nullptr;
  }
  // Resumes behind the link view whose scene has just ended, or starts at the first one when phase
  // 1 begins.
  for (cAtom *link = currentAux ? currentAux->next : auxList->First(); link; link = link->next) {
    currentAux = link;
    cAtomList *scene = SceneToEnter(link, walked);
    if (!scene)
      continue;
    walked.push_back(scene);
    // Never null here, because SceneToEnter turns down scenes without a first element.
    current = scene->First();
    return current;
  }
  currentAux = nullptr;
  current = nullptr;
  return nullptr;
}

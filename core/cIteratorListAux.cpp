// The page walk over the main list and the linked scenes of the auxiliary list.
#include "cIteratorListAux.h"

#include "SceneLink.h"
#include "cAtomList.h"

#include <algorithm>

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
  for (cAtom *link = currentAux ? currentAux->next : auxList->First(); link; link = link->next) {
    currentAux = link;
    cAtomList *scene = LinkedSceneOf(link);
    if (!scene || !scene->First())
      continue;
    if (std::find(walked.begin(), walked.end(), scene) != walked.end() || cSceneWalkScope::IsWalking(scene))
      continue;
    walked.push_back(scene);
    current = scene->First();
    return current;
  }
  currentAux = nullptr;
  current = nullptr;
  return nullptr;
}

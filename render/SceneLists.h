// The lists a render of a 3D page walks: the main list, then the scenes the link views of the
// auxiliary list include, each once (pages that include themselves or each other), as the page
// walk cIteratorListAux takes them.
#pragma once

#include "cAtomList.h"
#include "cIteratorListAux.h"

template <class F> void ForEachSceneList(cAtomList &mainList, cAtomList &auxList, F f)
{
  f(mainList);
  for (cAtomList *scene : IncludedScenes(&mainList, &auxList))
    f(*scene);
}

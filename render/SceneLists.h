// The lists a render of a 3D page walks: the main list, then the scene of each link view of the
// auxiliary list.
#pragma once

#include "AtomTypes.h"
#include "cAtom.h"
#include "cAtomLinkView3D.h"
#include "cAtomList.h"

template <class F> void ForEachSceneList(cAtomList &mainList, cAtomList &auxList, F f)
{
  f(mainList);
  for (cAtom *e = auxList.First(); e; e = e->next)
    if (e->TypeId() == ATOM_LINKVIEW3D)
      if (cAtomList *scene = static_cast<cAtomLinkView3D *>(e)->LinkedScene())
        f(*scene);
}

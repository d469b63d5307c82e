// Walks a page for renderers, exporters and the drawing passes: the main list, then the scenes
// that the link views of the auxiliary list include.
#pragma once

#include <cstdint>
#include <vector>

class cAtom;
class cAtomList;

// An iterator over the elements of a page or a script list.
class cAtomIterator {
public:
  virtual ~cAtomIterator() = default;
  virtual cAtom *First() = 0; // null when there is nothing to walk
  virtual cAtom *Next() = 0;  // null at the end
};

// Phase 0 walks the direct children of the main list; phase 1 walks, for each link view of the
// auxiliary list in order, the direct children of its linked scene. A link view whose scene is
// empty, unlinked, the page's own main list or a scene walked before in this walk (or by a walk
// under way further out, see cSceneWalkScope) adds nothing, so pages that include themselves or
// each other are walked once. Elements must not be unlinked from the lists during a walk.
class cIteratorListAux : public cAtomIterator {
public:
  cIteratorListAux(cAtomList &mainList, cAtomList &auxList) : mainList(&mainList), auxList(&auxList) {}
  // Either list may be null: a null list adds nothing.
  cIteratorListAux(cAtomList *mainList, cAtomList *auxList) : mainList(mainList), auxList(auxList) {}

  cAtom *First() override;
  cAtom *Next() override;
  // True in phase 0 when the current element is selected; linked scenes never count as selected.
  bool IsSelected() const;
  int Phase() const { return phase; }
  cAtom *Current() const { return current; }
  cAtomList *MainList() const { return mainList; }
  cAtomList *AuxList() const { return auxList; }

private:
  // Phase 1 at the next link view after the current one whose scene gives an element.
  cAtom *EnterAuxPhase();

  cAtomList *mainList;
  cAtomList *auxList;
  cAtom *current = nullptr;
  cAtom *currentAux = nullptr;           // the link view whose scene is being walked
  int phase = 0;
  std::vector<const cAtomList *> walked; // scenes walked so far (the main list first)
};

// The scenes phase 1 of that walk enters, in order: those the link views of `auxList` include,
// each once, never `mainList` itself nor a scene a walk further out is inside; empty and unlinked
// ones left out. For walkers that take a page scene by scene rather than element by element.
std::vector<cAtomList *> IncludedScenes(const cAtomList *mainList, const cAtomList *auxList);

// The same walk under the second name the renderers use.
using cIteratorGraphPage = cIteratorListAux;

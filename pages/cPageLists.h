// The four element lists of a graphic page with their part of the page record, the selection rules
// of added elements and the walks over the lists. cGraphPage holds them; kept apart from the
// window so that documents, tests and off-screen pages use them without a window.
#pragma once

#include "SceneLink.h"
#include "AtomHandles.h"
#include "cAtomList.h"

#include <cstdint>
#include <optional>
#include <string>

class cVirtualArc;

class cPageLists {
public:
  // Version of the graphic-page record written; 50 to 53 are read (50 has no group-filtered list,
  // 51 keeps the information text with the 16-bit long length).
  static constexpr int32_t kRecordVersion = 53;
  static constexpr int32_t kOldestRecordVersion = 50;

  // The four lists take four consecutive serial numbers: main, filtered, auxiliary, group-filtered.
  cPageLists();
  // Every handle on the main list expires before the lists (and their elements) are deleted.
  virtual ~cPageLists();
  cPageLists(const cPageLists &) = delete;
  cPageLists &operator=(const cPageLists &) = delete;

  // ---- the lists -------------------------------------------------------------------------------
  cAtomList &MainList() { return mainList; }                  // edited: drawn, picked, saved
  cAtomList &FilteredList() { return filteredList; }          // set aside; drawn as a ghost
  cAtomList &AuxList() { return auxList; }                    // ground, sky and link views
  cAtomList &GroupFilteredList() { return groupFilteredList; } // groups opened for analysis, innermost first
  // A weak handle on the main list for link views of other pages; it expires when the page closes.
  cSceneHandle SceneHandle() const { return sceneAnchor.Handle(); }
  // Called when the page closes: every handle on the main list expires.
  void CloseScene() { sceneAnchor.Close(); }

  // ---- the record ------------------------------------------------------------------------------
  // Version 53, the information text (archive string), then the four lists as group records.
  bool WriteLists(cVirtualArc &arc, const std::string &infoText);
  // Reads a record of version 50 to 53. The four lists are emptied first, then take the children
  // of the group records read. False for another version, a first record that is missing or is not
  // a group, and (with a trace line and the "File serialization error" box) for a later list that
  // is missing or not a group: the lists read before it are kept, the others stay empty.
  // `infoText` gets the text stored (empty when none).
  bool ReadLists(cVirtualArc &arc, std::string &infoText);

  // ---- elements --------------------------------------------------------------------------------
  // The selection number given to added elements instead of a fresh selection (page request 33);
  // 0 = none imposed.
  int32_t imposedSelection = 0;
  // Links `element` at the end of the main list (the lists own it from then on) and marks the list
  // modified. With no imposed selection, or when `replaceSelection` is set (edit views), every
  // element of the main list is unselected and the new one selected; otherwise it takes the
  // imposed value. False (nothing changed) for an element the main list cannot link
  // (cAtomList::LinkRefusal).
  bool LinkAtom(cAtom *element, bool replaceSelection);
  // The next element after `*element` in its sibling chain with the same type id, else the first
  // from the head of the main list up to it; false (reference unchanged) when none or empty.
  bool NextElementOfSameType(cAtom *&element);
  // cAtom::AfterTransform on every top-level element of that type id in the four lists.
  void RefreshElementsOfType(int32_t typeId);
  // cAtom::ReleaseGL on every element of the four lists (a context of the shared group current).
  void ReleaseListsGL();

protected:
  cAtomList mainList;
  cAtomList filteredList;
  cAtomList auxList;
  cAtomList groupFilteredList;

private:
  // The lists are the page's own: scripts may neither delete them nor link them elsewhere.
  cAtomMemberMark mainMark{&mainList}, filteredMark{&filteredList}, auxMark{&auxList},
      groupFilteredMark{&groupFilteredList};
  cSceneAnchor sceneAnchor{mainList};
};

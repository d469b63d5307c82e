// What the 3D view's repeater and animation-group commands need of the folders above it: the
// repeater form, the repeat and animator elements, and the animator clock of camera paths. The
// element dialogs install it at start-up; a view that finds it missing traces it and changes nothing.
#pragma once

#include "cWin.h"

#include <cstdint>

class cAtom;
class cAtomList;
struct cVertex3D;

class cView3DGroupMaker {
public:
  virtual ~cView3DGroupMaker() = default;
  // The repeater form ("Répétiteur"): `count` the occurrences, asked when it is 1 or more (not
  // asked below 1), and the process-wide random-turn option; true when the values are accepted.
  virtual bool AskRepeaterParams(HWND owner, int32_t &count) = 0;
  // A repeat of `element` (taken over on success, else left to the caller) at the points, with n
  // occurrences when asked (0 otherwise); null when none can be built.
  virtual cAtom *CreateRepeater(cAtom *element, int32_t count, const cVertex3D *points, int32_t n) = 0;
  // "Défaire Répétiteur": a clone of the repeated element, or a group of its placed copies, owned by
  // the caller; null when cancelled or impossible. The repeat is not changed.
  virtual cAtom *UndoRepeater(HWND owner, cAtom &repeat) = 0;
  // A new animation group of the selected elements of `main` (taken out of it), or null.
  virtual cAtom *AnimatorFromSelection(cAtomList &main) = 0;
  // Dissolving an animation group: its base placement moved into its members, which are taken out
  // as a chain in their order (null when it held none, or is no animator). The animator stays, empty.
  virtual cAtom *DissolveAnimator(cAtom &animator) = 0;
  // The animator clock of camera paths: every animator of `list` (at any depth) takes its start
  // time from its start keyframe for a path of `keyframes` cameras lasting `seconds`, at progress 0;
  // then follows the path time.
  virtual void StartAnimators(cAtomList &list, int32_t keyframes, int32_t seconds) = 0;
  virtual void SetAnimatorsTime(cAtomList &list, float seconds) = 0;
};
cView3DGroupMaker *SetView3DGroupMaker(cView3DGroupMaker *maker); // answers the previous one
cView3DGroupMaker *View3DGroupMaker();

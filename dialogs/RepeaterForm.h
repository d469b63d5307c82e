// The repeater form ("Répétiteur") and what it drives: the repeat element's edit, the 3D view's
// repeater and animation-group commands.
#pragma once

#include <cstdint>

class cAtomRepeat3D;

// The form: `count` occurrences (shown disabled and not asked when below 1) and the random turn
// about Y. True when accepted with a count below 999 and, when it was asked, above 1; a refused
// count shows nothing.
bool AskRepeaterParams(bool &randomTurn, int32_t &count);
// The repeat's edit: the form without the count, the box checked when a copy is turned; on OK
// every copy gets a new random turn, or none. 1 when accepted, 0 when cancelled.
int32_t EditRepeat(cAtomRepeat3D &repeat);
// "Défaire Répétiteur": 0 back to the original, 1 into a group, -1 cancelled.
int32_t AskUndoRepeater(void *owner);

// Installs the repeat's edit and the 3D view's repeater and animation-group services.
void InstallRepeaterDialogs();

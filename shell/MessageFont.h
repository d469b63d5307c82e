// The program's message font: made at start-up from the desktop's message font, used by the
// toolbars and the owner-drawn menus, deleted when the program ends.
#pragma once

#include "WinGdi.h"

using namespace mdlt::win;

// Null until the application makes it.
extern HFONT MessageFont;

// A new font like the desktop's message font (the caller deletes it); null when the desktop tells
// none.
HFONT CreateMessageFont();

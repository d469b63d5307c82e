// The object list "Liste des objets" and the name dialog "Nom" of graphic pages.
#pragma once

#include "cWin.h"

#include <array>
#include <cstdint>
#include <string>

class cGraphPage;

// The list of the page's main list: selection marks, names and types; selects, centres and edits
// the elements. True when an element was edited.
bool RunObjectListDialog(cGraphPage &page);

// "Nom" over `owner`: the name (at most 30 characters, upper case) and the 32 class bits. True on
// OK with both replaced; Cancel changes neither. The class labels edited in either case are stored.
bool RunObjectNameDialog(HWND owner, std::string &name, uint32_t &classWord);

// The label of class bit i (0..31) as stored in "obj_class_%d", or its default: "linear" for the
// first five, "DECOR" for bit 29.
std::string ClassLabel(int bit);

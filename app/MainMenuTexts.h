// Texts of the main menu: its translation through the resource INI and the text of a command for
// tooltips, help and the toolbars.
#pragma once

#include "cWin.h"

#include <string>

// Translates popups 0 to 8 of the main menu (sections "Fichier", "Edit", "Objet", "Position",
// "Transformation", "", "", "Fenêtre", "Aide"), then the bar's own items; with `uppercase`
// (MENU_UPPERCASE) the bar's titles are upper-cased, accented letters included.
void TranslateMainMenu(HMENU menu, bool uppercase);

// The text of command `id`: its path in `menu`, cleaned for a tooltip (accelerator in brackets)
// or for help (cut at the tab and ".."); else the keypad key's name; else "ToolBar" for 1026;
// else " ? ". False only for the last.
bool GetCommandText(HMENU menu, UINT id, std::string &text, bool forTooltip);

// The name of an on-screen keypad key (its virtual-key code), or null.
const char *KeypadKeyName(UINT virtualKey);

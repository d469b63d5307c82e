// The main window's commands whose work lives in their own dialogs: settings, about box,
// on-screen keypad and update check.
#pragma once

class cMainWin;

// Installs the targets of 40130, 40038, 40337 and 32792.
void InstallStudioCommands();

// The settings command: the dialog, and after OK the main window brought up to date.
bool RunSettingsCommand(cMainWin &main);

// The keypad command: opens the on-screen keypad, or closes it when open.
bool ToggleKeypad(cMainWin &main);

// What the dialog folder installs into the seams of the folders below it, in one call at start-up:
// the point elements' edit dialogs, the views' colour dialogs and the graphic pages' command
// dialogs.
#pragma once

void InstallDialogServices();

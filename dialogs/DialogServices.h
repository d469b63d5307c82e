// What the dialog folder installs into the seams of the folders below it, in one call at start-up:
// the point elements' edit dialogs and the views' colour dialogs.
#pragma once

void InstallDialogServices();

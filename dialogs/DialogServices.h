// What the dialog folder installs into the seams of the folders below it, in one call at start-up:
// the point elements' edit dialogs, the views' colour dialogs, the graphic pages' command dialogs
// and the 3D views' creation factory.
#pragma once

void InstallDialogServices();

// Installs what the drawing layer's captures need of this folder: the polygon elements that
// recorded primitives become, and the function mode's line query.
#pragma once

void InstallCaptureHooks();

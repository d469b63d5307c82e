// Start-up installation of the scripted elements: their element factory (LOBJ3D, LUA3D, LGROUP3D and
// the legacy RUNIC3D), their script constructors and the colour-stock access of the common colour
// methods, and the budget of the cabinet body's schema scripts.
#pragma once

void InstallScriptedElements();

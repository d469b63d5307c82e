// Installs the capture modes: triangles (11), primitives (12) and the function mode (17).
#pragma once

void RegisterCaptureDrawModes();

// Installs the drawing modes of this folder in the mode table (start-up and tests call it once).
#pragma once

// Installs the picking, bounds, snapping and window-selection modes (1 to 5, 18) and the shaded
// modes (6 to 10, 13) the shadow volumes (14), the captures (11, 12, 17) and the DXF and OBJ writers (15, 16). Calling it again installs the same objects again; when the current mode is
// one of them the plain mode becomes current.
void RegisterOglDrawModes();

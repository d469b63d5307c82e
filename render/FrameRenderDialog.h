// "Rendu Bitmap" (template 112): the render dialog of a 3D-view frame on a 2D page. The user picks
// the 3D page, the projection, the render type and quality, turns the camera in a live preview and
// sets the resolution; "Appliquer" renders the page at the frame's pixel size through the render
// dispatcher and the frame keeps the picture as JPEG.
#pragma once

#include "FrameImageSize.h"
#include "cWin.h"

#include <cstdint>

class cAtom2DView3D;

inline constexpr int kFrameRenderDialog = 112;
inline constexpr int kFrameRenderHelp = 40013;
inline constexpr int kPerspectiveOnlyString = 40030; // "Ce rendu n'est disponible qu'en vue en perspective vraie"

// The frame's edit: 0 nothing changed, 1 the frame changed, 2 changed and the caller applies true
// scale. `newElement`: the frame was just made (its options and size come from the settings).
int32_t RunFrameRenderDialog(HWND parent, cAtom2DView3D &frame, bool newElement);

// The frame's render dialog and the bitmap's form (its "&Editer l'image" through the outside
// image editor) behind the pictures' dialogs.
void InstallFrameRenderDialog();

// The texture side of the material dialog: choosing a texture through the file dialog, removing
// it ("X", a description keeps its image), and saving the material as a ".TEX" description
// ("Enregistrer").
#pragma once

#include "WinMessages.h"

#include <string>

using mdlt::win::HWND;

class cColor3D;

// The name of a chosen file relative to the texture folder: the part after the last "TEXTURE/"
// (any case, '\' read as '/'); empty when the path holds none.
std::string TextureNameOfPath(const std::string &path);
// The path a description is written to: the file name's part from its first '.' on replaced by
// ".tex" (".tex" appended without one); the folders are left as they are. At most 259 bytes.
std::string TexDescriptionPath(const std::string &chosen);
// "X": without a texture nothing changes. A description gives way to the image its "TEXNAME"
// names (none when it names none or a file outside the texture folder); any other texture goes.
void RemoveMaterialTexture(cColor3D &material);
// Gives the material the texture `name` (relative to the texture folder): white, then the name
// applied as a description or image. False when the name would leave the folder.
bool ApplyChosenTexture(cColor3D &material, const std::string &name);

// "&Motif Bmp..": the tree-and-thumbnail chooser, or with the file dialog setting the file dialog
// in the texture folder, where a file outside any "TEXTURE" folder is refused with message 40031.
// True when the material changed.
bool ChooseMaterialTexture(HWND owner, cColor3D &material);
// "Enregistrer": the save dialog (starting on the current description's name), then the
// description written. True when written.
bool SaveTextureDescription(HWND owner, const cColor3D &material);

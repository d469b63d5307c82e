// Texture description files (".TEX"): an INI section "TEXTURE" that gives a texture image its material.
#pragma once

#include <string_view>

class cColor3D;

// Reads a description into the material when the name (4 characters or more) holds ".TEX" in any
// case: with `inTextureFolder` the file is the texture folder's, else the name is the path. Keys
// "R", "G", "B" (0..1; alpha becomes 255), "KTEX", "TEXROT", "TRANSMIT", "REFLECT", "ISPECU",
// "ESPECU", "EFFECT1", "KEFFECT1", "KEFFECT2", "METAL", "TEXRANDPOS", "TEXSYMETRY", "HSHIFTX";
// a missing key keeps the material's value. With `inTextureFolder` the material's texture then
// becomes the named file itself (an image name sets only that), entered in the texture table
// when the table lacks it; a name that would leave the texture folder reads nothing and changes
// nothing (false). Otherwise true.
bool ReadTexFile(cColor3D &material, std::string_view name, bool inTextureFolder);

// Writes the material into section "TEXTURE" of the file at `path`. "TEXNAME" is the image of
// the material's texture (through its description when the texture is one), or removed without
// `withTexture`, without a table entry, or when the description names no plain image. True once
// written; false when the file cannot be written.
bool WriteTexFile(const cColor3D &material, std::string_view path, bool withTexture);

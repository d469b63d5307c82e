// Wavefront OBJ import: one multi-face mesh per material used, with the colours of the file's MTL
// libraries.
#pragma once

#include "cColor3D.h"

#include <filesystem>
#include <istream>
#include <map>
#include <string>

class cAtom;
class cAtomList;
class cAtomMulti3D;

// Material name (as written in the MTL file) -> material.
using cObjMaterialMap = std::map<std::string, cColor3D>;

// Reads the OBJ file into one MULTI3D per material (named after it, upper case, in its colour):
// the single part, or a group of the parts (the part made last first); null when the file cannot
// be read or no part was made. `size` above 0.1 scales the model so that the positions read before
// the first face span that height in y. The caller owns the result.
//
// Outside input is handled defensively: "mtllib" names are resolved in the OBJ's folder, must be
// relative without "..", and must be regular files; CR LF ends are stripped and tabs separate like
// blanks; indices that overflow, and faces that use a position, normal or texture coordinate that
// is not finite, are skipped with the face.
cAtom *ImportWavefrontObj(const std::filesystem::path &path, float size);
// The same over a stream; MTL libraries are looked up in `folder` (empty: none are read).
cAtom *ImportWavefrontObj(std::istream &in, const std::filesystem::path &folder, float size);

// Reads one MTL file into the map; a file that cannot be opened, or is no regular file, adds nothing.
void ReadWavefrontMtl(const std::filesystem::path &path, cObjMaterialMap &materials);
void ReadWavefrontMtl(std::istream &in, cObjMaterialMap &materials);

// The group's part for a material: the child whose name equals the material name as a part keeps
// it (upper case, cut to the element name length) ignoring case; else a new MULTI3D of that name
// in the map's material (default grey when the name is not there), linked as the first child.
cAtomMulti3D *GetMaterialPart(cAtomList &group, const std::string &name, const cObjMaterialMap &materials);

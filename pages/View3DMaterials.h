// The walks of the 3D view's material commands and requests, and the settings behind its ground
// and sky (the commands themselves are answered through View3DShapes.h).
#pragma once

#include <cstdint>
#include <filesystem>

class cAtomList;
class cColor3D;

// The first element of `group` (depth first; groups are entered whatever their own selection)
// that is not a group, is marked (negative selection number, `markedOnly`) or selected (any other
// number) and has a material: its material into `destination`; false when none.
bool FindFirstMaterial(cColor3D &destination, cAtomList &group, bool markedOnly);
// Gives `material` to every marked element that is not a group (groups entered): the count.
int ApplyMaterialToMarked(const cColor3D &material, cAtomList &group);
// Gives `material` to every element (groups entered) whose material has the texture `textureId`,
// adding 1 to `counter` for each.
void ApplyMaterialByTexture(cAtomList &group, int textureId, const cColor3D &material, int &counter);
// Reads the ".TEX" descriptions of the textures of the selected elements again (depth 0: the
// list's selected elements; inside groups every member) and gives each element its texture's
// description; a description that cannot be read marks its texture -1 until the next refresh.
void RefreshTexDefinitions(cAtomList &group, int depth);

// "defclr3d.tex" in the user's configuration folder (the program folder is read-only once
// installed; the default material is read from there first).
std::filesystem::path DefaultMaterialFile();
// The default 3D material becomes `material` and is written to `file`; false when it could not be.
bool StoreDefaultMaterial3D(const cColor3D &material, const std::filesystem::path &file);

// The material of a new ground from its own default: texture "FLOOR_TEXTURE", factor 1, the
// reflection "FLOOR_KREFLECT" (clamped to 0..1) as a byte.
cColor3D NewGroundMaterial(const cColor3D &own);
// The material of a new sky: texture "SKY_TEXTURE", rotation "SKY_ROTATION" (its low 8 bits the
// rotation byte, bit 8 the high rotation bit), factor "SKY_KTEX".
cColor3D NewSkyMaterial(const cColor3D &own);
// The texture rotation of a "SKY_ROTATION" value: 9 bits.
void ApplySkyRotationSetting(cColor3D &material, int32_t rotation);

bool IsMaterialCommand3D(int id);
class cView3D;
bool RunMaterialCommand3D(cView3D &view, int id);

// The named material presets ("white", "black", "mirror", "glass", "metal", "brass") and the default material.
#pragma once

#include <string_view>

class cColor3D;

// The preset of exactly that name (case matters); found is 1 for one of the six, else 0 and the
// default material (grey 128) comes back. The presets live from start to exit; callers copy them.
const cColor3D &FindMaterialPreset(std::string_view name, int &found);

// The preset of exactly that name for a change that every later lookup sees (the 3D views tune
// the lighting of four of them once a run); null for another name.
cColor3D *EditableMaterialPreset(std::string_view name);
// The default material: also the material of captured triangles that have none.
const cColor3D &DefaultMaterialPreset();

// The built-in materials of mesh elements: -2 white, -3 black, -4 glass, -5 mirror, -6 metal,
// -7 brass; any other number gives the default material.
const cColor3D &BuiltInMaterial(int number);

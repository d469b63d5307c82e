// The shared preset materials: no texture, factor 1, specular and shininess 66, every other parameter 0.
#include "MaterialPresets.h"

#include "cColor3D.h"

#include <array>

namespace {

struct Preset {
  const char *name;
  uint8_t r, g, b;
};

// The order of the built-in mesh materials -2 to -7.
constexpr std::array<Preset, 6> kPresets = {{
    {"white", 255, 255, 255},
    {"black", 0, 0, 0},
    {"glass", 25, 25, 25},
    {"mirror", 51, 51, 51},
    {"metal", 204, 204, 204},
    {"brass", 237, 193, 165},
}};

cColor3D MakePreset(uint8_t r, uint8_t g, uint8_t b)
{
  cColor3D m; // the defaults are those of the presets: factor 1, specular and shininess 66
  m.r = r;
  m.g = g;
  m.b = b;
  m.a = 255;
  return m;
}

struct PresetTable {
  std::array<cColor3D, 6> presets;
  cColor3D fallback = MakePreset(128, 128, 128);
  PresetTable()
  {
    for (size_t i = 0; i < kPresets.size(); ++i)
      presets[i] = MakePreset(kPresets[i].r, kPresets[i].g, kPresets[i].b);
  }
};

PresetTable &Table()
{
  static PresetTable table;
  return table;
}

} // namespace

const cColor3D &FindMaterialPreset(std::string_view name, int &found)
{
  for (size_t i = 0; i < kPresets.size(); ++i)
    if (name == kPresets[i].name) {
      found = 1;
      return Table().presets[i];
    }
  found = 0;
  return Table().fallback;
}

cColor3D *EditableMaterialPreset(std::string_view name)
{
  for (size_t i = 0; i < kPresets.size(); ++i)
    if (name == kPresets[i].name)
      return &Table().presets[i];
  return nullptr;
}

const cColor3D &DefaultMaterialPreset() { return Table().fallback; }

const cColor3D &BuiltInMaterial(int number)
{
  if (number <= -2 && number >= -7)
    return Table().presets[size_t(-number - 2)];
  return Table().fallback;
}

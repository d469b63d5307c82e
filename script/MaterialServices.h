// What the Color binding needs of the material text form, the presets, the ".TEX" description
// files and the texture table, which live with the materials and the drawing layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class cColor3D;

// Installed once at start-up by the folder that owns materials and textures; tests install a
// double. Until one is installed the Color binding raises "material services not available"
// for the operations that need it (presets fall back to the default material).
class cMaterialServices {
public:
  virtual ~cMaterialServices() = default;

  // The 16-field text form ("%X|%X|...") of a material, and reading it back (fields missing
  // from the text keep their values; false on a text that cannot be read).
  virtual std::string MaterialToString(const cColor3D &material) = 0;
  virtual bool MaterialFromString(cColor3D &material, std::string_view text) = 0;
  // The preset of that exact name ("white", "black", "mirror", "glass", "metal", "brass");
  // any other name gives the default preset with *found false.
  virtual cColor3D FindMaterialPreset(std::string_view name, bool *found) = 0;
  // Writes the material's values to the trace output.
  virtual void DumpMaterial(const cColor3D &material) = 0;
  // Reads a ".TEX" description (section "TEXTURE") into the material; `inTextureFolder`: the
  // name is relative to the texture folder.
  virtual bool ReadTexFile(cColor3D &material, std::string_view name, bool inTextureFolder) = 0;

  // Texture id of an image file name relative to the texture folder.
  virtual int TextureIdFromName(std::string_view name) = 0;
  // Enters a binding (id, name) in the texture table when the table has none for the id.
  virtual void EnsureTextureBinding(int id, std::string_view name) = 0;
  // The file name of a texture id: the texture table's entry, else a search of the texture
  // folder tree; nullopt when neither knows it.
  virtual std::optional<std::string> TextureName(int id) = 0;
  // The texture folder (a '/' path without trailing separator).
  virtual std::string TextureFolder() = 0;
};

// Installs the services (not owned; null removes them); answers the ones replaced.
cMaterialServices *SetMaterialServices(cMaterialServices *services);
cMaterialServices *MaterialServices();

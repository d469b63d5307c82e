// The Color binding's material services: the material text form, presets and trace of core, the
// ".TEX" files and the texture table of the drawing layer.
#include "OglMaterialServices.h"

#include "MaterialPresets.h"
#include "MaterialServices.h"
#include "TexFile.h"
#include "cColor3D.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <memory>

namespace {

// Forwards to free functions, several with the same name as the method. The leading :: is needed
// there, because inside the class the plain name finds the method.
class cOglMaterialServices final : public cMaterialServices {
public:
  std::string MaterialToString(const cColor3D &material) override { return material.ToString(); }
  bool MaterialFromString(cColor3D &material, std::string_view text) override { return material.FromString(text); }
  cColor3D FindMaterialPreset(std::string_view name, bool *found) override
  {
    int number = 0;
    cColor3D preset = ::FindMaterialPreset(name, number);
    // Number 0 means that no preset has the name; the returned material is then the default one.
    if (found)
      *found = number != 0;
    return preset;
  }
  void DumpMaterial(const cColor3D &material) override { material.Dump(); }
  bool ReadTexFile(cColor3D &material, std::string_view name, bool inTextureFolder) override
  {
    return ::ReadTexFile(material, name, inTextureFolder);
  }
  int TextureIdFromName(std::string_view name) override { return static_cast<int>(::TextureIdFromName(name)); }
  void EnsureTextureBinding(int id, std::string_view name) override
  {
    // The slot is a reference into the table, so assigning it enters the binding. An id that is
    // already bound keeps its first name.
    std::unique_ptr<cTextureBind> &slot = TextureTableAt(static_cast<uint32_t>(id));
    if (!slot)
      slot = std::make_unique<cTextureBind>(static_cast<uint32_t>(id), std::string(name));
  }
  std::optional<std::string> TextureName(int id) override
  {
    // The table is asked first, which spares a search of the folder tree. The cast brings back ids
    // above the int range: -1 is looked up as 4294967295.
    if (const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(id)))
      return bind->fileName;
    std::string folder = ::TextureFolder();
    if (folder.empty())
      return std::nullopt;
    return FindTextureFile(static_cast<uint32_t>(id), folder);
  }
  std::string TextureFolder() override
  {
    std::string folder = ::TextureFolder();
    // "a/b//" becomes "a/b", while a lone "/" stays, since stripping it would leave an empty path.
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    return folder;
  }
};

} // namespace

cMaterialServices &OglMaterialServices()
{
  // Made at the first call and kept until the program ends, so the installed pointer stays valid
  // between calls.
  static cOglMaterialServices services;
  return services;
}

cMaterialServices *InstallMaterialServices()
{
  InstallMaterialHost(); // a material's trace names its texture's file through the texture table
  return SetMaterialServices(&OglMaterialServices());
}

// Choosing, removing and saving the texture of a material.
#include "TextureChoosers.h"

#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProgramSettings.h"
#include "TexFile.h"
#include "TextureChooserDialog.h"
#include "cColor3D.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include "WinWindow.h"

#include <algorithm>
#include <cctype>

namespace {

// Turns a file picked in a dialog into a material's texture, and a material into a description
// file. A chosen path is cut to a name relative to the texture folder, checked against that
// folder, then read into a copy of the material that replaces the original only on success. The
// current texture is found through the bind table by the id the material holds, so removal and the
// dialogs' starting names depend on that id having an entry.
constexpr size_t kMaxPath = 259;

std::string Upper(std::string text)
{
  for (char &c : text)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWithTex(const std::string &name)
{
  return name.size() >= 4 && Upper(name.substr(name.size() - 4)) == ".TEX";
}

} // namespace

std::string TextureNameOfPath(const std::string &path)
{
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // Searching an upper-cased copy ignores case, and the position fits the original because the
  // length is unchanged. The last match wins, so "D:/Texture/old/Texture/oak.bmp" gives "oak.bmp";
  // 8 is the length of "TEXTURE/".
  const size_t at = Upper(slashed).rfind("TEXTURE/");
  return at == std::string::npos ? std::string() : slashed.substr(at + 8);
}

std::string TexDescriptionPath(const std::string &chosen)
{
  const size_t slash = chosen.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Starting after the last slash keeps a dot in a folder name from cutting the path:
  // "a.b/oak.v2.bmp" becomes "a.b/oak.tex".
  const size_t dot = chosen.find('.', nameStart);
  std::string path = (dot == std::string::npos ? chosen : chosen.substr(0, dot)) + ".tex";
  return path.size() > kMaxPath ? path.substr(0, kMaxPath) : path;
}

void RemoveMaterialTexture(cColor3D &material)
{
  const uint32_t id = uint32_t(material.GetTextureId());
  if (!id)
    return;
  const cTextureBind *bind = FindTextureBind(id);
  if (!bind || !EndsWithTex(bind->fileName)) {
    material.SetTextureId(0);
    return;
  }
  std::string name = bind->fileName;
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::optional<std::string> image = DescriptionImageName(name);
  if (!image || image->empty()) {
    material.SetTextureId(0);
    return;
  }
  const uint32_t imageId = TextureIdFromName(*image);
  // An image not yet bound gets its entry before the material takes the id; an existing entry is
  // kept.
  std::unique_ptr<cTextureBind> &slot = TextureTableAt(imageId);
  if (!slot)
    slot = std::make_unique<cTextureBind>(imageId, *image);
  material.SetTextureId(int(imageId));
}

bool ApplyChosenTexture(cColor3D &material, const std::string &name)
{
  if (!TextureFolderPath(name))
    return false;
  // Work on a copy, so a file that fails to read leaves the material's colour and texture as they
  // were.
  cColor3D changed = material;
  changed.r = changed.g = changed.b = changed.a = 255;
  if (!ReadTexFile(changed, name, true))
    return false;
  material = changed;
  return true;
}

bool ChooseMaterialTexture(HWND owner, cColor3D &material)
{
  if (!ProgramSettings().textureUseNtDialog) {
    std::string current;
    if (const cTextureBind *bind = FindTextureBind(uint32_t(material.GetTextureId())))
      current = bind->fileName;
    const std::string name = ChooseTextureFromTree(owner, current);
    return !name.empty() && ApplyChosenTexture(material, name);
  }
  cDlgChooseTextureEx dialog;
  if (const cTextureBind *bind = FindTextureBind(uint32_t(material.GetTextureId())))
    dialog.path = TextureFolder() + bind->fileName;
  if (!dialog.DoOpen(owner))
    return false;
  const std::string name = TextureNameOfPath(dialog.path);
  if (name.empty() || !ApplyChosenTexture(material, name)) {
    EnsureTextureResources();
    myError(kNoTextureFolderString);
    return false;
  }
  return true;
}

bool SaveTextureDescription(HWND owner, const cColor3D &material)
{
  cDlgSaveTex dialog;
  if (const cTextureBind *bind = FindTextureBind(uint32_t(material.GetTextureId())))
    if (IsTextureDescriptionName(bind->fileName))
      dialog.path = bind->fileName;
  if (!dialog.DoSave(owner))
    return false;
  return WriteTexFile(material, TexDescriptionPath(dialog.path), true);
}

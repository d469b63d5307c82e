// The process-wide texture table (texture id -> binding), the texture folder, the texture file lookups and the document's texture block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class cTextureBind;
class cVirtualArc;

// Texture id of a file name relative to the texture folder: the same for "wood\Oak.jpg" and
// "WOOD/oak.JPG". Ids are stored in documents, so the hash never changes. 0 for an empty name.
uint32_t TextureIdFromName(std::string_view name);

// The table: ordered by id. A slot may hold null (an id asked for whose file is unknown).
class cStockTexture {
public:
  std::map<uint32_t, std::unique_ptr<cTextureBind>> slots;
};
cStockTexture &StockTexture();

// The table's slot for the id, inserting an empty slot first when absent. A binding stored into
// the slot belongs to the table.
std::unique_ptr<cTextureBind> &TextureTableAt(uint32_t id);
// The binding of an id, or null (inserts nothing).
cTextureBind *FindTextureBind(uint32_t id);
// Deletes every binding and forgets the textures found missing.
void ClearTextureTable();

// The texture folder, with '/' separators and a trailing '/' (empty when set empty: then no texture
// file is read). Until the settings set it (LoadTextureSettings), the folder "TEXTURE" of the
// program folder.
void SetTextureFolder(std::string_view path);
const std::string &TextureFolder();

// True when the name holds ".TEX" (any case) somewhere: a texture description file.
bool IsTextureDescriptionName(std::string_view name);

// The path of a name inside the texture folder ('/' separators; an existing file whose name
// differs only by case is taken), or nullopt when the name could leave the folder: empty,
// absolute, a drive letter, a ".." component, a NUL byte, or a path that resolves (symbolic links
// followed) outside the folder. Every file of the table is read through it.
std::optional<std::string> TextureFolderPath(std::string_view name);
// The image name ("TEXNAME", '/' separators) of a description file in the texture folder; nullopt
// when the description lies outside the folder, cannot be read, has none, or names a file outside.
std::optional<std::string> DescriptionImageName(std::string_view description);

// Where a texture name leads: its path in the texture folder; for a description file (".TEX" in
// the name, any case) the path of the image its "TEXNAME" names, relative to the folder. Nullopt
// when the description has no image or either name would leave the folder (see
// TextureFolderPath). With `nameOnly`: an image name comes back as it stands (nothing is read), a
// description's "TEXNAME" value alone.
std::optional<std::string> ResolveTextureFile(std::string_view name, bool nameOnly);

// ResolveTextureFile(name, false) as a path.
std::optional<std::filesystem::path> ConfinedTextureFile(std::string_view name);

// Searches `folder` depth-first for a file whose name relative to it (with `prefix` before it,
// '/' separators) hashes to `id`. Hidden entries (names starting with '.') are skipped, hidden
// folders with their content; symbolic links to folders are not followed (no loops); the current
// directory never changes. The relative name, or nullopt.
std::optional<std::string> FindTextureFile(uint32_t id, const std::filesystem::path &folder,
                                           const std::string &prefix = {});

// Binds the texture of an id (see cTextureBind::Bind). An id without binding is looked for in the
// texture folder once ("ABSENT: name" traced when not found, and remembered until the table is
// cleared); then GL_TEXTURE_2D is left as it was and false answered.
bool BindTextureId(uint32_t id);

// The document's texture block: int32 100, per texture byte 1 and its record, then byte 0.
// Empty slots whose file is found in the folder are written too. False when a write fails.
bool SaveTextureTable(cVirtualArc &arc);
// Reads the block: enters a binding per name unknown to the table, and writes each embedded image
// that the texture folder lacks (names that would leave the folder are refused whatever their
// record size, enter no binding and have their bytes skipped; embedded bytes that are not a
// picture of a known format are not written; files are created new, never overwritten). The whole block is always read when the
// stream allows, so what follows it reads in step. False for another version, a broken entry or
// an image that could not be written; `problems` (when given) receives one line per problem.
bool LoadTextureTable(cVirtualArc &arc, std::vector<std::string> *problems = nullptr);

// Image sizes embedded in texture records.
inline constexpr uint32_t kMinEmbeddedImage = 33;
inline constexpr uint32_t kMaxEmbeddedImage = 10485760; // a stored size above it is a broken record

// Settings that choose the upload format (filled by the settings code): "TEX_QUALITY_3D" keeps
// textures uncompressed; DrawingIntoBitmap is raised while pages are printed or rendered into a
// bitmap context.
extern bool TextureQuality3D;
extern bool DrawingIntoBitmap;

// Installs the drawing layer's material host (materials' Apply, ApplyTextured and Dump reach the
// current drawing mode and the texture table through it), the shaded modes' texture binder and
// the texture-use hook. Done on first use of the table too; the program calls it at start-up.
void InstallMaterialHost();
// The elements' RegisterColors marks textures as used through this hook: the table's slot for the
// id is found or made, and a binding in it gets its `used` flag.
void InstallTextureUseHook();

// Start-up: the texture folder from the setting "TEXTURE_DIRECTORY" (at most 292 bytes), or the
// folder "TEXTURE" of the program folder when the setting is missing or empty; "TEX_QUALITY_3D"
// into TextureQuality3D.
void LoadTextureSettings();

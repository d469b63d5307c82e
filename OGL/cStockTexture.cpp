// The texture table, the texture folder, texture file lookups, confinement of names to the folder, and the document's texture block.
#include "cStockTexture.h"
#include "FileAccess.h"

#include "IniProfile.h"
#include "MaterialHost.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "cAtom3D.h"
#include "cRegistry.h"
#include "PictureFile.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cGlTrapLit.h"
#include "cTextureBind.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

// Maps 32-bit ids, hashed from texture names, to bindings, finds the picture files behind them and
// carries both through a document's stream. When drawing asks for an id without a binding, the
// folder is walked and each path hashed until one matches; failures stay in g_missing until the
// table is cleared or the folder changes. Names are checked as text, then with symbolic links
// resolved, before a file is opened here. Saving writes names with image bytes; loading recreates
// absent files and enters bindings. The folder must be set before either, since both look files up
// in it.
bool TextureQuality3D = false;
bool DrawingIntoBitmap = false;

namespace {

// Spares BindTextureId a walk of the whole folder each time an absent texture is asked for again.
// A file added to the folder later is therefore not noticed until this set is emptied.
std::set<uint32_t> g_missing; // ids searched for in vain since the table was last cleared

std::string &FolderStorage()
{
  static std::string folder = [] {
    std::string f = mdlt::ProgramDataDir().string() + "/TEXTURE/";
    return f;
  }();
  return folder;
}

// ---- material host ------------------------------------------------------------------------------

class cGlMaterialHost : public cMaterialHost {
public:
  // CurrentTrap is dereferenced unchecked here and in SetTexGenPlanes, so a drawing mode must be
  // current before material calls arrive.
  void SetMaterial(const cColor3D &material, bool flag) override { CurrentTrap->SetMaterial(&material, flag); }
  void SetTexGenPlanes(const float s[4], const float t[4]) override { CurrentTrap->SetTexGenPlanes(s, t); }
  std::string TextureFileName(int32_t textureId) override
  {
    // Looks only at bindings already in the table; unlike BindTextureId it starts no folder
    // search, so an id not yet bound answers an empty name.
    const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(textureId));
    if (!bind)
      return {};
    return ResolveTextureFile(bind->fileName, false).value_or(std::string());
  }
};

// What the shaded drawing modes ask of the table.
class cTableTextureBinder : public cTextureBinder {
public:
  bool BindTextureId(int32_t id) override { return ::BindTextureId(static_cast<uint32_t>(id)); }
  float TextureAspect(int32_t id) override
  {
    const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(id));
    // An id without a binding, or with an empty slot, counts as square, so a caller can scale by
    // the result without testing it.
    return bind ? bind->aspect : 1.0f;
  }
  int32_t TexturePhysicalWidth(int32_t id) override
  {
    const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(id));
    return bind ? bind->physicalWidth : 0;
  }
};

// Looks for ".tex" in any case and at any position, not just at the end: "wall.TEX" and
// "wall.tex.bak" both match, "walltex" does not.
bool IsDescriptionName(std::string_view name)
{
  if (name.size() < 4)
    return false;
  for (size_t i = 0; i + 4 <= name.size(); ++i)
    if (name[i] == '.' && std::toupper(uint8_t(name[i + 1])) == 'T' && std::toupper(uint8_t(name[i + 2])) == 'E' &&
        std::toupper(uint8_t(name[i + 3])) == 'X')
      return true;
  return false;
}

std::string Slashes(std::string text)
{
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The folder followed by the name; an existing file whose name differs only by case is taken.
std::string InFolder(const std::string &name)
{
  const std::string folder = TextureFolder();
  const std::string plain = Slashes(folder + name);
  std::error_code ec;
  // With no folder set, the bare name comes back. A missing file also yields its plain path, not
  // an error, so callers can use the result as the place where a file would go.
  if (fs::exists(plain, ec) || folder.empty())
    return plain;
  if (std::optional<fs::path> found = mdlt::FindFileNoCase(folder, name))
    return found->string();
  return plain;
}

// Lexical checks: no NUL, not absolute, no drive letter, no ".." component, not empty.
bool NameStaysInside(std::string_view name)
{
  if (name.empty() || name.find('\0') != std::string_view::npos)
    return false;
  const std::string slashed = Slashes(std::string(name));
  if (slashed[0] == '/')
    return false;
  if (slashed.size() >= 2 && slashed[1] == ':' && std::isalpha(uint8_t(slashed[0])))
    return false;
  size_t pos = 0;
  // Compares whole components, so "a/../b" is refused while "..a/b" passes. The bound is <= so
  // that the last component, which has no slash after it, is tested too.
  while (pos <= slashed.size()) {
    size_t end = slashed.find('/', pos);
    if (end == std::string::npos)
      end = slashed.size();
    if (slashed.compare(pos, end - pos, "..") == 0)
      return false;
    pos = end + 1;
  }
  return true;
}

// True when `path` (symbolic links resolved as far as it exists) lies below the texture folder.
bool LiesInFolder(const fs::path &path)
{
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::path(TextureFolder()), ec);
  if (ec || folder.empty())
    return false;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec)
    return false;
  const fs::path relative = resolved.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute() && relative != ".";
}

} // namespace

// ---- ids and the table --------------------------------------------------------------------------

uint32_t TextureIdFromName(std::string_view name)
{
  uint32_t h = static_cast<uint32_t>(name.size());
  for (const char byte : name) {
    uint8_t c = static_cast<uint8_t>(byte);
    if (c == '\\')
      c = '/';
    else if (c >= 'a' && c <= 'z')
      c = static_cast<uint8_t>(c - 'a' + 'A');
    // Going through int8_t makes bytes from 128 up negative on every platform, whether or not char
    // is signed; their sign bits then reach the upper half of the hash. Without it, names with
    // such bytes would get other ids.
    const int32_t v = static_cast<int32_t>(static_cast<int8_t>(c)) - 32;
    h = ((h << 5) | (h >> 27)) ^ static_cast<uint32_t>(v);
  }
  return h;
}

cStockTexture &StockTexture()
{
  static cStockTexture table;
  // Runs once, after the table exists. InstallMaterialHost must not call StockTexture directly,
  // because that would re-enter this initialization while it is still running; the use hook
  // reaches the table only when it is called.
  static const bool hostInstalled = (InstallMaterialHost(), true);
  (void)hostInstalled;
  return table;
}

void InstallMaterialHost()
{
  static cGlMaterialHost host;
  static cTableTextureBinder binder;
  // Calling this again puts our host and binder back if others were installed meanwhile. The use
  // hook below is installed only the first time.
  if (MaterialHost() != &host)
    SetMaterialHost(&host);
  if (TextureBinder() != &binder)
    SetTextureBinder(&binder);
  static const bool hookInstalled = (InstallTextureUseHook(), true);
  (void)hookInstalled;
}

void InstallTextureUseHook()
{
  SetTextureUseHook([](int32_t id) {
    // TextureTableAt adds an empty slot for an unknown id. That slot records that the id was asked
    // for, and SaveTextureTable later tries to find a file for it.
    if (cTextureBind *bind = TextureTableAt(static_cast<uint32_t>(id)).get())
      bind->used = true;
  });
}

void LoadTextureSettings()
{
  std::string folder;
  if (!RegReadString("TEXTURE_DIRECTORY", folder, 292) || folder.empty())
    folder = ProgramFolder() + "/TEXTURE";
  SetTextureFolder(folder);
  RegReadBool("TEX_QUALITY_3D", TextureQuality3D);
}

// Creates an empty slot when the id is new, so the returned pointer may be null. Use
// FindTextureBind for lookups that must not grow the table.
std::unique_ptr<cTextureBind> &TextureTableAt(uint32_t id) { return StockTexture().slots[id]; }

// The table keeps ownership; the pointer is valid until the binding is replaced or the table
// cleared. Null covers both an unknown id and an empty slot.
cTextureBind *FindTextureBind(uint32_t id)
{
  auto &slots = StockTexture().slots;
  const auto it = slots.find(id);
  return it == slots.end() ? nullptr : it->second.get();
}

void ClearTextureTable()
{
  StockTexture().slots.clear();
  g_missing.clear();
}

// ---- folder and file names ----------------------------------------------------------------------

void SetTextureFolder(std::string_view path)
{
  std::string folder = Slashes(std::string(path));
  // The closing slash is an invariant: InFolder joins folder and name by plain concatenation. An
  // empty folder stays empty, which BindTextureId and SaveTextureTable take as a sign not to
  // search.
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  FolderStorage() = folder;
  g_missing.clear(); // another folder may hold them
}

const std::string &TextureFolder() { return FolderStorage(); }


bool IsTextureDescriptionName(std::string_view name) { return IsDescriptionName(name); }

std::optional<std::string> TextureFolderPath(std::string_view name)
{
  // The text check comes first, so a name with ".." or a drive letter never reaches the file
  // system. The resulting path need not exist; an answer means only that the place is inside the
  // folder.
  if (!NameStaysInside(name))
    return std::nullopt;
  std::string path = Slashes(InFolder(std::string(name)));
  if (!LiesInFolder(path))
    return std::nullopt;
  return path;
}

std::optional<std::string> DescriptionImageName(std::string_view description)
{
  const std::optional<std::string> path = TextureFolderPath(description);
  if (!path)
    return std::nullopt;
  std::optional<std::string> image = mdlt::ini::ProfileGetString(*path, "TEXTURE", "TEXNAME");
  if (!image || image->empty())
    return std::nullopt;
  // Cut before the check below, so that the name checked is exactly the name returned.
  if (image->size() > 259)
    image->resize(259);
  *image = Slashes(*image);
  if (!TextureFolderPath(*image))
    return std::nullopt;
  return image;
}

std::optional<std::string> ResolveTextureFile(std::string_view name, bool nameOnly)
{
  const bool description = IsDescriptionName(name);
  if (nameOnly && !description)
    return std::string(name); // only a name: nothing is read
  // A description is followed one step only: if its image name is itself a description, that
  // file's path is returned and not read. With nameOnly, a plain name comes back unchecked, so
  // only answers given without nameOnly are confined paths.
  if (!description)
    return TextureFolderPath(name);
  std::optional<std::string> image = DescriptionImageName(name);
  if (!image || nameOnly)
    return image;
  return TextureFolderPath(*image);
}

std::optional<fs::path> ConfinedTextureFile(std::string_view name)
{
  if (const std::optional<std::string> path = ResolveTextureFile(name, false))
    return fs::path(*path);
  return std::nullopt;
}

// Ids cannot be turned back into names, so each file's path relative to the folder, with the
// prefix in front, is hashed and compared. The first match in directory order wins, and that order
// is not fixed should two paths share an id.
std::optional<std::string> FindTextureFile(uint32_t id, const fs::path &folder, const std::string &prefix)
{
  std::error_code ec;
  // Symbolic links to folders are not entered, so a link loop cannot trap the walk.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec)
    return std::nullopt;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec)
      return std::nullopt;
    // Hidden entries (a leading dot) are skipped, hidden folders with everything below them.
    const std::string entryName = it->path().filename().string();
    if (!entryName.empty() && entryName[0] == '.') {
      if (it->is_directory(ec))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec))
      continue;
    const std::string relative = prefix + it->path().lexically_relative(folder).generic_string();
    if (relative.size() <= 259 && TextureIdFromName(relative) == id)
      return relative;
  }
  return std::nullopt;
}

// ---- binding by id ------------------------------------------------------------------------------

bool BindTextureId(uint32_t id)
{
  // The reference adds a slot even if the search fails; it then stays empty, and g_missing
  // prevents another walk. A filled slot is bound without consulting g_missing.
  std::unique_ptr<cTextureBind> &slot = TextureTableAt(id);
  if (!slot && !g_missing.count(id)) {
    std::optional<std::string> name;
    if (!TextureFolder().empty())
      name = FindTextureFile(id, TextureFolder());
    if (name) {
      slot = std::make_unique<cTextureBind>(id, *name);
    } else {
      TracePrintf("ABSENT: %s\n", "");
      g_missing.insert(id);
    }
  }
  return slot ? slot->Bind() : false;
}

// ---- document block -----------------------------------------------------------------------------

namespace {

constexpr int32_t kTextureBlockVersion = 100;

// Writes `bytes` into a new file at the confined path of `name`, creating the folders on the way.
// Never replaces an existing file. False (with `why`) when it cannot.
bool WriteNewTextureFile(const std::string &name, const std::vector<uint8_t> &bytes, std::string &why)
{
  const fs::path folder = fs::path(TextureFolder());
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string slashed = Slashes(name);
  fs::path path = folder;
  size_t pos = 0;
  for (size_t slash; (slash = slashed.find('/', pos)) != std::string::npos; pos = slash + 1) {
    if (slash == pos)
      continue;
    path /= slashed.substr(pos, slash - pos);
    // For "a/b/wall.png" this creates a, then a/b, testing each before going deeper, so a link
    // among the folders cannot lead later steps outside. Errors are left to the test below, which
    // demands a real folder.
    fs::create_directory(path, ec); // an existing folder is fine
    if (!LiesInFolder(path) || !fs::is_directory(path, ec)) {
      why = "folder outside the texture folder or not a folder: " + path.string();
      return false;
    }
  }
  path /= slashed.substr(pos);
  if (!LiesInFolder(path)) {
    why = "outside the texture folder";
    return false;
  }
  // "x": created new, failing on any existing name (a symbolic link included).
  std::FILE *file = std::fopen(path.c_str(), "wbx");
  if (!file) {
    why = "cannot create " + path.string();
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  // The partial file is removed, since LoadEntry would otherwise take it for an existing image
  // next time.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    fs::remove(path, ec);
    why = "cannot write " + path.string();
    return false;
  }
  return true;
}

enum class EntryResult {
  Ok,
  StreamBroken, // the block cannot be read further
  Refused,      // read in step, but the image was not written
};

// Reads one record: name, byte count, bytes. Except for StreamBroken, each return leaves the
// stream just past the record, so the caller can read the next marker; hence the Skip on paths
// that do not use the image. Ok does not mean a file was written: the image may be absent, too
// small or already on disk.
EntryResult LoadEntry(cVirtualArc &arc, std::string &name, std::string &why)
{
  if (!arc.ReadStdString(name, 261) || name.size() > 260) {
    why = "broken texture name";
    return EntryResult::StreamBroken;
  }
  // The count is read before the name is judged, because a refused record can only be stepped over
  // once its length is known.
  uint32_t n = 0;
  if (!arc.ReadValue(n) || n > kMaxEmbeddedImage) {
    why = "broken texture record " + name;
    return EntryResult::StreamBroken;
  }
  // Every name is checked, whatever the size of its image: a name enters the table, and the
  // table's names are read from later.
  if (!NameStaysInside(name)) {
    if (!arc.Skip(n)) {
      why = "truncated texture record " + name;
      return EntryResult::StreamBroken;
    }
    why = "refused texture name " + name;
    return EntryResult::Refused;
  }
  if (n == 0)
    return EntryResult::Ok;
  if (n < 32) {
    if (!arc.Skip(n)) {
      why = "truncated texture record " + name;
      return EntryResult::StreamBroken;
    }
    return EntryResult::Ok;
  }
  // A description file's record embeds the image its "TEXNAME" names: that is the file to write.
  std::string target = name;
  // For "wall.tex" whose TEXNAME is "wall.png", the bytes go to wall.png while the binding keeps
  // the name "wall.tex". The description itself is not in the record, so it must already be in the
  // folder.
  if (IsDescriptionName(name)) {
    const std::optional<std::string> image = DescriptionImageName(name);
    if (!image) {
      if (!arc.Skip(n)) {
        why = "truncated texture record " + name;
        return EntryResult::StreamBroken;
      }
      why = "no texture description to place the image of " + name;
      return EntryResult::Refused;
    }
    target = *image;
  }
  std::error_code ec;
  // A file already in the folder wins over the embedded one, also when its name differs only by
  // case.
  if (fs::exists(InFolder(target), ec)) {
    if (!arc.Skip(n)) {
      why = "truncated texture record " + name;
      return EntryResult::StreamBroken;
    }
    return EntryResult::Ok;
  }
  // Tested before the buffer is allocated, so a false count in a short stream does not claim
  // memory up to the size limit.
  if (!arc.HasBytes(n)) {
    why = "truncated texture record " + name;
    return EntryResult::StreamBroken;
  }
  std::vector<uint8_t> bytes(n);
  if (!arc.Read(bytes.data(), n)) {
    why = "truncated texture record " + name;
    return EntryResult::StreamBroken;
  }
  // Only pictures go into the texture folder, never a script or any other file a document carries.
  if (!IsPictureBytes(bytes.data(), bytes.size())) {
    why = "embedded file is not a picture: " + name;
    return EntryResult::Refused;
  }
  if (!WriteNewTextureFile(target, bytes, why))
    return EntryResult::Refused;
  return EntryResult::Ok;
}

} // namespace

// Writes the record LoadEntry reads. For a description the bytes are those of the image it names.
// A file that is missing, unreadable or outside the size limits is saved as a count of 0, so the
// name survives and the stream stays in step.
bool cTextureBind::Save(cVirtualArc &arc) const
{
  if (!arc.WriteString(fileName))
    return false;
  std::vector<uint8_t> bytes;
  if (const std::optional<fs::path> path = ConfinedTextureFile(fileName)) {
    std::ifstream file;
    if (mdlt::StatFile(path->string())) // a FIFO or a device would block the open or never end
      file.open(*path, std::ios::binary | std::ios::ate);
    // The file was opened at its end, so the position is its size; -1 for an unopened file fails
    // the range test.
    const std::streamoff size = file.is_open() ? std::streamoff(file.tellg()) : -1;
    if (size >= std::streamoff(kMinEmbeddedImage) && size < std::streamoff(kMaxEmbeddedImage)) {
      bytes.resize(size_t(size));
      file.seekg(0);
      if (!file.read(reinterpret_cast<char *>(bytes.data()), size))
        bytes.clear();
    }
  }
  if (!arc.WriteValue(static_cast<uint32_t>(bytes.size())))
    return false;
  return bytes.empty() || arc.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool SaveTextureTable(cVirtualArc &arc)
{
  if (!arc.WriteValue(kTextureBlockVersion))
    return false;
  for (const auto &[id, bind] : StockTexture().slots) {
    if (bind) {
      if (!arc.WriteValue<uint8_t>(1) || !bind->Save(arc))
        return false;
      continue;
    }
    // An empty slot is an id that was asked for but never bound. The folder is searched afresh,
    // regardless of g_missing; if nothing is found no marker is written, and the id leaves no
    // trace in the document.
    if (TextureFolder().empty())
      continue;
    if (const std::optional<std::string> name = FindTextureFile(id, TextureFolder())) {
      const cTextureBind found(id, *name);
      if (!arc.WriteValue<uint8_t>(1) || !found.Save(arc))
        return false;
    }
  }
  return arc.WriteValue<uint8_t>(0);
}

// Expects the version, then records each led by a nonzero marker, then a 0. Returns true only if
// the end mark was reached and no record was refused; after false, bindings entered so far remain.
// A refusal moves on to the next record, a broken stream ends the reading.
bool LoadTextureTable(cVirtualArc &arc, std::vector<std::string> *problems)
{
  int32_t version = 0;
  if (!arc.ReadValue(version) || version != kTextureBlockVersion) {
    if (problems)
      problems->push_back("texture block of an unknown version");
    return false;
  }
  bool allWritten = true;
  for (;;) {
    uint8_t marker = 0;
    if (!arc.ReadValue(marker)) {
      if (problems)
        problems->push_back("the texture block ends before its end mark");
      return false;
    }
    if (marker == 0)
      return allWritten;
    std::string name, why;
    const EntryResult result = LoadEntry(arc, name, why);
    if (result != EntryResult::Ok) {
      TracePrintf("Texture block: %s\n", why.c_str());
      if (problems)
        problems->push_back(why);
      if (result == EntryResult::StreamBroken)
        return false;
      allWritten = false;
      continue; // a refused name enters no binding
    }
    if (!name.empty()) {
      const uint32_t id = TextureIdFromName(name);
      std::unique_ptr<cTextureBind> &slot = TextureTableAt(id);
      // A binding already in the table is kept, so of "a.png" and "A.PNG", which share an id, the
      // first one stays. An empty slot left by an earlier request is filled.
      if (!slot)
        slot = std::make_unique<cTextureBind>(id, name);
    }
  }
}

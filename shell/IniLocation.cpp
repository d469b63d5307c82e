// Where an INI file named by the Windows program is read and written on this system.
#include "IniLocation.h"

#include "Paths.h"
#include "ProgramFolder.h"

#include <filesystem>

namespace mdlt::ini {

namespace fs = std::filesystem;

namespace {

// `path` itself when it exists, else an existing file equal to it without regard to case,
// else `path`.
std::string ExistingOrGiven(const fs::path &folder, const std::string &relative)
{
  fs::path exact = folder / relative;
  std::error_code ec;
  if (fs::exists(exact, ec))
    return exact.string();
  if (auto found = FindFileNoCase(folder, relative))
    return found->string();
  return exact.string();
}

// The part of `path` below `folder`, when it lies there (lexically).
bool RelativeBelow(const fs::path &path, const fs::path &folder, std::string &relative)
{
  if (folder.empty())
    return false;
  auto p = path.lexically_normal();
  auto f = folder.lexically_normal();
  auto rel = p.lexically_relative(f);
  if (rel.empty() || rel == "." || *rel.begin() == "..")
    return false;
  relative = rel.string();
  return true;
}

} // namespace

IniFolders CurrentIniFolders()
{
  return IniFolders{ProgramFolder(), UserConfigDir().string()};
}

IniPaths ResolveIniPaths(std::string_view name, const IniFolders &folders)
{
  std::string normal = NormalizePath(name);
  if (normal.find('/') == std::string::npos) {
    std::string path = ExistingOrGiven(folders.userFolder, normal);
    return IniPaths{path, path};
  }
  fs::path path(normal);
  if (path.is_relative()) {
    std::error_code ec;
    path = fs::absolute(path, ec);
  }
  std::string relative;
  if (RelativeBelow(path, folders.programFolder, relative)) {
    std::string own = ExistingOrGiven(folders.userFolder, relative);
    std::error_code ec;
    if (fs::exists(own, ec))
      return IniPaths{own, own};
    return IniPaths{ExistingOrGiven(folders.programFolder, relative), own};
  }
  std::string given = path.lexically_normal().string();
  std::error_code ec;
  if (!fs::exists(given, ec))
    if (auto found = FindFileNoCase("/", given))
      given = found->string();
  return IniPaths{given, given};
}

} // namespace mdlt::ini

// A shared object opened by its full path (outside plug-ins), closed when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace mdlt {

class cSharedLibrary {
public:
  cSharedLibrary() = default;
  ~cSharedLibrary();
  cSharedLibrary(const cSharedLibrary &) = delete;
  cSharedLibrary &operator=(const cSharedLibrary &) = delete;

  // Opens the library at `path`, which must be absolute: the loader's search paths and the
  // current folder are never looked in. False (with the loader's message in `why`) when it
  // cannot be opened; an open library is closed first.
  bool Open(const std::filesystem::path &path, std::string *why = nullptr);
  bool IsOpen() const { return handle != nullptr; }
  // The loader's handle (null when closed), for code that names the library to others.
  void *Handle() const { return handle; }
  // The address of an exported symbol, or null.
  void *Symbol(const char *name) const;
  void Close();

private:
  void *handle = nullptr;
};

} // namespace mdlt

// The folder plug-ins and helper programs load from: the installed program's library folder,
// beside its executable (<executable folder>/../lib/modelith), or, for a program at the top of a
// build folder where that folder is missing, the build folder's own (<executable folder>/lib/modelith);
// never the program data folder a user can redirect, the current folder or a document's. Empty when
// the executable cannot be found.
std::filesystem::path PluginFolder();

// The path of a program of the studio named `name`: in the folder of the running executable when it
// is there (the programs of an installed bin/ folder, a build folder's top), else in the plug-in
// folder (the helpers of an installed studio). When neither has it, the first path, which a failed
// start then names.
std::filesystem::path CompanionProgram(const std::string &name);

// The plug-in folder and companion program of an executable at `executable` (the rules above,
// without caching).
std::filesystem::path PluginFolderOf(const std::filesystem::path &executable);
std::filesystem::path CompanionProgramOf(const std::filesystem::path &executable, const std::string &name);

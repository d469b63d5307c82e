#include "SharedLibrary.h"

#include <dlfcn.h>

namespace mdlt {

cSharedLibrary::~cSharedLibrary() { Close(); }

bool cSharedLibrary::Open(const std::filesystem::path &path, std::string *why)
{
  Close();
  if (!path.is_absolute()) {
    if (why)
      *why = "not an absolute path: " + path.string();
    return false;
  }
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && why) {
    const char *message = dlerror();
    *why = message ? message : "cannot open " + path.string();
  }
  return handle != nullptr;
}

void *cSharedLibrary::Symbol(const char *name) const { return handle && name ? dlsym(handle, name) : nullptr; }

void cSharedLibrary::Close()
{
  if (handle)
    dlclose(handle);
  handle = nullptr;
}

} // namespace mdlt

namespace {

std::filesystem::path ReadPluginFolder()
{
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return {};
  return (executable.parent_path() / ".." / "lib" / "modelith").lexically_normal();
}

} // namespace

std::filesystem::path PluginFolder()
{
  // The executable stays where it started: its folder is read once (every script state asks), a
  // failed read again the next time.
  static const std::filesystem::path folder = ReadPluginFolder();
  return folder.empty() ? ReadPluginFolder() : folder;
}

/*
 * Opens shared objects by full path and works out where plug-ins and helper programs lie. The path
 * functions without an argument start from the target of /proc/self/exe and hand it to the "Of"
 * versions, which hold the folder rules. An unreadable link travels through them as an empty path,
 * not as an exception.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace mdlt {

cSharedLibrary::~cSharedLibrary() { Close(); }

bool cSharedLibrary::Open(const std::filesystem::path &path, std::string *why)
{
  // Closing comes before the path check, so a refused or failed Open also leaves the object
  // closed.
  Close();
  if (!path.is_absolute()) {
    if (why)
      *why = "not an absolute path: " + path.string();
    return false;
  }
  // RTLD_NOW resolves the functions here, so a missing one fails Open instead of a later call;
  // RTLD_LOCAL keeps the symbols from libraries loaded afterwards.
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

std::filesystem::path RunningExecutable()
{
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable;
}

std::filesystem::path ReadPluginFolder() { return PluginFolderOf(RunningExecutable()); }

bool IsRegularFile(const std::filesystem::path &path)
{
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::filesystem::path PluginFolderOf(const std::filesystem::path &executable)
{
  if (executable.empty())
    return {};
  const std::filesystem::path folder = executable.parent_path();
  // Worked on the text alone: /opt/m/bin/app gives /opt/m/lib/modelith.
  const std::filesystem::path installed = (folder / ".." / "lib" / "modelith").lexically_normal();
  const std::filesystem::path built = folder / "lib" / "modelith";
  std::error_code error;
  // With neither folder present the installed path is still the answer.
  if (!std::filesystem::is_directory(installed, error) && std::filesystem::is_directory(built, error))
    return built;
  return installed;
}

std::filesystem::path CompanionProgramOf(const std::filesystem::path &executable, const std::string &name)
{
  const std::filesystem::path beside = executable.parent_path() / name;
  if (IsRegularFile(beside))
    return beside;
  const std::filesystem::path helper = PluginFolderOf(executable) / name;
  return IsRegularFile(helper) ? helper : beside;
}

std::filesystem::path CompanionProgram(const std::string &name)
{
  const std::filesystem::path executable = RunningExecutable();
  // Joining the name to an empty folder would give a relative path, looked up from the current
  // folder.
  return executable.empty() ? std::filesystem::path("/nonexistent") / name : CompanionProgramOf(executable, name);
}

std::filesystem::path PluginFolder()
{
  // The executable stays where it started: its folder is read once (every script state asks), a
  // failed read again the next time.
  static const std::filesystem::path folder = ReadPluginFolder();
  return folder.empty() ? ReadPluginFolder() : folder;
}

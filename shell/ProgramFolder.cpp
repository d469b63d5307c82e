// The program folder of the shell.
#include "ProgramFolder.h"

#include "Paths.h"

#include <filesystem>

namespace {

// Keeps the program folder as one shared path, filled from ProgramDataDir on first use or set
// explicitly, and makes it the working directory at initialisation.
std::string &Folder()
{
  static std::string folder;
  return folder;
}

std::string WithoutTrailingSlash(std::string folder)
{
  // "/opt/app//" becomes "/opt/app", while the root "/" stays whole.
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

} // namespace

const std::string &ProgramFolder()
{
  std::string &folder = Folder();
  if (folder.empty())
    folder = WithoutTrailingSlash(mdlt::ProgramDataDir().string());
  return folder;
}

void SetProgramFolder(const std::string &folder)
{
  Folder() = WithoutTrailingSlash(folder);
}

void InitProgramFolder()
{
  SetProgramFolder(mdlt::ProgramDataDir().string());
  std::error_code ec;
  // With the error code a failed change does not throw, and the program goes on in its old
  // directory.
  std::filesystem::current_path(ProgramFolder(), ec);
}

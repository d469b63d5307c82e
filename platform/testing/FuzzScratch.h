// A fuzz target's own scratch folder in /tmp, removed with all it holds when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace mdlt::testing {

// The folder is made on the first call ("/tmp/<name>-XXXXXX", private to the user) and the same
// path answered after it. libFuzzer ends a run with exit() (after -runs or -max_total_time, or on
// a finding it reports): the function-local static's destructor removes the folder then, files a
// target leaves in it (and the lock files beside them) included. A run killed by a signal leaves it.
inline const std::string &FuzzScratchFolder(std::string_view name)
{
  struct Folder {
    std::string path;
    explicit Folder(std::string_view name) : path("/tmp/" + std::string(name) + "-XXXXXX")
    {
      if (!::mkdtemp(path.data()))
        std::abort();
    }
    ~Folder()
    {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder(name);
  return folder.path;
}

} // namespace mdlt::testing

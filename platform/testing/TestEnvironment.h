// The environment every test process runs in: private user folders, "C" numbers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mdlt::testing {

// A folder private to this test process (removed at exit); the user's configuration,
// data, cache and runtime folders of the process point below it.
const std::filesystem::path &TestRoot();

// A fresh empty folder below TestRoot(), named after `tag`.
std::filesystem::path MakeTempDir(const std::string &tag);

// The folder holding the shared test data of the source tree.
std::filesystem::path TestDataDir();

// The path of a helper program built beside the test binaries (for tests across processes).
std::filesystem::path TestBinaryDir();

// The whole content of a file, byte for byte ("" when it cannot be opened).
std::string ReadFileBytes(const std::filesystem::path &path);
// Creates or truncates the file and writes exactly `bytes` into it.
void WriteFileBytes(const std::filesystem::path &path, std::string_view bytes);

// Sets an environment variable (or removes it, for a null value) for the scope's life, then puts
// back what was there.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const char *value) : name(name)
  {
    if (const char *old = std::getenv(name))
      previous = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv()
  {
    if (previous)
      setenv(name, previous->c_str(), 1);
    else
      unsetenv(name);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  const char *name;
  std::optional<std::string> previous;
};

} // namespace mdlt::testing

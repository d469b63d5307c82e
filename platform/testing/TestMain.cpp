// The main of every test binary: private user folders, "C" numbers, then GoogleTest.
#include "TestEnvironment.h"

#include "NumericLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {
struct RootCleaner : ::testing::Environment {
  void TearDown() override
  {
    std::error_code ec;
    std::filesystem::remove_all(mdlt::testing::TestRoot(), ec);
  }
};
} // namespace

int main(int argc, char **argv)
{
  namespace fs = std::filesystem;
  // Keep the user's real settings and sockets out of reach: every user folder is private.
  const fs::path &root = mdlt::testing::TestRoot();
  for (const char *name : {"config", "data", "cache", "runtime"}) {
    fs::create_directories(root / name);
    fs::permissions(root / name, fs::perms::owner_all, fs::perm_options::replace);
  }
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  setenv("TMPDIR", root.c_str(), 1);
  if (!getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  mdlt::ResetNumericLocale();

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new RootCleaner);
  return RUN_ALL_TESTS();
}

// The main of every test binary: private user folders, "C" numbers, then GoogleTest.
#include "TestEnvironment.h"

#include "NumericLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// Sanitizer settings of the test binaries (read by the sanitizer run-times at start-up;
// unused in builds without sanitizers). Dynamic thread-local blocks are not followed: with the
// GL driver's thread-local storage the leak checker's thread walk read a stale block and crashed
// at exit, depending on the address layout.
extern "C" const char *__asan_default_options()
{
  return "detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0";
}
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Caches that system libraries keep until the process ends; not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
  return "leak:libfontconfig\n"
         "leak:libEGL_mesa\n"
         "leak:libGLX_mesa\n"
         "leak:swrast_dri\n"
         "leak:libLLVM\n"
         "leak:libdbus\n"
         // ODBC drivers and the driver manager keep their per-connection blocks until unloaded
         "leak:libsqlite3odbc\n"
         "leak:libmaodbc\n"
         "leak:libodbc.so\n"
         "leak:libodbcinst\n";
}

int main(int argc, char **argv)
{
  namespace fs = std::filesystem;
  // Keep the user's real settings and sockets out of reach: every user folder is private.
  const fs::path &root = mdlt::testing::TestRoot();
  for (const char *name : {"config", "data", "cache", "runtime", "state"}) {
    fs::create_directories(root / name);
    fs::permissions(root / name, fs::perms::owner_all, fs::perm_options::replace);
  }
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  setenv("TMPDIR", root.c_str(), 1);
  // Nor the user's session bus: a test that wants one starts its own (with the runtime folder
  // private, no bus is found without it).
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The software GL driver compiles the shaders of every new context with LLVM; its optimisation
  // passes cost more than the few small frames a test draws (under the sanitizers, up to a third of a
  // GL test's time), and the programs this one starts inherit the setting.
  setenv("GALLIVM_PERF", "nopt", 0);
  mdlt::ResetNumericLocale();

  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Also after a listing (the build lists every program's tests), which sets up no environment.
  std::error_code ec;
  fs::remove_all(root, ec);
  return result;
}

// The fuzz program: every fuzz target of the build (modelith_fuzzer in cmake/Modelith.cmake) linked
// into one libFuzzer program, which runs one of them. The target is the one MODELITH_FUZZ_TARGET
// names, else the one named by the program's own name: the build makes a link per target,
// <build>/<folder>/<target>, so `<build>/core/fuzz/core_fuzz_atom_stream <corpus>` runs as before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

struct cFuzzTarget
{
  const char *name;
  int (*entry)(const uint8_t *, size_t);
  const char *(*leaks)(); // the target's own leak suppressions, or null
};

#include "FuzzTargets.inc"

const cFuzzTarget *chosen = nullptr;

std::string_view BaseName(std::string_view path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  const char *named = std::getenv("MODELITH_FUZZ_TARGET");
  const std::string_view wanted = named && *named ? std::string_view(named)
                                  : *argc > 0     ? BaseName((*argv)[0])
                                                  : std::string_view();
  for (const cFuzzTarget &target : kFuzzTargets)
    if (wanted == target.name)
    {
      chosen = &target;
      return 0;
    }
  std::fprintf(stderr, "modelith_fuzz: no fuzz target named \"%.*s\"; run it through one of its links "
                       "or name one in MODELITH_FUZZ_TARGET:\n", static_cast<int>(wanted.size()), wanted.data());
  for (const cFuzzTarget &target : kFuzzTargets)
    std::fprintf(stderr, "  %s\n", target.name);
  std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  return chosen->entry(data, size);
}

// The leak checker asks when it first reports, after the target is chosen.
extern "C" const char *__lsan_default_suppressions()
{
  return chosen && chosen->leaks ? chosen->leaks() : "";
}

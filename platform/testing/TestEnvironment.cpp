// Private folders for each test process.
#include "TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace mdlt::testing {

namespace {
// Gives a test process its folders and plain file access. The first TestRoot() call makes the root
// through MakeRoot(), and later calls return that same path; MakeTempDir() adds numbered folders
// below it. A root that cannot be made ends the process.
std::filesystem::path MakeRoot()
{
  char pattern[] = "/tmp/mdlt-test-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir)
    std::abort();
  return dir;
}
} // namespace

const std::filesystem::path &TestRoot()
{
  static const std::filesystem::path root = MakeRoot();
  return root;
}

std::filesystem::path MakeTempDir(const std::string &tag)
{
  static std::atomic<int> counter{0};
  // One counter serves all tags: "a" then "b" give a-0 and b-1, so a repeated tag still gets a new
  // folder.
  auto dir = TestRoot() / (tag + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path TestDataDir()
{
#ifdef MDLT_TESTDATA_DIR
  return MDLT_TESTDATA_DIR;
#else
  return "testdata";
#endif
}


std::filesystem::path TestBinaryDir()
{
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A failed link read sets `ec` instead of throwing, and the working folder is taken.
  return ec ? std::filesystem::current_path() : self.parent_path();
}

std::string ReadFileBytes(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::filesystem::path &path, std::string_view bytes)
{
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace mdlt::testing

// Runs the outside boolean tool through the child-process layer, and the private folders its
// operand files live in.
#include "BooleanTool.h"

#include "ChildProcess.h"
#include "Paths.h"
#include "TraceOutput.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

cBooleanToolSettings &Settings()
{
  static cBooleanToolSettings settings;
  return settings;
}

} // namespace

cBooleanToolSettings SetBooleanToolSettings(const cBooleanToolSettings &settings)
{
  return std::exchange(Settings(), settings);
}

const cBooleanToolSettings &BooleanToolSettings()
{
  return Settings();
}

fs::path BooleanToolProgram()
{
  if (!Settings().program.empty())
    return Settings().program;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path("/nonexistent/mdlt_cut") : executable.parent_path() / "mdlt_cut";
}

cPrivateRunFolder::cPrivateRunFolder(const fs::path &base)
{
  fs::path parent = base;
  if (parent.empty()) {
    const std::optional<fs::path> temp = mdlt::UserTempDir();
    if (!temp)
      return;
    parent = *temp;
  }
  // mkdtemp makes the folder with mode 0700 under a name nobody else can have chosen.
  std::string pattern = (parent / "boolean-XXXXXX").string();
  if (::mkdtemp(pattern.data()))
    path = pattern;
}

cPrivateRunFolder::~cPrivateRunFolder()
{
  if (path.empty())
    return;
  std::error_code error;
  fs::remove_all(path, error);
}

std::optional<std::string> RunBooleanTool(const fs::path &a, char operation, const fs::path &b, size_t maxOutput)
{
  const cBooleanToolSettings &settings = Settings();
  const fs::path program = BooleanToolProgram();
  mdlt::ChildProcessOptions options;
  options.arguments = {program.string(), "MDLT", "-i", a.string(), std::string(1, operation), b.string()};
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::ToStdout;
  mdlt::cChildProcess tool;
  std::string error;
  if (!tool.Start(options, &error)) {
    TracePrintf("Boolean operation: the tool %s could not start (%s)\n", program.c_str(), error.c_str());
    return std::nullopt;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settings.waitMs);
  auto leftMs = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<int64_t>(0, left));
  };
  std::string output, chunk;
  for (;;) {
    const int left = leftMs();
    const mdlt::cChildProcess::Read read =
        left > 0 ? tool.ReadOutput(&chunk, 65536, left) : mdlt::cChildProcess::Read::TimedOut;
    if (read == mdlt::cChildProcess::Read::Data) {
      if (output.size() + chunk.size() > maxOutput) {
        TracePrintf("Boolean operation: the tool %s printed more than %zu bytes; stopped\n", program.c_str(),
                    maxOutput);
        tool.Terminate(settings.graceMs);
        return std::nullopt;
      }
      output += chunk;
      continue;
    }
    if (read == mdlt::cChildProcess::Read::End)
      break;
    // Timed out or failed: the output so far is never parsed.
    TracePrintf("Boolean operation: the tool %s did not end within %d ms; stopped\n", program.c_str(), settings.waitMs);
    tool.Terminate(settings.graceMs);
    return std::nullopt;
  }
  // The pipe closed; the tool may still be finishing its exit.
  if (!tool.Wait(std::max(leftMs(), 1))) {
    TracePrintf("Boolean operation: the tool %s did not end within %d ms; stopped\n", program.c_str(), settings.waitMs);
    tool.Terminate(settings.graceMs);
    return std::nullopt;
  }
  return output;
}

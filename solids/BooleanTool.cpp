// Runs the outside boolean tool through the output redirector, and the private folders its
// operand files live in.
#include "BooleanTool.h"

#include "CommandLineSplit.h"
#include "Redirector.h"
#include "SharedLibrary.h"
#include "Paths.h"
#include "TraceOutput.h"

#include <cerrno>
#include <cstring>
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
  return CompanionProgram("mdlt_cut");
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
  // The program runs by its path; the command line names it by its file name when it can.
  std::string name = program.filename().string();
  if (name.empty() || name.find('"') != std::string::npos)
    name = "mdlt_cut";
  const std::optional<std::string> commandLine =
      JoinWindowsCommandLine({name, "MDLT", "-i", a.string(), std::string(1, operation), b.string()});
  if (!commandLine) {
    TracePrintf("Boolean operation: the operands of %s cannot be named on a command line\n", program.c_str());
    return std::nullopt;
  }
  mdlt::CRedirector1 tool;
  tool.program = program.string();
  tool.startWaitMs = settings.waitMs;
  tool.maxOutput = maxOutput;
  if (!tool.Start(*commandLine)) {
    TracePrintf("Boolean operation: the tool %s could not start (%s)\n", program.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  if (tool.Running()) {
    // Overdue: the output so far is never parsed.
    TracePrintf("Boolean operation: the tool %s did not end within %d ms; stopped\n", program.c_str(), settings.waitMs);
    tool.EndOverdueChild(settings.graceMs);
    return std::nullopt;
  }
  tool.Stop();
  if (tool.overflowed) {
    TracePrintf("Boolean operation: the tool %s printed more than %zu bytes; stopped\n", program.c_str(), maxOutput);
    return std::nullopt;
  }
  if (tool.ExitValue() != 0)
    return std::nullopt; // a read error, already traced
  // A tool that crashed or failed may have printed part of an answer: never parsed.
  if (tool.ChildSignal() != 0) {
    TracePrintf("Boolean operation: the tool %s crashed (signal %d)\n", program.c_str(), tool.ChildSignal());
    return std::nullopt;
  }
  if (tool.ChildExitCode() != 0) {
    TracePrintf("Boolean operation: the tool %s failed (exit code %d)\n", program.c_str(), tool.ChildExitCode());
    return std::nullopt;
  }
  return std::move(tool.text);
}

// Test helper: runs a Python script of Debian's interpreter (which carries the oracles' libraries
// that tools/deps.sh installs, shapely among them) over a text on its standard input and answers
// its standard output, or nothing with the reason. `arguments` follow the script on its command line.
#pragma once

#include "ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mdlt::testing {

inline std::optional<std::string> RunPythonOracle(const std::filesystem::path &script, const std::string &input,
                                                  std::string &why, const std::vector<std::string> &arguments = {})
{
  mdlt::ChildProcessOptions options;
  options.arguments.push_back("/usr/bin/python3");
  options.arguments.push_back(script.string());
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.input = mdlt::ChildStream::Pipe;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  if (!child.Start(options, &why))
    return std::nullopt;
  std::string output, errors;
  if (!child.Communicate(input, &output, &errors, 60000) || child.ExitCode() != 0) {
    why = script.filename().string() + " failed: " + errors;
    return std::nullopt;
  }
  return output;
}

} // namespace mdlt::testing

// Runs the Python oracle of the 2D view's tests (view2d_oracle.py) over a block of cases, one
// answer line per case line.
#pragma once

#include "ChildProcess.h"

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

inline std::optional<std::vector<std::string>> RunView2DOracle(const std::string &cases, std::string &why)
{
  mdlt::ChildProcessOptions options;
  // Debian's interpreter, which carries python3-shapely (tools/deps.sh).
  options.arguments.push_back("/usr/bin/python3");
  options.arguments.push_back((std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "view2d_oracle.py").string());
  options.input = mdlt::ChildStream::Pipe;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  if (!child.Start(options, &why))
    return std::nullopt;
  std::string output, errors;
  if (!child.Communicate(cases, &output, &errors, 60000) || child.ExitCode() != 0) {
    why = "oracle failed: " + errors;
    return std::nullopt;
  }
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

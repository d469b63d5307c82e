// Runs the Python oracle of the 2D view's tests (view2d_oracle.py) over a block of cases, one
// answer line per case line.
#pragma once

#include "PythonOracle.h"

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

inline std::optional<std::vector<std::string>> RunView2DOracle(const std::string &cases, std::string &why)
{
  const std::optional<std::string> output = mdlt::testing::RunPythonOracle(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "view2d_oracle.py", cases, why);
  if (!output)
    return std::nullopt;
  std::vector<std::string> lines;
  std::istringstream in(*output);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

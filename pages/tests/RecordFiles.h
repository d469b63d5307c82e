// The record files that the fixture scripts write into pages/tests/records/, read whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pages_testing {

inline std::vector<uint8_t> RecordFile(const std::string &name)
{
  const std::filesystem::path path = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "records" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace pages_testing

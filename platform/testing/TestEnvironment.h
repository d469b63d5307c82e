// The environment every test process runs in: private user folders, "C" numbers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mdlt::testing {

// A folder private to this test process (removed at exit); the user's configuration,
// data, cache and runtime folders of the process point below it.
const std::filesystem::path &TestRoot();

// A fresh empty folder below TestRoot(), named after `tag`.
std::filesystem::path MakeTempDir(const std::string &tag);

// The folder holding the shared test data of the source tree.
std::filesystem::path TestDataDir();

// The path of a helper program built beside the test binaries (for tests across processes).
std::filesystem::path TestBinaryDir();

// The whole content of a file, byte for byte ("" when it cannot be opened).
std::string ReadFileBytes(const std::filesystem::path &path);
// Creates or truncates the file and writes exactly `bytes` into it.
void WriteFileBytes(const std::filesystem::path &path, std::string_view bytes);

} // namespace mdlt::testing

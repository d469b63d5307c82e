// Shared by the drawing layer's fuzz targets: a private texture folder made once and removed at
// exit, emptied after each input, and quiet trace output.
#pragma once

#include "TraceCapture.h"
#include "cStockTexture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace oglfuzz {

// The texture folder of the run: a new folder under the temporary folder, the table's folder
// from the first call on; removed when the process ends.
inline const std::filesystem::path &TextureFolderOnce()
{
  // Never destroyed: the removal at exit runs after the static destructors.
  static const std::filesystem::path &folder = *new std::filesystem::path([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdlt-fuzz-textures-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      std::abort();
    static char made[4096];
    std::snprintf(made, sizeof made, "%s", pattern.c_str());
    // Runs after the static destructors: touches nothing but its own copy of the name.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::filesystem::path(pattern);
  }());
  if (TextureFolder() != folder.string() + "/")
    SetTextureFolder(folder.string());
  return folder;
}

// Removes what an input wrote into the texture folder and clears the table.
inline void EmptyTextureFolder()
{
  ClearTextureTable();
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(TextureFolderOnce(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

// Inputs above this size are not tried: the loaders' cost grows with the input, and the checks
// that matter are in the headers and the first bytes.
inline constexpr size_t kMaxInput = 256 * 1024;

} // namespace oglfuzz

// libFuzzer entry: any bytes read as a document's texture block. Nothing may be written outside
// the texture folder, every file written must be a picture, and the reader must stay in step.
#include "OglFuzzSupport.h"

#include "PictureFile.h"
#include "cMemArc.h"
#include "cTextureBind.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > oglfuzz::kMaxInput)
    return -1;
  const std::filesystem::path &folder = oglfuzz::TextureFolderOnce();
  mdlt::testing::cTraceCapture quiet;
  {
    cMemArc arc(data, static_cast<uint32_t>(size));
    std::vector<std::string> problems;
    LoadTextureTable(arc, &problems);
    // Every name the table holds resolves inside the folder or not at all.
    for (const auto &[id, bind] : StockTexture().slots)
      if (bind)
        if (const std::optional<std::string> path = ResolveTextureFile(bind->fileName, false))
          if (path->compare(0, folder.string().size(), folder.string()) != 0)
            std::abort();
    // What was written is a picture.
    std::error_code ec;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
      if (!entry.is_regular_file())
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!IsPictureBytes(bytes.data(), bytes.size()))
        std::abort();
    }
  }
  oglfuzz::EmptyTextureFolder();
  return 0;
}

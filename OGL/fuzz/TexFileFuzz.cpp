// libFuzzer entry: any text as a ".TEX" texture description in the texture folder, read the ways
// the program reads one (material, image name, image path).
#include "OglFuzzSupport.h"

#include "TexFile.h"
#include "cColor3D.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return -1;
  const std::filesystem::path &folder = oglfuzz::TextureFolderOnce();
  mdlt::testing::cTraceCapture quiet;
  {
    std::ofstream(folder / "x.tex", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    cColor3D material;
    ReadTexFile(material, "x.tex", true);
    const std::optional<std::string> name = ResolveTextureFile("x.tex", true);
    const std::optional<std::string> path = ResolveTextureFile("x.tex", false);
    if (path && path->compare(0, folder.string().size(), folder.string()) != 0)
      std::abort(); // an image outside the folder
    if (name.has_value() != path.has_value())
      std::abort();
  }
  oglfuzz::EmptyTextureFolder();
  return 0;
}

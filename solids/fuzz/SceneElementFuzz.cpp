// libFuzzer entry over the ground, sky, light, multi-face, free and boolean mesh records
// (see SceneElementCheck.h).
#include "SceneElementCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Larger inputs only repeat what smaller ones reach, slower.
  if (size > 64 * 1024)
    return 0;
  solidstest::CheckSceneElements(data, size);
  return 0;
}

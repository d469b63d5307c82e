// libFuzzer entry over the paste reader (see PasteBlockCheck.h).
#include "PasteBlockCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Larger inputs only repeat what smaller ones reach, slower.
  if (size > 16 * 1024)
    return 0;
  pastecheck::CheckPasteBlock(data, size);
  return 0;
}

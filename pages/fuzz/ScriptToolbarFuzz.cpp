// libFuzzer entry over the script toolbar's template (see ScriptToolbarCheck.h).
#include "ScriptToolbarCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Larger inputs only repeat what smaller ones reach, slower.
  if (size > 16 * 1024)
    return 0;
  toolbarcheck::CheckToolbar(data, size);
  return 0;
}

// libFuzzer entry over the tools library's text handling (see ToolsFuzzBody.h).
#include "ToolsFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  toolsfuzz::FuzzTools(data, size);
  return 0;
}

// libFuzzer entry over the script dialogs' description builder (see DialogFuzzBody.h).
#include "DialogFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  (void)dlgfuzz::FuzzDialogDescription(data, size);
  return 0;
}

// libFuzzer entry: any bytes stored in an object library's data column (received database files,
// library updates) read as an object or as none, without a crash, a leak or a read past the end,
// and every object read stores again as a value that reads back.
#include "LibraryBlobFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  datafuzz::ReadLibraryBlob(data, size);
  return 0;
}

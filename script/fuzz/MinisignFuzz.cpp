// libFuzzer entry over minisign key and signature files (see InternetFuzzBody.h).
#include "InternetFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  inetfuzz::FuzzMinisign(data, size);
  return 0;
}

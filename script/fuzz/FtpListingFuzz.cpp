// libFuzzer entry over FTP name listings and their local match (see InternetFuzzBody.h).
#include "InternetFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  inetfuzz::FuzzFtpListing(data, size);
  return 0;
}

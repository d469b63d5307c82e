// libFuzzer entry over the cabinet body records (see CorpusCheck.h).
#include "CorpusCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  solidstest::CheckCorpusRecords(data, size);
  return 0;
}

// libFuzzer entry over the cabinet body's schema and defaults texts (see CorpusCheck.h).
#include "CorpusCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 4096)
    return 0;
  solidstest::CheckCorpusTexts(data, size);
  return 0;
}

// libFuzzer entry over the PLY result reader of the boolean mesh (see MeshImportCheck.h).
#include "MeshImportCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  solidstest::SilenceTrace();
  solidstest::CheckPlyRead(data, size);
  return 0;
}

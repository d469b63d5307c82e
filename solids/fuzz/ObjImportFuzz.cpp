// libFuzzer entry over the OBJ and MTL readers (see MeshImportCheck.h).
#include "MeshImportCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  solidstest::SilenceTrace();
  solidstest::CheckObjImport(data, size);
  return 0;
}

// libFuzzer entry over grid records (GRID3D): any bytes must neither crash nor read past the end,
// every grid read must draw inside its points and save and read back to the same record.
#include "AtomTypes.h"
#include "SurfaceRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 64 * 1024)
    return 0;
  elemtest::CheckKindRecord(ATOM_GRID3D, data, size);
  return 0;
}

// libFuzzer entry over the 3D element records: any bytes read as an element stream with the 3D
// kinds registered must neither crash nor read past the end, and every element read must save
// and read back to the same record.
#include "ElementStreamCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Larger inputs only repeat what smaller ones reach, slower.
  if (size > 64 * 1024)
    return 0;
  elemtest::CheckElementStream(data, size);
  return 0;
}

// libFuzzer entry over the solid kernel (see CsgKernelCheck.h).
#include "CsgKernelCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  solidstest::CheckCsgKernel(data, size);
  return 0;
}

// libFuzzer entry over the Bezier and spline element records: the first byte picks LBEZIER3D,
// SBEZIER3D, LSPLINE3D or SSPLINE3D, the rest is the record after its type id. Nothing may crash,
// read past the end or allocate for counts the record cannot hold, and every element read must
// save and read back to the same record.
#include "CurveRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 64 * 1024)
    return 0;
  elemtest::CheckCurveRecord(data, size);
  return 0;
}

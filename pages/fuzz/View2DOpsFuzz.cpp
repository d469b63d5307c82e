// libFuzzer entry over the 2D view's editing operations (see View2DOpsCheck.h).
#include "View2DOpsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  view2dcheck::CheckView2DOps(data, size);
  return 0;
}

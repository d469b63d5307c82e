// libFuzzer entry over the 3D view's edits of its selection (see View3DOpsCheck.h).
#include "View3DOpsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  view3dcheck::PrepareView3DOps();
  static cView3D keeper; // one view for the whole run (see CheckView3DOps)
  view3dcheck::CheckView3DOps(data, size);
  return 0;
}

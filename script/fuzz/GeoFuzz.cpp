// libFuzzer entry over the module geo's contour readers (see GeoFuzzBody.h).
#include "GeoFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  geofuzz::FuzzGeoContours(data, size);
  return 0;
}

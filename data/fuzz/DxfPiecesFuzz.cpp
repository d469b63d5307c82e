// libFuzzer entry: the DXF reader over any text, as one and in small pieces, which must agree.
#include "DxfPiecesFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  datafuzz::ReadDxfInPieces(data, size);
  return 0;
}

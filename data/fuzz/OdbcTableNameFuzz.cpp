// libFuzzer entry: the table-name reader of the ODBC record set and the outside-command check on
// any text (see OdbcTableNameFuzzHarness.h).
#include "OdbcTableNameFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  datafuzz::ReadTableName(data, size);
  return 0;
}

// The installed material host.
#include "MaterialHost.h"

namespace {
// Not owned: replacing a host hands the old one back without deleting it.
cMaterialHost *g_host = nullptr;
}

cMaterialHost *SetMaterialHost(cMaterialHost *host)
{
  cMaterialHost *old = g_host;
  g_host = host;
  return old;
}

cMaterialHost *MaterialHost() { return g_host; }

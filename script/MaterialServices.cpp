// The installed material and texture services of the Color binding.
#include "MaterialServices.h"

namespace {
cMaterialServices *gServices = nullptr;
}

cMaterialServices *SetMaterialServices(cMaterialServices *services)
{
  cMaterialServices *previous = gServices;
  gServices = services;
  return previous;
}

cMaterialServices *MaterialServices() { return gServices; }

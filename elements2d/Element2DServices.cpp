// The installed services of the 2D kinds.
#include "Element2DServices.h"

#include <utility>

int32_t DefaultLineMarkerFlags = 0;

namespace {
cElement2DServices *g_services = nullptr;
}

cElement2DServices *SetElement2DServices(cElement2DServices *services) { return std::exchange(g_services, services); }

cElement2DServices *Element2DServices() { return g_services; }

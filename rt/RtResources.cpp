#include "RtResources.h"

#include "ResourceCatalogue.h"

#include <string_view>

std::string_view RtResourceText(); // generated from resources/rt.res

void EnsureRtResources()
{
  static const bool added = mdlt::win::AddResourceText(RtResourceText(), "rt/resources/rt.res");
  (void)added;
}

/*
 * Feeds two generated resource texts to the catalogue on the first call; the function-local static
 * makes simultaneous callers wait for it and later ones do nothing.
 */
#include "RtResources.h"

#include "ResourceCatalogue.h"

#include <string_view>

std::string_view RtResourceText();        // generated from resources/rt.res
std::string_view RtToolbarResourceText(); // generated from resources/toolbar.res (tools/make_rt_toolbar_strip.sh)

void EnsureRtResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(RtResourceText(), "rt/resources/rt.res");
    mdlt::win::AddResourceText(RtToolbarResourceText(), "rt/resources/toolbar.res");
    return true;
  }();
  (void)added;
}

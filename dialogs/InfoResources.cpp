/*
 * Registers the information dialogs' resource text on the first call only.
 */
#include "InfoResources.h"

#include "ResourceCatalogue.h"

void EnsureInfoResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(InfoResourceText(), "dialogs/resources/info.res");
    return true;
  }();
  (void)added;
}

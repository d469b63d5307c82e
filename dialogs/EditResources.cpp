/*
 * Registers the embedded dialog text on first call; later calls do nothing.
 */
#include "EditResources.h"

#include "ResourceCatalogue.h"

void EnsureEditResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(EditResourceText(), "dialogs/resources/edit.res");
    return true;
  }();
  (void)added;
}

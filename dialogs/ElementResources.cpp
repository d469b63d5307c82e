/*
 * Registers the element dialogs' resource text once, from a local static's initialiser.
 */
#include "ElementResources.h"

#include "ResourceCatalogue.h"

void EnsureElementResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(ElementResourceText(), "dialogs/resources/element.res");
    return true;
  }();
  (void)added;
}

// Registration of the shell's resource text.
#include "ShellResources.h"

#include "ResourceCatalogue.h"

void EnsureShellResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(ShellResourceText(), "shell/resources/shell.res");
    return true;
  }();
  (void)added;
}

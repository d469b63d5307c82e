// Registration of the shell's resource texts.
#include "ShellResources.h"

#include "ResourceCatalogue.h"

// Registers both resource texts in the initialiser of a static, which the language runs once, even
// with several threads calling.
void EnsureShellResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(ShellResourceText(), "shell/resources/shell.res");
    mdlt::win::AddResourceText(MainWindowResourceText(), "shell/resources/mainwin.res");
    return true;
  }();
  (void)added;
}

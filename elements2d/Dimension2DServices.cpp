// The installed dimension dialogs and named-call runner.
#include "Dimension2DServices.h"

namespace {
cDimension2DDialogs *installedDialogs = nullptr;
} // namespace

bool Dimension2DFeetInches = false;

cDimension2DDialogs *SetDimension2DDialogs(cDimension2DDialogs *dialogs)
{
  cDimension2DDialogs *old = installedDialogs;
  installedDialogs = dialogs;
  return old;
}
cDimension2DDialogs *Dimension2DDialogs() { return installedDialogs; }


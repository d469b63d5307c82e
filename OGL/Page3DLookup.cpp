// The installed lookup of 3D pages by name.
#include "Page3DLookup.h"

namespace {
cPage3DLookup *installed = nullptr;
}

cPage3DLookup *SetPage3DLookup(cPage3DLookup *lookup)
{
  cPage3DLookup *old = installed;
  installed = lookup;
  return old;
}

cPage3DLookup *Page3DLookup() { return installed; }

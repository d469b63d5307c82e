// The installed pick host of the element core.
#include "PickHost.h"

#include <utility>

namespace {
cPickHost *installedPickHost = nullptr;
}

cPickHost *SetPickHost(cPickHost *host) { return std::exchange(installedPickHost, host); }

cPickHost *PickHost() { return installedPickHost; }

void SetPickElement(cAtom *element)
{
  if (installedPickHost)
    installedPickHost->SetPickElement(element);
}

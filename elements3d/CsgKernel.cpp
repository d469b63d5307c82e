// The installed solid kernel.
#include "CsgKernel.h"

namespace {
cCsgKernel *g_kernel = nullptr;
}

cCsgKernel *SetCsgKernel(cCsgKernel *kernel)
{
  cCsgKernel *old = g_kernel;
  g_kernel = kernel;
  return old;
}

cCsgKernel *CsgKernel()
{
  return g_kernel;
}

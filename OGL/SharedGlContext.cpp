// The shared hidden OpenGL context slot.
#include "SharedGlContext.h"

#include <utility>

namespace {
mdlt::cGlRenderContext *g_shared = nullptr;
}

mdlt::cGlRenderContext *SharedGlContext()
{
  return g_shared;
}

mdlt::cGlRenderContext *SetSharedGlContext(mdlt::cGlRenderContext *context)
{
  return std::exchange(g_shared, context);
}

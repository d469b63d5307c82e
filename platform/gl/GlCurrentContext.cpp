// The current context through EGL.
#include "GlCurrentContext.h"

#include <EGL/egl.h>

namespace mdlt {

void *CurrentGlContext() { return eglGetCurrentContext(); }

} // namespace mdlt

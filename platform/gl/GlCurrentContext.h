// Which OpenGL context is current on this thread, as an opaque handle.
#pragma once

namespace mdlt {

// The context current on this thread as the installed back end knows it (EGL's, or the window
// layer's once it is installed), or null when none is current.
void *CurrentGlContext();

} // namespace mdlt

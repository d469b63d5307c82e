// Which OpenGL context is current on this thread, as an opaque handle.
#pragma once

namespace mdlt {

// The current EGL context, or null when none is current (or the context is not an EGL one).
void *CurrentGlContext();

} // namespace mdlt

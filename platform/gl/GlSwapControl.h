// Swap control: whether buffer swaps of the current context's window wait for the display's
// refresh. It acts on whatever context is current, EGL or (under X11) GLX, since window contexts
// come from the window layer.
#pragma once

namespace mdlt {

// Sets the swap interval (0: swaps do not wait) of the current context's draw surface when the
// platform offers swap control for it. False when nothing is current, the surface is no window
// surface or no swap-control extension exists; nothing changes then.
bool SetCurrentSwapInterval(int interval);

} // namespace mdlt

// An off-screen drawing target with its own OpenGL context: a framebuffer object of a given size
// (24 depth bits, 8 stencil bits, single sample) whose context shares its objects (display lists,
// textures) with every other context of the process, the shared hidden one included.
#pragma once

#include "GlBackend.h"

#include <memory>

class cPBuffer {
public:
  cPBuffer() = default;
  virtual ~cPBuffer(); // releases the context, and makes nothing current when it was current
  cPBuffer(const cPBuffer &) = delete;
  cPBuffer &operator=(const cPBuffer &) = delete;

  // Stores the size and creates the buffer; the context, or null when none can be made (traced
  // only). The first MakeCurrent afterwards sets the viewport to the whole buffer.
  mdlt::cGlRenderContext *Open(int width, int height);
  // Replaces the buffer by one of that size; null (and closed) when it cannot be made.
  mdlt::cGlRenderContext *Create(int width, int height);
  // Makes the buffer's context current; false when closed or when that fails. A pending viewport
  // is set to (0, 0, width, height) and cleared.
  bool MakeCurrent();

  bool IsOpen() const { return context != nullptr; }
  int Width() const { return width; }
  int Height() const { return height; }
  mdlt::cGlRenderContext *Context() const { return context.get(); }

private:
  std::unique_ptr<mdlt::cGlRenderContext> context;
  int width = 0, height = 0;
  bool viewportPending = false;
};

// Headless OpenGL: a compatibility-profile context from EGL with no window (surfaceless Mesa),
// drawing into a framebuffer object. Used by batch rendering and by every GL test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mdlt {

struct HeadlessGlOptions {
  int width = 256;
  int height = 256;
  int samples = 0; // multisample count of the framebuffer; 0 = none, falls back to 0 when refused
  bool stencil = true; // 8 stencil bits beside the 24 depth bits; none when false
  int auxBuffers = 0;  // extra colour buffers, attachments 1, 2, ... of the framebuffer object (at most 4)
};

// One EGL display per process, one context per object. The context shares its objects
// with every other headless context of the process.
class cHeadlessGl {
public:
  ~cHeadlessGl();
  cHeadlessGl(const cHeadlessGl &) = delete;
  cHeadlessGl &operator=(const cHeadlessGl &) = delete;

  // Answers null and fills `error` when no context can be made (no EGL, no Mesa driver).
  static std::unique_ptr<cHeadlessGl> Create(const HeadlessGlOptions &options, std::string *error);

  bool MakeCurrent();
  void DoneCurrent();
  // Destruction leaves the caller's current context current (nothing, when this one was current).

  int Width() const { return width; }
  int Height() const { return height; }
  int Samples() const { return samples; } // what the framebuffer really has
  int AuxBuffers() const { return auxBuffers; }
  bool HasStencil() const { return stencil; }
  void *Context() const { return context; } // the EGL context

  // Gives the framebuffer a new size (same samples, attachments and formats; its pixels undefined),
  // keeping the context and its state; the context is made current. False (the context then
  // unfit to draw until sized again) when the driver refuses the size.
  bool Resize(int newWidth, int newHeight);

  // Reads the framebuffer back as RGBA8, bottom row first (OpenGL order), resolving
  // multisampling first. The context must be current.
  std::vector<uint8_t> ReadPixelsRGBA();

  // "vendor / renderer / version" of the current context.
  static std::string Describe();

  // Makes contexts ahead on a thread of its own, as many as `count` less those already waiting (the
  // display opened there too when it is not yet), so that Create then only sets up the
  // framebuffer. A context made ahead is the same as one Create makes. Answers at once; nothing
  // when no thread can be had.
  static void MakeContextsAhead(int count);
  // The same, and then one context with its framebuffer for `framebuffer`'s options (the driver
  // sets up a framebuffer's storage as it is made), which the next Create of the same options
  // takes as it stands; a Create of those options while it is being made waits for it. One is
  // kept at most: the next request for other options lets it go.
  static void MakeContextsAhead(int count, const HeadlessGlOptions &framebuffer);
  // Whether a context with its framebuffer for `options` waits for Create.
  static bool FramebufferWaiting(const HeadlessGlOptions &options);
  // Returns once the thread MakeContextsAhead started has ended (at once when none runs).
  static void WaitForContextsAhead();
  // How many contexts made ahead wait for Create.
  static int ContextsWaiting();

private:
  cHeadlessGl() = default;
  // `gl` a new object over `context` (EGLContext) with the framebuffer for `options`, left
  // current; false when that failed (`gl` then holds what was made, to be destroyed by the caller
  // outside the lock).
  static bool Make(std::unique_ptr<cHeadlessGl> &gl, void *context, const HeadlessGlOptions &options,
                   std::string *error);
  static void StartAhead(int count, const HeadlessGlOptions *framebuffer);
  bool MakeFramebuffer(std::string *error);

  void *context = nullptr; // EGLContext
  int width = 0, height = 0, samples = 0, auxBuffers = 0;
  bool stencil = true;
  unsigned fbo = 0, colorRb = 0, depthRb = 0;          // drawn into
  unsigned auxRb[4] = {0, 0, 0, 0};                    // colour attachments 1 to 4
  unsigned resolveFbo = 0, resolveRb = 0;              // single-sampled copy for reading
};

} // namespace mdlt

// OpenGL contexts of the drawing layer: the scoped guard that restores the caller's context and
// drawing mode, context creation with the multisample probe, extension checks and the error box.
#pragma once

#include "GlBackend.h"
#include "cGlTrapCall.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Bits of the technical switches word ("TECHNO_MASK") read here.
inline constexpr uint32_t kTechnoForceGenericAcc = 0x2;     // "FORCE_GENERIC_ACC": a generic format (accumulation by the processor)
inline constexpr uint32_t kTechnoDisableCheckError = 0x80;  // "DISABLE_CHECK_ERROR": drain GL errors silently

// Scoped guard for code that makes another context current for a while (off-screen pictures,
// multi-pass renders, font lists). Construction saves what is current and, when something is, the
// whole drawing-mode state (mode, flags, callback, pass state, grey level, fixed alpha: see
// cDrawModeState) and every OpenGL attribute group of that context; destruction makes the saved
// context current again, restores the drawing-mode state (selecting the mode again, with its
// flags and callback, only when the scope selected another one) and pops the attributes. Built
// while no context is current it saves and restores nothing.
class cGlContext {
public:
  cGlContext();
  virtual ~cGlContext();
  cGlContext(const cGlContext &) = delete;
  cGlContext &operator=(const cGlContext &) = delete;

  bool Saved() const { return saved.Present(); }

private:
  mdlt::GlBinding saved;  // context, display and surfaces current at construction
  cDrawModeState savedMode; // meaningful only when something was current
};

// ---- context creation --------------------------------------------------------------------------

// The context of a page or view: drawn into `window`'s surface, or, without a window, into a
// framebuffer object of width x height (a window-less page, the shared hidden context). Runs the
// multisample probe unless "NO ANTIALIASING" is set; when the context cannot be made with the
// probe's samples it is made without multisampling. Null when no context can be made (the caller
// then draws nothing); `error` tells why.
std::unique_ptr<mdlt::cGlRenderContext> CreateWindowGlContext(mdlt::cGlWindowSurface *window, int width, int height,
                                                              std::string *error = nullptr);
// `count` contexts about to be asked for, then the context of a window of width x height (as
// CreateWindowGlContext would ask for it): the back end may make them ahead, that one with its
// framebuffer, and answer at once.
void MakeWindowGlContextAhead(int count, int width, int height);
// An off-screen context for pictures drawn into memory (thumbnails, printing, bitmap renders):
// single sample, depth and stencil, sharing its objects with every other context.
// Window and bitmap contexts ask for an accumulation buffer (64 bits) and one auxiliary buffer:
// the accumulation buffer is emulated (mdlt::GlAccum in GlAccumBuffer.h, made on first use), the
// auxiliary buffer is named by mdlt::GlAuxBuffer(0).
std::unique_ptr<mdlt::cGlRenderContext> CreateBitmapGlContext(int width, int height, std::string *error = nullptr);

// Whether a multisample count can be had, with (stencil) or without a stencil buffer; asked in
// the probe's context.
using SampleCountTest = std::function<bool(int samples, bool stencil)>;
// The best multisample count of the platform (16, 8, 4, 2, then 1 tried in turn), or 0 when none:
// found in a probe context that exists only during the call (the caller's context stays current).
// The winner names the mode ("%dx MSAA"); no winner clears the name. `offered` replaces the
// driver's answer (tests).
void ChooseMultisampleFormat(int32_t &format, bool stencil, const SampleCountTest &offered = {});
// The driver's answer: the count is listed for the colour and depth formats of the framebuffer.
// Needs a current context.
bool SampleCountOffered(int samples, bool stencil);
// Name of the multisample mode last chosen ("4x MSAA"), empty when none.
const std::string &MultisampleModeName();
// Number of probe contexts made so far in this process.
int MultisampleProbeCount();

// ---- capabilities and errors -------------------------------------------------------------------

// True when `name` is one of the names of the current context's OpenGL extension list or of the
// platform's (EGL's) extension list. Whole names only: a name never matches part of a longer one.
bool IsGlExtensionSupported(const char *name);

// Reads the pending OpenGL errors and shows them in one box "GL Error" (one line "\n * <text>"
// each). Collecting stops once the text passes 255 characters ("\n--TOO LONG--" is added; the
// rest stay queued); with "DISABLE_CHECK_ERROR" they are only drained. At most kMaxGlErrorReads
// are read per call, and nothing without a current context: some drivers report an error for
// ever when none is current.
void ReportGlErrors();
inline constexpr int kMaxGlErrorReads = 64;
// The same over an error source (glGetError by default); answers the box text, empty when no box.
std::string ReportGlErrorsFrom(const std::function<unsigned()> &readError);

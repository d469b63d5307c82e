// Context guard, context creation with the multisample probe, extension checks and the GL error box.
#include "cGlContext.h"

#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "UserMessages.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Each ChooseMultisampleFormat() run either sets or clears this, so it tells the outcome of the
// last probe, whichever context is current now.
std::string modeName;
int probeCount = 0;

constexpr GLbitfield kAllAttributeGroups = 0xFFFFF;
// What window and bitmap contexts ask for besides colour, depth and stencil.
constexpr int kRequestAccumBits = 64;
constexpr int kRequestAuxBuffers = 1;

// Finds the name as plain text, then accepts the hit only when a space or an end of the list
// stands on both sides. Looking for "GL_EXT_fog" in "GL_EXT_fog_coord GL_EXT_fog", the first hit
// is refused because '_' follows it, and the second is taken.
bool HasToken(std::string_view list, std::string_view name)
{
  // An empty name would be found at every position without moving `at` forward, so the loop below
  // might not end.
  if (name.empty())
    return false;
  size_t at = 0;
  while ((at = list.find(name, at)) != std::string_view::npos) {
    const bool startOk = at == 0 || list[at - 1] == ' ';
    const size_t end = at + name.size();
    const bool endOk = end == list.size() || list[end] == ' ';
    if (startOk && endOk)
      return true;
    at = end;
  }
  return false;
}

// The sample counts the driver lists for a renderbuffer format, or empty when it cannot tell.
std::vector<GLint> ListedSampleCounts(GLenum internalFormat)
{
  std::vector<GLint> counts;
  // glGetInternalformativ may be called only from OpenGL 4.2 on or with the extension. The empty
  // answer sends Listed() to the GL_MAX_SAMPLES limit instead.
  if (!(epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_internalformat_query")))
    return counts;
  GLint n = 0;
  glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &n);
  // n stays 0 when the query fails. The upper bound keeps an absurd count from sizing the vector.
  if (n <= 0 || n > 64)
    return counts;
  counts.resize(size_t(n));
  glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, n, counts.data());
  return counts;
}

bool Listed(GLenum internalFormat, int samples)
{
  const std::vector<GLint> counts = ListedSampleCounts(internalFormat);
  if (counts.empty()) {
    // Starts at 0 so that a failed query refuses every count from 1 up.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    return samples <= maxSamples;
  }
  // A request for 1 sample is rounded up by the driver to its smallest listed count.
  return samples == 1 || std::find(counts.begin(), counts.end(), samples) != counts.end();
}

} // namespace

// ---- guard ---------------------------------------------------------------------------------------

cGlContext::cGlContext() : saved(mdlt::GlBackend().Current())
{
  if (!saved.Present())
    return;
  savedMode = SaveDrawModeState();
  // The push goes on the attribute stack of the context current here, so the matching pop is valid
  // only once that same context is current again.
  glPushAttrib(kAllAttributeGroups);
}

cGlContext::~cGlContext()
{
  if (!saved.Present())
    return;
  // Without the saved context, restoring the mode and popping attributes would act on whatever
  // context happens to be current, so both are given up.
  if (!mdlt::GlBackend().Restore(saved)) {
    TracePrintf("cGlContext: the saved context could not be made current again\n");
    return;
  }
  RestoreDrawModeState(savedMode);
  glPopAttrib(); // last: what selecting the mode again set in this context is undone
}

// ---- creation ------------------------------------------------------------------------------------

bool SampleCountOffered(int samples, bool stencil)
{
  if (samples < 1)
    return false;
  // The colour and depth attachments of one framebuffer need the same sample count, so it has to
  // be offered for both formats.
  return Listed(GL_RGBA8, samples) && Listed(stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24, samples);
}

void ChooseMultisampleFormat(int32_t &format, bool stencil, const SampleCountTest &offered)
{
  // Set first, so that the early return below already reports "no multisampling".
  format = 0;
  // Declared before the probe and therefore destroyed after it: the probe context is gone when the
  // caller's context is made current again.
  cGlContext keep; // the probe must leave the caller's context current
  mdlt::GlContextRequest request;
  request.stencil = stencil;
  // Counts attempts: a probe whose creation fails just below is included.
  ++probeCount;
  std::unique_ptr<mdlt::cGlRenderContext> probe = mdlt::GlBackend().CreateContext(request, nullptr);
  if (!probe || !probe->MakeCurrent()) {
    modeName.clear();
    return;
  }
  // Halving runs from the highest count down, so the first one offered is the best. After 1 the
  // integer division gives 0 and ends the loop.
  for (int samples = 16; samples >= 1; samples /= 2) {
    const bool ok = offered ? offered(samples, stencil) : SampleCountOffered(samples, stencil);
    if (ok) {
      format = samples;
      char name[32];
      std::snprintf(name, sizeof name, "%dx MSAA", samples);
      modeName = name;
      break;
    }
  }
  if (format == 0)
    modeName.clear();
  probe->DoneCurrent();
}

const std::string &MultisampleModeName() { return modeName; }

int MultisampleProbeCount() { return probeCount; }

namespace {

// Used both for real creation and for making contexts ahead, so the two ask for the same thing.
// Each call runs a probe of its own unless antialiasing is switched off.
mdlt::GlContextRequest WindowContextRequest(mdlt::cGlWindowSurface *window, int width, int height)
{
  const uint32_t techno = ProgramSettings().technoMask;
  mdlt::GlContextRequest request;
  request.window = window;
  // A window's own size wins; the width and height arguments count only without a window.
  request.width = window ? window->Width() : width;
  request.height = window ? window->Height() : height;
  request.stencil = true;
  request.generic = (techno & kTechnoForceGenericAcc) != 0;
  request.accumBits = kRequestAccumBits;
  request.auxBuffers = kRequestAuxBuffers;
  int32_t samples = 0;
  if (!(techno & kTechnoNoAntialiasing))
    ChooseMultisampleFormat(samples, true);
  request.samples = samples;
  return request;
}

} // namespace

void MakeWindowGlContextAhead(int count, int width, int height)
{
  mdlt::GlBackend().MakeContextsAheadFor(count, WindowContextRequest(nullptr, width, height));
}

std::unique_ptr<mdlt::cGlRenderContext> CreateWindowGlContext(mdlt::cGlWindowSurface *window, int width, int height,
                                                              std::string *error)
{
  mdlt::GlContextRequest request = WindowContextRequest(window, width, height);
  const int32_t samples = request.samples;
  std::unique_ptr<mdlt::cGlRenderContext> context = mdlt::GlBackend().CreateContext(request, error);
  // A second try makes sense only if samples were asked for; with 0 the request would be
  // identical.
  if (!context && samples > 0) {
    // The multisample format was refused after all: fall back to a single sample.
    request.samples = 0;
    context = mdlt::GlBackend().CreateContext(request, error);
  }
  return context;
}

std::unique_ptr<mdlt::cGlRenderContext> CreateBitmapGlContext(int width, int height, std::string *error)
{
  // No multisample probe runs for bitmaps: request.samples keeps its default.
  mdlt::GlContextRequest request;
  request.width = width;
  request.height = height;
  request.stencil = true;
  request.generic = (ProgramSettings().technoMask & kTechnoForceGenericAcc) != 0;
  request.accumBits = kRequestAccumBits;
  request.auxBuffers = kRequestAuxBuffers;
  return mdlt::GlBackend().CreateContext(request, error);
}

// ---- capabilities and errors ---------------------------------------------------------------------

bool IsGlExtensionSupported(const char *name)
{
  if (!name || !*name)
    return false;
  // glGetString needs a current context and can still answer null. The platform's list is searched
  // in either case, even with no context at all.
  if (mdlt::GlContextIsCurrent()) {
    if (const auto *gl = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)); gl && HasToken(gl, name))
      return true;
  }
  return HasToken(mdlt::GlBackend().PlatformExtensions(), name);
}

std::string ReportGlErrorsFrom(const std::function<unsigned()> &readError)
{
  constexpr size_t kCollectLimit = 255;
  const bool silent = (ProgramSettings().technoMask & kTechnoDisableCheckError) != 0;
  std::string text;
  bool any = false;
  for (int reads = 0; reads < kMaxGlErrorReads; ++reads) {
    const unsigned code = readError();
    if (code == GL_NO_ERROR)
      break;
    // Silent reads still count towards kMaxGlErrorReads, so a source that never stops reporting
    // cannot hang the loop.
    if (silent)
      continue;
    any = true;
    const auto *description = reinterpret_cast<const char *>(gluErrorString(code));
    char unknown[32];
    // GLU has no text for codes it does not know; code 0x1234 is then shown as "error 0x1234".
    if (!description) {
      std::snprintf(unknown, sizeof unknown, "error 0x%04X", code);
      description = unknown;
    }
    text += "\n * ";
    text += description;
    // Tested after the append, so the last description is whole. "invalid operation" adds 21
    // characters with its prefix: twelve of them make 252 and go on, the thirteenth makes 273 and
    // stops the reading.
    if (text.size() > kCollectLimit) {
      text += "\n--TOO LONG--"; // the errors not read yet stay queued for the next call
      break;
    }
  }
  if (!any)
    return {};
  ShowErrorBox(text, "GL Error");
  return text;
}

void ReportGlErrors()
{
  if (!mdlt::GlContextIsCurrent())
    return;
  ReportGlErrorsFrom([] { return unsigned(glGetError()); });
}

// The OpenGL driver report and its line sink.
#include "GlReport.h"

#include "GlBackend.h"
#include "Paths.h"
#include "cGlContext.h"

#include <epoxy/gl.h>

#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Not owned: nothing here deletes it, so whoever installs a listener has to replace it before
// destroying it.
cOglInfoListener *listener = nullptr;
// Stays open from the first text written until CloseOglInfoFile; infoPath is set and cleared along
// with it.
std::FILE *infoFile = nullptr;
std::filesystem::path infoPath;
std::filesystem::path preferredFolder, fallbackFolder; // empty: the program and user data folders

constexpr const char *kInfoFileName = "OPENGL.TXT";

std::FILE *OpenInfoFile()
{
  // An open file wins over the folder settings, so folders changed in the meantime count only
  // after CloseOglInfoFile.
  if (infoFile)
    return infoFile;
  // Beside the user's other outputs (the rendered pictures): the program folder is never written.
  std::filesystem::path first = preferredFolder;
  // Only the default folder is created on demand. A folder set by SetOglInfoFolders has to exist,
  // or fopen fails and the next candidate is tried.
  if (first.empty()) {
    first = mdlt::UserDataDir();
    mdlt::CreatePrivateDirs(first);
  }
  std::vector<std::filesystem::path> folders{first};
  if (!fallbackFolder.empty())
    folders.push_back(fallbackFolder);
  for (const std::filesystem::path &folder : folders) {
    const std::filesystem::path path = folder / kInfoFileName;
    if (std::FILE *f = std::fopen(path.c_str(), "w")) {
      std::fputs("Modelith OpenGL driver informations\n", f);
      std::fputs("===================================\n", f);
      // Stored only after a successful open, so after a failure the next text tries the folders
      // again.
      infoFile = f;
      infoPath = path;
      return f;
    }
  }
  return nullptr;
}

int GlInt(GLenum name)
{
  // A name the context does not know leaves v untouched, so the report shows 0 rather than a
  // random number.
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// One line per blank-separated name, each cut to 79 characters.
void ReportNames(const char *list)
{
  // Names are reported one at a time because OglInfoPrintf would cut a whole extension string
  // after 127 characters. A null list counts as empty, and runs of blanks yield no empty names.
  std::istringstream names(list ? list : "");
  std::string name;
  while (names >> name)
    OglInfoPrintf(1, "%.79s", name.c_str());
}

} // namespace

cOglInfoListener *SetOglInfoListener(cOglInfoListener *l)
{
  // The answer lets a caller put the earlier listener back when it is done.
  cOglInfoListener *previous = listener;
  listener = l;
  return previous;
}

int OglInfoPrintf(int level, const char *format, ...)
{
  char text[128];
  va_list args;
  va_start(args, format);
  // Longer texts are cut to the buffer and stay terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // With a listener installed the file is not even created.
  if (listener) {
    if (level == 0)
      listener->Heading(text);
    else
      listener->Line(text);
    return 1;
  }
  std::FILE *f = OpenInfoFile();
  if (!f)
    return 0;
  // The count includes indentation and line end: "abc" at level 1 gives 4 + 3 + 1 = 8. A failed
  // write is negative and becomes 0 below.
  const int n = std::fprintf(f, level == 0 ? "%s\n" : "    %s\n", text);
  return n < 0 ? 0 : n;
}

std::filesystem::path OglInfoFolder() { return preferredFolder.empty() ? mdlt::UserDataDir() : preferredFolder; }

void SetOglInfoFolders(const std::filesystem::path &preferred, const std::filesystem::path &fallback)
{
  preferredFolder = preferred;
  fallbackFolder = fallback;
}

std::filesystem::path CloseOglInfoFile()
{
  if (infoFile) {
    // Closing flushes the buffered text, so the report is complete on disk before its path is
    // handed out.
    std::fclose(infoFile);
    infoFile = nullptr;
  }
  // Takes the path and clears it in one step; a second call with no text in between answers an
  // empty path.
  return std::exchange(infoPath, {});
}

void ReportPixelFormat()
{
  mdlt::GlPixelFormat f;
  // Without a format the block shrinks to two headings with zeros, and f is not read.
  if (!mdlt::GlBackend().CurrentPixelFormat(f)) {
    OglInfoPrintf(0, "Could not get pixel format for Dc 0x%08lX", 0ul);
    OglInfoPrintf(0, "Pixel format = %d", 0);
    return;
  }
  OglInfoPrintf(0, "Pixel format = %d", f.id);
  // The descriptor flags this framebuffer would carry as a window-system pixel format.
  unsigned flags = 0x20; // support OpenGL
  if (f.doubleBuffer)
    flags |= 0x1;
  if (f.window)
    flags |= 0x4;
  if (f.offscreen)
    flags |= 0x8; // draws into memory (a framebuffer object)
  if (f.generic)
    flags |= 0x40;
  OglInfoPrintf(1, "dwFlags - 0x%x:", flags);
  // The table's order is the order of printing. It names more bits than the code above can set,
  // which are 0x1, 0x4, 0x8, 0x20 and 0x40.
  static const struct {
    unsigned bit;
    const char *name;
  } kFlagNames[] = {{0x1, "PFD_DOUBLEBUFFER "},       {0x400, "PFD_SWAP_COPY "},
                    {0x200, "PFD_SWAP_EXCHANGE "},    {0x800, "PFD_SWAP_LAYER_BUFFERS "},
                    {0x2, "PFD_STEREO "},             {0x4, "PFD_DRAW_TO_WINDOW "},
                    {0x8, "PFD_DRAW_TO_BITMAP "},     {0x10, "PFD_SUPPORT_GDI "},
                    {0x20, "PFD_SUPPORT_OPENGL "},    {0x40, "PFD_GENERIC_FORMAT "},
                    {0x80, "PFD_NEED_PALETTE "},      {0x100, "PFD_NEED_SYSTEM_PALETTE "},
                    {0x8000, "PFD_SUPPORT_COMPOSITION "}};
  for (const auto &flag : kFlagNames)
    if (flags & flag.bit)
      OglInfoPrintf(1, "%s", flag.name);
  OglInfoPrintf(1, "iPixelType - %d:", 0);
  OglInfoPrintf(1, "PGD_TYPE_RGBA");
  OglInfoPrintf(1, "cColorBits - %d", f.colorBits);
  OglInfoPrintf(1, "cRedBits - %d", f.redBits);
  // The shifts are derived, not queried, for a layout with blue lowest, then green, then red. With
  // 8 bits each, blue starts at 0, green at 8 and red at 16.
  OglInfoPrintf(1, "cRedShift - %d", f.greenBits + f.blueBits);
  OglInfoPrintf(1, "cGreenBits - %d", f.greenBits);
  OglInfoPrintf(1, "cGreenShift - %d", f.blueBits);
  OglInfoPrintf(1, "cBlueBits - %d", f.blueBits);
  OglInfoPrintf(1, "cBlueShift - %d", 0);
  OglInfoPrintf(1, "cAlphaBits - %d", f.alphaBits);
  // Alpha sits above the colour bits, so 24 of them print 0x18; without alpha the shift is 0.
  OglInfoPrintf(1, "cAlphaShift - 0x%x", f.alphaBits ? unsigned(f.colorBits) : 0u);
  OglInfoPrintf(1, "cAccumBits - %d", f.accumBits);
  // Only the total is known here, so it is split evenly over four channels: 64 bits give 16 each.
  OglInfoPrintf(1, "cAccumRedBits - %d", f.accumBits / 4);
  OglInfoPrintf(1, "cAccumGreenBits - %d", f.accumBits / 4);
  OglInfoPrintf(1, "cAccumBlueBits - %d", f.accumBits / 4);
  OglInfoPrintf(1, "cAccumAlphaBits - %d", f.accumBits / 4);
  OglInfoPrintf(1, "cDepthBits - %d", f.depthBits);
  OglInfoPrintf(1, "cStencilBits - %d", f.stencilBits);
  OglInfoPrintf(1, "cAuxBuffers - %d", f.auxBuffers);
  // Constant zeros that keep the descriptor's full list of fields in the report.
  OglInfoPrintf(1, "iLayerType - %d", 0);
  OglInfoPrintf(1, "bReserved - %d", 0);
  OglInfoPrintf(1, "dwLayerMask - 0x%x", 0u);
  OglInfoPrintf(1, "dwVisibleMask - 0x%x", 0u);
  OglInfoPrintf(1, "dwDamageMask - 0x%x", 0u);
}

void ReportOpenGlInfo(const char *contextName)
{
  mdlt::cGlBackend &backend = mdlt::GlBackend();
  // The queries below need a current context, so without one the report is this single heading.
  if (!backend.Current().Present()) {
    OglInfoPrintf(0, "NO OPENGL CONTEXT\n");
    return;
  }
  // glGetString answers null on an error, and a null must not reach "%s"; an empty string takes
  // its place.
  auto str = [](GLenum name) {
    const auto *s = reinterpret_cast<const char *>(glGetString(name));
    return s ? s : "";
  };
  OglInfoPrintf(0, "OpenGL version (in Modelith V%u.%u, context %s)", 90u, 1u, contextName ? contextName : "");
  OglInfoPrintf(1, "GL_VENDOR     : %s", str(GL_VENDOR));
  OglInfoPrintf(1, "GL_RENDERER   : %s", str(GL_RENDERER));
  OglInfoPrintf(1, "GL_VERSION    : %s", str(GL_VERSION));

  OglInfoPrintf(0, "Extensions String");
  ReportNames(str(GL_EXTENSIONS));
  // The platform's own extension list stands where the window system's list stood.
  const std::string platform = backend.PlatformExtensions();
  if (!platform.empty()) {
    OglInfoPrintf(0, "Extensions String ARB");
    ReportNames(platform.c_str());
  }

  OglInfoPrintf(0, "OpenGL queries");
  GLint dims[2] = {0, 0}, viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLboolean doubleBuffer = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
  OglInfoPrintf(1, "MAX_CLIP_PLANES   = %d", GlInt(GL_MAX_CLIP_PLANES));
  OglInfoPrintf(1, "MAX_LIGHTS        = %d", GlInt(GL_MAX_LIGHTS));
  OglInfoPrintf(1, "MAX_TEXTURE_SIZE  = %d", GlInt(GL_MAX_TEXTURE_SIZE));
  OglInfoPrintf(1, "MAX_VIEWPORT_DIMS = %d, %d", dims[0], dims[1]);
  OglInfoPrintf(1, "STENCIL_BITS      = %d", GlInt(GL_STENCIL_BITS));
  OglInfoPrintf(1, "DEPTH_BITS        = %d", GlInt(GL_DEPTH_BITS));
  OglInfoPrintf(1, "ACCUM_RED_BITS    = %d", GlInt(GL_ACCUM_RED_BITS));
  OglInfoPrintf(1, "ACCUM_ALPHA_BITS  = %d", GlInt(GL_ACCUM_ALPHA_BITS));
  OglInfoPrintf(1, "RED_BITS          = %d", GlInt(GL_RED_BITS));
  OglInfoPrintf(1, "ALPHA_BITS        = %d", GlInt(GL_ALPHA_BITS));
  OglInfoPrintf(1, "DOUBLEBUFFER      = %d", int(doubleBuffer));
  OglInfoPrintf(1, "VIEWPORT  = %d, %d  -  %d, %d", viewport[0], viewport[1], viewport[2], viewport[3]);
  OglInfoPrintf(1, "AUX_BUFFERS       = %d", GlInt(GL_AUX_BUFFERS));
  // epoxy_gl_version gives ten times the major version plus the minor, so 20 means OpenGL 2.0.
  // Older contexts need the extension for the query to be valid.
  if (epoxy_gl_version() >= 20 || IsGlExtensionSupported("GL_ARB_texture_compression")) {
    GLint compressed = 0;
    // Asks about level 0 of whatever texture is bound to GL_TEXTURE_2D at the moment, so the
    // printed value depends on the caller's binding.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    OglInfoPrintf(1, "TEXTURE_COMPRESSED= %d - can do.", compressed);
  } else {
    OglInfoPrintf(1, "canno do texture compression");
  }

  OglInfoPrintf(0, "GLSL queries GL_MAX_*_ARB");
  // The limits below were introduced by these extensions, so all four have to be present before
  // their names are queried.
  if (IsGlExtensionSupported("GL_ARB_multitexture") && IsGlExtensionSupported("GL_ARB_shader_objects") &&
      IsGlExtensionSupported("GL_ARB_vertex_shader") && IsGlExtensionSupported("GL_ARB_fragment_shader")) {
    OglInfoPrintf(1, "VERTEX_ATTRIBS : %d", GlInt(GL_MAX_VERTEX_ATTRIBS));
    OglInfoPrintf(1, "VERTEX_UNIFORM_COMPONENTS : %d", GlInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS));
    OglInfoPrintf(1, "VARYING_FLOATS : %d", GlInt(GL_MAX_VARYING_FLOATS));
    OglInfoPrintf(1, "VERTEX_TEXTURE_IMAGE_UNITS : %d", GlInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS));
    OglInfoPrintf(1, "COMBINED_TEXTURE_IMAGE_UNITS : %d", GlInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    OglInfoPrintf(1, "TEXTURE_IMAGE_UNITS : %d", GlInt(GL_MAX_TEXTURE_IMAGE_UNITS));
    OglInfoPrintf(1, "TEXTURE_UNITS : %d", GlInt(GL_MAX_TEXTURE_UNITS));
    OglInfoPrintf(1, "TEXTURE_COORDS : %d", GlInt(GL_MAX_TEXTURE_COORDS));
    OglInfoPrintf(1, "FRAGMENT_UNIFORM_COMPONENTS : %d", GlInt(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS));
  } else {
    OglInfoPrintf(1, "Not supported");
  }

  ReportPixelFormat();

  OglInfoPrintf(0, "PixelsFormats");
  OglInfoPrintf(1, "#  Depth  Color  Stencil  Accum  Alfa  Accel");
  // The values follow the column order of the heading above. The last one is "n" for a generic
  // format and "y" otherwise, as in "01  24  32  8  0  8  y".
  for (const mdlt::GlPixelFormat &f : backend.PixelFormats())
    OglInfoPrintf(1, "%02d  %d  %d  %d  %d  %d  %s", f.id, f.depthBits, f.colorBits, f.stencilBits, f.accumBits,
                  f.alphaBits, f.generic ? "n" : "y");
}

// The artistic picture: normal passes through one GLSL program, depth edges marked on the processor.
#include "ArtRender.h"

#include "GlAccumBuffer.h"
#include "ProgramSettings.h"
#include "SceneServices.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cIteratorListAux.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Draws the picture in several passes through one shader program and averages them in the
// accumulation buffer. For each pass RenderArtView moves the camera slightly, and RenderArtPass
// draws the scene, reads colour and depth back, has the edge strength written into the alpha
// bytes, and draws the result as a textured rectangle. A last pass over the averaged picture uses
// the depth left by the final one. The functions that call OpenGL need a current context, and the
// passes share the location of have_tex.
std::string_view SilhouetteProgramText(); // generated from resources/silhouette.glsl

namespace {

// Traces every pending OpenGL error with the line of the check.
void CheckErrors(int line)
{
  // glGetError hands out one error at a time, hence the loop; the bound ends it if a broken
  // context keeps reporting errors.
  for (int i = 0; i < 32; ++i) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR)
      return;
    TracePrintf("glError in file %s @ line %d: %s\n", "OGL/RenderArt", line,
                reinterpret_cast<const char *>(gluErrorString(e)));
  }
}
#define CHECK_GL_ERRORS() CheckErrors(__LINE__)

// A name that is missing, or that the linker dropped as unused, gives -1. Callers may pass that
// on, since OpenGL ignores values set at location -1.
GLint UniformLocation(GLhandleARB program, const char *name)
{
  const GLint location = glGetUniformLocationARB(program, name);
  if (location < 0)
    std::printf("No such uniform named \"%s\"\n", name);
  CHECK_GL_ERRORS();
  return location;
}

GLint g_haveTexLocation = -1; // kept by RenderArtView for the passes

constexpr size_t kMarkerLength = 9; // "!FRAGMENT"
// A shorter part counts as absent, so a few blanks or line ends around the marker are not compiled
// as a shader.
constexpr size_t kShortestPart = 16;

} // namespace

std::optional<std::string> cTextResources::Find(const std::string &name, const std::string &type) const
{
  if (name == "SILHOUETTE" && type == "TEXTE")
    return std::string(SilhouetteProgramText());
  return std::nullopt;
}

const cTextResources &ProgramResources()
{
  static cTextResources resources;
  return resources;
}

// A program in use is only marked for deletion, so program 0 is selected first. The context must
// still be current when this runs.
cShader::~cShader()
{
  if (program) {
    glUseProgramObjectARB(0);
    glDeleteObjectARB(program);
  }
}

// Serves shaders as well as linked programs. The buffer is one larger than reported and starts as
// zeros, so the traced text is terminated whatever the driver writes.
void PrintShaderInfoLog(uint32_t object)
{
  CHECK_GL_ERRORS();
  GLint length = 0;
  glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length > 0) {
    // The length is the driver's word: a buffer that cannot be had is traced, not thrown.
    std::unique_ptr<char[]> log(new (std::nothrow) char[size_t(length) + 1]());
    if (!log) {
      TracePrintf("ERROR: Could not allocate InfoLog buffer\n");
      return;
    }
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, log.get());
    TracePrintf("InfoLog:\n%s\n\n", log.get());
  }
  CHECK_GL_ERRORS();
}

// Splits the text in place at "!FRAGMENT": what stands before it is the vertex part, what follows
// the fragment part, and without the marker all of it is the vertex part. The caller must
// therefore pass a writable copy. Returns 1 with the program linked and in use, else 0.
int32_t cShader::Build(char *text)
{
  if (!text)
    return 0;
  const char *vertexText = text;
  const char *fragmentText = nullptr;
  if (char *marker = std::strstr(text, "!FRAGMENT")) {
    *marker = '\0';
    fragmentText = marker + kMarkerLength;
  }
  const bool hasVertex = std::strlen(vertexText) >= kShortestPart;
  const bool hasFragment = fragmentText && std::strlen(fragmentText) >= kShortestPart;
  if (hasVertex) {
    vertexShader = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    glShaderSourceARB(vertexShader, 1, &vertexText, nullptr);
  }
  if (hasFragment) {
    fragmentShader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    glShaderSourceARB(fragmentShader, 1, &fragmentText, nullptr);
  }
  // The log is traced whether or not the compilation succeeded, so warnings show too. An absent
  // part gives true and does not block the other one.
  auto compile = [](bool present, GLhandleARB shader, const char *what) {
    if (!present)
      return true;
    TracePrintf("OK - compile %s prog\n", what);
    glCompileShaderARB(shader);
    CHECK_GL_ERRORS();
    GLint compiled = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    PrintShaderInfoLog(shader);
    return compiled != 0;
  };
  const bool vertexOk = compile(hasVertex, vertexShader, "vertex");
  const bool fragmentOk = compile(hasFragment, fragmentShader, "fragment");
  auto deleteShaders = [this] {
    if (vertexShader)
      glDeleteObjectARB(vertexShader);
    if (fragmentShader)
      glDeleteObjectARB(fragmentShader);
    vertexShader = fragmentShader = 0;
  };
  // Neither part compiled (an absent part counts as compiled, so both absent count too).
  if (!(hasVertex || hasFragment) || !(vertexOk && fragmentOk)) {
    deleteShaders();
    return 0;
  }
  TracePrintf("OK - compiled\n");
  program = glCreateProgramObjectARB();
  if (hasVertex)
    glAttachObjectARB(program, vertexShader);
  if (hasFragment)
    glAttachObjectARB(program, fragmentShader);
  glLinkProgramARB(program);
  CHECK_GL_ERRORS();
  GLint linked = 0;
  glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
  PrintShaderInfoLog(program);
  // Shaders still attached to a program are only marked here and disappear with it, so they can be
  // released right after linking.
  deleteShaders();
  // The failed program stays in `program`, and the destructor deletes it.
  if (!linked)
    return 0;
  glUseProgramObjectARB(program);
  TracePrintf("OK - Use program in context\n");
  TracePrintf("OK - Use uniform vars in program in context\n");
  return 1;
}

// 800 gives 1024, 1024 stays as it is, and zero or less gives 1. Stopping at 2^30 keeps the shift
// within 32 bits.
int32_t PowerOfTwoAtLeast(int32_t n)
{
  int32_t p = 1;
  while (p < n && p < (1 << 30))
    p <<= 1;
  return p;
}

// Replaces each window depth in place by the eye-space z of its pixel, so that later differences
// are distances in the scene and not the uneven steps of a perspective depth buffer. `stride` is
// the row length of the array, which may exceed the picture's width. Each row is worked out alone,
// which lets the rows run in parallel.
void EyeDepths(float *depth, int32_t width, int32_t height, int32_t stride, const cMatrix3D &clipInverse)
{
  const double *m = clipInverse.m;
#pragma omp parallel for schedule(dynamic, 4)
  for (int32_t y = 0; y < height; ++y) {
    float *row = depth + size_t(y) * size_t(stride);
    // Takes the pixel's centre and maps it to -1..1: with a height of 4, row 0 gives 2 * 0.5 / 4 -
    // 1 = -0.75.
    const double yn = 2.0 * (y + 0.5) / height - 1.0;
    for (int32_t x = 0; x < width; ++x) {
      const float d = row[x];
      // Depth 1 means that nothing was drawn there; such pixels get the fixed value -1 instead of
      // the far plane's distance.
      if (d >= 1.0f) {
        row[x] = -1.0f;
        continue;
      }
      const double xn = 2.0 * (x + 0.5) / width - 1.0, zn = 2.0 * d - 1.0;
      // Row vector (xn, yn, zn, 1) times the matrix (OpenGL memory order).
      const double z = xn * m[2] + yn * m[6] + zn * m[10] + m[14];
      const double w = xn * m[3] + yn * m[7] + zn * m[11] + m[15];
      row[x] = w != 0 ? float(z / w) : 0.0f;
    }
  }
}

// Compares each pixel with the mean of its eight neighbours and stores the result in the alpha
// byte, leaving the colour alone. Eye z grows towards the viewer, so a pixel nearer than its
// surroundings is marked and a farther one gets 0. With -2.0 among neighbours at -2.5 the
// difference 0.5 * 255 = 127.5 is stored as 127. The outermost rows and columns have no full set
// of neighbours and keep the alpha that was read.
void DepthMarks(const float *depth, uint8_t *bgra, int32_t width, int32_t height, int32_t stride)
{
#pragma omp parallel for schedule(dynamic, 4)
  for (int32_t y = 1; y < height - 1; ++y) {
    const float *above = depth + size_t(y + 1) * size_t(stride);
    const float *row = depth + size_t(y) * size_t(stride);
    const float *below = depth + size_t(y - 1) * size_t(stride);
    uint8_t *out = bgra + 4 * size_t(y) * size_t(stride);
    for (int32_t x = 1; x < width - 1; ++x) {
      const float mean = (above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x + 1] + below[x - 1] +
                          below[x] + below[x + 1]) /
                         8.0f;
      const float e = (row[x] - mean) * 255.0f;
      // A difference of more than one unit gets the fixed value 200, so the strongest steps are
      // marked less than those just below one unit. The limits also keep the conversion to a byte
      // in range.
      out[4 * size_t(x) + 3] = e > 255.0f ? 200 : e < 0.0f ? 0 : uint8_t(e);
    }
  }
}

// Must run while the projection of the pass is still loaded, since the depths are converted with
// its inverse. The texture belongs to the caller and gets new contents at each call; it is left
// bound, and the model-view matrix is left selected.
uint32_t CaptureEdgeTexture(int32_t width, int32_t height, uint32_t texture)
{
  const int32_t w2 = PowerOfTwoAtLeast(width), h2 = PowerOfTwoAtLeast(height);
  // Cleared, so that texels beyond the picture (the silhouette pass reads one past it) are zero.
  std::vector<float> depth(size_t(w2) * size_t(h2), 0.0f);
  std::vector<uint8_t> colour(size_t(w2) * size_t(h2) * 4, 0);
  // Makes each row read from the window start w2 pixels after the last, so the picture lies in the
  // lower left corner of the larger array. The setting is put back to 0 below, as it would affect
  // every later read.
  glPixelStorei(GL_PACK_ROW_LENGTH, w2);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, colour.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // The projection alone (identity model-view): its inverse maps device coordinates to eye space.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  cMatrix3D projection;
  glGetDoublev(GL_PROJECTION_MATRIX, projection.m);
  glPopMatrix();
  cMatrix3D inverse = projection;
  if (!Matrix3DInvert(inverse))
    inverse = cMatrix3D{};
  EyeDepths(depth.data(), width, height, w2, inverse);
  DepthMarks(depth.data(), colour.data(), width, height, w2);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, 4, w2, h2, 0, GL_BGRA, GL_UNSIGNED_BYTE, colour.data());
  return texture;
}

// Switches the global plan view flag off while the lists are drawn and then restores the caller's
// value.
void DrawCulledScene(const cVIEW_PARAM3D &camera, cIteratorListAux &walk)
{
  const bool plan = PlanViewDrawFlag;
  PlanViewDrawFlag = false;
  DrawCulledLists(camera, walk);
  PlanViewDrawFlag = plan;
}

// Expects the shader program in use, the texture bound and the pass's camera applied. It leaves
// the depth test off and its own matrices loaded, so the camera must be applied again before
// anything else is drawn in the scene.
void RenderArtPass(cShader &shader, uint32_t texture, int32_t width, int32_t height, cAtomList *mainList,
                   cAtomList *auxList, cVIEW_PARAM3D &camera, bool oddPass)
{
  // The previous pass ended with the depth test off, and glClear leaves the depth buffer alone
  // while depth writing is disabled.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  cIteratorListAux walk(mainList, auxList);
  const int32_t w2 = PowerOfTwoAtLeast(width), h2 = PowerOfTwoAtLeast(height);
  // The share of the texture that the picture covers: a width of 800 in a texture of 1024 gives
  // 0.78125.
  const float sx = float(width) / float(w2), sy = float(height) / float(h2);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUniform1iARB(g_haveTexLocation, 0);
  // Even passes: the opaque elements only; odd passes: every element.
  SetDrawMode(9, 1 + (oddPass ? 0 : 2));
  // The size of one texel in texture coordinates: 0.78125 / 800 is 1 / 1024.
  glUniform2fARB(UniformLocation(shader.program, "dxdy"), sx / float(width), sy / float(height));
  DrawCulledScene(camera, walk);
  SetDrawMode(9, 0);
  CaptureEdgeTexture(width, height, texture);
  // Only the colour is cleared. The rectangle is drawn without the depth test and so writes no
  // depth either, which keeps the scene's depth for the final pass in RenderArtView.
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(-1, 1, -1, 1);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glUniform1iARB(g_haveTexLocation, 1);
  // The rectangle covers the whole view, and the scissor set in RenderArtView cuts off its border.
  glEnable(GL_SCISSOR_TEST);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-1, -1, 0);
  glTexCoord2f(sx, 0);
  glVertex3f(1, -1, 0);
  glTexCoord2f(sx, sy);
  glVertex3f(1, 1, 0);
  glTexCoord2f(0, sy);
  glVertex3f(-1, 1, 0);
  glEnd();
  glDisable(GL_SCISSOR_TEST);
}

namespace {

// Program 0, the capture texture, the busy flag, the drawing mode and the caller's camera come
// back on every path.
class cArtScope {
public:
  explicit cArtScope(cVIEW_PARAM3D &camera) : camera(camera) {}
  ~cArtScope()
  {
    glUseProgramObjectARB(0);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
    if (texture)
      glDeleteTextures(1, &texture);
    if (busySet)
      if (cSceneServices *services = SceneServices())
        services->ExchangeRenderBusy(previousBusy);
    // The passes leave their own matrices loaded, so the caller's camera is applied again.
    if (stateSet)
      camera.Apply();
  }
  cArtScope(const cArtScope &) = delete;
  cArtScope &operator=(const cArtScope &) = delete;

  cVIEW_PARAM3D &camera;
  GLuint texture = 0;
  bool busySet = false, previousBusy = false, stateSet = false;
};

bool ShaderExtensionsPresent()
{
  for (const char *name : {"GL_ARB_shader_objects", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader",
                           "GL_ARB_shading_language_100", "GL_ARB_multitexture"})
    if (!epoxy_has_gl_extension(name))
      return false;
  return true;
}

} // namespace

// Returns the number of passes drawn, or 0 when an extension, the program text or a working
// program is lacking; in that case no pass has been drawn and the caller can choose another way.
int32_t RenderArtView(const cTextResources &module, cAtomList *mainList, cAtomList *auxList, cVIEW_PARAM3D &camera,
                      RenderWindow window)
{
  const auto t0 = std::chrono::steady_clock::now();
  const cProgramSettings &settings = ProgramSettings();
  const cRenderMixSettings &mix = RenderMixSettings();
  const bool mixOn = mix.mixActive != 0;
  const int32_t n = ArtisticPassCount(settings.renderingQualityMask);
  // The weights of all passes add up to 1, or to 1 - shadeRate when mixing, which leaves the rest
  // to what the accumulation buffer already holds. Eight passes with a shadeRate of 0.25 get 0.125
  // * 0.75 = 0.09375 each.
  float w = 1.0f / float(n);
  if (mixOn)
    w *= 1.0f - mix.shadeRate;
  cVIEW_PARAM3D local;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int32_t width = viewport[2], height = viewport[3];

  if (!ShaderExtensionsPresent())
    return 0;
  std::optional<std::string> text = module.Find("SILHOUETTE", "TEXTE");
  if (!text)
    return 0;
  cShader shader; // deletes its program on every path
  {
    // Build writes into the text and expects a terminating zero, so it gets a copy of its own.
    std::vector<char> copy(text->begin(), text->end());
    copy.push_back('\0');
    if (!shader.Build(copy.data()))
      return 0;
  }
  // Called only to report a missing name: a sampler starts at 0 after linking, which is the
  // texture unit used here.
  UniformLocation(shader.program, "tex");
  g_haveTexLocation = UniformLocation(shader.program, "have_tex");

  cDrawModeKeeper keepMode;
  // Declared after the shader and the mode keeper, so it is undone before them: program 0 is
  // selected and the camera restored before the program is deleted.
  cArtScope scope(camera);
  scope.stateSet = true;
  glClearColor(1, 1, 1, 1);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glDepthFunc(GL_LESS);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  glGenTextures(1, &scope.texture);
  glBindTexture(GL_TEXTURE_2D, scope.texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The texture has no smaller levels, so the default filter, which expects them, would make it
  // unusable. Nearest also keeps the edge marks of neighbouring pixels from blending.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glEnable(GL_TEXTURE_2D);
  if (cSceneServices *services = SceneServices()) {
    scope.previousBusy = services->ExchangeRenderBusy(true);
    scope.busySet = true;
  }
  // Covers columns 2 to width - 2 and the rows likewise, so the outermost pixels, for which
  // DepthMarks computes nothing, are not drawn by the rectangle.
  glScissor(viewport[0] + 2, viewport[1] + 2, width - 3, height - 3);

  cRenderProgress &progress = RenderProgress();
  for (int32_t i = 0; i < n; ++i) {
    progress.PassText(window, i + 1, n);
    // The moved camera goes into `local`, so each pass starts from the caller's unchanged one.
    JitterCamera(camera, n, i, width, height, local);
    local.Apply();
    if (i == 0) {
      cIteratorListAux walk(mainList, auxList);
      RefreshGroupBoxes(walk);
    }
    // Selected anew for each pass because it is switched off after each, and the uniform calls in
    // RenderArtPass act on the program in use.
    glUseProgramObjectARB(shader.program);
    RenderArtPass(shader, scope.texture, width, height, mainList, auxList, local, (i & 1) != 0);
    glUseProgramObjectARB(0);
    // The first pass replaces the old contents of the buffer, except when mixing, where those
    // contents are the other share of the picture.
    mdlt::GlAccum(i == 0 && !mixOn ? GL_LOAD : GL_ACCUM, w);
  }
  glDisable(GL_SCISSOR_TEST);
  mdlt::GlAccum(GL_RETURN, 1.0f);

  if (!mixOn || mix.pureColours) {
    glEnable(GL_DEPTH_TEST);
    // The scene is tested against the depth of the last pass without changing it. `local` still
    // holds that pass's camera and is applied so that both match.
    glDepthMask(GL_FALSE);
    local.Apply();
    SetDrawMode(6, 0);
    glShadeModel(GL_FLAT);
    glEnable(GL_BLEND);
    // Gives colour * (1 - alpha) + picture * colour. With an alpha of 1 this multiplies: a picture
    // value of 0.8 under a colour of 0.5 becomes 0.4, and white changes nothing.
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR);
    glDisable(GL_LIGHTING);
    // Pulls the surfaces slightly towards the viewer. They were already drawn into the depth
    // buffer, and under GL_LESS an equal depth would fail.
    glPolygonOffset(-settings.polygonOffset, -1.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    cIteratorListAux walk(mainList, auxList);
    DrawCulledScene(camera, walk);
    if (auxList)
      auxList->Draw(0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
  }
  glDepthMask(GL_TRUE);
  if (window)
    progress.Notify(window, kRenderTextMessage);
  glFlush();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // Shows whole seconds and the remaining milliseconds, so 12345 ms appears as 12'345".
  TracePrintf("\nRend. time = %d'%d\"\n", int(ms / 1000), int(ms % 1000));
  return n;
}

// The emulated accumulation buffer (a float framebuffer object, or floats in memory for a generic
// request) and the auxiliary-buffer names.
#include "GlAccumBuffer.h"

#include "GlBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <map>

namespace mdlt {

namespace {

// What one context asked for and, after first use, what it got. An empty buffer with failed unset
// means nobody has needed it yet. With failed set, CurrentAccumBuffer stops trying until
// EnableAccumBuffer starts the slot afresh.
struct AccumSlot {
  int width = 0, height = 0;
  bool generic = false;
  bool failed = false; // the context cannot hold one: not tried again
  std::unique_ptr<cGlAccumBuffer> buffer;
};

// Keyed by the context handle exactly as the back end's binding reports it, since
// CurrentAccumBuffer looks up with that value. The map is built on the first call, so it does not
// depend on the order of static initialisation.
std::map<void *, AccumSlot> &Registry()
{
  static std::map<void *, AccumSlot> registry;
  return registry;
}

// Corners arrive in clip space already and no matrix is applied, so the caller's modelview and
// projection need neither saving nor resetting.
const char *const kVertexShader = "#version 120\n"
                                  "void main() { gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0); }\n";
// Every operation is one texture lookup per pixel: source x scale + bias.
const char *const kFragmentShader = "#version 120\n"
                                    "uniform sampler2D source;\n"
                                    "uniform vec2 size;\n"
                                    "uniform vec4 scale;\n"
                                    "uniform vec4 bias;\n"
                                    "void main() { gl_FragColor = texture2D(source, gl_FragCoord.xy / size) * scale + bias; }\n";

// Gives 0 when either shader or the link fails, with nothing left allocated. After a good link the
// shaders can be deleted at once: OpenGL keeps an attached shader alive until its program goes.
GLuint CompileProgram()
{
  auto compile = [](GLenum kind, const char *text) -> GLuint {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      glDeleteShader(shader);
      return 0;
    }
    return shader;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vs)
    glDeleteShader(vs);
  if (fs)
    glDeleteShader(fs);
  return program;
}

// The texture has one level only, and the default minifying filter expects mipmaps, so the filter
// must be set or lookups would find an incomplete texture. Nearest sampling also keeps each
// pixel's value unmixed. The texture stays bound; Create puts the caller's binding back.
GLuint MakeTexture(GLenum internalFormat, int width, int height)
{
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  return texture;
}

// Binds for both drawing and reading and leaves it so, which is why Create restores the two
// bindings separately. An incomplete framebuffer is deleted and reported as 0; the texture remains
// the caller's to free.
GLuint MakeFramebuffer(GLuint texture)
{
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!complete) {
    glDeleteFramebuffers(1, &fbo);
    fbo = 0;
  }
  return fbo;
}

// Saves what the operations change that the attribute stack does not hold (framebuffer, program
// and buffer bindings, pixel storage) and everything it does, and puts it all back at the end.
class cStateKeeper {
public:
  // The bindings are read and both attribute stacks pushed before anything is changed, so the
  // destructor restores the caller's values and not the neutral ones.
  cStateKeeper()
  {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // With a pixel buffer bound, OpenGL would take the memory pointers given to glReadPixels and
    // glTexSubImage2D as offsets into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Rows must lie tightly packed in the float vectors. A pixel is 16 bytes, so a row of 3 is 48
    // bytes and alignment 4 adds no padding; row lengths and skips left by the caller would shift
    // the data.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    Neutral();
  }
  // Draws into the caller's draw framebuffer through the caller's colour mask (a return), with
  // the rest of the caller's drawing state kept out as before.
  void TargetCallersBuffer()
  {
    // The pop brings the caller's colour mask back into view so that it can be read; the new push
    // keeps the stack depth the destructor expects. Texture bindings made since the constructor
    // are undone too, so the source texture has to be bound after this call.
    glPopAttrib();
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    Neutral();
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
  }
  ~cStateKeeper()
  {
    glUseProgram(GLuint(program));
    // Framebuffers go back before the attributes are popped: the saved choice of draw and read
    // buffer belongs to a framebuffer, and the pop applies it to the one bound at that moment.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    glPopClientAttrib();
    glPopAttrib();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
  }
  GLint drawFbo = 0, readFbo = 0, program = 0, packBuffer = 0, unpackBuffer = 0;

private:
  // A full-screen pass: nothing of the caller's drawing state may touch it.
  static void Neutral()
  {
    // The scissor test can go because ActiveRegion has already cut the rectangle to the box. The
    // colour mask is not touched here: each operation sets the one it needs.
    for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE, GL_ALPHA_TEST, GL_LIGHTING, GL_FOG,
                       GL_COLOR_LOGIC_OP, GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL, GL_TEXTURE_2D, GL_SCISSOR_TEST,
                       GL_DITHER, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4,
                       GL_CLIP_PLANE5})
      glDisable(cap);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // DrawRegion binds its texture on the active unit and points the sampler at unit 0, so the two
    // must agree.
    glActiveTexture(GL_TEXTURE0);
  }
};

} // namespace

// ---- creation ------------------------------------------------------------------------------------

std::unique_ptr<cGlAccumBuffer> cGlAccumBuffer::Create(int width, int height, bool generic)
{
  if (width <= 0 || height <= 0 || !GlContextIsCurrent())
    return nullptr;
  // The version counts as 10 x major + minor, so 30 is OpenGL 3.0, where float textures and
  // framebuffer objects are core. An older context needs both extensions.
  if (!(epoxy_gl_version() >= 30 || (epoxy_has_gl_extension("GL_ARB_texture_float") &&
                                     epoxy_has_gl_extension("GL_ARB_framebuffer_object"))))
    return nullptr;
  std::unique_ptr<cGlAccumBuffer> buffer(new cGlAccumBuffer);
  buffer->width = width;
  buffer->height = height;
  buffer->generic = generic;
  GLint drawFbo = 0, readFbo = 0, texture = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  // Each step runs only if the one before succeeded. On failure the names not reached are still 0,
  // and the destructor of the half-made buffer frees the rest when null is returned.
  bool ok = (buffer->program = CompileProgram()) != 0;
  if (ok) {
    // Both kinds need this texture: it takes the copy of the colour being read, and for a generic
    // buffer also the scaled values on their way back in a return.
    buffer->colorTexture = MakeTexture(GL_RGBA8, width, height);
    ok = (buffer->colorFbo = MakeFramebuffer(buffer->colorTexture)) != 0;
  }
  if (ok && !generic) {
    buffer->accumTexture = MakeTexture(GL_RGBA32F, width, height);
    ok = (buffer->accumFbo = MakeFramebuffer(buffer->accumTexture)) != 0;
  }
  if (ok && generic)
    buffer->values.assign(size_t(width) * size_t(height) * 4, 0.0f);
  glBindTexture(GL_TEXTURE_2D, GLuint(texture));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
  if (!ok)
    return nullptr;
  if (!generic)
    buffer->Clear(0, 0, 0, 0);
  return buffer;
}

cGlAccumBuffer::~cGlAccumBuffer()
{
  // The framebuffer objects belong to the context the buffer was made in; its owner destroys the
  // buffer with that context current. Textures and the program are shared objects.
  if (!GlContextIsCurrent())
    return;
  // Names that are 0, as after Abandon or for the float store of a generic buffer, are ignored by
  // the delete calls.
  const GLuint fbos[] = {accumFbo, colorFbo};
  glDeleteFramebuffers(2, fbos);
  const GLuint textures[] = {accumTexture, colorTexture};
  glDeleteTextures(2, textures);
  if (program)
    glDeleteProgram(program);
}

// ---- operations ----------------------------------------------------------------------------------

cGlAccumBuffer::Region cGlAccumBuffer::ActiveRegion() const
{
  Region r{0, 0, width, height};
  if (glIsEnabled(GL_SCISSOR_TEST)) {
    GLint box[4] = {0, 0, width, height};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // Both edges are clamped, not the size, so a box that hangs over the border is cut and not
    // moved. With a width of 100, a box at -10 of width 30 gives x0 = 0, x1 = 20 and w = 20. A box
    // wholly outside gives an empty region.
    const int x0 = std::clamp(box[0], 0, width), y0 = std::clamp(box[1], 0, height);
    const int x1 = std::clamp(box[0] + box[2], 0, width), y1 = std::clamp(box[1] + box[3], 0, height);
    r = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  return r;
}

namespace {

// Draws the region of the current draw framebuffer (viewport = the whole store) with the program:
// texture x scale + bias.
void DrawRegion(GLuint program, GLuint texture, int width, int height, int x, int y, int w, int h, const float scale[4],
                const float bias[4])
{
  // With the viewport over the whole store, gl_FragCoord / size addresses the texel at the same
  // position as the pixel drawn, so source and target must share one coordinate system.
  glViewport(0, 0, width, height);
  glUseProgram(program);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(program, "source"), 0);
  glUniform2f(glGetUniformLocation(program, "size"), float(width), float(height));
  glUniform4fv(glGetUniformLocation(program, "scale"), 1, scale);
  glUniform4fv(glGetUniformLocation(program, "bias"), 1, bias);
  // Pixel edges to clip space: in a store 200 wide, x = 50 and w = 100 give x0 = -0.5 and x1 =
  // 0.5.
  const float x0 = 2.0f * x / width - 1, x1 = 2.0f * (x + w) / width - 1;
  const float y0 = 2.0f * y / height - 1, y1 = 2.0f * (y + h) / height - 1;
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

} // namespace

bool cGlAccumBuffer::Accum(AccumOp op, float value)
{
  // The unsigned overload casts any number to AccumOp, so unknown ones such as 0x0105 are turned
  // away here, before GpuOp or CpuOp would treat them as one of the five.
  switch (op) {
  case AccumOp::Accum:
  case AccumOp::Load:
  case AccumOp::Return:
  case AccumOp::Mult:
  case AccumOp::Add:
    break;
  default:
    return false;
  }
  if (!GlContextIsCurrent())
    return false;
  return generic ? CpuOp(op, value, nullptr) : GpuOp(op, value, nullptr);
}

bool cGlAccumBuffer::Clear(float r, float g, float b, float a)
{
  if (!GlContextIsCurrent())
    return false;
  const float clear[4] = {r, g, b, a};
  // A non-null clear colour takes precedence in both operations: they test it first and ignore the
  // op and value passed along.
  return generic ? CpuOp(AccumOp::Load, 0, clear) : GpuOp(AccumOp::Load, 0, clear);
}

bool cGlAccumBuffer::GpuOp(AccumOp op, float value, const float clear[4])
{
  const Region r = ActiveRegion(); // before the keeper switches the scissor test off
  // An empty region counts as success: there is nothing to do, and no state is touched.
  if (r.w == 0 || r.h == 0)
    return true;
  cStateKeeper keep;
  const float v[4] = {value, value, value, value}, zero[4] = {0, 0, 0, 0};
  if (clear) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, accumFbo);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A zero scale cancels whatever the texture holds, so the bias alone, the clear colour, is
    // written.
    DrawRegion(program, colorTexture, width, height, r.x, r.y, r.w, r.h, zero, clear);
    return true;
  }
  // Handled before the colour mask is opened below, since a return must obey the caller's mask
  // while writes to the store must not.
  if (op == AccumOp::Return) {
    keep.TargetCallersBuffer();
    DrawRegion(program, accumTexture, width, height, r.x, r.y, r.w, r.h, v, zero);
    return true;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (op == AccumOp::Load || op == AccumOp::Accum) {
    // The colour being read, copied where the program can sample it (multisampling resolved).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(keep.readFbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, colorFbo);
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, r.x, r.y, r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // The store cannot be sampled while it is being drawn into, so the old value enters through
  // blending instead.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, accumFbo);
  glBlendEquation(GL_FUNC_ADD);
  // Load: colour x value; accumulate: + colour x value; multiply: x value; add: + value.
  const bool sampled = op == AccumOp::Load || op == AccumOp::Accum;
  // Load leaves blending off and so replaces the store. For accumulate, a stored 0.5 with colour
  // 0.8 and value 0.25 becomes 0.5 + 0.2 = 0.7. For multiply the fragment is the value itself, and
  // the blend gives stored x fragment.
  if (op != AccumOp::Load) {
    glEnable(GL_BLEND);
    if (op == AccumOp::Mult)
      glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    else
      glBlendFunc(GL_ONE, GL_ONE);
  }
  // Multiply and add pass the value as bias with a zero scale, so the stale colour copy has no
  // influence.
  DrawRegion(program, colorTexture, width, height, r.x, r.y, r.w, r.h, sampled ? v : zero, sampled ? zero : v);
  return true;
}

bool cGlAccumBuffer::CpuOp(AccumOp op, float value, const float clear[4])
{
  const Region r = ActiveRegion();
  if (r.w == 0 || r.h == 0)
    return true;
  // Four floats a pixel, rows from the bottom: with a width of 10, pixel (3, 2) starts at (2 x 10
  // + 3) x 4 = 92.
  auto at = [&](int x, int y) { return values.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; };
  if (clear) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        std::copy(clear, clear + 4, at(x, y));
    return true;
  }
  // Clear, multiply and add work on memory alone, so they finish before a cStateKeeper is made.
  if (op == AccumOp::Mult || op == AccumOp::Add) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        float *p = at(x, y);
        for (int c = 0; c < 4; ++c)
          p[c] = op == AccumOp::Mult ? p[c] * value : p[c] + value;
      }
    return true;
  }
  cStateKeeper keep;
  std::vector<float> pixels(size_t(r.w) * size_t(r.h) * 4);
  if (op == AccumOp::Load || op == AccumOp::Accum) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(keep.readFbo));
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (samples > 0) { // read through a single-sampled copy
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, colorFbo);
      glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, r.x, r.y, r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, colorFbo);
    }
    glReadPixels(r.x, r.y, r.w, r.h, GL_RGBA, GL_FLOAT, pixels.data());
    // The pixels read cover just the region without gaps, so src simply runs on, while at() has to
    // step by the full width of the store.
    const float *src = pixels.data();
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x, src += 4) {
        float *p = at(x, y);
        for (int c = 0; c < 4; ++c)
          p[c] = op == AccumOp::Load ? src[c] * value : p[c] + src[c] * value;
      }
    return true;
  }
  // Return: the scaled values through a texture into the caller's draw framebuffer.
  float *dst = pixels.data();
  // The value is applied and clamped here, so 0.75 x 2 goes out as 1; the draw below then uses a
  // scale of 1 and no bias.
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x, dst += 4) {
      const float *p = at(x, y);
      for (int c = 0; c < 4; ++c)
        dst[c] = std::clamp(p[c] * value, 0.0f, 1.0f);
    }
  glBindTexture(GL_TEXTURE_2D, colorTexture);
  // Uploaded at the region's own position, because DrawRegion looks up each pixel at the place
  // where it draws it.
  glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_RGBA, GL_FLOAT, pixels.data());
  keep.TargetCallersBuffer();
  const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0};
  DrawRegion(program, colorTexture, width, height, r.x, r.y, r.w, r.h, one, zero);
  return true;
}

std::vector<float> cGlAccumBuffer::Values()
{
  // The whole store is returned whatever the scissor box. A generic store needs no context; the
  // other gives zeros of full size when none is current.
  if (generic)
    return values;
  std::vector<float> out(size_t(width) * size_t(height) * 4);
  if (!GlContextIsCurrent())
    return out;
  cStateKeeper keep;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, accumFbo);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out.data());
  return out;
}

// ---- per context -----------------------------------------------------------------------------------

cGlAccumBuffer *CurrentAccumBuffer(bool make)
{
  const GlBinding b = GlBackend().Current();
  if (!b.Present())
    return nullptr;
  const auto found = Registry().find(b.context);
  if (found == Registry().end())
    return nullptr;
  AccumSlot &slot = found->second;
  // One attempt only: a failure is remembered so that later calls do not compile and allocate
  // again each time.
  if (make && !slot.buffer && !slot.failed) {
    slot.buffer = cGlAccumBuffer::Create(slot.width, slot.height, slot.generic);
    slot.failed = !slot.buffer;
  }
  return slot.buffer.get();
}

void EnableAccumBuffer(void *context, int width, int height, bool generic)
{
  if (!context)
    return;
  AccumSlot &slot = Registry()[context];
  // Starts over, forgetting an earlier failure, so a new size gets its own attempt. Any buffer
  // still held is destroyed by this assignment, so release it first, as the back end's Resize
  // does.
  slot = AccumSlot();
  slot.width = width;
  slot.height = height;
  slot.generic = generic;
}

void ReleaseAccumBuffer(void *context)
{
  const auto found = Registry().find(context);
  if (found == Registry().end())
    return;
  // Must come before the erase, whose destructor call deletes the names in whichever context is
  // current; the same numbers there could be that context's own objects.
  if (found->second.buffer && GlBackend().Current().context != context)
    found->second.buffer->Abandon(); // never free names in another context
  Registry().erase(found);
}

bool GlAccum(unsigned op, float value)
{
  // Looks up with make left at true, so the first operation of a context builds its store.
  cGlAccumBuffer *buffer = CurrentAccumBuffer();
  return buffer && buffer->Accum(op, value);
}

unsigned GlAuxBuffer(int index)
{
  if (index < 0 || !GlContextIsCurrent())
    return 0;
  GLint fbo = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
  if (fbo == 0) {
    GLint count = 0;
    glGetIntegerv(GL_AUX_BUFFERS, &count);
    return index < count ? GL_AUX0 + unsigned(index) : 0;
  }
  GLint maxAttachments = 0;
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
  // Attachment 0 is the main colour, so auxiliary buffer i sits at attachment i + 1. With a limit
  // of 8, index 6 is the last possible and 7 gives 0.
  if (index + 1 >= maxAttachments)
    return 0;
  GLint type = GL_NONE;
  // An attachment point within the limit may still be empty, and its type is then GL_NONE.
  // CurrentPixelFormat counts upwards until it gets 0, so a gap ends its count.
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + unsigned(index),
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  return type == GL_NONE ? 0 : GL_COLOR_ATTACHMENT1 + unsigned(index);
}

} // namespace mdlt

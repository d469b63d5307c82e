#include "OffscreenRender.h"

#include "AtomTypes.h"
#include "Page3DLookup.h"
#include "RenderPasses.h"
#include "cAtomList.h"
#include "cDIBDC.h"
#include "GlBackend.h"
#include "cGlContext.h"
#include "cGlTrapCall.h"
#include "cOglScene2D.h"
#include "cPBuffer.h"
#include "cVIEW_PARAM2D.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Lends an element to a temporary group for one drawing and gives it back to its own list.
class cBorrowedElement {
public:
  explicit cBorrowedElement(cAtom *element) : element(element)
  {
    if (!element)
      return;
    next = element->next;
    owner = element->owner;
    element->next = nullptr;
    element->owner = &group;
    group.children = element;
    group.modified = true;
  }
  ~cBorrowedElement()
  {
    group.children = nullptr;
    if (element) {
      element->next = next;
      element->owner = owner;
    }
  }
  cAtomList group;

private:
  cAtom *element;
  cAtom *next = nullptr;
  cAtom *owner = nullptr;
};

// The colour buffer of what is current: the back buffer of a window, the first colour
// attachment of a framebuffer object; rows of blue, green, red (and alpha with GL_BGRA), 4-byte
// aligned, bottom-up.
bool ReadColour(int width, int height, std::vector<uint8_t> &rows, int stride, GLenum format = GL_BGR)
{
  while (glGetError() != GL_NO_ERROR) {
  }
  rows.resize(size_t(stride) * size_t(height));
  GLint framebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
  glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, rows.data());
  return glGetError() == GL_NO_ERROR;
}

void DrawFitted(bool is3D, cAtom *element)
{
  if (is3D)
    DrawElementFitted3D(element, 0);
  else
    DrawElementFitted2D(element);
}

// Draws fitted into the current context at the DIB's size and copies the picture into it.
bool DrawAndRead(bool is3D, cAtom *element, cDIBDC &dib)
{
  const int width = dib.Width(), height = dib.Height();
  glViewport(0, 0, width, height);
  DrawFitted(is3D, element);
  glFinish();
  std::vector<uint8_t> rows;
  if (!ReadColour(width, height, rows, dib.Stride()))
    return false;
  std::memcpy(dib.Pixels(), rows.data(), rows.size());
  return true;
}

// The off-screen buffer of the pictures drawn without one of the caller's. Making an OpenGL
// context costs more than drawing thousands of elements, so the buffer is kept from one picture to
// the next (made again for another size), and every picture starts from the state of a new
// context: the state saved right after making it comes back after each picture. Never destroyed:
// the process may end after the drawing back end.
struct cKeptBuffer {
  cPBuffer buffer;
  const mdlt::cGlBackend *backend = nullptr; // the back end that made it
  bool saved = false;                          // the state of the new context is on the attribute stacks
};

cKeptBuffer &KeptBuffer()
{
  static cKeptBuffer *kept = new cKeptBuffer;
  return *kept;
}

void SaveNewContextState()
{
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
}

// Back to the saved state of the new context: attributes, matrices, no program and no buffer objects.
void RestoreNewContextState()
{
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glPopClientAttrib();
  glPopAttrib();
  SaveNewContextState();
}

// The picture in a buffer of its own for this call (the old way, while another back end than the
// kept buffer's is in force).
bool DrawInOwnBuffer(bool is3D, cAtom *element, cDIBDC &dib)
{
  cPBuffer own;
  own.Open(dib.Width(), dib.Height());
  if (!own.IsOpen() || !own.MakeCurrent())
    return false;
  return DrawAndRead(is3D, element, dib);
}

bool DrawInKeptBuffer(bool is3D, cAtom *element, cDIBDC &dib)
{
  cKeptBuffer &kept = KeptBuffer();
  mdlt::cGlBackend &backend = mdlt::GlBackend();
  if (kept.buffer.IsOpen() && kept.backend != &backend)
    return DrawInOwnBuffer(is3D, element, dib);
  if (!kept.buffer.IsOpen() || kept.buffer.Width() != dib.Width() || kept.buffer.Height() != dib.Height()) {
    kept.saved = false;
    kept.backend = &backend;
    kept.buffer.Open(dib.Width(), dib.Height());
  }
  if (!kept.buffer.IsOpen() || !kept.buffer.MakeCurrent())
    return false;
  if (!kept.saved) {
    SaveNewContextState();
    kept.saved = true;
  }
  const bool ok = DrawAndRead(is3D, element, dib);
  RestoreNewContextState();
  return ok;
}

// The off-screen buffer of the pictures drawn side by side (`RenderViewsToDIBs`): made once per
// process at one size, so that its context and the state the driver compiles for it serve every
// later batch. Never destroyed, as the kept buffer.
constexpr int kTileBufferSide = 1024;

cKeptBuffer &TileBuffer()
{
  static cKeptBuffer *kept = new cKeptBuffer;
  return *kept;
}

// Draws elements [first, first + count) into the tiles of the current buffer (tile i at column
// i % columns, row i / columns, from the bottom left), each from the state of a new context, and
// reads every tile into its picture with one read back.
bool DrawTiles(bool is3D, const std::vector<cAtom *> &elements, const std::vector<cDIBDC *> &dibs, size_t first,
               size_t count, int columns, std::vector<bool> &drawn)
{
  const int side = dibs[first]->Width();
  const int rowsUsed = int((count + size_t(columns) - 1) / size_t(columns));
  const int width = int(std::min(count, size_t(columns))) * side, height = rowsUsed * side;
  // 3D pictures start from white and the farthest depth, as each one's own clear would leave its
  // tile: one clear of the tiles of the batch (the software renderer draws a clear limited by the
  // scissor as a quad, with its state saved and restored around it: once, not once a picture).
  if (is3D) {
    glScissor(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 1, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RestoreNewContextState();
  }
  for (size_t i = 0; i < count; ++i) {
    const int x = int(i % size_t(columns)) * side, y = int(i / size_t(columns)) * side;
    glViewport(x, y, side, side);
    glScissor(x, y, side, side);
    glEnable(GL_SCISSOR_TEST);
    if (is3D)
      DrawElementFitted3D(elements[first + i], kHiddenLineCleared);
    else
      DrawElementFitted2D(elements[first + i]);
    RestoreNewContextState();
  }
  glFinish();
  // Read in the driver's own order (blue, green, red, alpha: a plain copy on the software
  // renderer, where three-byte rows are packed pixel by pixel), into a buffer kept between batches.
  static std::vector<uint8_t> *kept = new std::vector<uint8_t>;
  std::vector<uint8_t> &rows = *kept;
  const size_t stride = size_t(width) * 4;
  if (!ReadColour(width, height, rows, int(stride), GL_BGRA))
    return false;
  for (size_t i = 0; i < count; ++i) {
    cDIBDC &dib = *dibs[first + i];
    const int x = int(i % size_t(columns)) * side, y = int(i / size_t(columns)) * side;
    for (int row = 0; row < side; ++row) {
      const uint8_t *from = rows.data() + size_t(y + row) * stride + size_t(x) * 4;
      uint8_t *to = dib.Pixels() + size_t(row) * size_t(dib.Stride());
      for (int column = 0; column < side; ++column, from += 4, to += 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
    }
    drawn[first + i] = true;
  }
  return true;
}

} // namespace

void FittedBox2D(const cExtentBox2D &extent, float out[4])
{
  float minX = std::min(extent.minX, extent.maxX), maxX = std::max(extent.minX, extent.maxX);
  float minY = std::min(extent.minY, extent.maxY), maxY = std::max(extent.minY, extent.maxY);
  const float e = (maxX - minX) / 3.0f;
  out[0] = minX - e;
  out[1] = minY - e;
  out[2] = maxX + e;
  out[3] = maxY + e;
}

void FitView2D(cVIEW_PARAM2D &view, const float box[4])
{
  view.centre[0] = (box[0] + box[2]) * 0.5f;
  view.centre[1] = (box[1] + box[3]) * 0.5f;
  view.viewHeight = ((box[2] - box[0]) + (box[3] - box[1])) * view.scale * 0.5f;
}

void FitCamera3D(cVIEW_PARAM3D &camera, const cBoundBox3D *box)
{
  float lo[3] = {0, 0, 0}, hi[3] = {50, 50, 50};
  if (box && !box->empty) {
    lo[0] = box->minX, lo[1] = box->minY, lo[2] = box->minZ;
    hi[0] = box->maxX, hi[1] = box->maxY, hi[2] = box->maxZ;
  }
  const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  float g = std::sqrt(dx * dx + dy * dy + dz * dz) * 5.0f / 9.0f;
  if (!(g >= 0.01f))
    g = 0.01f;
  for (int i = 0; i < 3; ++i)
    camera.target[i] = (lo[i] + hi[i]) * 0.5f;
  camera.zNear = g;
  camera.zFar = 10 * g;
  camera.zoom = g / 3;
  camera.distance = 3 * g;
  camera.panX = 0;
}

void DrawElementFitted2D(cAtom *element)
{
  const int32_t previousMode = CurrentDrawMode;
  SetDrawMode(6, 0);
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_NORMALIZE, GL_AUTO_NORMAL, GL_POLYGON_SMOOTH, GL_CULL_FACE})
    glDisable(cap);
  glShadeModel(GL_FLAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);

  cVIEW_PARAM2D view;
  view.Apply();
  cExtentBox2D extent;
  extent.minX = extent.minY = 1e10f;
  extent.maxX = extent.maxY = -1e10f;
  if (element)
    element->ExtentPoints2D(nullptr, extent);
  float box[4];
  FittedBox2D(extent, box);
  FitView2D(view, box);
  view.Apply();
  glClearColor(1, 1, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  if (element)
    element->Draw(0);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  SetDrawMode(previousMode);
}

void DrawElementFitted3D(cAtom *element, int32_t flags)
{
  cBoundBox3D extent;
  if (element)
    element->ExtentAll(nullptr, extent);
  cVIEW_PARAM3D camera;
  FitCamera3D(camera, element ? &extent : nullptr);
  camera.ApplyAspect(nullptr);
  cBorrowedElement borrowed(element);
  cAtomList aux;
  if (flags < 0)
    RenderJitteredPasses(&borrowed.group, &aux, nullptr, camera, 0, nullptr);
  else
    DrawHiddenLineScene(&borrowed.group, &aux, camera, flags, nullptr);
}

bool RenderViewInto(bool is3D, cAtom *element, int32_t width, int32_t height, int32_t style)
{
  if (!mdlt::GlContextIsCurrent() || width < 1 || height < 1)
    return false;
  glViewport(0, 0, width, height);
  if (element && element->TypeId() == ATOM_2DSCENE3D) {
    auto &sceneElement = static_cast<cOglScene2D &>(*element);
    cAtomList empty;
    cAtomList *list = nullptr;
    if (sceneElement.Scene() && sceneElement.Scene()->IsList())
      list = static_cast<cAtomList *>(sceneElement.Scene());
    else if (cPage3DLookup *pages = Page3DLookup())
      list = pages->Find3DPageElements(sceneElement.SceneName());
    if (!list)
      list = &empty;
    cAtomList aux;
    cVIEW_PARAM3D camera = sceneElement.camera;
    if (style == 0 || style == 1)
      DrawHiddenLineScene(list, &aux, camera,
                          style == 0 ? kHiddenLineGreyEdges | kHiddenLineJittered
                                     : kHiddenLineGreyEdges | kHiddenLineJittered | kHiddenLineFilled,
                          nullptr);
    else
      RenderJitteredPasses(list, &aux, nullptr, camera, kPassCountBits, nullptr);
    return true;
  }
  if (is3D)
    DrawElementFitted3D(element, (style & 1) ? kHiddenLineGreyEdges : -1);
  else
    DrawElementFitted2D(element);
  return true;
}

bool RenderViewToDIB(bool is3D, cAtom *element, cDIBDC &dib, cPBuffer *buffer)
{
  if (dib.IsEmpty())
    return false;
  const int width = dib.Width(), height = dib.Height();
  cGlContext guard;
  if (!buffer)
    return DrawInKeptBuffer(is3D, element, dib);
  if (!buffer->IsOpen() || buffer->Width() != width || buffer->Height() != height)
    buffer->Open(width, height);
  if (!buffer->IsOpen() || !buffer->MakeCurrent())
    return false;
  return DrawAndRead(is3D, element, dib);
}

bool ReadViewIntoDIB(bool is3D, cAtom *element, cDIBDC &dib)
{
  if (dib.IsEmpty() || !mdlt::GlContextIsCurrent())
    return false;
  return DrawAndRead(is3D, element, dib);
}

bool ViewsBufferMade() { return TileBuffer().buffer.IsOpen(); }

std::vector<bool> RenderViewsToDIBs(bool is3D, const std::vector<cAtom *> &elements, const std::vector<cDIBDC *> &dibs)
{
  std::vector<bool> drawn(elements.size(), false);
  if (elements.empty() || dibs.size() != elements.size())
    return drawn;
  const int side = dibs.front() ? dibs.front()->Width() : 0;
  for (const cDIBDC *dib : dibs)
    if (!dib || dib->IsEmpty() || dib->Width() != side || dib->Height() != side)
      return drawn;
  cGlContext guard;
  cKeptBuffer &tiles = TileBuffer();
  mdlt::cGlBackend &backend = mdlt::GlBackend();
  const bool usable = side <= kTileBufferSide && (!tiles.buffer.IsOpen() || tiles.backend == &backend);
  if (usable && !tiles.buffer.IsOpen()) {
    tiles.saved = false;
    tiles.backend = &backend;
    tiles.buffer.Open(kTileBufferSide, kTileBufferSide);
  }
  if (!usable || !tiles.buffer.IsOpen() || !tiles.buffer.MakeCurrent()) {
    // Another back end than the buffer's, or a picture larger than it: one picture at a time.
    for (size_t i = 0; i < elements.size(); ++i)
      drawn[i] = DrawInOwnBuffer(is3D, elements[i], *dibs[i]);
    return drawn;
  }
  if (!tiles.saved) {
    SaveNewContextState();
    tiles.saved = true;
  }
  const int columns = kTileBufferSide / side;
  const size_t perPass = size_t(columns) * size_t(columns);
  for (size_t first = 0; first < elements.size(); first += perPass)
    if (!DrawTiles(is3D, elements, dibs, first, std::min(perPass, elements.size() - first), columns, drawn))
      break;
  return drawn;
}

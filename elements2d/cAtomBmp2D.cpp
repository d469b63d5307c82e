// Pictures on 2D pages: the bitmap and the 3D-view frame.
#include "cAtomBmp2D.h"
#include "NamedCalls2D.h"

#include "AtomStream.h"
#include "GlProjection.h"
#include "JpegCodec.h"
#include "Lines2D.h"
#include "Page3DLookup.h"
#include "PickContext.h"
#include "PickHost.h"
#include "cAtomList.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "Vertices2D.h"
#include "cAtomArc2D.h"
#include "cColor3D.h"
#include "cDC.h"
#include "cDIBDC.h"
#include "PictureFile.h"
#include "cVIEW_PARAM2D.h"
#include "cMatrix3D.h"
#include "cVirtualArc.h"
#include "ProgramSettings.h"
#include "cStockTexture.h"

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {
// The picture's own frame, with its corners in counter-clockwise order. Drawing, device output,
// picking and extents all take these corners through the element's matrix.
constexpr float kUnitSquare[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr int32_t kImageMarker = 100;

// Keeps the viewport and both matrices (and, when asked, every attribute) for one scope.
class cGlViewGuard {
public:
  explicit cGlViewGuard(bool attributes) : attributes(attributes)
  {
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Saved before the matrix mode changes and restored after the matrices are popped, because
    // GL_ALL_ATTRIB_BITS includes the matrix mode and so brings back the caller's. Without
    // attributes GL_MODELVIEW stays current afterwards.
    if (attributes)
      glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
  }
  ~cGlViewGuard()
  {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (attributes)
      glPopAttrib();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  cGlViewGuard(const cGlViewGuard &) = delete;
  cGlViewGuard &operator=(const cGlViewGuard &) = delete;

private:
  GLint viewport[4];
  bool attributes;
};

cPoint2D Map(const cMatrix2D &m, float x, float y)
{
  return {float(x * m.m00 + y * m.m10 + m.tx), float(x * m.m01 + y * m.m11 + m.ty)};
}

void EmitCorners(const cMatrix2D &m)
{
  for (const auto &c : kUnitSquare) {
    const cPoint2D p = Map(m, c[0], c[1]);
    EmitPickPoint(p.x, p.y, 0);
  }
}
} // namespace

namespace {
cPicture2DDialogs *installedDialogs = nullptr;
}

cPicture2DDialogs *SetPicture2DDialogs(cPicture2DDialogs *dialogs)
{
  cPicture2DDialogs *old = installedDialogs;
  installedDialogs = dialogs;
  return old;
}

int32_t cAtomBmp2D::Edit(void *parentWindow, void *points)
{
  if (!installedDialogs)
    return 0;
  // The 2D view hands its construction points when it creates the frame, none when it edits one.
  if (auto *frame = dynamic_cast<cAtom2DView3D *>(this)) {
    const int32_t answer = installedDialogs->RenderFrame(parentWindow, *frame, points != nullptr);
    if (answer == 0)
      return 0;
    ReleaseGL(); // a new picture is uploaded at the next draw
    return answer == 2 ? 2 : 1;
  }
  if (!installedDialogs->EditBitmap(parentWindow, *this))
    return 0;
  ReleaseGL();
  // A bitmap whose options were confirmed answers 2; the 2D view takes any non-zero answer as a
  // change (points removed, redrawn, document modified).
  return 2;
}

// ---- bitmap -------------------------------------------------------------------------------------

cAtomBmp2D::cAtomBmp2D()
{
  frameColor.Rgba() = Current2DStyle.lineColor.Rgba();
  frameWidth = Current2DStyle.lineWidth;
}

cAtomBmp2D::~cAtomBmp2D() { ReleaseGL(); }

// When there is a texture, the GL context that holds it has to be current. Zeroing the name makes
// the next Draw upload again and lets a second release do nothing.
void cAtomBmp2D::ReleaseGL()
{
  if (texture) {
    glDeleteTextures(1, &texture);
    texture = 0;
  }
}

void cAtomBmp2D::SetLineColor(const cColorMaterial *color) { cColor3D::CopyFrom(frameColor, color); }

void cAtomBmp2D::Corners(cPoint2D out[4]) const
{
  for (int i = 0; i < 4; ++i)
    out[i] = Map(matrix, kUnitSquare[i][0], kUnitSquare[i][1]);
}

void cAtomBmp2D::Dump()
{
  TracePrintf("cAtomBmp2D\n");
  TracePrintf("[virtual ATOM2D]\n");
  DumpBase();
}

void cAtomBmp2D::Draw(uint32_t drawFlags)
{
  cMatrix3D M;
  Matrix3DFromMatrix2D(M, matrix);
  glPushMatrix();
  glMultMatrixd(M.m);
  // The picture belongs to the single and first passes. Highlighting leaves it out and draws just
  // the outline, even for an element without kBorder.
  if (!HighlightPass && !(drawFlags & kDraw2DSecondPass)) {
    const bool withAlpha = flags & kKeyColour;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    if (withAlpha) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0.5f);
    }
    // The texture is made at the first draw that needs it and reused until ReleaseGL, so code that
    // changes the image has to call that, or the old picture goes on showing.
    if (texture) {
      glBindTexture(GL_TEXTURE_2D, texture);
    } else {
      std::vector<uint8_t> pixels;
      int w = 0, h = 0;
      // Refused bytes leave the texture unmade: the square is drawn plain, and tried again next time.
      if (image.Length() && image.DecodeForTexture(pixels, w, h, withAlpha)) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const cPictureUpload upload = ChoosePictureUpload(CurrentPictureTextureCaps(), withAlpha,
                                                          ProgramSettings().textureQuality2D, DrawingIntoBitmap);
        if (!UploadPictureTexture(pixels.data(), w, h, withAlpha, upload)) {
          glDeleteTextures(1, &texture); // tried again at the next draw
          texture = 0;
          glDisable(GL_TEXTURE_2D);
        }
      } else {
        glDisable(GL_TEXTURE_2D);
      }
    }
    glDisable(GL_BLEND);
    glRecti(0, 0, 1, 1);
    glPopAttrib();
  }
  const bool border = HighlightPass || (flags & kBorder);
  if (border) {
    if (!HighlightPass) {
      glColor4ubv(&frameColor.r);
      if (!(drawFlags & kDraw2DSecondPass)) {
        // Turns the stored width into a drawing width. A frameWidth of 5 with a LineWidthScale of
        // 1 gives 0.5, so the half width is 0.25; if 0.5 is less than a pixel, 0 is set instead.
        const double w = frameWidth / LineWidthScale * 0.1;
        SetDashPattern(0, nullptr, 0);
        HalfLineWidth = w >= PixelWorldSize ? float(w / 2) : 0.0f;
      }
    }
    BeginDashedLines2D(1);
    for (const auto &c : kUnitSquare)
      DashedVertex2D(c[0], c[1]);
    EndDashedLines2D();
  }
  glPopMatrix();
}

cPictureTextureCaps CurrentPictureTextureCaps()
{
  // The library packs the version as ten times the major number plus the minor, so 14 means OpenGL
  // 1.4 and 20 means 2.0. A context has to be current.
  const int version = epoxy_gl_version();
  return {version >= 14 || epoxy_has_gl_extension("GL_SGIS_generate_mipmap"),
          version >= 20 || epoxy_has_gl_extension("GL_ARB_texture_compression")};
}

cPictureUpload ChoosePictureUpload(const cPictureTextureCaps &caps, bool alpha, bool keepQuality, bool intoBitmap)
{
  // This test comes first, so drawing into a bitmap overrides both compression and quality. The 3
  // or 4 is a component count, which GLU accepts as an internal format.
  if (!caps.generateMipmap || intoBitmap)
    return {true, alpha ? 4u : 3u};
  if (caps.compression && !keepQuality)
    return {false, alpha ? uint32_t(GL_COMPRESSED_RGBA_ARB) : uint32_t(GL_COMPRESSED_RGB_ARB)};
  return {false, alpha ? uint32_t(GL_RGBA8) : uint32_t(GL_RGB8)};
}

// Works on whichever texture is bound to GL_TEXTURE_2D, so the caller binds one first and discards
// it on false, as Draw does.
bool UploadPictureTexture(const uint8_t *pixels, int w, int h, bool alpha, const cPictureUpload &upload)
{
  if (!pixels || w <= 0 || h <= 0)
    return false;
  // The count is limited because glGetError can go on answering an error, for example without a
  // current context.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  } // earlier errors are not this upload's
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Rows are taken as padded to 4 bytes: a BGR row of 5 pixels has 15 bytes and occupies 16. The
  // client attributes pushed above give the caller its own unpack settings back.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  const GLenum source = alpha ? GL_BGRA : GL_BGR;
  bool ok;
  if (upload.gluMipmaps) {
    ok = gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(upload.internalFormat), w, h, source, GL_UNSIGNED_BYTE, pixels) == 0;
  } else {
    // Has to be set before glTexImage2D, since uploading level 0 is what triggers the mipmaps. The
    // minifying filter set below needs the complete set of levels.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(upload.internalFormat), w, h, 0, source, GL_UNSIGNED_BYTE, pixels);
    ok = glGetError() == GL_NO_ERROR;
  }
  glPopClientAttrib();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return ok;
}

void cAtomBmp2D::DrawToDC(cDC *device, uint32_t drawFlags)
{
  if (!device || (drawFlags & kDraw2DSecondPass))
    return;
  const cMatrix2Df m = DeviceMatrix2D(matrix);
  device->PushMatrix();
  device->MultMatrix2D(&m);
  device->DrawJpeg(image.Bytes().data(), image.Length());
  if (flags & kBorder) {
    device->SetLineColor(static_cast<int32_t>(frameColor.ColorRef()));
    device->SetLineWidth(frameWidth);
    device->SetLineStyle(0);
    device->Begin(2);
    for (const auto &c : kUnitSquare)
      device->Vertex(c[0], c[1], 0);
    device->End();
  }
  device->PopMatrix();
}

void cAtomBmp2D::EnumPoints() { EmitCorners(matrix); }

void cAtomBmp2D::Transform2D(const cMatrix2D &t)
{
  RotateWith3D(t);
  Matrix2DMultiply(matrix, t);
}

void cAtomBmp2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  // The element's own matrix acts first, then the outer one. Four corners are enough, because an
  // affine map turns the square into a parallelogram.
  cMatrix2D used = matrix;
  if (outer)
    Matrix2DMultiply(used, *outer);
  for (const auto &c : kUnitSquare)
    ExtentAdd2D(box, &used, c[0], c[1]);
}

// Also the first part of the 3D-view frame's record. The byte count goes ahead of the image data,
// and an empty image writes a count of 0 and no data; LoadBitmap reads in the same order.
bool cAtomBmp2D::SaveBitmap(cVirtualArc &arc)
{
  const std::vector<uint8_t> &bytes = image.Bytes();
  return SaveHeader(arc) && arc.WriteValue<int32_t>(flags) && arc.WriteValue<int32_t>(kImageMarker) &&
         arc.WriteValue<int32_t>(int32_t(bytes.size())) &&
         (bytes.empty() || arc.Write(bytes.data(), uint32_t(bytes.size()))) && SaveColorRecord(frameColor, arc) &&
         arc.WriteValue<uint8_t>(frameWidth) && Matrix2DSave(matrix, arc);
}

bool cAtomBmp2D::LoadBitmap(cVirtualArc &arc)
{
  if (!LoadHeader(arc))
    return false;
  // A header version below 52 means a record without flags, and the member then keeps the value it
  // had.
  if (AtomHeaderVersion >= 52 && !arc.ReadValue(flags))
    return false;
  ReleaseGL();
  image.SetBytes({});
  int32_t marker = 0, count = 0;
  // The count is checked against the bytes available before the buffer is allocated, so a damaged
  // record cannot ask for a huge one.
  if (!arc.ReadValue(marker) || !arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count)))
    return false;
  if (count > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    if (!arc.Read(bytes.data(), uint32_t(count)))
      return false;
    image.SetBytes(std::move(bytes));
  }
  return LoadColorRecord(frameColor, arc) && arc.ReadValue(frameWidth) && Matrix2DLoad(matrix, arc);
}

bool cAtomBmp2D::Save(cVirtualArc &arc) { return SaveBitmap(arc); }
bool cAtomBmp2D::Load(cVirtualArc &arc) { return LoadBitmap(arc); }

void cAtomBmp2D::CopyBitmap(const cAtomBmp2D &source)
{
  // The texture is left out on purpose: each element deletes its own, so a shared name would be
  // deleted twice. The copy makes one at its first draw.
  CopyHeader(source);
  frameColor = source.frameColor;
  frameWidth = source.frameWidth;
  matrix = source.matrix;
  flags = source.flags;
  image.CopyFrom(source.image);
}

cAtom *cAtomBmp2D::Clone() const
{
  auto *copy = new cAtomBmp2D;
  copy->CopyBitmap(*this);
  return copy;
}

namespace {
int FlagsCall(cAtom &self, cScriptCall &call, int)
{
  auto *bitmap = dynamic_cast<cAtomBmp2D *>(&self);
  if (!bitmap)
    return call.Fail("class internal error");
  call.PushInteger(bitmap->flags);
  return 1;
}
} // namespace

int cAtomBmp2D::LuaProperty(lua_State *state, const char *name)
{
  if (name && std::strcmp(name, "flags") == 0)
    if (Element2DCallRunner runner = Element2DCallRunnerHook())
      return runner(state, *this, FlagsCall, 0);
  return cAtom2D::LuaProperty(state, name);
}

cAtomBmp2D *NewBmp2DFromImageFile(int32_t count, const cVertex2D *points, const std::string &path,
                                  std::string *error)
{
  std::unique_ptr<cPicture> picture = LoadPictureFile(path, cDIBDC::Fit(true), error);
  if (!picture)
    return nullptr;
  cDIBDC dib;
  auto bitmap = std::make_unique<cAtomBmp2D>();
  const bool made = dib.LoadPicture(*picture, true) && !dib.IsEmpty();
  // The loaded picture is freed before the encoder runs, so that the two do not hold memory at the
  // same time.
  picture.reset();
  if (!made || !bitmap->image.EncodeRGB(dib.Width(), dib.Height(), dib.Pixels(), false) || !bitmap->image.Length()) {
    if (error)
      *error = "The picture file [" + path + "] cannot be made into a bitmap (not enough memory).";
    return nullptr;
  }
  const int w = dib.Width(), h = dib.Height();
  // Without a usable box, five pixels make one unit at a scale of 1, so a width of 500 pixels
  // becomes 100 units.
  double s = 1.0 / (double(Current2DScale) * 5);
  double cx = 0, cy = 0;
  if (points && count == 2) {
    // One scale for both axes keeps the aspect ratio. A 200 by 100 picture in a 40 by 10 box has
    // scales 0.2 and 0.1, averaged to 0.15, and comes out 30 by 15, so it need not match the box.
    const double s2 = (std::fabs(double(points[1].x) - points[0].x) / w +
                       std::fabs(double(points[1].y) - points[0].y) / h) / 2;
    if (s2 > 0.001)
      s = s2;
    cx = std::min(points[0].x, points[1].x);
    cy = std::min(points[0].y, points[1].y);
  } else if (points && count > 0) {
    cx = points[0].x;
    cy = points[0].y;
  }
  bitmap->matrix = {w * s, 0, 0, h * s, cx, cy};
  // The name: base name and extension, when the base has at most 30 characters and the extension
  // at most 15.
  const std::filesystem::path file(path);
  const std::string base = file.stem().string(), extension = file.extension().string();
  // extension() includes the dot, hence 16 here for 15 characters. A longer name is not shortened;
  // the element then gets no name from the file.
  if (!base.empty() && base.size() <= 30 && extension.size() <= 16) {
    std::string name = (base + extension).substr(0, 46);
    bitmap->SetName(name.c_str(), true);
  }
  return bitmap.release();
}

// ---- frame --------------------------------------------------------------------------------------

cAtom2DView3D::cAtom2DView3D() { camera.zoom = 0.01f; }

void cAtom2DView3D::Dump()
{
  TracePrintf("cAtom2DView3D\n");
  TracePrintf("[virtual ATOM2D]\n");
  DumpBase();
}

bool cAtom2DView3D::Save(cVirtualArc &arc)
{
  return SaveBitmap(arc) && camera.Save(arc) && arc.WriteString(pageName) && arc.WriteValue<int32_t>(renderType) &&
         arc.WriteValue<int32_t>(renderQuality);
}

bool cAtom2DView3D::Load(cVirtualArc &arc)
{
  char name[kPageNameMax + 1] = {};
  if (!LoadBitmap(arc) || !camera.Load(arc) || !arc.ReadStringBuf(name, sizeof name) ||
      !arc.ReadValue(renderType) || !arc.ReadValue(renderQuality))
    return false;
  pageName = name;
  return true;
}

cAtom *cAtom2DView3D::Clone() const
{
  auto *copy = new cAtom2DView3D;
  copy->CopyBitmap(*this);
  copy->camera.CopyFrom(camera);
  copy->pageName = pageName;
  copy->renderType = renderType;
  copy->renderQuality = renderQuality;
  return copy;
}

// Projects (0, 0, 0) and (1, 1, 1) with the frame's camera into a viewport of the picture's pixel
// size and derives the page units per pixel from their distance. Without a readable picture or a
// usable projection the matrix stays as it is.
void cAtom2DView3D::SetTrueScale()
{
  const std::vector<uint8_t> &bytes = image.Bytes();
  const std::optional<mdlt::cJpegHeader> header =
      bytes.empty() ? std::nullopt : mdlt::ReadJpegHeader(bytes.data(), bytes.size());
  if (!header || header->width <= 0 || header->height <= 0)
    return;
  const int w = header->width, h = header->height;
  cGlProjection projection;
  float a[3] = {}, b[3] = {};
  bool projected = false;
  {
    cGlViewGuard guard(false);
    glViewport(0, 0, w, h);
    camera.Apply();
    projected = projection.Capture() && projection.Project(0, 0, 0, a[0], a[1], a[2]) &&
                projection.Project(1, 1, 1, b[0], b[1], b[2]);
  }
  if (!projected)
    return;
  double l2 = 0;
  for (int i = 0; i < 3; ++i)
    l2 += double(b[i] - a[i]) * double(b[i] - a[i]);
  if (!(l2 > 0) || !std::isfinite(l2))
    return; // a camera that shows no extent gives no scale
  // When the two points differ by 10 in x and y and by 0 in depth, l2 is 200 and s is 0.1, so 500
  // pixels become 50 units.
  const double s = std::sqrt(2 / l2);
  matrix = {w * s, 0, 0, h * s, double(float(matrix.tx)), double(float(matrix.ty))};
}

// Carries a pick on the frame into the 3D page it shows: from window to page, to the unit square,
// to a picture pixel, then a pick among that page's elements and back to the 2D page. A pick
// outside the square, or one that finds no element, offers the frame's corners instead.
void cAtom2DView3D::PickThrough(bool boxMode)
{
  cPage3DLookup *lookup = Page3DLookup();
  cAtomList *page = lookup ? lookup->Find3DPageElements(pageName) : nullptr;
  if (!page) {
    EmitCorners(matrix);
    return;
  }
  const std::vector<uint8_t> &bytes = image.Bytes();
  const std::optional<mdlt::cJpegHeader> header =
      bytes.empty() ? std::nullopt : mdlt::ReadJpegHeader(bytes.data(), bytes.size());
  if (!header || header->width <= 0 || header->height <= 0)
    return;
  // The pick point on the page, through the projection its context captured, then into the
  // picture's unit square.
  PickContext *context = InnermostPickContext();
  if (!context) {
    EmitCorners(matrix);
    return;
  }
  const cGlProjection &p = context->projection;
  // Maps the window position to the range -1 to 1: in a viewport 800 wide starting at 0, windowX
  // 600 gives 0.5. The max keeps an empty viewport from dividing by zero.
  const double nx = (context->windowX - p.viewport[0]) / std::max(1, p.viewport[2]) * 2 - 1;
  const double ny = (context->windowY - p.viewport[1]) / std::max(1, p.viewport[3]) * 2 - 1;
  const double *c = p.clipInverse.m;
  double world[2] = {context->windowX, context->windowY};
  // Applies the inverse clip matrix at depth -1, hence the minus signs on the c[8], c[9] and c[11]
  // terms. When hw is practically 0 the division is skipped and the window coordinates stand.
  const double hw = nx * c[3] - c[11] + ny * c[7] + c[15];
  if (std::fabs(hw) > 1e-300) {
    world[0] = (nx * c[0] + ny * c[4] - c[8] + c[12]) / hw;
    world[1] = (nx * c[1] + ny * c[5] - c[9] + c[13]) / hw;
  }
  cMatrix2D inverse = matrix;
  if (!Matrix2DInvert(inverse)) {
    EmitCorners(matrix);
    return;
  }
  const double u = world[0] * inverse.m00 + world[1] * inverse.m10 + inverse.tx;
  const double v = world[0] * inverse.m01 + world[1] * inverse.m11 + inverse.ty;
  if (!(u > 0 && u < 1 && v > 0 && v < 1)) {
    EmitCorners(matrix);
    return;
  }
  const int w = header->width, h = header->height;
  // Pick in the page as the picture shows it: its size as the viewport, the frame's camera.
  bool found = false;
  float best[3] = {0, 0, 0};
  {
    cGlViewGuard guard(true);
    glViewport(0, 0, w, h);
    camera.Apply();
    // Comes after the camera is applied, because the new context captures the projection in force.
    // In a 400 by 300 picture, u = 0.25 and v = 0.5 give the pixel position (100, 150).
    cPickToken token = PushPickContext(float(w * u), float(h * v), NearestPointCallback);
    if (token.Open()) {
      if (boxMode)
        EnumSceneBoxes(*page);
      else
        page->EnumPoints();
      PickContext *inner = InnermostPickContext();
      if (inner && inner->bestElement) {
        std::copy(inner->bestPoint, inner->bestPoint + 3, best);
        // Noted while best still holds the 3D point; ProjectInPlaceF overwrites it further down.
        lookup->NoteLastPicked3DPoint(best);
        found = true;
      }
      PopPickContext(token);
    }
    // Has to run inside this scope, while the frame's camera and the picture-sized viewport are
    // current; the guard puts the caller's view back right after.
    found = found && ProjectInPlaceF(best);
  }
  if (!found) {
    EmitCorners(matrix);
    return;
  }
  const cPoint2D p2 = Map(matrix, best[0] / float(w), best[1] / float(h));
  // The inner context has been popped by now, so this point goes to the pick that was running
  // before.
  EmitPickPoint(p2.x, p2.y, 0);
}

void cAtom2DView3D::EnumSceneBoxes(cAtomList &list)
{
  for (cAtom *element = list.First(); element; element = element->next) {
    cBoundBox3D box;
    element->ExtentPoints(nullptr, box);
    if (box.empty)
      continue;
    // Set before the corners are emitted, so that a hit on one of them is credited to this
    // element.
    SetPickElement(element);
    // The three low bits of k choose min or max for each axis: k = 5 gives minX, maxY and minZ.
    for (int k = 0; k < 8; ++k)
      EmitPickPoint((k & 1) ? box.minX : box.maxX, (k & 2) ? box.minY : box.maxY, (k & 4) ? box.minZ : box.maxZ);
  }
}

cAtom2DView3D *NewAtom2DView3D(const cVertex2D points[2], const cMatrix2D *m)
{
  if (!points)
    return nullptr;
  float x0 = points[0].x, y0 = points[0].y, x1 = points[1].x, y1 = points[1].y;
  if (m) {
    const cPoint2D a = Map(*m, x0, y0), b = Map(*m, x1, y1);
    x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  }
  const float width = std::fabs(x0 - x1), height = std::fabs(y0 - y1);
  // Turns away a box without width or height, whose matrix PickThrough could not invert.
  if (width < 0x1p-23f || height < 0x1p-23f)
    return nullptr;
  // The corner from the points as given: per axis the first, or the second when the first
  // transformed coordinate is the larger.
  const float cx = x0 > x1 ? points[1].x : points[0].x;
  const float cy = y0 > y1 ? points[1].y : points[0].y;
  auto *frame = new cAtom2DView3D;
  frame->matrix = {width, 0, 0, height, cx, cy};
  return frame;
}

// The 3D-scene element of 2D pages: records, drawing on screen and into devices, points.
#include "cOglScene2D.h"

#include "AtomStream.h"
#include "FillPatterns.h"
#include "GlProjection.h"
#include "Lines2D.h"
#include "PickContext.h"
#include "PickHost.h"
#include "ProgramSettings.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cDC.h"
#include "cGlContext.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Borrowed, never deleted here. It stays null until SetSceneServices installs something, so the
// methods below test it before use.
cSceneServices *InstalledServices = nullptr;

// Content selectors of the record.
constexpr int32_t kNoContent = 0;
constexpr int32_t kSceneGroup = 1;
// When loading, every negative selector means the cell stream, and a positive one other than
// kSceneGroup is the number of legacy primitives that follow.
constexpr int32_t kMacroStream = -1;
// A legacy primitive record holds at least its tag, a colour record (5 bytes), a count and a kind.
constexpr uint64_t kMinLegacyPrimitiveBytes = 1 + 5 + 2 + 2;

// The 2D matrix as a column-major 4 x 4 matrix for OpenGL.
void MultPlacement(const cMatrix2D &m)
{
  // The first four numbers are the first column, so OpenGL computes the same x and y as MapPoint.
  // z passes through unchanged, which keeps scene depths intact.
  const double g[16] = {m.m00, m.m01, 0, 0, m.m10, m.m11, 0, 0, 0, 0, 1, 0, m.tx, m.ty, 0, 1};
  glMultMatrixd(g);
}

// x and y come in by value, so the outputs may be the same variables as the inputs, as
// ExtentPoints2D does for the outer matrix. With m00 = 2, m10 = 0 and tx = 5, x = 3 gives 11.
void MapPoint(const cMatrix2D &m, double x, double y, double &ox, double &oy)
{
  ox = x * m.m00 + y * m.m10 + m.tx;
  oy = x * m.m01 + y * m.m11 + m.ty;
}

// OpenGL transforms a plane by the modelview matrix current at glClipPlane, so the matrices that
// place the rectangle must be multiplied in before this call. A point is kept where ax + by + cz +
// dw >= 0.
void SetClipPlanes(const double (&planes)[5][4])
{
  for (int i = 0; i < 5; ++i) {
    glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
    glEnable(GL_CLIP_PLANE0 + i);
  }
}

void ClipPlanesOff()
{
  for (int i = 0; i < 5; ++i)
    glDisable(GL_CLIP_PLANE0 + i);
}

// The attribute settings shared by the recorded and the live drawing.
void SceneAttributes()
{
  const cProgramSettings &settings = ProgramSettings();
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_POINT_SMOOTH);
  if (settings.printing)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
  glLineWidth(settings.printing ? settings.lineWidthPrinting : 1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  // Depth left by the page or by another scene would otherwise hide parts of this one. The clear
  // obeys the depth mask, so it has to come after glDepthMask(GL_TRUE).
  glClear(GL_DEPTH_BUFFER_BIT);
}

// The offset separates the depth of the faces from that of the edges drawn later at the same
// positions. With style 0 the faces write depth but no colour: they hide edges without being seen.
void FaceOffsetOn(int32_t renderStyle)
{
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPolygonOffset(ProgramSettings().polygonOffset, 1.0f);
  glEnable(GL_POLYGON_OFFSET_FILL);
  if (renderStyle == 0)
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

// Colour writes come back on because FaceOffsetOn may have switched them off. Depth writes go off,
// so the hidden and the visible edges are both tested against the faces alone, whatever order the
// edges come in.
void EdgesMode()
{
  SetDrawMode(0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// The grey of the edges of a live scene, drawn in the plain mode: the mode's grey level, which an
// element's material takes there, and the current colour for what draws without a material.
void EdgeGrey(uint8_t level)
{
  if (CurrentTrap)
    CurrentTrap->SetGrayLevel(level);
  glColor3ub(level, level, level);
}

// The cast relies on LuaProperty handing over its own object as self.
int SceneScriptCall(cAtom &self, cScriptCall &call, int)
{
  call.PushInteger(static_cast<cOglScene2D &>(self).RenderStyleWord());
  return 1;
}

} // namespace

cSceneServices *SceneServices() { return InstalledServices; }

// Returns the previous services so that a caller can put them back.
cSceneServices *SetSceneServices(cSceneServices *services)
{
  cSceneServices *old = InstalledServices;
  InstalledServices = services;
  return old;
}

void RegisterOglScene2D()
{
  RegisterAtomClass(ATOM_2DSCENE3D, [] { return new cOglScene2D; });
}

// ---- construction and fields --------------------------------------------------------------------

cOglScene2D::cOglScene2D() : lineWidth(Current2DStyle.lineWidth)
{
  camera.zoom = 0.01f;
}

cOglScene2D::~cOglScene2D() = default;

void cOglScene2D::SetLineColor(const cColorMaterial *colour) { cColor3D::CopyFrom(lineColour, colour); }

void cOglScene2D::SetSceneName(const std::string &name)
{
  // Whole UTF-8 characters only, at most kMaxSceneName of them.
  size_t bytes = 0, characters = 0;
  while (bytes < name.size() && characters < kMaxSceneName) {
    const auto lead = static_cast<unsigned char>(name[bytes]);
    // The lead byte gives the length; a stray continuation byte (0x80 to 0xBF) counts as one
    // character of one byte. With 30 characters kept, a name of 31 two-byte characters is cut to
    // 60 bytes.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A last character whose bytes are not all there is dropped whole.
    if (bytes + length > name.size())
      break;
    bytes += length;
    ++characters;
  }
  sceneName.assign(name, 0, bytes);
}

// Even a null macro deletes an owned scene, after which the element shows the page named by
// sceneName.
void cOglScene2D::SetMacro(std::unique_ptr<cSceneMacro> newMacro)
{
  scene.reset();
  macro = std::move(newMacro);
}

// Takes ownership of the group and deletes the previous one. Do not pass the group already held:
// the reset would delete it and keep the dangling pointer.
void cOglScene2D::SetScene(cAtom *group)
{
  macro.reset();
  scene.reset(group);
}

// A recorded macro does not count here; Draw and EnumPoints deal with it before they ask.
bool cOglScene2D::IsLive() const
{
  if (scene)
    return true;
  cSceneServices *services = SceneServices();
  return services && !sceneName.empty() && services->HasPage3D(sceneName);
}

void cOglScene2D::Dump()
{
  TracePrintf("cOglScene2D\n");
  TracePrintf("Scene : %s\n", sceneName.c_str());
  TracePrintf("Viewport size: %f, %f\n", double(size[0]), double(size[1]));
}

// ---- geometry -----------------------------------------------------------------------------------

void cOglScene2D::Transform2D(const cMatrix2D &matrix)
{
  RotateWith3D(matrix);
  // Only the placement takes up the change; size, and with it the aspect given to the camera,
  // stays as it was.
  Matrix2DMultiply(placement, matrix);
}

void cOglScene2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  // All four corners are needed, because a rotated placement can put any of them at the extreme.
  const float corners[4][2] = {{0, 0}, {size[0], 0}, {size[0], size[1]}, {0, size[1]}};
  for (const auto &c : corners) {
    double x, y;
    MapPoint(placement, c[0], c[1], x, y);
    if (outer)
      MapPoint(*outer, x, y, x, y);
    ExtentBoxAdd(box, float(x), float(y));
  }
}

// ---- records ------------------------------------------------------------------------------------

bool cOglScene2D::Save(cVirtualArc &arc)
{
  // The order of the fields is the file format and must match Load. The chain stops at the first
  // failed write.
  if (!SaveHeader(arc) || !camera.Save(arc) || !SaveColorRecord(lineColour, arc) || !arc.WriteValue(lineWidth) ||
      !arc.WriteString(sceneName, "scene name") || !arc.WriteValue(renderStyle) || !arc.WriteValue(renderOptions) ||
      !arc.WriteValue(size[0]) || !arc.WriteValue(size[1]) || !Matrix2DSave(placement, arc))
    return false;
  // The macro goes before a scene, and one without vertices is not written. Macros read from
  // legacy primitives are also saved as cells, so primitive counts are only read, never written.
  if (macro && macro->Vertices())
    return arc.WriteValue(kMacroStream) && macro->SaveCells(arc);
  if (scene)
    return arc.WriteValue(kSceneGroup) && scene->Save(arc);
  return arc.WriteValue(kNoContent);
}

// Fields are overwritten as they are read, so a failed load leaves a mixture of old and new
// values. The old macro and scene survive until the selector has been read.
bool cOglScene2D::Load(cVirtualArc &arc)
{
  std::string name;
  if (!LoadHeader(arc) || !camera.Load(arc) || !LoadColorRecord(lineColour, arc) || !arc.ReadValue(lineWidth) ||
      !arc.ReadStdString(name, kMaxSceneName + 1))
    return false;
  SetSceneName(name);
  if (!arc.ReadValue(renderStyle) || !arc.ReadValue(renderOptions) || !arc.ReadValue(size[0]) ||
      !arc.ReadValue(size[1]) || !Matrix2DLoad(placement, arc))
    return false;
  int32_t selector;
  if (!arc.ReadValue(selector))
    return false;
  macro.reset();
  scene.reset();
  if (selector == kNoContent)
    return true;
  if (selector == kSceneGroup) {
    // A scene may hold scenes of its own: the depth of records read inside one another is bounded.
    cLoadNestingScope nesting;
    if (nesting.TooDeep()) {
      TracePrintf("\nError while reading cOglScene2D - scenes nested too deeply\n");
      return false;
    }
    // The nesting scope must still be alive during this call, since the group may contain scenes
    // that come back through Load.
    scene.reset(ReadAtom(arc));
    return true;
  }
  cSceneServices *services = SceneServices();
  std::unique_ptr<cSceneMacro> loaded = services ? services->NewMacro() : nullptr;
  if (!loaded) {
    TracePrintf("\nError while reading cOglScene2D - no recorded picture can be held\n");
    return false;
  }
  bool ok;
  if (selector < 0) {
    ok = loaded->LoadCells(arc);
  } else {
    // Every legacy record takes bytes: a count the rest of the data cannot hold is refused before
    // anything is read or allocated.
    if (!arc.HasBytes(uint64_t(selector) * kMinLegacyPrimitiveBytes)) {
      TracePrintf("\nError while reading cOglScene2D - %d primitives announced, fewer stored\n", selector);
      return false;
    }
    ok = loaded->LoadPrimitives(arc, selector);
  }
  macro = std::move(loaded);
  return ok;
}

// A macro or an owned scene is duplicated, so the copy can be changed or deleted on its own. An
// element that shows a page copies only the name and follows the same page.
cAtom *cOglScene2D::Clone() const
{
  auto *copy = new cOglScene2D;
  copy->CopyHeader(*this);
  copy->lineColour = lineColour;
  copy->lineWidth = lineWidth;
  copy->camera = camera;
  copy->placement = placement;
  copy->renderStyle = renderStyle;
  copy->renderOptions = renderOptions;
  copy->sceneName = sceneName;
  copy->size[0] = size[0];
  copy->size[1] = size[1];
  if (macro)
    copy->macro = macro->Copy();
  else if (scene)
    copy->scene.reset(scene->Clone());
  return copy;
}

// ---- dialog, colours, scripts -------------------------------------------------------------------

int32_t cOglScene2D::Edit(void *parentWindow, void *)
{
  cSceneServices *services = SceneServices();
  return services ? services->EditScene(*this, parentWindow) : 0;
}

void cOglScene2D::RegisterColors()
{
  // Only an owned scene is registered; the elements of a named page are not reached from here.
  if (scene)
    scene->RegisterColors();
}

int cOglScene2D::LuaProperty(lua_State *state, const char *name)
{
  if (name && std::string_view(name) == "getRenderStyle") {
    if (cScriptHost *host = ScriptHost())
      return host->RunMethod(state, *this, SceneScriptCall, 0);
    return 0;
  }
  return cAtom2D::LuaProperty(state, name);
}

// ---- drawing on screen --------------------------------------------------------------------------

void cOglScene2D::ApplyFrameStyle(bool black)
{
  // In a highlight pass the colour and line style already set stay in force.
  if (HighlightPass)
    return;
  if (black)
    glColor3ub(0, 0, 0);
  else
    glColor3ub(lineColour.r, lineColour.g, lineColour.b);
  SetLineStyle2D(0, lineWidth);
}

void cOglScene2D::Draw(uint32_t flags)
{
  if (macro && macro->Vertices()) {
    glEnableClientState(GL_VERTEX_ARRAY);
    // The stride of 12 bytes is three packed floats. The pointer refers to the macro's own memory,
    // so the macro must stay unchanged until DrawRecorded returns.
    glVertexPointer(3, GL_FLOAT, 12, macro->Vertices());
    DrawRecorded(flags);
    glDisableClientState(GL_VERTEX_ARRAY);
  } else {
    DrawLive(flags);
  }
}

void cOglScene2D::DrawRecorded(uint32_t flags)
{
  const bool secondPass = (flags & kDraw2DSecondPass) != 0;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  MultPlacement(placement);
  if (!HighlightPass && !secondPass) {
    // Saves the page's attributes, which the passes below change freely: faces first to fill the
    // depth buffer, then hidden edges if wanted, then visible ones.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SceneAttributes();
    SetDrawMode(13);
    FaceOffsetOn(renderStyle);
    const double w = size[0], h = size[1];
    // The planes keep x from 0 to w, y from 0 to h, and z <= 0. With w = 300, a point at x = 310
    // gives -310 + 300 = -10 and is cut.
    const double planes[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, w}, {0, -1, 0, h}, {0, 0, -1, 0}};
    SetClipPlanes(planes);
    macro->DrawSurface();
    EdgesMode();
    if (renderOptions & kHiddenEdges) {
      // Passes only where an edge lies behind the depth left by the faces, which is exactly its
      // hidden part.
      glDepthFunc(GL_GREATER);
      glColor3f(0.75f, 0.75f, 0.75f);
      macro->DrawArrays();
    }
    glDepthFunc(GL_LEQUAL);
    glColor3f(0, 0, 0);
    macro->DrawArrays();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_TEST);
    ClipPlanesOff();
    SetDrawMode(6);
    glColor3f(0, 0, 0);
    glPopAttrib();
  }
  // A highlight pass draws nothing but this frame, whether or not the option for it is set.
  if ((HighlightPass || (renderOptions & kShowFrame)) && !secondPass) {
    ApplyFrameStyle(false);
    BeginDashedLines2D(1);
    DashedVertex2D(0, 0);
    DashedVertex2D(size[0], 0);
    DashedVertex2D(size[0], size[1]);
    DashedVertex2D(0, size[1]);
    EndDashedLines2D();
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glDepthFunc(GL_LESS);
  if (secondPass)
    ResetLineStyle();
}

// DrawLive calls this for the faces and again for each edge pass, so it has to reach the same
// elements each time. An owned scene takes precedence over the page name.
void cOglScene2D::DrawSceneElements(uint32_t flags)
{
  if (scene) {
    scene->Draw(flags);
    return;
  }
  if (cSceneServices *services = SceneServices())
    services->ForEachSceneElement(sceneName, [flags](cAtom &element) { element.Draw(flags); });
}

void cOglScene2D::DrawLive(uint32_t flags)
{
  const bool live = IsLive();
  const bool frameOnly = (flags & 1) != 0, secondPass = (flags & kDraw2DSecondPass) != 0;

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The camera's matrices are loaded only to be captured as one product. Both stacks are then
  // popped, so the page's own matrices are back before anything is drawn.
  camera.ApplyAspect(size);
  cGlProjection projection;
  projection.Capture();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  glPushMatrix();
  MultPlacement(placement);
  // Together with the translation this maps -1..1 onto the rectangle. With a width of 300, x = -1
  // goes to 0, x = 0 to 150 and x = 1 to 300.
  glScaled(size[0] / 2.0, size[1] / 2.0, 1.0);
  glTranslated(1, 1, 0);

  if (!HighlightPass && live && !frameOnly && !secondPass) {
    const int32_t previousMode = CurrentDrawMode;
    cSceneServices *services = SceneServices();
    const bool wasBusy = services ? services->ExchangeRenderBusy(true) : false;
    // These are the limits of the camera's clip space, set before z is flipped below. The last
    // plane, z <= w, therefore cuts what lies in front of the near plane; there is none for the
    // far side.
    const double planes[5][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}};
    SetClipPlanes(planes);
    glPushMatrix();
    // Depth in clip space grows away from the viewer, while eye z normally grows towards him.
    // Without the flip, near and far faces would change places.
    glScaled(1, 1, -1);
    glMultMatrixd(projection.clip.m);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SetDrawMode(6);
    SceneAttributes();
    FaceOffsetOn(renderStyle);
    const uint32_t d = flags | (camera.kind == kViewTop ? 0x10u : 0u);
    DrawSceneElements(d);
    EdgesMode();
    if (renderOptions & kHiddenEdges) {
      glDepthFunc(GL_GREATER);
      if (renderOptions & kDashedHiddenEdges) {
        const double pixel = PixelWorldSize > 0 ? PixelWorldSize : 1.0;
        // Keeps dashes at a steady size on the page while zooming: with a pixel of 0.1 units the
        // factor is 5, so the pattern's four bits cover 20 pixels, or 2 units. The limits are
        // those glLineStipple accepts.
        const double factor = std::clamp(std::ceil(0.5 / pixel), 1.0, 256.0);
        glLineStipple(GLint(factor), 0xF0F0);
        glEnable(GL_LINE_STIPPLE);
        EdgeGrey(0);
        DrawSceneElements(d);
        glDisable(GL_LINE_STIPPLE);
      } else {
        EdgeGrey(192);
        DrawSceneElements(d);
      }
    }
    glDepthFunc(GL_LEQUAL);
    EdgeGrey(0);
    DrawSceneElements(d);
    SetDrawMode(previousMode);
    // glPopAttrib does not restore matrix contents, so a texture matrix left by an element must be
    // reset by hand.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    if (!scene) {
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      // Without the depth test the element numbers appear on top of the scene. They are drawn only
      // for a named page seen from above.
      glDisable(GL_DEPTH_TEST);
      if (camera.kind == kViewTop && services)
        services->DrawElementNumbers(sceneName);
    }
    glDepthFunc(GL_LESS);
    glPopAttrib();
    glPopMatrix();
    // The planes were enabled before glPushAttrib, so glPopAttrib has just brought them back on;
    // they must be disabled after it.
    ClipPlanesOff();
    if (services)
      services->ExchangeRenderBusy(wasBusy);
  }

  if ((HighlightPass || (renderOptions & kShowFrame) || !live || frameOnly) && !secondPass) {
    ApplyFrameStyle(true);
    if (live && !frameOnly) {
      BeginDashedLines2D(1);
      DashedVertex2D(-1, -1);
      DashedVertex2D(1, -1);
      DashedVertex2D(1, 1);
      DashedVertex2D(-1, 1);
      EndDashedLines2D();
    } else {
      // With nothing to show, or only a placeholder wanted, the rectangle is filled instead of
      // outlined. The corners are -1 and 1 because the scaling to the rectangle still applies.
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glBegin(GL_QUADS);
      glVertex2f(-1, -1);
      glVertex2f(1, -1);
      glVertex2f(1, 1);
      glVertex2f(-1, 1);
      glEnd();
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (secondPass)
    ResetLineStyle();
}

// ---- drawing into devices -----------------------------------------------------------------------

void cOglScene2D::DrawToDC(cDC *device, uint32_t flags)
{
  // The whole picture goes out in the first pass.
  if (!device || (flags & kDraw2DSecondPass))
    return;
  cSceneServices *services = SceneServices();
  if (!services)
    return;
  cGlContext guard;
  // Four pixels a unit; sizes out of any sensible range render nothing.
  const double w = std::trunc(double(size[0])), h = std::trunc(double(size[1]));
  // Written as a negation so that NaN is refused as well, before the conversions to integers
  // below.
  if (!(w >= 1 && h >= 1 && w <= 4096 && h <= 4096))
    return;
  const int32_t width = 4 * int32_t(w), height = 4 * int32_t(h);
  if (services->SharedGlMakeCurrent(width, height) &&
      services->RenderViewInto(*this, width, height, renderStyle != 0 ? 1 : 0)) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The size comes from the actual viewport, which may differ from the one asked for. The width
    // is rounded down to a multiple of 4, for example 1203 to 1200.
    const uint32_t pw = uint32_t(std::max(viewport[2], 0)) & ~3u, ph = uint32_t(std::max(viewport[3], 0));
    if (pw > 0 && ph > 0) {
      // Rows of blue-green-red bytes as devices take them (pw is a multiple of 4, so the rows
      // need no padding).
      std::vector<uint8_t> rows(size_t(pw) * ph * 3, 0);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      // The back buffer of a window, or the colour of the framebuffer object the shared context
      // draws into.
      GLint framebuffer = 0;
      glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
      glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
      glReadPixels(0, 0, GLsizei(pw), GLsizei(ph), GL_BGR, GL_UNSIGNED_BYTE, rows.data());
      device->PushMatrix();
      const cMatrix2Df place{float(placement.m00), float(placement.m01), float(placement.m10),
                             float(placement.m11), float(placement.tx),  float(placement.ty)};
      device->MultMatrix2D(&place);
      // Turns the unit square, in which image and frame are drawn, into page units: 1200 pixels
      // become 300.
      const cMatrix2Df scale{float(pw) / 4.0f, 0, 0, float(ph) / 4.0f, 0, 0};
      device->MultMatrix2D(&scale);
      device->DrawPixels(rows.data(), pw, ph);
      if (renderOptions & kShowFrame) {
        device->SetLineColor(int32_t(lineColour.ColorRef()));
        device->SetLineWidth(lineWidth);
        device->SetLineStyle(0);
        device->Begin(2);
        device->Vertex(0, 0, 0);
        device->Vertex(1, 0, 0);
        device->Vertex(1, 1, 0);
        device->Vertex(0, 1, 0);
        device->End();
      }
      device->PopMatrix();
    }
  }
  // Brings the shared context back to a small size, also when making it current or rendering
  // failed.
  services->SharedGlMakeCurrent(32, 32);
}

// ---- points -------------------------------------------------------------------------------------

void cOglScene2D::EnumPoints()
{
  const auto corners = [this] {
    const float c[4][2] = {{0, 0}, {size[0], 0}, {size[0], size[1]}, {0, size[1]}};
    for (const auto &p : c) {
      double x, y;
      MapPoint(placement, p[0], p[1], x, y);
      EmitPickPoint(float(x), float(y), 0);
    }
  };
  if (macro && macro->Vertices()) {
    const float *v = macro->Vertices();
    for (int32_t i = 0; i < macro->VertexCount(); ++i, v += 3) {
      // Vertices on or outside the border are skipped, and depth is ignored. For a width of 300, a
      // vertex at x = 300 gives no point.
      if (v[0] > 0 && v[0] < size[0] && v[1] > 0 && v[1] < size[1]) {
        double x, y;
        MapPoint(placement, v[0], v[1], x, y);
        EmitPickPoint(float(x), float(y), 0);
      }
    }
    corners();
    return;
  }
  // A depth above zero guarantees the context that EnumLivePoint reads at PickDepth - 1. When it
  // finds a point, the corners are not offered.
  if (PickDepth > 0 && IsLive()) {
    if (EnumLivePoint())
      return;
  }
  corners();
}

// Carries the page click into the scene, runs a nested pick there with the scene's camera, and
// brings the nearest point back to the page.
bool cOglScene2D::EnumLivePoint()
{
  const PickContext &outer = PickContexts[PickDepth - 1];
  double p[3] = {outer.windowX, outer.windowY, 0};
  if (!UnProjectInPlace(p)) {
    p[0] = outer.windowX;
    p[1] = outer.windowY;
  }
  const double tw = std::trunc(double(size[0])), th = std::trunc(double(size[1]));
  // Built as unit square to page, then inverted to lead from page to unit square. With size 300 x
  // 200 placed at (100, 50), the page point (250, 100) gives u = 0.5 and v = 0.25.
  cMatrix2D toUnit{tw, 0, 0, th, 0, 0};
  Matrix2DMultiply(toUnit, placement);
  if (!Matrix2DInvert(toUnit))
    return false;
  double u, v;
  MapPoint(toUnit, p[0], p[1], u, v);
  if (!(u > 0 && u < 1 && v > 0 && v < 1))
    return false;

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A viewport of the rectangle's own size makes window coordinates equal to rectangle units, so
  // the point found can go straight through placement afterwards.
  glViewport(0, 0, GLsizei(tw), GLsizei(th));
  camera.Apply();
  float found[3] = {0, 0, 0};
  bool hit = false;
  {
    cPickScope pick(float(u * tw), float(v * th), NearestPointCallback);
    if (PickContext *context = pick.Context()) {
      const auto visit = [](cAtom &element) {
        // Set before the element emits its points, so that the nearest one is credited to it.
        SetPickElement(&element);
        element.EnumPoints();
      };
      if (scene)
        visit(*scene);
      else if (cSceneServices *services = SceneServices())
        services->ForEachMainElement(sceneName, visit);
      SetPickElement(nullptr);
      if (context->bestElement) {
        std::copy(context->bestPoint, context->bestPoint + 3, found);
        // Must happen while the camera's matrices and the small viewport are still in force.
        hit = ProjectInPlaceF(found);
      }
    }
  }
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (hit) {
    double x, y;
    MapPoint(placement, found[0], found[1], x, y);
    // Emitted only after the nested pick scope has closed and the page's matrices are back.
    EmitPickPoint(float(x), float(y), 0);
  }
  return hit;
}

/*
 * Draws a 3D page in two stages that run at different times. Render draws the elements, the
 * filtered lists and the plan inset, then saves the back buffer. OnPaint adds the overlay on top,
 * swaps, and restores the saved picture so that the next overlay starts without the old one. Both
 * stages read the camera, the selection box, the reference frame in points and the moving flag,
 * and both need the page's GL context current. While a selection moves, DrawElements leaves it out
 * and DrawPlacementGhost draws it from a display list under the current transform.
 */
#include "cView3D.h"

#include "LongTask.h"
#include "AtlasFont.h"
#include "AtomTypes.h"
#include "GlProjection.h"
#include "Page3DMovie.h"
#include "PageMainWindow.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "SceneLighting.h"
#include "cAtomLine3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cGlContext.h"
#include "cGlTrapCall.h"
#include "cIteratorListAux.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

int32_t cView3D::ShowInformation = 3;
bool cView3D::ShowFilter = true;
bool cView3D::PaintingSuppressed = false;

// The spacing is a power of ten chosen so that diagonal / spacing falls between about 5.6 and 56.
// A diagonal of 50 gives spacing 1 and half count 51, while 60 gives spacing 10 and half count 7.
// The diagonal must be positive and finite, which DrawPlanGrid checks before it calls.
void PlanGridSpacing(double diagonal, double &spacing, int &halfCount)
{
  spacing = std::pow(10.0, std::ceil(std::log10(diagonal) - 1.75));
  halfCount = static_cast<int>(std::trunc(diagonal / spacing)) + 1;
}

cView3D::cView3D() = default;

cView3D::~cView3D() { ReleaseRecorder(); }

bool cView3D::OnCreate(CREATESTRUCT *create)
{
  cGraphPage3D::OnCreate(create);
  UpdateStatus(false);
  return true;
}

bool cView3D::OnSize(int type, int width, int height)
{
  renderAtPaint = 2;
  return cGraphPage3D::OnSize(type, width, height);
}

bool cView3D::OnDestroy()
{
  CloseMovieOf(this); // a movie being recorded ends as a whole file
  ReleaseRecorder();
  // The display list belongs to the page's context, so it can be deleted only while that context
  // is current and before the base class takes the page down.
  if (MakeCurrent())
    DeleteGhostList();
  return cGraphPage3D::OnDestroy();
}

// Needs the page's context current. The zero tells DrawPlacementGhost to compile a new list at its
// next drawing.
void cView3D::DeleteGhostList()
{
  if (ghostList)
    glDeleteLists(ghostList, 1);
  ghostList = 0;
}

bool cView3D::NumbersVisible() { return ProgramSettings().numberingScale > 0.001 && ShowInformation != 0; }

void cView3D::GetCursor(cCursorRecord &record)
{
  record.x = cursor[0];
  record.y = cursor[1];
  record.z = cursor[2];
  record.flag = 1;
}

void cView3D::UpdateCursorMark()
{
  int32_t pixel[2];
  // When the projection fails, the mark keeps its last pixel, but the redraw and the status update
  // below still happen.
  if (MakeCurrent() && ProjectToPixel(cursor[0], cursor[1], cursor[2], pixel)) {
    cursorPixel[0] = pixel[0];
    cursorPixel[1] = pixel[1];
    if (hWnd && CursorMarkView == hWnd) {
      CursorBlinkPhase = 1; // shown at once where it moved to, not hidden by the next tick
      if (cPageMainWindow *main = PageMainWindow())
        main->SkipNextBlink();
    }
  }
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(false);
}

// =============================================================================================
// The scene picture
// =============================================================================================

void cView3D::DrawElements(uint32_t flags)
{
  cIteratorListAux walk(mainList, auxList);
  // The culling below reads cachedBox, so the group boxes have to be brought up to date before the
  // walk.
  RefreshGroupBoxes(walk);
  for (cAtom *e = walk.First(); e; e = walk.Next()) {
    if (moving && walk.IsSelected())
      continue;
    // Only groups are tested against the frustum; a single element is drawn without a test.
    if (e->IsList()) {
      const cBoundBox3D &b = static_cast<cAtomList *>(e)->cachedBox;
      const float box[6] = {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
      if (!BoxTouchesFrustum(camera, box))
        continue;
    }
    e->Draw(flags);
  }
}

void cView3D::Render()
{
  if (WorkerHoldsDrawing())
    return;
  if (!MakeCurrent())
    return;
  const int32_t mode = CurrentDrawMode;
  // The counter is compared again after the drawing: if it has changed, this picture contains
  // light markers, and pictureShowsLights records that.
  const uint32_t markers = LightMarkersDrawn;
  cGraphPage3D::Render();
  if (ShowFilter && !planView && (filteredList.First() || groupFilteredList.First())) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetDrawMode(1);
    if (flat)
      glDisable(GL_DEPTH_TEST);
    else
      glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_STENCIL_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4f(0.4f, 0.6f, 0.4f, 0.5f);
    filteredList.Draw(0);
    groupFilteredList.Draw(0);
    glDisable(GL_BLEND);
    // The filtered lists were drawn with GL_LEQUAL; later drawing expects GL_LESS again.
    glDepthFunc(GL_LESS);
  }
  // The inset is drawn into the picture before it is saved, so a plain repaint does not have to
  // render the close-up again.
  if (planView && !selectionBox.empty)
    DrawPlanInset(mainList.SelectedAt(0));
  pictureShowsLights = LightMarkersDrawn != markers;
  SetDrawMode(mode);
  ActivateGL();
  SaveBackBuffer();
  // Leaves the blink phase positive after a new picture: -2 becomes 2 and 0 becomes 1.
  if (hWnd && CursorMarkView == hWnd && CursorBlinkPhase <= 0)
    CursorBlinkPhase = CursorBlinkPhase < 0 ? -CursorBlinkPhase : 1;
}

// =============================================================================================
// The overlay
// =============================================================================================

namespace {
constexpr UINT_PTR kView3DWarmTimer = 0x3D01; // the drawing states' warm-up after the first paint
} // namespace

void cView3D::OnPaint(HDC)
{
  // The drawing then belongs to a long operation or a worker, so the paint shows what the back
  // buffer holds and adds no overlay.
  if (PaintingSuppressed || WorkerHoldsDrawing()) {
    if (glContext && MakeCurrent())
      glContext->SwapBuffers();
    return;
  }
  {
    cGlContext keep;
    if (!MakeCurrent())
      return;
    // After a new size the window system may give the drawable its size only after a swap: the
    // first two paints render the scene again before their overlay.
    if (renderAtPaint > 0) {
      // Counted down before the render. After a resize the count is 2: this paint leaves 1, the
      // invalidation at the end asks for another paint, that one leaves 0 and the chain stops.
      --renderAtPaint;
      RECT client{0, 0, 0, 0};
      GetClientRect(hWnd, &client);
      glViewport(0, 0, client.right, client.bottom);
      ApplyView();
      Render();
    }
    DrawOverlay();
  }
  if (glContext && MakeCurrent())
    glContext->SwapBuffers();
  // The swap comes first because the back buffer still carries the overlay; restoring it
  // afterwards gives the next paint the bare picture.
  RestoreBackBuffer();
  if (!warmAsked && hWnd) {
    warmAsked = true;
    SetTimer(hWnd, kView3DWarmTimer, 0);
  }
  if (renderAtPaint > 0 && hWnd)
    InvalidateRect(hWnd, nullptr, false);
}

void cView3D::OnTimer(UINT_PTR id, LPARAM)
{
  if (id != kView3DWarmTimer)
    return;
  // A window timer repeats until it is killed, and the warm-up is to run once.
  KillTimer(hWnd, kView3DWarmTimer);
  WarmDrawingStates();
}

void cView3D::WarmDrawingStates()
{
  // Only an empty page: a page with elements has met its states in its own paints.
  if (mainList.First() || auxList.First() || moving || PaintingSuppressed || WorkerHoldsDrawing() || !MakeCurrent())
    return;
  // Squares about the target, an eighth of the view wide, facing two ways (one of them faces any
  // camera), and a line.
  float box[6] = {0, 0, 0, 1, 1, 1};
  camera.OrthoBox(box);
  // Half the side of the squares: a view 16 units wide gives 1, so a square of side 2. A width
  // that is not finite or is too small falls back to 0.01.
  const float half = std::isfinite(box[3] - box[0]) && box[3] - box[0] > 0.08f ? (box[3] - box[0]) / 16 : 0.01f;
  const float *t = camera.target;
  cVertex3D flat[4]{}, upright[4]{};
  for (int i = 0; i < 4; ++i) {
    // The corners run round the square: (-,-), (+,-), (+,+), (-,+). The first square lies in the
    // x-y plane, the second uses the same offsets in x-z.
    const float u = (i == 1 || i == 2) ? half : -half, v = i >= 2 ? half : -half;
    flat[i].x = upright[i].x = t[0] + u;
    flat[i].y = t[1] + v;
    flat[i].z = t[2];
    upright[i].y = t[1];
    upright[i].z = t[2] + v;
  }
  auto *group = new cAtomList;
  group->Append(cAtomPolyg3D::Create(4, flat));
  group->Append(cAtomPolyg3D::Create(4, upright));
  group->Append(cAtomLine3D::Create(2, flat));
  // When the list refuses the group it is still owned here and must be deleted.
  if (!mainList.Prepend(group)) {
    delete group;
    return;
  }
  // The view set up as a paint sets it before its render.
  const auto render = [this] {
    RECT client{0, 0, 0, 0};
    GetClientRect(hWnd, &client);
    glViewport(0, 0, client.right, client.bottom);
    ApplyView();
    Render();
  };
  // DrawSelected goes by this number alone, so setting it takes the group through the overlay's
  // selection passes without a selection change being announced.
  group->selectionNumber = 1;
  {
    cGlContext keep;
    render();
    DrawOverlay();
  }
  group->selectionNumber = 0;
  // Unlinked before the delete so that the list never holds a dead element. The render that
  // follows replaces the saved picture, which still shows the group.
  mainList.Unlink(group);
  delete group;
  render();
  warmed = true;
}

void cView3D::DrawSelected(uint32_t flags)
{
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber)
      e->Draw(flags);
}

void cView3D::DrawOverlay()
{
  const cProgramSettings &settings = ProgramSettings();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  if (ShowInformation != 0 && !moving)
    DrawInformation();
  // DrawInformation may have used a pixel projection, so the camera is applied before anything in
  // world coordinates is drawn.
  camera.Apply();
  if (CurrentTrap)
    CurrentTrap->EndMode();
  SetDrawMode(4);
  if (moving || RubberBandVisible) {
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    DrawPlacementGhost(true);
    glPopAttrib();
    if (RubberBandVisible)
      DrawXorRectangle(dragRect.left, dragRect.top, dragRect.right, dragRect.bottom);
  } else {
    // With no move in progress the old display list is dropped, so the next move compiles the
    // selection as it is then.
    DrawPlacementGhost(false);
    const bool hiddenLines = renderStyle == 0 && !flat;
    const bool planBox = planView && !selectionBox.empty;
    glDisable(GL_LIGHTING);
    // The overlay tests depth but does not write it. Otherwise the dotted pass would change the
    // depths that the solid pass compares with.
    glDepthMask(GL_FALSE);
    if (hiddenLines || renderStyle != 0)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    BeginInvertDrawing();
    DrawGuides();
    if (hiddenLines && planBox) {
      glColor3fv(kSnapPreview);
      DrawSelectionCentre();
    }
    // Behind surfaces the selection shows dotted, in front solid.
    glDepthFunc(GL_GREATER);
    glColor3fv(kHighlight);
    // In flat wireframe the depth test is off, so the GL_GREATER pass already draws everything,
    // solid, and the second pass below is skipped. In the other styles each stipple bit covers
    // three pixels, giving dashes and gaps of three.
    if (hiddenLines || renderStyle != 0) {
      glLineStipple(3, 0xAAAA);
      glEnable(GL_LINE_STIPPLE);
    }
    DrawSelected(0);
    points.Draw();
    glDisable(GL_LINE_STIPPLE);
    if (!hiddenLines && planBox) {
      glDepthFunc(GL_ALWAYS);
      glColor3fv(kHighlight);
      DrawSelectionCentre();
    }
    if (hiddenLines || renderStyle != 0) {
      glDepthFunc(GL_LEQUAL);
      glColor3fv(kHighlight);
      DrawSelected(0);
      points.Draw();
    }
    DrawCursorMark(cursorPixel[0], cursorPixel[1]);
    if (settings.visiXorMode)
      glDisable(GL_COLOR_LOGIC_OP);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    ReportGlErrors();
  }
  glPopAttrib();
}

void cView3D::DrawInformation()
{
  const cProgramSettings &settings = ProgramSettings();
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_LIGHTING);
  glDepthFunc(GL_ALWAYS);
  if (planView)
    DrawElementNumbers();
  cAtom *only = mainList.SelectedCount() == 1 ? mainList.SelectedAt(0) : nullptr;
  if (!selectionBox.empty && only) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    cPixelProjectionScope pixels;
    std::string lengths;
    only->LengthInfo(lengths);
    // An element without a name of its own is labelled with its type's name. Text too long for the
    // buffers is cut by snprintf.
    const char *label = only->Name() ? only->Name() : AtomTypeName(only->TypeId());
    const float *b = selectionBox.box;
    char line1[256], line2[128];
    std::snprintf(line1, sizeof line1, "%s: %.2f x %.2f x %.2f %s", label ? label : "", b[3] - b[0], b[4] - b[1],
                  b[5] - b[2], lengths.c_str());
    std::snprintf(line2, sizeof line2, "H: %.2f / %.2f", b[1], b[4]);
    // Styles 6 and 7 outside the plan view get black text even with the white-on-black setting.
    const bool lit = (renderStyle == 6 || renderStyle == 7) && !planView;
    if (settings.visiWhiteOnBlack && !lit) {
      glColor3f(1, 1, 1);
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(GL_XOR);
    } else {
      glColor3f(0, 0, 0);
    }
    const float top = static_cast<float>(pixels.height) - 15;
    // The second line is lowered by the measured depth of a sample with a descender, so that the
    // two lines do not touch.
    const cAtlasExtent descent = AtlasTextExtent(0.65f, "jK");
    DrawAtlasText(FontTexture(), 5, top, 0.65f, line1);
    DrawAtlasText(FontTexture(), 5, top - (9.75f + 4.875f + static_cast<float>(-descent.bottom)), 0.65f, line2);
    glDisable(GL_COLOR_LOGIC_OP);
  }
  glPopAttrib();
}

// Turns the point by the frame's axes and then adds the origin. With unturned axes and origin (10,
// 0, 0), the point (1, 2, 3) becomes (11, 2, 3). Without a frame the point is already in world
// coordinates and stays as it is.
void cView3D::FrameToWorld(float p[3]) const
{
  if (!points.frameSet)
    return;
  cVector3D v{p[0], p[1], p[2]};
  cMatrix3D turn = points.axes;
  // The translation is cleared because the origin is added separately below.
  turn.m[12] = turn.m[13] = turn.m[14] = 0;
  Matrix3DTransformPoint(turn, v);
  p[0] = v.x + points.origin[0];
  p[1] = v.y + points.origin[1];
  p[2] = v.z + points.origin[2];
}

void cView3D::DrawGuides()
{
  if (planView) {
    // Called without an element, this only sets up the stencil mask. The mask stays on after the
    // return, so the grid and what the caller draws next keep out of the inset.
    if (!selectionBox.empty)
      DrawPlanInset(nullptr);
    DrawPlanGrid();
    return;
  }
  if (!(ShowInformation & 1))
    return;
  const float half = 1000 * camera.zoom;
  glPushAttrib(GL_LINE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
  glLineStipple(1, 0xAAAA);
  glEnable(GL_LINE_STIPPLE);
  glColor3f(0.5f, 0.5f, 0.5f);
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; ++axis) { // through the world origin, or along the frame's axes
    float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    a[axis] = -half;
    b[axis] = half;
    FrameToWorld(a);
    FrameToWorld(b);
    glVertex3fv(a);
    glVertex3fv(b);
  }
  glEnd();
  glPopAttrib();
}

void cView3D::DrawPlanGrid()
{
  glPushMatrix();
  if (points.frameSet) {
    // Moves to the origin, turns and moves back, so the grid turns about the frame's origin rather
    // than the world's.
    glTranslatef(points.origin[0], 0, points.origin[2]);
    cMatrix3D turn = points.axes;
    turn.m[12] = turn.m[13] = turn.m[14] = 0;
    glMultMatrixd(turn.m);
    glTranslatef(-points.origin[0], 0, -points.origin[2]);
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  cMatrix3D model, projection;
  glGetDoublev(GL_MODELVIEW_MATRIX, model.m);
  glGetDoublev(GL_PROJECTION_MATRIX, projection.m);
  // The product replaces model, and its inverse then leads from normalized view coordinates back
  // to the grid's own coordinates.
  Matrix3DMultiply(model, projection);
  if (viewport[2] < 100 || viewport[3] < 100 || !Matrix3DInvert(model)) {
    glPopMatrix();
    return;
  }
  auto unproject = [&model](double x, double y) {
    cVector4D v{static_cast<float>(x), static_cast<float>(y), 0, 1};
    Matrix3DTransformVec4(model, v);
    const double w = v.w != 0 ? v.w : 1;
    return cVector3D{static_cast<float>(v.x / w), static_cast<float>(v.y / w), static_cast<float>(v.z / w)};
  };
  // The viewport's centre and its top-right corner; their distance sets the grid's scale.
  const cVector3D c = unproject(0, 0), k = unproject(1, 1);
  const double d = std::sqrt(double(k.x - c.x) * (k.x - c.x) + double(k.y - c.y) * (k.y - c.y) +
                             double(k.z - c.z) * (k.z - c.z));
  // Written as a negated comparison so that a NaN distance is rejected too.
  if (!(d > 0) || !std::isfinite(d)) {
    glPopMatrix();
    return;
  }
  double s = 1;
  int n = 1;
  PlanGridSpacing(d, s, n);
  // Rounding down to a multiple of the spacing keeps the lines at fixed places while the camera
  // pans: a centre at 23.7 with spacing 10 starts from 20.
  double x0 = std::floor(c.x / s) * s, z0 = std::floor(c.z / s) * s;
  if (points.frameSet) {
    // Shifts the lines so that one passes through the frame's origin: with origin 23 and spacing
    // 10 the shift is 3, giving lines at 13, 23, 33.
    x0 += std::fmod(points.origin[0], s);
    z0 += std::fmod(points.origin[2], s);
  }
  glPushAttrib(GL_LINE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
  glLineStipple(1, 0xAAAA);
  glEnable(GL_LINE_STIPPLE);
  if (ProgramSettings().visiWhiteOnBlack)
    glColor3f(0.2f, 0.2f, 0.0f);
  else
    glColor3f(0.8f, 0.8f, 1.0f);
  glBegin(GL_LINES);
  // The lines run from n spacings below x0 to n + 1 above it. The extra one is there because the
  // view centre lies between x0 and the next line.
  for (int i = 0; i < 2 * n + 2; ++i) {
    const double x = x0 - n * s + i * s;
    glVertex3d(x, 0, z0 - n * s);
    glVertex3d(x, 0, z0 + n * s);
  }
  for (int i = 0; i < 2 * n + 2; ++i) {
    const double z = z0 - n * s + i * s;
    glVertex3d(x0 - n * s, 0, z);
    glVertex3d(x0 + n * s, 0, z);
  }
  glEnd();
  glPopAttrib();
  glPopMatrix();
}

void cView3D::DrawSelectionVolume()
{
  if (selectionBox.empty)
    return;
  const float *b = selectionBox.box;
  float corner[8][3];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the index choose the maximum in x, y and z; corner 5 is max x, min y, max
    // z.
    corner[i][0] = b[(i & 1) ? 3 : 0];
    corner[i][1] = b[(i & 2) ? 4 : 1];
    corner[i][2] = b[(i & 4) ? 5 : 2];
    FrameToWorld(corner[i]);
  }
  glDepthFunc(GL_ALWAYS);
  BeginInvertDrawing();
  glColor3fv(kVolume);
  // Twelve box edges and, as the last pair, the diagonal from the minimum to the maximum corner.
  static constexpr int kEdges[13][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6},
                                        {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 7}};
  glBegin(GL_LINES);
  for (const auto &edge : kEdges) {
    glVertex3fv(corner[edge[0]]);
    glVertex3fv(corner[edge[1]]);
  }
  glEnd();
  glDepthFunc(GL_LESS);
  glDisable(GL_COLOR_LOGIC_OP);
}

void cView3D::DrawSelectionCentre()
{
  if (selectionBox.empty)
    return;
  const float *b = selectionBox.box;
  float centre[3] = {(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
  FrameToWorld(centre);
  glPointSize(7);
  glBegin(GL_POINTS);
  glVertex3fv(centre);
  glEnd();
  glPointSize(1);
}

// The first call of a move compiles the selection while drawing it; later calls replay the list
// and change only the matrix. An edit of the selection therefore shows in the ghost only once the
// list has been deleted.
void cView3D::DrawPlacementGhost(bool show)
{
  if (!show) {
    DeleteGhostList();
    return;
  }
  DrawGuides();
  glPushMatrix();
  // With only a rubber band shown, the selection is drawn where it stands.
  if (moving)
    glMultMatrixd(transform.m);
  glColor3fv(kHighlight);
  if (ghostList) {
    glCallList(ghostList);
    float offset[3];
    if (moving && PlacementSnapOffset(offset)) {
      // Starts again from the camera matrix so that the snap offset acts in world axes, after the
      // move's own transform.
      glPopMatrix();
      glPushMatrix();
      glTranslatef(offset[0], offset[1], offset[2]);
      glMultMatrixd(transform.m);
      glColor3fv(kSnapPreview);
      glCallList(ghostList);
    }
  } else {
    // If no list can be made, the name is 0: the ghost is drawn directly and the next paint tries
    // again.
    ghostList = glGenLists(1);
    if (ghostList)
      glNewList(ghostList, GL_COMPILE_AND_EXECUTE);
    if (ProgramSettings().dragDrawVolumeOnly) {
      DrawSelectionVolume();
    } else {
      BeginInvertDrawing();
      DrawSelected(0);
      glDisable(GL_COLOR_LOGIC_OP);
    }
    if (ghostList)
      glEndList();
  }
  glPopMatrix();
}

void cView3D::DrawPlanInset(cAtom *element)
{
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] < 800 || viewport[3] < 600)
    return;
  const GLint x = viewport[0], y = viewport[1], w = viewport[2] / 4, h = viewport[3] / 4;
  if (!element) {
    glDisable(GL_SCISSOR_TEST);
    // The whole stencil becomes 0 and the inset's area 255. The test passes where bit 0 differs
    // from 1, so only pixels outside the inset are drawn.
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glClearStencil(255);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    return;
  }
  // The selection's extent in the turned frame of the element.
  cMatrix3D turn;
  // Measuring in a frame turned against the element's own turn about y makes the box fit the
  // element; the centre is turned back to world coordinates below.
  Matrix3DRotateY(turn, -element->roty);
  cBoundBox3D extent;
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber)
      e->ExtentPoints(&turn, extent);
  if (extent.empty)
    return;
  // The limit keeps the squares summed for the diagonal within float range.
  auto clamp = [](float v) { return std::clamp(v, -1e10f, 1e10f); };
  const float lo[3] = {clamp(extent.minX), clamp(extent.minY), clamp(extent.minZ)};
  const float hi[3] = {clamp(extent.maxX), clamp(extent.maxY), clamp(extent.maxZ)};
  cVector3D centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  cMatrix3D back;
  Matrix3DRotateY(back, element->roty);
  Matrix3DTransformPoint(back, centre);
  const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  // The lower limit keeps the camera distances above zero for a selection that is a single point.
  const float d = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.01f);
  cVIEW_PARAM3D inset = camera;
  inset.target[0] = centre.x;
  inset.target[1] = centre.y;
  inset.target[2] = centre.z;
  inset.panX = inset.panY = 0;
  inset.kind = kViewPerspective;
  // The box reaches at most d / 2 from the target. For d = 2 the camera stands at 6 and the box
  // lies between 5 and 7, within the near plane at 5 and the far plane at 10.
  inset.distance = 3 * d;
  inset.zNear = 2.5f * d;
  inset.zFar = 5 * d;
  inset.zoom = 0.625f * d;

  cProgramSettings &settings = ProgramSettings();
  const bool whiteOnBlack = settings.visiWhiteOnBlack;
  if (renderStyle == 6 || renderStyle == 7)
    settings.visiWhiteOnBlack = false;
  const int32_t mode = CurrentDrawMode;
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The grey clear covered the full area; clearing three pixels less in each direction leaves a
  // grey border along the top and right.
  glScissor(x, y, std::max(w - 3, 0), std::max(h - 3, 0));
  const float paper = settings.visiWhiteOnBlack ? 0.0f : 1.0f;
  glClearColor(paper, paper, paper, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetContrastColor();
  glViewport(x, y, std::max(w - 1, 1), std::max(h - 1, 1));
  inset.Apply();
  cIteratorListAux walk(mainList, auxList);
  RefreshGroupBoxes(walk);
  DrawHiddenLinePasses(walk, inset, 33);
  SetDrawMode(mode);
  settings.visiWhiteOnBlack = whiteOnBlack;
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glDisable(GL_SCISSOR_TEST);
  ActivateGL();
  camera.Apply();
  // Uses the saved setting, not the inset's paper colour, because the clear colour set here
  // applies to the drawing after the inset.
  const float clear = whiteOnBlack ? 0.0f : 1.0f;
  glClearColor(clear, clear, clear, 1);
}

void InstallView3DFactory()
{
  InstallPageFactory(kPageKind3D, [] { return std::make_unique<cView3D>(); });
}

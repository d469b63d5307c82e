/*
 * Shows a scene held in a main and an auxiliary list, moves a camera through it, selects and
 * numbers its elements, and reads and writes its record. Keys, scroll bars, drags and page
 * requests change the camera; ApplyView turns it into the OpenGL view and the scroll positions,
 * and Render draws the elements. The fields renderStyle, flat and planView decide between a lit
 * picture, a wireframe and hidden lines. The OpenGL state, the drawing mode and the plan-view flag
 * are shared by these steps, so code that changes them for a moment has to put them back.
 */
#include "cGraphPage3D.h"

#include "LongTask.h"
#include "AtlasFont.h"
#include "AtomTypes.h"
#include "MessageBoxes.h"
#include "Page3DMovie.h"
#include "PageMainWindow.h"
#include "PickContext.h"
#include "PlanSections.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "SceneLighting.h"
#include "TraceOutput.h"
#include "WinGl.h"
#include "cAtomList.h"
#include "cGlContext.h"
#include "cGlTrapCall.h"
#include "cIteratorListAux.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Sizes and lengths down here count as zero, which keeps ZoomToRect and LookAtPlane from dividing
// by them.
constexpr float kTiny = 1.1920929e-7f; // 2^-23

// a × b / c rounded to the nearest, as the window layer's integer scaling does.
int MulDivRound(int a, int b, int c)
{
  // Half the divisor is added away from zero before the truncating division, so 5 * 100 / 200 =
  // 2.5 gives 3 and -2.5 gives -3. The product is taken in 64 bits and cannot overflow; a zero
  // divisor answers -1.
  if (c == 0)
    return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long q = p >= 0 ? (p + std::abs(c) / 2) / c : (p - std::abs(c) / 2) / c;
  return static_cast<int>(q);
}

// Reduced to -1 or 1, so that callers can multiply by it without changing the size of a step; a
// setting of 0 counts as 1.
int ScrollSign() { return ProgramSettings().scrollDirection < 0 ? -1 : 1; }

cMatrix3D RotationY(double angle)
{
  cMatrix3D r;
  Matrix3DRotateY(r, angle);
  return r;
}

} // namespace

void Vec3Cross(float a[3], const float b[3])
{
  // The product replaces a, so the three results are computed before the first is stored. (1, 0,
  // 0) with (0, 1, 0) leaves (0, 0, 1); swapping the arguments turns the sign.
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  a[0] = x;
  a[1] = y;
  a[2] = z;
}

// =============================================================================================
// Construction and window life
// =============================================================================================

cGraphPage3D::cGraphPage3D()
{
  // ResetCamera leaves the rotation and the projection kind alone, so both get their first values
  // here.
  ResetCamera();
  Matrix3DIdentity(camera.rotation);
  camera.kind = ProgramSettings().initialProjection & 1;
}

// The movie is closed here while the page's members still exist.
cGraphPage3D::~cGraphPage3D() { CloseMovieOf(this); }

void cGraphPage3D::ResetCamera()
{
  // Start values for a page with nothing to fit. FitCamera replaces them apart from the frame
  // size, and the rotation survives a reset.
  camera.panX = camera.panY = 0;
  camera.target[0] = camera.target[1] = camera.target[2] = 0.5f;
  camera.zNear = 0.1f;
  camera.zFar = 1000;
  camera.zoom = 0.5f;
  camera.distance = 100;
  camera.frameWidth = camera.frameHeight = 0.3f;
}

bool cGraphPage3D::OnCreate(CREATESTRUCT *create)
{
  cGraphPage::OnCreate(create);
  // A page without a window gets no context. The camera is still fitted below, since FitCamera
  // stores its values before ApplyView finds that there is nothing to apply them to.
  if (!glContext && hWnd) {
    RECT client{0, 0, 0, 0};
    GetClientRect(hWnd, &client);
    glContext = CreateWindowGlContext(WindowGlSurface(hWnd), std::max<int>(client.right, 1),
                                      std::max<int>(client.bottom, 1));
  }
  if (MakeCurrent()) {
    if (!(ProgramSettings().technoMask & kTechnoNoAntialiasing))
      glEnable(GL_MULTISAMPLE);
    ActivateGL();
    renderStatePending = false;
  }
  FitCamera(kDefaultSceneBox, false);
  return true;
}

bool cGraphPage3D::OnSize(int type, int width, int height)
{
  // A context drawn off screen for its window draws into a framebuffer of the window's size: a new
  // size sizes it again, or makes a new context where it cannot be sized (objects are shared
  // between contexts, so textures and lists stay).
  mdlt::cGlWindowSurface *surface = hWnd ? WindowGlSurface(hWnd) : nullptr;
  // A minimized window, or one of 8 pixels or less, keeps the context it has. The size compared is
  // that of the surface, not of the message, so an unchanged surface costs nothing.
  if (type != SIZE_MINIMIZED && width > 8 && height > 8 && glContext && surface &&
      (glContext->Width() != surface->Width() || glContext->Height() != surface->Height())) {
    bool sized = glContext->Resize(surface->Width(), surface->Height());
    if (!sized)
      if (auto resized = CreateWindowGlContext(surface, surface->Width(), surface->Height())) {
        glContext = std::move(resized);
        sized = true;
      }
    // A new context starts with OpenGL's default state, so antialiasing and the render state have
    // to be set again.
    if (sized && MakeCurrent()) {
      if (!(ProgramSettings().technoMask & kTechnoNoAntialiasing))
        glEnable(GL_MULTISAMPLE);
      ActivateGL();
    }
  }
  return cGraphPage::OnSize(type, width, height);
}

void cGraphPage3D::ViewportSize(int &width, int &height)
{
  // The viewport is preferred, then the client area, then 1 x 1. A client area may be 0 wide or
  // high, so callers have to guard their divisions.
  width = height = 1;
  if (MakeCurrent()) {
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
  } else if (hWnd) {
    RECT client{0, 0, 1, 1};
    GetClientRect(hWnd, &client);
    width = client.right;
    height = client.bottom;
  }
}

// =============================================================================================
// OpenGL state and view
// =============================================================================================

void cGraphPage3D::ActivateGL()
{
  if (!MakeCurrent())
    return;
  SetRenderState();
}

void cGraphPage3D::SetRenderState()
{
  // Style 0 is plain lines without light or depth test; the other styles start from lit, filled
  // faces with depth.
  if (renderStyle != 0) {
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    const float a = ProgramSettings().ambientIntensity;
    const float ambient[4] = {a, a, a, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  }
  // The properties are chosen before the tracking is switched on, because from then on the current
  // colour is written into whichever material properties are selected.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  SetDrawMode(renderStyle);
}

void cGraphPage3D::ApplyView()
{
  if (!MakeCurrent())
    return;
  glDisable(GL_POLYGON_STIPPLE);
  camera.Apply();
  UpdateCursorMark();
  if (hWnd) {
    // A pan from -1 to 1 maps to the bar's 0 to 100, with the horizontal one reversed: panX = 0.5
    // gives 25 and panY = 0.5 gives 75.
    int h = static_cast<int>(std::lround((1 - camera.panX) * 50));
    int v = static_cast<int>(std::lround((camera.panY + 1) * 50));
    if (ScrollSign() < 0) {
      h = 100 - h;
      v = 100 - v;
    }
    SetScrollPos(hWnd, SB_HORZ, h, true);
    SetScrollPos(hWnd, SB_VERT, v, true);
  }
  LightMarkerSize = LightMarkerSizeForUnits(ProgramSettings().units);
  if (cSceneLighting *lighting = SceneLighting()) {
    // Ground and sky are placed again with the view, from the camera's target and far distance, so
    // they go along when the camera moves.
    for (int32_t type : {ATOM_GROUND3D, ATOM_SKY3D})
      if (cAtom *scenery = FirstOfType(&auxList, type))
        lighting->PlaceScenery(*scenery, camera.zFar / 4, camera.target[0], camera.target[2]);
  }
}

// =============================================================================================
// Camera
// =============================================================================================

void cGraphPage3D::FitCamera(const float box[6], bool redraw)
{
  // The radius r is half the box's diagonal, at least 0.01 so that a single point still gives
  // usable distances. A box of 6 x 2 x 3 has the diagonal 7: r = 3.5, near 3.5, distance 10.5, far
  // 35 and zoom about 1.17. The rotation is kept, so the scene is fitted from the present
  // direction.
  camera.panX = camera.panY = 0;
  for (int i = 0; i < 3; ++i)
    camera.target[i] = (box[i] + box[i + 3]) / 2;
  const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
  const float r = std::max(std::sqrt(dx * dx + dy * dy + dz * dz) / 2, 0.01f);
  camera.zNear = r;
  camera.distance = 3 * r;
  camera.zoom = r / 3;
  camera.zFar = 10 * r;
  ApplyView();
  if (redraw)
    Redraw();
  else
    ApplyView();
}

void cGraphPage3D::FitCamera(const cBoundBox3D &box, bool redraw)
{
  const float b[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  FitCamera(b, redraw);
}

void cGraphPage3D::ZoomToAtom(cAtom *element)
{
  if (!element)
    return;
  cBoundBox3D box;
  element->ExtentPoints(nullptr, box);
  if (!box.empty)
    FitCamera(box, true);
}

void cGraphPage3D::ZoomExtents()
{
  cBoundBox3D box;
  // Both lists extend the same box, so scenery in the auxiliary list counts too.
  mainList.ExtentPointsNoLights(nullptr, box);
  auxList.ExtentPointsNoLights(nullptr, box);
  if (box.empty) {
    ResetCamera();
    FitCamera(kDefaultSceneBox, true);
    return;
  }
  FitCamera(box, true);
}

void cGraphPage3D::ZoomToRect(const RECT &rect)
{
  int width = 1, height = 1;
  ViewportSize(width, height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float rw = static_cast<float>(rect.right - rect.left), rh = static_cast<float>(rect.bottom - rect.top);
  // The smaller of the two gains is used, so the whole rectangle fits. A side of zero gives the
  // gain 1, and the corners must be in order, as a negative side would make the gain negative.
  const float gx = std::fabs(rw) < kTiny ? 1 : w / rw;
  const float gy = std::fabs(rh) < kTiny ? 1 : h / rh;
  const float m = std::min(gx, gy);
  // The pan is relative to the visible frame, which shrinks by m, so the old pan grows by m before
  // the rectangle's offset is added. For 200..400 x 150..300 in an 800 x 600 window m is 4, and a
  // pan of 0 becomes (1.33, -1) with a quarter of the zoom.
  camera.panX *= m;
  camera.panY *= m;
  const float r = (w < kTiny ? 1 : w) / (h < kTiny ? 1 : h);
  const float ww = w < kTiny ? 1 : w, hh = h < kTiny ? 1 : h;
  // The aspect ratio corrects the longer window side: x in a wide window, y in a tall one. The
  // limit just under 1 lets a square window count as wide despite rounding.
  camera.panX -= static_cast<float>(rect.right + rect.left - width) / ww * (r >= 0.9999f ? r * m : m);
  camera.panY += static_cast<float>(rect.bottom + rect.top - height) / hh * (r >= 0.9999f ? m : m / r);
  camera.zoom /= m;
  Redraw();
}

void cGraphPage3D::CameraStep(int kind, float factor)
{
  // The size of kind picks the axis and its sign the direction. The scroll direction reverses the
  // sideways and vertical steps, but not the approach along the view axis.
  float d = factor * ProgramSettings().cursorStep3D;
  if (std::abs(kind) < 3 && ScrollSign() < 0)
    d = -d;
  float v[3] = {0, 0, 0};
  switch (kind) {
  case 1: v[0] = d; break;
  case -1: v[0] = -d; break;
  case 2: v[1] = d; break;
  case -2: v[1] = -d; break;
  case 3:
  case -3: {
    const float change = kind == 3 ? d : -d;
    camera.distance += change;
    // The distance takes up the step as long as it stays positive. At the end it stops at 0 and
    // the target moves by the whole step instead, so the approach goes on: distance 0.3 with a
    // change of -1 leaves distance 0 and a target moved by 1.
    if (camera.distance > 0)
      return;
    camera.distance = 0;
    v[2] = change;
    break;
  }
  default: return;
  }
  // View space to world space: the transpose of the camera's turn.
  cMatrix3D turn;
  camera.RotationMatrix(turn);
  // For a pure rotation the transpose is the inverse, so the step follows the screen's axes
  // whichever way the scene is turned.
  for (int i = 0; i < 3; ++i)
    camera.target[i] += static_cast<float>(v[0] * turn.m[4 * i] + v[1] * turn.m[4 * i + 1] + v[2] * turn.m[4 * i + 2]);
}

bool cGraphPage3D::OnViewKey(int key)
{
  const float f = KeyStepFactor();
  const float s = static_cast<float>(ScrollSign());
  const float b = 0.1f * f;
  switch (key) {
  case VK_NUMPAD0: ZoomExtents(); return true;
  case VK_NUMPAD0 + 1: camera.panX -= s * b; return true;
  case VK_NUMPAD0 + 7: camera.panX += s * b; return true;
  case VK_NUMPAD0 + 3: camera.panY += s * b; return true;
  case VK_NUMPAD0 + 9: camera.panY -= s * b; return true;
  // CameraStep applies the scroll direction itself; multiplying by s here as well would cancel it.
  case VK_NUMPAD0 + 2: CameraStep(-2, f); return true;
  case VK_NUMPAD0 + 8: CameraStep(2, f); return true;
  case VK_NUMPAD0 + 4: CameraStep(-1, f); return true;
  case VK_NUMPAD0 + 6: CameraStep(1, f); return true;
  case VK_NUMPAD0 + 5: CenterOnCursor(b); return true;
  // A smaller zoom value enlarges the picture. At step factor 1 one key multiplies by 0.9 and the
  // other divides by 0.9, so the two undo each other.
  case VK_MULTIPLY: camera.zoom *= 1 - b; return true;
  case VK_DIVIDE: camera.zoom /= 1 - b; return true;
  case VK_ADD: CameraStep(-3, f); return true;
  case VK_SUBTRACT: CameraStep(3, f); return true;
  default: return false;
  }
}

bool cGraphPage3D::OnViewAltKey(int key)
{
  const float f = KeyStepFactor();
  // One key press turns by 10 degrees at step factor 1. In plan view the turn by 4 and 6 and the
  // reset remain; keys that would tilt the plan or move the near plane answer false.
  const double a = 10.0 * std::numbers::pi / 180.0 * f;
  cMatrix3D &rotation = camera.rotation;
  switch (key) {
  case VK_NUMPAD0: ResetWorldMatrix(); return true;
  case VK_NUMPAD0 + 1:
  case VK_NUMPAD0 + 3:
    if (planView)
      return false;
    Matrix3DRotateY(rotation, key == VK_NUMPAD0 + 1 ? -a : a);
    return true;
  case VK_NUMPAD0 + 4:
  case VK_NUMPAD0 + 6: {
    const cMatrix3D turn = RotationY(key == VK_NUMPAD0 + 4 ? -a : a);
    Matrix3DPreMultiply(rotation, turn);
    return true;
  }
  case VK_NUMPAD0 + 2:
  case VK_NUMPAD0 + 8:
    if (planView)
      return false;
    Matrix3DRotateX(rotation, key == VK_NUMPAD0 + 2 ? a : -a);
    return true;
  case VK_ADD:
  case VK_SUBTRACT: {
    if (planView)
      return false;
    const float step = f * ProgramSettings().cursorStep3D;
    const float old = camera.zNear;
    // The zoom changes in the same ratio as the near distance, which keeps their quotient: near 2
    // to 3 takes zoom 1 to 1.5. The limit of 0.1 is applied before the ratio is taken, so a
    // shortened step scales the zoom to match.
    camera.zNear = std::max(old + (key == VK_ADD ? step : -step), 0.1f);
    camera.zoom *= camera.zNear / old;
    return true;
  }
  default: return false;
  }
}

void cGraphPage3D::ResetWorldMatrix() { Matrix3DIdentity(camera.rotation); }

bool cGraphPage3D::NumbersVisible() { return ProgramSettings().numberingScale > 0.001; }

void cGraphPage3D::OnHScrollTrack(int position)
{
  // The inverse of the thumb formula in ApplyView: position 25 gives (50 - 25) * 0.02 = 0.5, or
  // -0.5 when the scroll direction is reversed.
  camera.panX = static_cast<float>(50 - position) * static_cast<float>(ScrollSign()) * 0.02f;
  Redraw();
}

void cGraphPage3D::OnVScrollTrack(int position)
{
  camera.panY = static_cast<float>(position - 50) * static_cast<float>(ScrollSign()) * 0.02f;
  Redraw();
}

bool cGraphPage3D::OnMiddleDrag(uint32_t, int x, int y)
{
  RECT client{0, 0, 1, 1};
  if (hWnd)
    GetClientRect(hWnd, &client);
  // dragRect holds the pointer's last position, and the movement is taken in percent of the client
  // area: 8 pixels in a width of 800 give 1. The position is stored again below, so the next
  // message measures from here.
  const int px = MulDivRound(dragRect.right - x, 100, std::max<int>(client.right, 1));
  const int py = MulDivRound(dragRect.bottom - y, 100, std::max<int>(client.bottom, 1));
  if (planView) {
    camera.target[0] += (camera.box[3] - camera.box[0]) * 0.02f * static_cast<float>(px);
    camera.target[2] += (camera.box[4] - camera.box[1]) * 0.02f * static_cast<float>(py);
  } else {
    // k is the turn per percent of the window. With a sensitivity of 0 it is pi / 200, so a drag
    // across the full width turns the scene by 90 degrees.
    const double k = (ProgramSettings().rotationSensitivity + 1) * std::numbers::pi / 200;
    const cMatrix3D turn = RotationY(-px * k);
    Matrix3DPreMultiply(camera.rotation, turn);
    Matrix3DRotateX(camera.rotation, -py * k);
  }
  dragRect.right = x;
  dragRect.bottom = y;
  if (ProgramSettings().fastRotationDraw && !planView && !InWireframe()) {
    // One quick picture in the geometry-only mode; the release posts the full redraw.
    const int32_t style = renderStyle;
    const bool wasFlat = flat;
    // Style 4 with flat set leads Render into its wireframe branch, which then keeps mode 4. Both
    // fields are put back after the picture, or the page would stay in this style and be saved
    // with it.
    renderStyle = 4;
    flat = true;
    SetDrawMode(4);
    Redraw();
    renderStyle = style;
    flat = wasFlat;
    SetDrawMode(renderStyle);
  } else {
    Redraw();
  }
  return true;
}

bool cGraphPage3D::OnMButtonUp(uint32_t, int, int)
{
  // Posting lets this handler return first; the redraw comes when the message loop reaches it.
  if (hWnd)
    PostMessage(hWnd, WM_USER + 106, kPageRequestRedraw, 0);
  return true;
}

bool cGraphPage3D::LookAtPlane(const float p0[3], const float p1[3], const float p2[3])
{
  if (planView)
    return false;
  // The line from p0 to p1 becomes the screen's right, n points out of the plane and v = n x u
  // points up. With (0, 0, 0), (2, 0, 0) and (0, 3, 0) n is (0, 0, 1) and v is (0, 1, 0), which is
  // no turn at all.
  float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  float n[3] = {u[0], u[1], u[2]};
  const float w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  Vec3Cross(n, w);
  auto length = [](const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  const float ln = length(n), lu = length(u);
  // Coinciding points or three points on a line span no plane. This is tested before the division
  // and before the camera is touched, so a refusal changes nothing.
  if (!(ln > kTiny) || !(lu > kTiny))
    return false;
  for (int i = 0; i < 3; ++i) {
    n[i] /= ln;
    u[i] /= lu;
  }
  float v[3] = {n[0], n[1], n[2]};
  Vec3Cross(v, u);
  cMatrix3D &r = camera.rotation;
  r = cMatrix3D{};
  // The axes are stored in the layout CameraStep reads: entry 4 * i + k is the part of world axis
  // i along view axis k.
  for (int i = 0; i < 3; ++i) {
    r.m[4 * i] = u[i];
    r.m[4 * i + 1] = v[i];
    r.m[4 * i + 2] = n[i];
  }
  float box[6];
  for (int i = 0; i < 3; ++i) {
    box[i] = std::min({p0[i], p1[i], p2[i]});
    box[i + 3] = std::max({p0[i], p1[i], p2[i]});
  }
  FitCamera(box, true);
  return true;
}

// =============================================================================================
// Drawing
// =============================================================================================

void cGraphPage3D::SetupLights()
{
  fog.Apply();
  cIteratorListAux walk(mainList, auxList);
  SetupSceneLights(walk);
}

void cGraphPage3D::DrawElements(uint32_t flags)
{
  cIteratorListAux walk(mainList, auxList);
  RefreshGroupBoxes(walk);
  // The flag is global and Render draws the elements several times for one picture, so the earlier
  // value is put back after each draw.
  const bool plan = PlanViewDrawFlag;
  PlanViewDrawFlag = (flags & kDrawFlagPlanView) != 0;
  DrawCulledLists(camera, walk);
  PlanViewDrawFlag = plan;
}

void cGraphPage3D::Render()
{
  if (WorkerHoldsDrawing())
    return;
  if (!MakeCurrent())
    return;
  // The counter is compared at the end: if it has moved, this picture contains light markers.
  const uint32_t markers = LightMarkersDrawn;
  const cProgramSettings &settings = ProgramSettings();
  // Plan view switches off both conditions and so leads to the hidden-line branch. Otherwise
  // styles 6 and 7 are lit, and the rest are wireframe with flat set and hidden lines without it.
  const bool lit = (renderStyle == 6 || renderStyle == 7) && !planView;
  const bool isFlat = flat && !planView;
  const uint32_t drawFlag = planView || renderStyle == 5 ? 16 : 0;
  glDisable(GL_SCISSOR_TEST); // the clears cover the whole window
  const float back = settings.visiWhiteOnBlack ? 0.0f : 1.0f;
  if (lit) {
    glClearColor(1, 1, 1, 1);
    glDepthFunc(GL_LESS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFrontFace(GL_CW);
    glDisable(GL_CULL_FACE);
    if (camera.kind == kViewPerspective) {
      // The dome is wound to be seen from inside with counter-clockwise front faces; under the
      // scene's clockwise ones its back-face culling would remove all of it.
      glFrontFace(GL_CCW);
      DrawSkyBackground(&auxList, camera);
      glFrontFace(GL_CW);
    }
    if (isFlat) {
      glDisable(GL_LIGHTING);
      glShadeModel(GL_FLAT);
      // The offset shifts the depth of the filled faces against their own edges, which lie in the
      // same planes and would otherwise fail the depth test in places.
      glPolygonOffset(settings.polygonOffset, 1);
      glEnable(GL_POLYGON_OFFSET_FILL);
    } else {
      glShadeModel(GL_SMOOTH);
      glEnable(GL_LIGHTING);
      SetupLights();
      auxList.Draw(0);
    }
    DrawElements(drawFlag);
    if (CurrentTrap)
      CurrentTrap->EndPass();
    if (isFlat) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      // From here the depth of the faces is tested but no longer changed, since both edge passes
      // need it as the fill left it. GL_GEQUAL picks the edges behind a face for the faint grey,
      // GL_LEQUAL those in front for black.
      glDepthMask(GL_FALSE);
      SetDrawMode(1);
      glDepthFunc(GL_GEQUAL);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(0.5f, 0.5f, 0.5f, 0.15f);
      DrawElements(drawFlag); // hidden edges, faint
      glDisable(GL_BLEND);
      SetDrawMode(0);
      PlainTrap().SetGrayLevel(0);
      glDepthFunc(GL_LEQUAL);
      DrawElements(drawFlag); // visible edges
      glDepthFunc(GL_LESS);
      glDepthMask(GL_TRUE);
      glDisable(GL_POLYGON_OFFSET_FILL);
      SetDrawMode(6);
    }
  } else if (isFlat) {
    // Wireframe; the quick pictures of a middle drag keep the geometry-only mode.
    SetDrawMode(renderStyle == 4 ? 4 : 0);
    glClearColor(back, back, back, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without a depth test the order of drawing does not matter for lines of one colour, so
    // clearing the colour buffer is enough.
    glDisable(GL_DEPTH_TEST);
    SetContrastColor();
    DrawElements(drawFlag);
  } else {
    // Hidden lines: depth first, then the lines; those in front mark the stencil and a window
    // quad paints the marked pixels.
    SetDrawMode(13);
    glClearColor(back, back, back, 1);
    glEnable(GL_DEPTH_TEST);
    // glClear obeys the write masks: depth writing has to be on before the clear, and the colours
    // may be masked only after it.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_STENCIL_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPolygonOffset(settings.polygonOffset, 1);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The colours are masked in this pass: with no colour buffer to draw to, the software GL's
    // fragment code is the depth test alone.
    GLint drawBuffer = GL_NONE;
    // The draw buffer depends on where the page is drawn, so it is asked for and put back as it
    // was.
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glDrawBuffer(GL_NONE);
    DrawElements(drawFlag);
    glDrawBuffer(GLenum(drawBuffer));
    if (planView)
      DrawPlanSections(mainList.First()); // the walls' hatched cuts, in colour over that depth
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_GEQUAL);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    // The three actions are for stencil failure, depth failure and depth success. Under GL_GEQUAL
    // a line in front of the faces fails the depth test and marks its pixel with 1, while a hidden
    // one passes and is drawn in grey, so one pass sorts both kinds.
    glStencilOp(GL_KEEP, GL_REPLACE, GL_KEEP);
    SetDrawMode(0);
    PlainTrap().SetGrayLevel(settings.visiWhiteOnBlack ? 55 : 210);
    glEnable(GL_STENCIL_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The plain mode gives every vertex of a primitive the same grey, so flat shading draws the
    // same pixels, without interpolating the colour along every line.
    GLint shading = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    glShadeModel(GL_FLAT);
    DrawElements(drawFlag);
    glShadeModel(GLenum(shading));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const float ink = 1.0f - back;
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // With no element to draw no pixel is marked and the quad would paint nothing; skipping it
    // also spares an empty page (the one of every start) the set-up of that draw.
    if (cIteratorListAux walk(mainList, auxList); !walk.First()) {
      glDisable(GL_STENCIL_TEST);
      glDisable(GL_DEPTH_TEST);
    } else if (stencilBits > 0) {
      glDisable(GL_DEPTH_TEST);
      glStencilFunc(GL_EQUAL, 1, 0xFF);
      // With both matrices at identity the rectangle from -1 to 1 covers the viewport, and the
      // stencil test lets the ink through at marked pixels alone. The ink is the opposite of the
      // background: black on white or white on black.
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glColor3f(ink, ink, ink);
      glRectf(-1, -1, 1, 1);
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glDisable(GL_STENCIL_TEST);
    } else {
      // Without a stencil buffer the quad would paint the whole window: the visible lines are
      // drawn again in front instead.
      glDisable(GL_STENCIL_TEST);
      glDepthFunc(GL_LEQUAL);
      PlainTrap().SetGrayLevel(static_cast<uint8_t>(ink * 255));
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      DrawElements(drawFlag);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glDisable(GL_DEPTH_TEST);
    }
    // The three ways through the lines above end with the depth test off, so these red outlines
    // lie over the picture even where the element is hidden.
    if (imposedSelection != 0 && !IsEditView()) {
      SetDrawMode(13);
      glColor3ub(255, 0, 0);
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      bool from = false;
      for (cAtom *e = mainList.First(); e; e = e->next) {
        from = from || e->selectionNumber != 0;
        if (from && e->selectionNumber == imposedSelection)
          e->Draw(1);
      }
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // The lit branch clears the depth buffer without setting the mask itself, so depth writing has
    // to be on again when this branch ends.
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
  }
  if (CurrentTrap)
    CurrentTrap->EndPass();
  pictureShowsLights = LightMarkersDrawn != markers;
  ReportGlErrors();
}

bool cGraphPage3D::SelectInRect(uint32_t keys, const RECT &rect, int)
{
  if (!MakeCurrent())
    return false;
  const int32_t previous = CurrentDrawMode;
  RECT client{0, 0, 0, 0};
  if (hWnd)
    GetClientRect(hWnd, &client);
  // The frame is given with y from the bottom, as OpenGL counts: in a client area 600 high a top
  // of 100 becomes 500.
  const float frame[4] = {static_cast<float>(rect.left), static_cast<float>(client.bottom - rect.top),
                          static_cast<float>(rect.right), static_cast<float>(client.bottom - rect.bottom)};
  if (CurrentTrap)
    CurrentTrap->EndMode();
  SetDrawMode(5);
  CurrentTrap->SetFrameRect(frame);
  const bool keep = (keys & (MK_SHIFT | MK_CONTROL)) != 0;
  for (cAtom *e = mainList.First(); e; e = e->next) {
    // The frame was set once before the loop; this call before each draw lets GetFrameResult speak
    // for the one element. What is drawn decides, not a bounding box as on the 2D page.
    CurrentTrap->SetFrameRect(nullptr);
    e->Draw(0);
    if (CurrentTrap->GetFrameResult()) {
      if (!e->selectionNumber)
        e->Select(true);
    } else if (!keep) {
      e->Select(false);
    }
  }
  // The mode from before is put back ahead of the notification, so whatever follows it does not
  // draw in the selecting mode.
  SetDrawMode(previous);
  OnSelectionChanged(false);
  return true;
}

void cGraphPage3D::DrawElementNumbers()
{
  if (!NumbersVisible())
    return;
  const double scale = ProgramSettings().numberingScale;
  const float t = static_cast<float>(0.3 * scale);
  glPushMatrix();
  glRotated(-90, 1, 0, 0);
  for (cAtom *e = mainList.First(); e; e = e->next) {
    // The upper half of classWord carries the number in its low 12 bits and the label's side in
    // its top bit: 0x8005 is number 5, placed on the side of smaller z. Zero means no number.
    const uint32_t word = e->classWord >> 16;
    if (!word)
      continue;
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(word & 0xFFF));
    const cAtlasExtent extent = AtlasTextExtent(t, text);
    const float W = static_cast<float>(extent.right - extent.left), H = static_cast<float>(extent.top - extent.bottom);
    // The extent in the element's own frame (turned by -roty about the vertical axis).
    cMatrix3D turn;
    Matrix3DRotateY(turn, -e->roty);
    cBoundBox3D box;
    e->ExtentPoints(&turn, box);
    if (box.empty)
      continue;
    cVector3D centre{(box.minX + box.maxX) / 2, 0, box.maxZ + ((word & 0x8000) ? -2.4f * H : 2.4f * H)};
    cMatrix3D back;
    // The label's place was found in the element's own frame, so the opposite turn brings it into
    // the world before it is drawn.
    Matrix3DRotateY(back, e->roty);
    Matrix3DTransformPoint(back, centre);
    // On the plan turned -90° about X, world (x, z) shows as (x, -z).
    const float cx = centre.x, cy = -centre.z;
    // The white disc goes first and covers the drawing under the number; the ring over it is
    // reddish for a selected element.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 1, 1);
    DrawDisc2D(cx, cy, 1.2 * H);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (e->selectionNumber)
      glColor3f(0.8f, 0.3f, 0.2f);
    else
      glColor3f(0, 0, 0);
    DrawDisc2D(cx, cy, 1.2 * H);
    DrawAtlasText(FontTexture(), cx - 0.62f * W, cy - 0.4f * H, t, text);
  }
  glPopMatrix();
}

// =============================================================================================
// Record and requests
// =============================================================================================

bool cGraphPage3D::WritePage(cVirtualArc &archive)
{
  // This order is the record's format, with the version in front so that ReadPage can tell what
  // follows.
  return archive.WriteValue(kPage3DRecordVersion) && cGraphPage::WritePage(archive) && camera.Save(archive) &&
         fog.Save(archive) && archive.WriteValue(renderStyle) && archive.WriteValue<uint8_t>(flat ? 1 : 0) &&
         cameraPath.Save(archive);
}

bool cGraphPage3D::ReadPage(cVirtualArc &archive)
{
  int32_t version = 0;
  if (!archive.ReadValue(version) || version < kPage3DRecordOldest || version > kPage3DRecordVersion)
    return false;
  if (!cGraphPage::ReadPage(archive) || !camera.Load(archive) || !fog.Load(archive))
    return false;
  int32_t style = 0;
  uint8_t flatByte = 0;
  if (!archive.ReadValue(style) || !archive.ReadValue(flatByte))
    return false;
  // The scene's drawing mode: plain lines, lit, lit with tessellation (and 5, lines drawn with
  // the plan-view flag). A damaged record's other number would put the page's drawing in a
  // picking, capture or export mode: it is drawn in plain lines instead.
  if (style != 0 && style != 5 && style != 6 && style != 7) {
    TracePrintf("3D page: render style %d unknown, drawn in lines\n", int(style));
    style = 0;
  }
  renderStyle = style;
  flat = flatByte != 0;
  // Older records end before the camera path. The path is emptied for them, so none from the
  // page's earlier content remains.
  if (version == kPage3DRecordVersion) {
    if (!cameraPath.Load(archive, PageName()))
      return false;
  } else {
    cameraPath.keyframes.clear();
    cameraPath.duration = 0;
  }
  return true;
}

std::string cGraphPage3D::PageName()
{
  // The tab's text comes first; a page not among the tabs falls back on its window title, and one
  // without a window has an empty name.
  if (cPageMainWindow *main = PageMainWindow())
    for (int i = 0; i < main->PageCount(); ++i)
      if (main->PageAt(i) == this)
        return main->TabText(i);
  return hWnd ? GetWindowTextString(hWnd) : std::string();
}

LRESULT cGraphPage3D::OnPageRequest(int code, cPageRequest *request)
{
  const bool noArgument = !request || std::holds_alternative<std::monostate>(request->argument);
  const int32_t *number = request ? std::get_if<int32_t>(&request->argument) : nullptr;
  switch (code) {
  case PageRequest::kProjection:
    // The projection kind is in the low four bits and must be 0 to 8: 0x12 is taken as kind 2, 9
    // is refused.
    if (!number || (*number & 0xF) > 8)
      return 0;
    camera.kind = *number & 0xF;
    Redraw();
    return kPageRequestDone;
  case PageRequest::kActivateGL: {
    if (!number)
      return 0;
    // The low two bits choose between Render's branches: 0 gives wireframe, 1 lit faces with
    // edges, 2 and 3 smooth lighting.
    switch (*number & 3) {
    case 0: renderStyle = 0; flat = true; break;
    case 1: renderStyle = 6; flat = true; break;
    default: renderStyle = 6; flat = false; break;
    }
    if (MakeCurrent())
      SetDrawMode(renderStyle);
    ActivateGL();
    Redraw();
    return kPageRequestDone;
  }
  case PageRequest::kRotateCamera: {
    if (noArgument) {
      OnViewKey(VK_NUMPAD0);
      OnViewAltKey(VK_NUMPAD0);
      return kPageRequestDone;
    }
    const auto *turn = std::get_if<cPageRotation>(&request->argument);
    if (!turn || (turn->command != 'R' && turn->command != 'r'))
      return 0;
    // 'R' starts from no rotation, while 'r' adds to the present one.
    if (turn->command == 'R')
      ResetWorldMatrix();
    Matrix3DRotateAxis(camera.rotation, turn->angle, turn->x, turn->y, turn->z);
    return kPageRequestDone;
  }
  case PageRequest::kLookAtPlane: {
    const auto *plane = request ? std::get_if<cPagePlane>(&request->argument) : nullptr;
    if (!plane)
      return 0;
    return LookAtPlane(plane->points[0], plane->points[1], plane->points[2]) ? 1 : 0;
  }
  case PageRequest::kPushCamera:
    if (!noArgument)
      return 0;
    // Copying from the back keeps an entry from being overwritten before it has moved on; the
    // oldest camera drops out.
    for (size_t i = cameraStack.size() - 1; i > 0; --i)
      cameraStack[i] = cameraStack[i - 1];
    cameraStack[0] = camera;
    return kPageRequestDone;
  case PageRequest::kPopCamera:
    if (!noArgument)
      return 0;
    camera = cameraStack[0];
    // The last slot keeps its value, and there is no count of pushed cameras, so popping further
    // returns that last entry again.
    for (size_t i = 0; i + 1 < cameraStack.size(); ++i)
      cameraStack[i] = cameraStack[i + 1];
    ApplyView();
    Redraw();
    return kPageRequestDone;
  default: return cGraphPage::OnPageRequest(code, request);
  }
}

// The library browser's preview pages.
#include "cGraphPageLibraryPreview.h"

#include "Lines2D.h"
#include "MessageBoxes.h"
#include "ShellErrorBox.h"
#include "cAtom2D.h"
#include "cAtomList.h"
#include "cPageWin.h"
#include "ProgramSettings.h"
#include "WinGl.h"
#include "cAtomBox.h"
#include "cGlContext.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "PickHost.h"
#include "Vectors.h"
#include "cVIEW_PARAM2D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

constexpr uint32_t kPreviewDragDelayMs = 120;

// Makes `page`'s context current on its window for as long as it lives, the caller's context and
// drawing mode given back at its end.
struct cPreviewContextScope {
  // Declared before `current` because members initialise in declaration order: the caller's
  // context is recorded before MakeCurrent replaces it.
  cGlContext saved;
  bool current;
  explicit cPreviewContextScope(cGraphPage &page) : current(page.MakeCurrent()) {}
};

// Without a window, or with a client area of zero size, the viewport is still at least 1 x 1.
void ViewportToClient(cGraphPage &page)
{
  RECT client{0, 0, 1, 1};
  if (page.hWnd)
    GetClientRect(page.hWnd, &client);
  glViewport(0, 0, std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
}

} // namespace

// =============================================================================================
// Shared
// =============================================================================================

bool cLibraryPreview::CreatePreviewWindow(HWND parent, const RECT &rect)
{
  cGraphPage &page = Page();
  RegisterPageWindowClass();
  // CreateWindowEx sends messages before it returns a handle, so the page being created is
  // announced here and cleared straight afterwards, also when the creation fails.
  WinMapCreating = &page;
  HWND window = CreateWindowEx(0, kPageWindowClass, "", WS_CHILD | WS_CLIPSIBLINGS, rect.left, rect.top,
                               std::max<int>(rect.right - rect.left, 1), std::max<int>(rect.bottom - rect.top, 1),
                               parent, 0, nullptr);
  WinMapCreating = nullptr;
  if (!window)
    return false;
  ShowScrollBar(window, SB_BOTH, false);
  return true;
}

// SetElement empties the list before it appends, so the first entry is the previewed element; null
// when nothing is shown.
cAtom *cLibraryPreview::Element() { return Page().MainList().First(); }

// Hands the window and its context to a new page of the same kind. Returns null, with nothing
// changed, when there is no window or context to hand over. `beforeWindow` runs before the
// creation and size messages, so what it sets is in place when they are handled. The previewed
// element is not carried over.
std::unique_ptr<cLibraryPreview> cLibraryPreview::Renewed(const std::function<void(cLibraryPreview &)> &beforeWindow)
{
  cGraphPage &from = Page();
  const HWND window = from.hWnd;
  if (!window || !from.glContext)
    return nullptr;
  std::unique_ptr<cLibraryPreview> fresh = NewOfThisKind();
  if (beforeWindow)
    beforeWindow(*fresh);
  cGraphPage &to = fresh->Page();
  // What the window's end frees in the context goes, as it would with the window.
  Kept([&] { from.ReleaseContextObjects(); });
  to.glContext = std::move(from.glContext);
  // Exchanged with 0 so that two pages never hold the same texture name.
  to.fontTexture = std::exchange(from.fontTexture, 0u);
  to.hParent = from.hParent;
  from.hWnd = nullptr;
  to.hWnd = window;
  // Must precede the two SendMessage calls below, which would otherwise not reach the new page.
  WinMapBind(window, &to);
  // The messages of the window's making (CreateWindowEx): its creation, which finds the context
  // made, and its client size.
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  CREATESTRUCT create{};
  create.hwndParent = GetParent(window);
  create.cx = client.right;
  create.cy = client.bottom;
  create.style = WS_CHILD | WS_CLIPSIBLINGS;
  create.lpszName = "";
  create.lpszClass = kPageWindowClass;
  SendMessage(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
  SendMessage(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  return fresh;
}

// Replaces the page's context when the window's surface has another size, say a 300 x 200 context
// on a 400 x 200 surface. If the new context can't be made, the old one stays. A fresh context has
// no GL state, hence the ActivateGL.
void cLibraryPreview::FollowSurfaceSize()
{
  cGraphPage &page = Page();
  mdlt::cGlWindowSurface *surface = page.hWnd ? WindowGlSurface(page.hWnd) : nullptr;
  if (!surface || !page.glContext || surface->Width() < 1 || surface->Height() < 1 ||
      (page.glContext->Width() == surface->Width() && page.glContext->Height() == surface->Height()))
    return;
  if (auto resized = CreateWindowGlContext(surface, surface->Width(), surface->Height())) {
    page.glContext = std::move(resized);
    if (page.MakeCurrent())
      page.ActivateGL();
  }
}

// Takes ownership of `element`: the list keeps it, or it is deleted here when the list refuses it.
// The previous element is deleted first, and null just empties the preview. Without a window
// nothing but the list changes.
void cLibraryPreview::SetElement(cAtom *element, bool paintNow)
{
  cGraphPage &page = Page();
  page.MainList().DeleteAll();
  if (element && !page.MainList().Append(element))
    delete element;
  if (!page.hWnd)
    return;
  cPreviewContextScope scope(page);
  if (!scope.current)
    return;
  ViewportToClient(page);
  page.ActivateGL();
  // Left for the next paint, the picture is drawn once, by that paint (the page's first picture
  // compiles the driver's state for its style: the dearest drawing of the browser's opening).
  if (cAtom *shown = Element()) {
    if (paintNow)
      Fit(shown);
    else
      FitView(shown);
  }
  InvalidateRect(page.hWnd, nullptr, false);
  if (paintNow)
    UpdateWindow(page.hWnd);
}

// Offers the owner window a copy of the element, held at the point nearest the cursor. The owner
// is first asked with request 2 and must leave -1 in `value`; the copy then goes out with request
// 1. True means the copy was offered, not that it was taken.
bool cLibraryPreview::DeliverAt(int x, int y)
{
  cGraphPage &page = Page();
  cAtom *element = Element();
  if (!element || !owner || page.IsDragStarted()) {
    SimulatedModifierKey = 0;
    return false;
  }
  if (GetCapture() == page.hWnd)
    ReleaseCapture();
  SimulatedModifierKey = 0;
  float point[3] = {0, 0, 0};
  bool found = false;
  {
    // The inner block ends the scope, and so gives back the caller's context, before any message
    // goes to the owner.
    cPreviewContextScope scope(page);
    found = scope.current && GrabPoint(*element, x, y, point);
  }
  if (!found) {
    ShellWarningBeep();
    return false;
  }
  PlaceRequest query;
  SendMessage(owner, WM_PAGE_PLACE_REQUEST, 2, reinterpret_cast<LPARAM>(&query));
  if (query.value != -1) {
    ShellWarningBeep();
    return false;
  }
  PlaceRequest give;
  give.element = MovedClone(*element, point);
  if (!give.element)
    return false;
  give.value = 0;
  // SendMessage returns after the owner has handled the request, so a request on the stack will
  // do. An owner that keeps the copy must null `element`, or the delete below frees it under its
  // hands.
  SendMessage(owner, WM_PAGE_PLACE_REQUEST, 1, reinterpret_cast<LPARAM>(&give));
  delete give.element; // still here when the owner did not take it
  return true;
}

bool cLibraryPreview::NearestPointOf(cAtom &element, int x, int y, float point[3])
{
  return Page().NearestPointAt(x, y, [&] {
    SetPickElement(&element);
    element.EnumPoints();
  }, point);
}

// Null for a null window and for one whose page is not a library preview.
cLibraryPreview *LibraryPreviewOf(HWND window)
{
  return window ? dynamic_cast<cLibraryPreview *>(WinMapFind(window)) : nullptr;
}

// =============================================================================================
// 3D
// =============================================================================================

cGraphPage3D_la::cGraphPage3D_la()
{
  camera.kind = kPreviewProjectionLeft;
  renderStyle = 6;
}

void cGraphPage3D_la::SetColourFlag(bool colour)
{
  // With `flat` cleared, style 0 means hidden lines, as InWireframe() is then false; style 6 is
  // pure colour.
  renderStyle = colour ? 0 : 6;
  flat = false;
  if (!hWnd)
    return;
  cPreviewContextScope scope(*this);
  if (!scope.current)
    return;
  ActivateGL();
  ApplyView();
  InvalidateRect(hWnd, nullptr, false);
}

void cGraphPage3D_la::SetProjection(int32_t mode)
{
  camera.kind = mode == kPreviewProjectionRight ? kPreviewProjectionRight : kPreviewProjectionLeft;
  if (!hWnd)
    return;
  cPreviewContextScope scope(*this);
  if (scope.current)
    ApplyView();
  InvalidateRect(hWnd, nullptr, false);
}

void cGraphPage3D_la::OnPaint(HDC)
{
  // Comes before the scope, since it may replace the context that the scope makes current.
  FollowSurfaceSize();
  cPreviewContextScope scope(*this);
  if (!scope.current)
    return;
  cProgramSettings &settings = ProgramSettings();
  const bool printing = settings.printing;
  // Cleared while the picture is drawn and put back after Render, so a paint in the middle of a
  // print run doesn't draw as if printing.
  settings.printing = false;
  ViewportToClient(*this);
  SetRenderState(); // the thumbnails drawn in this context leave their own state
  ApplyView();
  Render();
  settings.printing = printing;
  glContext->SwapBuffers();
}

// Draws without swapping buffers and needs the context current, as SetElement makes it. An element
// without extent is not drawn here.
void cGraphPage3D_la::Fit(cAtom *element)
{
  if (FitCameraTo(*element))
    Render();
}

void cGraphPage3D_la::FitView(cAtom *element) { FitCameraTo(*element); }

bool cGraphPage3D_la::FitCameraTo(cAtom &element)
{
  cBoundBox3D box;
  element.ExtentPoints(nullptr, box);
  if (box.empty) {
    ApplyView();
    return false;
  }
  // A tenth of the width and depth is added on each side, the height staying as it is. A box of
  // 200 x 100 x 80 becomes 240 x 120 x 80, whose diagonal is 280; FitCamera then works with r =
  // 140, so near 140, distance 420 and far 1400.
  const float wx = (box.maxX - box.minX) / 10, wy = (box.maxY - box.minY) / 10;
  const float widened[6] = {box.minX - wx, box.minY - wy, box.minZ, box.maxX + wx, box.maxY + wy, box.maxZ};
  FitCamera(widened, false);
  return true;
}

bool cGraphPage3D_la::GrabPoint(cAtom &element, int x, int y, float point[3])
{
  // With `attractionVolume` set, the points to grab are those of the bounding box instead of the
  // element's own.
  if (!attractionVolume)
    return NearestPointOf(element, x, y, point);
  cBoundBox3D box;
  element.ExtentPoints(nullptr, box);
  if (box.empty)
    return false;
  // The corners of a box spanning the element's bounding box.
  cAtomBox corners;
  cMatrix3D m;
  Matrix3DIdentity(m);
  // Scaled first, then moved to the minimum corner: for x from 10 to 30, the unit edge 0..1
  // becomes 0..20 and then 10..30.
  Matrix3DScale(m, box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ);
  Matrix3DTranslate(m, box.minX, box.minY, box.minZ);
  corners.Transform3D(m);
  return NearestPointOf(corners, x, y, point);
}

// The copy is shifted so that the grabbed point lies at the origin: with point (5, 2, 0), a vertex
// at (8, 2, 0) ends at (3, 0, 0). The caller owns the copy.
cAtom *cGraphPage3D_la::MovedClone(const cAtom &element, const float point[3])
{
  cAtom *copy = element.Clone();
  if (!copy)
    return nullptr;
  cMatrix3D m;
  Matrix3DIdentity(m);
  Matrix3DTranslate(m, -point[0], -point[1], -point[2]);
  copy->Transform3D(m);
  return copy;
}

bool cGraphPage3D_la::OnMButtonDown(uint32_t, int x, int y)
{
  pressTime = clock();
  // Left and top keep the press position, from which OnMouseMove measures the drag distance.
  dragRect = RECT{x, y, x, y};
  return true;
}

bool cGraphPage3D_la::OnMouseMove(uint32_t keys, int x, int y)
{
  if (keys & MK_MBUTTON) {
    // The turn follows the pointer once it left the drag distance of the press, after the delay.
    const bool started = clock() - pressTime > kPreviewDragDelayMs &&
                         (std::abs(x - dragRect.left) > GetSystemMetrics(SM_CXDRAG) ||
                          std::abs(y - dragRect.top) > GetSystemMetrics(SM_CYDRAG));
    if (started)
      OnMiddleDrag(keys, x, y);
    return true;
  }
  if (keys & MK_RBUTTON) {
    dragRect.right = x;
    dragRect.bottom = y;
    return true;
  }
  return cGraphPage3D::OnMouseMove(keys, x, y);
}

bool cGraphPage3D_la::OnMiddleDrag(uint32_t keys, int x, int y)
{
  cPreviewContextScope scope(*this);
  if (!scope.current)
    return true;
  ViewportToClient(*this);
  cGraphPage3D::OnMiddleDrag(keys, x, y);
  // Paints any pending redraw at once, so the picture keeps up with the pointer.
  if (hWnd)
    UpdateWindow(hWnd);
  return true;
}

// =============================================================================================
// 2D
// =============================================================================================

cGraphPage2D_la::cGraphPage2D_la() : cLibraryPreviewPage<cGraphPage2D>(cPageSetupDlg::NoDefault{}) { sheetVisible = true; }

void cGraphPage2D_la::OnPaint(HDC)
{
  FollowSurfaceSize();
  cPreviewContextScope scope(*this);
  if (!scope.current)
    return;
  ViewportToClient(*this);
  SetRenderState();
  ApplyView();
  Render();
  glContext->SwapBuffers();
}

void cGraphPage2D_la::Render()
{
  const float scale = Current2DScale;
  // The scale is shared with other drawing, so it is 1 just for this picture and restored at the
  // end. It is set before UpdatePixelWorldSize is called.
  Current2DScale = 1.0f;
  UpdatePixelWorldSize(1);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSheetBehind();
  if (outline) {
    MainList().Draw(kDraw2DFirstPass);
    // Whatever stipple, colour and dashes the first pass left are reset, so the second pass starts
    // with solid black lines.
    glDisable(GL_LINE_STIPPLE);
    glColor3f(0, 0, 0);
    SetDashPattern(0, nullptr, 0);
    MainList().Draw(kDraw2DSecondPass);
  } else {
    MainList().Draw(0);
  }
  Current2DScale = scale;
}

void cGraphPage2D_la::Fit(cAtom *element)
{
  ZoomToAtom(element);
}

void cGraphPage2D_la::FitView(cAtom *element) { ShowAtom(element); }

bool cGraphPage2D_la::GrabPoint(cAtom &element, int x, int y, float point[3])
{
  return NearestPointOf(element, x, y, point);
}

// As in 3D, the grabbed point moves to the origin, but just x and y count; point[2] is ignored.
cAtom *cGraphPage2D_la::MovedClone(const cAtom &element, const float point[3])
{
  cAtom *copy = element.Clone();
  if (!copy)
    return nullptr;
  cMatrix2D m;
  m.tx = -point[0];
  m.ty = -point[1];
  copy->Transform2D(m);
  return copy;
}

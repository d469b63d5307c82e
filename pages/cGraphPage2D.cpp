// The 2D graphic page: view, drawing, printing and record.
#include "cGraphPage2D.h"

#include "LongTask.h"
#include "CoveredOutlines.h"
#include "GlProjection.h"
#include "Lines2D.h"
#include "MessageBoxes.h"
#include "Paths.h"
#include "ProgramSettings.h"
#include "WinWindow.h"
#include "cAtom2D.h"
#include "cAtomList.h"
#include "WinGl.h"
#include "cGlContext.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <variant>

namespace {

constexpr float kTinyScale = 1.1920929e-7f; // 2^-23
// ZoomExtents starts its minima at this value and its maxima at minus this value, so the first
// extent found replaces both; maxima still below the minima mean that nothing was found.
constexpr float kBoxStart = 1e10f;

// Zero, negative and NaN scales fail this comparison and become 1, so callers may divide by the
// result: 0.02 stays 0.02, 0 gives 1.
float SafeScale(float scale) { return scale >= kTinyScale ? scale : 1.0f; }

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string &text, size_t count)
{
  // Continuation bytes have the form 10xxxxxx; the inner loop steps over them, so the cut falls
  // between characters. With count 2 the four bytes of "aéb" give at = 3 and the result "aé".
  size_t at = 0, chars = 0;
  while (at < text.size() && chars < count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      ++at;
    ++chars;
  }
  return text.substr(0, at);
}

// The setting is returned as it is: the scroll code tests its sign, while OnViewKey multiplies by
// it, so there its size also scales the step.
int ScrollDirection() { return ProgramSettings().scrollDirection; }

} // namespace

// =============================================================================================
// Construction
// =============================================================================================

cGraphPage2D::cGraphPage2D() { InitialSheet(); }

cGraphPage2D::cGraphPage2D(cPageSetupDlg::NoDefault) : pageSetup(cPageSetupDlg::NoDefault{}) { InitialSheet(); }

void cGraphPage2D::InitialSheet()
{
  // A page being made (a preview page, a page read in the background) does not change the scale
  // the elements of the page on screen are drawn at: it publishes its own once it is shown.
  const float published = Current2DScale, publishedWidths = LineWidthScale;
  // This call overwrites both globals, so they are put back right after it. CenterSheet works from
  // view alone and can follow.
  UpdateSheetFromPageSetup();
  Current2DScale = published;
  LineWidthScale = publishedWidths;
  CenterSheet();
}

cGraphPage2D::~cGraphPage2D() = default;

bool cGraphPage2D::OnCreate(CREATESTRUCT *create)
{
  // The context is made once, at least 1 x 1 pixel even for an empty client area. The sheet is
  // then set up a second time because, unlike InitialSheet, this lets the scale and line widths be
  // published. A missing context does not fail the creation; ActivateGL and ApplyView test for it
  // again.
  cGraphPage::OnCreate(create);
  if (!glContext) {
    RECT client{0, 0, 1, 1};
    GetClientRect(hWnd, &client);
    std::string error;
    glContext = CreateWindowGlContext(WindowGlSurface(hWnd), std::max<int>(1, client.right), std::max<int>(1, client.bottom), &error);
  }
  if (MakeCurrent())
    ActivateGL();
  UpdateSheetFromPageSetup();
  CenterSheet();
  return true;
}

// =============================================================================================
// Sheet and view
// =============================================================================================

void cGraphPage2D::UpdateSheetFromPageSetup()
{
  view.scale = pageSetup.Scale();
  Current2DScale = view.scale;
  // Line widths are paper widths: a width drawn at 1/50 covers twice the model units it covers at 1/25.
  LineWidthScale = SafeScale(view.scale);
  const double f = pageSetup.UnitToMm();
  const cPageSetupBlock &b = pageSetup.block;
  // A page setup without paper (nothing chosen yet) keeps the sheet the page has.
  if (b.paperSize[0] > 0 && b.paperSize[1] > 0) {
    // The sheet is kept in paper units; dividing by the scale gives model units, so a width of 420
    // at scale 0.02 covers 21000.
    view.sheet[0] = static_cast<float>(b.paperSize[0] * f);
    view.sheet[1] = static_cast<float>(b.paperSize[1] * f);
  }
  // The page setup orders its margins left, top, right, bottom and the view left, bottom, right,
  // top, hence the indices 0, 3, 2, 1.
  view.margins[0] = static_cast<float>(b.margins[0] * f); // left
  view.margins[1] = static_cast<float>(b.margins[3] * f); // bottom
  view.margins[2] = static_cast<float>(b.margins[2] * f); // right
  view.margins[3] = static_cast<float>(b.margins[1] * f); // top
  view.frameVisible = pageSetup.printFrame;
  double x = 0, y = 0;
  // x and y serve twice, so the offset has to be copied out before PrintableSize overwrites it.
  pageSetup.PrintableOffset(x, y);
  view.paperOffset[0] = static_cast<float>(x);
  view.paperOffset[1] = static_cast<float>(y);
  pageSetup.PrintableSize(x, y);
  view.paperSize[0] = static_cast<float>(x);
  view.paperSize[1] = static_cast<float>(y);
}

void cGraphPage2D::CenterSheet()
{
  // The centre is in model units, viewHeight in paper units. A 420 x 297 sheet at scale 0.02
  // measures 21000 x 14850, which gives the centre (10500, 7425) and a viewHeight of 17925 * 0.02
  // = 358.5.
  const float scale = SafeScale(view.scale);
  const float w = view.sheet[0] / scale, h = view.sheet[1] / scale;
  view.centre[0] = w / 2;
  view.centre[1] = h / 2;
  view.viewHeight = (w + h) / 2 * scale;
}

void cGraphPage2D::ShowRect(const float rect[4])
{
  // The view height is the mean of the two sides times the scale: (0, 0) to (10, 4) at scale 1
  // gives the centre (5, 2) and height 7. Just the view's numbers change; the caller has to
  // redraw.
  const float x0 = std::min(rect[0], rect[2]), x1 = std::max(rect[0], rect[2]);
  const float y0 = std::min(rect[1], rect[3]), y1 = std::max(rect[1], rect[3]);
  view.centre[0] = (x0 + x1) / 2;
  view.centre[1] = (y0 + y1) / 2;
  view.viewHeight = ((x1 - x0) + (y1 - y0)) * SafeScale(view.scale) / 2;
}

float cGraphPage2D::GetScale() { return SafeScale(view.scale); }

void cGraphPage2D::ActivateGL()
{
  if (!MakeCurrent())
    return;
  SetRenderState();
}

void cGraphPage2D::SetRenderState()
{
  renderStyle = 8;
  SetDrawMode(8); // the 2D drawing mode
}

void cGraphPage2D::ApplyView()
{
  if (!MakeCurrent())
    return;
  view.Apply();
  LineWidthScale = SafeScale(view.scale); // the page on screen draws its widths at its own scale
  UpdateCursorMark();
  UpdatePixelWorldSize(1);
  const float scale = SafeScale(view.scale);
  // The thumbs show the view centre in percent of the sheet. Model y grows upwards and the scroll
  // bar downwards, so a centre a quarter of the way up gives v = 75. A sheet side of zero gives 50
  // instead of a division by zero.
  int h = view.sheet[0] > 0 ? static_cast<int>(scale * 100 * view.centre[0] / view.sheet[0]) : 50;
  int v = view.sheet[1] > 0 ? static_cast<int>((1 - scale * view.centre[1] / view.sheet[1]) * 100) : 50;
  // OnHScrollTrack and OnVScrollTrack undo this mirroring, so the three have to change together.
  if (ScrollDirection() < 0) {
    h = 100 - h;
    v = 100 - v;
  }
  scrollThumbs[0] = h;
  scrollThumbs[1] = v;
  if (hWnd) {
    SetScrollPos(hWnd, SB_HORZ, h, true);
    SetScrollPos(hWnd, SB_VERT, v, true);
  }
}

void cGraphPage2D::Render()
{
  // Leaving before the clear keeps this call from touching the picture. The method neither makes
  // the context current nor applies the view, so both must be done before it is called.
  if (WorkerHoldsDrawing())
    return;
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSheetBehind();
  HighlightPass = false;
  DrawMainList();
}

void cGraphPage2D::DrawSheetBehind()
{
  if (!sheetVisible)
    return;
  const GLboolean blend = glIsEnabled(GL_BLEND), smooth = glIsEnabled(GL_LINE_SMOOTH);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  view.DrawSheet();
  if (blend)
    glEnable(GL_BLEND);
  if (smooth)
    glEnable(GL_LINE_SMOOTH);
}

void cGraphPage2D::DrawFilteredListsFogged()
{
  if (!FilteredList().First() && !GroupFilteredList().First())
    return;
  const float fogColour[4] = {0.95f, 0.97f, 0.95f, 1};
  glEnable(GL_FOG);
  // Linear fog keeps (end - depth) / (end - start) of an element's own colour: at eye depth 0 that
  // is 200 / 1200, about 17 %, and the near-white fog colour makes up the rest.
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, -1000);
  glFogf(GL_FOG_END, 200);
  glFogfv(GL_FOG_COLOR, fogColour);
  FilteredList().Draw(0);
  GroupFilteredList().Draw(0);
  glDisable(GL_FOG);
}

void cGraphPage2D::DrawMainList()
{
  if (!technicalMode) {
    MainList().Draw(0);
    return;
  }
  MainList().Draw(kDraw2DFirstPass);
  // The first pass may leave any stipple, colour or dash pattern behind, so the second one is
  // given a plain black start.
  glDisable(GL_LINE_STIPPLE);
  glColor3f(0, 0, 0);
  SetDashPattern(0, nullptr, 0);
  MainList().Draw(kDraw2DSecondPass);
}

// =============================================================================================
// Zoom, scroll and keys
// =============================================================================================

void cGraphPage2D::ZoomToAtom(cAtom *element)
{
  if (ShowAtom(element))
    Redraw();
}

bool cGraphPage2D::ShowAtom(cAtom *element)
{
  if (!element)
    return false;
  cBoundBox3D box;
  element->ExtentAll(nullptr, box);
  if (box.empty)
    return false;
  // The width sets the margin in both directions: an element 30 wide and 6 high gets 10 on each
  // side and is shown as 50 x 26.
  const float margin = (box.maxX - box.minX) / 3;
  const float rect[4] = {box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin};
  ShowRect(rect);
  return true;
}

void cGraphPage2D::ZoomExtents()
{
  float minX = kBoxStart, minY = kBoxStart, maxX = -kBoxStart, maxY = -kBoxStart;
  for (cAtom *a = MainList().children; a; a = a->next) {
    cBoundBox3D box;
    a->ExtentAll(nullptr, box);
    if (box.empty)
      continue;
    minX = std::min(minX, box.minX);
    minY = std::min(minY, box.minY);
    maxX = std::max(maxX, box.maxX);
    maxY = std::max(maxY, box.maxY);
  }
  // With no element, or none with an extent, the maxima are still at -1e10 and the whole sheet is
  // shown instead.
  if (!(maxX >= minX && maxY >= minY)) {
    CenterSheet();
    return;
  }
  const float margin = 0.2f * (maxX - minX);
  const float rect[4] = {minX - margin, minY - margin, maxX + margin, maxY + margin};
  ShowRect(rect);
}

bool cGraphPage2D::WindowToModel(int x, int y, double &mx, double &my)
{
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // OpenGL counts window rows from the bottom, so y = 100 in a viewport 600 high becomes 500. The
  // matrices must be those of the present view, which is why the callers run ApplyView first; mx
  // and my are written on success alone.
  double p[3] = {double(x), double(viewport[3] - y), 0};
  if (!UnProjectInPlace(p) || !std::isfinite(p[0]) || !std::isfinite(p[1]))
    return false;
  mx = p[0];
  my = p[1];
  return true;
}

void cGraphPage2D::ZoomToRect(const RECT &rect)
{
  if (!MakeCurrent())
    return;
  ApplyView();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!WindowToModel(rect.left, rect.top, x0, y0) || !WindowToModel(rect.right, rect.bottom, x1, y1))
    return;
  const float r[4] = {float(x0), float(y0), float(x1), float(y1)};
  ShowRect(r);
  Redraw();
}

bool cGraphPage2D::SelectInRect(uint32_t keys, const RECT &rect, int)
{
  if (!MakeCurrent())
    return false;
  ApplyView();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!WindowToModel(rect.left, rect.top, x0, y0) || !WindowToModel(rect.right, rect.bottom, x1, y1))
    return false;
  // The corners are sorted because a drag may run in any direction. An element is taken when its
  // whole extent lies strictly inside; touching the edge is not enough. Without Shift or Ctrl the
  // elements outside lose their selection.
  const double lx = std::min(x0, x1), hx = std::max(x0, x1), ly = std::min(y0, y1), hy = std::max(y0, y1);
  const bool keep = keys & (MK_SHIFT | MK_CONTROL);
  for (cAtom *a = MainList().children; a; a = a->next) {
    cBoundBox3D box;
    a->ExtentAll(nullptr, box);
    const bool inside = !box.empty && box.minX > lx && box.maxX < hx && box.minY > ly && box.maxY < hy;
    if (inside)
      a->Select(true);
    else if (!keep && a->selectionNumber)
      a->Select(false);
  }
  OnSelectionChanged(false);
  return true;
}

bool cGraphPage2D::OnViewKey(int key)
{
  const float f = KeyStepFactor();
  if (!(view.scale >= kTinyScale))
    view.scale = 1;
  // One step is a tenth of the visible height in model units: a viewHeight of 300 at scale 0.02
  // shows 15000, so a key moves the centre by 1500 at step factor 1.
  const float step = view.viewHeight / view.scale * f * 0.1f;
  const float d = 1 - 0.1f * f;
  const float s = static_cast<float>(ScrollDirection());
  switch (key & 0xFFF) {
  case VK_NUMPAD0: ZoomExtents(); return true;
  case VK_NUMPAD0 + 2: view.centre[1] -= s * step; return true;
  case VK_NUMPAD0 + 8: view.centre[1] += s * step; return true;
  case VK_NUMPAD0 + 4: view.centre[0] -= s * step; return true;
  case VK_NUMPAD0 + 6: view.centre[0] += s * step; return true;
  case VK_MULTIPLY:
  case VK_ADD: view.viewHeight *= d; return true;
  case VK_SUBTRACT:
  case VK_DIVIDE:
    // At a step factor of 10 or so d reaches zero, and dividing by it would give an infinite or
    // negative height; the key then counts as handled without effect.
    if (d > 0)
      view.viewHeight /= d;
    return true;
  default: return false;
  }
}

bool cGraphPage2D::ZoomAboutPoint(int x, int y, bool closer)
{
  if (!MakeCurrent())
    return false;
  ApplyView();
  double px = 0, py = 0;
  if (!WindowToModel(x, y, px, py))
    return false;
  const float d = 1 - 0.1f * KeyStepFactor();
  const float before = view.viewHeight;
  if (closer)
    view.viewHeight *= d;
  else if (d > 0)
    view.viewHeight /= d;
  // WindowToModel goes by the matrices OpenGL holds, so the new height must be applied before the
  // point is read again. If x was 100 and now reads 90, the centre moves by +10 and the point is
  // back under the pointer.
  ApplyView();
  double qx = 0, qy = 0;
  if (!WindowToModel(x, y, qx, qy)) {
    view.viewHeight = before;
    ApplyView();
    return false;
  }
  view.centre[0] += static_cast<float>(px - qx);
  view.centre[1] += static_cast<float>(py - qy);
  // The shifted centre is stored but not yet applied; the caller's redraw has to do that.
  return true;
}

bool cGraphPage2D::OnMouseWheel(int delta, uint32_t keys, int x, int y)
{
  if ((GetKeyState(VK_MENU) < 0) || SimulatedModifierKey == VK_MENU)
    return cGraphPage::OnMouseWheel(delta, keys, x, y);
  // With Shift the wheel scales the selection where there is one to scale (the 2D view); else it
  // zooms as without Shift.
  if ((keys & MK_SHIFT) && ScaleSelectionKey(delta < 0 ? VK_DIVIDE : VK_MULTIPLY))
    return true;
  // Wheel messages carry screen coordinates, while ZoomAboutPoint expects those of the client
  // area.
  POINT p{x, y};
  if (hWnd)
    ScreenToClient(hWnd, &p);
  if (!ZoomAboutPoint(p.x, p.y, delta > 0))
    return false;
  Redraw();
  return true;
}

void cGraphPage2D::OnHScrollTrack(int position)
{
  if (ScrollDirection() < 0)
    position = 100 - position;
  // The inverse of the thumb formula in ApplyView: position 75 on a sheet 420 wide at scale 0.02
  // gives 75 * 4.2 / 0.02 = 15750 model units.
  view.centre[0] = static_cast<float>(position * view.sheet[0] * 0.01 / SafeScale(view.scale));
  Redraw();
}

void cGraphPage2D::OnVScrollTrack(int position)
{
  // The flip has the opposite condition to the horizontal one, because the bar counts from the top
  // and model y from the bottom.
  if (ScrollDirection() >= 0)
    position = 100 - position;
  view.centre[1] = static_cast<float>(position * view.sheet[1] * 0.01 / SafeScale(view.scale));
  Redraw();
}

// =============================================================================================
// Printing
// =============================================================================================

void cGraphPage2D::Matrix2DfMultiply(cMatrix2Df &a, const cMatrix2Df &b)
{
  // The result is built apart because the terms read the old a. Scaling by 2 and then moving by 5
  // gives e = 5; moving first and then scaling gives e = 10, so the order of the arguments
  // matters.
  const cMatrix2Df r{a.a * b.a + a.b * b.c,       a.a * b.b + a.b * b.d,       a.c * b.a + a.d * b.c,
                     a.c * b.b + a.d * b.d,       a.e * b.a + a.f * b.c + b.e, a.e * b.b + a.f * b.d + b.f};
  a = r;
}

void cGraphPage2D::ScaleDCTransform(cDC *device, float sx, float sy)
{
  if (!device)
    return;
  const cMatrix2Df m{sx, 0, 0, sy, 0, 0};
  device->MultMatrix2D(&m);
}

void cGraphPage2D::PrintTo(cDC *device, bool grid)
{
  if (!device)
    return;
  const int32_t margins[4] = {static_cast<int32_t>(view.margins[0]), static_cast<int32_t>(view.margins[1]),
                              static_cast<int32_t>(view.margins[2]), static_cast<int32_t>(view.margins[3])};
  const int32_t flags = kPrintFlagPage + (view.frameVisible ? kPrintFlagFrame : 0) + (grid ? kPrintFlagGrid : 0);
  std::error_code ignored;
  // The folder has to exist before the device gets the path. A failure is not thrown and the print
  // goes on.
  std::filesystem::create_directories(mdlt::UserDataDir(), ignored);
  const std::string path = (mdlt::UserDataDir() / kPdfOutputName).string();
  device->SetScale(view.sheet[0], view.sheet[1], 1.0f, margins, flags, path.c_str());
  std::string title = FirstCharacters(hWnd ? GetWindowTextString(hWnd) : std::string(), 79);
  device->Command("title", title.data());
  device->SetLineColor(0);
  device->SetFillColor(kPrintFillColour);
  device->SetLineWidth(2);
  // The drawing scale is multiplied in after the identity is loaded, which would otherwise wipe it
  // out; SetScale itself is given 1.
  device->LoadIdentity();
  ScaleDCTransform(device, SafeScale(view.scale), SafeScale(view.scale));
  if (!technicalMode) {
    MainList().DrawToDC(device, 0);
    return;
  }
  MainList().DrawToDC(device, kDraw2DFirstPass);
  std::vector<cVertex2D> covered;
  UnionFilledPolygons2D(MainList(), covered);
  device->SetLineWidth(0);
  device->SetLineStyle(1);
  device->SetLineColor(0);
  bool open = false;
  // The outlines come in one list in which the flag 0x4000 starts a new one. The figure before it
  // is ended first, so Begin and End stay paired, and an empty list produces neither.
  for (size_t i = 0; i < covered.size(); ++i) {
    if (i == 0 || (covered[i].flags & 0x4000)) {
      if (open)
        device->End();
      device->Begin(3);
      open = true;
    }
    device->Vertex(covered[i].x, covered[i].y, 0);
  }
  if (open)
    device->End();
  // Line style 1 was meant for the outlines above; without this the second pass would begin with
  // it.
  device->SetLineStyle(0);
  MainList().DrawToDC(device, kDraw2DSecondPass);
}

// =============================================================================================
// Requests and record
// =============================================================================================

LRESULT cGraphPage2D::OnPageRequest(int code, cPageRequest *request)
{
  switch (code) {
  case PageRequest::kActivateGL:
    ActivateGL();
    Redraw();
    return kPageRequestDone;
  case PageRequest::kPageScale: {
    if (!(view.scale >= kTinyScale))
      view.scale = 1;
    float scale = view.scale;
    uint32_t bits = 0;
    // The float travels as its bit pattern, so the receiver must copy the bits back, not convert
    // the number: scale 1 arrives as 0x3F800000.
    std::memcpy(&bits, &scale, 4);
    return static_cast<LRESULT>(bits);
  }
  case PageRequest::kPaperSize: {
    auto *out = request ? std::get_if<cPagePaperSize *>(&request->argument) : nullptr;
    if (!out || !*out)
      return 0;
    (*out)->width = view.sheet[0];
    (*out)->height = view.sheet[1];
    return kPageRequestDone;
  }
  case PageRequest::kMargins: {
    auto *out = request ? std::get_if<cPageMargins *>(&request->argument) : nullptr;
    if (!out || !*out)
      return 0;
    (*out)->left = view.margins[0];
    (*out)->bottom = view.margins[1];
    (*out)->right = view.margins[2];
    (*out)->top = view.margins[3];
    return kPageRequestDone;
  }
  default: return cGraphPage::OnPageRequest(code, request);
  }
}

bool cGraphPage2D::WritePage(cVirtualArc &archive)
{
  // This order is the record's format and ReadPage has to follow it. The first part that fails
  // ends the writing.
  return view.Save(archive) && pageSetup.Write(archive) && cGraphPage::WritePage(archive) &&
         archive.WriteValue<int32_t>(technicalMode ? 1 : 0);
}

bool cGraphPage2D::ReadPage(cVirtualArc &archive)
{
  if (!view.Load(archive))
    return false;
  // The setup is read into a separate object, so pageSetup is replaced only once the whole record
  // has been read; the view is read in place.
  cPageSetupDlg stored{cPageSetupDlg::NoDefault{}};
  if (!stored.Read(archive))
    return false;
  // The graphic part's version decides whether the technical mode follows it.
  int32_t version = 0;
  // The version is just looked at: the archive goes back to where it was, because the base class
  // reads the same number again.
  const uint32_t at = archive.Tell();
  if (!archive.ReadValue(version) || archive.Seek(static_cast<int32_t>(at), 0) != at)
    return false;
  if (!cGraphPage::ReadPage(archive))
    return false;
  // Records before this version have no mode, and the page keeps the one it had.
  if (version >= kTechnicalModeFirstVersion) {
    int32_t mode = 0;
    if (!archive.ReadValue(mode))
      return false;
    technicalMode = mode & 1;
  }
  pageSetup = std::move(stored);
  if (!pageSetup.CreatePrinterIC() && !pageSetup.block.devMode.empty() && !pageSetup.block.devNames.empty()) {
    // The stored printer is not on this machine: the default printer with the stored paper.
    cPageSetupDlg fallback;
    if (!fallback.block.devMode.empty() && !fallback.block.devNames.empty()) {
      // The paper has to be taken from the stored description before the fallback's overwrites it.
      // If it cannot be decoded, the default printer keeps its own paper.
      if (std::optional<cPrinterDescription> paper = DecodePrinterDescription(pageSetup.block.devMode))
        PatchPrinterDescription(fallback.block.devMode, paper->orientation, paper->paperId, paper->formName);
      pageSetup.block.devMode = std::move(fallback.block.devMode);
      pageSetup.block.devNames = std::move(fallback.block.devNames);
    }
  }
  // Scale, paper and margins follow the setup just read, while the centre and viewHeight loaded
  // with the view stay.
  UpdateSheetFromPageSetup();
  return true;
}

// =============================================================================================
// Factory
// =============================================================================================

void InstallPage2DFactory()
{
  InstallPageFactory(kPageKind2D, [] { return std::make_unique<cGraphPage2D>(); });
}

// The 3D view's page requests, private messages, activation, record and status line.
#include "cView3D.h"

#include "AtomTypes.h"
#include "PageDialogs.h"
#include "PageLibraryWindows.h"
#include "PageMainWindow.h"
#include "PageRequests.h"
#include "ProgramSettings.h"
#include "ResourceCatalogue.h"
#include "WinMenu.h"
#include "WinMessages.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "MessageBoxes.h"
#include "cDlg.h"
#include "cRegistry.h"
#include "cView2D.h" // the shared "SHOW_RELCOORD" switch

#include <algorithm>
#include <cmath>

using namespace mdlt::win;

namespace {
// Answers what the rest of the program asks of a 3D page: coded page requests, window messages,
// activation, writing to an archive and the status line. A request carries a variant argument; a
// case that needs one checks its form first and returns 0 when it does not fit. Codes and messages
// not finished here go on to cGraphPage3D. Both entry points also clear lastAdded, the note by
// which AddAtom recognises an unbroken run of additions.
constexpr UINT kClipboardUpdate = 0x031D;
constexpr UINT kPlaceRequest = WM_USER + 103;
constexpr UINT kSelectionChanged = cView3D::kSelectionChangedMessage;
constexpr UINT kSelectNextOfKind = WM_USER + 109;
constexpr UINT kBlinkTick = WM_USER + 111;
constexpr UINT kPageHandle = WM_USER + 112;
// A flag argument: a number (non-zero on), or none (the null of the message: off). False for
// another form.
bool Flag(const cPageRequestArgument *argument, bool &on)
{
  // A missing argument counts as a valid "off", so callers must tell the returned success from the
  // value in `on`.
  if (!argument || std::holds_alternative<std::monostate>(*argument)) {
    on = false;
    return true;
  }
  const int32_t *value = std::get_if<int32_t>(argument);
  if (!value)
    return false;
  on = *value != 0;
  return true;
}
} // namespace

cVIEW_PARAM3D UnusedCameraCopy(const cVIEW_PARAM3D &camera)
{
  cVIEW_PARAM3D copy = camera;
  copy.kind = -1;
  return copy;
}

// =============================================================================================
// Page requests
// =============================================================================================

LRESULT cView3D::OnPageRequest(int code, cPageRequest *request)
{
  // A script asks the page's kind before each element it adds: that query changes nothing.
  if (code != PageRequest::kAddAtom && code != PageRequest::kPageKind)
    lastAdded = {};
  // A null request gives a null argument, so the cases that need one return 0 without touching the
  // request.
  cPageRequestArgument *argument = request ? &request->argument : nullptr;
  // The argument in the form `T`, or null for any other form.
  const auto as = [&]<class T>(T *) -> T * { return argument ? std::get_if<T>(argument) : nullptr; };
  switch (code) {
  case PageRequest::kSetCursor: {
    auto *p = as((cPageCursor3D *)nullptr);
    if (!p)
      return 0;
    const float at[3] = {p->x, p->y, p->z};
    SetCursor(at);
    return kPageRequestDone;
  }
  case PageRequest::kGetCursor: {
    auto *p = as((cPageCursor3D **)nullptr);
    if (!p || !*p)
      return 0;
    **p = cPageCursor3D{cursor[0], cursor[1], cursor[2]};
    return kPageRequestDone;
  }
  case PageRequest::kPointCount: return points.count;
  case PageRequest::kPointAt: {
    auto *index = as((int32_t *)nullptr);
    const cVertex3D *p = index ? points.Point(*index) : nullptr;
    if (!p)
      return 0;
    // The request cannot be null here, because the index was read out of its argument.
    request->answer = p;
    return kPageRequestDone;
  }
  case PageRequest::kClearPoints:
    // The count is reset directly, so no undo record is made; kRemoveLastPoint goes through
    // PopPoints, which does make one.
    points.count = 0;
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    UpdateStatus(false);
    return kPageRequestDone;
  case PageRequest::kAppendPoint:
  case PageRequest::kAppendPointQuiet:
  case PageRequest::kAppendPointQuiet2: {
    auto *p = as((const cVertex3D **)nullptr);
    if (!p || !*p)
      return 0;
    float at[3] = {(*p)->x, (*p)->y, (*p)->z};
    if (!AddConstructionPoint((*p)->flags, at, true))
      return 0; // the 257th point is not added
    // AddConstructionPoint takes only flags and position. The new point is the last one, so its id
    // is filled in afterwards at count - 1.
    points.points[points.count - 1].id = (*p)->id;
    // The two quiet codes skip the repaint and the status line, which saves work when many points
    // are sent in a row.
    if (code == PageRequest::kAppendPoint) {
      if (hWnd)
        InvalidateRect(hWnd, nullptr, false);
      UpdateStatus(false);
    }
    return kPageRequestDone;
  }
  case PageRequest::kRemoveLastPoint:
    if (points.count > 0) {
      PopPoints(false);
      if (hWnd)
        InvalidateRect(hWnd, nullptr, false);
      UpdateStatus(false);
    }
    return kPageRequestDone;
  case PageRequest::kGetFrame: {
    auto *p = as((cMatrix3D **)nullptr);
    if (!p || !*p)
      return 0;
    **p = points.axes;
    return kPageRequestDone;
  }
  case PageRequest::kSetFrame: {
    auto *p = as((const cMatrix3D **)nullptr);
    if (!p || !*p)
      return 0;
    // The inversion works on a copy, and both members are set only once it has succeeded. They
    // must remain a matching pair, since TransformFrame hands them out as rotation and inverse.
    // Setting the frame does not switch it on; kActivateFrame does that.
    cMatrix3D inverse = **p;
    // A matrix that cannot be inverted is refused and the frame stays as it was.
    if (!std::all_of(std::begin(inverse.m), std::end(inverse.m), [](double v) { return std::isfinite(v); }) ||
        !Matrix3DInvert(inverse))
      return 0;
    points.axes = **p;
    points.placement = inverse;
    return kPageRequestDone;
  }
  case PageRequest::kFrameActive: return points.frameSet ? kPageRequestDone : 0;
  case PageRequest::kActivateFrame: {
    bool on = false;
    if (!Flag(argument, on))
      return 0;
    points.frameSet = on;
    UpdateToolbarState();
    return kPageRequestDone;
  }
  case PageRequest::kCurrentLibrary: {
    auto *name = as((std::string *)nullptr);
    if (!name)
      return 0;
    RegWriteString("CURRENT_LIBRARY_3D", *name);
    return kPageRequestDone;
  }
  case PageRequest::kLibraryBrowser: {
    bool open = false;
    if (!Flag(argument, open))
      return 0;
    cPageLibraryWindows *windows = PageLibraryWindows();
    // The request names a wanted state, but the windows object only offers a toggle. Without this
    // comparison, asking for "open" twice would close the browser. A state already reached answers
    // 0.
    if (!windows || windows->BrowserOpen(*this) == open)
      return 0;
    windows->ToggleLibraryBrowser(*this);
    return kPageRequestDone;
  }
  case PageRequest::kShowInformation: return ShowInformation & 1;
  case PageRequest::kAxisConstraint: {
    auto *c = as((cPageAxisConstraint *)nullptr);
    if (!c)
      return 0;
    // Each axis replaces the whole lock word, dropping its other bits, whereas an unknown letter
    // clears only kPlaneLockOn and keeps the rest. The offset is stored in both cases.
    switch (c->axis) {
    case 'X':
    case 'x': points.lockFlags = kPlaneLockOn | 1; break;
    case 'Y':
    case 'y': points.lockFlags = kPlaneLockOn | 2; break;
    case 'Z':
    case 'z': points.lockFlags = kPlaneLockOn | 4; break;
    default: points.lockFlags &= ~kPlaneLockOn; break;
    }
    points.lockOffset = c->value;
    return kPageRequestDone;
  }
  case PageRequest::kSaveBackBuffer:
    SaveBackBuffer();
    return cGraphPage3D::OnPageRequest(code, request);
  default: return cGraphPage3D::OnPageRequest(code, request);
  }
}

// =============================================================================================
// Messages
// =============================================================================================

bool cView3D::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  // Losing the note costs only time: the next batched AddAtom then walks the whole list to
  // deselect instead of releasing a single element.
  lastAdded = {};
  switch (message) {
  case WM_MOUSEMOVE:
    // A move still in progress while the right button is no longer down means its release was not
    // handled, so it is ended here. The int16_t casts keep coordinates left of or above the window
    // negative: 0xFFF6 becomes -10.
    if (moving && !(wParam & MK_RBUTTON))
      OnRButtonUp(uint32_t(wParam), int(int16_t(lParam & 0xFFFF)), int(int16_t((lParam >> 16) & 0xFFFF)));
    break;
  case kClipboardUpdate: UpdateStatus(true); return true;
  case kPlaceRequest:
    if (moving)
      return true; // dropped while the selection moves
    break;
  case kSelectionChanged: OnSelectionChanged(true); break;
  case kSelectNextOfKind:
    // lParam is the address of the caller's element pointer, which SelectNextOfSameType overwrites
    // with the element it finds. A non-zero wParam asks for the previous one.
    if (auto **element = reinterpret_cast<cAtom **>(lParam); element && *element)
      SelectNextOfSameType(element, wParam != 0);
    break;
  case kBlinkTick:
    // While painting is suppressed or the rubber band is visible, the tick is used up without
    // changing the phase.
    if (glContext && MakeCurrent() && !PaintingSuppressed && !RubberBandVisible) {
      CursorBlinkPhase = -CursorBlinkPhase;
      if (hWnd)
        InvalidateRect(hWnd, nullptr, false);
    }
    return true;
  case kPageHandle: {
    if (auto *out = reinterpret_cast<HWND *>(lParam))
      *out = hWnd;
    // Both bits must be set, so only an active Y lock pulls the cursor onto its plane; Shift or
    // Ctrl suspends that. SetCursor reads three floats from &p.x, so x, y and z must lie next to
    // each other in cVector3D.
    if ((points.lockFlags & (kPlaneLockOn | 2)) == (kPlaneLockOn | 2) && !IsShiftOrCtrlDown()) {
      cVector3D p{cursor[0], cursor[1], cursor[2]};
      points.ApplyPlaneLock(p);
      SetCursor(&p.x);
    }
    heightOnce = true;
    return true;
  }
  default: break;
  }
  return cGraphPage3D::OnMessage(message, wParam, lParam);
}

// =============================================================================================
// Activation, record, status line
// =============================================================================================

void cView3D::OnActivatePage()
{
  if (!toolbars.empty()) {
    int wanted = 0;
    // ToggleToolbars(0) serves to read the present mask, so only wanted bars not yet shown are
    // flipped. Wanted 6 with 2 already shown toggles 4; bars shown but not wanted stay.
    if (RegReadBinary("TOOLBAREX_3D", &wanted, 4) && wanted != 0)
      ToggleToolbars(wanted & ~ToggleToolbars(0));
  }
  cGraphPage3D::OnActivatePage();
  cPageMainWindow *frame = PageMainWindow();
  if (frame)
    frame->ShowViewControls(kPageKind3D);
  HWND main = frame ? frame->MainWindow() : nullptr;
  // Positions 5 and 6 are replaced below, so the bar needs at least seven items.
  if (HMENU bar = main ? GetMenu(main) : nullptr; bar && GetMenuItemCount(bar) > 6) {
    EnsurePagesResources();
    ReplaceMenuPopup(bar, 5, 137, "Graphique 3D");
    ReplaceMenuPopup(bar, 6, 148, "Vue 3D");
    DrawMenuBar(main);
  }
  UpdateStatus(true);
}

bool cView3D::WritePage(cVirtualArc &archive)
{
  // The plan view's camera is never stored: the normal camera is written in its place.
  if (!planView)
    return cGraphPage3D::WritePage(archive);
  SwapViewParam3D(camera, savedCamera);
  // The result is kept until the second swap is done, so a failed write also leaves the plan
  // camera in use.
  const bool written = cGraphPage3D::WritePage(archive);
  SwapViewParam3D(camera, savedCamera);
  return written;
}

void cView3D::UpdateStatus(bool withToolbar)
{
  cView3DStatusInputs in;
  for (int i = 0; i < 3; ++i)
    in.cursor[i] = cursor[i];
  in.points.assign(points.points, points.points + points.count);
  in.frame = Frame();
  in.relative = ShowRelativeCoordinates;
  in.feetInches = FeetInchMode;
  in.selected = mainList.SelectedCount();
  // Type and name are filled in for exactly one selected element. A null text becomes an empty
  // one, since a std::string must not be assigned a null pointer.
  if (in.selected == 1) {
    const cAtom *e = mainList.SelectedAt(0);
    const char *type = e ? AtomTypeName(e->TypeId()) : nullptr;
    const char *name = e ? e->Name() : nullptr;
    in.typeName = type ? type : "";
    in.name = name ? name : "";
  }
  in.environment = auxList.First() != nullptr;
  statusTexts = View3DStatusTexts(in);
  // A text's index is also the offset of its status field's id, so reordering the texts in
  // View3DStatusTexts would move them to other fields.
  for (size_t i = 0; i < statusTexts.size(); ++i)
    WriteView3DStatus(kView3DStatusFirstId + int(i), statusTexts[i]);
  if (withToolbar)
    UpdateToolbarState();
}

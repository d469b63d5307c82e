// The 3D view's side of camera paths: the recorder window (40132, 40133), the requests of the
// recorder (captures, shown cameras, movies, the animator clock) and the host of movies.
#include "CameraPathRecorder.h"
#include "Page3DMovie.h"
#include "PageDialogs.h"
#include "View3DGroupMaker.h"
#include "cView3D.h"

#include "ArtRender.h"
#include "MessageBoxes.h"
#include "PhotoRender.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "SceneLighting.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Capture, show and movie requests pass the address of a camera record in the integer argument.
// Zero becomes a null pointer, which OnCameraPathRequest tests before using it.
cVIEW_PARAM3D *Camera(intptr_t argument) { return reinterpret_cast<cVIEW_PARAM3D *>(argument); }

// "Pass %d/%d - render line %d / %d  -  <Esc> to stop"
constexpr int kPassProgressText = 40002;

} // namespace

bool cView3D::IsCameraPathCommand3D(int id) { return id == 40132 || id == 40133; }

bool cView3D::RecorderOpen() const { return recorder && recorder->IsOpen(); }

// With the recorder open, 40133 acts as a click on its add button. In the other cases the window
// is toggled, so 40133 opens a closed recorder and 40132 closes an open one.
bool cView3D::RunCameraPathCommand3D(int id)
{
  if (!IsCameraPathCommand3D(id))
    return false;
  if (id == 40133 && RecorderOpen()) {
    if (!planView)
      SendMessage(recorder->hWnd, WM_COMMAND, MAKEWPARAM(kRecAdd, BN_CLICKED), 0);
  } else {
    ToggleAnimationDialog();
    // A recorder opened over the plan view starts with its controls disabled; LeavePlanView or
    // TogglePlanView enables them again.
    if (RecorderOpen() && planView)
      recorder->EnableAll(false);
  }
  if (hWnd)
    SetFocus(hWnd);
  return true;
}

bool cView3D::ToggleAnimationDialog()
{
  if (RecorderOpen()) {
    DestroyWindow(recorder->hWnd); // a run in progress stops (its window is gone) and ends normally
    MakeCurrent();
  } else if (hWnd) {
    // Closing destroys only the window, so the recorder object is built once and opened again on
    // later toggles, until ReleaseRecorder drops it.
    if (!recorder)
      recorder = std::make_shared<cDlgRecAnimation>(*this);
    if (!recorder->Open(hWnd))
      TracePrintf("the camera-path recorder could not be opened\n");
  }
  UpdateToolbarState();
  return true;
}

// The recorder was built on a reference to this view and is held by a shared pointer, so it is
// told the page is gone before this share is released.
void cView3D::ReleaseRecorder()
{
  if (recorder)
    recorder->PageGone();
  recorder.reset();
}

bool cView3D::OnMessageAnswer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &answer)
{
  if (message == CameraPathRequest) {
    answer = OnCameraPathRequest(int32_t(wParam), intptr_t(lParam)) ? 1 : 0;
    return true;
  }
  if (OnMaterialMessage(message, wParam, lParam, answer))
    return true;
  return cGraphPage3D::OnMessageAnswer(message, wParam, lParam, answer);
}

bool cView3D::OnCameraPathRequest(int32_t code, intptr_t argument)
{
  // No subdivision of tessellated triangles is asked while a request draws.
  cValueBack<int32_t> quality(ProgramSettings().renderingQualityMask);
  ProgramSettings().renderingQualityMask &= ~0x2;
  switch (code) {
  case kPathCapture: {
    cVIEW_PARAM3D *record = Camera(argument);
    if (planView) {
      myErrorMsg("This type of vision cannot be captured.");
      return false;
    }
    // A null record still counts as answered; only the plan view refuses a capture.
    if (record)
      *record = camera;
    return true;
  }
  case kPathShow:
  case kPathShowQuality:
    if (cVIEW_PARAM3D *record = Camera(argument))
      ShowPathCamera(*record, code == kPathShowQuality);
    return true;
  case kPathModified:
    SetDocModified(true);
    UpdateToolbarState();
    return true;
  case kPathMovieBeginEnd:
  case kPathMovieSegment:
    if (cVIEW_PARAM3D *record = Camera(argument)) {
      // The step works on its own copy of the key camera, while its result goes into the status of
      // the caller's record. A segment request never sets finish, even while a movie is open.
      const cVIEW_PARAM3D key = *record;
      // Request 5 starts a movie when none is open and finishes the open one.
      const bool finish = code == kPathMovieBeginEnd && MovieRecording();
      PathStatus(*record) = RecordMovieStep(finish, key);
    }
    return true;
  case kPathTitle:
    if (hWnd)
      SendMessage(hWnd, WM_USER + 101, 0, 0);
    return false;
  case kPathToggle: ToggleAnimationDialog(); return false;
  case kPathStartAnimators:
    // The argument packs two 16-bit numbers, the first in the upper half: 0x0003000A passes 3 and
    // then 10.
    if (cView3DGroupMaker *clock = View3DGroupMaker())
      clock->StartAnimators(mainList, int32_t((uint32_t(argument) >> 16) & 0xFFFF), int32_t(uint32_t(argument) & 0xFFFF));
    return false;
  case kPathAnimatorTime:
    if (const auto *seconds = reinterpret_cast<const float *>(argument); seconds && std::isfinite(*seconds))
      if (cView3DGroupMaker *clock = View3DGroupMaker())
        clock->SetAnimatorsTime(mainList, *seconds);
    return false;
  default: return false;
  }
}

// The view keeps the record's camera afterwards, whereas the ambient intensity is put back on
// return. The renderer is chosen from the render style, the flat switch and the silhouette
// setting; `quality` picks the heavier variant where there is one.
void cView3D::ShowPathCamera(const cVIEW_PARAM3D &record, bool quality)
{
  // A rendered picture: the light markers are left out.
  cHideLightsScope hideLights;
  camera = record;
  cValueBack<float> ambient(ProgramSettings().ambientIntensity);
  // The factor scales the user's own setting for this picture only: an intensity of 0.4 with a
  // factor of 0.5 draws at 0.2.
  ProgramSettings().ambientIntensity = float(ProgramSettings().ambientIntensity * PathLightFactor());
  planView = false; // the cameras are not exchanged
  // Escape raises the stop flag for the movie, but the current picture is still drawn.
  if (EscapePressed())
    MovieStopFlag() = true;
  if (!MakeCurrent())
    return;
  RECT client{0, 0, 0, 0};
  if (hWnd)
    GetClientRect(hWnd, &client);
  glViewport(0, 0, client.right, client.bottom);
  ApplyView();
  const bool lit = renderStyle == 6 || renderStyle == 7;
  const bool silhouette = PathSilhouette();
  if (lit && flat && silhouette) {
    RenderArtView(ProgramResources(), &mainList, &auxList, camera, hWnd);
  } else if (lit && flat) {
    DrawHiddenLineScene(&mainList, &auxList, camera, quality ? 0x107 : 0x104, hWnd);
  } else if (lit && silhouette) {
    // This case goes through the view's own command 40169, which RunSeamCommand3D passes to the
    // lit renderer.
    if (hWnd)
      SendMessage(hWnd, WM_COMMAND, 40169, 0);
  } else if (lit) {
    SetupLights();
    RenderJitteredPasses(&mainList, &auxList, &fog, camera, quality ? 0x161 : 0x100, hWnd);
  } else if (flat || ProgramSettings().visiWhiteOnBlack) {
    // The page's own picture in its style: once, or smoothed over four jittered passes.
    if (quality)
      RenderFourJitteredPasses(client.right, client.bottom);
    else
      Redraw();
    if (hWnd)
      UpdateWindow(hWnd);
    // This branch leaves before the shared ending, so it neither clears pictureShowsLights nor
    // saves the back buffer here.
    return;
  } else {
    DrawHiddenLineScene(&mainList, &auxList, camera, quality ? 0x102 : 0x100, hWnd);
  }
  pictureShowsLights = false;
  SaveBackBuffer();
  if (hWnd) {
    InvalidateRect(hWnd, nullptr, false);
    UpdateWindow(hWnd);
  }
}

void cView3D::RenderFourJitteredPasses(int width, int height)
{
  // Each pass jitters from this unshifted camera, so the offsets do not add up, and it is put back
  // at the end. Four passes weighted 0.25 sum to 1.
  const cVIEW_PARAM3D kept = camera;
  EnsurePagesResources();
  // The call supplies four integers; the fallback text uses the first two, and printf formatting
  // ignores the surplus.
  const std::string format = ResourceText(kPassProgressText).value_or("Pass %d/%d");
  for (int32_t pass = 0; pass < 4; ++pass) {
    char progress[160];
    std::snprintf(progress, sizeof progress, format.c_str(), pass + 1, 4, width, height);
    if (hWnd)
      SendMessage(hWnd, WM_PAGE_TITLE_TEXT, 0, reinterpret_cast<LPARAM>(progress));
    JitterCamera(kept, 4, pass, width, height, camera);
    // Losing the context ends the passes early, yet the title and camera are still restored below.
    if (!MakeCurrent())
      break;
    ApplyView();
    Render();
    AccumulatePass(pass, 4, 0.25f, false);
  }
  if (hWnd) {
    InvalidateRect(hWnd, nullptr, false);
    SendMessage(hWnd, WM_PAGE_TITLE_TEXT, 0, 0);
  }
  camera = kept;
}

// =============================================================================================
// The host of movies
// =============================================================================================

namespace {

class cCameraPathMovieHost final : public cMovieHost {
public:
  bool RunMovieDialog(uint32_t codec, cMovieOptions &options) override
  {
    return RunMovieOptionsDialog(nullptr, codec, options);
  }
  void OpenMovie(const std::string &path) override { cMovieHost::OpenMovie(path); }
  float CameraPathStep() override { return ::CameraPathStep(); }
  float AmbientFactor() override { return float(PathLightFactor()); }
  void ShowMovieTime(const std::string &text) override
  {
    // The window is looked up for each text, since the recorder may have been closed while the
    // movie runs.
    if (HWND h = cDlgRecAnimation::RunningWindow(); h && IsWindow(h)) {
      SetDlgItemText(h, kRecStatus, text.c_str());
      UpdateWindow(h);
    }
  }
  void SetAnimatorsTime(cAtomList &mainList, float time, bool start) override
  {
    cView3DGroupMaker *clock = View3DGroupMaker();
    if (!clock)
      return;
    if (start)
      clock->SetAnimatorsTime(mainList, 0);
    else
      clock->SetAnimatorsTime(mainList, time);
  }
  void RenderByCameraRequest(cGraphPage3D &page, int32_t code) override
  {
    if (page.hWnd) {
      // A copy is sent because ShowPathCamera assigns the record to the page's camera. SendMessage
      // returns only after the request is handled, so the local stays valid throughout.
      cVIEW_PARAM3D shown = page.camera;
      SendMessage(page.hWnd, CameraPathRequest, WPARAM(code), reinterpret_cast<LPARAM>(&shown));
    }
  }

};

} // namespace

cMovieHost &CameraPathMovieHost()
{
  // One host is built on the first call and shared by later callers.
  static cCameraPathMovieHost host;
  return host;
}

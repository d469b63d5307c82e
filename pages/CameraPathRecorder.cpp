// The camera-path recorder window, its parameter dialog and the movie options.
#include "CameraPathRecorder.h"
#include "RenderPasses.h"

#include "NumericLocale.h"
#include "Page3DMovie.h"
#include "PageRequests.h"
#include "ProgramSettings.h"
#include "ResourceCatalogue.h"
#include "SceneServices.h"
#include "ScreenSaver.h"
#include "TraceOutput.h"
#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinWindow.h"
#include "MessageBoxes.h"
#include "cGraphPage3D.h"
#include "cRegistry.h"
#include "cVertex.h"

#include <algorithm>
#include <cmath>

std::string_view CameraPathResourceText(); // generated from resources/campath.res

// Called before each dialog of this program part is opened; the flag makes sure the resource text
// is added once.
void EnsureCameraPathResources()
{
  static bool added = false;
  if (!added) {
    added = true;
    mdlt::win::AddResourceText(CameraPathResourceText(), "pages/resources/campath.res");
  }
}

namespace {

constexpr int kArrowUpBitmap = 212, kArrowDownBitmap = 213;

// The silhouette switch put back when the scope ends.
class cSilhouetteBack {
public:
  // Saves the switch before overwriting it, so nested scopes unwind to the value each of them
  // found.
  explicit cSilhouetteBack(bool value) : saved(PathSilhouette()) { PathSilhouette() = value; }
  ~cSilhouetteBack() { PathSilhouette() = saved; }

private:
  bool saved;
};

// The host of a run: the recorder's window and its page.
class cRecorderPlayHost final : public cPlayHost {
public:
  explicit cRecorderPlayHost(cDlgRecAnimation &recorder) : recorder(recorder) {}
  intptr_t Request(int32_t code, intptr_t argument) override
  {
    // A request made after the page has gone is answered with 0, so callers need no check of their
    // own.
    const intptr_t answer = Alive() && recorder.sendRequest ? recorder.sendRequest(code, argument) : 0;
    // The movie's dialogs leave their closing queued: handled now, so that the run's next pause
    // does not take it for a close of the recorder or its page (those end the run by themselves).
    if (code == kPathMovieBeginEnd && recorder.pump)
      recorder.pump();
    return answer;
  }
  // Depends on the page alone: PageGone clears the pointer, while closing only the recorder window
  // leaves the page alive and ends the run through the stop flag.
  bool Alive() override { return recorder.page != nullptr; }
  bool SleepFrame(int32_t ms) override { return recorder.sleepFrame ? recorder.sleepFrame(ms) : false; }
  bool EscapeHeld() override { return recorder.escapeHeld ? recorder.escapeHeld() : false; }
  bool Pump() override { return recorder.pump ? recorder.pump() : false; }
  void SelectEntry(int32_t index) override
  {
    if (recorder.hWnd) {
      // The list box is repainted at once because the run does not return to the normal message
      // loop between frames.
      recorder.Select(index);
      UpdateWindow(recorder.hWnd);
    }
  }
  void ShowStatus(const std::string &text) override
  {
    if (recorder.hWnd)
      SetDlgItemText(recorder.hWnd, kRecStatus, text.c_str());
  }
  void EnableControls(bool enable) override
  {
    // The window may be destroyed during the run, so the methods that touch it check the handle
    // each time.
    if (!recorder.hWnd)
      return;
    recorder.EnableAll(enable);
    if (enable) {
      // Released only if the recorder still holds it, since another window may have taken the
      // capture during the run.
      if (GetCapture() == recorder.hWnd)
        ReleaseCapture();
    } else {
      // With the controls disabled, capturing the mouse directs its input to the recorder, so
      // clicks do not reach the program's other windows during the run.
      SetCapture(recorder.hWnd);
    }
  }
  void SetBusy(bool busy) override
  {
    if (cSceneServices *services = SceneServices())
      services->ExchangeRenderBusy(busy);
  }
  void SuspendScreenSaver(bool suspend) override { ::SuspendScreenSaver(suspend); }
  // The text goes through a "%s" format, so a percent sign in it is printed and not read as a
  // directive.
  void Trace(const std::string &text) override { TracePrintf("%s", text.c_str()); }

private:
  // A reference only: Play creates the host on its stack and holds the recorder for as long as the
  // run lasts.
  cDlgRecAnimation &recorder;
};

bool RunParamsDialog(HWND owner, cDlgRecAnimation::cParams &params);

// The silhouette-shaded style's mix settings read again into the process-wide ones the style's
// renderer uses, so that path frames use the latest ones (the style's dialog writes them).
void ReloadMixSettings(bool withShadows)
{
  cRenderMixSettings &mix = RenderMixSettings();
  RegReadFloat("REND-MIX-TAUX", mix.shadeRate);
  RegReadBool("REND-MIX-PURE-CLR", mix.pureColours);
  if (withShadows)
    RegReadBool("REND-MIX-PROJ-SHADOW", mix.castShadows);
}

} // namespace

// =============================================================================================
// The recorder
// =============================================================================================

cDlgRecAnimation::cDlgRecAnimation(cGraphPage3D &page) : page(&page)
{
  // SendMessage returns only after the page has handled the request, so arguments may point to the
  // caller's local variables. IsWindow guards against a handle whose window has already been
  // destroyed.
  sendRequest = [this](int32_t code, intptr_t argument) -> intptr_t {
    return pageWindow && IsWindow(pageWindow) ? SendMessage(pageWindow, CameraPathRequest, WPARAM(code), argument)
                                              : 0;
  };
  sleepFrame = [](int32_t ms) { return WaitHandlingMessages(ms); };
  escapeHeld = [] { return PollEscapeKey(); };
  // A wait of zero handles what is already queued without pausing.
  pump = [] { return WaitHandlingMessages(0); };
}

// The window goes while the members that OnDestroy uses, such as the tooltip handle, still exist.
cDlgRecAnimation::~cDlgRecAnimation()
{
  if (hWnd)
    DestroyWindow(hWnd);
}

// Set by Play for the length of a run and null otherwise, so other code can find the window of the
// recorder that is running.
HWND &cDlgRecAnimation::RunningWindow()
{
  static HWND window = nullptr;
  return window;
}

// This is the page's own list, not a copy, so edits go straight into the document. Once the page
// has gone an empty stand-by list keeps callers working. Don't hold the reference across a
// request, which may close the page.
std::vector<cVIEW_PARAM3D> &cDlgRecAnimation::Keys() { return page ? page->cameraPath.keyframes : noKeys; }

bool cDlgRecAnimation::Open(HWND owner)
{
  // A second call finds the window open and counts as success.
  if (hWnd)
    return true;
  EnsureCameraPathResources();
  pageWindow = owner;
  if (!CreateModeless(kRecorderDialog, owner))
    return false;
  // Shown without being activated, so the keyboard focus stays where it was.
  ShowWindow(hWnd, SW_SHOWNOACTIVATE);
  return true;
}

// The order matters: the stop flag and the null page come first, so a run in progress, and the
// window's own OnDestroy, already see the page as gone when the window is destroyed.
void cDlgRecAnimation::PageGone()
{
  MovieStopFlag() = true;
  page = nullptr;
  pageWindow = nullptr;
  if (hWnd)
    DestroyWindow(hWnd);
}

void cDlgRecAnimation::EnableAll(bool enable)
{
  if (!hWnd)
    return;
  for (HWND child = GetWindow(hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    EnableWindow(child, enable);
}

intptr_t cDlgRecAnimation::Request(int32_t code, intptr_t argument)
{
  return page && sendRequest ? sendRequest(code, argument) : 0;
}

bool cDlgRecAnimation::OnInitDialog(HWND)
{
  // Remembered so that OnDestroy turns the screen saver back on only for a user who had it on.
  screenSaverWasActive = ScreenSaverEnabled();
  tooltip = CreateTooltipWindow();
  for (int id : {kRecList, kRecPlay, kRecMovie, kRecAdd, kRecInsert, kRecModify, kRecDelete, kRecParams, kRecUp,
                 kRecDown})
    AddTooltip(tooltip, id);
  ReloadPathSettings();
  ReloadMixSettings(true);
  // The title from the resource is kept because UpdateTitle replaces its first word and needs the
  // original each time.
  caption = GetWindowTextString(hWnd);
  const std::string status = " frequ.=" + std::to_string(ProgramSettings().animationFrameRate) +
                             ", duration=" + std::to_string(page ? page->cameraPath.duration : 0) + "\"";
  SetDlgItemText(hWnd, kRecStatus, status.c_str());
  // Selects the last keyframe; an empty path gives -1, which selects nothing.
  Refill(int32_t(Keys().size()) - 1);
  CenterOnParent(this);
  SaveRestoreWinRect(false, false);
  UpdateTitle();
  SetButtonBitmap(kRecUp, kArrowUpBitmap);
  SetButtonBitmap(kRecDown, kArrowDownBitmap);
  return true;
}

bool cDlgRecAnimation::OnDestroy()
{
  if (screenSaverWasActive)
    SuspendScreenSaver(false);
  // The busy state is cleared only if this recorder's run set it; otherwise it may belong to
  // another rendering.
  if (cSceneServices *services = SceneServices(); services && playing)
    services->ExchangeRenderBusy(false);
  SaveRestoreWinRect(true, false);
  if (tooltip)
    DestroyWindow(tooltip);
  tooltip = nullptr;
  MovieStopFlag() = true; // a run in progress ends
  return cDlgModeless::OnDestroy();
}

LRESULT cDlgRecAnimation::OnNotify(int id, NMHDR *header)
{
  if (header && header->code == TTN_GETDISPINFO) {
    auto *info = reinterpret_cast<NMTTDISPINFO *>(header);
    // The tools are registered by window handle, so idFrom holds a handle and the control's id has
    // to be looked up from it.
    const int control = GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom));
    // Static, because the tooltip reads the text through the pointer after this handler has
    // returned.
    static char list[] = "<Ctrl> + click to render in full mode", play[] = "Press <Escape> to stop", other[] = "?";
    info->lpszText = control == kRecList ? list : control == kRecPlay || control == kRecMovie ? play : other;
    return 0;
  }
  return cDlgModeless::OnNotify(id, header);
}

bool cDlgRecAnimation::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  // Closing is left to the page, which is asked to toggle the recorder; the window does not
  // destroy itself here.
  case WM_CLOSE: Request(kPathToggle, 0); return true;
  case WM_MEASUREITEM:
    if (auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam); measure && measure->CtlID == UINT(kRecList)) {
      // The perforations in DrawEntry are spaced to suit this height.
      measure->itemHeight = 18;
      return true;
    }
    break;
  case WM_DRAWITEM:
    if (auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam); draw && draw->CtlID == UINT(kRecList)) {
      DrawEntry(*draw);
      return true;
    }
    break;
  default: break;
  }
  return cDlgModeless::OnMessage(message, wParam, lParam);
}

void cDlgRecAnimation::DrawEntry(const DRAWITEMSTRUCT &draw)
{
  // An empty list box sends -1 as the item when it only wants the focus drawn.
  if (int(draw.itemID) < 0)
    return;
  const RECT &item = draw.rcItem;
  // Selection changes only the film's border from grey to black; the inner frame stays white, so
  // black text is readable in both states.
  HBRUSH back = CreateSolidBrush((draw.itemState & ODS_SELECTED) ? 0x000000 : 0xC0C0C0);
  FillRect(draw.hDC, &item, back);
  DeleteObject(back);
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  RECT frame{item.left + 6, item.top + 2, item.right - 6, item.bottom - 2};
  FillRect(draw.hDC, &frame, white);
  // The film's perforations down both sides.
  for (int y = item.top + 1; y + 2 <= item.bottom; y += 5) {
    // In an entry 18 pixels high the holes start 1, 6, 11 and 16 pixels down, and the last one
    // ends exactly on the lower edge.
    RECT left{item.left + 2, y, item.left + 5, y + 2}, right{item.right - 5, y, item.right - 2, y + 2};
    FillRect(draw.hDC, &left, white);
    FillRect(draw.hDC, &right, white);
  }
  DeleteObject(white);
  SetBkMode(draw.hDC, TRANSPARENT);
  SetTextColor(draw.hDC, 0x000000);
  RECT text = frame;
  text.left += GetSystemMetrics(SM_CXMENUCHECK) / 4;
  const std::string number = std::to_string(draw.itemID + 1);
  DrawText(draw.hDC, number.c_str(), int(number.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

// The list box answers -1 when nothing is selected, the same value given here without a window, so
// callers need only test for a negative index.
int32_t cDlgRecAnimation::Selected()
{
  return hWnd ? int32_t(SendDlgItemMessage(hWnd, kRecList, LB_GETCURSEL, 0, 0)) : -1;
}

// Passing -1 clears the selection. Setting it by message sends no LBN_SELCHANGE, so a run can move
// the selection without triggering Pick.
void cDlgRecAnimation::Select(int32_t index)
{
  if (hWnd)
    SendDlgItemMessage(hWnd, kRecList, LB_SETCURSEL, WPARAM(index), 0);
}

void cDlgRecAnimation::Refill(int32_t select)
{
  if (!hWnd)
    return;
  SendDlgItemMessage(hWnd, kRecList, LB_RESETCONTENT, 0, 0);
  const size_t count = Keys().size();
  for (size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    SendDlgItemMessage(hWnd, kRecList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number.c_str()));
  }
  // An index outside the list leaves nothing selected, since the reset above has already cleared
  // the selection.
  if (select >= 0 && size_t(select) < count)
    Select(select);
}

void cDlgRecAnimation::UpdateTitle()
{
  if (!hWnd)
    return;
  // Everything from the first blank on is kept: a caption of "0 frames" becomes "5 frames" with
  // five keyframes. A caption without a blank leaves just the count.
  const size_t blank = caption.find(' ');
  const std::string title = std::to_string(Keys().size()) + (blank == std::string::npos ? "" : caption.substr(blank));
  SetWindowText(hWnd, title.c_str());
}

// Call it after each change to the keyframes, as the list box holds its own numbered entries. Pass
// false for modified when the page has already been told, as EditParameters does.
void cDlgRecAnimation::Changed(int32_t select, bool modified)
{
  Refill(select);
  if (modified)
    Request(kPathModified, 0);
  UpdateTitle();
}

bool cDlgRecAnimation::OnCommand(int id, int code, HWND control)
{
  // Let through even during a run, ahead of the check below, so the window can still be dismissed.
  if (id == IDOK || id == IDCANCEL)
    return cDlgModeless::OnCommand(id, code, control);
  if (playing)
    return true; // a run holds the recorder
  // Commands run without the silhouette style; play, the parameters and a full pick keep it.
  const bool full = id == kRecList && IsShiftOrCtrlDown();
  const bool keeps = id == kRecPlay || id == kRecMovie || id == kRecParams || full;
  // A command may outlive the page (a run whose page closes): the recorder stays until it returns.
  std::shared_ptr<cDlgRecAnimation> keep = weak_from_this().lock();
  savedSilhouette = PathSilhouette();
  // The switch comes back from the saved copy, which the parameter dialog sets on OK.
  struct cSavedBack {
    // A reference to a member of the recorder. Because keep is declared earlier, this struct is
    // destroyed first, while the recorder is still alive.
    bool &saved;
    ~cSavedBack() { PathSilhouette() = saved; }
  } back{savedSilhouette};
  PathSilhouette() = keeps ? savedSilhouette : false;
  switch (id) {
  case kRecAdd: Add(); return true;
  case kRecInsert: Insert(); return true;
  case kRecModify: Modify(); return true;
  case kRecDelete: Delete(); return true;
  case kRecUp: Move(-1); return true;
  case kRecDown: Move(1); return true;
  case kRecList:
    // Other notifications from the list, such as focus changes, are swallowed without showing a
    // camera.
    if (code == LBN_SELCHANGE)
      Pick(full);
    return true;
  case kRecPlay:
  case kRecMovie:
    Play(id == kRecPlay ? 1 : 0);
    // The button stays pressed during the run and is released here, unless the window was
    // destroyed meanwhile.
    if (hWnd)
      CheckDlgButton(hWnd, id, BST_UNCHECKED);
    return true;
  case kRecParams: EditParameters(); return true;
  default: return cDlgModeless::OnCommand(id, code, control);
  }
}

// Appends whatever the view shows now. Insert falls back on it without a selection, and
// GeneratePath calls it for each camera.
void cDlgRecAnimation::Add()
{
  if (Keys().size() >= size_t(kMaxKeyframes)) {
    MessageBeep(0); // the count travels in 16 bits
    return;
  }
  cVIEW_PARAM3D camera;
  if (!Request(kPathCapture, camera))
    return; // no camera to capture (plan view): nothing added
  Keys().push_back(camera);
  Changed(int32_t(Keys().size()) - 1, true);
}

void cDlgRecAnimation::Insert()
{
  // The new keyframe goes after the selected one: with entry 1 of three selected it becomes entry
  // 2 and the old entry 2 moves to 3.
  const int32_t selected = Selected();
  if (selected < 0 || size_t(selected) >= Keys().size()) {
    Add();
    return;
  }
  if (Keys().size() >= size_t(kMaxKeyframes)) {
    MessageBeep(0);
    return;
  }
  cVIEW_PARAM3D camera;
  if (!Request(kPathCapture, camera))
    return;
  // Inserted only after the capture has succeeded, so a failed one leaves the path unchanged.
  Keys().insert(Keys().begin() + selected + 1, camera);
  Changed(selected + 1, true);
}

void cDlgRecAnimation::Modify()
{
  const int32_t selected = Selected();
  if (selected < 0 || size_t(selected) >= Keys().size()) {
    MessageBeep(0);
    return;
  }
  // The view's camera is captured straight into the stored keyframe, with no copy in between.
  Request(kPathCapture, Keys()[size_t(selected)]);
  Changed(selected, true);
}

void cDlgRecAnimation::Delete()
{
  const int32_t selected = Selected();
  if (selected < 0 || size_t(selected) >= Keys().size())
    return;
  Keys().erase(Keys().begin() + selected);
  // The index stays, so the following keyframe becomes selected; deleting entry 3 of 0..3 gives
  // min(3, 2) = 2, and emptying the path gives -1.
  const int32_t next = std::min(selected, int32_t(Keys().size()) - 1);
  Changed(next, true);
  if (next >= 0) {
    // A copy is shown, so anything the page writes into the record does not change the stored
    // keyframe.
    cVIEW_PARAM3D camera = Keys()[size_t(next)];
    Request(kPathShow, camera);
  }
}

void cDlgRecAnimation::Move(int by)
{
  const int32_t selected = Selected();
  const int32_t to = selected + by;
  // With nothing selected, moving down would give target 0, which is in range, so the selection
  // has to be tested separately.
  if (selected < 0 || to < 0 || size_t(selected) >= Keys().size() || size_t(to) >= Keys().size())
    return;
  std::swap(Keys()[size_t(selected)], Keys()[size_t(to)]);
  Changed(to, false);
}

void cDlgRecAnimation::Pick(bool full)
{
  const int32_t selected = Selected();
  if (selected < 0 || size_t(selected) >= Keys().size())
    return;
  const std::string status = " frequ.=" + std::to_string(ProgramSettings().animationFrameRate) +
                             ", duration=" + std::to_string(page ? page->cameraPath.duration : 0) + "\"";
  SetDlgItemText(hWnd, kRecStatus, status.c_str());
  // A plain click shows the camera without the silhouette style; a click with Shift or Ctrl uses
  // the value OnCommand saved.
  cSilhouetteBack back(full ? savedSilhouette : false);
  cVIEW_PARAM3D camera = Keys()[size_t(selected)];
  Request(kPathShow, camera);
}

// Mode 1 plays in the page and mode 0 records a movie. The call returns only when the run is over,
// and messages are handled meanwhile, so the recorder's own state can change under it.
void cDlgRecAnimation::Play(int mode)
{
  if (!page)
    return;
  ReloadMixSettings(false);
  MovieStopFlag() = false;
  const int32_t n = int32_t(Keys().size());
  if (n < 2)
    return;
  const int32_t duration = page->cameraPath.duration;
  std::optional<cPlayPlan> plan = PlanPlay(n, Selected(), duration, mode == 1 ? 0 : ProgramSettings().animationFrameRate);
  // With at least two keyframes only the duration can be refused, so the user is asked for one.
  // The run does not start by itself afterwards; the button has to be pressed again.
  if (!plan) {
    EditParameters();
    return;
  }
  // The run may outlive the page (closed while its messages are handled): the recorder stays
  // alive until it returns, and the keyframes are a copy.
  std::shared_ptr<cDlgRecAnimation> keep;
  try {
    // Throws when no shared_ptr owns the recorder; the run then goes ahead without the extra hold.
    keep = shared_from_this();
  } catch (const std::bad_weak_ptr &) {
  }
  // Copied because the page owns the list and may be destroyed while the run is still reading it.
  const std::vector<cVIEW_PARAM3D> keys = Keys();
  const int32_t selectedBefore = Selected();
  cWaitCursor wait;
  cRecorderPlayHost host(*this);
  // While this is set OnCommand ignores the recorder's commands, so a second run cannot start
  // inside the first.
  playing = true;
  RunningWindow() = hWnd;
  PlayCameraPath(host, keys, *plan, mode == 0, selectedBefore);
  RunningWindow() = nullptr;
  playing = false;
}

void cDlgRecAnimation::EditParameters()
{
  if (!page)
    return;
  cParams params;
  params.duration = page->cameraPath.duration;
  // The dialog edits the near plane of the view's current camera, and this record is the one
  // stored if the user asks for it.
  Request(kPathCapture, params.camera);
  params.lightFactor = PathLightFactor();
  params.silhouette = savedSilhouette;
  // At least two points are needed, since a camera's direction comes from the point after it.
  params.generateAllowed = page->OnPageRequest(PageRequest::kPointCount, nullptr) > 1;
  const bool ok = askParams ? askParams(hWnd, params) : RunParamsDialog(hWnd, params);
  // Messages are handled while the dialog is open, so the page may have closed before OK was
  // pressed.
  if (!ok || !page)
    return;
  // The saved copy is set, not the switch itself, because OnCommand writes the copy over the
  // switch when it ends.
  savedSilhouette = params.silhouette;
  RegWriteBool("ANIMATION_SILHOUET", params.silhouette);
  RegWriteDouble("ANIMATION_KIA", params.lightFactor);
  PathLightFactor() = params.lightFactor;
  if (params.storeCamera) {
    // Stored before the path is generated, so GeneratePath already reads the new camera as its
    // template.
    std::vector<uint8_t> bytes = TemplateCameraBytes(params.camera);
    if (!bytes.empty())
      RegWriteBinary("ANIMATION_CAMERA0", bytes.data(), int(bytes.size()));
  }
  if (params.generate && params.generateAllowed)
    GeneratePath(!params.add);
  // A duration of 0 is kept, but PlanPlay refuses it and Play then opens this dialog again.
  page->cameraPath.duration = std::clamp(params.duration, 0, kMaxPathDuration);
  Request(kPathModified, 0);
  Changed(Selected(), false);
}

void cDlgRecAnimation::GeneratePath(bool replace)
{
  if (!page)
    return;
  // The template: the stored camera, or the view's when it is missing or cannot be read.
  std::optional<cVIEW_PARAM3D> stored;
  const int size = RegValueSize("ANIMATION_CAMERA0");
  // The same limit as in ReadTemplateCamera, tested before a buffer of that size is allocated.
  if (size > 0 && size <= 1024) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (RegReadBinary("ANIMATION_CAMERA0", bytes.data(), size))
      stored = ReadTemplateCamera(bytes.data(), bytes.size());
    if (!stored)
      TracePrintf("ANIMATION_CAMERA0 cannot be read: the view's camera is the template\n");
  }
  cVIEW_PARAM3D templateCamera;
  if (stored)
    templateCamera = *stored;
  else
    Request(kPathCapture, templateCamera);
  const LRESULT count = page->OnPageRequest(PageRequest::kPointCount, nullptr);
  // Without points the method leaves before the replace step, so the existing path is not lost.
  if (count <= 0)
    return;
  std::vector<cVertex3D> points;
  for (int32_t i = 0; i < int32_t(count); ++i) {
    cPageRequest request;
    request.argument = i;
    if (page->OnPageRequest(PageRequest::kPointAt, &request) == 0)
      break;
    // The answer holds a pointer to the page's point, so the point is copied at once, before the
    // next request.
    if (auto *p = std::get_if<const cVertex3D *>(&request.answer); p && *p)
      points.push_back(**p);
  }
  if (replace) {
    Keys().clear();
    Refill(-1);
  }
  for (cVIEW_PARAM3D &camera : PathThroughPoints(templateCamera, points.data(), int32_t(points.size()))) {
    // Each camera is shown first and Add then captures it back, so the keyframe holds what the
    // view really took over and not the computed record.
    Request(kPathShow, camera);
    Add();
  }
}

// =============================================================================================
// The parameter dialog
// =============================================================================================

namespace {

// Writes to the caller's parameters only when OK is accepted, so cancelling leaves them as they
// were passed in.
class cDlgAniParam final : public cDlg {
public:
  explicit cDlgAniParam(cDlgRecAnimation::cParams &params) : params(params) {}
  const char *GetClassName() override { return "cDlgAniParam"; }
  bool OnInitDialog(HWND) override
  {
    SetDlgNumber(1266, params.duration, 0);
    SetDlgNumber(1001, params.camera.zNear, 2);
    SetDlgNumber(1002, params.lightFactor, 2);
    CheckDlgButton(hWnd, 1199, params.silhouette ? BST_CHECKED : BST_UNCHECKED);
    // Generating, adding and storing are single actions, not settings, so their boxes start empty
    // each time.
    CheckDlgButton(hWnd, 1279, BST_UNCHECKED);
    CheckDlgButton(hWnd, 1281, BST_UNCHECKED);
    CheckDlgButton(hWnd, 1280, BST_UNCHECKED);
    EnableWindow(GetDlgItem(hWnd, 1279), params.generateAllowed);
    EnableWindow(GetDlgItem(hWnd, 1281), params.generateAllowed);
    CenterOnParent(this);
    return true;
  }
  void OnOK() override
  {
    const double duration = ReadNumberField(GetDlgItem(hWnd, 1266));
    const double size = ReadNumberField(GetDlgItem(hWnd, 1001));
    const double factor = ReadNumberField(GetDlgItem(hWnd, 1002));
    // The duration goes to the animators in 16 bits; the camera size is the near plane.
    if (!std::isfinite(duration) || duration < 0 || duration > kMaxPathDuration || !std::isfinite(size) ||
        size < 0.1 || !std::isfinite(factor)) {
      // A refused value keeps the dialog open with the user's input, and none of the parameters
      // has been written yet.
      MessageBeep(0);
      return;
    }
    // The fraction is cut off, so 12.9 becomes 12 seconds. The range test above keeps the
    // conversion within 32 bits.
    params.duration = int32_t(duration);
    params.camera.zNear = float(size);
    params.lightFactor = factor;
    params.silhouette = IsDlgButtonChecked(hWnd, 1199) == BST_CHECKED;
    params.generate = IsDlgButtonChecked(hWnd, 1279) == BST_CHECKED;
    params.add = IsDlgButtonChecked(hWnd, 1281) == BST_CHECKED;
    params.storeCamera = IsDlgButtonChecked(hWnd, 1280) == BST_CHECKED;
    EndDialog(IDOK);
  }

private:
  cDlgRecAnimation::cParams &params;
};

// Anything but OK counts as a refusal, and the caller then changes no setting.
bool RunParamsDialog(HWND owner, cDlgRecAnimation::cParams &params)
{
  EnsureCameraPathResources();
  cDlgAniParam dialog(params);
  return dialog.DoModal(kPathParamDialog, owner) == IDOK;
}

// =============================================================================================
// The movie options
// =============================================================================================

class cDlgMovie final : public cDlg {
public:
  cDlgMovie(uint32_t codec, cMovieOptions &options) : codec(codec), options(options) {}
  const char *GetClassName() override { return "cDlgMovie"; }
  bool OnInitDialog(HWND) override
  {
    // These values apply until the user has saved a choice: no anti-aliasing, no shadows, moving
    // objects on.
    bool aa = false, shadow = false, animate = true;
    RegReadBool("ANI_AA", aa);
    RegReadBool("ANI_SHADOW", shadow);
    RegReadBool("ANI_ANIOBJ", animate);
    CheckDlgButton(hWnd, 1196, shadow ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hWnd, 1197, aa ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hWnd, 1198, animate ? BST_CHECKED : BST_UNCHECKED);
    SetWindowText(hWnd, MovieOptionsTitle(GetWindowTextString(hWnd), codec).c_str());
    CenterOnParent(this);
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    // This button also confirms the dialog: the flag is set and OnOK then stores the check boxes
    // as usual.
    if (id == 3) {
      options.chooseCodec = true;
      OnOK();
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }
  void OnOK() override
  {
    options.shade = IsDlgButtonChecked(hWnd, 1196) == BST_CHECKED;
    options.antiAlias = IsDlgButtonChecked(hWnd, 1197) == BST_CHECKED;
    // Goes only to the settings; the options record returned to the caller does not carry it.
    const bool animate = IsDlgButtonChecked(hWnd, 1198) == BST_CHECKED;
    RegWriteBool("ANI_SHADOW", options.shade);
    RegWriteBool("ANI_AA", options.antiAlias);
    RegWriteBool("ANI_ANIOBJ", animate);
    EndDialog(IDOK);
  }

private:
  uint32_t codec;
  cMovieOptions &options;
};

} // namespace

std::string MovieOptionsTitle(const std::string &caption, uint32_t codec)
{
  if (codec == 0)
    return caption;
  std::string title = caption + " [codec: ";
  // The code's lowest byte is its first character, so 0x64697663 is shown as "cvid".
  for (int i = 0; i < 4; ++i)
    title += char((codec >> (8 * i)) & 0xFF);
  return title + "]";
}

bool RunMovieOptionsDialog(HWND owner, uint32_t codec, cMovieOptions &options)
{
  EnsureCameraPathResources();
  // Cleared before the dialog opens, so no choice from an earlier call, the codec request
  // included, carries over.
  options = {};
  cDlgMovie dialog(codec, options);
  return dialog.DoModal(kMovieDialog, owner) == IDOK;
}

// The object animation dialog (213): the keys, start and base placements and timing of an
// animation group, with a test run in the view.
#include "CameraPathRecorder.h"

#include "MessageBoxes.h"
#include "NumericLocale.h"
#include "SceneServices.h"
#include "WinCommCtrl.h"
#include "WinWindow.h"
#include "cView3D.h"

#include <cmath>

namespace {
// Control ids of dialog 213, the values that OnCommand receives and the dialog item calls use.
enum : int {
  kAddKey = 1123, kTest = 1127, kStartHere = 1124, kLastHere = 1128, kAbsoluteStart = 1125, kBake = 1129,
  kSlider = 1275, kDuration = 1266, kStartView = 1267, kClear = 1126, kStatus = 1031,
};
} // namespace

bool cDlgRecObjAni::OnInitDialog(HWND)
{
  SendDlgItemMessage(hWnd, kSlider, TBM_SETRANGE, 1, MAKELPARAM(0, 100));
  SendDlgItemMessage(hWnd, kSlider, TBM_SETTICFREQ, 10, 0);
  SendDlgItemMessage(hWnd, kSlider, TBM_SETPOS, 1, 0);
  SetDlgNumber(kDuration, animator.Duration(), 2);
  SetDlgItemText(hWnd, kStartView, std::to_string(animator.StartView()).c_str());
  const std::string status = std::to_string(animator.KeyCount()) + " position(s)";
  SetDlgItemText(hWnd, kStatus, status.c_str());
  EnableKeyButtons();
  SaveRestoreWinRect(false, false);
  return true;
}

// Runs once, when the dialog opens. The commands that change the key count also end the dialog, so
// the button states need no later refresh.
void cDlgRecObjAni::EnableKeyButtons()
{
  const bool keys = animator.KeyCount() > 0;
  for (int id : {kClear, kTest, kLastHere})
    EnableWindow(GetDlgItem(hWnd, id), keys);
}

bool cDlgRecObjAni::OnDestroy()
{
  // OK or Cancel alike: the timing typed stays with the animator.
  const double duration = ReadNumberField(GetDlgItem(hWnd, kDuration));
  // An entry that does not read as a finite number leaves the animator's old duration in place.
  if (std::isfinite(duration))
    animator.Duration() = float(duration);
  const double view = ReadNumberField(GetDlgItem(hWnd, kStartView));
  // The range is tested before the cast because converting a double outside int32_t is undefined.
  // The cast truncates, so 2.9 is stored as 2.
  if (std::isfinite(view) && view >= -2147483648.0 && view <= 2147483647.0)
    animator.StartView() = int32_t(view);
  SaveRestoreWinRect(true, false);
  return cDlg::OnDestroy();
}

bool cDlgRecObjAni::OnCommand(int id, int code, HWND control)
{
  // The button's own caption is the question. It goes through "%s", so a percent sign in a caption
  // is not taken as a format.
  const auto question = [this](int button) {
    const std::string text = GetDlgItemTextString(hWnd, button);
    return ask ? ask(text) : myConfirmMsgNo("%s", text.c_str());
  };
  switch (id) {
  case kAddKey: animator.AddKey(); EndDialog(IDOK); return true;
  // The run completes inside this handler, while the slider and status line still exist; only then
  // does the dialog end.
  case kTest: TestRun(); EndDialog(IDOK); return true;
  case kStartHere: Matrix3DIdentity(animator.Position()); EndDialog(IDOK); return true;
  case kLastHere: {
    cMatrix3D last;
    // The key count doubles as the number of the last key, so keys are numbered from 1 here.
    if (animator.KeyCount() > 0 && animator.GetKey(animator.KeyCount(), last)) {
      animator.Position() = last;
      // The product is built in a copy, because the old Base() is still needed as the second
      // operand.
      cMatrix3D base = last;
      Matrix3DMultiply(base, animator.Base());
      animator.Base() = base;
    }
    EndDialog(IDOK);
    return true;
  }
  case kAbsoluteStart: Matrix3DIdentity(animator.Base()); EndDialog(IDOK); return true;
  case kBake:
    if (question(kBake)) {
      animator.BakeTransform();
      EndDialog(IDOK);
    }
    return true;
  case kClear:
    if (question(kClear)) {
      animator.ClearKeys();
      EndDialog(IDOK);
    }
    return true;
  default: return cDlg::OnCommand(id, code, control);
  }
}

// Sweeps the progress from 0 to 1 in ten steps per key and then returns it to 0, whether the run
// completed or was stopped. With 3 keys the step is 1/30, and i runs from 0 to 30: 31 positions
// with a 100 ms pause after each.
void cDlgRecObjAni::TestRun()
{
  const int32_t keys = animator.KeyCount();
  if (keys < 1)
    return;
  cSceneServices *services = SceneServices();
  // The earlier busy state is kept and put back at the end, so a run started while the flag was
  // already set does not clear it.
  const bool busyBefore = services ? services->ExchangeRenderBusy(true) : false;
  const auto pause = [this](int32_t ms) { return sleep ? sleep(ms) : WaitHandlingMessages(ms); };
  const auto escape = [this] { return escapeHeld ? escapeHeld() : PollEscapeKey(); };
  const double step = 1.0 / (10.0 * keys);
  bool stopped = false;
  // t counted in steps, so rounding never drops the last one.
  for (int32_t i = 0; i <= 10 * keys; ++i) {
    const double t = i * step;
    if (escape()) {
      stopped = true;
      break;
    }
    const std::string status = "<Esc>->Stop  Taux=" + mdlt::FormatNumber(t, "%-.3f");
    SetDlgItemText(hWnd, kStatus, status.c_str());
    // The slider's range is 0 to 100, so t = 0.5 puts it at 50.
    SendDlgItemMessage(hWnd, kSlider, TBM_SETPOS, 1, LPARAM(int(t * 100)));
    animator.SetProgress(float(t));
    if (view)
      SendMessage(view, cView3D::kSelectionChangedMessage, 0, 0);
    if (pause(100)) {
      stopped = true;
      break;
    }
  }
  if (!stopped) {
    animator.SetProgress(1);
    pause(200);
  }
  animator.SetProgress(0);
  if (view)
    SendMessage(view, cView3D::kSelectionChangedMessage, 0, 0);
  if (services)
    services->ExchangeRenderBusy(busyBefore);
}

// True means the dialog ended with IDOK. After a cancel the result is false, yet OnDestroy has
// still stored the timing fields.
bool RunObjectAnimationDialog(cAnimatorOps &animator, HWND view)
{
  EnsureCameraPathResources();
  cDlgRecObjAni dialog(animator, view);
  return dialog.DoModal(kObjectAnimDialog, view) == IDOK;
}

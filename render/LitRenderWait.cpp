/*
 * Shows a modal dialog while the worker renders and tells the caller whether the worker's end or
 * the user closed it. The worker's title and end notices are queued with RunLater and find the
 * window through a shared, locked state, which holds the handle only while the dialog is open.
 */
#include "LitRenderWait.h"

#include "DialogTemplate.h"
#include "MessageBoxes.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cDlg.h"

#include <mutex>

using namespace mdlt::win;

// What the worker's notices reach: the dialog's window while it is open.
struct cLitRenderWaitDialog::cState {
  std::mutex lock;
  HWND window = nullptr;
  const std::atomic<bool> *ended = nullptr;
};

namespace {

class cDialog : public cDlg {
public:
  explicit cDialog(cLitRenderWaitDialog::cState &state) : state(state) {}
  bool OnInitDialog(HWND) override
  {
    SetWindowText(hWnd, "Rendering...");
    {
      std::lock_guard<std::mutex> guard(state.lock);
      state.window = hWnd;
    }
    CenterOnParent(this);
    SetFocus(hWnd);
    // A worker that ended before the window was published found nothing to close.
    if (state.ended && *state.ended)
      EndDialog(1);
    return true;
  }
  bool OnCommand(int id, int, HWND) override
  {
    // Id 6 is what EndNotice sends. Id 1, the Enter key's, is handled below as a stop by the user.
    if (id == 6) {
      OnOK();
      return true;
    }
    if (id == 1 || id == 2 || id == 8) {
      OnCancel();
      return true;
    }
    return false;
  }
  cLitRenderWaitDialog::cState &state;
};

} // namespace

cLitRenderWaitDialog::cLitRenderWaitDialog() : state(std::make_shared<cState>()) {}
cLitRenderWaitDialog::~cLitRenderWaitDialog() = default;

bool cLitRenderWaitDialog::Run(const std::atomic<bool> &ended)
{
  if (ended)
    return true;
  cWaitCursor wait;
  cDialogTemplateWriter t;
  t.Begin(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, "Rendering...", 0, 0, 189, 0, 8);
  cDialog dialog(*state);
  state->ended = &ended;
  const intptr_t result = dialog.DoModalIndirect(t.Words(), nullptr);
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->window = nullptr;
    state->ended = nullptr;
  }
  return result == 1;
}

void cLitRenderWaitDialog::SetTitle(const std::string &title)
{
  // The queued call keeps its own share of the state, so it may run after the dialog object is
  // gone.
  std::shared_ptr<cState> s = state;
  RunLater([s, title] {
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->window)
      SetWindowText(s->window, title.c_str());
  });
}

void cLitRenderWaitDialog::EndNotice()
{
  std::shared_ptr<cState> s = state;
  RunLater([s] {
    // The lock is let go before SendMessage, which returns only once the dialog has handled the
    // command.
    HWND window;
    {
      std::lock_guard<std::mutex> guard(s->lock);
      window = s->window;
    }
    if (window)
      SendMessage(window, WM_COMMAND, 6, 0);
  });
}

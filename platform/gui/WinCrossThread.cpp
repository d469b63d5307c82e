#include "WinCrossThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace mdlt::win {

namespace {

struct cPendingSend {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool running = false; // the procedure has been entered (the window going then is its own doing)
  bool done = false;
  bool delivered = false;
  LRESULT result = 0;
};

struct cAcross {
  std::mutex lock;
  std::condition_variable changed;
  std::unordered_set<HWND> live; // windows that may receive: created, not yet going
  std::vector<std::shared_ptr<cPendingSend>> pending;
};

cAcross &Across()
{
  static cAcross *state = new cAcross; // used by worker threads up to the process end
  return *state;
}

void Finish(const std::shared_ptr<cPendingSend> &p, bool delivered, LRESULT result)
{
  cAcross &a = Across();
  std::lock_guard guard(a.lock);
  if (p->done)
    return;
  p->done = true;
  p->delivered = delivered;
  p->result = result;
  std::erase(a.pending, p);
  a.changed.notify_all();
}

} // namespace

bool OnUiThread()
{
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool PostAcross(std::function<void()> task)
{
  if (!QCoreApplication::instance() || !task)
    return false;
  // The one queue of posted messages and deferred tasks: held, in order, while the program polls.
  RunLater(std::move(task));
  return true;
}

bool SendMessageAcross(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
  if (result)
    *result = 0;
  if (OnUiThread()) {
    if (!IsWindow(h))
      return false;
    const LRESULT r = SendMessage(h, message, wParam, lParam);
    if (result)
      *result = r;
    return true;
  }
  cAcross &a = Across();
  auto p = std::make_shared<cPendingSend>();
  p->window = h;
  p->message = message;
  p->wParam = wParam;
  p->lParam = lParam;
  {
    std::lock_guard guard(a.lock);
    if (!h || !a.live.contains(h))
      return false;
    a.pending.push_back(p);
  }
  const bool queued = PostAcross([p] {
    {
      std::lock_guard guard(Across().lock);
      if (p->done)
        return;
      p->running = true;
    }
    if (!IsWindow(p->window)) {
      Finish(p, false, 0);
      return;
    }
    const LRESULT r = SendMessage(p->window, p->message, p->wParam, p->lParam);
    Finish(p, true, r);
  });
  if (!queued) {
    Finish(p, false, 0);
    return false;
  }
  std::unique_lock wait(a.lock);
  a.changed.wait(wait, [&] { return p->done; });
  if (result)
    *result = p->result;
  return p->delivered;
}

namespace detail {

void NoteWindowLive(HWND h)
{
  cAcross &a = Across();
  std::lock_guard guard(a.lock);
  a.live.insert(h);
}

void NoteWindowGoing(HWND h)
{
  cAcross &a = Across();
  std::lock_guard guard(a.lock);
  a.live.erase(h);
  // Senders waiting for this window are let go at once: the user-interface thread may not come
  // back to its queue before they would be served (it may be waiting for them).
  bool any = false;
  for (auto &p : a.pending)
    if (p->window == h && !p->running && !p->done) {
      p->done = true;
      p->delivered = false;
      any = true;
    }
  if (any) {
    std::erase_if(a.pending, [](const auto &p) { return p->done; });
    a.changed.notify_all();
  }
}

size_t WaitingSends(HWND h)
{
  cAcross &a = Across();
  std::lock_guard guard(a.lock);
  return size_t(std::count_if(a.pending.begin(), a.pending.end(), [h](const auto &p) { return p->window == h; }));
}

} // namespace detail

} // namespace mdlt::win

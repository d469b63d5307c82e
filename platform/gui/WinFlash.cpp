// Flashing windows on a timer.
#include "WinFlash.h"

#include "WinWindow.h"
#include "WinQt.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

namespace mdlt::win {

namespace {

// Flashes window captions from one Qt timer per window, held in a map keyed by handle.
// FlashWindowEx stores the flags and count, starts the timer and shows the first flash itself;
// each timeout then runs Tick, which shows the next flash or ends the run. The entry stays after a
// run ends, so the three query functions can still read its state and count.
struct cFlashing {
  std::unique_ptr<QTimer> timer;
  DWORD flags = 0;
  UINT count = 0;     // 0: until stopped
  int shown = 0;
  bool flashed = false; // the caption's state
};

std::map<HWND, cFlashing> &Flashing()
{
  static std::map<HWND, cFlashing> flashing;
  return flashing;
}

void ShowFlash(HWND h, cFlashing &f)
{
  f.flashed = !f.flashed;
  ++f.shown;
  if (f.flashed && (f.flags & FLASHW_TRAY))
    if (QWidget *w = WidgetOfWindow(h); w && w->window()->isVisible())
      QApplication::alert(w->window(), int(f.timer ? f.timer->interval() : 0));
}

void Tick(HWND h)
{
  auto it = Flashing().find(h);
  if (it == Flashing().end())
    return;
  if (!IsWindow(h)) { // the window went: its flashing with it
    Flashing().erase(it);
    return;
  }
  cFlashing &f = it->second;
  // With a count of 3 the call itself shows flash 1 and two ticks show 2 and 3; the third tick
  // finds 3 < 3 false, puts the caption back and stops.
  if (f.count == 0 || UINT(f.shown) < f.count) {
    ShowFlash(h, f);
    return;
  }
  f.flashed = false;
  f.timer->stop();
}

} // namespace

bool FlashWindowEx(const FLASHWINFO *info)
{
  if (!info || info->cbSize != sizeof(FLASHWINFO) || !IsWindow(info->hwnd))
    return false;
  const HWND h = info->hwnd;
  auto it = Flashing().find(h);
  const bool before = it != Flashing().end() && it->second.flashed;
  if ((info->dwFlags & FLASHW_ALL) == 0) {
    if (it != Flashing().end()) {
      it->second.timer->stop();
      it->second.flashed = false;
    }
    return before;
  }
  cFlashing &f = Flashing()[h];
  if (!f.timer) {
    f.timer = std::make_unique<QTimer>();
    QObject::connect(f.timer.get(), &QTimer::timeout, [h] { Tick(h); });
  }
  f.flags = info->dwFlags;
  // Zero means endless here, so a zero count without FLASHW_TIMER is raised to one flash.
  f.count = (info->dwFlags & FLASHW_TIMER) && info->uCount == 0 ? 0 : std::max<UINT>(info->uCount, 1);
  f.shown = 0;
  f.flashed = false;
  // The cap keeps the interval positive as an int.
  f.timer->start(int(info->dwTimeout ? std::min<DWORD>(info->dwTimeout, 1u << 30) : 530));
  ShowFlash(h, f);
  return before;
}

bool IsCaptionFlashed(HWND h)
{
  auto it = Flashing().find(h);
  return it != Flashing().end() && IsWindow(h) && it->second.flashed;
}

bool IsWindowFlashing(HWND h)
{
  auto it = Flashing().find(h);
  return it != Flashing().end() && IsWindow(h) && it->second.timer->isActive();
}

int FlashesShown(HWND h)
{
  auto it = Flashing().find(h);
  return it != Flashing().end() ? it->second.shown : 0;
}

} // namespace mdlt::win

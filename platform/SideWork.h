// Work on a thread of its own, done by the caller when no thread can be made.
#pragma once

#include <atomic>
#include <thread>

// A thread for one piece of work, joined at the latest when it goes.
class cSideWork {
public:
  // False when no thread could be made (the work is then the caller's): no threads left, no
  // memory for the thread's state, or side threads refused (AllowThreads). Never throws, so a
  // caller's hand-over cannot be skipped.
  template <class F> bool TryStart(const F &work)
  {
    if (!Allowed().load(std::memory_order_relaxed))
      return false;
    try {
      thread = std::thread(work);
      return true;
    } catch (...) {
      return false;
    }
  }
  void Join()
  {
    if (thread.joinable())
      thread.join();
  }
  ~cSideWork() { Join(); }

  // Whether TryStart may make threads (true at start). Refused, every caller does its work in
  // place, as when the system has no thread to give.
  static void AllowThreads(bool allowed) { Allowed().store(allowed, std::memory_order_relaxed); }

private:
  static std::atomic<bool> &Allowed()
  {
    static std::atomic<bool> allowed{true};
    return allowed;
  }
  std::thread thread;
};

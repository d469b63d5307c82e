// Writes to a pipe or socket whose reader has gone answer EPIPE instead of ending the program
// with SIGPIPE (Linux raises it by default, e.g. under `modelith | head`).
#pragma once

#include <csignal>
#include <cstddef>
#include <sys/types.h>

namespace mdlt {

// For the life of the scope SIGPIPE is blocked in this thread; one raised by a write inside the
// scope is consumed when it ends (one that was pending before the scope is left alone).
class cSigpipeGuard {
public:
  cSigpipeGuard();
  ~cSigpipeGuard();
  cSigpipeGuard(const cSigpipeGuard &) = delete;
  cSigpipeGuard &operator=(const cSigpipeGuard &) = delete;

private:
  sigset_t previousMask;
  bool pendingBefore = false;
};

// write() under a cSigpipeGuard: a closed reader gives -1 with errno EPIPE.
ssize_t WriteNoSigpipe(int fd, const void *data, size_t size);

// Start-up: SIGPIPE is ignored in the whole process, so that every write to a closed pipe (a
// library writing to standard error included) fails with EPIPE. Programs started with
// cChildProcess get the default action back.
void IgnoreBrokenPipeSignal();

} // namespace mdlt

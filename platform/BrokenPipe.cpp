// SIGPIPE kept away from writes to closed pipes.
#include "BrokenPipe.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace mdlt {

namespace {

// Keeps SIGPIPE from ending the program, either for one scope in one thread or by ignoring it
// process-wide. The guard notes on entry what was pending and which signals were masked, and on
// exit takes back a signal raised in between. The set built here names SIGPIPE alone, for blocking
// and for draining.
sigset_t PipeSet()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

} // namespace

cSigpipeGuard::cSigpipeGuard()
{
  const int saved = errno;
  sigset_t pending;
  sigemptyset(&pending);
  pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  const sigset_t pipeSet = PipeSet();
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previousMask);
  errno = saved;
}

cSigpipeGuard::~cSigpipeGuard()
{
  const int saved = errno; // the caller reads the write's errno after the scope
  // Standard signals do not queue, so an earlier pending SIGPIPE cannot be told from the write's
  // own.
  if (!pendingBefore) {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const sigset_t pipeSet = PipeSet();
      const timespec zero{0, 0};
      while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
  }
  // Must follow the drain: unblocking first would deliver the pending signal.
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  errno = saved;
}

ssize_t WriteNoSigpipe(int fd, const void *data, size_t size)
{
  cSigpipeGuard guard;
  return write(fd, data, size);
}

void IgnoreBrokenPipeSignal()
{
  struct sigaction action{};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

} // namespace mdlt

// The output redirector: the child on one output pipe, the reader thread polling that pipe, its
// stop event and the child's end, and the release of the run by the reader thread alone.
#include "Redirector.h"

#include "CommandLineSplit.h"
#include "TraceOutput.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace mdlt {

CRedirector::~CRedirector() { CRedirector::Stop(); }

void CRedirector::OnOutput(const char *text) { TracePrintf("%s", text); }

void CRedirector::OnError(const char *text) { TracePrintf("%s", text); }

bool CRedirector::Running() const
{
  std::lock_guard lock(mutex);
  return !finished;
}

int CRedirector::ExitValue() const
{
  std::lock_guard lock(mutex);
  return exitValue;
}

int CRedirector::ChildPid() const
{
  std::lock_guard lock(mutex);
  return lastPid;
}

int CRedirector::ChildExitCode() const
{
  std::lock_guard lock(mutex);
  return childExitCode;
}

int CRedirector::ChildSignal() const
{
  std::lock_guard lock(mutex);
  return childSignal;
}

void CRedirector::Stop()
{
  std::unique_lock lock(mutex);
  if (reader.joinable()) {
    if (std::this_thread::get_id() == readerId) {
      // A handler: the thread ends once it returns, and releases the run itself.
      stopFromHandler = true;
      return;
    }
    if (!finished) {
      // The flag for a drain that never finds the pipe empty, the event for the wait.
      stopRequested = true;
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(stopFd, &one, sizeof one);
    }
    if (!ended.wait_for(lock, std::chrono::milliseconds(stopWaitMs), [&] { return finished; })) {
      lock.unlock();
      OnError("The redir thread is dead\r\n");
      lock.lock();
      ended.wait(lock, [&] { return finished; });
    }
    std::thread done = std::move(reader);
    readerId = {};
    lock.unlock();
    done.join();
    return;
  }
  // No reader thread (a start that failed before it): nothing else can hold the descriptors.
  if (!finished || child || stopFd >= 0)
    ReleaseRun();
}

void CRedirector::ReleaseRun()
{
  if (stopFd >= 0) {
    close(stopFd);
    stopFd = -1;
  }
  if (child) {
    child->CloseInput();
    // A child that still runs keeps running; a reaper collects its end.
    if (child->Running()) {
      child->Detach();
    } else if (child->Ended()) {
      childExitCode = child->ExitCode();
      childSignal = child->TermSignal();
    }
    child.reset();
  }
  finished = true;
}

bool CRedirector::Start(const std::string &commandLine)
{
  Stop();
  auto fail = [&](int code) {
    char message[64];
    std::snprintf(message, sizeof message, "Redirect console error: %x\r\n", unsigned(code));
    OnError(message);
    {
      std::lock_guard lock(mutex);
      ReleaseRun();
    }
    Stop();
    errno = code;
    return false;
  };

  const std::vector<std::string> words = SplitWindowsCommandLine(commandLine);
  ChildProcessOptions options;
  options.arguments = words;
  options.program = program;
  options.input = ChildStream::Pipe;
  options.output = ChildStream::Pipe;
  options.error = ChildStream::ToStdout;

  std::unique_lock lock(mutex);
  stopFromHandler = false;
  stopRequested = false;
  exitValue = 2;
  childExitCode = -1;
  childSignal = 0;
  child = std::make_unique<cChildProcess>();
  if (words.empty() || !child->Start(options)) {
    const int code = words.empty() ? ENOENT : child->StartErrno();
    lock.unlock();
    return fail(code);
  }
  lastPid = child->Pid();
  finished = false;
  stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) {
    const int code = errno;
    lock.unlock();
    return fail(code);
  }
  try {
    reader = std::thread([this] { ReaderThread(); });
  } catch (const std::system_error &e) {
    lock.unlock();
    return fail(e.code().value());
  }
  readerId = reader.get_id();
  ended.wait_for(lock, std::chrono::milliseconds(startWaitMs), [&] { return finished; });
  return true;
}

int CRedirector::DrainOutput()
{
  const int fd = child->OutputFd();
  char buffer[256];
  for (;;) {
    const ssize_t r = read(fd, buffer, 255);
    if (r > 0) {
      buffer[r] = 0;
      OnOutput(buffer);
      std::lock_guard lock(mutex);
      if (stopFromHandler || stopRequested)
        return 2;
      continue;
    }
    if (r == 0)
      return 0;
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return 1;
    OnError("Read stdout pipe error\r\n");
    return -1;
  }
}

void CRedirector::ReaderThread()
{
  int stopFdCopy, pidFd;
  {
    // Start holds the lock until the thread's id is kept.
    std::lock_guard lock(mutex);
    stopFdCopy = stopFd;
    pidFd = child->PidFd();
  }
  int value;
  for (;;) {
    const int drained = DrainOutput();
    if (drained == 2) {
      value = 1;
      break;
    }
    if (drained <= 0) {
      value = drained;
      break;
    }
    // The output is always watched; the child's end too when the system gives a pidfd.
    pollfd fds[3] = {{stopFdCopy, POLLIN, 0}, {child->OutputFd(), POLLIN, 0}, {pidFd, POLLIN, 0}};
    const int n = poll(fds, pidFd >= 0 ? 3 : 2, int(pollingIntervalMs));
    if (n < 0 && errno != EINTR) {
      value = -1;
      break;
    }
    if (fds[0].revents) {
      value = 1;
      break;
    }
    if (pidFd >= 0 && fds[2].revents) {
      // The child ended: what it wrote last is still in the pipe.
      const int last = DrainOutput();
      value = last == -1 ? -1 : last == 2 ? 1 : 0;
      break;
    }
  }
  // The output closed: the run ends with the child, whose end tells whether it failed.
  if (value == 0)
    value = AwaitChildEnd(stopFdCopy, pidFd);
  Stop();
  std::lock_guard lock(mutex);
  exitValue = value;
  ReleaseRun();
  ended.notify_all();
}

int CRedirector::AwaitChildEnd(int stopFdCopy, int pidFd)
{
  for (;;) {
    {
      // Reaped under the lock, so that SignalChild never signals a reaped (reusable) process id.
      std::lock_guard lock(mutex);
      if (!child->Running())
        return 0;
    }
    pollfd fds[2] = {{stopFdCopy, POLLIN, 0}, {pidFd, POLLIN, 0}};
    const int n = poll(fds, pidFd >= 0 ? 2 : 1, int(pollingIntervalMs));
    if (n < 0 && errno != EINTR)
      return 0; // the child is left to ReleaseRun's reaper
    if (fds[0].revents)
      return 1;
  }
}

bool CRedirector::SignalChild(int signal)
{
  std::lock_guard lock(mutex);
  if (finished || !child || child->Pid() <= 0 || child->Ended())
    return false;
  return kill(child->Pid(), signal) == 0;
}

void CRedirector::EndChild(int graceMs)
{
  if (!SignalChild(SIGTERM))
    return;
  std::unique_lock lock(mutex);
  if (ended.wait_for(lock, std::chrono::milliseconds(graceMs), [&] { return finished; }))
    return;
  if (!child->Ended())
    kill(child->Pid(), SIGKILL); // not reaped yet: the process id is still the child's
  ended.wait(lock, [&] { return finished; });
}

void CRedirector1::OnOutput(const char *piece)
{
  if (overflowed)
    return;
  const std::string_view bytes(piece);
  if (text.size() + bytes.size() > maxOutput) {
    overflowed = true;
    SignalChild(SIGTERM);
    return;
  }
  text.append(bytes);
}

} // namespace mdlt

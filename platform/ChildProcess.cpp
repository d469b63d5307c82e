// Child processes through posix_spawn: pipes, waiting with time-outs, termination and reaping.
#include "ChildProcess.h"

#include "BrokenPipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts a child with chosen standard streams, exchanges bytes with it under time-outs and
// collects its exit status once. Start leaves the parent with non-blocking pipe ends, which the
// read and write methods poll against one deadline per call. Every wait ends in Reap, which
// records the result and marks the child ended, so later calls do not wait on its pid again. A
// child still running is either terminated by the destructor or handed to a background thread by
// Detach. The desktop openers at the end are built on these steps.
extern char **environ;

namespace mdlt {

namespace {

// Monotonic time, so setting the system clock neither shortens nor stretches a deadline.
int64_t NowMs()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Turns a deadline into a poll time-out: negative stays -1, which poll takes as no limit, and a
// passed deadline gives 0. With a deadline of 5000, 250 is left at 4750 and 0 at 5001.
int Left(int64_t deadline)
{
  if (deadline < 0)
    return -1;
  const int64_t left = deadline - NowMs();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Resets the caller's variable as well, so a second call does nothing instead of closing an
// unrelated descriptor that has since got the same number.
void CloseFd(int &fd)
{
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Owns the spawn attributes and file actions so every exit path frees them.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup()
  {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup()
  {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Pipe ends: [0] read, [1] write; both close-on-exec (the child's end is dup2'ed onto 0/1/2,
// which clears the flag on the copy only).
bool MakePipe(int ends[2]) { return pipe2(ends, O_CLOEXEC) == 0; }

} // namespace

// Gives a running child one second after SIGTERM before SIGKILL. A detached child is not touched,
// since Detach clears pid.
cChildProcess::~cChildProcess()
{
  if (pid > 0 && !ended)
    Terminate(1000);
  CloseFds();
}

void cChildProcess::CloseFds()
{
  CloseFd(inFd);
  CloseFd(outFd);
  CloseFd(errFd);
  CloseFd(pidFd);
}

bool cChildProcess::Start(const ChildProcessOptions &options, std::string *error)
{
  // Stands for the argument errors below; a failed pipe or spawn puts its own code here, and
  // success sets 0.
  startErrno = EINVAL;
  auto fail = [&](std::string text) {
    if (error)
      *error = std::move(text);
    return false;
  };
  // An ended child still leaves pid set, so the object takes another child only after Detach.
  if (pid > 0)
    return fail("this process object has started a child already");
  if (options.arguments.empty() || (options.program.empty() && options.arguments[0].empty()))
    return fail("no program to start");
  if (options.input == ChildStream::ToStdout || options.output == ChildStream::ToStdout)
    return fail("only standard error can go to standard output");

  SpawnSetup setup;
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  auto closeAll = [&] {
    for (auto &p : pipes) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  };
  const ChildStream modes[3] = {options.input, options.output, options.error};
  for (int stream = 0; stream < 3; ++stream) {
    switch (modes[stream]) {
    case ChildStream::Inherit: break;
    case ChildStream::Pipe:
      if (!MakePipe(pipes[stream])) {
        startErrno = errno;
        closeAll();
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
      }
      // The child reads standard input from the read end and writes the others to the write end.
      posix_spawn_file_actions_adddup2(&setup.actions, pipes[stream][stream == 0 ? 0 : 1], stream);
      break;
    case ChildStream::Null:
      posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
      break;
    // Streams are set up in the order 0, 1, 2, so descriptor 1 is already the child's redirected
    // output when it is copied to 2.
    case ChildStream::ToStdout: posix_spawn_file_actions_adddup2(&setup.actions, 1, 2); break;
    }
  }
  // Whatever else the parent holds open without close-on-exec stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (!options.workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingFolder.c_str());

  // The child starts with default signal handling and nothing blocked, whatever this thread has.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  // Ignored signals stay ignored across exec, so without this a child would inherit the SIGPIPE
  // setting of IgnoreBrokenPipeSignal.
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  // The mask and the default set take effect only when these flags name them.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char *> argv;
  for (const auto &a : options.arguments)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envText;
  {
    // Inherited entries whose name is overridden are dropped, so the child does not see both
    // values. Entries without '=' pass through unchanged.
    std::map<std::string, std::string> overrides(options.environment.begin(), options.environment.end());
    for (char **e = environ; e && *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos && overrides.count(entry.substr(0, eq)))
        continue;
      envText.push_back(entry);
    }
    for (const auto &[name, value] : options.environment)
      envText.push_back(name + "=" + value);
  }
  // Pointers are taken only once envText is complete, because a growing vector would move its
  // strings and leave them dangling.
  std::vector<char *> envp;
  for (auto &e : envText)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string &program = options.program.empty() ? options.arguments[0] : options.program;
  pid_t child = -1;
  // A name with a slash is used as a path, such as "./tool"; a bare name such as "xdg-open" is
  // looked up in PATH.
  const int rc = program.find('/') != std::string::npos
                     ? posix_spawn(&child, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data())
                     : posix_spawnp(&child, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) {
    startErrno = rc;
    closeAll();
    return fail("cannot start " + program + ": " + std::strerror(rc));
  }
  pid = child;
  ended = false;
  startErrno = 0;
  // Keep the parent's ends (non-blocking: reads and writes go through poll with time-outs).
  inFd = pipes[0][1];
  pipes[0][1] = -1;
  outFd = pipes[1][0];
  pipes[1][0] = -1;
  errFd = pipes[2][0];
  pipes[2][0] = -1;
  // The parent's ends were set to -1 above, so this closes just the child's ends. If the parent
  // kept the write end of an output pipe, reading it would never reach the end.
  closeAll();
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0)
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
#ifdef SYS_pidfd_open
  pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by the kernel; -1 on old kernels
#endif
  return true;
}

// Collects the exit status without blocking, or waits for it when block is set. True means the
// child is over, on repeated calls too.
bool cChildProcess::Reap(bool block)
{
  if (ended)
    return true;
  if (pid <= 0)
    return false;
  int status = 0;
  pid_t r;
  do
    r = waitpid(pid, &status, block ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  // Zero comes back only from the WNOHANG form and means the child still runs.
  if (r == 0)
    return false;
  ended = true;
  CloseFd(pidFd);
  if (r < 0) // reaped by someone else (a SIGCHLD handler); nothing more to learn
    return true;
  if (WIFEXITED(status))
    exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    termSignal = WTERMSIG(status);
  return true;
}

// Reaps the child as a side effect if it has just ended, so its exit code is available afterwards.
bool cChildProcess::Running() { return pid > 0 && !Reap(false); }

// A time-out of 0 checks once, and a negative one blocks until the child ends.
bool cChildProcess::Wait(int timeoutMs)
{
  if (pid <= 0)
    return false;
  if (timeoutMs < 0)
    return Reap(true);
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    if (Reap(false))
      return true;
    const int left = Left(deadline);
    if (left == 0)
      return false;
    // The process descriptor becomes readable when the child ends, so poll wakes at once. Its
    // result is not needed, as the loop asks Reap again.
    if (pidFd >= 0) {
      pollfd p{pidFd, POLLIN, 0};
      poll(&p, 1, left);
    } else {
      // Without that descriptor the child is checked at least every 5 ms or so: 200 ms left sleeps
      // 5, 3 ms left sleeps 3.
      usleep(static_cast<useconds_t>(std::min(left, 5) * 1000));
    }
  }
}

// The time-out covers the whole text, not each piece. On false, part of the bytes may already have
// gone to the child.
bool cChildProcess::WriteInput(std::string_view bytes, int timeoutMs)
{
  if (inFd < 0)
    return false;
  const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  size_t done = 0;
  while (done < bytes.size()) {
    pollfd p{inFd, POLLOUT, 0};
    const int n = poll(&p, 1, Left(deadline));
    if (n == 0)
      return false;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    const ssize_t w = WriteNoSigpipe(inFd, bytes.data() + done, bytes.size() - done);
    if (w > 0)
      done += static_cast<size_t>(w);
    else if (w < 0 && errno != EINTR && errno != EAGAIN)
      return false; // EPIPE: the child closed its input
  }
  return true;
}

void cChildProcess::CloseInput() { CloseFd(inFd); }

cChildProcess::Read cChildProcess::ReadFrom(int &fd, std::string *chunk, size_t maxBytes, int timeoutMs)
{
  chunk->clear();
  // Also the answer for a stream that was not piped, and for a further read after End, which
  // closes the descriptor.
  if (fd < 0)
    return Read::Error;
  const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, Left(deadline));
    if (n == 0)
      return Read::TimedOut;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return Read::Error;
    }
    // At least one byte is asked for, because a read of size zero returns 0 and would pass for the
    // end of the stream.
    chunk->resize(maxBytes ? maxBytes : 1);
    const ssize_t r = read(fd, chunk->data(), chunk->size());
    if (r > 0) {
      chunk->resize(static_cast<size_t>(r));
      return Read::Data;
    }
    chunk->clear();
    if (r == 0) {
      CloseFd(fd);
      return Read::End;
    }
    if (errno != EINTR && errno != EAGAIN)
      return Read::Error;
  }
}

cChildProcess::Read cChildProcess::ReadOutput(std::string *chunk, size_t maxBytes, int timeoutMs)
{
  return ReadFrom(outFd, chunk, maxBytes, timeoutMs);
}

cChildProcess::Read cChildProcess::ReadError(std::string *chunk, size_t maxBytes, int timeoutMs)
{
  return ReadFrom(errFd, chunk, maxBytes, timeoutMs);
}

// Serves all three pipes in one loop, since a child blocked on a full output pipe would stop
// reading its input and both sides would hang. On a time-out it returns false with the output
// gathered so far and leaves the child running.
bool cChildProcess::Communicate(std::string_view input, std::string *output, std::string *errors, int timeoutMs)
{
  if (pid <= 0)
    return false;
  const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  size_t written = 0;
  // With nothing to send, closing at once lets the child see the end of its input.
  if (inFd >= 0 && input.empty())
    CloseInput();
  while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int count = 0;
    if (inFd >= 0)
      fds[count++] = {inFd, POLLOUT, 0};
    if (outFd >= 0)
      fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0)
      fds[count++] = {errFd, POLLIN, 0};
    const int n = poll(fds, static_cast<nfds_t>(count), Left(deadline));
    if (n == 0)
      return false;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    for (int i = 0; i < count; ++i) {
      if (!fds[i].revents)
        continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = WriteNoSigpipe(inFd, input.data() + written, input.size() - written);
        if (w > 0)
          written += static_cast<size_t>(w);
        // A child that stops reading early is no failure here: its input is closed and its output
        // is still collected.
        if ((w < 0 && errno != EINTR && errno != EAGAIN) || written >= input.size())
          CloseInput();
        continue;
      }
      // A reference to the member, so that CloseFd below sets it to -1 and the outer loop can end.
      int &fd = fds[i].fd == outFd ? outFd : errFd;
      std::string *sink = &fd == &outFd ? output : errors;
      char buffer[65536];
      const ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) {
        // Bytes without a sink are still read and dropped, which keeps the child from blocking on
        // a full pipe.
        if (sink)
          sink->append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(fd);
      }
    }
  }
  // Closed pipes do not prove that the child has ended, so the rest of the time-out goes to
  // waiting for it.
  return Wait(deadline < 0 ? -1 : Left(deadline));
}

bool cChildProcess::Terminate(int graceMs)
{
  if (pid <= 0)
    return false;
  if (Reap(false))
    return true;
  // The check above found the child unreaped, so its pid cannot have passed to another process.
  kill(pid, SIGTERM);
  // A negative grace waits without limit, and SIGKILL is then not reached.
  if (Wait(graceMs))
    return true;
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught or ignored, so this wait needs no time-out.
  return Reap(true);
}

void cChildProcess::Detach()
{
  if (pid > 0 && !ended) {
    const pid_t child = pid;
    // The thread reaps the child so that no zombie stays behind. It holds a copy of the pid
    // because this object may be gone by then.
    std::thread([child] {
      int status;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  CloseFds();
  pid = -1;
  ended = false;
}

bool OpenWithDesktop(const std::string &fileOrUrl, std::string *error, const std::string &opener)
{
  if (fileOrUrl.empty()) {
    if (error)
      *error = "nothing to open";
    return false;
  }
  // A name beginning with '-' would be read by the opener as an option.
  std::string target = fileOrUrl;
  // For example, "-a.pdf" becomes "./-a.pdf".
  if (target[0] == '-')
    target = "./" + target;
  return RunDesktopOpener({opener, target}, error);
}

bool RunDesktopOpener(const std::vector<std::string> &arguments, std::string *error)
{
  ChildProcessOptions options;
  options.arguments = arguments;
  options.input = ChildStream::Null;
  options.output = ChildStream::Null;
  options.error = ChildStream::Null;
  cChildProcess process;
  if (!process.Start(options, error))
    return false;
  // Only an opener that ends badly within this wait counts as failed; one still running then is
  // taken as success.
  if (process.Wait(kDesktopOpenerVerdictMs) && (process.ExitCode() != 0 || process.TermSignal() != 0)) {
    if (error)
      *error = arguments.empty() ? "no opener" : arguments[0] + " found no program for it (exit code " +
                                                     std::to_string(process.ExitCode()) + ")";
    return false;
  }
  // Without this the destructor would terminate an opener that is still running.
  process.Detach();
  return true;
}

} // namespace mdlt

// The output redirector of console tools: runs one command line as a child process and hands the
// child's standard output and standard error, as they arrive on one pipe, to a handler on a
// reader thread of its own.
#pragma once

#include "ChildProcess.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mdlt {

// A run: Start splits the command line into an argument vector by the Windows quoting rules (no
// shell ever reads it) and starts the child with its standard output and error on one pipe and its
// standard input on a pipe nothing is written to. The reader thread polls the pipe, a stop event
// and the child's end; each piece of output (at most 255 bytes, zero-terminated, in the order the
// child wrote it) goes to OnOutput. The reader thread alone closes the descriptors, once it ends,
// and it reaps the child or leaves it to a reaper: the redirector never ends a child itself.
//
// A derived class that overrides a handler calls Stop in its own destructor, so that the reader
// thread never calls into a part of the object that is gone.
class CRedirector {
public:
  CRedirector() = default;
  virtual ~CRedirector();
  CRedirector(const CRedirector &) = delete;
  CRedirector &operator=(const CRedirector &) = delete;

  // One piece of output, on the reader thread. Base: written to the trace output as it is.
  virtual void OnOutput(const char *text);
  // A text of the redirector's own ("Redirect console error: %x\r\n", "Read stdout pipe error\r\n",
  // "The redir thread is dead\r\n"), on the thread that met it. Base: to the trace output.
  virtual void OnError(const char *text);
  // Ends the reader thread: signals it and waits for its end (after `stopWaitMs` "The redir thread
  // is dead" is reported and the wait goes on; no thread is ever killed). From the reader thread
  // (a handler) it asks the thread to end once the handler returns, without waiting for itself.
  // Any number of calls; an idle object does nothing.
  virtual void Stop();

  // Stops an earlier run, starts the child and the reader thread, and waits for the reader thread
  // to end, at most `startWaitMs`. False when a step failed: "Redirect console error: %x\r\n" with
  // the system error (hexadecimal) went to OnError, the object is idle and errno holds that error.
  bool Start(const std::string &commandLine);

  // True while a reader thread of the last start has not ended.
  bool Running() const;
  // How the last reader thread ended: 1 stopped on request, 0 the child ended, -1 a read error;
  // 2 while it runs or before any start.
  int ExitValue() const;
  // The process id of the last child started (-1 before any start).
  int ChildPid() const;
  // How the last child ended, once the reader thread has: its exit code after a normal end (-1
  // when a signal ended it or its end was not seen, the run being stopped first), and the signal
  // that ended it (0 if none).
  int ChildExitCode() const;
  int ChildSignal() const;

  // The program to run in place of the command line's first word, which the child then sees only
  // as its argv[0] (a path that no command line can name, such as one holding '"'); empty: the
  // first word.
  std::string program;
  // The reader thread's wait between two drains (the owner sets it before the start).
  uint32_t pollingIntervalMs = 500;
  // How long Start waits for the reader thread, and Stop before it reports a dead thread.
  int startWaitMs = 10000;
  int stopWaitMs = 5000;

protected:
  // Sends the signal to the child while the reader thread runs (then the child is not yet reaped,
  // so its process id is its own); false once the thread has ended. Any thread, handlers included.
  bool SignalChild(int signal);
  // Ends a child that runs too long: SIGTERM, then SIGKILL after `graceMs`; waits until the reader
  // thread has seen the end. Owner's thread only.
  void EndChild(int graceMs);

private:
  void ReaderThread();
  // 1 the pipe is empty, 0 it broke (the child closed it), -1 a read error, 2 Stop was called (from
  // a handler, or by the owner while the pipe never ran empty).
  int DrainOutput();
  // Once the output has closed: waits for the child's end (0) or a stop (1).
  int AwaitChildEnd(int stopFd, int pidFd);
  // Under the lock: closes every descriptor, reaps or hands over the child.
  void ReleaseRun();

  mutable std::mutex mutex;
  std::condition_variable ended;
  std::thread reader;
  std::thread::id readerId;
  bool finished = true;
  bool stopFromHandler = false;
  bool stopRequested = false; // the owner's Stop: also seen between two pieces of one drain
  int stopFd = -1;
  std::unique_ptr<cChildProcess> child;
  int exitValue = 2;
  int lastPid = -1;
  int childExitCode = -1;
  int childSignal = 0;
};

// The redirector of the boolean tool: collects the output into one text, at most `maxOutput`
// bytes (beyond that the child is asked to end and the text is no longer trusted). The text is
// the tool's answer only when the child ended by itself with exit code 0 (`ChildExitCode`).
class CRedirector1 : public CRedirector {
public:
  CRedirector1() { pollingIntervalMs = 500; }
  ~CRedirector1() override { Stop(); }

  void OnOutput(const char *text) override;

  // Ends a child still running after the start's wait (SIGTERM, then SIGKILL after `graceMs`),
  // then stops the run.
  void EndOverdueChild(int graceMs)
  {
    EndChild(graceMs);
    Stop();
  }

  // Read only once the reader thread has ended (Running() false) or after Stop.
  std::string text;
  size_t maxOutput = size_t(1) << 30;
  bool overflowed = false;
};

} // namespace mdlt

// Child processes: started from an argument vector (never through a shell), with optional pipes, time-outs and a clean end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdlt {

// What a standard stream of the child is connected to.
enum class ChildStream {
  Inherit,  // the parent's own stream
  Pipe,     // a pipe to this object
  Null,     // /dev/null
  ToStdout, // standard error only: the same as the child's standard output
};

struct ChildProcessOptions {
  // [0] is the program: a path (containing '/', taken relative to the working folder when
  // relative), or a bare name looked up in PATH. Each element reaches the child as one argument.
  std::vector<std::string> arguments;
  // The program to run when it is not arguments[0] (then arguments[0] is only the name the child
  // sees as its argv[0]); same lookup as above. Empty: arguments[0].
  std::string program;
  std::filesystem::path workingFolder;                       // empty = the parent's
  std::vector<std::pair<std::string, std::string>> environment; // variables added or replaced
  ChildStream input = ChildStream::Inherit;
  ChildStream output = ChildStream::Inherit;
  ChildStream error = ChildStream::Inherit;
};

// One child process. Every descriptor the parent makes is close-on-exec, and the child gets
// only its three standard streams. Ending the object ends the child (SIGTERM, then SIGKILL)
// and reaps it, unless it was detached.
class cChildProcess {
public:
  enum class Read {
    Data,     // `chunk` holds bytes
    End,      // the child closed the stream
    TimedOut, // nothing arrived in time
    Error,    // no such pipe, or a system error
  };

  cChildProcess() = default;
  ~cChildProcess();
  cChildProcess(const cChildProcess &) = delete;
  cChildProcess &operator=(const cChildProcess &) = delete;

  // Starts the program; false with `error` (e.g. "cannot start foo: No such file or directory")
  // when it could not be started. An object starts one child in its life.
  bool Start(const ChildProcessOptions &options, std::string *error = nullptr);

  int Pid() const { return pid; }
  bool Started() const { return pid > 0; }
  // The system error (errno) of the last failed Start, 0 after a successful one.
  int StartErrno() const { return startErrno; }
  // The parent's end of the piped standard output, and the descriptor that becomes readable when
  // the child ends (-1 when there is none): for callers that wait on several descriptors at once.
  // They stay the object's: it closes them.
  int OutputFd() const { return outFd; }
  int PidFd() const { return pidFd; }
  // True while the child has not ended (reaps it when it has).
  bool Running();
  // Waits at most `timeoutMs` (-1 = forever) for the end; true when the child has ended.
  bool Wait(int timeoutMs = -1);
  bool Ended() const { return ended; }
  // Exit code after a normal end; -1 when it was ended by a signal or has not ended.
  int ExitCode() const { return exitCode; }
  // Signal that ended the child, or 0.
  int TermSignal() const { return termSignal; }

  // Standard input (when piped): writes all bytes, false on failure or time-out.
  bool WriteInput(std::string_view bytes, int timeoutMs = -1);
  void CloseInput();
  // Standard output or error (when piped): what is there, at most `maxBytes`.
  Read ReadOutput(std::string *chunk, size_t maxBytes = 65536, int timeoutMs = -1);
  Read ReadError(std::string *chunk, size_t maxBytes = 65536, int timeoutMs = -1);

  // Feeds `input` to standard input (then closes it), collects standard output and error
  // until the child ends or `timeoutMs` passes. True when the child ended in time.
  bool Communicate(std::string_view input, std::string *output, std::string *errors, int timeoutMs = -1);

  // Sends SIGTERM, waits `graceMs`, then SIGKILL; reaps the child. True when it has ended.
  bool Terminate(int graceMs = 2000);

  // Lets the child run on alone: the object closes its pipes and forgets it; a reaper thread
  // collects its end so it never lingers as a zombie.
  void Detach();

private:
  Read ReadFrom(int &fd, std::string *chunk, size_t maxBytes, int timeoutMs);
  bool Reap(bool block);
  void CloseFds();

  int pid = -1;
  int pidFd = -1; // readable when the child ends (-1 where the kernel has no pidfd)
  int inFd = -1, outFd = -1, errFd = -1;
  bool ended = false;
  int exitCode = -1;
  int termSignal = 0;
  int startErrno = 0;
};

// How long the desktop's openers are given to say that nothing opens the document: they end at
// once with an error code then, and run on (or end with 0) once they have handed it on.
inline constexpr int kDesktopOpenerVerdictMs = 1000;

// Opens a file or URL with the user's preferred program through the desktop's opener
// (`opener`, normally xdg-open), detached. False when the opener could not be started or ended
// within kDesktopOpenerVerdictMs with an error (no program opens the document); `error` says so.
bool OpenWithDesktop(const std::string &fileOrUrl, std::string *error = nullptr,
                     const std::string &opener = "xdg-open");
// The same verdict for any opener's command line (xdg-email and its attachment, ...).
bool RunDesktopOpener(const std::vector<std::string> &arguments, std::string *error = nullptr);

} // namespace mdlt

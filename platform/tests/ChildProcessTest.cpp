// Child processes: output, time-outs, arguments without a shell, missing programs, clean ends.
#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mdlt;

namespace {

// Checks child processes and desktop openers from the parent's side. Most tests start the helper
// program ipc_test_peer, found beside the running test binary, and its first argument picks what
// it does. They then go through Start, Communicate or Wait, and last the exit code, signal or
// captured text. The opener test writes small shell scripts of its own into a temporary folder.
std::string PeerPath() { return (mdlt::testing::TestBinaryDir() / "ipc_test_peer").string(); }

ChildProcessOptions Args(std::vector<std::string> arguments)
{
  ChildProcessOptions options;
  options.arguments = std::move(arguments);
  return options;
}

using mdlt::testing::ReadFileBytes;

} // namespace

TEST(ChildProcess, FeedsInputAndCapturesBothOutputs)
{
  cChildProcess child;
  ChildProcessOptions options;
  options.arguments = {PeerPath(), "stdin-echo"};
  options.input = options.output = options.error = ChildStream::Pipe;
  ASSERT_TRUE(child.Start(options));
  // Communicate has to write and read by turns here: with 200013 bytes, a parent that wrote
  // everything first could block on a full pipe while an echoing peer blocks on the other.
  const std::string input = "line one\n" + std::string(200000, 'z') + "\nend"; // more than a pipe holds
  std::string out, err;
  ASSERT_TRUE(child.Communicate(input, &out, &err, 20000));
  EXPECT_EQ(out, input);
  EXPECT_EQ(err, "err");
  EXPECT_EQ(child.ExitCode(), 0);
}

TEST(ChildProcess, StandardErrorCanJoinStandardOutput)
{
  cChildProcess child;
  ChildProcessOptions options;
  options.arguments = {PeerPath(), "stdin-echo"};
  // With no input there is nothing to echo, so the joined output holds just the peer's "err".
  options.input = ChildStream::Null;
  options.output = ChildStream::Pipe;
  options.error = ChildStream::ToStdout;
  ASSERT_TRUE(child.Start(options));
  std::string out;
  ASSERT_TRUE(child.Communicate({}, &out, nullptr, 20000));
  EXPECT_EQ(out, "err");
}

TEST(ChildProcess, ReportsTheExitCode)
{
  cChildProcess child;
  ASSERT_TRUE(child.Start(Args({PeerPath(), "exit", "3"})));
  ASSERT_TRUE(child.Wait(20000));
  EXPECT_EQ(child.ExitCode(), 3);
  EXPECT_EQ(child.TermSignal(), 0);
  EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, WaitHonoursTheTimeOutAndTerminateEndsTheChild)
{
  cChildProcess child;
  ASSERT_TRUE(child.Start(Args({PeerPath(), "sleep", "30000"})));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(child.Wait(100));
  const auto waited = std::chrono::steady_clock::now() - before;
  // The lower bound leaves 5 ms for timer rounding, the upper one leaves room for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(95));
  EXPECT_LT(waited, std::chrono::milliseconds(5000));
  EXPECT_TRUE(child.Running());
  std::string chunk;
  ASSERT_TRUE(child.Terminate(2000));
  EXPECT_EQ(child.TermSignal(), SIGTERM);
  // A child ended by a signal has no exit code and reports -1; the normal exit above gives code 3
  // and signal 0.
  EXPECT_EQ(child.ExitCode(), -1);
}

TEST(ChildProcess, ArgumentsArriveIntactWithoutAShell)
{
  const auto dir = mdlt::testing::MakeTempDir("args");
  const auto file = dir / "args.txt";
  // A shell would split, expand, unquote or run these; the empty one shows that an argument
  // without characters is still passed.
  const std::vector<std::string> args = {"two words", "it's", "\"quoted\"", "$HOME", "*", "; rm -rf x", "back\\slash",
                                         "", "\xC3\xA9t\xC3\xA9"};
  ChildProcessOptions options;
  options.arguments = {PeerPath(), "args", file.string()};
  options.arguments.insert(options.arguments.end(), args.begin(), args.end());
  options.workingFolder = dir;
  options.environment.emplace_back("PEER_VAR", "a b=c");
  cChildProcess child;
  ASSERT_TRUE(child.Start(options));
  ASSERT_TRUE(child.Wait(20000));
  ASSERT_EQ(child.ExitCode(), 0);
  std::string expected;
  for (const auto &a : args)
    expected += a + "\n";
  // The peer's record has one argument a line, then its folder and the variable, so the empty
  // argument appears as a blank line.
  expected += "cwd=" + dir.string() + "\nPEER_VAR=a b=c\n";
  EXPECT_EQ(ReadFileBytes(file), expected);
}

TEST(ChildProcess, MissingProgramIsReported)
{
  // One name is a full path, the other a bare name without a slash; both must fail in Start
  // itself, with the system's reason in the text.
  for (const std::string program : {"/nonexistent/modelith-nothing", "modelith-no-such-program"}) {
    cChildProcess child;
    std::string error;
    EXPECT_FALSE(child.Start(Args({program}), &error));
    EXPECT_NE(error.find("cannot start " + program), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(child.Started());
  }
}

TEST(ChildProcess, ChildGetsOnlyItsStandardStreams)
{
  const int leaky = open("/dev/null", O_RDONLY); // no close-on-exec: must not reach the child all the same
  // Below 3 it would take the place of a standard stream, and the peer's list could not show a
  // leak.
  ASSERT_GE(leaky, 3);
  cChildProcess child;
  ChildProcessOptions options;
  options.arguments = {PeerPath(), "fds"};
  options.output = ChildStream::Pipe;
  ASSERT_TRUE(child.Start(options));
  std::string out;
  ASSERT_TRUE(child.Communicate({}, &out, nullptr, 20000));
  close(leaky);
  EXPECT_EQ(out, "0 1 2 ");
}

TEST(ChildProcess, EndingTheObjectEndsAndReapsTheChild)
{
  pid_t pid;
  {
    cChildProcess child;
    ASSERT_TRUE(child.Start(Args({PeerPath(), "sleep", "30000"})));
    // The number is copied out because the object is gone when it is checked.
    pid = child.Pid();
  }
  // Signal 0 sends nothing and just asks whether the process exists; an unreaped child would still
  // be found.
  EXPECT_EQ(kill(pid, 0), -1); // not even a zombie is left
  EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, ChildClosingItsInputIsAnErrorNotASignal)
{
  cChildProcess child;
  ChildProcessOptions options;
  options.arguments = {PeerPath(), "exit", "0"};
  options.input = ChildStream::Pipe;
  ASSERT_TRUE(child.Start(options));
  // Waiting first makes sure the child's end of the pipe is closed before the write, so the result
  // does not depend on timing.
  ASSERT_TRUE(child.Wait(20000));
  EXPECT_FALSE(child.WriteInput(std::string(1 << 20, 'x'), 5000)); // EPIPE, and this process lives on
}

TEST(OpenWithDesktop, HandsTheTargetToTheOpenerDetached)
{
  const auto dir = mdlt::testing::MakeTempDir("opener");
  const auto script = dir / "opener.sh";
  const auto record = dir / "opened.txt";
  // The script writes a .tmp file and renames it, so the loop below never finds a half-written
  // record. The unnamed stream closes at the end of the statement; a script still open for writing
  // could not be run.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".tmp'\nmv '"
                        << record.string() << ".tmp' '" << record.string() << "'\n";
  // A file made by a stream has no execute permission.
  chmod(script.c_str(), 0700);
  std::string error;
  ASSERT_TRUE(OpenWithDesktop("-my file.pdf", &error, script.string())) << error;
  // The opener runs detached and may finish after the call returns, so the record is awaited for
  // up to 200 x 25 ms, about 5 seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(ReadFileBytes(record), "./-my file.pdf\n"); // a leading '-' is never read as an option

  EXPECT_FALSE(OpenWithDesktop("x", &error, (dir / "no-opener").string()));
  EXPECT_NE(error.find("cannot start"), std::string::npos);

  // An opener that finds no program for the document ends at once with an error code (xdg-open
  // and xdg-email answer 3): that is a failure too, told to the caller.
  const auto failing = dir / "failing.sh";
  std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
  chmod(failing.c_str(), 0700);
  // Cleared so that the text checked below can come from this call alone.
  error.clear();
  EXPECT_FALSE(OpenWithDesktop("doc.txt", &error, failing.string()));
  EXPECT_NE(error.find("exit code 3"), std::string::npos) << error;
  // This entry takes the whole command line instead of a target and an opener, and reports the
  // same exit code as a failure.
  EXPECT_FALSE(RunDesktopOpener({failing.string(), "--attach", "doc.txt"}, &error));
}

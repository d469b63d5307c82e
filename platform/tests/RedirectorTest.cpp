// The output redirector with shell children: pieces of at most 255 bytes, standard error on the
// same sequence, children that outlive the start's wait, stops from a handler, from a stuck
// handler and while the child floods the pipe, failed starts, reaped children and released
// descriptors; and the command-line joiner.
#include "CommandLineSplit.h"
#include "Redirector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace mdlt;
namespace fs = std::filesystem;

namespace {

// Collects what the handlers receive; `onOutput` runs inside OnOutput (on the reader thread).
class cRecorder : public CRedirector {
public:
  ~cRecorder() override { Stop(); }
  void OnOutput(const char *text) override
  {
    {
      std::lock_guard lock(guard);
      pieces.emplace_back(text);
    }
    if (onOutput)
      onOutput(text);
  }
  void OnError(const char *text) override
  {
    {
      std::lock_guard lock(guard);
      errors.emplace_back(text);
    }
    if (onError)
      onError(text);
  }
  std::vector<std::string> Pieces()
  {
    std::lock_guard lock(guard);
    return pieces;
  }
  std::string Joined()
  {
    std::string all;
    for (const std::string &p : Pieces())
      all += p;
    return all;
  }
  std::vector<std::string> Errors()
  {
    std::lock_guard lock(guard);
    return errors;
  }

  std::function<void(const char *)> onOutput, onError;

private:
  std::mutex guard;
  std::vector<std::string> pieces, errors;
};

// Waits (polling, at most 20 s) until the condition holds.
bool PollUntil(const std::function<bool()> &condition)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// True once the process is gone or at least not a zombie (someone reaped it).
bool NotAZombie(int pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat)
    return true;
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

size_t OpenDescriptors()
{
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

} // namespace

TEST(Redirector, DeliversOutputInZeroTerminatedPiecesOfAtMost255BytesWithStandardErrorInterleaved)
{
  {
    cRecorder run;
    ASSERT_TRUE(run.Start("sh -c \"head -c 600 /dev/zero | tr '\\000' x\""));
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(run.ExitValue(), 0);
    std::vector<size_t> sizes;
    for (const std::string &p : run.Pieces())
      sizes.push_back(p.size()); // the size up to the zero the redirector put
    EXPECT_EQ(sizes, (std::vector<size_t>{255, 255, 90}));
    EXPECT_EQ(run.Joined(), std::string(600, 'x'));
  }
  {
    cRecorder run;
    ASSERT_TRUE(run.Start("sh -c \"echo out1; echo err1 >&2; echo out2; echo err2 >&2\""));
    EXPECT_EQ(run.Joined(), "out1\nerr1\nout2\nerr2\n");
    EXPECT_TRUE(run.Errors().empty());
  }
  {
    // A silent child: no output at all, the thread ends with the child.
    cRecorder run;
    ASSERT_TRUE(run.Start("sh -c \"exit 3\""));
    EXPECT_TRUE(run.Pieces().empty());
    EXPECT_EQ(run.ExitValue(), 0);
    run.Stop();
    run.Stop(); // twice: nothing more
  }
  {
    // The command line is an argument vector, never a shell: ';' and '$' reach the child as text.
    cRecorder run;
    ASSERT_TRUE(run.Start("printf \"%s|\" \"a b\" c;d $HOME"));
    EXPECT_EQ(run.Joined(), "a b|c;d|$HOME|");
  }
  {
    // A program named apart: the first word is only the child's argv[0].
    cRecorder run;
    run.program = "/bin/sh";
    ASSERT_TRUE(run.Start("\"any name\" -c \"echo $0\""));
    EXPECT_EQ(run.Joined(), "any name\n");
  }
}

TEST(Redirector, KeepsHowTheChildEndedEvenWhenItClosedItsOutputFirst)
{
  struct Case {
    const char *line;
    int exitCode, signal;
  };
  const Case cases[] = {
      {"sh -c \"echo done\"", 0, 0},
      {"sh -c \"echo partial; exit 3\"", 3, 0},
      {"sh -c \"echo partial; kill -SEGV $$\"", -1, SIGSEGV},
      // The output closes well before the end: the run still ends with the child.
      {"sh -c \"echo partial; exec >&- 2>&-; sleep 0.2; exit 4\"", 4, 0},
  };
  for (const Case &c : cases) {
    CRedirector1 run;
    ASSERT_TRUE(run.Start(c.line)) << c.line;
    EXPECT_FALSE(run.Running()) << c.line;
    EXPECT_EQ(run.ExitValue(), 0) << c.line;
    EXPECT_EQ(run.ChildExitCode(), c.exitCode) << c.line;
    EXPECT_EQ(run.ChildSignal(), c.signal) << c.line;
  }
  // Stopped before its end: the end is unknown, not a success.
  cRecorder run;
  run.startWaitMs = 0;
  ASSERT_TRUE(run.Start("sh -c \"exec >&- 2>&-; sleep 1\""));
  run.Stop();
  EXPECT_EQ(run.ExitValue(), 1);
  EXPECT_EQ(run.ChildExitCode(), -1);
}

TEST(Redirector, AChildOutlivingTheStartWaitKeepsDeliveringUntilItEndsOrIsStopped)
{
  {
    cRecorder run;
    run.startWaitMs = 0;
    ASSERT_TRUE(run.Start("sh -c \"echo early; sleep 0.3; echo late\""));
    ASSERT_TRUE(PollUntil([&] { return run.ExitValue() == 0; }));
    EXPECT_EQ(run.Joined(), "early\nlate\n");
  }
  {
    // Blocked on its standard input, which nothing writes: the owner stops the run; the child
    // keeps running until its input closes, and is reaped.
    cRecorder run;
    run.startWaitMs = 0;
    ASSERT_TRUE(run.Start("sh -c \"echo early; read line; exit 0\""));
    ASSERT_TRUE(PollUntil([&] { return run.Joined() == "early\n"; }));
    EXPECT_TRUE(run.Running());
    run.Stop();
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(run.ExitValue(), 1);
    EXPECT_TRUE(PollUntil([&] { return NotAZombie(run.ChildPid()); }));
  }
}

TEST(Redirector, StopFromTheHandlerEndsTheThreadAndAStuckHandlerIsReportedWithoutKillingIt)
{
  {
    cRecorder run;
    run.onOutput = [&](const char *) { run.Stop(); };
    ASSERT_TRUE(run.Start("sh -c \"echo first; read line; echo second\""));
    EXPECT_FALSE(run.Running()); // the thread ended within the start's wait
    EXPECT_EQ(run.ExitValue(), 1);
    EXPECT_EQ(run.Pieces(), (std::vector<std::string>{"first\n"}));
    EXPECT_TRUE(PollUntil([&] { return NotAZombie(run.ChildPid()); }));
  }
  {
    // The handler waits for the owner's report of a dead thread: Stop reports it, then waits on.
    cRecorder run;
    run.startWaitMs = 0;
    run.stopWaitMs = 20;
    std::atomic<bool> entered = false, released = false;
    run.onOutput = [&](const char *) {
      entered = true;
      while (!released)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    run.onError = [&](const char *) { released = true; };
    ASSERT_TRUE(run.Start("sh -c \"echo x; read line\""));
    ASSERT_TRUE(PollUntil([&] { return entered.load(); }));
    run.Stop();
    EXPECT_EQ(run.Errors(), (std::vector<std::string>{"The redir thread is dead\r\n"}));
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(run.ExitValue(), 1);
  }
}

// A child that writes faster than the pieces are handled (here a millisecond each) never leaves
// the pipe empty: the reader thread must still see the owner's stop between two pieces. It used to
// look only when the pipe was empty, so the owner's Stop reported a dead thread and then waited
// for as long as the child wrote (here until the error handler killed it).
TEST(Redirector, TheOwnersStopEndsTheRunWhileAChildFloodsThePipe)
{
  class cCounter : public CRedirector {
  public:
    ~cCounter() override { Stop(); }
    void OnOutput(const char *text) override
    {
      bytes += std::strlen(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void OnError(const char *text) override
    {
      errors.emplace_back(text);
      if (ChildPid() > 0)
        kill(ChildPid(), SIGKILL); // let the waiting Stop come back
    }
    std::atomic<size_t> bytes = 0;
    std::vector<std::string> errors; // only the owner's thread reports here
  };
  cCounter run;
  run.startWaitMs = 0;
  run.stopWaitMs = 1000;
  ASSERT_TRUE(run.Start("sh -c \"exec yes\""));
  ASSERT_TRUE(PollUntil([&] { return run.bytes.load() > 10000; }));
  run.Stop();
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(run.ExitValue(), 1) << "stopped on request";
  EXPECT_TRUE(PollUntil([&] { return NotAZombie(run.ChildPid()); }));
}

TEST(Redirector, AFailedStartReportsItsErrorInHexAndLeavesTheObjectIdle)
{
  struct Case {
    const char *commandLine;
    int code;
  };
  for (const Case &c : {Case{"/nonexistent/mdlt-no-such-tool arg", ENOENT}, Case{"   ", ENOENT},
                        Case{"/dev/null", EACCES}}) {
    cRecorder run;
    errno = 0;
    EXPECT_FALSE(run.Start(c.commandLine)) << c.commandLine;
    EXPECT_EQ(errno, c.code) << c.commandLine;
    char expected[64];
    std::snprintf(expected, sizeof expected, "Redirect console error: %x\r\n", unsigned(c.code));
    EXPECT_EQ(run.Errors(), (std::vector<std::string>{expected})) << c.commandLine;
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.Pieces().empty());
  }
}

TEST(Redirector, RunsLeaveNoDescriptorAndNoZombieBehind)
{
  {
    cRecorder warmUp; // the first thread and child may set up things of the process once
    ASSERT_TRUE(warmUp.Start("sh -c \"echo warm\""));
  }
  const size_t before = OpenDescriptors();
  std::vector<int> pids;
  for (const char *line : {"sh -c \"echo a\"", "sh -c \"exit 0\"", "/nonexistent/tool", "sh -c \"echo b; read x\""}) {
    cRecorder run;
    run.startWaitMs = 50;
    run.Start(line);
    run.Stop();
    if (run.ChildPid() > 0)
      pids.push_back(run.ChildPid());
  }
  {
    // One object started twice: the second start releases the first run.
    cRecorder run;
    ASSERT_TRUE(run.Start("sh -c \"echo one\""));
    pids.push_back(run.ChildPid());
    ASSERT_TRUE(run.Start("sh -c \"echo two\""));
    pids.push_back(run.ChildPid());
    EXPECT_EQ(run.Joined(), "one\ntwo\n");
  }
  EXPECT_EQ(OpenDescriptors(), before);
  for (int pid : pids)
    EXPECT_TRUE(PollUntil([&] { return NotAZombie(pid); })) << pid;
}

TEST(Redirector, TheCollectingRedirectorKeepsTheTextAndEndsAChildThatPrintsTooMuch)
{
  CRedirector1 run;
  run.maxOutput = 1000;
  ASSERT_TRUE(run.Start("sh -c \"echo result\""));
  EXPECT_EQ(run.text, "result\n");
  EXPECT_FALSE(run.overflowed);

  CRedirector1 flood;
  flood.maxOutput = 1000;
  ASSERT_TRUE(flood.Start("sh -c \"exec yes\""));
  EXPECT_FALSE(flood.Running()); // ended by the signal
  EXPECT_TRUE(flood.overflowed);
  EXPECT_LE(flood.text.size(), 1000u);
}

TEST(CommandLineJoin, GivesALineThatSplitsBackIntoTheSameWords)
{
  const std::vector<std::vector<std::string>> lists = {
      {"/usr/bin/mdlt_cut", "MDLT", "-i", "/tmp/run/_A_.ply", "+", "/tmp/run/_B_.ply"},
      {"/opt/my tools/cut", "a b", "", "tab\there", "q\"uote", "back\\slash", "end\\", "\\\\\"", "$HOME;|"},
      {"prog"},
  };
  for (const auto &words : lists) {
    const std::optional<std::string> line = JoinWindowsCommandLine(words);
    ASSERT_TRUE(line) << words[0];
    EXPECT_EQ(SplitWindowsCommandLine(*line), words) << *line;
  }
  for (const std::vector<std::string> &refused :
       {std::vector<std::string>{}, {""}, {"pro\"g", "x"}, {"prog", std::string("a\0b", 3)}})
    EXPECT_FALSE(JoinWindowsCommandLine(refused));
}

// Routing of the standard streams: echo and line rules, restoring the streams, a real standard output taken away.
#include "ChildProcess.h"
#include "IpcServer.h"
#include "RouteCout.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

struct Recorder {
  std::vector<std::string> traced;
  std::string echoed;
  bool stdoutWorks = true;
  RouteCout::StdoutWriter Writer()
  {
    return [this](int ch) {
      if (!stdoutWorks)
        return EOF;
      echoed += static_cast<char>(ch);
      return ch;
    };
  }
  RouteCout::TraceSink Sink()
  {
    return [this](const std::string &text) { traced.push_back(text); };
  }
};

using Texts = std::vector<std::string>;

} // namespace

TEST(RouteCout, WithAStandardOutputWholeLinesGoToTheTrace)
{
  Recorder r;
  RouteCout routing(RouteCout::Mode::EchoToStdout, r.Writer(), r.Sink());
  std::ostream out(&routing);
  out << "abc" << std::endl;
  EXPECT_EQ(r.traced, Texts{"abc\n"});
  out << "10% %s";
  EXPECT_EQ(r.traced, Texts{"abc\n"}); // held until its line feed
  out.write("\nx\ny", 4);
  EXPECT_EQ(r.traced, (Texts{"abc\n", "10% %s\n", "x\n"}));
  EXPECT_EQ(r.echoed, "abc\n10% %s\nx\ny");
}

TEST(RouteCout, WithoutAStandardOutputEveryCharacterGoesAlone)
{
  Recorder r;
  r.stdoutWorks = false;
  RouteCout routing(RouteCout::Mode::EchoToStdout, r.Writer(), r.Sink());
  std::ostream out(&routing);
  out << "abc" << std::endl;
  EXPECT_EQ(r.traced, (Texts{"a", "b", "c", "\n"}));
}

TEST(RouteCout, LinesOnlySendsEachLineThenItsLineFeed)
{
  Recorder r;
  RouteCout routing(RouteCout::Mode::LinesOnly, r.Writer(), r.Sink());
  std::ostream out(&routing);
  out << 'a' << "b\ncd";
  out.write("e\n\n", 3);
  EXPECT_EQ(r.traced, (Texts{"ab", "\n", "cde", "\n", "", "\n"}));
  EXPECT_TRUE(r.echoed.empty());
}

TEST(RouteCout, TakesTheThreeStreamsAndGivesThemBack)
{
  std::streambuf *const before[3] = {std::cout.rdbuf(), std::cerr.rdbuf(), std::clog.rdbuf()};
  Recorder r;
  {
    RouteCout routing(RouteCout::Mode::EchoToStdout, r.Writer(), r.Sink());
    std::cerr.setstate(std::ios::badbit);
    routing.Install();
    EXPECT_TRUE(std::cerr.good()); // state reset on installation
    std::cout << "out\n";
    std::cerr << "err\n";
    std::clog << "log\n";
  }
  EXPECT_EQ(r.traced, (Texts{"out\n", "err\n", "log\n"}));
  EXPECT_EQ(std::cout.rdbuf(), before[0]);
  EXPECT_EQ(std::cerr.rdbuf(), before[1]);
  EXPECT_EQ(std::clog.rdbuf(), before[2]);
}

// A program with InstallRouteCout writes "abc", waits, then ends the line. With a usable standard
// output the trace gets nothing before the line feed; without one it gets "abc" at once. A standard
// output whose reader has gone (`modelith | head`) must not end the program with SIGPIPE: the
// peer's exit status shows it.
struct StdoutCase {
  const char *mode;
  bool charactersAlone;
};
class RouteCoutProgram : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(RouteCoutProgram, SendsTheTraceWhatItsStandardOutputAllows)
{
  mdlt::cIpcServer console;
  ASSERT_TRUE(console.Listen("ModelithTracer")) << console.LastError();
  mdlt::cChildProcess child;
  mdlt::ChildProcessOptions options;
  options.arguments = {(mdlt::testing::TestBinaryDir() / "trace_test_peer").string(), GetParam().mode};
  options.input = mdlt::ChildStream::Pipe;
  options.output = mdlt::ChildStream::Pipe;
  std::string error;
  ASSERT_TRUE(child.Start(options, &error)) << error;

  std::string traced, chunk;
  std::unique_ptr<mdlt::cIpcChannel> channel;
  if (GetParam().charactersAlone) {
    channel = console.Accept(10000);
    ASSERT_TRUE(channel);
    while (traced.size() < 3 && channel->ReadSome(&chunk, 511, 10000) == mdlt::IpcStatus::Ok)
      traced += chunk;
    EXPECT_EQ(traced, "abc"); // before the line feed was written
  } else {
    EXPECT_FALSE(console.Accept(300)); // no text yet, so no connection either
  }
  ASSERT_TRUE(child.WriteInput("g", 5000));
  if (!channel)
    channel = console.Accept(10000);
  ASSERT_TRUE(channel);
  while (channel->ReadSome(&chunk, 511, 10000) == mdlt::IpcStatus::Ok)
    traced += chunk;
  EXPECT_EQ(traced, "abc\n");
  std::string out;
  ASSERT_TRUE(child.Communicate({}, &out, nullptr, 10000));
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(out, GetParam().charactersAlone ? "" : "abc\n");
}

INSTANTIATE_TEST_SUITE_P(Stdout, RouteCoutProgram,
                         ::testing::Values(StdoutCase{"console", false}, StdoutCase{"full", true},
                                           StdoutCase{"closed", true}, StdoutCase{"brokenpipe", true}));

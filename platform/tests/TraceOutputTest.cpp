// The trace output: connection attempts, texts with '%', the output window, concurrent writers.
#include "CTracer.h"
#include "Diagnostics.h"
#include "IpcServer.h"
#include "TraceOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in for the trace console: listens under a name of its own and collects what arrives.
class TraceConsoleDouble {
public:
  explicit TraceConsoleDouble(const std::string &name) { listening = server.Listen(name); }
  bool Listening() const { return listening; }
  // Accepts the client (waiting up to `timeoutMs`).
  bool Accept(int timeoutMs = 5000)
  {
    channel = server.Accept(timeoutMs);
    return channel != nullptr;
  }
  // Everything that arrives until nothing more comes for `quietMs`.
  std::string Drain(int quietMs = 200)
  {
    std::string all, chunk;
    while (channel && channel->ReadSome(&chunk, 511, quietMs) == mdlt::IpcStatus::Ok)
      all += chunk;
    return all;
  }
  mdlt::cIpcServer server;
  std::unique_ptr<mdlt::cIpcChannel> channel;

private:
  bool listening = false;
};

class FakeOutputWindow : public cOutputWindowSink {
public:
  bool IsEmpty() const override { return text.empty(); }
  void Append(std::string_view more) override { text += more; }
  std::string text;
};

std::string UniqueName()
{
  static int counter = 0;
  return "TraceTest-" + std::to_string(counter++);
}

class TraceOutputTest : public ::testing::Test {
protected:
  std::string name = UniqueName();
  // A console double that reads may still be slow on a loaded machine: no text is dropped here.
  CTracer tracer{name, 2047, 10000};
  cTraceOutput output{tracer};
};

} // namespace

TEST_F(TraceOutputTest, TenAttemptsThenNoMoreUntilTheConsoleCommandConnects)
{
  for (int i = 1; i <= 10; ++i) {
    EXPECT_FALSE(output.Printf("line %d\n", i));
    EXPECT_EQ(output.Attempts(), i);
  }
  EXPECT_FALSE(output.Printf("eleventh\n"));
  EXPECT_EQ(output.Attempts(), 10);

  TraceConsoleDouble console(name);
  ASSERT_TRUE(console.Listening());
  EXPECT_FALSE(output.Printf("twelfth\n")); // no further automatic attempt
  EXPECT_EQ(output.Attempts(), 10);
  EXPECT_FALSE(console.Accept(100));

  ASSERT_TRUE(tracer.Open()); // what the trace-console command does
  ASSERT_TRUE(console.Accept());
  EXPECT_TRUE(output.Printf("thirteenth\n"));
  EXPECT_EQ(console.Drain(), "thirteenth\n");
  EXPECT_EQ(output.Attempts(), 10);
}

TEST_F(TraceOutputTest, ConnectsAtTheFirstTextAfterTheConsoleStarts)
{
  EXPECT_FALSE(output.Printf("lost\n"));
  TraceConsoleDouble console(name);
  ASSERT_TRUE(console.Listening());
  EXPECT_TRUE(output.Printf("kept\n"));
  EXPECT_EQ(output.Attempts(), 2);
  ASSERT_TRUE(console.Accept());
  EXPECT_TRUE(output.Printf("%s", "more\n"));
  EXPECT_EQ(output.Attempts(), 2); // connected: no further attempt
  EXPECT_EQ(console.Drain(), "kept\nmore\n");
}

TEST_F(TraceOutputTest, TextsWithPercentArriveExactlyOnceAsFormatted)
{
  TraceConsoleDouble console(name);
  ASSERT_TRUE(console.Listening());
  ASSERT_TRUE(output.Printf("%s", "100% %s %d %n\n"));
  ASSERT_TRUE(console.Accept());
  ASSERT_TRUE(output.Printf("%d%% done\n", 50));
  ASSERT_TRUE(output.Write("%s%s%s raw\n"));
  EXPECT_EQ(console.Drain(), "100% %s %d %n\n50% done\n%s%s%s raw\n");
}

TEST_F(TraceOutputTest, TextsAreCutAndEmptyTextsWriteNothing)
{
  TraceConsoleDouble console(name);
  ASSERT_TRUE(console.Listening());
  const std::string longText(3000, 'x');
  ASSERT_TRUE(output.Printf("%s", longText.c_str()));
  ASSERT_TRUE(console.Accept());
  EXPECT_EQ(console.Drain(), std::string(2047, 'x'));
  EXPECT_FALSE(output.Printf(nullptr));
  EXPECT_FALSE(output.Printf("%s", ""));
  output.SetOptions({1023, 10, {}}); // the photon renderer's limit
  ASSERT_TRUE(output.Write(longText));
  EXPECT_EQ(console.Drain(), std::string(1023, 'x'));
}

TEST_F(TraceOutputTest, ConnectGateReplacesTheAttemptCount)
{
  bool consoleWindow = false;
  output.SetOptions({1023, 10, [&] { return consoleWindow; }});
  TraceConsoleDouble console(name);
  ASSERT_TRUE(console.Listening());
  for (int i = 0; i < 12; ++i)
    EXPECT_FALSE(output.Printf("dropped\n"));
  EXPECT_FALSE(console.Accept(50));
  consoleWindow = true;
  EXPECT_TRUE(output.Printf("shown\n"));
  ASSERT_TRUE(console.Accept());
  EXPECT_EQ(console.Drain(), "shown\n");
  EXPECT_EQ(output.Attempts(), 0);
}

TEST_F(TraceOutputTest, OutputWindowBudgetSwallowsWhenSpent)
{
  FakeOutputWindow window;
  EXPECT_EQ(output.SetOutputWindow(&window), nullptr);
  output.SetOutputWindowBudget(1);
  EXPECT_TRUE(output.Printf("first\n"));
  EXPECT_TRUE(output.Printf("second\n")); // swallowed
  EXPECT_TRUE(output.Printf("third\n"));
  EXPECT_EQ(window.text, "first\r\n");
  EXPECT_EQ(output.OutputWindowBudget(), 0);
  output.SetOutputWindowBudget(-1);
  EXPECT_TRUE(output.Printf("fourth"));
  EXPECT_TRUE(output.Printf("fifth"));
  EXPECT_EQ(window.text, "first\r\nfourthfifth");
  EXPECT_EQ(output.Attempts(), 0); // the window took everything: the console was never tried
  EXPECT_FALSE(output.OutputWindowWrite(""));
  EXPECT_EQ(output.SetOutputWindow(nullptr), &window);
  EXPECT_FALSE(output.OutputWindowWrite("nobody"));
  EXPECT_FALSE(output.Printf("to the console\n"));
  EXPECT_EQ(output.Attempts(), 1);
}

struct WindowCase {
  const char *before;
  const char *text;
  const char *after;
};
class OutputWindowLineEnds : public ::testing::TestWithParam<WindowCase> {};

TEST_P(OutputWindowLineEnds, BecomeCrLf)
{
  CTracer tracer(UniqueName());
  cTraceOutput output(tracer);
  FakeOutputWindow window;
  window.text = GetParam().before;
  output.SetOutputWindow(&window);
  EXPECT_TRUE(output.OutputWindowWrite(GetParam().text));
  EXPECT_EQ(window.text, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputWindowLineEnds,
                         ::testing::Values(WindowCase{"", "A\nB", "A\r\nB"},
                                           WindowCase{"", "\nA", "A"},           // leading LF dropped when empty
                                           WindowCase{"x", "\nA", "x\r\nA"},     // kept otherwise
                                           WindowCase{"", "\n\nA", "\r\nA"},     // only one is dropped
                                           WindowCase{"", "a\r\nb\rc", "a\r\nbc"}, // CR dropped
                                           WindowCase{"", "100%s\n", "100%s\r\n"}));

TEST_F(TraceOutputTest, ConcurrentWritersNeverSplitAText)
{
  TraceConsoleDouble console(name);
  ASSERT_TRUE(console.Listening());
  ASSERT_TRUE(tracer.Open());
  ASSERT_TRUE(console.Accept());
  std::string received;
  std::thread reader([&] { received = console.Drain(1000); });
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        // Lengths up to 1900 bytes: a split write would show as a broken line.
        const std::string padding(static_cast<size_t>((t * 131 + i * 17) % 1900), static_cast<char>('a' + t));
        EXPECT_TRUE(output.Printf("<%d %d %s>\n", t, i, padding.c_str()));
      }
    });
  for (auto &w : writers)
    w.join();
  reader.join();
  std::vector<int> next(kThreads, 0);
  size_t start = 0, lines = 0;
  while (start < received.size()) {
    const size_t end = received.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "unterminated text at " << start;
    const std::string line = received.substr(start, end - start);
    int t = -1, i = -1, used = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "<%d %d %n", &t, &i, &used), 2) << line.substr(0, 40);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++) << "thread " << t; // each thread's texts arrive whole and in order
    const std::string padding(static_cast<size_t>((t * 131 + i * 17) % 1900), static_cast<char>('a' + t));
    EXPECT_EQ(line.substr(static_cast<size_t>(used)), padding + ">") << "thread " << t << " text " << i;
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

// A console that accepts and never reads: a write gives up at its time-out (0 ms injected here,
// so the test waits for nothing) and drops the text instead of holding the tracer's lock for
// ever; texts get through again once the console reads.
TEST(TraceConsoleStall, WritesGiveUpAndDropTheTextThenResume)
{
  const std::string name = UniqueName();
  TraceConsoleDouble console(name);
  ASSERT_TRUE(console.Listening());
  CTracer tracer(name, 2047, 0);
  ASSERT_TRUE(tracer.Open());
  ASSERT_TRUE(console.Accept());
  // One-byte texts fill the socket without any text being cut half-way.
  constexpr size_t kLimit = 1000000;
  size_t taken = 0;
  while (taken < kLimit && tracer.Printf("x"))
    ++taken;
  ASSERT_LT(taken, kLimit) << "the writes never gave up";
  ASSERT_GT(taken, 0u);
  bool otherThread = true;
  std::thread([&] { otherThread = tracer.Printf("y"); }).join(); // the lock is free
  EXPECT_FALSE(otherThread);
  EXPECT_TRUE(tracer.IsConnected()); // dropped texts do not end the connection

  std::string received, chunk;
  while (received.size() < taken && console.channel->ReadSome(&chunk, 65536, 5000) == mdlt::IpcStatus::Ok)
    received += chunk;
  EXPECT_EQ(received, std::string(taken, 'x')); // exactly the texts answered true
  EXPECT_TRUE(tracer.Printf("z\n"));
  while (received.size() < taken + 2 && console.channel->ReadSome(&chunk, 16, 5000) == mdlt::IpcStatus::Ok)
    received += chunk;
  EXPECT_EQ(received.substr(taken), "z\n");
}

TEST(TraceDiagnostics, PlatformLinesReachTheTraceAsText)
{
  TraceConsoleDouble console(kTraceServerName);
  ASSERT_TRUE(console.Listening());
  // The program's own trace output: connected here as the trace-console command does, so the
  // test does not depend on attempts spent before it in this process.
  Tracer().Close();
  ASSERT_TRUE(Tracer().Open());
  auto previous = mdlt::SetDiagnosticSink({});
  InstallTraceDiagnosticSink();
  mdlt::PlatformDiagnostic("IPC x: 100% %s refused");
  mdlt::SetDiagnosticSink(previous);
  ASSERT_TRUE(console.Accept());
  EXPECT_EQ(console.Drain(), "IPC x: 100% %s refused\n");
  Tracer().Close();
}

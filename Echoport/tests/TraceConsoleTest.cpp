// The trace console: escape commands, the trace socket's connections, typed lines to a studio double.
#include "TraceConsole.h"

#include "CTracer.h"
#include "IpcChannel.h"
#include "IpcServerDouble.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <sstream>
#include <thread>

using namespace echoport;

namespace {

// Collects what the console shows; lets a test wait for text that another thread prints.
class ConsoleDouble : public IConsole {
public:
  void Write(std::string_view bytes) override
  {
    std::lock_guard<std::mutex> lock(mutex);
    text.append(bytes);
    changed.notify_all();
  }
  // Records the code instead of ending the process, so the test can go on and check it.
  void Quit(int exitCode) override
  {
    std::lock_guard<std::mutex> lock(mutex);
    quitCode = exitCode;
  }
  std::string Text()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return text;
  }
  // Searches everything written since the console was made, so text that came before the call
  // satisfies it at once. Tests that wait several times therefore look for a different text each
  // time. False means that 20 seconds passed without it.
  bool WaitFor(const std::string &part)
  {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return text.find(part) != std::string::npos; });
  }
  // Stays -1 until a quit command arrives, which tells "no quit" from a quit with code 0.
  int quitCode = -1;

private:
  std::mutex mutex;
  std::condition_variable changed;
  std::string text;
};

TEST(TraceInterpreter, ChunksArePrintedOrObeyed)
{
  struct Case {
    const char *what;
    std::string chunk;
    std::string shown;
    int quitCode;
    int presenceQueries;
  };
  // Built apart from the letters because a hex escape in a literal takes every hex digit after it:
  // in "\x1bC" the C would become part of the number. The title case splits its literal before the
  // final c for the same reason.
  const std::string esc(1, kEscape);
  // The two cursor cases show the argument's packing: 131077 is 2 * 65536 + 5 and gives row 3,
  // column 6 on the terminal, while "xyz" has no digits, reads as 0 and gives the top left corner.
  const std::vector<Case> cases = {
      {"a word without a line end", "word", "word", -1, 0},
      {"percent signs as they stand", "100% %s %d %n", "100% %s %d %n", -1, 0},
      {"title", esc + "TMy title", "\x1b]0;My title\x07", -1, 0},
      {"title without its control bytes", esc + "Ta\x1b]0;b\x07" "c", "\x1b]0;a]0;bc\x07", -1, 0},
      {"cursor at column 5, row 2", esc + "A131077", "\x1b[3;6H", -1, 0},
      {"cursor with no number", esc + "Axyz", "\x1b[1;1H", -1, 0},
      {"clear", esc + "C", "\x1b[2J\x1b[H", -1, 0},
      {"quit", esc + "Q", "", 0, 0},
      {"presence query", esc + "?", "", -1, 1},
      {"code page: nothing shown", esc + "L1252", "", -1, 0},
      {"ESC alone is printed", esc, esc, -1, 0},
      {"ESC G does nothing", esc + "Gxyz", "", -1, 0},
      {"ESC NUL does nothing", esc + std::string(1, '\0'), "", -1, 0},
      {"ESC not first is printed", "a" + esc + "T", "a" + esc + "T", -1, 0},
  };
  for (const Case &c : cases) {
    // A new console and interpreter for each case keep the text, quit code and code page of one
    // case out of the next.
    ConsoleDouble console;
    int queries = 0;
    cTraceInterpreter interpreter(console, [&](std::string_view text, uint32_t code) {
      EXPECT_EQ(code, kPresenceCode);
      EXPECT_EQ(text, "");
      ++queries;
      return true;
    });
    interpreter.OnTraceText(c.chunk);
    EXPECT_EQ(console.Text(), c.shown) << c.what;
    EXPECT_EQ(console.quitCode, c.quitCode) << c.what;
    EXPECT_EQ(queries, c.presenceQueries) << c.what;
  }
}

// Sends the same word in both encodings. Under the starting code page the UTF-8 bytes pass
// untouched; after L1252 the single byte E9 becomes C3 A9 and 80 becomes the three bytes of the
// euro sign; after L65001 bytes pass untouched again. The empty sender is enough because no chunk
// asks for presence.
TEST(TraceInterpreter, CodePage1252TextIsShownAsUtf8)
{
  ConsoleDouble console;
  cTraceInterpreter interpreter(console, {});
  interpreter.OnTraceText("caf\xc3\xa9 ");
  interpreter.OnTraceText("\x1bL1252");
  EXPECT_EQ(interpreter.CodePage(), 1252);
  interpreter.OnTraceText("caf\xe9 \x80");
  interpreter.OnTraceText("\x1bL65001");
  interpreter.OnTraceText("caf\xc3\xa9");
  EXPECT_EQ(console.Text(), "caf\xc3\xa9 caf\xc3\xa9 \xe2\x82\xac" "caf\xc3\xa9");
}

// The twenty nines exceed even 64 bits, so that case holds only if the value is limited while the
// digits are being read, not afterwards.
TEST(CommandNumber, ReadsLikeTheCLibrary)
{
  const std::vector<std::pair<std::string, long long>> cases = {
      {"131077", 131077}, {"  42x", 42}, {"-3", -3}, {"+7", 7}, {"", 0}, {"x1", 0}, {"99999999999999999999", 2147483647},
  };
  for (const auto &[text, value] : cases)
    EXPECT_EQ(CommandNumber(text), value) << text;
}

// A trace console serving a private socket name, printing into a console double.
struct Served {
  explicit Served(size_t maxConnections = kDefaultMaxConnections)
      : interpreter(console, {}),
        collector([this](std::string_view chunk) { Chunk(chunk); }, maxConnections, [this](size_t n) { Count(n); })
  {
  }
  // The size is recorded before the text is printed, so once a test has seen a text on the
  // console, the sizes of its chunks are already listed.
  void Chunk(std::string_view chunk)
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      chunkSizes.push_back(chunk.size());
    }
    interpreter.OnTraceText(chunk);
  }
  // Runs on the collector's accept and reader threads, hence the lock around a number that the
  // test thread waits for.
  void Count(size_t n)
  {
    std::lock_guard<std::mutex> lock(mutex);
    connections = n;
    changed.notify_all();
  }
  // Compares with the latest count only, so a number that was reached and left again before the
  // check is not noticed.
  bool WaitConnections(size_t n)
  {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return connections == n; });
  }
  ConsoleDouble console;
  cTraceInterpreter interpreter;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<size_t> chunkSizes;
  size_t connections = 0;
  // Declared last so that it is destroyed first: its destructor joins the threads whose callbacks
  // use the console, interpreter, mutex and counters above.
  CTraceCollector collector;
};

TEST(TraceCollector, LongTraceLineArrivesWholeInChunksOfAtMost511Bytes)
{
  Served served;
  ASSERT_TRUE(served.collector.StartListener("EchoportTestLong"));
  CTracer tracer("EchoportTestLong");
  ASSERT_TRUE(tracer.Open());
  std::string line;
  // The digits repeat every ten bytes and a full chunk has 511, so successive full chunks start
  // with 0, 1, 2 and 3. Chunks printed in the wrong order would therefore change the text compared
  // below.
  for (int i = 0; line.size() < 2046; ++i)
    line += std::to_string(i % 10);
  line.resize(2046);
  line += "\n";
  ASSERT_TRUE(tracer.Printf(line));
  // The only line end is the last byte, so seeing it means that the whole line has been printed.
  ASSERT_TRUE(served.console.WaitFor("\n"));
  EXPECT_EQ(served.console.Text(), line);
  std::lock_guard<std::mutex> lock(served.mutex);
  // Four full reads carry 4 * 511 = 2044 bytes, which leaves three for a fifth. More reads are
  // allowed, since a read may return less than a full chunk.
  EXPECT_GE(served.chunkSizes.size(), 5u); // 2047 bytes cannot come in fewer than five reads
  for (size_t size : served.chunkSizes)
    EXPECT_LE(size, kChunkBytes);
}

TEST(TraceCollector, ClientsComeAndGoIndependently)
{
  Served served;
  ASSERT_TRUE(served.collector.StartListener("EchoportTestTwo"));
  // Held by pointer so that this client can be closed in the middle of the test while the second
  // stays open.
  auto first = std::make_unique<CTracer>("EchoportTestTwo");
  CTracer second("EchoportTestTwo");
  ASSERT_TRUE(first->Open());
  ASSERT_TRUE(second.Open());
  ASSERT_TRUE(served.WaitConnections(2));
  ASSERT_TRUE(first->Printf("from the studio;"));
  ASSERT_TRUE(served.console.WaitFor("from the studio;"));
  ASSERT_TRUE(second.Printf("from the renderer;"));
  ASSERT_TRUE(served.console.WaitFor("from the renderer;"));

  first.reset(); // one client leaves; the other stays connected and new ones get in
  // Waits until the reader of the closed client has reported its end; the text that follows then
  // proves that the other connection outlived it.
  ASSERT_TRUE(served.WaitConnections(1));
  ASSERT_TRUE(second.Printf("still here;"));
  ASSERT_TRUE(served.console.WaitFor("still here;"));
  CTracer third("EchoportTestTwo");
  ASSERT_TRUE(third.Open());
  ASSERT_TRUE(third.Printf("a newcomer;"));
  ASSERT_TRUE(served.console.WaitFor("a newcomer;"));
}

// The third client can connect, because the limit is applied only after the collector has accepted
// it; it then finds its channel closed instead of being served.
TEST(TraceCollector, ConnectionsAreBounded)
{
  Served served(2);
  ASSERT_TRUE(served.collector.StartListener("EchoportTestBound"));
  auto a = mdlt::IpcConnect("EchoportTestBound");
  auto b = mdlt::IpcConnect("EchoportTestBound");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(served.WaitConnections(2));
  auto c = mdlt::IpcConnect("EchoportTestBound");
  ASSERT_TRUE(c);
  std::string chunk;
  EXPECT_EQ(c->ReadSome(&chunk, 16, 20000), mdlt::IpcStatus::Closed); // the third is turned away
  EXPECT_EQ(served.collector.Connections(), 2u);

  a.reset(); // room again
  // Needed before the next connect: the count falls only after the reader has marked its
  // connection finished, and only finished entries are removed before the limit is tested. The
  // list then holds one entry, below the limit of two.
  ASSERT_TRUE(served.WaitConnections(1));
  auto d = mdlt::IpcConnect("EchoportTestBound");
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->Write("admitted;"));
  EXPECT_TRUE(served.console.WaitFor("admitted;"));
}

TEST(TraceCollector, SecondConsoleOnTheSameNameIsRefused)
{
  Served one, two;
  ASSERT_TRUE(one.collector.StartListener("EchoportTestOnce"));
  EXPECT_FALSE(two.collector.StartListener("EchoportTestOnce"));
  // Stopping the first console gives up the name. The second start also shows that a collector
  // whose earlier start failed can be used again.
  one.collector.Stop();
  EXPECT_TRUE(two.collector.StartListener("EchoportTestOnce"));
}

TEST(ConsoleLines, ReadingAndSending)
{
  struct Case {
    const char *what;
    std::string input;
    std::vector<std::string> sent;
    std::string shown;
  };
  const std::string longLine(300, 'x');
  // The loop below sets the limit to 40 + 300 = 340 bytes, so 341 is the shortest line that must
  // be refused, while the 300-byte line passes.
  std::string longInput = longLine, tooLongInput(341, 'y');
  longInput.append("\nnext\n");
  tooLongInput.append("\nok\n");
  // Each expected text has one prompt more than there are lines, because the prompt is written
  // before the read that finds the end of input. Two empty lines and "abcd" thus give four.
  const std::vector<Case> cases = {
      {"empty lines are not sent", "\n\nabcd\n", {"abcd"}, ">>>>"},
      {"a CR before the line end goes", "ab\r\n", {"ab"}, ">>"},
      {"a last line without its end", "x=1", {"x=1"}, ">>"},
      {"a long line goes whole", longInput, {longLine, "next"}, ">>>"},
      {"a line over the limit is dropped", tooLongInput, {"ok"}, ">Line too long: not sent.\n>>"},
  };
  for (const Case &c : cases) {
    std::istringstream in(c.input);
    ConsoleDouble console;
    std::vector<std::string> sent;
    RunPrompt(
        in, console,
        [&](std::string_view text, uint32_t code) {
          EXPECT_EQ(code, kConsoleLineCode);
          sent.emplace_back(text);
          return true;
        },
        40 + longLine.size());
    EXPECT_EQ(sent, c.sent) << c.what;
    EXPECT_EQ(console.Text(), c.shown) << c.what;
  }
}

// A studio double: answers every request after `onRequest` ran.
struct StudioDouble : mdlt::testing::cIpcServerDouble {
  explicit StudioDouble(const std::string &name, std::function<void(const mdlt::IpcRequest &)> onRequest = {})
      : cIpcServerDouble(name, {{0, ""}, std::move(onRequest), false})
  {
  }
};

// Goes through the three situations in turn: no window, only Sumtrix, then both. The failure text
// must still stand there just once at the end, since successful sends print nothing.
TEST(SendToMainWindow, TextGoesWithItsZeroToTheStudioElseToSumtrix)
{
  ConsoleDouble console;
  EXPECT_FALSE(SendToMainWindow(console, "abcd", kConsoleLineCode));
  EXPECT_EQ(console.Text(), "Unable to find Modelith / Sumtrix.\n");

  {
    // Lives in its own block so that its name is free again for the second double below.
    StudioDouble sumtrix("Sumtrix-CLASS-V6");
    ASSERT_TRUE(sumtrix.listening);
    EXPECT_TRUE(SendToMainWindow(console, "=x", kConsoleLineCode));
    const auto got = sumtrix.Finish();
    ASSERT_EQ(got.size(), 1u);
    // The length is given because a string built from the bare literal would stop at the zero that
    // this test is about.
    EXPECT_EQ(got[0].data, std::string("=x\0", 3));
  }
  StudioDouble sumtrix("Sumtrix-CLASS-V6");
  StudioDouble studio("MODELITH-3D-V50");
  ASSERT_TRUE(studio.listening && sumtrix.listening);
  EXPECT_TRUE(SendToMainWindow(console, "abcd", kConsoleLineCode));
  EXPECT_TRUE(SendToMainWindow(console, "", kPresenceCode));
  const auto got = studio.Finish();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, kConsoleLineCode);
  EXPECT_EQ(got[0].data, std::string("abcd\0", 5));
  EXPECT_EQ(got[1].code, kPresenceCode);
  // An empty text still carries its terminating zero, so a presence query arrives as one byte.
  EXPECT_EQ(got[1].data, std::string(1, '\0'));
  EXPECT_TRUE(sumtrix.Finish().empty());
  EXPECT_EQ(console.Text(), "Unable to find Modelith / Sumtrix.\n");
}

// The studio traces while it runs a typed line, and answers only once the console has shown that
// trace: the console must keep printing while its prompt waits for the answer.
TEST(EchoportLoop, TraceOfATypedLineIsShownWhileTheLineRuns)
{
  Served served;
  ASSERT_TRUE(served.collector.StartListener(kTraceServerName));
  // Atomic because the handler sets it while this thread is waiting inside RunPrompt.
  std::atomic<bool> traceShown{false};
  StudioDouble studio("MODELITH-3D-V50", [&](const mdlt::IpcRequest &request) {
    CTracer tracer;
    ASSERT_TRUE(tracer.Open());
    // Going through c_str() drops the terminating zero of the request, so it does not end up in
    // the traced text.
    ASSERT_TRUE(tracer.Printf("ran " + std::string(request.data.c_str()) + "\n"));
    // The answer is held back until the trace is visible. If printing had to wait for the prompt,
    // this would time out and leave the flag false.
    traceShown = served.console.WaitFor("ran print(2)\n");
  });
  ASSERT_TRUE(studio.listening);
  std::istringstream in("print(2)\n");
  RunPrompt(in, served.console,
            [&](std::string_view text, uint32_t code) { return SendToMainWindow(served.console, text, code); });
  EXPECT_TRUE(traceShown);
  // The order is part of the check: the second prompt may appear only after the line has been
  // answered.
  EXPECT_EQ(served.console.Text(), ">ran print(2)\n>");
}

// The program itself on a terminal: its title and prompt, a typed line run by a studio double
// whose trace shows at once, a long line sent whole, and the escape command that ends it.
class TerminalProgram {
public:
  // The child gets the terminal's other end as its standard streams and becomes the program; if it
  // cannot be executed, the child leaves with 127. True therefore says only that the fork worked.
  bool Start()
  {
    const std::string program = MDLT_ECHOPORT_PROGRAM;
    pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      execl(program.c_str(), "echoport", static_cast<char *>(nullptr));
      _exit(127);
    }
    return pid > 0;
  }
  ~TerminalProgram()
  {
    // Exit sets pid to -1 after collecting the program, so a process number that may since have
    // been reused is never signalled here.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
      close(master);
  }
  // Reads the terminal until `part` has shown (20 s at most).
  bool WaitFor(const std::string &part)
  {
    // Searches from `seen`, the end of the previous match, so the same output never satisfies two
    // waits and successive waits also check the order. Each round polls for 50 ms at most.
    for (int rounds = 0; screen.find(part, seen) == std::string::npos; ++rounds) {
      pollfd p{master, POLLIN, 0};
      if (rounds > 400 || poll(&p, 1, 50) < 0)
        return false;
      char buffer[4096];
      const ssize_t n = (p.revents & POLLIN) ? read(master, buffer, sizeof buffer) : 0;
      if (n > 0)
        screen.append(buffer, static_cast<size_t>(n));
    }
    seen = screen.find(part, seen) + part.size();
    return true;
  }
  // The terminal echoes what is typed, so finding the typed text on the screen proves nothing; the
  // test waits for words that only the studio double adds.
  void Type(const std::string &keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // Waits without a time limit for the program to end. Gives -1 when a signal ended it, which
  // keeps that apart from any real exit code.
  int Exit()
  {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
      return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string screen;

private:
  int master = -1;
  pid_t pid = -1;
  size_t seen = 0;
};

TEST(EchoportProgram, RunsTypedLinesShowsTheirTraceAndQuitsOnCommand)
{
  TerminalProgram echoport;
  ASSERT_TRUE(echoport.Start());
  ASSERT_TRUE(echoport.WaitFor("\x1b]0;Modelith console\x07"));
  ASSERT_TRUE(echoport.WaitFor(">")); // listening once the prompt shows
  // Started after the program, which works because a connection to the studio is made anew for
  // each line sent.
  StudioDouble studio("MODELITH-3D-V50", [](const mdlt::IpcRequest &request) {
    CTracer tracer;
    ASSERT_TRUE(tracer.Open());
    tracer.Printf("ran " + std::to_string(request.data.size()) + " bytes: " + request.data.substr(0, 12) + "\n");
  });
  ASSERT_TRUE(studio.listening);
  echoport.Type("abcd\n");
  // Four letters and the terminating zero make five bytes; the 300-byte line below gives 301 in
  // the same way.
  EXPECT_TRUE(echoport.WaitFor("ran 5 bytes: abcd"));
  const std::string longLine(300, 'L');
  echoport.Type(longLine + "\n");
  EXPECT_TRUE(echoport.WaitFor("ran 301 bytes: LLLLLLLLLLLL"));
  echoport.Type("\n");
  ASSERT_TRUE(echoport.WaitFor(">"));
  const auto requests = studio.Finish();
  ASSERT_EQ(requests.size(), 2u); // the empty line was not sent
  EXPECT_EQ(requests[0].code, kConsoleLineCode);
  EXPECT_EQ(requests[1].data, longLine + std::string(1, '\0'));

  CTracer tracer;
  ASSERT_TRUE(tracer.Open());
  // Split after the escape because A is a hex digit and would otherwise be read as part of it.
  ASSERT_TRUE(tracer.Printf("\x1b" "A131077"));
  EXPECT_TRUE(echoport.WaitFor("\x1b[3;6H"));
  ASSERT_TRUE(tracer.Printf("\x1bQ"));
  // No end of input was sent, so the program can leave with 0 here only through the quit command,
  // which arrives over the trace socket while the prompt is waiting for a line.
  EXPECT_EQ(echoport.Exit(), 0);
}

} // namespace

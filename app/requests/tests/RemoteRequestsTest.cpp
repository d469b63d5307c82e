// Remote requests: codes and limits against a host double, the request socket with real senders
// (also one written in Python), and the single-instance lock.
#include "RemoteRequests.h"
#include "RequestServer.h"

#include "ChildProcess.h"
#include "IpcChannel.h"
#include "IpcRuntime.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <thread>

using namespace mdlt;
using namespace mdlt::app;

namespace {

// Records what it is asked to run; a chunk or file naming "fail" fails with an error.
class HostDouble : public IRequestHost {
public:
  bool HasScriptState() const override { return state; }
  void RunChunk(const std::string &chunk) override
  {
    log.push_back("chunk " + chunk);
    if (chunk.find("fail") != std::string::npos)
      error = "[string]:1: failed in " + chunk;
    if (onChunk)
      onChunk(chunk);
  }
  void ReopenScriptState() override
  {
    log.push_back("reopen");
    state = true;
  }
  bool RunScriptFile(const std::string &name) override
  {
    log.push_back("file " + name);
    if (name.find("silent") != std::string::npos)
      return false; // fails without leaving an error text
    if (name.find("fail") != std::string::npos) {
      error = name + ":3: failed";
      return false;
    }
    return true;
  }
  bool Busy() const override { return busy; }
  std::string BusyReason() const override { return reason; }
  std::string LastScriptError() const override { return error; }
  void ClearLastScriptError() override { error.clear(); }

  bool state = true;
  std::atomic<bool> busy{false};
  std::string reason; // what keeps it busy (empty: not known)
  std::string error;
  std::vector<std::string> log;
  std::function<void(const std::string &)> onChunk;
};

TEST(HandleRequest, CodesLimitsAndReplies)
{
  struct Case {
    const char *what;
    uint32_t code;
    std::string data;
    std::vector<std::string> ran;
    std::string reply;
  };
  const std::string name519(519, 'n'), name520(520, 'n');
  std::string hugeChunk = "/";
  hugeChunk.append(kMaxScriptTextBytes - 1, ' ');
  std::string hugeLine(kMaxScriptTextBytes, ' ');
  const std::vector<Case> cases = {
      {"presence", kPresenceRequest, "", {}, ""},
      {"console expression", kConsoleLineRequest, std::string("=x\0", 3), {"chunk print(x)"}, ""},
      {"console statement", kConsoleLineRequest, "a = 1", {"chunk a = 1"}, ""},
      {"empty console line", kConsoleLineRequest, std::string(1, '\0'), {}, ""},
      {"console line too long", kConsoleLineRequest, hugeLine, {}, "refused: a script text of 1048575 bytes is too long"},
      {"chunk expression", kScriptRequest, "/=1+1", {"chunk print(1+1)"}, "OK"},
      {"chunk up to its zero", kScriptRequest, std::string("/print(1)\0os.exit()", 19), {"chunk print(1)"}, "OK"},
      {"empty chunk", kScriptRequest, "/", {}, "OK"},
      {"chunk too long", kScriptRequest, hugeChunk, {}, "refused: a script text of 1048575 bytes is too long"},
      {"failing chunk", kScriptRequest, "/fail()", {"chunk fail()"}, "[string]:1: failed in fail()"},
      {"format characters stay", kScriptRequest, "/fail('%s %d')", {"chunk fail('%s %d')"},
       "[string]:1: failed in fail('%s %d')"},
      {"script file", kScriptRequest, "tools/build.txt", {"file tools/build.txt"}, "OK"},
      {"a .LUA file gets a fresh state", kScriptRequest, "tools/Build.Lua", {"reopen", "file tools/Build.Lua"}, "OK"},
      {"failing file", kScriptRequest, "fail.lua", {"reopen", "file fail.lua"}, "fail.lua:3: failed"},
      {"file failing without an error", kScriptRequest, "silent.txt", {"file silent.txt"},
       "cannot run the script file silent.txt"},
      {"longest file name", kScriptRequest, name519, {"file " + name519}, "OK"},
      {"file name too long", kScriptRequest, name520, {}, "refused: a script file name of 520 bytes is too long"},
      {"empty request", kScriptRequest, "", {}, "refused: empty request"},
      {"zero byte only", kScriptRequest, std::string(1, '\0'), {}, "refused: empty script file name"},
      {"unknown code", 4711, "/=1", {}, "refused: unknown request code 4711"},
  };
  for (const Case &c : cases) {
    HostDouble host;
    const IpcReply reply = HandleRequest(host, {c.code, 1, c.data});
    EXPECT_EQ(reply.result, 0) << c.what;
    EXPECT_EQ(reply.data, c.reply) << c.what;
    EXPECT_EQ(host.log, c.ran) << c.what;
    EXPECT_EQ(host.error, "") << c.what << ": a script request's error is cleared once answered";
  }
}

TEST(HandleRequest, EveryScriptRequestIsAnsweredWithItsOwnOutcome)
{
  HostDouble host;
  EXPECT_EQ(HandleRequest(host, {kScriptRequest, 1, "/fail()"}).data, "[string]:1: failed in fail()");
  EXPECT_EQ(HandleRequest(host, {kScriptRequest, 1, "/=2"}).data, "OK");
  // A console line's error is kept for the studio, but does not answer a later script request.
  HandleRequest(host, {kConsoleLineRequest, 1, "fail()"});
  EXPECT_FALSE(host.error.empty());
  EXPECT_EQ(HandleRequest(host, {kScriptRequest, 1, "/=3"}).data, "OK");
  // Long errors are cut to the reply's size.
  host.onChunk = [&](const std::string &) { host.error = std::string(2000, 'e'); };
  EXPECT_EQ(HandleRequest(host, {kScriptRequest, 1, "/x"}).data, std::string(kMaxReplyChars, 'e'));
  // Without a main script state nothing runs, and the request is not told "OK".
  host.onChunk = nullptr;
  host.state = false;
  host.log.clear();
  EXPECT_EQ(HandleRequest(host, {kScriptRequest, 1, "/=1"}).data, "cannot run: the main script state is closed");
  EXPECT_EQ(HandleRequest(host, {kScriptRequest, 1, "plain.txt"}).data, "cannot run the script file plain.txt");
  EXPECT_TRUE(host.log.empty());
}

// Absolute paths begin with "/" as chunks do: `pushbuild /home/me/run.lua` was run as the chunk
// "home/me/run.lua". An existing file's absolute path is that file; anything else stays a chunk.
TEST(HandleRequest, AnExistingFilesAbsolutePathIsThatFile)
{
  const std::filesystem::path folder = mdlt::testing::MakeTempDir("absolute-script");
  const std::string script = (folder / "run.lua").string();
  std::ofstream(script) << "x = 1\n";
  struct Case {
    std::string data;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases = {
      {script, {"reopen", "file " + script}},
      {script + std::string(1, '\0'), {"reopen", "file " + script}},
      {(folder / "missing.lua").string(), {"chunk " + (folder / "missing.lua").string().substr(1)}},
      {folder.string(), {"chunk " + folder.string().substr(1)}}, // a folder is no script file
  };
  for (const Case &c : cases) {
    HostDouble host;
    EXPECT_EQ(HandleRequest(host, {kScriptRequest, 1, c.data}).data, "OK") << c.data;
    EXPECT_EQ(host.log, c.ran) << c.data;
  }
}

// A sender on its own thread: one request, its reply.
struct Sender {
  explicit Sender(IpcRequest request, std::string serverName = "ModelithTestStudio")
  {
    thread = std::thread([this, request, serverName] {
      auto channel = IpcConnect(serverName);
      if (channel)
        answered = channel->Request(request, &reply, 20000);
      done = true;
    });
  }
  ~Sender() { thread.join(); }
  IpcReply reply;
  std::atomic<bool> answered{false}, done{false};
  std::thread thread;
};

TEST(RequestServer, ServesRequestsOverTheSocket)
{
  HostDouble host;
  cRequestServer server(host, "ModelithTestStudio");
  ASSERT_TRUE(server.Start()) << server.LastError();
  cRequestServer second(host, "ModelithTestStudio");
  EXPECT_FALSE(second.Start()); // a second studio does not take the name over

  {
    Sender sender({kScriptRequest, 7, "/=1+1"});
    while (!sender.done)
      server.WaitAndServe(50);
    EXPECT_TRUE(sender.answered);
    EXPECT_EQ(sender.reply.data, "OK");
  }
  EXPECT_EQ(host.log, std::vector<std::string>{"chunk print(1+1)"});
}

TEST(RequestServer, RequestsWaitWhileTheStudioIsBusy)
{
  HostDouble host;
  cRequestServer server(host, "ModelithTestStudio");
  ASSERT_TRUE(server.Start()) << server.LastError();
  host.busy = true;
  Sender sender({kScriptRequest, 7, "/=5"});
  while (server.Waiting() == 0)
    server.WaitAndServe(50); // busy: the request arrives, but nothing is served
  EXPECT_EQ(server.ServePending(), 0u);
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(sender.done);
  host.busy = false;
  EXPECT_EQ(server.ServePending(), 1u);
  while (!sender.done)
    server.WaitAndServe(50);
  EXPECT_EQ(sender.reply.data, "OK");
  EXPECT_EQ(host.log, std::vector<std::string>{"chunk print(5)"});
}

TEST(RequestServer, OneRequestAtATimeEvenWhenTheRunningOneTurnsTheLoop)
{
  HostDouble host;
  cRequestServer server(host, "ModelithTestStudio");
  ASSERT_TRUE(server.Start()) << server.LastError();
  std::vector<size_t> nested;
  Sender first({kScriptRequest, 1, "/first()"});
  while (server.Waiting() == 0)
    std::this_thread::yield(); // wait for the first request before the second is sent, so the order is known
  Sender second({kScriptRequest, 2, "/second()"});
  while (server.Waiting() < 2)
    std::this_thread::yield();
  host.onChunk = [&](const std::string &) { nested.push_back(server.ServePending()); };
  EXPECT_EQ(server.ServePending(), 2u);
  EXPECT_EQ(nested, (std::vector<size_t>{0, 0}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"chunk first()", "chunk second()"}));
  while (!first.done || !second.done)
    server.WaitAndServe(50);
  EXPECT_EQ(first.reply.data, "OK");
  EXPECT_EQ(second.reply.data, "OK");
}

// A served request that turned the event loop (a box, tools.delay) left the wake-up readable: the
// loop woke at once, again and again, at 100 % of a core until the request ended.
TEST(RequestServer, TheWakeUpRestsWhileARequestTurnsTheLoop)
{
  HostDouble host;
  cRequestServer server(host, "ModelithTestStudio");
  ASSERT_TRUE(server.Start()) << server.LastError();
  Sender only({kScriptRequest, 1, "/waits()"});
  while (server.Waiting() == 0)
    std::this_thread::yield();
  std::vector<int> readable;
  host.onChunk = [&](const std::string &) {
    for (int turn = 0; turn < 2; ++turn) { // two turns of the nested loop, each serving
      server.ServePending();
      pollfd p{server.WakeFd(), POLLIN, 0};
      readable.push_back(poll(&p, 1, 0));
    }
  };
  EXPECT_EQ(server.ServePending(), 1u);
  EXPECT_EQ(readable, (std::vector<int>{0, 0})) << "nothing waits: the wake-up is not readable";
  while (!only.done)
    server.WaitAndServe(50);
  EXPECT_EQ(only.reply.data, "OK");
}

TEST(RequestServer, BrokenSendersAreDroppedAndOthersStillServed)
{
  HostDouble host;
  cRequestServer server(host, "ModelithTestStudio");
  ASSERT_TRUE(server.Start()) << server.LastError();
  {
    auto garbage = IpcConnect("ModelithTestStudio");
    ASSERT_TRUE(garbage);
    ASSERT_TRUE(garbage->Write("GET / HTTP/1.0\r\nHost: studio\r\n\r\n"));
    std::string chunk;
    EXPECT_EQ(garbage->ReadSome(&chunk, 16, 20000), IpcStatus::Closed);
  }
  Sender sender({kPresenceRequest, 1, ""});
  while (!sender.done)
    server.WaitAndServe(50);
  EXPECT_TRUE(sender.answered);
  EXPECT_TRUE(host.log.empty());
}

std::unique_ptr<cIpcChannel> HalfSender(const std::string &serverName);

TEST(RequestServer, ConnectionsAreBounded)
{
  HostDouble host;
  RequestServerLimits limits;
  limits.maxConnections = 1;
  cRequestServer server(host, "ModelithTestStudio", limits);
  ASSERT_TRUE(server.Start()) << server.LastError();
  // A connection that is sending its request keeps its place: the newcomer is closed.
  auto sending = HalfSender("ModelithTestStudio");
  ASSERT_TRUE(sending);
  bool turnedAway = false;
  for (int attempt = 0; attempt < 100 && !turnedAway; ++attempt) { // until the server has read its first bytes
    Sender next({kPresenceRequest, 1, ""});
    while (!next.done)
      server.WaitAndServe(50);
    turnedAway = !next.answered;
  }
  EXPECT_TRUE(turnedAway);
  sending.reset();
  bool answered = false;
  for (int attempt = 0; attempt < 100 && !answered; ++attempt) { // until the server has seen it go
    Sender next({kPresenceRequest, 1, ""});
    while (!next.done)
      server.WaitAndServe(50);
    answered = next.answered;
  }
  ASSERT_TRUE(answered);
  // Connections that only sit idle (64 of one client once locked every other sender out for
  // 30 s) make room for a newcomer, oldest first.
  auto idle = IpcConnect("ModelithTestStudio");
  ASSERT_TRUE(idle);
  Sender newcomer({kPresenceRequest, 1, ""});
  while (!newcomer.done)
    server.WaitAndServe(50);
  EXPECT_TRUE(newcomer.answered);
  IpcReply reply;
  EXPECT_FALSE(idle->Request({kScriptRequest, 1, "/=1"}, &reply, 2000)) << "the idle one was closed";
}

// A sender that connects and sends the first half of a request, then holds.
std::unique_ptr<cIpcChannel> HalfSender(const std::string &serverName)
{
  auto channel = IpcConnect(serverName);
  if (!channel)
    return nullptr;
  std::string frame(20, '\0');
  const auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      frame[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(0, kIpcRequestMagic);
  put(4, kScriptRequest);
  put(16, 10);
  frame += "/=1+";
  return channel->Write(frame, 1000) ? std::move(channel) : nullptr;
}

// Sixteen senders each holding half a request made the next request wait 16 x 2 s: the server
// read the connections in turn, each up to its own deadline. Here the deadline is a minute, so a
// server that still waited on them would leave the good sender without a reply.
TEST(RequestServer, SlowSendersDelayNobody)
{
  HostDouble host;
  RequestServerLimits limits;
  limits.frameTimeoutMs = 60000;
  cRequestServer server(host, "ModelithTestStudio", limits);
  ASSERT_TRUE(server.Start()) << server.LastError();
  std::vector<std::unique_ptr<cIpcChannel>> slow;
  for (int i = 0; i < 16; ++i) {
    slow.push_back(HalfSender("ModelithTestStudio"));
    ASSERT_TRUE(slow.back()) << i;
  }
  Sender good({kScriptRequest, 1, "/=6*7"});
  while (!good.done)
    server.WaitAndServe(50);
  EXPECT_TRUE(good.answered);
  EXPECT_EQ(good.reply.data, "OK");
  EXPECT_EQ(host.log, std::vector<std::string>{"chunk print(6*7)"});
}

// Each connection has its own deadlines: a request begun must be whole in frameTimeoutMs, and a
// sender that begins none within idleTimeoutMs is closed; each is closed, nothing it sent runs.
TEST(RequestServer, SendersThatMissTheirDeadlineAreClosed)
{
  HostDouble host;
  RequestServerLimits limits;
  limits.frameTimeoutMs = 100;
  limits.idleTimeoutMs = 300;
  cRequestServer server(host, "ModelithTestStudio", limits);
  ASSERT_TRUE(server.Start()) << server.LastError();
  auto half = HalfSender("ModelithTestStudio");
  auto idle = IpcConnect("ModelithTestStudio");
  ASSERT_TRUE(half && idle);
  for (cIpcChannel *channel : {half.get(), idle.get()}) {
    std::string chunk;
    EXPECT_EQ(channel->ReadSome(&chunk, 16, 20000), IpcStatus::Closed);
  }
  server.ServePending();
  EXPECT_TRUE(host.log.empty());
}

// While a modal dialog is open (the studio is busy) a request used to wait for ever: it is
// answered, not run, once it has waited busyReplyMs; the same while another request runs and
// turns the event loop.
TEST(RequestServer, BusyStudioAnswersInBoundedTime)
{
  HostDouble host;
  RequestServerLimits limits;
  limits.busyReplyMs = 100;
  cRequestServer server(host, "ModelithTestStudio", limits);
  ASSERT_TRUE(server.Start()) << server.LastError();
  host.busy = true;
  {
    Sender waiting({kScriptRequest, 1, "/=1"});
    while (!waiting.done)
      server.WaitAndServe(20);
    EXPECT_TRUE(waiting.answered);
    EXPECT_EQ(waiting.reply.data, kBusyReply);
  }
  EXPECT_TRUE(host.log.empty());
  host.busy = false;

  std::string nestedReply;
  host.onChunk = [&](const std::string &chunk) {
    if (chunk != "first()")
      return;
    Sender second({kScriptRequest, 2, "/second()"});
    while (!second.done)
      server.WaitAndServe(20); // the running request turns the loop
    nestedReply = second.reply.data;
  };
  Sender first({kScriptRequest, 1, "/first()"});
  while (!first.done)
    server.WaitAndServe(20);
  EXPECT_EQ(first.reply.data, "OK");
  EXPECT_EQ(nestedReply, kBusyReply);
  EXPECT_EQ(host.log, std::vector<std::string>{"chunk first()"});
}

// A busy host that knows what keeps it busy (a box left open at the start) has it named in the
// reply, behind the refusal's usual words; one that does not know gets the plain reply.
TEST(RequestServer, BusyReplyNamesWhatKeepsTheStudioBusy)
{
  HostDouble host;
  RequestServerLimits limits;
  limits.busyReplyMs = 100;
  cRequestServer server(host, "ModelithTestStudio", limits);
  ASSERT_TRUE(server.Start()) << server.LastError();
  host.busy = true;
  const struct {
    std::string reason, reply;
  } cases[] = {
      {"the box \"Impossible d'ouvrir le fichier\" is open",
       "refused: the studio is busy (the box \"Impossible d'ouvrir le fichier\" is open); the request was not run"},
      {"", kBusyReply},
  };
  for (const auto &c : cases) {
    host.reason = c.reason;
    Sender waiting({kScriptRequest, 1, "/=1"});
    while (!waiting.done)
      server.WaitAndServe(20);
    EXPECT_TRUE(waiting.answered) << c.reason;
    EXPECT_EQ(waiting.reply.data, c.reply);
    EXPECT_EQ(waiting.reply.data.rfind("refused: the studio is busy", 0), 0u) << "what companions look for";
  }
  EXPECT_TRUE(host.log.empty()) << "nothing ran";
  EXPECT_EQ(BusyReply("a script runs"), "refused: the studio is busy (a script runs); the request was not run");
}

TEST(RequestServer, PythonSenderGetsTheProtocolsReplies)
{
  HostDouble host;
  cRequestServer server(host, kStudioServerName);
  ASSERT_TRUE(server.Start()) << server.LastError();
  const auto socketPath = IpcSocketPath(kStudioServerName);
  ASSERT_TRUE(socketPath);

  cChildProcess python;
  ChildProcessOptions options;
  options.arguments = {"python3", std::string(MDLT_FOLDER_SOURCE_DIR) + "/tests/request_client.py", socketPath->string(),
                       "55555:", "54321:/=6*7", "54321:/fail()", "54321:/=1", "12345:=x\\0", "54321:" + std::string(520, 'n'),
                       "999:x"};
  options.output = ChildStream::Pipe;
  std::string error;
  ASSERT_TRUE(python.Start(options, &error)) << error;
  std::string out, chunk;
  for (;;) {
    server.WaitAndServe(20);
    const auto got = python.ReadOutput(&chunk, 65536, 0);
    if (got == cChildProcess::Read::Data)
      out += chunk;
    else if (got == cChildProcess::Read::End)
      break;
  }
  ASSERT_TRUE(python.Wait(20000));
  EXPECT_EQ(python.ExitCode(), 0);
  EXPECT_EQ(out, "0 ''\n"
                 "0 'OK'\n"
                 "0 '[string]:1: failed in fail()'\n"
                 "0 'OK'\n"
                 "0 ''\n"
                 "0 'refused: a script file name of 520 bytes is too long'\n"
                 "0 'refused: unknown request code 999'\n");
  EXPECT_EQ(host.log, (std::vector<std::string>{"chunk print(6*7)", "chunk fail()", "chunk print(1)", "chunk print(x)"}));
}

TEST(InstanceLock, OneOwnerAtATime)
{
  cInstanceLock first("ModelithTestAlone"), second("ModelithTestAlone");
  ASSERT_FALSE(first.Path().empty());
  EXPECT_TRUE(first.Owns());
  EXPECT_TRUE(first.Owns()); // kept
  EXPECT_FALSE(second.Owns());
  first.Release();
  EXPECT_TRUE(second.Owns()); // asks again at each call
  EXPECT_FALSE(first.Owns());
}

TEST(InstanceLock, AnotherProcessHoldingTheLockMakesThisASecondInstance)
{
  cInstanceLock lock("ModelithTestAloneProcess");
  const std::string path = lock.Path();
  ASSERT_FALSE(path.empty());
  cChildProcess holder;
  ChildProcessOptions options;
  options.arguments = {"flock", "--exclusive", path, "sh", "-c", "echo held; cat >/dev/null"};
  options.input = ChildStream::Pipe;
  options.output = ChildStream::Pipe;
  std::string error;
  ASSERT_TRUE(holder.Start(options, &error)) << error;
  std::string chunk;
  ASSERT_EQ(holder.ReadOutput(&chunk, 64, 20000), cChildProcess::Read::Data);
  ASSERT_EQ(chunk, "held\n");
  EXPECT_FALSE(lock.Owns());
  holder.CloseInput(); // the holder ends, and with it its lock
  ASSERT_TRUE(holder.Wait(20000));
  EXPECT_TRUE(lock.Owns());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

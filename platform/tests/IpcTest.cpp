// IPC between two processes: requests and replies, limits, broken frames, raw streams, users, stale sockets.
#include "ChildProcess.h"
#include "IpcChannel.h"
#include "IpcRuntime.h"
#include "IpcServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mdlt;

namespace {

// Every peer in these tests is started through this path, so the program has to lie in the folder
// TestBinaryDir() answers, under exactly this name.
std::string PeerPath() { return (mdlt::testing::TestBinaryDir() / "ipc_test_peer").string(); }

// Runs the peer program to its end; answers its exit code and collects its output.
int RunPeer(std::vector<std::string> args, std::string *out = nullptr, std::string *err = nullptr)
{
  // The program's own path goes in front as the first argument. The list was taken by value, so
  // the caller's copy stays as it was.
  args.insert(args.begin(), PeerPath());
  cChildProcess peer;
  ChildProcessOptions options;
  options.arguments = args;
  options.output = ChildStream::Pipe;
  options.error = ChildStream::Pipe;
  std::string error;
  if (!peer.Start(options, &error)) {
    ADD_FAILURE() << error;
    // -1 is neither of the exit codes 0 and 1 that the callers expect, so a peer that never
    // started also fails their check.
    return -1;
  }
  // Both streams are collected into locals first, so a caller may leave out either pointer.
  std::string o, e;
  EXPECT_TRUE(peer.Communicate({}, &o, &e, 20000)) << "peer did not end";
  if (out)
    *out = o;
  if (err)
    *err = e;
  return peer.ExitCode();
}

// A peer serving `name` in the background, ended with the fixture.
struct ServingPeer {
  // Open to the tests, which compare its pid, wait for its end or kill it.
  cChildProcess process;
  bool Start(const std::string &name, const std::string &maxFrame = "")
  {
    ChildProcessOptions options;
    options.arguments = {PeerPath(), "serve", name};
    // Without a limit the argument is left out altogether, not passed as an empty one.
    if (!maxFrame.empty())
      options.arguments.push_back(maxFrame);
    options.output = ChildStream::Pipe;
    std::string error;
    if (!process.Start(options, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    std::string chunk;
    // Holding the test here until the peer reports itself ready keeps a client from connecting too
    // early. The line must come whole in one read of at most 64 bytes, within 10 seconds.
    if (process.ReadOutput(&chunk, 64, 10000) != cChildProcess::Read::Data || chunk != "ready\n") {
      ADD_FAILURE() << "peer did not start serving: '" << chunk << "'";
      return false;
    }
    return true;
  }
};

// Runs the peer as a client in the background while this process serves.
struct ClientPeer {
  cChildProcess process;
  // Filled by Finish(), so they are empty until it has returned.
  std::string out, err;
  void Start(std::vector<std::string> args)
  {
    args.insert(args.begin(), PeerPath());
    ChildProcessOptions options;
    options.arguments = args;
    options.output = ChildStream::Pipe;
    options.error = ChildStream::Pipe;
    std::string error;
    // ASSERT_TRUE needs a function that returns void and leaves only this method; the test that
    // called Start goes on with its own next line.
    ASSERT_TRUE(process.Start(options, &error)) << error;
  }
  // Collects both streams and waits up to 20 seconds for the end. A client waiting for a reply
  // ends only when it gets one or its connection closes, so the test has to answer or drop the
  // channel first.
  int Finish()
  {
    EXPECT_TRUE(process.Communicate({}, &out, &err, 20000));
    return process.ExitCode();
  }
};

} // namespace

// ---- Names and the folder ----

struct NameCase {
  const char *server;
  const char *file;
};
class IpcSocketFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(IpcSocketFileNameTest, MapsNamesToSafeDistinctFiles)
{
  // In these cases letters, digits and '-' stand as they are, and each other byte becomes '_' with
  // its two hex digits: a space, 0x20, turns into "_20". The underscore is escaped as well, as
  // "_5F", so a name that already contains "_20" cannot meet the file of one with a space. Escaped
  // dots and slashes keep "../" from leading out of the folder.
  EXPECT_EQ(IpcSocketFileName(GetParam().server), GetParam().file);
}

// The last case holds the single byte 0xE9 twice, which is not valid UTF-8: names are mapped byte
// by byte, not by character. The 't' ends the first hex escape because it is no hex digit.
INSTANTIATE_TEST_SUITE_P(Names, IpcSocketFileNameTest,
                         ::testing::Values(NameCase{"ModelithTracer", "ModelithTracer"},
                                           NameCase{"MODELITH-3D-V50", "MODELITH-3D-V50"},
                                           NameCase{"Modelith photon renderer", "Modelith_20photon_20renderer"},
                                           NameCase{"../etc/passwd", "_2E_2E_2Fetc_2Fpasswd"},
                                           NameCase{"a_b", "a_5Fb"}, // never the same file as "a b"
                                           NameCase{"x.lock", "x_2Elock"},
                                           NameCase{"\xE9t\xE9", "_E9t_E9"}));

class IpcRuntimeFolderTest : public ::testing::Test {
protected:
  // The text is copied because the pointer from getenv may no longer hold once setenv changes the
  // variable.
  void SetUp() override { saved = std::getenv("XDG_RUNTIME_DIR"); }
  // Runs after a failed ASSERT too, so the tests that follow in this process do not look for their
  // sockets in a temporary folder.
  void TearDown() override { setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); }
  std::string saved;
};

TEST_F(IpcRuntimeFolderTest, CreatesAPrivateFolder)
{
  const auto base = mdlt::testing::MakeTempDir("runtime");
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  std::string error;
  auto dir = IpcRuntimeFolder(&error);
  ASSERT_TRUE(dir) << error;
  EXPECT_EQ(*dir, base / "modelith");
  struct stat st {};
  ASSERT_EQ(stat(dir->c_str(), &st), 0);
  // st_mode also carries the file type; the mask leaves the permission bits, and 0700 gives access
  // to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IpcRuntimeFolderTest, RefusesAFolderOthersCanReach)
{
  const auto base = mdlt::testing::MakeTempDir("runtime");
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  std::filesystem::create_directory(base / "modelith");
  // Set apart from the creation, whose mode depends on the umask. 0755 lets others read and enter
  // but not write, and that is already enough for a refusal.
  chmod((base / "modelith").c_str(), 0755);
  std::string error;
  EXPECT_FALSE(IpcRuntimeFolder(&error));
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
  cIpcServer server;
  // The server does not fall back to another place when the folder is refused: Listen fails as
  // well.
  EXPECT_FALSE(server.Listen("ModelithTracer"));
}

TEST_F(IpcRuntimeFolderTest, RefusesASymbolicLink)
{
  const auto base = mdlt::testing::MakeTempDir("runtime");
  const auto elsewhere = mdlt::testing::MakeTempDir("elsewhere");
  // The target is private, so its mode cannot be the reason for the refusal; only the link is
  // left.
  chmod(elsewhere.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  std::filesystem::create_directory_symlink(elsewhere, base / "modelith");
  std::string error;
  EXPECT_FALSE(IpcRuntimeFolder(&error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
}

// ---- Framed requests ----

TEST(IpcRequest, PeerServerAnswersRequestsOnOneConnection)
{
  ServingPeer peer;
  ASSERT_TRUE(peer.Start("MODELITH-3D-V50"));
  EXPECT_TRUE(IpcServerPresent("MODELITH-3D-V50"));
  std::string error;
  auto channel = IpcConnect("MODELITH-3D-V50", {}, &error);
  ASSERT_TRUE(channel) << error;
  // The process at the other end is the child started above, not some other server of that name.
  EXPECT_EQ(channel->PeerPid(), peer.process.Pid());
  // The length 7 is given because a string built from a plain literal would end at the zero byte.
  // The empty text checks that a frame without data is answered too, with "re:" alone.
  for (const std::string &text : {std::string("/=1+1"), std::string("bin\0ary", 7), std::string()}) {
    IpcReply reply;
    ASSERT_TRUE(channel->Request({54321, 1, text}, &reply, 5000)) << channel->LastError();
    // The peer answers the code plus one, here 54321 + 1, so a result left over from elsewhere
    // would show.
    EXPECT_EQ(reply.result, 54322);
    EXPECT_EQ(reply.data, "re:" + text);
  }
  IpcReply reply;
  // This code makes the peer reply once more and then end by itself with exit code 0; Wait only
  // watches, it does not kill.
  ASSERT_TRUE(channel->Request({0xDEAD, 0, ""}, &reply, 5000));
  EXPECT_TRUE(peer.process.Wait(5000));
  EXPECT_EQ(peer.process.ExitCode(), 0);
}

TEST(IpcRequest, ThisServerAnswersAPeerClient)
{
  cIpcServer server;
  ASSERT_TRUE(server.Listen("Modelith photon renderer")) << server.LastError();
  EXPECT_EQ(server.SocketPath().filename(), "Modelith_20photon_20renderer");
  ClientPeer client;
  client.Start({"request", "Modelith photon renderer", "110", "scene"});
  // The client is a process that still has to start, hence the long wait compared with the tests
  // that connect from within.
  auto channel = server.Accept(10000);
  ASSERT_TRUE(channel) << server.LastError();
  IpcRequest request;
  ASSERT_EQ(channel->ReceiveRequest(&request, 10000), IpcStatus::Ok) << channel->LastError();
  EXPECT_EQ(request.code, 110u);
  // The sender is not among the arguments above; the peer program puts it into the frame itself.
  EXPECT_EQ(request.sender, 7u);
  EXPECT_EQ(request.data, "scene");
  // A negative result has to keep its sign, and "%s" has to arrive as two plain characters.
  ASSERT_TRUE(channel->SendReply({-3, "done %s"}));
  EXPECT_EQ(client.Finish(), 0) << client.err;
  EXPECT_EQ(client.out, "result=-3 data=done %s");
}

TEST(IpcRequest, WaitingTimesOutAndTheChannelStaysUsable)
{
  cIpcServer server;
  ASSERT_TRUE(server.Listen("timeouts"));
  EXPECT_FALSE(server.Accept(20)); // nobody connects
  // A wait that merely ran out leaves no error text, which tells it apart from a refused
  // connection, where Accept also answers nothing.
  EXPECT_TRUE(server.LastError().empty());
  // Connecting works before Accept is called because the listening socket queues the connection,
  // so one thread can play both ends.
  auto client = IpcConnect("timeouts");
  ASSERT_TRUE(client);
  auto channel = server.Accept(1000);
  ASSERT_TRUE(channel);
  IpcRequest request;
  const int64_t before = IpcNowMs();
  EXPECT_EQ(channel->ReceiveRequest(&request, 50), IpcStatus::TimedOut);
  // Five milliseconds less than the wait asked for, to allow for rounding in the millisecond
  // clock.
  EXPECT_GE(IpcNowMs() - before, 45);
  EXPECT_FALSE(channel->Broken());
  // The request after the timeout goes through the same channel: running out of time must not
  // count as a broken stream.
  ASSERT_TRUE(client->SendRequest({12345, 0, "=x"}));
  ASSERT_EQ(channel->ReceiveRequest(&request, 1000), IpcStatus::Ok);
  EXPECT_EQ(request.data, "=x");
  ASSERT_TRUE(channel->SendReply({0, ""}));
  IpcReply reply;
  EXPECT_EQ(client->ReceiveReply(&reply, 1000), IpcStatus::Ok);
  // A client that ends between frames is a clean end, not an error.
  client.reset();
  EXPECT_EQ(channel->ReceiveRequest(&request, 1000), IpcStatus::Closed);
}

TEST(IpcRequest, OversizedRequestIsRefusedUnread)
{
  cIpcServer server;
  IpcOptions options;
  options.maxFrameBytes = 1024;
  ASSERT_TRUE(server.Listen("small", options));
  ClientPeer client;
  // The data argument is empty and the last one sets the size, 4096 bytes against this server's
  // limit of 1024.
  client.Start({"request", "small", "12345", "", "4096"});
  auto channel = server.Accept(10000);
  ASSERT_TRUE(channel);
  IpcRequest request;
  EXPECT_EQ(channel->ReceiveRequest(&request, 10000), IpcStatus::TooLarge);
  EXPECT_NE(channel->LastError().find("4096 bytes exceeds the limit of 1024"), std::string::npos)
      << channel->LastError();
  EXPECT_TRUE(request.data.empty());
  // The refused data is still in the stream, where the next read would take it for a header, so
  // the channel cannot be used again.
  EXPECT_TRUE(channel->Broken());
  EXPECT_EQ(channel->ReceiveRequest(&request, 0), IpcStatus::Failed); // never reads on into the data
  channel.reset();                                                   // closing ends the waiting client
  EXPECT_EQ(client.Finish(), 1);
  EXPECT_NE(client.err.find("without a reply"), std::string::npos) << client.err;
}

TEST(IpcRequest, SendersAndReceiversHoldTheirOwnLimits)
{
  cIpcServer server;
  ASSERT_TRUE(server.Listen("limits"));
  IpcOptions tiny;
  // The limit is the client's alone; the server listens with the default options.
  tiny.maxFrameBytes = 8;
  auto client = IpcConnect("limits", tiny);
  ASSERT_TRUE(client);
  auto channel = server.Accept(1000);
  ASSERT_TRUE(channel);
  EXPECT_FALSE(client->SendRequest({1, 0, "123456789"})); // nothing leaves
  EXPECT_NE(client->LastError().find("not sent"), std::string::npos);
  // Eight bytes against a limit of 8 pass while the nine above did not: the limit itself is
  // allowed, and it counts the data without the header.
  ASSERT_TRUE(client->SendRequest({1, 0, "12345678"}));
  IpcRequest request;
  ASSERT_EQ(channel->ReceiveRequest(&request, 1000), IpcStatus::Ok);
  // The server may send 100 bytes under its own limit; it is the client that refuses them on
  // arrival, by its limit of 8.
  ASSERT_TRUE(channel->SendReply({0, std::string(100, 'r')}));
  IpcReply reply;
  EXPECT_EQ(client->ReceiveReply(&reply, 1000), IpcStatus::TooLarge);
}

struct BrokenFrameCase {
  // Passed to the peer as its first argument, which selects the kind of broken frame it sends.
  const char *mode;
  IpcStatus status;
  const char *message;
};
class IpcBrokenFrameTest : public ::testing::TestWithParam<BrokenFrameCase> {};

TEST_P(IpcBrokenFrameTest, IsRefusedWithAClearError)
{
  cIpcServer server;
  ASSERT_TRUE(server.Listen("broken"));
  ClientPeer client;
  client.Start({GetParam().mode, "broken"});
  auto channel = server.Accept(10000);
  ASSERT_TRUE(channel);
  IpcRequest request;
  EXPECT_EQ(channel->ReceiveRequest(&request, 10000), GetParam().status);
  EXPECT_NE(channel->LastError().find(GetParam().message), std::string::npos) << channel->LastError();
  // No part of a broken frame reaches the caller, not even the ten bytes that did arrive in the
  // truncated case.
  EXPECT_TRUE(request.data.empty());
  EXPECT_TRUE(channel->Broken());
  // The peer has done its work once the bytes are out, so it ends with 0 although this side
  // refused them.
  EXPECT_EQ(client.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, IpcBrokenFrameTest,
    ::testing::Values(BrokenFrameCase{"truncated", IpcStatus::Truncated, "after 10 of the 100 bytes"},
                      BrokenFrameCase{"badmagic", IpcStatus::BadFrame, "not a frame"}));

// A header announcing the limit, then a few bytes: the frame's data was allocated whole (16 MiB)
// before its first byte arrived, so a peer could make a receiver hold it for nothing. Frames
// longer than one growth step still arrive whole.
TEST(IpcRequest, FrameDataGrowsAsItArrives)
{
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // The channel takes over the descriptor and closes it at its end, so the test does not close the
  // pair itself.
  cIpcChannel reader(fds[0], "pair", {});
  cIpcChannel writer(fds[1], "pair", {});
  const IpcRequest big{7, 9, std::string(300000, 'x') + "end"};
  // Sending runs in its own thread because 300003 bytes may not fit the socket's buffers; a single
  // thread could wait in the write with nobody reading.
  std::thread sending([&] { EXPECT_TRUE(writer.SendRequest(big, 10000)); });
  IpcRequest got;
  EXPECT_EQ(reader.ReceiveRequest(&got, 10000), IpcStatus::Ok);
  sending.join();
  EXPECT_EQ(got.code, 7u);
  EXPECT_EQ(got.sender, 9u);
  // Compared inside EXPECT_TRUE so that a failure does not print 300 KB twice.
  EXPECT_TRUE(got.data == big.data);

  std::string header = "MDRQ";
  // The code 1 in four bytes, lowest first, then a sender of zero in eight.
  header += std::string("\x01\0\0\0", 4) + std::string(8, '\0');
  // The length also goes lowest byte first: 16777216 is 0x01000000 and becomes 00 00 00 01. It
  // equals the limit exactly, so the frame is not refused for its size and the reader goes on to
  // the data.
  for (int i = 0; i < 4; ++i)
    header += static_cast<char>((kIpcMaxFrameBytes >> (8 * i)) & 0xFF);
  ASSERT_TRUE(writer.Write(header + "0123456789", 1000));
  // Ends the stream after ten bytes of data while the descriptor stays open for the writer channel
  // that owns it.
  shutdown(fds[1], SHUT_WR);
  IpcRequest cut;
  EXPECT_EQ(reader.ReceiveRequest(&cut, 10000), IpcStatus::Truncated);
  EXPECT_NE(reader.LastError().find("after 10 of the 16777216 bytes"), std::string::npos) << reader.LastError();
  // One MiB at most, though the header announced sixteen: memory follows the bytes that came, not
  // the length promised.
  EXPECT_LE(cut.data.capacity(), size_t{1} << 20);
}

// A request sent from bytes the caller keeps (header, then the data where it lies) is the same
// frame; one above the sender's limit leaves nothing on the socket and keeps the channel usable.
TEST(IpcRequest, RequestFromTheCallersBytesIsTheSameFrame)
{
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  cIpcChannel server(fds[0], "pair", {});
  cIpcChannel client(fds[1], "pair", {1000000, -1});
  // 400005 bytes with a zero among the last five, so a sender that stopped at a zero byte would be
  // noticed.
  const std::string bytes = std::string(400000, 'v') + std::string("\0tail", 5);
  std::thread answering([&] {
    IpcRequest got;
    // Exactly the two requests of the loop below are expected. Had the refused one put any byte on
    // the socket, the first receive here would fail.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(server.ReceiveRequest(&got, 10000), IpcStatus::Ok);
      EXPECT_EQ(got.code, 107u);
      EXPECT_EQ(got.sender, 1u);
      EXPECT_TRUE(got.data == bytes);
      EXPECT_TRUE(server.SendReply({int32_t(got.data.size()), "ok"}, 10000));
    }
  });
  EXPECT_FALSE(client.SendRequest(107, 1, std::string_view(bytes.data(), 1000001)));
  EXPECT_NE(client.LastError().find("exceeds the limit"), std::string::npos) << client.LastError();
  EXPECT_FALSE(client.Broken());
  for (int i = 0; i < 2; ++i) {
    IpcReply reply;
    ASSERT_TRUE(client.Request(107, 1, bytes, &reply, 10000)) << client.LastError();
    EXPECT_EQ(reply.result, int32_t(bytes.size()));
    EXPECT_EQ(reply.data, "ok");
  }
  answering.join();
}

// A loop that watches many senders reads each without waiting: a request that comes a few
// bytes at a time is Incomplete until its last byte, and two requests sent at once come one at a
// time. A sender that stops half-way and leaves is told apart from one that leaves between requests.
TEST(IpcRequest, RequestsAssembleWithoutWaiting)
{
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  cIpcChannel reader(fds[0], "pair", {});
  cIpcChannel writer(fds[1], "pair", {});
  std::string frame = "MDRQ";
  // The fields after the mark are code, sender and data length, lowest byte first: 0xD431 is
  // 54321, the sender is 5 and the text has 5 bytes. With a header of 20 bytes the frame is 25
  // long.
  frame += std::string("\x31\xd4\0\0", 4) + std::string("\x05\0\0\0\0\0\0\0", 8) + std::string("\x05\0\0\0", 4) + "/=1+1";
  IpcRequest got;
  EXPECT_EQ(reader.ReceiveRequestNow(&got), IpcStatus::Incomplete);
  // RequestStarted() tells an idle sender from one stuck half-way; ReceiveRequestNow answers
  // Incomplete for both.
  EXPECT_FALSE(reader.RequestStarted());
  // Sends bytes 0 to 23 one by one and keeps back the last, so the frame never completes inside
  // the loop.
  for (size_t i = 0; i + 1 < frame.size(); ++i) {
    ASSERT_TRUE(writer.Write(frame.substr(i, 1), 1000));
    ASSERT_EQ(reader.ReceiveRequestNow(&got), IpcStatus::Incomplete) << "after byte " << i;
    EXPECT_TRUE(reader.RequestStarted());
  }
  // One write carries the missing byte, a whole second frame and 7 bytes of a third, 33 in all.
  // The reader has to split them without losing what follows the first request.
  ASSERT_TRUE(writer.Write(frame.substr(frame.size() - 1) + frame + frame.substr(0, 7), 1000));
  for (int i = 0; i < 2; ++i) {
    // Cleared each time, so the second request cannot pass on the values of the first.
    got = {};
    ASSERT_EQ(reader.ReceiveRequestNow(&got), IpcStatus::Ok) << i;
    EXPECT_EQ(got.code, 54321u);
    EXPECT_EQ(got.sender, 5u);
    EXPECT_EQ(got.data, "/=1+1");
  }
  EXPECT_EQ(reader.ReceiveRequestNow(&got), IpcStatus::Incomplete);
  shutdown(fds[1], SHUT_WR);
  // The 7 bytes of the third frame are still pending, so the end counts as Truncated and not as
  // Closed.
  EXPECT_EQ(reader.ReceiveRequestNow(&got), IpcStatus::Truncated);
  EXPECT_TRUE(reader.Broken());

  int other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
  cIpcChannel quiet(other[0], "pair", {});
  // No channel owns this end, so the test closes it by hand.
  close(other[1]);
  EXPECT_EQ(quiet.ReceiveRequestNow(&got), IpcStatus::Closed);

  int garbage[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, garbage), 0);
  cIpcChannel http(garbage[0], "pair", {});
  cIpcChannel sender(garbage[1], "pair", {});
  // Five bytes are fewer than a header, but the first four already differ from "MDRQ".
  ASSERT_TRUE(sender.Write("GET /", 1000));
  EXPECT_EQ(http.ReceiveRequestNow(&got), IpcStatus::BadFrame) << "told at once, not after a whole header";
}

TEST(IpcRequest, QueuedRepliesNeverWaitAndLeaveInOrderOnceThePeerReads)
{
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const int small = 4096;
  // A small send buffer fills after few replies, which keeps the loop below short.
  ASSERT_EQ(setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  cIpcChannel server(fds[0], "pair", {});
  cIpcChannel client(fds[1], "pair", {});
  // A peer that reads nothing: the socket fills and the rest stays queued, without waiting.
  IpcReply reply;
  reply.data = std::string(1000, 'r');
  int queued = 0;
  // Stops at the first reply that could not leave completely. The bound of 2000 ends the loop if
  // the socket keeps taking everything, and the check after it then fails.
  for (; queued < 2000 && server.QueuedReplyBytes() == 0; ++queued) {
    reply.result = queued;
    ASSERT_TRUE(server.QueueReply(reply)) << server.LastError();
  }
  ASSERT_GT(server.QueuedReplyBytes(), 0u) << "the socket never filled";
  // These come while older bytes are still waiting, so they must line up behind them and not go
  // straight to the socket.
  for (int more = 0; more < 3; ++more, ++queued) {
    reply.result = queued;
    ASSERT_TRUE(server.QueueReply(reply));
  }
  // The peer reads: each flush sends what the socket takes, every reply arrives whole and in order.
  std::vector<int> results;
  std::thread reader([&] {
    for (int i = 0; i < queued; ++i) {
      IpcReply got;
      // Leaves at the first failure, so that a broken stream does not cost five seconds for each
      // reply still expected.
      if (client.ReceiveReply(&got, 5000) != IpcStatus::Ok || got.data.size() != 1000u)
        break;
      results.push_back(got.result);
    }
  });
  while (server.QueuedReplyBytes() > 0) {
    // Waits until the socket has room again; flushing without that would only spin while the peer
    // reads.
    pollfd p{fds[0], POLLOUT, 0};
    if (poll(&p, 1, 5000) != 1 || !server.FlushReplies())
      break;
  }
  // results belongs to the reader thread until this join; it may be looked at only afterwards.
  reader.join();
  EXPECT_EQ(server.QueuedReplyBytes(), 0u);
  ASSERT_EQ(results.size(), size_t(queued));
  for (int i = 0; i < queued; ++i)
    EXPECT_EQ(results[size_t(i)], i);
  // A reply beyond the frame limit queues nothing; a peer gone breaks the channel.
  IpcOptions tight;
  tight.maxFrameBytes = 10;
  int other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
  cIpcChannel limited(other[0], "pair", tight);
  // The reply still holds its 1000 bytes, far over the limit of 10. It is refused before anything
  // is queued, so the stream stays whole and the channel usable.
  EXPECT_FALSE(limited.QueueReply(reply));
  EXPECT_EQ(limited.QueuedReplyBytes(), 0u);
  EXPECT_FALSE(limited.Broken());
  close(other[1]);
  IpcReply empty;
  // An empty reply is within the limit, so the refusal can only come from the closed peer.
  EXPECT_FALSE(limited.QueueReply(empty));
  EXPECT_TRUE(limited.Broken());
}

TEST(IpcRequest, MissingServerIsReported)
{
  EXPECT_FALSE(IpcServerPresent("ModelithTracer"));
  std::string error;
  EXPECT_FALSE(IpcConnect("ModelithTracer", {}, &error));
  EXPECT_NE(error.find("no server is running"), std::string::npos) << error;
  std::string out, err;
  EXPECT_EQ(RunPeer({"request", "ModelithTracer", "55555", ""}, &out, &err), 1);
  EXPECT_NE(err.find("no server is running"), std::string::npos) << err;
}

// ---- Raw stream ----

TEST(IpcRawStream, BytesArriveAsWritten)
{
  cIpcServer server;
  ASSERT_TRUE(server.Listen("ModelithTracer"));
  ClientPeer client;
  // The literal is split after the escape because 'C' is a hex digit and would otherwise be read
  // as part of it.
  const std::string text = "100% done %s %d\n\x1B" "Cline";
  client.Start({"raw", "ModelithTracer", text});
  auto channel = server.Accept(10000);
  ASSERT_TRUE(channel);
  std::string all, chunk;
  IpcStatus status;
  // A raw stream has no frames: a read gives whatever has come, up to 511 bytes, so the pieces are
  // joined until the peer closes.
  while ((status = channel->ReadSome(&chunk, 511, 10000)) == IpcStatus::Ok)
    all += chunk;
  EXPECT_EQ(status, IpcStatus::Closed);
  EXPECT_EQ(all, text);
  EXPECT_EQ(client.Finish(), 0);
}

// ---- Users ----

TEST(IpcUsers, PeerOfAnotherUserIsRefused)
{
  cIpcServer server;
  IpcOptions options;
  options.expectedUid = static_cast<int64_t>(geteuid()) + 1; // as if the peer ran as someone else
  ASSERT_TRUE(server.Listen("MODELITH-3D-V50", options));
  ClientPeer client;
  client.Start({"request", "MODELITH-3D-V50", "12345", "=os.exit()"});
  // The connection is made and then dropped by Accept, which answers nothing but, unlike after a
  // timeout, leaves an error text.
  EXPECT_FALSE(server.Accept(10000));
  EXPECT_NE(server.LastError().find("refused a connection from user " + std::to_string(geteuid())),
            std::string::npos)
      << server.LastError();
  EXPECT_EQ(client.Finish(), 1); // the client sees the connection end without a reply
}

TEST(IpcUsers, ServerOfAnotherUserIsRefused)
{
  cIpcServer server;
  ASSERT_TRUE(server.Listen("other"));
  IpcOptions options;
  // The same check from the client's side: the server runs as this user, while the client expects
  // the next user id.
  options.expectedUid = static_cast<int64_t>(geteuid()) + 1;
  std::string error;
  EXPECT_FALSE(IpcConnect("other", options, &error));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

// ---- Socket files ----

TEST(IpcSocketFile, StaleSocketOfADeadServerIsReplaced)
{
  ServingPeer peer;
  ASSERT_TRUE(peer.Start("Modelith photon renderer"));
  const auto path = *IpcSocketPath("Modelith photon renderer");
  // A server waiting to take the name over asks quietly whether its holder has gone.
  EXPECT_FALSE(IpcServerNameFree("Modelith photon renderer"));
  peer.process.Terminate(0); // dies without removing its socket file
  // The file outlives its server, so its existence proves nothing; the checks below have to find
  // out whether anyone still answers.
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(IpcServerPresent("Modelith photon renderer"));
  EXPECT_TRUE(IpcServerNameFree("Modelith photon renderer"));

  cIpcServer server;
  ASSERT_TRUE(server.Listen("Modelith photon renderer")) << server.LastError();
  EXPECT_FALSE(IpcServerNameFree("Modelith photon renderer"));
  auto client = IpcConnect("Modelith photon renderer");
  ASSERT_TRUE(client);
  EXPECT_TRUE(server.Accept(1000));
  server.Close();
  // A server that closes in order takes its socket file with it, unlike the killed peer above.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IpcSocketFile, LiveServerKeepsItsName)
{
  ServingPeer peer;
  ASSERT_TRUE(peer.Start("MODELITH-3D-V50"));
  {
    cIpcServer second;
    EXPECT_FALSE(second.Listen("MODELITH-3D-V50"));
    EXPECT_NE(second.LastError().find("already running"), std::string::npos) << second.LastError();
  } // the refused server must not remove the live one's socket
  std::string out, err;
  // A full request to the first server, answered with 55555 + 1, shows that it can still be
  // reached by its name.
  EXPECT_EQ(RunPeer({"request", "MODELITH-3D-V50", "55555", "?"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "result=55556 data=re:?");
}

TEST(IpcSocketFile, OtherFileAtTheSocketPathIsLeftAlone)
{
  const auto path = *IpcSocketPath("notasocket");
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before Listen looks at the path.
  std::ofstream(path) << "keep me";
  cIpcServer server;
  EXPECT_FALSE(server.Listen("notasocket"));
  std::ifstream in(path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
}

// The studio-to-renderer link's cost for a big scene: one record 107 of 1M triangles (48 MB) sent
// as the studio's sink sends it (a framed request of the record's bytes on a channel with the
// link's frame limit, answered by a receiver that takes the whole frame before replying) against
// the same bytes written through a plain connected Unix socket and read whole by a reader that
// then answers one byte. Both receivers run on a thread of their own in this process.
// The counter "ratio" is the framed rate over the plain rate (goal at least 0.5).
#include "IpcChannel.h"
#include "IpcServer.h"
#include "PhotonRecords.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int kTriangles = 1000000;

// The triangles of a 1000 x 500 grid of quads (two triangles each), normals packed as the studio packs them.
const std::string &SceneRecord()
{
  static const std::string record = [] {
    std::string r(size_t(kTriangles) * 3 * photon::kVertexBytes, '\0');
    const uint32_t normal = photon::PackNormal(0, 0, 1);
    size_t at = 0;
    auto vertex = [&](float x, float y) {
      photon::PutF32(r, at, x);
      photon::PutF32(r, at + 4, y);
      photon::PutF32(r, at + 8, 0.f);
      photon::PutU32(r, at + 12, normal);
      at += photon::kVertexBytes;
    };
    for (int q = 0; q < kTriangles / 2; ++q) {
      const float x = float(q % 1000), y = float(q / 1000);
      vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1);
      vertex(x, y), vertex(x + 1, y + 1), vertex(x, y + 1);
    }
    return r;
  }();
  return record;
}

mdlt::IpcOptions LinkOptions()
{
  mdlt::IpcOptions options;
  options.maxFrameBytes = photon::kMaxRecordBytes;
  return options;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One framed send as the studio's sink makes it: the record's bytes where they lie, answered.
double FramedSend(mdlt::cIpcChannel &channel, std::string_view data)
{
  const auto t0 = std::chrono::steady_clock::now();
  mdlt::IpcReply reply;
  if (!channel.Request(photon::kTriangles, 1, data, &reply, 600000) || reply.result != 0)
    return -1;
  return Seconds(t0);
}

bool WriteAll(int fd, const char *p, size_t n)
{
  while (n) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    p += w, n -= size_t(w);
  }
  return true;
}

bool ReadAll(int fd, char *p, size_t n)
{
  while (n) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    p += r, n -= size_t(r);
  }
  return true;
}

void BM_FramedRecordAgainstPlainSocket(benchmark::State &state)
{
  const std::string &record = SceneRecord();

  // The framed receiver: a named server with the link's frame limit, one reply per request.
  const std::string name = "Modelith photon link bench " + std::to_string(::getpid());
  mdlt::cIpcServer server;
  if (!server.Listen(name, LinkOptions())) {
    state.SkipWithError(("listen: " + server.LastError()).c_str());
    return;
  }
  size_t framedReceived = 0;
  std::thread framedReceiver([&] {
    auto channel = server.Accept(10000);
    if (!channel)
      return;
    mdlt::IpcRequest request;
    while (channel->ReceiveRequest(&request) == mdlt::IpcStatus::Ok) {
      framedReceived += request.data.size();
      mdlt::IpcReply reply;
      reply.result = request.data.size() == record.size() ? 0 : 1;
      if (!channel->SendReply(reply))
        return;
    }
  });
  auto client = mdlt::IpcConnect(name, LinkOptions());

  // The plain socket: the same bytes read whole into one buffer, then one byte back.
  int fds[2];
  if (!client || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    client.reset();
    framedReceiver.join();
    state.SkipWithError("no connection");
    return;
  }
  std::thread plainReceiver([&] {
    std::string buffer(record.size(), '\0');
    char ack = 0;
    while (ReadAll(fds[1], buffer.data(), buffer.size()) && WriteAll(fds[1], &ack, 1)) {
    }
  });

  double framed = 0, plain = 0;
  bool failed = false;
  for (auto _ : state) {
    const double f = FramedSend(*client, record);
    const auto t0 = std::chrono::steady_clock::now();
    char ack = 1;
    const bool plainOk = WriteAll(fds[0], record.data(), record.size()) && ReadAll(fds[0], &ack, 1);
    const double p = Seconds(t0);
    if (f < 0 || !plainOk || ack != 0) {
      failed = true;
      break;
    }
    framed += f, plain += p;
    state.SetIterationTime(f);
  }
  client.reset();
  ::close(fds[0]);
  framedReceiver.join();
  plainReceiver.join();
  ::close(fds[1]);
  if (failed) {
    state.SkipWithError("a send failed");
    return;
  }
  const double n = double(state.iterations()), mb = double(record.size()) / 1e6;
  state.counters["record_MB"] = mb;
  state.counters["framed_MB_per_s"] = mb * n / framed;
  state.counters["plain_MB_per_s"] = mb * n / plain;
  state.counters["ratio"] = plain / framed;
  state.counters["received_MB"] = double(framedReceived) / 1e6;
}

} // namespace

BENCHMARK(BM_FramedRecordAgainstPlainSocket)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

BENCHMARK_MAIN();

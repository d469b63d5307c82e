// IPC frames from bytes: the bytes are written into one end of a socket pair and the frame
// reader of the other end reads requests (or replies) until the stream ends or breaks. Every
// frame taken respects the size limit; a broken stream stays broken. Inputs whose first byte is
// odd are also cut into requests sent by the writer, which must come back exactly; inputs with
// bit 2 set read requests both with the waiting reader and with the event loops' reader.
#include "FuzzSupport.h"
#include "IpcChannel.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kLimit = 4096;

struct cPair {
  std::unique_ptr<mdlt::cIpcChannel> reader, writer;
  bool Make()
  {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      return false;
    mdlt::IpcOptions options;
    options.maxFrameBytes = kLimit;
    reader = std::make_unique<mdlt::cIpcChannel>(fds[0], "fuzz", options);
    writer = std::make_unique<mdlt::cIpcChannel>(fds[1], "fuzz", options);
    return true;
  }
};

void ReadRaw(std::string_view bytes, bool replies)
{
  cPair pair;
  if (!pair.Make())
    return;
  if (!pair.writer->Write(bytes, 0))
    return;
  shutdown(pair.writer->Fd(), SHUT_WR);
  for (int frames = 0; frames < 100000; ++frames) {
    mdlt::IpcStatus status;
    size_t size;
    if (replies) {
      mdlt::IpcReply reply;
      status = pair.reader->ReceiveReply(&reply, 0);
      size = reply.data.size();
    } else {
      mdlt::IpcRequest request;
      status = pair.reader->ReceiveRequest(&request, 0);
      size = request.data.size();
    }
    if (status != mdlt::IpcStatus::Ok) {
      if (status != mdlt::IpcStatus::TimedOut && !pair.reader->Broken())
        std::abort(); // after an end or a frame error the stream is out of step
      return;
    }
    if (size > kLimit)
      std::abort();
  }
}

// The same bytes read by the waiting reader and by the reader of event loops (ReceiveRequestNow)
// give the same requests; with every byte there, the latter never asks for more.
void ReadRawBothWays(std::string_view bytes)
{
  cPair waiting, looping;
  if (!waiting.Make() || !looping.Make())
    return;
  if (!waiting.writer->Write(bytes, 0) || !looping.writer->Write(bytes, 0))
    return;
  shutdown(waiting.writer->Fd(), SHUT_WR);
  shutdown(looping.writer->Fd(), SHUT_WR);
  for (int frames = 0; frames < 100000; ++frames) {
    mdlt::IpcRequest a, b;
    const mdlt::IpcStatus first = waiting.reader->ReceiveRequest(&a, 0);
    const mdlt::IpcStatus second = looping.reader->ReceiveRequestNow(&b);
    if (second == mdlt::IpcStatus::Incomplete || (first == mdlt::IpcStatus::Ok) != (second == mdlt::IpcStatus::Ok))
      std::abort();
    if (first != mdlt::IpcStatus::Ok) {
      if (!looping.reader->Broken() || looping.reader->RequestStarted())
        std::abort(); // the stream ended or broke: nothing is kept half-read
      return;
    }
    if (a.code != b.code || a.sender != b.sender || a.data != b.data || b.data.size() > kLimit)
      std::abort();
  }
}

void RoundTrip(FuzzedDataProvider &in)
{
  cPair pair;
  if (!pair.Make())
    return;
  std::vector<mdlt::IpcRequest> sent;
  size_t total = 0;
  while (in.remaining_bytes() > 0 && sent.size() < 64) {
    mdlt::IpcRequest r;
    r.code = in.ConsumeIntegral<uint32_t>();
    r.sender = in.ConsumeIntegral<uint64_t>();
    r.data = in.ConsumeRandomLengthString(kLimit + 16);
    const bool fits = r.data.size() <= kLimit;
    if (pair.writer->SendRequest(r, 0) != fits)
      std::abort(); // an oversized request is refused before anything leaves
    total += r.data.size() + mdlt::kIpcRequestHeaderBytes;
    if (fits)
      sent.push_back(std::move(r));
  }
  (void)total;
  shutdown(pair.writer->Fd(), SHUT_WR);
  for (const mdlt::IpcRequest &expected : sent) {
    mdlt::IpcRequest got;
    if (pair.reader->ReceiveRequest(&got, 0) != mdlt::IpcStatus::Ok || got.code != expected.code ||
        got.sender != expected.sender || got.data != expected.data)
      std::abort();
  }
  mdlt::IpcRequest none;
  if (pair.reader->ReceiveRequest(&none, 0) != mdlt::IpcStatus::Closed)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  mdlt::testing::SilenceDiagnostics();
  if (size < 1 || size > 65536)
    return 0;
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
  if (mode & 1) {
    FuzzedDataProvider in(data + 1, size - 1);
    RoundTrip(in);
  } else if (mode & 4) {
    ReadRawBothWays(rest);
  } else {
    ReadRaw(rest, (mode & 2) != 0);
  }
  return 0;
}

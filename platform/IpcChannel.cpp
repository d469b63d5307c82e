// Connected sockets between the user's programs: framing, time-outs, peer checks.
#include "IpcChannel.h"

#include "Diagnostics.h"
#include "IpcRuntime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace mdlt {

namespace {

// Moves framed requests and replies over a connected Unix stream socket, and connects to a server
// by name. A client goes from IpcConnect to Request, which sends through WriteAll and reads the
// answer through ReceiveFrame under one deadline. A server either waits in ReceiveRequest and
// SendReply, or works without waiting through ReceiveRequestNow, QueueReply and FlushReplies,
// which keep unfinished bytes in assembling and outgoing between calls. Once the stream may no
// longer stand at a frame boundary, broken is set and later sends and receives are refused.
void PutU32(char *at, uint32_t v)
{
  // Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(char *at, uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t GetU32(const char *at)
{
  uint32_t v = 0;
  // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // higher bytes.
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return v;
}
uint64_t GetU64(const char *at)
{
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return v;
}

// Turns a relative time-out into a fixed moment, so that several waits in a row share it instead
// of each starting anew. At time 1000 a time-out of 250 gives 1250; a negative one gives -1, no
// limit.
int64_t DeadlineFrom(int timeoutMs) { return timeoutMs < 0 ? -1 : IpcNowMs() + timeoutMs; }

// Milliseconds left before `deadlineMs` for poll(): -1 = forever, 0 = expired.
int PollTimeout(int64_t deadlineMs)
{
  if (deadlineMs < 0)
    return -1;
  const int64_t left = deadlineMs - IpcNowMs();
  // An expired deadline still lets poll look once without waiting, so data already there is taken
  // even with a time-out of 0.
  return left <= 0 ? 0 : static_cast<int>(left > 0x7fffffff ? 0x7fffffff : left);
}

// Waits until `fd` is ready for `events`; 1 = ready, 0 = timed out, -1 = error.
int WaitFor(int fd, short events, int64_t deadlineMs)
{
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is worked out again on each round, so signals that interrupt poll do not
    // lengthen the wait.
    const int n = poll(&p, 1, PollTimeout(deadlineMs));
    // A hang-up or socket error also counts as ready; the read or write that follows then finds
    // out which it was.
    if (n > 0)
      return 1;
    if (n == 0)
      return 0;
    if (errno != EINTR)
      return -1;
  }
}

} // namespace

int64_t IpcNowMs()
{
  timespec ts{};
  // The monotonic clock does not jump when the system time is set, so deadlines stay right. 12 s
  // and 345678901 ns give 12345.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int IpcKeepAboveStdio(int fd)
{
  if (fd < 0 || fd > 2)
    return fd;
  // With a standard stream closed, a new socket could get number 0, 1 or 2, and ordinary program
  // output would then land in it. The duplicate gets 3 or higher; the original is closed even when
  // duplicating fails, and -1 is answered then.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

const char *IpcStatusName(IpcStatus status)
{
  switch (status) {
  case IpcStatus::Ok: return "ok";
  case IpcStatus::Closed: return "closed";
  case IpcStatus::TimedOut: return "timed out";
  case IpcStatus::TooLarge: return "too large";
  case IpcStatus::Truncated: return "truncated";
  case IpcStatus::BadFrame: return "bad frame";
  case IpcStatus::Failed: return "failed";
  case IpcStatus::Incomplete: return "incomplete";
  }
  return "?";
}

// Takes over the descriptor, which the destructor closes. The kernel supplies the peer's process
// and user, not the peer itself, which is what lets IpcConnect check who is serving.
cIpcChannel::cIpcChannel(int fd_, std::string serverName_, IpcOptions options_)
    : fd(fd_), serverName(std::move(serverName_)), options(options_)
{
  ucred cred{};
  socklen_t len = sizeof cred;
  if (fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
    peerPid = cred.pid;
    peerUid = cred.uid;
  }
}

cIpcChannel::~cIpcChannel()
{
  if (fd >= 0)
    close(fd);
}

// Hands the status back so that a caller can record the reason and return in one statement.
IpcStatus cIpcChannel::Fail(IpcStatus status, std::string text)
{
  lastError = "IPC " + serverName + ": " + std::move(text);
  // After these the stream is out of step; Closed and TimedOut leave it to the caller.
  if (status == IpcStatus::TooLarge || status == IpcStatus::Truncated || status == IpcStatus::BadFrame ||
      status == IpcStatus::Failed)
    broken = true;
  return status;
}

// Reads exactly `size` bytes unless the peer ends, time runs out or an error occurs. `got` is
// right in those cases too, which lets callers tell a clean end between frames from one inside a
// frame.
cIpcChannel::IoResult cIpcChannel::ReadExact(char *to, size_t size, int64_t deadlineMs, size_t *got)
{
  *got = 0;
  while (*got < size) {
    const int ready = WaitFor(fd, POLLIN, deadlineMs);
    if (ready == 0)
      return IoResult::TimedOut;
    if (ready < 0)
      return IoResult::Error;
    // Readiness reported by poll can be gone by now. Not blocking here sends the loop back to
    // WaitFor, where the deadline still holds.
    const ssize_t n = recv(fd, to + *got, size - *got, MSG_DONTWAIT);
    if (n > 0)
      *got += static_cast<size_t>(n);
    else if (n == 0 || errno == ECONNRESET) // a peer that closed with our data unread resets
      return IoResult::Eof;
    else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      return IoResult::Error;
  }
  return IoResult::Done;
}

bool cIpcChannel::WriteAll(std::string_view bytes, int64_t deadlineMs) { return WriteAll(bytes, {}, deadlineMs); }

bool cIpcChannel::WriteAll(std::string_view head, std::string_view tail, int64_t deadlineMs)
{
  // Both parts go in one send as far as the kernel takes them, as one buffer would.
  const size_t total = head.size() + tail.size();
  // Counts across head and tail as if they were one buffer; with nothing to send, the loop is
  // skipped and the write succeeds.
  size_t sent = 0;
  while (sent < total) {
    const int ready = WaitFor(fd, POLLOUT, deadlineMs);
    if (ready == 0) {
      Fail(IpcStatus::TimedOut, "the peer does not take the data (timed out)");
      if (sent)
        broken = true; // part of the data has left
      return false;
    }
    if (ready < 0) {
      Fail(IpcStatus::Failed, std::string("cannot write: ") + std::strerror(errno));
      return false;
    }
    iovec parts[2];
    int count = 0;
    if (sent < head.size())
      parts[count++] = {const_cast<char *>(head.data() + sent), head.size() - sent};
    // With a head of 20 bytes, a tail of 100 and 50 sent, the head is left out, 30 bytes of the
    // tail are gone and 70 remain to be offered.
    const size_t tailSent = sent > head.size() ? sent - head.size() : 0;
    if (tailSent < tail.size())
      parts[count++] = {const_cast<char *>(tail.data() + tailSent), tail.size() - tailSent};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL: a peer that went away must give an error, not kill the program with SIGPIPE.
    const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
      sent += static_cast<size_t>(n);
    else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      Fail(IpcStatus::Failed, std::string("cannot write: ") + std::strerror(errno));
      return false;
    }
  }
  return true;
}

IpcStatus cIpcChannel::ReceiveFrame(size_t headerBytes, uint32_t magic, char *header, std::string *data,
                                    int timeoutMs)
{
  if (broken || fd < 0)
    return Fail(IpcStatus::Failed, "the connection is broken");
  // One deadline covers header and data together, so a peer trickling bytes cannot stretch the
  // wait.
  const int64_t deadline = DeadlineFrom(timeoutMs);
  size_t got = 0;
  switch (ReadExact(header, headerBytes, deadline, &got)) {
  case IoResult::Done: break;
  case IoResult::Eof:
    if (got == 0) {
      broken = true; // nothing more will come
      return Fail(IpcStatus::Closed, "the peer closed the connection");
    }
    return Fail(IpcStatus::Truncated, "the peer closed the connection inside a frame header (" +
                                          std::to_string(got) + " of " + std::to_string(headerBytes) + " bytes)");
  case IoResult::TimedOut:
    // With no byte read the stream still stands at a frame boundary, so the channel stays usable
    // and the caller may wait again.
    if (got == 0)
      return Fail(IpcStatus::TimedOut, "no frame arrived in time");
    broken = true;
    return Fail(IpcStatus::TimedOut, "a frame header stopped half-way (timed out)");
  case IoResult::Error: return Fail(IpcStatus::Failed, std::string("cannot read: ") + std::strerror(errno));
  }
  if (GetU32(header) != magic)
    return Fail(IpcStatus::BadFrame, "the bytes received are not a frame of this protocol");
  // The length is the last field of both header kinds, at 16 in a request and at 8 in a reply,
  // which lets one reader serve both.
  const uint32_t size = GetU32(header + headerBytes - 4);
  // Checked before any memory is taken for the data. The refused data stays unread in the socket,
  // which is why Fail then marks the connection broken.
  if (size > options.maxFrameBytes)
    return Fail(IpcStatus::TooLarge, "a frame of " + std::to_string(size) + " bytes exceeds the limit of " +
                                         std::to_string(options.maxFrameBytes) + " bytes; refused");
  // The data grows as it arrives (steps of 64 KiB, then doubling): a header announcing the
  // limit followed by nothing holds no more memory than the bytes actually sent.
  data->clear();
  IoResult result = IoResult::Done;
  got = 0;
  while (result == IoResult::Done && data->size() < size) {
    const size_t at = data->size();
    // A frame of 300000 bytes is read in steps of 65536, 65536, 131072 and 37856.
    const size_t step = std::min<size_t>(size - at, std::max<size_t>(size_t{64} << 10, at));
    data->resize(at + step);
    size_t n = 0;
    result = ReadExact(data->data() + at, step, deadline, &n);
    // n starts over with each step, so the total for the error texts is the offset plus what this
    // step brought.
    got = at + n;
  }
  switch (result) {
  case IoResult::Done: return IpcStatus::Ok;
  case IoResult::Eof:
    // A partial frame is not handed out: each failure from here on empties the data. A failure in
    // the header leaves it as the caller passed it.
    data->clear();
    return Fail(IpcStatus::Truncated, "the peer closed the connection after " + std::to_string(got) + " of the " +
                                          std::to_string(size) + " bytes of a frame");
  case IoResult::TimedOut:
    data->clear();
    broken = true;
    return Fail(IpcStatus::TimedOut, "a frame stopped after " + std::to_string(got) + " of its " +
                                         std::to_string(size) + " bytes (timed out)");
  case IoResult::Error: data->clear(); return Fail(IpcStatus::Failed, std::string("cannot read: ") + std::strerror(errno));
  }
  return IpcStatus::Failed;
}

bool cIpcChannel::SendRequest(const IpcRequest &request, int timeoutMs)
{
  return SendRequest(request.code, request.sender, request.data, timeoutMs);
}

bool cIpcChannel::SendRequest(uint32_t code, uint64_t sender, std::string_view data, int timeoutMs)
{
  if (broken || fd < 0) {
    Fail(IpcStatus::Failed, "the connection is broken");
    return false;
  }
  if (data.size() > options.maxFrameBytes) {
    // Set directly rather than through Fail, which would mark the connection broken: nothing has
    // left, so the stream is still in step and smaller requests can follow.
    lastError = "IPC " + serverName + ": a request of " + std::to_string(data.size()) +
                " bytes exceeds the limit of " + std::to_string(options.maxFrameBytes) + " bytes; not sent";
    return false;
  }
  // Layout: magic at 0, code at 4, sender at 8, data length at 16, then the data. ReceiveRequest
  // and ReceiveRequestNow read the same offsets, so all three must change together.
  std::string frame(kIpcRequestHeaderBytes, '\0');
  PutU32(frame.data(), kIpcRequestMagic);
  PutU32(frame.data() + 4, code);
  PutU64(frame.data() + 8, sender);
  PutU32(frame.data() + 16, static_cast<uint32_t>(data.size()));
  // The header and the data where it lies: a scene record of tens of megabytes is not copied
  // into a frame of its own first.
  const int64_t deadline = DeadlineFrom(timeoutMs);
  if (!WriteAll(frame, data, deadline)) {
    broken = true; // part of a frame may have left
    return false;
  }
  return true;
}

IpcStatus cIpcChannel::ReceiveReply(IpcReply *reply, int timeoutMs)
{
  char header[kIpcReplyHeaderBytes];
  const IpcStatus status = ReceiveFrame(sizeof header, kIpcReplyMagic, header, &reply->data, timeoutMs);
  if (status == IpcStatus::Ok)
    reply->result = static_cast<int32_t>(GetU32(header + 4));
  return status;
}

bool cIpcChannel::Request(const IpcRequest &request, IpcReply *reply, int timeoutMs)
{
  return Request(request.code, request.sender, request.data, reply, timeoutMs);
}

bool cIpcChannel::Request(uint32_t code, uint64_t sender, std::string_view data, IpcReply *reply, int timeoutMs)
{
  // Taken before sending, so that request and reply share the time-out: of 1000 ms, 300 spent on
  // sending leave 700 for the reply.
  const int64_t deadline = DeadlineFrom(timeoutMs);
  if (!SendRequest(code, sender, data, timeoutMs))
    return false;
  // Takes the reply when the caller passes null; it must still be read, or it would be taken for
  // the answer to the next request.
  IpcReply ignored;
  const int left = deadline < 0 ? -1 : PollTimeout(deadline);
  const IpcStatus status = ReceiveReply(reply ? reply : &ignored, left);
  if (status == IpcStatus::Closed)
    lastError = "IPC " + serverName + ": the server closed the connection without a reply";
  if (status == IpcStatus::TimedOut)
    broken = true; // a late reply would be taken for the next request's
  return status == IpcStatus::Ok;
}

IpcStatus cIpcChannel::ReceiveRequest(IpcRequest *request, int timeoutMs)
{
  char header[kIpcRequestHeaderBytes];
  const IpcStatus status = ReceiveFrame(sizeof header, kIpcRequestMagic, header, &request->data, timeoutMs);
  if (status == IpcStatus::Ok) {
    // Code and sender are set only for a whole request; after a failure they keep what the caller
    // had in them.
    request->code = GetU32(header + 4);
    request->sender = GetU64(header + 8);
  } else if (status == IpcStatus::TooLarge || status == IpcStatus::Truncated || status == IpcStatus::BadFrame) {
    PlatformDiagnostic(lastError); // a peer sent something wrong: worth a trace line
  }
  return status;
}

// Never waits: it takes what has arrived, keeps a partial request in assembling and answers
// Incomplete until a later call finds the rest. While such a part is held, ReceiveRequest must not
// be used, because it reads the socket directly and would start in the middle of that frame.
IpcStatus cIpcChannel::ReceiveRequestNow(IpcRequest *request)
{
  if (broken || fd < 0)
    return Fail(IpcStatus::Failed, "the connection is broken");
  // Reads only up to the end of this request, so a following one stays in the socket.
  for (;;) {
    size_t wanted = kIpcRequestHeaderBytes;
    // The magic is checked as soon as its four bytes are in, so a foreign stream is refused
    // without waiting for a whole header.
    if (assembling.size() >= 4 && GetU32(assembling.data()) != kIpcRequestMagic) {
      assembling.clear();
      const IpcStatus status = Fail(IpcStatus::BadFrame, "the bytes received are not a frame of this protocol");
      PlatformDiagnostic(lastError);
      return status;
    }
    if (assembling.size() >= kIpcRequestHeaderBytes) {
      const uint32_t size = GetU32(assembling.data() + 16);
      if (size > options.maxFrameBytes) {
        assembling.clear();
        const IpcStatus status = Fail(IpcStatus::TooLarge, "a frame of " + std::to_string(size) +
                                                               " bytes exceeds the limit of " +
                                                               std::to_string(options.maxFrameBytes) + " bytes; refused");
        PlatformDiagnostic(lastError);
        return status;
      }
      // The target moves from the header alone to header plus data once the length is known.
      wanted = kIpcRequestHeaderBytes + size;
      // Equality is enough because a read never goes past wanted. A request without data must
      // finish here: going on would ask recv for zero bytes, and its answer of 0 would look like a
      // closed peer.
      if (assembling.size() == wanted) {
        request->code = GetU32(assembling.data() + 4);
        request->sender = GetU64(assembling.data() + 8);
        request->data.assign(assembling, kIpcRequestHeaderBytes);
        assembling.clear();
        return IpcStatus::Ok;
      }
    }
    // The buffer grows with what arrives (at most 64 KiB per read): a header announcing the
    // limit followed by nothing holds no more memory than the bytes actually sent.
    const size_t at = assembling.size();
    const size_t step = std::min<size_t>(wanted - at, size_t{64} << 10);
    assembling.resize(at + step);
    const ssize_t n = recv(fd, assembling.data() + at, step, MSG_DONTWAIT);
    // Kept aside because resizing the string may change errno, which the tests below still need.
    const int error = errno;
    // Drops the part of the step that recv did not fill, so the buffer's size is again the count
    // of bytes received.
    assembling.resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
    errno = error;
    if (n > 0)
      continue;
    if (n < 0 && errno == EINTR)
      continue;
    // Nothing more for now; the bytes gathered so far stay in assembling for the next call.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return IpcStatus::Incomplete;
    if (n == 0 || errno == ECONNRESET) {
      const size_t got = assembling.size();
      assembling.clear();
      broken = true;
      // An end between requests is the normal way for a peer to leave and gets no trace line; an
      // end inside one does.
      if (got == 0)
        return Fail(IpcStatus::Closed, "the peer closed the connection");
      const IpcStatus status = Fail(IpcStatus::Truncated, "the peer closed the connection inside a request (" +
                                                              std::to_string(got) + " bytes received)");
      PlatformDiagnostic(lastError);
      return status;
    }
    assembling.clear();
    return Fail(IpcStatus::Failed, std::string("cannot read: ") + std::strerror(errno));
  }
}

// Appends to `frame` instead of replacing it, so that QueueReply can line up several replies in
// order. Both refusals come before the first change, so a refused reply leaves what is already
// queued intact. Layout: magic at 0, result at 4, data length at 8, then the data.
bool cIpcChannel::ReplyFrame(const IpcReply &reply, std::string *frame)
{
  if (broken || fd < 0) {
    Fail(IpcStatus::Failed, "the connection is broken");
    return false;
  }
  if (reply.data.size() > options.maxFrameBytes) {
    lastError = "IPC " + serverName + ": a reply of " + std::to_string(reply.data.size()) +
                " bytes exceeds the limit of " + std::to_string(options.maxFrameBytes) + " bytes; not sent";
    return false;
  }
  const size_t at = frame->size();
  frame->resize(at + kIpcReplyHeaderBytes);
  PutU32(frame->data() + at, kIpcReplyMagic);
  PutU32(frame->data() + at + 4, static_cast<uint32_t>(reply.result));
  PutU32(frame->data() + at + 8, static_cast<uint32_t>(reply.data.size()));
  *frame += reply.data;
  return true;
}

// Writes straight to the socket, past outgoing. Replies still queued there must be flushed first,
// or this frame would land ahead of them or inside a half-sent one.
bool cIpcChannel::SendReply(const IpcReply &reply, int timeoutMs)
{
  std::string frame;
  if (!ReplyFrame(reply, &frame))
    return false;
  if (!WriteAll(frame, DeadlineFrom(timeoutMs))) {
    broken = true;
    return false;
  }
  return true;
}

// True means accepted, not delivered: a rest may wait in outgoing until FlushReplies is called
// again. A reply over the limit gives false without breaking the connection.
bool cIpcChannel::QueueReply(const IpcReply &reply)
{
  return ReplyFrame(reply, &outgoing) && FlushReplies();
}

bool cIpcChannel::FlushReplies()
{
  if (broken || fd < 0) {
    Fail(IpcStatus::Failed, "the connection is broken");
    return false;
  }
  while (!outgoing.empty()) {
    // MSG_NOSIGNAL: a peer that went away gives an error, not SIGPIPE.
    const ssize_t n = send(fd, outgoing.data(), outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // Only what the kernel took is dropped, so the next send goes on at the exact byte: 30 taken
      // of 100 leaves 70.
      outgoing.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true; // the rest when the socket is writable
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      broken = true;
      Fail(IpcStatus::Failed, std::string("cannot write: ") + std::strerror(errno));
      return false;
    }
  }
  return true;
}

// Sends plain bytes without a frame header. Unlike SendRequest, a time-out before the first byte
// has left does not break the channel, so the same bytes can be tried again.
bool cIpcChannel::Write(std::string_view bytes, int timeoutMs)
{
  if (broken || fd < 0) {
    Fail(IpcStatus::Failed, "the connection is broken");
    return false;
  }
  return WriteAll(bytes, DeadlineFrom(timeoutMs));
}

// Answers with the first bytes that arrive, up to maxBytes, without waiting for the chunk to fill.
// It knows no frames, so a caller must put messages together itself.
IpcStatus cIpcChannel::ReadSome(std::string *chunk, size_t maxBytes, int timeoutMs)
{
  chunk->clear();
  if (broken || fd < 0)
    return Fail(IpcStatus::Failed, "the connection is broken");
  // A read of zero bytes would return 0 and be taken for a closed connection.
  if (maxBytes == 0)
    maxBytes = 1;
  const int64_t deadline = DeadlineFrom(timeoutMs);
  for (;;) {
    const int ready = WaitFor(fd, POLLIN, deadline);
    if (ready == 0)
      return Fail(IpcStatus::TimedOut, "no data arrived in time");
    if (ready < 0)
      return Fail(IpcStatus::Failed, std::string("cannot read: ") + std::strerror(errno));
    // Room for the largest read is made first and cut to the real count afterwards; without the
    // cut the chunk would end in null bytes.
    chunk->resize(maxBytes);
    const ssize_t n = recv(fd, chunk->data(), maxBytes, MSG_DONTWAIT);
    if (n > 0) {
      chunk->resize(static_cast<size_t>(n));
      return IpcStatus::Ok;
    }
    chunk->clear();
    if (n == 0 || errno == ECONNRESET) {
      broken = true;
      return Fail(IpcStatus::Closed, "the peer closed the connection");
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      return Fail(IpcStatus::Failed, std::string("cannot read: ") + std::strerror(errno));
  }
}

// ---- Connecting ----

namespace {

// Connects a fresh socket to `path`; the socket on success, -1 with errno set otherwise.
int ConnectTo(const std::filesystem::path &path)
{
  // Close-on-exec is set as the socket is made, so a program started meanwhile by another thread
  // cannot inherit it.
  const int fd = IpcKeepAboveStdio(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd < 0)
    return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1); // length checked by IpcSocketPath
  int rc;
  do
    rc = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // close may overwrite errno, which IpcConnect reads to tell an absent server from other
    // failures.
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

} // namespace

std::unique_ptr<cIpcChannel> IpcConnect(std::string_view serverName, const IpcOptions &options, std::string *error)
{
  // Each refusal goes through this: it fills the caller's error, if wanted, and its null becomes
  // the empty pointer returned.
  auto fail = [&](std::string text) {
    if (error)
      *error = "IPC " + std::string(serverName) + ": " + std::move(text);
    return nullptr;
  };
  std::string why;
  auto path = IpcSocketPath(serverName, &why);
  if (!path)
    return fail(why);
  const int fd = ConnectTo(*path);
  if (fd < 0) {
    // ENOENT means there is no socket file; ECONNREFUSED means the file is there but nobody
    // listens on it, as after a server that ended without removing it.
    if (errno == ENOENT || errno == ECONNREFUSED)
      return fail("no server is running");
    return fail(std::string("cannot connect: ") + std::strerror(errno));
  }
  // The channel owns the socket from here on, so the refusal below closes it on return.
  auto channel = std::make_unique<cIpcChannel>(fd, std::string(serverName), options);
  // A negative expectedUid asks for a server run by this process's own effective user. The check
  // comes before the channel is handed out, so no request reaches a server of another user.
  const int64_t expected = options.expectedUid >= 0 ? options.expectedUid : static_cast<int64_t>(geteuid());
  if (channel->PeerUid() != expected)
    return fail("the server runs as user " + std::to_string(channel->PeerUid()) + ", not as user " +
                std::to_string(expected) + "; refused");
  return channel;
}

// Tells by a real connection, not by the socket file, which can outlive its server. A running
// server therefore sees a connection that closes at once without a request.
bool IpcServerPresent(std::string_view serverName)
{
  auto path = IpcSocketPath(serverName);
  if (!path)
    return false;
  const int fd = ConnectTo(*path);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

// The same test for a caller that already has the path, without looking it up from a server name.
bool IpcProbeSocketPath(const std::filesystem::path &path)
{
  const int fd = ConnectTo(path);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

} // namespace mdlt

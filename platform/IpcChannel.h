// One connected socket between two of the user's programs: framed requests with a reply, or a raw byte stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace mdlt {

// Largest frame a receiver accepts unless told otherwise (the studio's script requests stay
// below 1 MiB; scene records of the photon renderer carry whole meshes).
inline constexpr uint32_t kIpcMaxFrameBytes = 16u << 20;

// Frame layout, little-endian, fixed-width:
//   request: uint32 magic "MDRQ", uint32 code, uint64 sender, uint32 size, then `size` bytes
//   reply:   uint32 magic "MDRP", int32 result, uint32 size, then `size` bytes
// `code` is the request code the receiver dispatches on (12345, 54321, 55555, scene records …);
// `sender` stands for the sending window (0 = none); `result` is the receiver's answer.
inline constexpr uint32_t kIpcRequestMagic = 0x5152444Du; // bytes "MDRQ"
inline constexpr uint32_t kIpcReplyMagic = 0x5052444Du;   // bytes "MDRP"
inline constexpr size_t kIpcRequestHeaderBytes = 20;
inline constexpr size_t kIpcReplyHeaderBytes = 12;

// What a receive ended with.
enum class IpcStatus {
  Ok,
  Closed,    // the peer ended the connection cleanly (between frames)
  TimedOut,  // nothing complete arrived in time; the channel stays usable only if no byte had come
  TooLarge,  // the frame announced more bytes than the limit: refused, its data left unread
  Truncated, // the peer ended the connection inside a frame
  BadFrame,  // the bytes are not a frame of this protocol
  Failed,    // a system error, or the channel was already broken
  Incomplete, // (ReceiveRequestNow) the request has not arrived whole yet: what came is kept
};
const char *IpcStatusName(IpcStatus status);

struct IpcRequest {
  uint32_t code = 0;
  uint64_t sender = 0;
  std::string data;
};

struct IpcReply {
  int32_t result = 0;
  std::string data;
};

// Who may be at the other end, and how much a frame may carry.
struct IpcOptions {
  uint32_t maxFrameBytes = kIpcMaxFrameBytes; // limit for frames this side receives and sends
  int64_t expectedUid = -1;                   // user the peer must run as; -1 = this process's user
};

// A connected stream socket. Not shared between threads without a lock of the caller's.
// After a frame error (too large, truncated, bad, timed out half-way) the stream is out of step,
// so the channel is marked broken and every later operation fails.
class cIpcChannel {
public:
  cIpcChannel(int fd, std::string serverName, IpcOptions options);
  ~cIpcChannel();
  cIpcChannel(const cIpcChannel &) = delete;
  cIpcChannel &operator=(const cIpcChannel &) = delete;

  // The socket, for poll() (readable = a frame, raw bytes or the end is waiting).
  int Fd() const { return fd; }
  const std::string &ServerName() const { return serverName; }
  // The peer's process and user as the kernel reports them (SO_PEERCRED).
  int64_t PeerPid() const { return peerPid; }
  int64_t PeerUid() const { return peerUid; }
  bool Broken() const { return broken; }
  // Text of the last failure.
  const std::string &LastError() const { return lastError; }

  // ---- Framed requests (timeouts in ms; -1 = wait forever) ----
  // Client side: sends one request, then waits for its reply.
  bool Request(const IpcRequest &request, IpcReply *reply, int timeoutMs = -1);
  bool SendRequest(const IpcRequest &request, int timeoutMs = -1);
  // The same with the data where the caller keeps it (a scene record is sent without a copy).
  bool Request(uint32_t code, uint64_t sender, std::string_view data, IpcReply *reply, int timeoutMs = -1);
  bool SendRequest(uint32_t code, uint64_t sender, std::string_view data, int timeoutMs = -1);
  IpcStatus ReceiveReply(IpcReply *reply, int timeoutMs = -1);
  // Server side: waits for the next request, answers it.
  IpcStatus ReceiveRequest(IpcRequest *request, int timeoutMs = -1);
  bool SendReply(const IpcReply &reply, int timeoutMs = -1);
  // Server side, for a loop that must never wait on a peer: queues the reply and sends what the
  // socket takes now; FlushReplies sends more when it is writable again. Both never wait, and
  // answer false when the channel is broken (a reply too large is refused and queues nothing).
  bool QueueReply(const IpcReply &reply);
  bool FlushReplies();
  // The bytes of queued replies the peer has not taken yet.
  size_t QueuedReplyBytes() const { return outgoing.size(); }
  // Server side, for a loop that watches many channels: takes the bytes that have arrived, never
  // waiting, and answers Ok once a whole request is there, Incomplete while it is not (call again
  // when the socket is readable), else the failures of ReceiveRequest. The caller keeps the
  // deadline: RequestStarted tells whether part of a request has come.
  IpcStatus ReceiveRequestNow(IpcRequest *request);
  bool RequestStarted() const { return !assembling.empty(); }
  // The bytes of the request being assembled (what a server with many peers counts against its budget).
  size_t BufferedBytes() const { return assembling.size(); }

  // ---- Raw byte stream ----
  // Writes every byte (one send as far as the kernel allows); false on failure or time-out.
  bool Write(std::string_view bytes, int timeoutMs = -1);
  // Reads what is there, at most `maxBytes` (at least 1): Ok with `chunk` filled,
  // Closed at the end of the stream, TimedOut, or Failed.
  IpcStatus ReadSome(std::string *chunk, size_t maxBytes, int timeoutMs = -1);

private:
  enum class IoResult { Done, Eof, TimedOut, Error };
  IoResult ReadExact(char *to, size_t size, int64_t deadlineMs, size_t *got);
  bool WriteAll(std::string_view bytes, int64_t deadlineMs);
  bool WriteAll(std::string_view head, std::string_view tail, int64_t deadlineMs);
  IpcStatus ReceiveFrame(size_t headerBytes, uint32_t magic, char *header, std::string *data, int timeoutMs);
  IpcStatus Fail(IpcStatus status, std::string text);
  bool ReplyFrame(const IpcReply &reply, std::string *frame); // appends the frame; false when it cannot go

  int fd;
  std::string serverName;
  IpcOptions options;
  int64_t peerPid = -1;
  int64_t peerUid = -1;
  bool broken = false;
  std::string lastError;
  std::string assembling; // ReceiveRequestNow: the header and data received so far
  std::string outgoing;   // QueueReply: the reply bytes not sent yet
};

// Connects to the server of `serverName` (a pipe name or window class). Answers nullptr when no
// server listens there or the one listening runs as another user; `error` says which.
std::unique_ptr<cIpcChannel> IpcConnect(std::string_view serverName, const IpcOptions &options = {},
                                        std::string *error = nullptr);

// True when a server of that name accepts connections (the stand-in for finding a window or a pipe).
bool IpcServerPresent(std::string_view serverName);

// True when something accepts connections at the socket `path` (probed before a socket file is replaced).
bool IpcProbeSocketPath(const std::filesystem::path &path);

// Moves a new descriptor above the standard streams (0-2), close-on-exec: in a program started
// with a closed standard output, a socket must not become "standard output". Answers the descriptor.
int IpcKeepAboveStdio(int fd);

// Clock used for deadlines (ms, monotonic).
int64_t IpcNowMs();

} // namespace mdlt

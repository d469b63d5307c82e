// Listening sockets: one per server name, stale files replaced, live servers left alone.
#include "IpcServer.h"

#include "Diagnostics.h"
#include "IpcRuntime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mdlt {

// Listens on a Unix socket file for one server name and hands out accepted connections as
// channels. Listen closes whatever was open, takes the lock, clears away a dead server's socket
// file, then binds; its failures end in Close, so no half-open state remains. Accept needs a
// successful Listen and checks the peer's user before giving a channel away. IpcServerNameFree
// asks the same lock file without a server object.
cIpcServer::~cIpcServer() { Close(); }

void cIpcServer::Close()
{
  if (listenFd >= 0) {
    struct stat st {};
    // Done while the lock is still held, so a server waiting for the lock cannot have bound its
    // own file here yet.
    if (lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == socketInode)
      unlink(socketPath.c_str());
    close(listenFd);
    listenFd = -1;
  }
  if (lockFd >= 0) {
    close(lockFd); // releases the flock; the empty lock file stays for the next server
    lockFd = -1;
  }
}

bool cIpcServer::Listen(std::string_view serverName, const IpcOptions &options_)
{
  Close();
  name = std::string(serverName);
  options = options_;
  lastError.clear();
  // The message, with its errno text, is built before Close runs, and Close leaves name and
  // lastError alone, so the caller can still read the reason.
  auto fail = [&](std::string text) {
    lastError = "IPC " + name + ": " + std::move(text);
    PlatformDiagnostic(lastError);
    Close();
    return false;
  };
  std::string why;
  auto path = IpcSocketPath(serverName, &why);
  if (!path)
    return fail(why);
  socketPath = *path;

  // The lock decides between two servers starting at once; the probe below still protects a
  // live server that holds no lock.
  const std::string lockPath = socketPath.string() + ".lock";
  // A flock lives as long as any copy of its descriptor; close-on-exec keeps a started program
  // from holding the name after this server ends.
  lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0)
    return fail("cannot open the lock file " + lockPath + ": " + std::strerror(errno));
  if (flock(lockFd, LOCK_EX | LOCK_NB) != 0)
    return fail("another server is already running");

  struct stat st {};
  if (lstat(socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode))
      return fail(socketPath.string() + " exists and is not a socket; left alone");
    if (IpcProbeSocketPath(socketPath))
      return fail("another server is already running");
    // Nobody answers: the file was left by a server that died.
    if (unlink(socketPath.c_str()) != 0 && errno != ENOENT)
      return fail("cannot remove the stale socket " + socketPath.string() + ": " + std::strerror(errno));
  }

  // Non-blocking, so that accept4 answers EAGAIN when nobody waits and Accept can apply its own
  // time-out in poll.
  listenFd = IpcKeepAboveStdio(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listenFd < 0)
    return fail(std::string("cannot make a socket: ") + std::strerror(errno));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The extra byte is the terminating NUL; IpcSocketPath has already refused paths that would not
  // fit with it.
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.native().size() + 1);
  if (bind(listenFd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
    return fail("cannot bind " + socketPath.string() + ": " + std::strerror(errno));
  // The folder is private already; the socket is made private as well.
  if (chmod(socketPath.c_str(), 0600) != 0 || lstat(socketPath.c_str(), &st) != 0)
    return fail("cannot protect " + socketPath.string() + ": " + std::strerror(errno));
  // Noted before listen, so that Close recognises and removes the file even when listen fails.
  socketInode = st.st_ino;
  if (listen(listenFd, 16) != 0)
    return fail(std::string("cannot listen: ") + std::strerror(errno));
  return true;
}

bool IpcServerNameFree(std::string_view serverName)
{
  const auto path = IpcSocketPath(serverName);
  if (!path)
    return false;
  const std::string lockPath = path->string() + ".lock";
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return errno == ENOENT; // no server has ever held it
  // A shared lock is refused while a server holds its exclusive one, yet several askers do not
  // disturb each other. The answer holds only for this moment.
  const bool free = flock(fd, LOCK_SH | LOCK_NB) == 0;
  close(fd); // drops the shared lock taken to ask
  return free;
}

std::unique_ptr<cIpcChannel> cIpcServer::Accept(int timeoutMs)
{
  lastError.clear();
  if (listenFd < 0) {
    lastError = "IPC " + name + ": not listening";
    return nullptr;
  }
  // Fixed once, so that signals and aborted connections do not lengthen the total wait.
  const int64_t deadline = timeoutMs < 0 ? -1 : IpcNowMs() + timeoutMs;
  for (;;) {
    const int fd = IpcKeepAboveStdio(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
    if (fd >= 0) {
      auto channel = std::make_unique<cIpcChannel>(fd, name, options);
      const int64_t expected = options.expectedUid >= 0 ? options.expectedUid : static_cast<int64_t>(geteuid());
      if (channel->PeerUid() != expected) {
        lastError = "IPC " + name + ": refused a connection from user " + std::to_string(channel->PeerUid()) +
                    " (pid " + std::to_string(channel->PeerPid()) + "); only user " + std::to_string(expected) +
                    " may connect";
        PlatformDiagnostic(lastError);
        // A refusal ends the call even when time is left; the caller must call Accept again to go
        // on waiting.
        return nullptr;
      }
      return channel;
    }
    if (errno == EINTR || errno == ECONNABORTED)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      lastError = "IPC " + name + ": cannot accept: " + std::strerror(errno);
      return nullptr;
    }
    int wait = -1;
    if (deadline >= 0) {
      const int64_t left = deadline - IpcNowMs();
      // With a time-out of 0 a connection already waiting is still taken, since accept4 is tried
      // before this test.
      if (left <= 0)
        return nullptr;
      wait = static_cast<int>(left);
    }
    pollfd p{listenFd, POLLIN, 0};
    const int n = poll(&p, 1, wait);
    if (n == 0)
      return nullptr;
    if (n < 0 && errno != EINTR) {
      lastError = "IPC " + name + ": cannot wait for a connection: " + std::strerror(errno);
      return nullptr;
    }
  }
}

} // namespace mdlt

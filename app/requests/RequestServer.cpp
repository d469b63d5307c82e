// The studio's request socket and the single-instance lock.
#include "RequestServer.h"

#include "IpcRuntime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlt::app {

struct cRequestServer::Connection {
  std::unique_ptr<cIpcChannel> channel;
  bool pending = false; // a request of it waits or runs: the I/O thread leaves it alone
  bool dropped = false; // its reply could not be sent: the I/O thread closes it
};

cRequestServer::cRequestServer(IRequestHost &host_, std::string serverName_, RequestServerLimits limits_)
    : host(host_), serverName(std::move(serverName_)), limits(limits_)
{
}

cRequestServer::~cRequestServer() { Stop(); }

bool cRequestServer::Start()
{
  Stop();
  lastError.clear();
  stopping = false;
  wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0 || pipe2(controlPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    lastError = std::string("cannot make the request server's wake-up: ") + std::strerror(errno);
    Stop();
    return false;
  }
  IpcOptions options;
  options.maxFrameBytes = kMaxScriptTextBytes + 16; // larger frames are no request of ours
  if (!server.Listen(serverName, options)) {
    lastError = server.LastError();
    Stop();
    return false;
  }
  ioThread = std::thread([this] { IoLoop(); });
  return true;
}

void cRequestServer::Stop()
{
  stopping = true;
  Rescan();
  if (ioThread.joinable())
    ioThread.join();
  {
    std::lock_guard<std::mutex> guard(lock);
    queue.clear(); // their senders see the connection close
  }
  server.Close();
  for (int *fd : {&wakeFd, &controlPipe[0], &controlPipe[1]}) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
}

void cRequestServer::Rescan()
{
  if (controlPipe[1] < 0)
    return;
  const char byte = 'r';
  while (write(controlPipe[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

size_t cRequestServer::Waiting() const
{
  std::lock_guard<std::mutex> guard(lock);
  return queue.size();
}

size_t cRequestServer::ServePending()
{
  if (serving)
    return 0; // one request at a time, even when the running one turns the event loop
  size_t served = 0;
  for (;;) {
    if (host.Busy())
      break;
    Pending next;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (queue.empty()) {
        uint64_t count = 0;
        if (wakeFd >= 0 && read(wakeFd, &count, sizeof count) < 0) {
          // already not readable
        }
        break;
      }
      next = std::move(queue.front());
      queue.pop_front();
    }
    serving = true;
    const IpcReply reply = HandleRequest(host, next.request);
    serving = false;
    ++served;
    const bool sent = next.connection->channel->SendReply(reply, limits.replyTimeoutMs);
    {
      std::lock_guard<std::mutex> guard(lock);
      next.connection->pending = false;
      next.connection->dropped = !sent;
    }
    Rescan();
  }
  return served;
}

size_t cRequestServer::WaitAndServe(int timeoutMs)
{
  if (wakeFd < 0)
    return 0;
  pollfd p{wakeFd, POLLIN, 0};
  while (poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
  }
  return ServePending();
}

void cRequestServer::IoLoop()
{
  std::vector<std::shared_ptr<Connection>> connections;
  for (;;) {
    std::vector<pollfd> fds = {{controlPipe[0], POLLIN, 0}, {server.Fd(), POLLIN, 0}};
    std::vector<Connection *> polled;
    {
      std::lock_guard<std::mutex> guard(lock);
      std::erase_if(connections, [](const auto &c) { return c->dropped && !c->pending; });
      for (const auto &c : connections)
        if (!c->pending) {
          fds.push_back({c->channel->Fd(), POLLIN, 0});
          polled.push_back(c.get());
        }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[0].revents) {
      char drain[64];
      while (read(controlPipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (stopping)
      return;
    if (fds[1].revents) {
      if (auto channel = server.Accept(0)) {
        if (connections.size() < limits.maxConnections) {
          auto c = std::make_shared<Connection>();
          c->channel = std::move(channel);
          connections.push_back(std::move(c));
        } // else: bounded, the newcomer is closed at once
      }
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      if (!fds[i + 2].revents)
        continue;
      Connection *c = polled[i];
      IpcRequest request;
      const IpcStatus status = c->channel->ReceiveRequest(&request, limits.frameTimeoutMs);
      std::lock_guard<std::mutex> guard(lock);
      if (status != IpcStatus::Ok) {
        c->dropped = true; // the sender left, or sent what is no request
        continue;
      }
      c->pending = true;
      for (const auto &owner : connections)
        if (owner.get() == c)
          queue.push_back({owner, std::move(request)});
      const uint64_t one = 1;
      if (write(wakeFd, &one, sizeof one) < 0) {
        // the counter is full: it is readable all the same
      }
    }
  }
}

// ---- Single instance ----

cInstanceLock::cInstanceLock(std::string name_) : name(std::move(name_)) {}

cInstanceLock::~cInstanceLock() { Release(); }

std::string cInstanceLock::Path() const
{
  const auto folder = IpcRuntimeFolder();
  if (!folder)
    return {};
  return (*folder / (IpcSocketFileName(name) + ".instance")).string();
}

bool cInstanceLock::Owns()
{
  if (fd >= 0)
    return true;
  const std::string path = Path();
  if (path.empty())
    return false;
  const int f = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f < 0)
    return false;
  // Only a plain file of this user, private to it, serves as the lock.
  struct stat st {};
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || fchmod(f, 0600) != 0) {
    close(f);
    return false;
  }
  if (flock(f, LOCK_EX | LOCK_NB) != 0) {
    close(f);
    return false;
  }
  fd = f;
  return true;
}

void cInstanceLock::Release()
{
  if (fd >= 0)
    close(fd); // drops the lock; the file stays for the next owner
  fd = -1;
}

} // namespace mdlt::app

// The studio's request socket and the single-instance lock.
#include "RequestServer.h"

#include "IpcRuntime.h"

#include <algorithm>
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
  bool pending = false;  // a request of it waits or runs: the I/O thread leaves it alone
  bool dropped = false;  // its reply could not be sent, or it broke a rule: the I/O thread closes it
  bool begun = false;    // part of a request has come
  int64_t deadlineMs = 0; // when it is closed unless a whole request has come (I/O thread's clock)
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

void cRequestServer::Answer(Pending &pending, const IpcReply &reply)
{
  const bool sent = pending.connection->channel->SendReply(reply, limits.replyTimeoutMs);
  {
    std::lock_guard<std::mutex> guard(lock);
    pending.connection->pending = false;
    pending.connection->dropped = !sent;
    pending.connection->deadlineMs = IpcNowMs() + limits.idleTimeoutMs;
  }
  Rescan();
}

std::string BusyReply(const std::string &reason)
{
  if (reason.empty())
    return kBusyReply;
  return "refused: the studio is busy (" + reason + "); the request was not run";
}

size_t cRequestServer::AnswerLongWaitsBusy(bool hostBusy)
{
  std::vector<Pending> late;
  {
    std::lock_guard<std::mutex> guard(lock);
    const int64_t now = IpcNowMs();
    // Arrival order: the late ones are at the front.
    while (!queue.empty() && now - queue.front().arrivedMs >= limits.busyReplyMs) {
      late.push_back(std::move(queue.front()));
      queue.pop_front();
    }
  }
  if (late.empty())
    return 0;
  const std::string reply = BusyReply(hostBusy ? host.BusyReason() : std::string());
  for (Pending &p : late)
    Answer(p, {0, reply});
  return late.size();
}

void cRequestServer::DrainWake()
{
  uint64_t count = 0;
  if (wakeFd >= 0 && read(wakeFd, &count, sizeof count) < 0) {
    // already not readable
  }
}

size_t cRequestServer::ServePending()
{
  if (serving) {
    DrainWake();
    // One request at a time, even when the running one turns the event loop; the others learn
    // in bounded time that the studio is busy.
    AnswerLongWaitsBusy(false);
    return 0;
  }
  // The wake-up is taken first, whatever follows: left readable while a served request turns the
  // event loop (a box, a dialog, a script's delay), it woke that loop again at once, for ever.
  DrainWake();
  size_t served = 0;
  for (;;) {
    if (host.Busy()) {
      AnswerLongWaitsBusy(true);
      break;
    }
    Pending next;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (queue.empty())
        break;
      next = std::move(queue.front());
      queue.pop_front();
    }
    serving = true;
    const IpcReply reply = HandleRequest(host, next.request);
    serving = false;
    ++served;
    Answer(next, reply);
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

// The I/O thread: accepts senders and reads every connection without waiting on any one of them.
// Each connection has its own deadline: idleTimeoutMs to begin a request, then frameTimeoutMs
// from its first byte to complete it; one that misses it is closed, the others go on.
void cRequestServer::IoLoop()
{
  std::vector<std::shared_ptr<Connection>> connections;
  for (;;) {
    std::vector<pollfd> fds = {{controlPipe[0], POLLIN, 0}, {server.Fd(), POLLIN, 0}};
    std::vector<Connection *> polled;
    int64_t nearest = -1;
    {
      std::lock_guard<std::mutex> guard(lock);
      std::erase_if(connections, [](const auto &c) { return c->dropped && !c->pending; });
      for (const auto &c : connections)
        if (!c->pending) {
          fds.push_back({c->channel->Fd(), POLLIN, 0});
          polled.push_back(c.get());
          if (nearest < 0 || c->deadlineMs < nearest)
            nearest = c->deadlineMs;
        }
    }
    int wait = -1;
    if (nearest >= 0)
      wait = static_cast<int>(std::clamp<int64_t>(nearest - IpcNowMs(), 0, 0x7fffffff));
    if (poll(fds.data(), fds.size(), wait) < 0) {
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
    const int64_t now = IpcNowMs();
    for (size_t i = 0; i < polled.size(); ++i) {
      Connection *c = polled[i];
      if (fds[i + 2].revents) {
        IpcRequest request;
        const IpcStatus status = c->channel->ReceiveRequestNow(&request);
        std::lock_guard<std::mutex> guard(lock);
        if (status == IpcStatus::Ok) {
          c->pending = true;
          c->begun = false;
          for (const auto &owner : connections)
            if (owner.get() == c)
              queue.push_back({owner, std::move(request), IpcNowMs()});
          const uint64_t one = 1;
          if (write(wakeFd, &one, sizeof one) < 0) {
            // the counter is full: it is readable all the same
          }
          continue;
        }
        if (status != IpcStatus::Incomplete) {
          c->dropped = true; // the sender left, or sent what is no request
          continue;
        }
        if (!c->begun && c->channel->RequestStarted()) {
          c->begun = true;
          c->deadlineMs = now + limits.frameTimeoutMs;
        }
      }
      std::lock_guard<std::mutex> guard(lock);
      if (!c->pending && !c->dropped && now >= c->deadlineMs)
        c->dropped = true; // too slow: closed, and nobody else waited for it
    }
    // After the reads (`polled` points into the connections).
    if (fds[1].revents) {
      if (auto channel = server.Accept(0)) {
        std::lock_guard<std::mutex> guard(lock);
        std::erase_if(connections, [](const auto &c) { return c->dropped && !c->pending; });
        if (connections.size() >= limits.maxConnections) {
          // Full: the oldest connection that has not begun a request makes room, so that idle
          // connections (one client holding many) cannot lock every other sender out until their
          // idle time runs out. One that is sending, waiting or being served stays.
          const auto idle = std::find_if(connections.begin(), connections.end(),
                                         [](const auto &c) { return !c->pending && !c->begun; });
          if (idle != connections.end())
            connections.erase(idle);
        }
        if (connections.size() < limits.maxConnections) {
          auto c = std::make_shared<Connection>();
          c->channel = std::move(channel);
          c->deadlineMs = IpcNowMs() + limits.idleTimeoutMs;
          connections.push_back(std::move(c));
        } // else: bounded, the newcomer is closed at once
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

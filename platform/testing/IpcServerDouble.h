// A receiver double for tests of senders: serves a name, records each request, answers it.
#pragma once

#include "IpcChannel.h"
#include "IpcServer.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mdlt::testing {

class cIpcServerDouble {
public:
  struct Behaviour {
    IpcReply reply;                                    // the answer to every request
    std::function<void(const IpcRequest &)> onRequest; // runs before the answer goes
    bool hangUp = false;                               // close without answering
  };
  cIpcServerDouble(const std::string &name, Behaviour behaviour) : behaviour(std::move(behaviour))
  {
    listening = server.Listen(name);
    if (listening)
      worker = std::thread([this] { Serve(); });
  }
  ~cIpcServerDouble() { Finish(); }
  cIpcServerDouble(const cIpcServerDouble &) = delete;
  cIpcServerDouble &operator=(const cIpcServerDouble &) = delete;

  // Stops serving; answers the requests that arrived.
  const std::vector<IpcRequest> &Finish()
  {
    stop = true;
    if (worker.joinable())
      worker.join();
    return received;
  }
  bool listening = false;

private:
  void Serve()
  {
    while (!stop) {
      auto channel = server.Accept(20);
      IpcRequest request;
      if (!channel || channel->ReceiveRequest(&request, 20000) != IpcStatus::Ok)
        continue;
      if (behaviour.onRequest)
        behaviour.onRequest(request);
      received.push_back(request);
      if (!behaviour.hangUp)
        channel->SendReply(behaviour.reply, 20000);
    }
  }
  Behaviour behaviour;
  cIpcServer server;
  std::atomic<bool> stop{false};
  std::vector<IpcRequest> received;
  std::thread worker;
};

} // namespace mdlt::testing

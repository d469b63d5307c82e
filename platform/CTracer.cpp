// The trace console client.
#include "CTracer.h"

#include "IpcChannel.h"

CTracer::CTracer(std::string serverName_, size_t maxTextBytes_, int writeTimeoutMs_)
    : serverName(std::move(serverName_)), maxTextBytes(maxTextBytes_), writeTimeoutMs(writeTimeoutMs_ < 0 ? 0 : writeTimeoutMs_)
{
}

CTracer::~CTracer() { Close(); }

bool CTracer::Open()
{
  std::lock_guard lock(mutex);
  if (channel)
    return true;
  // No diagnostic on failure: the trace output is where diagnostics go.
  channel = mdlt::IpcConnect(serverName);
  stalled = false;
  connected.store(channel != nullptr, std::memory_order_release);
  return channel != nullptr;
}

bool CTracer::Printf(std::string_view text)
{
  if (text.empty())
    return false;
  if (text.size() > maxTextBytes)
    text = text.substr(0, maxTextBytes);
  std::lock_guard lock(mutex);
  if (!channel)
    return false;
  const bool written = channel->Write(text, stalled ? 0 : writeTimeoutMs);
  // A failure that leaves the channel whole is a time-out before any byte left.
  stalled = !written && !channel->Broken();
  return written;
}

void CTracer::Close()
{
  std::lock_guard lock(mutex);
  channel.reset();
  stalled = false;
  connected.store(false, std::memory_order_release);
}

// The trace console client: raw text written to the trace console's socket "ModelithTracer".
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mdlt {
class cIpcChannel;
}

// Name the trace console (Echoport) serves.
inline constexpr const char *kTraceServerName = "ModelithTracer";

// Safe to call from any thread: opening, writing and closing are serialised, so the writes of
// two threads never interleave inside one text.
class CTracer {
public:
  explicit CTracer(std::string serverName = kTraceServerName, size_t maxTextBytes = 2047);
  ~CTracer(); // closes the connection
  CTracer(const CTracer &) = delete;
  CTracer &operator=(const CTracer &) = delete;

  // Connects to the trace console; true when one listens. Keeps a connection already open
  // (the trace-console command calls Close first to reconnect).
  bool Open();
  // Writes the bytes of `text`, at most the text limit, in one write; nothing is added. False
  // when not connected, when the text is empty or when the write fails. A connection that
  // broke stays in place and keeps failing until Close and Open.
  bool Printf(std::string_view text);
  void Close();
  bool IsConnected() const { return connected.load(std::memory_order_acquire); }
  size_t MaxTextBytes() const { return maxTextBytes; }

private:
  std::string serverName;
  size_t maxTextBytes;
  std::mutex mutex;
  std::unique_ptr<mdlt::cIpcChannel> channel; // guarded by mutex
  std::atomic<bool> connected{false};
};

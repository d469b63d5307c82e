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

// Longest wait of one trace write for a console that does not read (ms).
inline constexpr int kTraceWriteTimeoutMs = 250;

// Safe to call from any thread: opening, writing and closing are serialised, so the writes of
// two threads never interleave inside one text.
class CTracer {
public:
  // `writeTimeoutMs`: how long a write may wait for a console that takes no more text.
  explicit CTracer(std::string serverName = kTraceServerName, size_t maxTextBytes = 2047,
                   int writeTimeoutMs = kTraceWriteTimeoutMs);
  ~CTracer(); // closes the connection
  CTracer(const CTracer &) = delete;
  CTracer &operator=(const CTracer &) = delete;

  // Connects to the trace console; true when one listens. Keeps a connection already open
  // (the trace-console command calls Close first to reconnect).
  bool Open();
  // Writes the bytes of `text`, at most the text limit, in one write; nothing is added. False
  // when not connected, when the text is empty or when the write fails. A connection that
  // broke stays in place and keeps failing until Close and Open.
  // A console that takes nothing for the write time-out makes the write give up and drop the
  // text (the lock is held no longer than that); until a text gets through again, later writes
  // do not wait at all, so a stalled console costs one time-out, not one per line. A text cut
  // by the time-out half-way breaks the connection.
  bool Printf(std::string_view text);
  void Close();
  bool IsConnected() const { return connected.load(std::memory_order_acquire); }
  size_t MaxTextBytes() const { return maxTextBytes; }

private:
  std::string serverName;
  size_t maxTextBytes;
  int writeTimeoutMs;
  std::mutex mutex;
  std::unique_ptr<mdlt::cIpcChannel> channel; // guarded by mutex
  bool stalled = false;                       // guarded by mutex: the last write timed out
  std::atomic<bool> connected{false};
};

// Downloads over HTTP(S) with libcurl: one GET, the body kept only when the server answers 200
// itself (redirects fail), certificates verified, bounded in time and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct cHttpGetOptions {
  long connectTimeoutMs = 10000; // to reach the server
  long totalTimeoutMs = 30000;   // the whole transfer
  size_t maxBytes = 16u << 20;   // a longer body fails
  long lowSpeedBytes = 0;        // with lowSpeedSeconds: slower than this many bytes a second ...
  long lowSpeedSeconds = 0;      // ... for this long fails (0: no such limit)
  std::string caFile;            // certificates trusted in place of the system's (tests)
  bool httpsOnly = false;        // refuse plain http
  std::function<bool()> cancel;  // asked while waiting; true stops the transfer (it fails)
};

// The body of `address` appended to `body` (a zero byte after it with `addZero`). False on any
// failure: no connection, an untrusted certificate or a wrong host name, a status other than
// 200, a redirect, a time-out, a body above the cap, a cancel; `error` (when given) says which.
bool HttpGet(const std::string &address, std::vector<uint8_t> &body, bool addZero);
bool HttpGet(const std::string &address, std::vector<uint8_t> &body, bool addZero, const cHttpGetOptions &options,
             std::string *error);

// libcurl's process-wide set-up, once (the studio's start calls it before any thread runs; every
// transfer calls it too).
void HttpGlobalInit();

/*
 * Runs one blocking libcurl GET per call and gathers the answer in a cTransfer on the stack, whose
 * address goes to both callbacks. Write fills it and keeps it within the cap; Progress asks the
 * caller's cancel function. Either one ends the transfer by its return value and leaves a flag
 * saying why. The flags are read before curl's own result and the status, and only a 200 answer
 * reaches the caller's vector.
 */
#include "HttpGet.h"

#include <curl/curl.h>

#include <mutex>

namespace {

struct cTransfer {
  std::vector<uint8_t> data;
  size_t cap = 0;
  bool tooLong = false;
  bool cancelled = false;
  // Borrowed from the caller's options, which must outlive curl_easy_perform.
  const std::function<bool()> *cancel = nullptr;
};

// A return value other than the byte count makes libcurl give up. A chunk that would pass the cap
// is dropped whole: with cap 10 and 8 bytes held, 3 more make 11 and fail, while 2 more still fit.
size_t Write(char *bytes, size_t size, size_t count, void *user)
{
  auto *t = static_cast<cTransfer *>(user);
  const size_t n = size * count;
  if (t->data.size() + n > t->cap) {
    t->tooLong = true;
    return 0; // stops the transfer
  }
  t->data.insert(t->data.end(), bytes, bytes + n);
  return n;
}

int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  auto *t = static_cast<cTransfer *>(user);
  // The pointer is set for every transfer, so the function itself is tested too: calling an empty
  // std::function throws.
  if (t->cancel && *t->cancel && (*t->cancel)()) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

} // namespace

void HttpGlobalInit()
{
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HttpGet(const std::string &address, std::vector<uint8_t> &body, bool addZero)
{
  return HttpGet(address, body, addZero, cHttpGetOptions{}, nullptr);
}

bool HttpGet(const std::string &address, std::vector<uint8_t> &body, bool addZero, const cHttpGetOptions &options,
             std::string *error)
{
  const auto fail = [error](const std::string &why) {
    if (error)
      *error = why;
    return false;
  };
  HttpGlobalInit();
  CURL *curl = curl_easy_init();
  if (!curl)
    return fail("no transfer handle");
  cTransfer t;
  t.cap = options.maxBytes;
  t.cancel = &options.cancel;
  curl_slist *headers = curl_slist_append(nullptr, "Accept: */*");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.httpsOnly ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "InetURL/1.0");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
  if (options.lowSpeedBytes > 0 && options.lowSpeedSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
  }
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // libcurl leaves progress calls off by default; without this line Progress would not run and a
  // cancel would go unnoticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Proxies from the environment (http_proxy, https_proxy, no_proxy), as the system's configuration.
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // libcurl does not copy the header list, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (t.tooLong || result == CURLE_FILESIZE_EXCEEDED)
    return fail("the answer is too long");
  if (t.cancelled)
    return fail("cancelled");
  if (result != CURLE_OK)
    return fail(curl_easy_strerror(result));
  // Redirects are not followed, so a 301 arrives here and fails as "status 301".
  if (status != 200)
    return fail("status " + std::to_string(status));
  body.insert(body.end(), t.data.begin(), t.data.end());
  if (addZero)
    body.push_back(0);
  return true;
}

#include "PageRequests.h"

#include "WinMessages.h"

#include <algorithm>
#include <vector>

namespace {
// The requests being sent right now (innermost last). A page reads lParam as a request only when
// it is one of these, so a raw integer sent by older code is never taken for an address.
std::vector<cPageRequest *> &LiveRequests()
{
  static std::vector<cPageRequest *> live;
  return live;
}
} // namespace

LRESULT SendPageRequest(HWND page, int code, cPageRequest &request)
{
  if (!page)
    return 0;
  LiveRequests().push_back(&request);
  const LRESULT result =
      SendMessage(page, WM_USER_PAGE_REQUEST, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(&request));
  LiveRequests().pop_back();
  return result;
}

LRESULT SendPageRequest(HWND page, int code)
{
  cPageRequest request;
  return SendPageRequest(page, code, request);
}

cPageRequest *PageRequestFrom(LPARAM lParam)
{
  auto *request = reinterpret_cast<cPageRequest *>(lParam);
  const auto &live = LiveRequests();
  return std::find(live.begin(), live.end(), request) != live.end() ? request : nullptr;
}

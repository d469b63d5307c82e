// Deferred page updates of one script request.
#include "PageUpdateBatch.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Number of batches alive; nested ones only count up and down.
int depth = 0;
std::vector<std::pair<HWND, UINT>> &Deferred()
{
  static std::vector<std::pair<HWND, UINT>> deferred;
  return deferred;
}

} // namespace

cPageUpdateBatch::cPageUpdateBatch() { ++depth; }

cPageUpdateBatch::~cPageUpdateBatch()
{
  if (--depth > 0)
    return;
  // Taken out of the shared list first, so a later batch starts empty and posts nothing twice.
  const std::vector<std::pair<HWND, UINT>> deferred = std::exchange(Deferred(), {});
  for (const auto &[page, message] : deferred)
    if (IsWindow(page))
      PostMessage(page, message, 0, 0);
}

bool cPageUpdateBatch::Active() { return depth > 0; }

void cPageUpdateBatch::Defer(HWND page, UINT message)
{
  // Outside a batch the request is dropped, so callers check Active() and otherwise do their
  // update themselves.
  if (!page || depth == 0)
    return;
  auto &deferred = Deferred();
  const std::pair<HWND, UINT> entry{page, message};
  if (std::find(deferred.begin(), deferred.end(), entry) == deferred.end())
    deferred.push_back(entry);
}

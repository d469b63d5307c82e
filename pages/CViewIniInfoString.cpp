/*
 * Adds itself to its page's list of live documents and, on every flush, commit or destruction,
 * sends itself back as the argument of a page request.
 */
#include "CViewIniInfoString.h"

#include "cPageWinBase.h"

#include <algorithm>

CViewIniInfoString::CViewIniInfoString(cPageWinBase &owner, const std::string &text) : page(&owner)
{
  Open(text.c_str());
  owner.liveDocuments.push_back(this);
}

CViewIniInfoString::~CViewIniInfoString()
{
  WriteBack();
  if (page) {
    auto &live = page->liveDocuments;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
}

bool CViewIniInfoString::Flush()
{
  WriteBack();
  return true;
}

bool CViewIniInfoString::Commit() { return Flush(); }

void CViewIniInfoString::WriteBack()
{
  if (!page)
    return;
  cPageRequest request;
  request.argument = static_cast<CIniString *>(this);
  // A page without a window cannot receive messages, so its handler is called directly.
  if (page->hWnd)
    SendPageRequest(page->hWnd, PageRequest::kInfoDocument, request);
  else
    page->OnPageRequest(PageRequest::kInfoDocument, &request);
}

/*
 * Registers a text document with its page while it lives and hands the text to the page through a
 * page request on each flush or commit, and once more on destruction. With `page` null the
 * write-back does nothing.
 */
#include "PageInfoDocument.h"

#include "cPageWinBase.h"

#include <algorithm>

cPageInfoDocument::cPageInfoDocument(cPageWinBase &owner, const std::string &text) : page(&owner)
{
  Open(text.c_str());
  owner.liveDocuments.push_back(this);
}

cPageInfoDocument::~cPageInfoDocument()
{
  // Written back first, while the document is still whole and listed by the page.
  WriteBack();
  if (page) {
    auto &live = page->liveDocuments;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
}

bool cPageInfoDocument::Flush()
{
  WriteBack();
  return true;
}

bool cPageInfoDocument::Commit() { return Flush(); }

void cPageInfoDocument::WriteBack()
{
  if (!page)
    return;
  cPageRequest request;
  request.argument = static_cast<CIniString *>(this);
  if (page->hWnd)
    SendPageRequest(page->hWnd, PageRequest::kInfoDocument, request);
  else
    page->OnPageRequest(PageRequest::kInfoDocument, &request);
}

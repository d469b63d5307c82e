// The information text of a page as an INI document (page request 24). It holds a copy of the
// text and writes itself back to its page (request 24 with itself as argument) when flushed,
// committed or deleted; once its page has closed, writing back does nothing.
#pragma once

#include "CIniString.h"

#include <string>

class cPageWinBase;

class CViewIniInfoString : public CIniString {
public:
  CViewIniInfoString(cPageWinBase &page, const std::string &text);
  ~CViewIniInfoString() override;
  bool Flush() override;
  bool Commit() override;

  cPageWinBase *Page() const { return page; }

private:
  friend class cPageWinBase;
  void WriteBack();
  cPageWinBase *page; // null once the page has closed
};

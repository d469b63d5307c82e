// What a page with an element list hands over when a project is read for its elements alone
// (scripts reading another project): the page's main list, which the page then no longer owns.
#pragma once

class cAtomList;

class cPageElementSource {
public:
  virtual ~cPageElementSource() = default;
  // The page's main element list, taken out of the page (null when it has none).
  virtual cAtomList *TakeMainList() = 0;
};

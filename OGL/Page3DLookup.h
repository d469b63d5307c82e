// How elements of 2D pages reach a 3D page by its tab name. The pages and the main window
// implement it; a frame asks at each use and keeps no pointer to a page that may close.
#pragma once

#include <string>

class cAtomList;

class cPage3DLookup {
public:
  virtual ~cPage3DLookup() = default;
  // The main element list of the 3D page with this tab name; null when no page has the name or
  // the page is not a 3D page.
  virtual cAtomList *Find3DPageElements(const std::string &pageName) = 0;
  // A pick through a frame found this point of a 3D page: it becomes the last picked 3D point.
  virtual void NoteLastPicked3DPoint(const float point[3]) = 0;
};

// Installs the lookup and answers the one it replaces; without one no page is found.
cPage3DLookup *SetPage3DLookup(cPage3DLookup *lookup);
cPage3DLookup *Page3DLookup();

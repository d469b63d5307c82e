// The object-library windows of a graphic page: the library panel docked in the page's third
// toolbar slot and the modeless library browser. The library folder lies above the pages, so it
// implements this and installs it at start-up; tests install a double. Without one, a page has no
// library windows.
#pragma once

class cGraphPage;

class cPageLibraryWindows {
public:
  virtual ~cPageLibraryWindows() = default;
  // Opens the window when it is closed, closes (and deletes) it when it is open.
  virtual void ToggleLibraryPanel(cGraphPage &page) = 0;
  virtual void ToggleLibraryBrowser(cGraphPage &page) = 0;
  virtual bool PanelOpen(cGraphPage &page) = 0;
  virtual bool BrowserOpen(cGraphPage &page) = 0;
};

// Installs the library windows and answers the previous ones (null: none).
cPageLibraryWindows *SetPageLibraryWindows(cPageLibraryWindows *windows);
cPageLibraryWindows *PageLibraryWindows();

// The View object's services over the studio's own pages: the camera of 3D pages, the place
// operation of the 2D and 3D views, the preview mark and the border setting of 2D pages.
#pragma once

#include "LuaView.h"

class cStudioViewServices : public cScriptViewServices {
public:
  // The eye of the page's camera as its last apply computed it; zero on other pages.
  std::array<double, 3> ViewPoint(HWND page) override;
  // Nothing on pages without a camera. The page is not redrawn.
  void SetViewRotation(HWND page, double x, double y, double z) override;
  // 2D views place through their own place operation (which also rescales library elements);
  // 3D views are placed here from their construction points, cursor and direction frame. Other
  // pages refuse (false: the element stays the caller's).
  bool PlaceAtom(HWND page, cAtom *element) override;
  // Every page the View reaches today belongs to the document: the library browser's preview
  // pages do not exist yet.
  bool IsPreviewPage(HWND page) override;
  // The 2D page's print-border flag (from its page setup); false for other pages.
  bool PrintsBorder(HWND page) override;
};

// Installs one process-wide instance as the View's services.
void InstallStudioViewServices();

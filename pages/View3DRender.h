// The 3D view's ray-traced renderings: "Arc&hitectural" (40280, Ctrl+H) opens the
// global-illumination tracer's dialog; "&Silhouetté" (40192), "S&ilhouetté Colorisé" (40193) and
// "Silhouetté O&mbré..." (40211) draw outline renderings over the view. The renderers live above
// the pages and are installed at start-up.
#pragma once

#include "WinMessages.h"
#include "cVIEW_PARAM3D.h"

#include <functional>
#include <string>

using mdlt::win::HWND;

class cAtomList;
class cView3D;

// What a renderer gets of the view.
struct cView3DRenderTarget {
  HWND window = nullptr; // the view (the page window)
  cAtomList *mainList = nullptr;
  cAtomList *auxList = nullptr;
  cVIEW_PARAM3D *camera = nullptr;
  bool hasPoint1 = false; // the first construction point, else the cursor
  float point1[3] = {0, 0, 0};
  std::string pageName;
  // Makes the view's OpenGL context current with its viewport and applies its camera.
  std::function<bool()> activate;
  // What was drawn into the view's back buffer becomes what the view shows (its overlays are
  // painted over this copy).
  std::function<void()> keep;
};

class cView3DRender {
public:
  virtual ~cView3DRender() = default;
  // 40280: the dialog "Rendu" over the view.
  virtual void Architectural(cView3DRenderTarget &target) = 0;
  // 40192, 40193, 40211 (modes 0, 1, 2): the outline picture drawn over the view.
  virtual void Outline(cView3DRenderTarget &target, int mode) = 0;
};
cView3DRender *SetView3DRender(cView3DRender *render); // answers the previous
cView3DRender *View3DRender();

inline constexpr int kArchitecturalCommand3D = 40280, kOutlineCommand3D = 40192, kColouredOutlineCommand3D = 40193,
                     kShadedOutlineCommand3D = 40211;
bool IsRenderCommand3D(int id);
// Runs the command on the view with the busy flag up; then the picture drawn over the view
// becomes what the view shows (its back buffer kept) and the view is invalidated.
bool RunRenderCommand3D(cView3D &view, int id);

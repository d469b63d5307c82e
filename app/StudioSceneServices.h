// What the drawing layer's 2D elements reach of the studio's 3D pages: the pages by tab name (for
// frames that click through and scenes that draw a page), the recorded picture of a scene, the
// shared context, the renderer and the busy flag.
#pragma once

#include "Page3DLookup.h"
#include "SceneServices.h"

#include <array>
#include <optional>

// 3D pages by tab name, found through the pages' main window at each call (never kept).
class cStudioPage3DLookup : public cPage3DLookup {
public:
  cAtomList *Find3DPageElements(const std::string &pageName) override;
  void NoteLastPicked3DPoint(const float point[3]) override;
  // The point a pick through a frame found last, or none yet.
  const std::optional<std::array<float, 3>> &LastPicked3DPoint() const { return lastPicked; }

private:
  std::optional<std::array<float, 3>> lastPicked;
};

// The 3D-scene element's services: recorded pictures are the drawing layer's macros; pages come
// from the main window; the shared context and the busy flag are the main window's; editing a
// scene runs the renderers' "Rendu Vectoriel".
class cStudioSceneServices : public cSceneServices {
public:
  std::unique_ptr<cSceneMacro> NewMacro() override;
  bool HasPage3D(const std::string &name) override;
  void ForEachSceneElement(const std::string &name, const std::function<void(cAtom &)> &visit) override;
  void ForEachMainElement(const std::string &name, const std::function<void(cAtom &)> &visit) override;
  void DrawElementNumbers(const std::string &name) override;
  bool SharedGlMakeCurrent(int32_t width, int32_t height) override;
  bool RenderViewInto(cOglScene2D &element, int32_t width, int32_t height, int32_t style) override;
  bool ExchangeRenderBusy(bool busy) override;
  int32_t EditScene(cOglScene2D &element, void *parentWindow) override;
};

// Installs one of each (the studio's wiring does this once).
void InstallStudioSceneServices();
// The installed lookup (for the checks of the wiring).
cStudioPage3DLookup &StudioPage3DLookup();

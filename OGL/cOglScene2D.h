// The 3D-scene element of 2D pages: a rectangle of a 2D page that shows a 3D scene in hidden-line
// style through its own camera. It shows a recorded picture (a macro read from older documents),
// a group of 3D elements it owns, or else the live scene of the 3D page whose tab name it keeps.
#pragma once

#include "AtomTypes.h"
#include "SceneServices.h"
#include "cAtom2D.h"
#include "cColorMaterial.h"
#include "cMatrix2D.h"
#include "cVIEW_PARAM3D.h"

#include <memory>
#include <string>

class cOglScene2D : public cAtom2D {
public:
  static constexpr size_t kMaxSceneName = 30; // characters of the page name kept
  // Option bits.
  static constexpr int32_t kShowFrame = 1;
  static constexpr int32_t kHiddenEdges = 2;
  static constexpr int32_t kDashedHiddenEdges = 4;

  cOglScene2D();
  ~cOglScene2D() override;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_2DSCENE3D; }
  // Flags of 2D elements: 1 the frame only (a placeholder), 4 the second pass of a two-pass draw.
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  void EnumPoints() override;
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  int32_t Edit(void *parentWindow, void *pointer) override;
  void RegisterColors() override;
  int LuaProperty(lua_State *state, const char *name) override;

  // The style operations: the frame's colour and width.
  cColorMaterial *GetLineColor() override { return &lineColour; }
  uint8_t GetLineWidth() override { return lineWidth; }
  void SetLineColor(const cColorMaterial *colour) override;
  void SetLineWidth(uint8_t width) override { lineWidth = width; }

  // options x 256 + style (the script's getRenderStyle).
  int64_t RenderStyleWord() const { return int64_t(renderOptions) * 256 + renderStyle; }
  // The page name, cut to what the element keeps.
  void SetSceneName(const std::string &name);
  const std::string &SceneName() const { return sceneName; }
  // Takes a macro or a scene (the other is deleted); null removes it.
  void SetMacro(std::unique_ptr<cSceneMacro> newMacro);
  void SetScene(cAtom *group);
  cSceneMacro *Macro() const { return macro.get(); }
  cAtom *Scene() const { return scene.get(); }
  // Whether the scene is shown live: an owned scene, or a 3D page of that name open now.
  bool IsLive() const;

  cColorMaterial lineColour; // grey 0x80 until set
  uint8_t lineWidth;
  cVIEW_PARAM3D camera;
  cMatrix2D placement;
  int32_t renderStyle = 1;   // 0 hidden-line only; other: faces in colour
  int32_t renderOptions = 0; // kShowFrame, kHiddenEdges, kDashedHiddenEdges
  float size[2] = {300, 200};

private:
  void DrawRecorded(uint32_t flags);
  void DrawLive(uint32_t flags);
  void DrawSceneElements(uint32_t flags);
  void ApplyFrameStyle(bool black);
  // The one point of a click inside a live scene; false when the click is outside or finds nothing.
  bool EnumLivePoint();

  std::string sceneName;
  std::unique_ptr<cSceneMacro> macro;
  struct AtomDeleter {
    void operator()(cAtom *a) const { delete a; }
  };
  std::unique_ptr<cAtom, AtomDeleter> scene;
};

// Registers the kind with CreateAtom.
void RegisterOglScene2D();

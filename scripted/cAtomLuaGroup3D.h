// The LGROUP3D element: a group of ordinary elements that a Lua module fills and rebuilds when the
// element is placed, resized or refreshed. Its placement keeps unit axes: a scale moves into its size.
#pragma once

#include "AtomHandles.h"
#include "cAtomList.h"
#include "cAtomMat3D.h"
#include "cLua.h"

#include <cstdint>
#include <string>

class cAtomLuaGroup3D : public cAtomMat3D {
public:
  static constexpr uint32_t kFlagBoxSnap = 1;     // a: snap points are a box's corners
  static constexpr uint32_t kFlagColorLock = 2;   // c: SetColor leaves the children alone
  static constexpr uint32_t kFlagSizeBox = 4;     // b: the box is the size box
  static constexpr uint32_t kFlagScaleFirst = 8;  // t: children scaled before OnTransfo
  static constexpr uint8_t kMarkerOneList = 100;
  static constexpr uint8_t kMarkerTwoLists = 101;
  static constexpr uint32_t kMaxModulePath = 32768; // characters kept: 32767
  static constexpr uint32_t kMaxObjectName = 64;
  static constexpr uint32_t kMaxVariableName = 64;
  static constexpr uint32_t kMaxVariableValue = 4096;

  cAtomLuaGroup3D();
  ~cAtomLuaGroup3D() override;

  // Names, size (1, 1, 1), the placement without shear and its scale moved into the size. No
  // event runs.
  void InitFromModule(const std::string &module, const std::string &object, const cMatrix3D &placement);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_LGROUP3D; }
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  // Moves and turns change the placement; a scale grows the size, scales the children and runs
  // OnTransfo. Without a transform only the event runs (refresh).
  void Transform3D(const cMatrix3D &transform) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override;
  int32_t Edit(void *parentWindow, void *pointer) override;
  void AfterTransform() override { Refresh(); }
  void SetColor(const cColor3D *material, uint32_t flags) override;
  bool HasMixedMaterials() override { return mainList.HasMixedMaterials(); }
  void Select(bool select) override;
  int LuaMethod(lua_State *state, const char *name) override;

  // Transform3D without a transform.
  void Refresh();
  // Moves the placement's scale into the size; answers that scale.
  void AbsorbScale(float v[3]);
  // Pushes the module's event; false when the module path is empty or anything is missing.
  bool PushEvent(cLua &lua, const char *event);
  // A plain group of clones of the children (the auxiliary list first, as a group), placed where the
  // element shows them; owned by the caller.
  cAtomList *ConvertToGroup() const;

  uint32_t groupFlags = 0;
  std::string modulePath;
  std::string objectName;
  LuaVarMap variables;
  cAtomList mainList;
  cAtomList auxList;
  float size[3] = {1, 1, 1};
  int32_t onTransfoPresent = 1;
  int32_t modifyPresent = 1;
  int32_t highlighted = 0;

private:
  enum class Event { Transfo, CanModify, Modify };
  int64_t RunEvent(Event event, bool &ok);
  void TransformWith(const cMatrix3D *transform);

  cAtomMemberMark mainMark{&mainList};
  cAtomMemberMark auxMark{&auxList};
};

// The names of the element's own methods, byte-sorted.
size_t LuaGroup3DMethodCount();
const char *LuaGroup3DMethodName(size_t i);

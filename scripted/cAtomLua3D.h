// The LUA3D element: a 3D element drawn by a Lua definition file. The definition's OnDraw runs
// once per compile and records what it draws as a program of 32-bit words; every draw replays
// that program through the current drawing interface, without Lua.
#pragma once

#include "cAtomMat3D.h"
#include "cLua.h"

#include <cstdint>
#include <string>
#include <vector>

class cAtomLua3D : public cAtomMat3D {
public:
  static constexpr uint8_t kRecordMarker = 100;
  static constexpr uint32_t kMaxDefinitionFile = 520; // characters kept: 519
  static constexpr uint32_t kMaxTypeName = 64;        // 63
  static constexpr uint32_t kMaxVariableName = 64;
  static constexpr uint32_t kMaxVariableValue = 4096;
  static constexpr size_t kMaxMatrixStack = 16;

  // Program opcodes.
  enum : uint32_t {
    kOpFlipNormal = 2,
    kOpPush,
    kOpPop,
    kOpPopMul,
    kOpReset,
    kOpTrans,
    kOpTransX,
    kOpTransY,
    kOpTransZ,
    kOpScale,
    kOpScaleX,
    kOpScaleY,
    kOpScaleZ,
    kOpRot,
    kOpRotX,
    kOpRotY,
    kOpRotZ,
    kOpArrayXY,
    kOpUseColor = 23,
    kOpDrawPara,
    kOpDrawPolygon,
    kOpDrawCylinder,
    kOpDrawPrism,
  };

  cAtomLua3D();
  ~cAtomLua3D() override;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_LUA3D; }
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &transform) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Reads the record, then compiles.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return hasOnModify; }
  // Runs the definition's OnModify; a non-zero integer answer recompiles and is the result.
  int32_t Edit(void *parentWindow, void *pointer) override;
  bool HasMixedMaterials() override { return true; }

  // Scale from the matrix, then the definition in a new compile context.
  void Compile();
  // Draws the program through the current trap, once through its words.
  void Replay();
  // Stock colour i (from 1) within the stock; otherwise (0, beyond) the element colour.
  cColor3D &GetStockColor(int32_t i);
  // True when the word at `id` begins an XY array of the program (with its points inside it).
  static bool IsArray(const std::vector<uint32_t> &program, uint32_t id);

  int32_t lua3dFlags = 0;
  std::vector<cColor3D> colourStock;
  std::string definitionFile;
  std::string typeName;
  LuaVarMap variables;
  // Compile products.
  float scale[3] = {1, 1, 1};
  float inverseScale[3] = {1, 1, 1};
  float extent[3] = {1, 1, 1};
  std::vector<uint32_t> program;
  bool hasOnModify = false;
  float textureSeed = 0;
  std::vector<cVector3D> attractors;

private:
  void ReplayPara(uint32_t code, const cMatrix3D &M);
  void ReplayPolygon(uint32_t id);
  void ReplayCylinder(uint32_t caps);
  void ReplayPrism(uint32_t id, uint32_t flags, float h, const cMatrix3D &M);
};

// The compile context: a script state, the element being compiled and the words recorded so far.
// Making one makes it current (the previous one waits on the stack of contexts); destroying it
// gives the previous one back.
class cLuaDraw {
public:
  explicit cLuaDraw(cAtomLua3D *element);
  ~cLuaDraw();
  cLuaDraw(const cLuaDraw &) = delete;
  cLuaDraw &operator=(const cLuaDraw &) = delete;

  // The compile proper: false when the file cannot be run or the table is missing.
  bool RunDefinition(const std::string &file, const std::string &type);

  cLua lua;
  cAtomLua3D *element;
  std::vector<uint32_t> words;
  std::vector<uint32_t> arrays; // offsets of the XY arrays among the words, in order
};

// The context the AtomLua3D_ctx functions write to (null outside a compile), and how many
// contexts wait below it.
cLuaDraw *CurrentLuaDraw();
size_t LuaDrawStackDepth();

// Instructions decoded so far by the compiles and replays of this process (a measure of their work).
uint64_t Lua3DInstructionsDecoded();

// Runs a definition file (or an include of one) in the state: below the program folder only, a
// name with an extension as given, else ".LUA" then ".OUT". Failures are reported.
bool IncludeDefinition(lua_State *L, const std::string &name);
// Registers the 27 drawing functions as the module "AtomLua3D_ctx", leaving its table on the stack.
void OpenLua3DContext(lua_State *L);

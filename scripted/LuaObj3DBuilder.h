// The build state of scripted mesh elements and the operations their methods and shape commands
// share.
#pragma once

#include "MeshBuilder.h"
#include "cAtomLuaObj3D.h"

#include <array>
#include <cstdint>
#include <vector>

struct cObj3DBuildState {
  float normal[3] = {0, 0, 1};
  float texCoord[2] = {0, 0};
  uint16_t textureMode = 0x4000;
  uint16_t textureOffset = 0;
  cMatrixStackPair3D stack;
  int32_t sequenceKind = -1;
  std::vector<int32_t> sequence;
};

inline constexpr uint16_t kTexAuto = 0x4000;
inline constexpr uint16_t kTexSwap = 0x1000;
inline constexpr uint16_t kTexOffset = 0x8000;

// The one build state of the program.
cObj3DBuildState &Obj3DBuild();
void ResetObj3DBuilder();

// The top matrix and its normal matrix (brought up to date).
const cMatrix3D &Obj3DTop();
const cMatrix3D &Obj3DNormalMatrix();
// p (row vector) through the top matrix.
void Obj3DTransformPoint(const float in[3], float out[3]);
// n through the normal matrix, not normalised.
void Obj3DTransformNormal(const float in[3], float out[3]);
void Obj3DNormalise(float n[3]);
// The dominant-axis projection of the shape commands (swap and offset bits, no units factor).
void ProjectTexCoord(const float n[3], const float p[3], float uv[2]);
// Appends a vertex record and answers its 0-based index.
int32_t Obj3DAppendVertex(cObj3DView &parts, const float uv[2], const float n[3], const float p[3]);
// Adds a face (kind, current colour, 0-based indices) through the merging rule.
void Obj3DAddFace(cObj3DView &parts, int32_t kind, std::vector<int32_t> indices);
// Closes an index list as face("P") does (outlines -9, tessellated -4/-5/-6) or as another kind.
void Obj3DCloseFace(cObj3DView &parts, int32_t kind, const std::vector<int32_t> &oneBased);
// The same, the list itself becoming the face where it can.
void Obj3DCloseFace(cObj3DView &parts, int32_t kind, std::vector<int32_t> &&oneBased);

// The vertex method's work once its arguments are read: a vertex at `local` (through the top
// matrix) with the current normal and texture coordinates; answers its 0-based index.
int32_t Obj3DVertex(cObj3DView &parts, const float local[3]);

// The shape and profile commands once their arguments are read (`size` the element's size).
void Obj3DRectangle(cObj3DView &parts, const float corner[3], float width, float height);
void LuaObj3DBox(cObj3DView &parts, const float size[3]);
void LuaObj3DVertJamb(cObj3DView &parts, const float size[3], float e, float z1, float w, float z2);
// Profiles of {x, z} pairs; border-flat adds nothing below two pairs, border-smooth answers false.
void LuaObj3DBorderFlatXZ(cObj3DView &parts, const float size[3], const std::vector<std::array<float, 2>> &profile);
bool LuaObj3DBorderSmoothXZ(cObj3DView &parts, const float size[3], const std::vector<std::array<float, 2>> &profile);

// Argument helpers of methods and commands: a script error with the message; a point (a Vec3 or a
// table {x, y [, z]}, z 0 when absent; "Invalid argument" otherwise).
[[noreturn]] void Obj3DRaise(lua_State *L, const char *message);
void Obj3DReadPoint(lua_State *L, int index, float out[3]);

// Method lookup (LuaMethod) and command dispatch (LuaProperty) of the element.
int Obj3DPushMethod(lua_State *L, const char *name); // 0 when not one of the 36
bool Obj3DRunCommand(lua_State *L, cAtomLuaObj3D &self, const char *name, int &results);
// The number of methods and whether the table is sorted byte-wise (tests).
size_t Obj3DMethodCount();
bool Obj3DMethodsSorted();

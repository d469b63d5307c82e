// What the 3D primitives need from folders above or beside them: the function mode's line switch,
// the edit dialogs and the script values of matrices. Each is a small hook or
// interface that its owner installs; without one the primitives do the documented fallback.
#pragma once

#include "cMatrix3D.h"

#include <cstdint>
#include <optional>
#include <vector>

class cGlTrapCall;
class cAtomBox;
class cAtomArc3D;
class cAtomCone3D;

// ---- the function mode's line option ----------------------------------------------------------------

// Answers whether the object of the function mode (17) passes lines to its receiver (bit 0 of its
// line option), so that elements draw outlines there. Installed by that mode; without it mode 17
// counts as a surface mode.
using LineOptionQueryFn = bool (*)(const cGlTrapCall &trap);
LineOptionQueryFn SetFunctionModeLineQuery(LineOptionQueryFn query);

// True in the modes where the box, cylinder, arc and cone draw outlines: modes below 6 (negative
// ones too), and mode 17 while its line option is on.
bool IsOutlineDrawMode();

// ---- edit dialogs -------------------------------------------------------------------------------

// The element dialogs of the dialog folder. Each runs modally over `parentWindow` on the element
// and answers what the element's Edit answers: 1 after OK (the element changed), 0 after Cancel.
class cPrimitiveDialogs {
public:
  virtual ~cPrimitiveDialogs() = default;
  // Mapping radio buttons and chamfer ("Modification Parallélépipède"); sets the box's flags and
  // chamfer (the accepted chamfer also becomes BoxChamferDefault).
  virtual int32_t EditBox(cAtomBox &box, void *parentWindow) = 0;
  // Angle, full circle, sector ("Arc de Cercle").
  virtual int32_t EditArc(cAtomArc3D &arc, void *parentWindow) = 0;
  // Angle, full circle, sector, top and bottom faces ("Arc de Cone").
  virtual int32_t EditCone(cAtomCone3D &cone, void *parentWindow) = 0;
};
// Answers the dialogs it replaces; null removes them (Edit then answers 0).
cPrimitiveDialogs *SetPrimitiveDialogs(cPrimitiveDialogs *dialogs);
cPrimitiveDialogs *PrimitiveDialogs();

// ---- script values of matrix elements ---------------------------------------------------------------

// What the script methods of matrix elements need of a script call beyond the common element
// arguments (ScriptHost.h): the Vec3 and Mat3 values. The script folder's call object implements
// it beside cScriptCall; the methods find it with dynamic_cast.
class cMatrixScriptValues {
public:
  virtual ~cMatrixScriptValues() = default;
  // Pushes a new Vec3 (flags/id word as given).
  virtual void PushVec3(float x, float y, float z, uint32_t word) = 0;
  // Pushes a new Mat3 holding a copy of the matrix.
  virtual void PushMat3(const cMatrix3D &matrix) = 0;
  virtual void PushBool(bool value) = 0;
  // The Mat3 at a position, or nullopt with the standard argument type error recorded.
  virtual std::optional<cMatrix3D> ArgMat3(int position) = 0;
};

// ---- script values of the indexed mesh -----------------------------------------------------------

// What the indexed mesh's script methods need beyond the common arguments: a sequence of integers
// as a result and a point argument. The script folder's call object implements it beside
// cScriptCall; the methods find it with dynamic_cast.
class cIndexedMeshScriptValues {
public:
  virtual ~cIndexedMeshScriptValues() = default;
  // Pushes a new table {values[0], values[1], ...} (a sequence from 1).
  virtual void PushIntegerSequence(const std::vector<int64_t> &values) = 0;
  // A Vec3, or a table {x, y [, z]} (z 0 when absent), at a position; nullopt with the standard
  // argument error recorded otherwise.
  virtual std::optional<cVector3D> ArgVec3OrTable(int position) = 0;
};

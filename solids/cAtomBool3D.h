// The boolean mesh element BOOL3D: a closed solid mesh, its primitive builders and the boolean
// operation run by the outside tool.
#pragma once

#include "cAtomMesh3D.h"

#include <cstdint>

class cAtomBool3D : public cAtomMesh3D {
public:
  // The operation characters of BooleanWith.
  static constexpr char kDifference = '-'; // A minus B
  static constexpr char kUnion = '+';
  static constexpr char kIntersection = '*';
  static constexpr char kExclusive = '^'; // (A - B) and (B - A), two solids

  cAtomBool3D() = default;

  int32_t TypeId() const override { return ATOM_BOOL3D; }
  void Draw(uint32_t) override { DrawMesh(false); }
  // The mesh record, then int32 1.
  bool Save(cVirtualArc &arc) override;
  // The mesh record, then one int32 read and ignored.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;

  // A op B through the outside tool (BooleanTool.h): a new element with A's header and material,
  // owned by the caller, or null (operands not writable, tool missing, stopped after the wait, or
  // no valid PLY result). An operation character other than the four gives null.
  static cAtomBool3D *BooleanWith(const cAtomMesh3D &a, const cAtomMesh3D &b, char operation);

  // kind 1 the unit box, 2 the cylinder (radius 1, z 0 to 1), 3 the cone; detail 0 gives 32
  // segments, 1 gives 48; other kinds null.
  static cAtomBool3D *CreatePrimitive(int32_t kind, uint8_t detail);
  // Apex at the origin, base of radius 1 centred on (0, 0, 1); null below 3 or above 16384 segments.
  static cAtomBool3D *CreateCone(int32_t segments);
  // Poles on the z axis; null below 3 rings or segments, above 16384 of either or 2^24 vertices.
  static cAtomBool3D *CreateSphere(int32_t rings, int32_t segments, float radius);
  // About the z axis; null below 3 rings or segments, above 16384 of either or 2^24 vertices.
  static cAtomBool3D *CreateTorus(int32_t rings, int32_t segments, float ringRadius, float tubeRadius);
};

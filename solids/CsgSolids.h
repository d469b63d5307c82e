// The solid kernel: differences of convex polyhedra evaluated face by face in double precision,
// and the convex prisms it works on, built from planar outlines.
#pragma once

#include "cCsgMesh.h"

#include <vector>

class cAtomIndex3D;
struct cMatrix3D;

// Clips every face of `mesh` against the sections of the meshes of `others` (all but `mesh`
// itself) whose boxes meet its box, face by face in the face's plane, and appends the parts:
// op '-' the parts outside every other mesh (a face meeting none comes out whole), op '&' the
// parts inside some other mesh. A face of fewer than three vertices, with an index outside the
// vertices, without a plane or beyond Clipper's range contributes nothing (the last three are
// traced). Always true.
bool CsgClipMeshFaces(char op, const cCsgMesh &mesh, const std::vector<cCsgMesh> &others,
                      std::vector<CsgPolygon> &out);

// The union of the bases minus the union of the tools, as polygons: the faces of the bases outside
// every tool, then the faces of the tools inside the bases, turned round (contours reversed, normal
// and offset negated) so that cavity walls face out of the material: one closed, consistently
// oriented surface, counter-clockwise seen from outside. Solids whose faces turn inward count as
// the same solids turned outward. Evaluated exactly (CsgSubtractExact), so faces in one plane come
// out right; operands that are no closed surface fall back to clipping face by face against the
// sections of the other operand (bases then not clipped against each other, faces in one plane
// not told apart). False only when memory ran out (what was appended stays).
bool CsgSubtract(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools,
                 std::vector<CsgPolygon> &out);

// The difference as a new indexed mesh (the caller owns it) filled through the mesh builder: one
// primitive per result polygon of at least three vertices. None when no polygon results.
cAtomIndex3D *CsgSubtractToIndexedMesh(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools);

// Convex prisms of a 2D outline (x, y; z ignored): the outline split into the fewest convex parts,
// each part scaled by `factor` about its own centroid, its bottom at z = 0 and top at z = 1, then
// placed by `placement`. One mesh per part appended to `out`; true when at least one part gave a
// mesh.
bool CsgConvexPartsFromPolygon(const std::vector<cCsgVertex> &outline, const cMatrix3D &placement,
                               std::vector<cCsgMesh> &out, double factor);

// Convex prisms of a planar 3D outline extruded by `distance` along its Newell normal (the other
// side for a negative distance), faces counter-clockwise seen from outside either way. With `extendReflexCorners`, each part's
// copy of a reflex outline corner moves 5e-4 further along the part's outline edge, so neighbouring
// prisms overlap. True when at least one part gave a mesh.
bool CsgExtrudePolygon(const std::vector<cCsgVertex> &outline, double distance, std::vector<cCsgMesh> &out,
                       bool extendReflexCorners);

// The outward shift of a reflex corner in each part of CsgExtrudePolygon.
inline constexpr double kReflexCornerExtension = 5e-4;

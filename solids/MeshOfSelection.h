// One free mesh (MESH3D) of the selected elements of a list, captured as they draw.
#pragma once

class cAtomList;
class cAtomMesh3D;

// Draws each selected top-level element of `list` once in the primitive-capture mode, in world
// space (identity matrices), keeping surfaces only (triangles, strips, fans and quads split into
// their convex pieces, turned round under clockwise front faces), and gathers them as faces of a
// new mesh: vertices
// within 0.01 of each other are shared. The first element that gives faces gives the mesh its
// header (name, turn, class word, text) and its material (a group's from its first child, down
// through nested first children). Null, with nothing made, when no element gave a face or the
// capture mode is not installed. The caller owns the mesh.
cAtomMesh3D *MeshOfSelection(cAtomList &list);

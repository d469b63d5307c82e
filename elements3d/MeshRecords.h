// The record pieces that the indexed meshes share: the interleaved vertices, the colour stock and
// the faces, each a count followed by its entries.
#pragma once

#include "MeshBuilder.h"
#include "cColor3D.h"

#include <cstdint>
#include <vector>

class cVirtualArc;

// int32 count, then 32 bytes a vertex (u, v, normal, position). False at the first failed write.
bool SaveMeshVertices(cVirtualArc &arc, const std::vector<cIndexVertex3D> &vertices);
// Refuses a negative count, one beyond the bytes left, a failed read and a value that is not finite.
bool LoadMeshVertices(cVirtualArc &arc, std::vector<cIndexVertex3D> &vertices);

// int32 count, then one colour record each.
bool SaveColourStock(cVirtualArc &arc, const std::vector<cColor3D> &stock);
// Refuses a negative count, one beyond the bytes left and a bad colour record.
bool LoadColourStock(cVirtualArc &arc, std::vector<cColor3D> &stock);

// int32 count, then per face int16 kind, int16 colour, int32 n and n int32 indices.
bool SaveMeshFaces(cVirtualArc &arc, const std::vector<cIndexFace3D> &faces);
// Refuses counts that are negative or beyond the bytes left, a kind that `kindAccepted` (when
// given) refuses, and an index outside 0 .. vertexCount - 1.
bool LoadMeshFaces(cVirtualArc &arc, std::vector<cIndexFace3D> &faces, size_t vertexCount,
                   bool (*kindAccepted)(int32_t kind));

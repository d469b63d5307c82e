// The shared record pieces of the indexed meshes.
#include "MeshRecords.h"

#include "cVirtualArc.h"

#include <cmath>

// Writes mesh vertices, colour stock and faces to an archive and reads them back. Savers and
// loaders use the same field order, so a change on one side needs the same change on the other.
// The loaders test the count before they resize, which keeps a damaged count from asking for a
// huge allocation. They then fill the vector in place, so after a false return it may hold partly
// read entries. Faces are checked against the vertex count, so the vertices have to be known
// first.
bool SaveMeshVertices(cVirtualArc &arc, const std::vector<cIndexVertex3D> &vertices)
{
  if (!arc.WriteValue(int32_t(vertices.size())))
    return false;
  for (const cIndexVertex3D &v : vertices)
    for (float f : {v.u, v.v, v.nx, v.ny, v.nz, v.x, v.y, v.z})
      if (!arc.WriteValue(f))
        return false;
  return true;
}

bool LoadMeshVertices(cVirtualArc &arc, std::vector<cIndexVertex3D> &vertices)
{
  int32_t count = 0;
  // The count is widened before the multiplication so that the product cannot wrap; a negative
  // count is refused before that cast.
  if (!arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * sizeof(cIndexVertex3D)))
    return false;
  vertices.resize(size_t(count));
  for (cIndexVertex3D &v : vertices)
    for (float *f : {&v.u, &v.v, &v.nx, &v.ny, &v.nz, &v.x, &v.y, &v.z})
      if (!arc.ReadValue(*f) || !std::isfinite(*f))
        return false;
  return true;
}

bool SaveColourStock(cVirtualArc &arc, const std::vector<cColor3D> &stock)
{
  if (!arc.WriteValue(int32_t(stock.size())))
    return false;
  for (const cColor3D &c : stock)
    if (!c.Save(arc))
      return false;
  return true;
}

bool LoadColourStock(cVirtualArc &arc, std::vector<cColor3D> &stock)
{
  int32_t count = 0;
  // Every colour record takes more than one byte, so the bytes left bound the count.
  if (!arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count)))
    return false;
  stock.resize(size_t(count));
  for (cColor3D &c : stock)
    if (!c.Load(arc))
      return false;
  return true;
}

bool SaveMeshFaces(cVirtualArc &arc, const std::vector<cIndexFace3D> &faces)
{
  if (!arc.WriteValue(int32_t(faces.size())))
    return false;
  for (const cIndexFace3D &face : faces) {
    if (!arc.WriteValue(face.kind) || !arc.WriteValue(face.colour) || !arc.WriteValue(int32_t(face.indices.size())))
      return false;
    for (int32_t index : face.indices)
      if (!arc.WriteValue(index))
        return false;
  }
  return true;
}

bool LoadMeshFaces(cVirtualArc &arc, std::vector<cIndexFace3D> &faces, size_t vertexCount,
                   bool (*kindAccepted)(int32_t kind))
{
  int32_t count = 0;
  // Eight bytes is the smallest face, 2 + 2 + 4 with no indices, so 10 faces need at least 80
  // bytes.
  if (!arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * 8))
    return false;
  faces.resize(size_t(count));
  for (cIndexFace3D &face : faces) {
    int32_t indexCount = 0;
    // The kind is read before it is judged, and a null `kindAccepted` lets any kind through.
    if (!arc.ReadValue(face.kind) || !arc.ReadValue(face.colour) || (kindAccepted && !kindAccepted(face.kind)) ||
        !arc.ReadValue(indexCount) || indexCount < 0 || !arc.HasBytes(uint64_t(indexCount) * 4))
      return false;
    face.indices.resize(size_t(indexCount));
    for (int32_t &index : face.indices)
      if (!arc.ReadValue(index) || index < 0 || size_t(index) >= vertexCount)
        return false;
  }
  return true;
}

// The bodies shared by the mesh-import fuzz targets and their replay test: the boolean tool's PLY
// result reader and the OBJ and MTL readers over arbitrary text. They abort when a read breaks
// the mesh invariants (an index outside the vertices, a coordinate that is not finite) or when a
// refused PLY text changed the mesh.
#pragma once

#include "ObjImport.h"
#include "TraceOutput.h"
#include "cAtomBool3D.h"
#include "cAtomList.h"
#include "cAtomMulti3D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string_view>

namespace solidstest {

constexpr size_t kMaxMeshImportInput = 64 * 1024; // larger inputs only slow the fuzzer down

// Fuzz targets: swallows the readers' trace lines for the rest of the process (an output window with a spent budget
// takes them silently).
inline void SilenceTrace()
{
  struct cNullWindow final : cOutputWindowSink {
    bool IsEmpty() const override { return true; }
    void Append(std::string_view) override {}
  };
  static cNullWindow window;
  static const bool silenced = (TraceOutput().SetOutputWindow(&window), TraceOutput().SetOutputWindowBudget(0), true);
  (void)silenced;
}

inline void CheckPlyRead(const uint8_t *data, size_t size)
{
  if (size > kMaxMeshImportInput)
    return;
  std::unique_ptr<cAtomBool3D> mesh(cAtomBool3D::CreateCone(5));
  const std::vector<cVector3D> vertices = mesh->vertices;
  const std::vector<cMeshFace3D> faces = mesh->faces;
  if (!mesh->ReadPly(std::string_view(reinterpret_cast<const char *>(data), size))) {
    if (mesh->vertices != vertices || mesh->faces != faces)
      std::abort();
    return;
  }
  if (mesh->vertices.size() < 4 || mesh->faces.size() < 4)
    std::abort();
  for (const cVector3D &v : mesh->vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      std::abort();
  for (const cMeshFace3D &face : mesh->faces) {
    if (face.indices.size() < 3)
      std::abort();
    for (uint32_t index : face.indices)
      if (index >= mesh->vertices.size())
        std::abort();
  }
}

inline void CheckMultiPart(const cAtom *element)
{
  const auto *part = dynamic_cast<const cAtomMulti3D *>(element);
  if (!part)
    std::abort();
  for (const cMultiVertex3D &v : part->vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.nx) ||
        !std::isfinite(v.u) || !std::isfinite(v.v))
      std::abort();
  for (const cMultiFace3D &face : part->faces)
    for (int32_t index : face.indices)
      if (index < 0 || size_t(index) >= part->vertices.size())
        std::abort();
}

// The first byte picks the scale (0 or 2); the rest is the OBJ text, read without libraries, and
// then as an MTL text.
inline void CheckObjImport(const uint8_t *data, size_t size)
{
  if (size == 0 || size > kMaxMeshImportInput)
    return;
  const float height = (data[0] & 1) ? 2.0f : 0.0f;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::istringstream obj(text);
  std::unique_ptr<cAtom> result(ImportWavefrontObj(obj, {}, height));
  if (auto *group = dynamic_cast<cAtomList *>(result.get())) {
    if (group->Count() < 2)
      std::abort();
    for (const cAtom *c = group->First(); c; c = c->next)
      CheckMultiPart(c);
  } else if (result) {
    CheckMultiPart(result.get());
  }
  cObjMaterialMap materials;
  std::istringstream mtl(text);
  ReadWavefrontMtl(mtl, materials);
}

} // namespace solidstest

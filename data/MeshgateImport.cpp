// The mesh plug-in's import.
#include "MeshgateImport.h"

#include "MessageBox.h"
#include "SharedLibrary.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cAtomMesh3D.h"
#include "cMatrix3D.h"

#include <algorithm>
#include <cmath>

namespace {
// Turns a model file into mesh elements through a plug-in that is opened for the one call.
// ImportMeshgateFile selects each part in turn and MeshFromImportPart copies it into an element of
// its own, so the plug-in's mesh can be released before the result is assembled. Several parts are
// wrapped in a group, a single one is returned bare, and the result is then moved to the origin.
constexpr const char *kPluginFile = "Meshgate.so";

void Box(const char *text, const char *caption) { mdlt::ShowMessageBox(text, caption, mdlt::MB_OK); }

// A value that is not finite becomes 0 before the conversion, since clamp lets NaN through and
// converting that to int is undefined. The fraction is cut off: 0.5 gives 127.
uint8_t Byte(float v) { return uint8_t(int((std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f) * 255)); }
} // namespace

cAtomMesh3D *MeshFromImportPart(cMeshgateMesh &mesh)
{
  const int indexCount = mesh.IndexCount(), vertexCount = mesh.VertexCount();
  if (indexCount < 3 || vertexCount < 3)
    return nullptr;
  auto *result = new cAtomMesh3D;
  result->vertices.reserve(size_t(vertexCount));
  for (int i = 0; i < vertexCount; ++i) {
    const float *p = mesh.Vertex(i);
    if (!p || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      TracePrintf("Meshgate: a part with a vertex that is not a number skipped\n");
      delete result;
      return nullptr;
    }
    result->vertices.push_back({p[0], p[1], p[2]});
  }
  cMeshFace3D face;
  // Ends the face being collected: with fewer than three corners it is dropped, and either way the
  // next one starts empty. Indices 0 1 2 -1 0 2 3 give two triangles.
  auto close = [&] {
    if (face.indices.size() >= 3) {
      result->ComputeFaceNormal(face);
      result->faces.push_back(face);
    }
    face = {};
  };
  for (int i = 0; i < indexCount; ++i) {
    const int16_t index = mesh.Index(i);
    if (index < 0)
      close();
    else if (index < vertexCount)
      face.indices.push_back(uint32_t(index));
  }
  // The last face may have no negative index after it, so it is closed here; after a trailing one
  // this does nothing.
  close();
  if (const float *c = mesh.PartColour()) {
    result->material.r = Byte(c[0]);
    result->material.g = Byte(c[1]);
    result->material.b = Byte(c[2]);
    result->material.a = 255;
  }
  result->MergeCoplanarFaces();
  return result;
}

cAtom *ImportMeshgateFile(const std::string &fileName, const std::filesystem::path &folder)
{
  mdlt::cSharedLibrary library;
  const std::filesystem::path path = (folder.empty() ? PluginFolder() : folder) / kPluginFile;
  if (!library.Open(path)) {
    Box("Failed to load Meshgate.dll", "Error");
    return nullptr;
  }
  auto import = reinterpret_cast<MeshgateImportFn>(library.Symbol("ImportMesh"));
  auto release = reinterpret_cast<MeshgateFreeFn>(library.Symbol("FreeMesh"));
  // Only the import function is required; without the release function the mesh is simply not
  // released.
  if (!import) {
    Box("Failed to get processus address in Meshgate.dll", "Error");
    return nullptr;
  }
  cMeshgateMesh *mesh = import(fileName.c_str());
  if (!mesh)
    return nullptr;
  cAtom *chain = nullptr;
  const int parts = mesh->PartCount();
  for (int i = 0; i < parts; ++i) {
    // Must come before the conversion, whose queries all concern the selected part.
    mesh->SelectPart(i);
    if (cAtomMesh3D *part = MeshFromImportPart(*mesh)) {
      // Each part goes in front of the earlier ones, so parts 0, 1, 2 are chained as 2, 1, 0.
      part->next = chain;
      chain = part;
    }
  }
  if (release)
    release(mesh);
  if (!chain) {
    Box("No suitable 3D data in file.", "Info");
    return nullptr;
  }
  cAtom *result = chain;
  if (chain->next) {
    auto *group = new cAtomList;
    group->PrependChain(chain);
    group->modified = true;
    result = group;
  }
  cBoundBox3D box;
  result->ExtentPoints(nullptr, box);
  if (!box.empty) {
    cMatrix3D move;
    // An extent starting at (5, 0, -2) is moved by (-5, 0, 2).
    Matrix3DTranslate(move, -box.minX, -box.minY, -box.minZ);
    result->TransformAll(move);
  }
  return result;
}

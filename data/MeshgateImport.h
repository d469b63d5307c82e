// The outside mesh plug-in "Meshgate.so" (beside the PDF plug-in): loaded for one import, its
// mesh parts turned into MESH3D elements, freed again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class cAtom;
class cAtomMesh3D;

// The plug-in's mesh object, owned by the plug-in: its operations in this slot order are the
// interface with outside code (no destructor slot; it is released through FreeMesh).
class cMeshgateMesh {
public:
  virtual int PartCount() = 0;
  virtual void SelectPart(int index) = 0; // the queries below concern this part
  virtual void Reserved() = 0;            // not used by the studio
  virtual const float *PartColour() = 0;  // red, green, blue in 0..1
  virtual int IndexCount() = 0;
  virtual int16_t Index(int i) = 0; // a negative value ends the current face
  virtual int VertexCount() = 0;
  virtual const float *Vertex(int i) = 0; // x, y, z

protected:
  ~cMeshgateMesh() = default;
};

// The plug-in's exports.
extern "C" {
using MeshgateImportFn = cMeshgateMesh *(*)(const char *fileName);
using MeshgateFreeFn = void (*)(cMeshgateMesh *mesh);
}

// One MESH3D, or a new group of one per part (the last part first), moved so that its extent
// starts at the origin; null (with its message) otherwise. `folder`: where the plug-in lies
// (empty: beside the PDF plug-in).
cAtom *ImportMeshgateFile(const std::string &fileName, const std::filesystem::path &folder = {});
// The MESH3D of the part selected in the object, or null (fewer than 3 indices or vertices, or a
// vertex that is not a number). The colour is clamped to 0..1 before it becomes bytes.
cAtomMesh3D *MeshFromImportPart(cMeshgateMesh &mesh);

/*
 * Turns what selected elements draw into mesh faces: each element is drawn in capture mode, the
 * recorded macro hands its polygons to a sink, and the sink appends them to one mesh shared by the
 * whole run. The draw mode is saved before the loop and restored after it, whichever way the loop
 * ends.
 */
#include "MeshOfSelection.h"

#include "cAtomList.h"
#include "cAtomMesh3D.h"
#include "cGlMacro.h"
#include "cGlTrapCall.h"

#include <memory>

namespace {

// Indices count from the start of the whole mesh, not of the current element, so faces can refer
// to vertices added by earlier elements. Holds only a reference: the mesh must outlive it.
class cMeshSink final : public cMacroMeshSink {
public:
  explicit cMeshSink(cAtomMesh3D &mesh) : mesh(mesh) {}
  int32_t VertexCount() const override { return int32_t(mesh.vertices.size()); }
  cVector3D Vertex(int32_t index) const override { return mesh.vertices[size_t(index)]; }
  int32_t AddVertex(const cVector3D &point) override
  {
    mesh.vertices.push_back(point);
    return int32_t(mesh.vertices.size() - 1);
  }
  void AddFace(const std::vector<int32_t> &indices) override
  {
    cMeshFace3D face;
    face.indices.assign(indices.begin(), indices.end());
    mesh.faces.push_back(std::move(face));
  }

private:
  cAtomMesh3D &mesh;
};

// The element whose material a capture takes: a group's first child, down through nested groups.
cAtom *MaterialSource(cAtom *element)
{
  while (element && element->IsList()) {
    cAtom *first = static_cast<cAtomList *>(element)->First();
    // An empty group is returned itself.
    if (!first)
      break;
    element = first;
  }
  return element;
}

} // namespace

cAtomMesh3D *MeshOfSelection(cAtomList &list)
{
  auto mesh = std::make_unique<cAtomMesh3D>();
  cMeshSink sink(*mesh);
  bool captured = false;
  const cDrawModeState saved = SaveDrawModeState();
  for (cAtom *e = list.First(); e; e = e->next) {
    if (!e->selectionNumber)
      continue;
    // A refusal ends the loop, but faces gathered from earlier elements are still returned.
    if (!SetDrawMode(12, 1)) // surfaces only, each a convex piece or a polygon wound outward
      break;
    cGlTrapCall *trap = CurrentTrap;
    trap->PushMatrix();
    trap->LoadIdentity();
    e->Draw(0);
    trap->PopMatrix();
    // Owned here, so each macro is freed before the next element draws.
    std::unique_ptr<cGlMacro> macro(trap->TakeMacro());
    const size_t before = mesh->faces.size();
    if (macro)
      macro->CollectPolygons(sink);
    // With 6 faces before and still 6 after, the element gave nothing and must not supply the
    // header.
    if (mesh->faces.size() == before)
      continue;
    if (!captured) {
      mesh->CopyHeader(*e);
      if (cAtom *source = MaterialSource(e))
        if (const cColor3D *material = source->GetColor())
          mesh->material = *material;
    }
    captured = true;
  }
  RestoreDrawModeState(saved);
  if (!captured)
    return nullptr;
  // Needed because the sink fills in only the indices of a face.
  mesh->RecomputeFaceNormals();
  return mesh.release();
}

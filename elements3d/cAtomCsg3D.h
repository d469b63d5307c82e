// The cut element CUT3D: convex solids minus convex tool solids, shown as an indexed mesh.
#pragma once

#include "cAtomIndex3D.h"
#include "cCsgMesh.h"

#include <cstdint>
#include <vector>

class cAtomList;
class cScriptCall;
struct cVertex3D;

// When on (at program start), every rebuild ends by smoothing the normals of coincident vertices.
// Not stored; the element's edit dialog toggles it.
extern bool SmoothCutSurfaces;

// The solids and tools live in the element's own frame. The difference is evaluated by the solid
// kernel (CsgKernel.h) and poured into the inherited faces and vertices whenever the lists change.
class cAtomCsg3D : public cAtomIndex3D {
public:
  static constexpr int32_t kCutRecordVersion = 100;
  static constexpr double kPointToolInflation = 1.0001; // tools built from points
  static constexpr double kLentToolInflation = 1.00051; // solids lent by another cut element

  cAtomCsg3D() = default;

  int32_t TypeId() const override { return ATOM_CUT3D; }
  void Dump() override;
  // The indexed mesh; in the selection mode also the outline of the highlighted tool, under the
  // element's matrix.
  void DrawInFrame() override;
  // The indexed-mesh record, then version 100 and the solid and tool lists (count, meshes).
  bool Save(cVirtualArc &arc) override;
  // Refuses another version and any mesh that does not read (see cCsgMesh::Load); no rebuild.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The cut dialog (installed by the element dialogs) with the view's window and its
  // construction points; when it reports a change the element is rebuilt and Edit answers 1.
  // Without a dialog nothing changes (0).
  int32_t Edit(void *parentWindow, void *points) override;
  // "cut", "fixResult", then the indexed mesh's methods.
  int LuaMethod(lua_State *state, const char *name) override;

  // A new element of a shape of construction points (world coordinates): null below 2 points or
  // when the shape cannot be built. Options bit 0 exchanges the texture axes. `placement` (or
  // null) is the active placement matrix.
  static cAtomCsg3D *Create(int32_t options, int32_t count, const cVertex3D *points, const cMatrix3D *placement);

  // Adds the shape of the points (2: a box, 3: a cylinder, 4 or more: the outline of all but the
  // last point extruded to the last) to the tools when asked and solids exist, else to the
  // solids. True when a mesh was added.
  bool AddShape(int32_t count, const cVertex3D *points, bool asTool, const cMatrix3D *placement);
  // Copies of the other element's solids, taken into this element's frame, added as tools
  // (inflated by 1.00051) or as solids. False when the other has no solids.
  bool AddSolidsOf(const cAtomCsg3D &other, bool asTool);
  // Evaluates solids minus tools into the mesh. False (mesh kept) without a solid kernel.
  bool Rebuild();
  // With exactly two selected direct children of the list, each a cut element or a group: the
  // one selected later (each of its cut elements, or itself) takes the solids of the one selected
  // first as tools and is rebuilt. True when a solid was lent.
  static bool CutSelected(const cAtomList &list);

  // The script method bodies (positions: 1 the element, arguments from 2).
  static int CutCall(cAtom &self, cScriptCall &call, int methodId);

  std::vector<cCsgMesh> solids;
  std::vector<cCsgMesh> tools;
  int32_t highlightedTool = 0; // 1-based tool the edit dialog shows; 0 none; not stored
};

// The cut element's edit dialog, installed at start-up: answers non-zero when the element changed
// (shapes added, tools deleted or extracted, the smoothing switched).
class cCutEditDialog {
public:
  virtual ~cCutEditDialog() = default;
  virtual int32_t EditCut(cAtomCsg3D &cut, void *parentWindow, void *points) = 0;
};
// Installs the dialog and answers the one it replaces.
cCutEditDialog *SetCutEditDialog(cCutEditDialog *dialog);

// What the cut element's script methods need of a script call beyond cScriptCall. The script
// folder's call object implements it; the methods find it with dynamic_cast.
class cCutScriptValues {
public:
  enum class Kind { kNone, kNil, kBoolean, kTable, kElement, kOther };
  virtual ~cCutScriptValues() = default;
  // What the value at a position is (kNone past the last argument).
  virtual Kind ArgKind(int position) = 0;
  // The elements of a table of element references; nullopt with the error recorded when an
  // entry is not an element reference ("Invalid reference to NULL Atom" for a null one).
  virtual std::optional<std::vector<cAtom *>> ArgElementTable(int position) = 0;
  // A boolean, or nullopt with the standard argument error recorded.
  virtual std::optional<bool> ArgBoolean(int position) = 0;
  virtual void PushBoolean(bool value) = 0;
  // Pushes a reference to a new element that the script must place (not linked anywhere).
  virtual void PushNewElement(cAtom *element) = 0;
};

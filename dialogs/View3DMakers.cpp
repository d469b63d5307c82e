// What the 3D views' selection edits reach in the dialog folder: the creation factory over the
// construction points and the mesh capture of the selection. The contact move is not built yet:
// its command traces its name and changes nothing.
#include "Create3D.h"
#include "MeshOfSelection.h"
#include "TraceOutput.h"
#include "View3DElementMaker.h"
#include "cAtomMesh3D.h"

namespace {
class cDialogView3DElementMaker : public cView3DElementMaker {
public:
  cAtom *CreateFromPoints(const cConstruct3D &points, HWND window, int32_t typeId, int32_t kind,
                          void *object) override
  {
    return CreateAtom3DFromPoints(points, window, typeId, kind, object);
  }
  cAtom *MeshFromSelection(cAtomList &main) override { return MeshOfSelection(main); }
  bool ContactMove(cAtomList &, const cVector3D &, cVector3D &) override
  {
    TracePrintf("contact move: not available\n");
    return false;
  }
};
} // namespace

void InstallView3DElementMaker()
{
  static cDialogView3DElementMaker maker;
  SetView3DElementMaker(&maker);
}

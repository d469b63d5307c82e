// What the 3D views' selection edits reach in the dialog folder: the creation factory over the
// construction points. The mesh capture of the selection and the contact move are not reached
// from here yet: those commands trace their names and change nothing.
#include "Create3D.h"
#include "TraceOutput.h"
#include "View3DElementMaker.h"

namespace {
class cDialogView3DElementMaker : public cView3DElementMaker {
public:
  cAtom *CreateFromPoints(const cConstruct3D &points, HWND window, int32_t typeId, int32_t kind,
                          void *object) override
  {
    return CreateAtom3DFromPoints(points, window, typeId, kind, object);
  }
  cAtom *MeshFromSelection(cAtomList &) override
  {
    TracePrintf("mesh of the selection: not available\n");
    return nullptr;
  }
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

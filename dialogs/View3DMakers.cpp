// What the 3D views' selection edits reach in the dialog folder: the creation factory over the
// construction points, the mesh capture of the selection and the contact move.
#include "ContactMove.h"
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
  bool ContactMove(cAtomList &main, const cVector3D &move, cVector3D &result) override
  {
    return ContactMoveSelection(main, move, result);
  }
};
} // namespace

void InstallView3DElementMaker()
{
  static cDialogView3DElementMaker maker;
  SetView3DElementMaker(&maker);
}

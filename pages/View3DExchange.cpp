#include "View3DExchange.h"

#include "MessageBoxes.h"
#include "TessMemo.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtomPolyg3D.h"
#include "cAtomList.h"
#include "cView3D.h"

namespace {
cView3DExchange *installedExchange = nullptr;
} // namespace

cView3DExchange *SetView3DExchange(cView3DExchange *exchange)
{
  cView3DExchange *old = installedExchange;
  installedExchange = exchange;
  return old;
}
cView3DExchange *View3DExchange() { return installedExchange; }

bool IsExchangeCommand3D(int id) { return id == kImportCommand3D || id == kExportCommand3D; }

bool RunExchangeCommand3D(cView3D &view, int id)
{
  if (!IsExchangeCommand3D(id))
    return false;
  cView3DExchange *exchange = View3DExchange();
  if (!exchange) {
    TracePrintf("%s (%d): not installed\n", id == kImportCommand3D ? "import" : "export", id);
    return true;
  }
  if (id == kExportCommand3D) {
    exchange->ExportElements(view.hWnd, &view.MainList());
    return true;
  }
  cAtom *element = nullptr;
  {
    cWaitCursor wait;
    element = exchange->ImportFile(view.hWnd);
  }
  if (element) {
    if (!view.MainList().Prepend(element)) {
      delete element;
    } else {
      view.MainList().modified = true;
      view.SetDocModified(true);
      // The new polygons' fills tessellated on worker threads rather than one by one in the
      // first picture, while that picture is already being drawn (its polygons come in the
      // order the workers take them); the command ends with the workers done.
      StartFillTessellations(element);
      view.ZoomExtents();
      WaitForTessellations();
    }
  }
  if (view.hWnd)
    InvalidateRect(view.hWnd, nullptr, false);
  return true;
}

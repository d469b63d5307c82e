// The hooks through which the 3D primitives reach the function mode and the dialogs.
#include "Elements3DServices.h"

#include "cGlTrapCall.h"

#include <utility>

namespace {
LineOptionQueryFn g_lineQuery = nullptr;
cPrimitiveDialogs *g_dialogs = nullptr;
} // namespace

LineOptionQueryFn SetFunctionModeLineQuery(LineOptionQueryFn query) { return std::exchange(g_lineQuery, query); }

bool IsOutlineDrawMode()
{
  if (CurrentDrawMode < 6)
    return true;
  return CurrentDrawMode == 17 && g_lineQuery && g_lineQuery(*CurrentTrap);
}

cPrimitiveDialogs *SetPrimitiveDialogs(cPrimitiveDialogs *dialogs) { return std::exchange(g_dialogs, dialogs); }

cPrimitiveDialogs *PrimitiveDialogs() { return g_dialogs; }

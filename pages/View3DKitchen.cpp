// The installed kitchen tool of the 3D views.
#include "View3DKitchen.h"

#include <utility>

namespace {
View3DKitchenToolFn kitchenTool;
}

View3DKitchenToolFn SetView3DKitchenTool(View3DKitchenToolFn tool) { return std::exchange(kitchenTool, std::move(tool)); }

bool RunView3DKitchenTool(cView3D &view, int mode)
{
  if (!kitchenTool)
    return false;
  kitchenTool(view, mode);
  return true;
}

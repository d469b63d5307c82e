/*
 * Keeps one process-wide dialog callback that callers can exchange, and runs it on request,
 * answering false while none is installed.
 */
#include "ObjectTargetDialog.h"

#include <utility>

namespace {
ObjectTargetDialog &Installed()
{
  static ObjectTargetDialog dialog;
  return dialog;
}
} // namespace

ObjectTargetDialog SetObjectTargetDialog(ObjectTargetDialog dialog)
{
  ObjectTargetDialog old = std::move(Installed());
  Installed() = std::move(dialog);
  return old;
}

bool AskTargetComponents(HWND view, cAtomList &mainList)
{
  return Installed() && Installed()(view, mainList);
}

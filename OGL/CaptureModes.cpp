// Installation of the capture modes: triangles (11), primitives (12) and the function mode (17).
#include "CaptureModes.h"

#include "cGlFunc.h"
#include "cGlTrapPrimitive.h"
#include "cGlTrapTriangle.h"

namespace {

// Settings for modes 12 and 17 travel through small callbacks that copy the flags, and for 17 the
// receiver, into the mode's object; mode 11 takes none.
void PrimitiveFlags(cGlTrapCall *object, uint64_t flags, void *)
{
  static_cast<cGlTrapPrimitive *>(object)->polygonsOnly = flags != 0;
}

void FunctionFlags(cGlTrapCall *object, uint64_t flags, void *callback)
{
  // The cast is unchecked, so register this callback with a cGlFunc object only.
  auto *f = static_cast<cGlFunc *>(object);
  // Only the low 32 bits of the flags are kept.
  f->deliveryFlags = uint32_t(flags);
  f->receiver = reinterpret_cast<GlFuncReceiver>(callback);
}

} // namespace

void RegisterCaptureDrawModes()
{
  RegisterDrawMode(11, &TriangleTrap());
  RegisterDrawMode(12, &PrimitiveTrap(), PrimitiveFlags);
  RegisterDrawMode(17, &FunctionTrap(), FunctionFlags);
}

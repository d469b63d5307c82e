// Installation of the drawing modes of this folder.
#include "DrawModes.h"

#include "CaptureModes.h"
#include "cGlTrapLit.h"
#include "cGlTrapOBJ.h"
#include "cGlTrapSelect.h"
#include "cGlTrapShadowVol.h"

void RegisterOglDrawModes()
{
  RegisterPickingDrawModes();
  RegisterShadedDrawModes();
  RegisterShadowDrawMode();
  RegisterCaptureDrawModes();
  RegisterExportDrawModes();
}

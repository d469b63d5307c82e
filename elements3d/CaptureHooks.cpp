// What the drawing layer's captures need of this folder: polygon elements made from recorded
// primitives, and the function mode's answer to whether elements draw outlines for it.
#include "CaptureHooks.h"

#include "Elements3DServices.h"
#include "cAtomPolyg3D.h"
#include "cColor3D.h"
#include "cGlFunc.h"
#include "cGlMacro.h"

namespace {

std::unique_ptr<cAtom> MacroPolygon(int32_t count, const cVertex3D *vertices, uint32_t rgb)
{
  if (count < 3 || !vertices)
    return nullptr;
  auto polygon = std::make_unique<cAtomPolyg3D>();
  polygon->vertices.assign(vertices, vertices + count);
  cColor3D colour;
  colour.r = uint8_t(rgb);
  colour.g = uint8_t(rgb >> 8);
  colour.b = uint8_t(rgb >> 16);
  colour.a = 255;
  polygon->SetColor(&colour, 0);
  polygon->UpdateNormal(true); // without a normal the polygon keeps the default one and stays non-convex
  return polygon;
}

} // namespace

void InstallCaptureHooks()
{
  SetMacroPolygonFactory(MacroPolygon);
  SetFunctionModeLineQuery(FunctionModeDeliversLines);
}

// The material operations shared by the 3D elements.
#include "cAtom3D.h"

#include <utility>

namespace {
// Built at the first call, so start-up code of another source file can set the hook in whatever
// order the files are initialised.
TextureUseHook &UseHook()
{
  static TextureUseHook hook;
  return hook;
}
} // namespace

TextureUseHook SetTextureUseHook(TextureUseHook hook) { return std::exchange(UseHook(), std::move(hook)); }

void cAtom3D::SetColor(const cColor3D *source, uint32_t flags)
{
  if (!source || (flags & 1))
    return;
  // The alpha byte keeps its value here. With flags 3 the test above has already returned, so bit
  // 0 wins.
  if (flags & 2) {
    material.SetTextureId(source->GetTextureId());
    material.r = source->r;
    material.g = source->g;
    material.b = source->b;
    return;
  }
  material.CopyFrom(source);
}

void cAtom3D::RegisterColors()
{
  const int32_t id = material.GetTextureId();
  if (id != 0 && UseHook())
    UseHook()(id);
}

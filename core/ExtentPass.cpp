// The process-wide extent context.
#include "ExtentPass.h"

namespace {

struct ExtentContext {
  cMatrix3D transform;
  bool hasTransform = false;
  cBoundBox3D *box = nullptr;
};

ExtentContext context;

} // namespace

void SetExtentContext(const cMatrix3D *own, const cMatrix3D *outer, cBoundBox3D &box)
{
  if (own) {
    // Copied first, so the product is formed in the context and the caller's matrix stays as it
    // was.
    context.transform = *own;
    if (outer)
      Matrix3DMultiply(context.transform, *outer);
    context.hasTransform = true;
  } else if (outer) {
    context.transform = *outer;
    context.hasTransform = true;
  } else {
    // The old matrix stays in place; the flag alone decides whether AddExtentPoint uses it.
    context.hasTransform = false;
  }
  context.box = &box;
}

void AddExtentPoint(const cVector3D &point)
{
  if (!context.box)
    return;
  cVector3D p = point;
  if (context.hasTransform)
    Matrix3DTransformPoint(context.transform, p);
  context.box->Add(p);
}

void ClearExtentContext()
{
  context.hasTransform = false;
  context.box = nullptr;
}

// The enclosing context is saved in the initialiser, before the body overwrites it; nested passes
// must end in reverse order of their start.
cExtentPass::cExtentPass(const cMatrix3D *own, const cMatrix3D *outer, cBoundBox3D &box)
    : saved{context.transform, context.hasTransform, context.box}
{
  SetExtentContext(own, outer, box);
}

cExtentPass::~cExtentPass()
{
  context.transform = saved.transform;
  context.hasTransform = saved.hasTransform;
  context.box = saved.box;
}

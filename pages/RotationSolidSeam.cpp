// The 3D view's solid-of-revolution builder seam.
#include "RotationSolidSeam.h"

#include <utility>

namespace {
RotationSolidFn rotationSolidBuilder;
} // namespace

RotationSolidFn SetRotationSolidBuilder(RotationSolidFn builder)
{
  return std::exchange(rotationSolidBuilder, std::move(builder));
}

const RotationSolidFn &RotationSolidBuilder()
{
  return rotationSolidBuilder;
}

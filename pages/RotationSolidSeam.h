// The solid of revolution of a selected line or polygon, for the 3D view's "Rotation
// Gé&nératrice..." with two construction points: its class and form live in folders above this
// one, which install the builder at start-up.
#pragma once

#include "cVertex.h"

#include <functional>

class cAtom;

// A new solid turning the element's vertices about the axis through a and b (the rotation form
// asks the angle and faces), owned by the caller; null when cancelled or refused.
using RotationSolidFn = std::function<cAtom *(const cAtom &profile, const cVertex3D &a, const cVertex3D &b)>;
// Installs the builder; null removes it. Answers the one it replaces.
RotationSolidFn SetRotationSolidBuilder(RotationSolidFn builder);
const RotationSolidFn &RotationSolidBuilder();

// What the Bezier and spline elements need from the dialog folder: the spline's mode dialog and
// the Bezier surface's step and cap dialog. Each is installed at start-up by its owner; without one
// the element's Edit changes nothing and answers 0.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class cAtomSurfBezier3D;

// "Spline" on a mode (0 open, 1 closed, 2 periodic); the new mode after OK, nullopt after Cancel.
using SplineModeDialogFn = std::function<std::optional<int>(int mode, void *parentWindow)>;
// Installs the dialog and answers the one it replaces.
SplineModeDialogFn SetSplineModeDialog(SplineModeDialogFn dialog);
const SplineModeDialogFn &SplineModeDialog();

// The Bezier surface's dialog (steps and caps) run on the element: 1 when it changed, 0 after Cancel.
using BezierSurfaceDialogFn = std::function<int32_t(cAtomSurfBezier3D &surface, void *parentWindow)>;
BezierSurfaceDialogFn SetBezierSurfaceDialog(BezierSurfaceDialogFn dialog);
const BezierSurfaceDialogFn &BezierSurfaceDialog();

// Registers LBEZIER3D, SBEZIER3D, LSPLINE3D and SSPLINE3D with CreateAtom (RegisterElements3D
// calls it).
void RegisterCurveElements3D();

// The tube and revolution forms and builders: the rotation form shared by the factory, the edit of
// a solid of revolution and the revolution of a selected outline; the Bezier surface dialog (195);
// and the installer that puts them, with the tube dialog, behind the elements' and the views' seams.
#pragma once

#include "WinMessages.h"
#include "cVertex.h"

#include <cstdint>

using mdlt::win::HWND;

class cAtom;
class cAtomSurfBezier3D;

// "Rotation génératrice" on the values given (degrees, faces, normals inverted): shown again with
// a beep until the angle is above 1 and at most 360 and the faces within 3..72; true on a valid
// OK with the values written back, false on Cancel.
bool RunRotationForm(float &degrees, int32_t &faces, bool &invert);

// The solid turning the vertices of a LINE3D or POLYG3D (as they are, flags included) about the
// axis from a to b, after the rotation form (360°, 18 faces); null on Cancel or when the solid
// builder refuses the profile. The element is not changed.
cAtom *CreateRotationSolid(const cAtom &profile, const cVertex3D &a, const cVertex3D &b);

// "Surface de Bézier" on the surface's steps and closures; 1 when OK changed them, 0 on Cancel.
int32_t RunBezierSurfaceDialog(cAtomSurfBezier3D &surface, HWND owner);

// The tube dialog behind the tube's edit and the factory's tube kind, the rotation form behind the
// solid of revolution's edit and the factory's revolution kind, the 3D views' revolution of a
// selected outline, and the Bezier surface dialog behind its edit.
void InstallTubeRevolutionDialogs();

// Creating 3D elements from a view's construction points: the factory, the axis orientation of the
// 3D views and the shape forms behind the box, sphere, cylinder, boolean primitive, disc and cone.
// No function reads a construction point beyond the count; without points, p0 is the origin.
#pragma once

#include "cConstruct.h"

#include <cstdint>

class cAtom;
class cAtomArc3D;
class cAtomBox;
class cAtomCone3D;

// Values kept for the run of the program: they seed the next form.
struct cShapeDefaults {
  float box[3] = {0, 0, 0};  // box from one or two points
  float boxThird = 0;        // box from three or four points (its height)
  float cylinderLength = 0, cylinderDiameter = 0;
  bool boolBox = true, boolSphere = false;                      // two points
  bool boolCylinder = true, boolCone = false, boolTorus = false; // three points
  bool boolPrism = true, boolPyramid = false;                    // more points
  float discRadius = 1.0f;
  float tubeDiameter = 1.0f;
  int32_t tubeFlags = 0x212;
};
cShapeDefaults &ShapeDefaults();

// The element of type `typeId` (11 to 48) from the points, asking what is missing; null when
// refused or cancelled. `kind` selects the polygon (0 points, 1 rectangle, 2 regular polygon),
// grid (low four bits) and prism (0 points, 1 outline) variants; `object` is the calling view for
// a light and the page's selection list for a spline surface. The caller owns the element.
cAtom *CreateAtom3DFromPoints(const cConstruct3D &points, void *parentWindow, int32_t typeId, int32_t kind,
                              void *object = nullptr);

// Sets or clears the axis orientation of the set from its points (two or more) or from an angle
// asked in "Orienter les Axes"; false when nothing was set.
bool OrientAxes3D(cConstruct3D &points);

// "Sphere" / "Rayon": true on OK with the radius typed.
bool AskSphereRadius(float &radius);

// The shape forms.
cAtomBox *CreateBoxFromPoints(void *parentWindow, const cConstruct3D &points);
bool AskCylinderSize(float &length, float &diameter, const cConstruct3D &points);
cAtom *CreateBooleanPrimitive(void *parentWindow, const cConstruct3D &points);
cAtomArc3D *CreateArc3DFromPoints(const cConstruct3D &points);
cAtomCone3D *CreateCone3DFromPoints(const cConstruct3D &points);

// The edit operations of the box, the disc and the cone: 1 after OK, 0 after Cancel.
int32_t EditBoxElement(cAtomBox &box, void *parentWindow);
int32_t EditArcElement(cAtomArc3D &arc, void *parentWindow);
int32_t EditConeElement(cAtomCone3D &cone, void *parentWindow);

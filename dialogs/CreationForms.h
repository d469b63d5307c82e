// What the creation factories ask the user, and the element kinds they reach through seams.
//
// Every question a factory or a shape form puts goes through one cCreationForms object: the
// studio's runs the generated forms and the resource dialogs of this folder, tests answer with a
// double. The element kinds whose classes live in folders still to come are built through
// cPendingKinds, one function per kind; an empty function makes the factory give no element.
#pragma once

#include "DialogInput.h"
#include "cVertex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cAtom;

// ---- the values of the resource dialogs ------------------------------------------------------------

// The disc dialog ("Arc de Cercle"); the cone dialog adds its own fields.
struct cDiscValues {
  float radius = 1.0f;
  float angle = 360.0f; // sweep, degrees
  bool sector = true;
  bool fullCircle = true;
  bool editable = true; // the size fields are enabled
};
struct cConeValues : cDiscValues {
  float topRadius = 1.0f;
  float height = 0.0f;
  bool topFace = true;
  bool bottomFace = true;
};

// ---- the forms ---------------------------------------------------------------------------------------

class cCreationForms {
public:
  virtual ~cCreationForms() = default;
  // A generated form (DialogInput): true on OK, the targets written back only then. A null owner
  // is the main window.
  virtual bool Form(void *owner, int helpId, const char *title, const char *format,
                    const std::vector<DialogTarget> &targets) = 0;
  // The one-number box: the value shown with 2 decimals, read back as a plain decimal number.
  virtual bool AskNumber(const char *title, const char *prompt, double &value) = 0;
  // The disc dialog and the cone dialog on their values; true on OK with the values changed.
  virtual bool Disc(cDiscValues &values, void *owner) = 0;
  virtual bool Cone(cConeValues &values, void *owner) = 0;
  // "Orienter les Axes": an angle about the vertical axis in degrees (the 2D form has a spin).
  virtual bool AxisAngle(double &degrees, bool twoD) = 0;
  // "Polygone Régulier" of 2D views: radius and side count (3 to 255).
  virtual bool RegularPolygon2D(float &radius, int &sides) = 0;
  // "Rectangle" of 2D views: width and height, each read only when typed.
  virtual bool Rectangle2D(float &width, float &height, void *owner) = 0;
  // The tube dialog: diameter and flags of a new tube.
  virtual bool Tube(float &diameter, int32_t &flags) = 0;
};

// Installs the forms and answers the ones they replace; null brings the studio's back.
cCreationForms *SetCreationForms(cCreationForms *forms);
cCreationForms &CreationForms();

// ---- the kinds built elsewhere ---------------------------------------------------------------------

struct cPendingKinds {
  // 12: the light from the points; `view` is the calling 3D view.
  std::function<cAtom *(void *window, int32_t n, const cVertex3D *points, void *view)> light;
  std::function<cAtom *(int32_t n, const cVertex3D *points)> walls;         // 17
  std::function<cAtom *(int32_t n, const cVertex3D *points)> gridRows;      // 18, kind 0
  std::function<cAtom *(int32_t n, const cVertex3D *points)> gridSweep;     // 18, kind 1
  // 20: path, radius and flags as the factory settled them; the builder updates the normal.
  std::function<cAtom *(int32_t n, const cVertex3D *points, float radius, int32_t flags)> tube;
  // 21: the profile (its last two points the axis), faces, angle in radians, normals inverted.
  std::function<cAtom *(int32_t n, const cVertex3D *points, int32_t faces, double angle, bool invert)> revolution;
  std::function<cAtom *(int32_t n, const cVertex3D *points)> bezierSurface; // 24
  // 26: the spline through the points, closed or not, of the given order.
  std::function<cAtom *(bool closed, int32_t order, int32_t n, const cVertex3D *points)> splineLine;
  std::function<cAtom *(void *selection)> splineSurface;                   // 27
  std::function<cAtom *(const cVertex3D &at)> text3D;                       // 31
  std::function<cAtom *(int32_t n, const cVertex3D *points)> bezierLine;    // 32
  std::function<cAtom *(int32_t n, const cVertex3D *points)> profiledSlab;  // 36
  std::function<cAtom *(const cVertex3D &at, float size)> poster;           // 43
  // 41, the boolean meshes: primitive kind 1 unit cube, 2 cylinder, 3 cone (standard detail).
  std::function<cAtom *(int32_t kind)> boolPrimitive;
  std::function<cAtom *(int32_t rings, int32_t segments, float radius)> boolSphere;
  std::function<cAtom *(int32_t rings, int32_t segments, float ring, float tube)> boolTorus;
  std::function<cAtom *(int32_t n, const cVertex3D *points)> prismMesh;
  std::function<cAtom *(int32_t n, const cVertex3D *points)> pyramidMesh;
  // 2D: the vector scene of a 3D view (1014).
  std::function<cAtom *(const cVertex2D *points)> scene2D;
};
cPendingKinds &PendingKinds();

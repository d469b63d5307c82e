// The light element SPOT3D: light sources of a 3D page, their OpenGL set-up, the default lights
// and the marker drawn in the views.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"

#include <cstdint>
#include <functional>
#include <vector>

struct cMatrix3D;

// One light colour with one or more positions (each one light for the offline renderers), a
// direction and a radius. In OpenGL views the element is one light at the centroid of its points
// and draws a small marker. Its material is not used: the colour operations map to the light colour.
class cAtomSpot3D : public cAtom3D {
public:
  static constexpr int32_t kFlagBright = 0x1; // colour doubled, quadratic distance attenuation
  static constexpr int32_t kFlagSpot = 0x2;   // cut-off 90 degrees, else omnidirectional
  static constexpr int32_t kFlagCross = 0x4;  // the marker adds a cross

  cAtomSpot3D() = default;

  // ---- element protocol ----
  void Dump() override;
  int32_t TypeId() const override { return ATOM_SPOT3D; }
  // The marker; nothing while HideLights is set or in modes 7, 10, 11 and 14.
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *, uint32_t) override {}
  void EnumPoints() override;
  // Points move by the matrix, the direction turns by its linear part and is normalised.
  void Transform3D(const cMatrix3D &transform) override;
  // The marker cube (half size LightMarkerSize) around the centroid, then every point.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Reads header versions 56 and later, 55 (with a matrix) and older (matrix and five floats);
  // refuses a failed read, a point count beyond the bytes left and a value that is not finite.
  bool Load(cVirtualArc &arc) override;
  // Moves every point within 5e-4 of one of the given points on each axis by the offset.
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  // The light dialog installed with SetLightEditor; 0 (unchanged) without one.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // One process-wide material holding the light colour x 255 (clamped to a byte), shared by all
  // lights and overwritten by the next call.
  cColor3D *GetColor() override;
  // Light colour = the material's red, green and blue bytes / 255, alpha 1.
  void SetColor(const cColor3D *source, uint32_t flags) override;
  void RegisterColors() override {}

  // ---- lights ----
  // Sets OpenGL light n (GL_LIGHT0 + n) from the element: diffuse and specular the colour (doubled
  // with kFlagBright), a positional light at the centroid, the direction with cut-off 90 (spot) or
  // 180, and the attenuation. Needs a current context.
  void SetupGLLight(int32_t n) const;
  // The attenuation's quadratic factor: 0, or with kFlagBright 2e-5 (units below 2) or 2e-7.
  float QuadraticAttenuation(int32_t units) const;
  // The colour as OpenGL gets it (doubled with kFlagBright, alpha included).
  void GLColour(float out[4]) const;
  // Average of the points; the origin without points.
  cVector3D Centroid() const;
  // The marker's frame at a point: rows an orthonormal basis whose third axis is the reversed
  // direction, then the point as translation.
  void MarkerFrame(const cVector3D &point, cMatrix3D &out) const;

  float colour[4] = {0.3f, 0.3f, 0.3f, 1.0f}; // r, g, b in 0..1 (above 1 allowed); a is always 1 after a load
  int32_t flags = kFlagBright;
  float radius = 0.0f;                    // source size for the renderers
  std::vector<cVector3D> points;          // a loaded light has at least one
  cVector3D direction{0.0f, -1.0f, 0.0f}; // spot direction, unit after a transform
};

// The three built-in default lights for a camera whose model-view (world to eye) is `view`: two
// beside the eye at (+-0.1 tx, +-0.2 ty, 0) in eye space ((tx, ty) the inverse's translation) and
// one at the eye with the cross marker and 1.5 times the colour; colour 0.4 x the lighting
// intensity setting, flags 0 otherwise. Overwrites the first three of eight process-wide lights
// and answers 3; a singular view matrix places them as for the identity.
int32_t SetupDefaultLights(const cMatrix3D &view);
// The process-wide light i (0 to 7), kept for the default-light set-up; never part of a page.
cAtomSpot3D &StaticLight(int32_t i);

// The light dialog of the element dialogs: answers the Edit result (0 unchanged). Installed by the
// dialogs folder; null removes it. Answers the one it replaces.
using LightEditorFn = std::function<int32_t(cAtomSpot3D &light, void *parentWindow)>;
LightEditorFn SetLightEditor(LightEditorFn editor);

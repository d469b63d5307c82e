// Lights, sky and ground of a 3D scene as the pages and the render passes reach them: the light
// state shared with the light elements, the interface the element folder installs, and the light
// set-up of a scene walk.
#pragma once

#include "cMatrix3D.h"

#include <cstdint>
#include <vector>

class cAtom;
class cVIEW_PARAM3D;

// ---- light state shared by pages, views and light elements (user-interface thread only) ----------

// Size of the light markers in model units: 1.0 until a page or view applies its scene settings,
// which set LightMarkerSizeForUnits of the "UNITS" setting.
extern float LightMarkerSize;
// Set while an image of a view is made (window copy, movie, render): light markers draw nothing.
extern bool HideLights;
// Light markers drawn so far (the light elements count them): a page compares it around a render to
// know whether its picture shows any.
extern uint32_t LightMarkersDrawn;
// 50 when the units setting is above 1 (millimetres), else 5.
float LightMarkerSizeForUnits(int32_t units);

// Scope that sets HideLights and gives the previous value back at its end.
class cHideLightsScope {
public:
  cHideLightsScope() : previous(HideLights) { HideLights = true; }
  ~cHideLightsScope() { HideLights = previous; }
  cHideLightsScope(const cHideLightsScope &) = delete;
  cHideLightsScope &operator=(const cHideLightsScope &) = delete;

private:
  bool previous;
};

// ---- what the scene elements offer the pages and the render passes -----------------------------

// The light, ground and sky kinds live in a folder above the pages; it installs one object of
// this interface at start-up. Every operation answers false (or 0) for an element of another kind.
class cSceneLighting {
public:
  virtual ~cSceneLighting() = default;
  // True for a light element.
  virtual bool IsLight(const cAtom &element) const = 0;
  // Sets OpenGL light n (GL_LIGHT0 + n) from a light element. Needs a current context.
  virtual bool SetupLight(cAtom &light, int32_t n) = 0;
  // Places the three built-in default lights for the camera whose model-view (world to eye) is
  // `view` and sets them as OpenGL lights 0 to 2; answers 3.
  virtual int32_t SetupDefaultLights(const cMatrix3D &view) = 0;
  // Paints the sky element's dome around the camera straight into the current context.
  virtual bool DrawSky(cAtom &sky, const cVIEW_PARAM3D &camera) = 0;
  // Makes a ground or sky element follow the camera: its half size and its centre on the floor.
  virtual bool PlaceScenery(cAtom &groundOrSky, float halfSize, float centreX, float centreZ) = 0;
  // Fills the three built-in default lights for `view` as SetupDefaultLights does, without
  // touching OpenGL, and answers them (process-wide elements, never owned by the caller).
  virtual std::vector<cAtom *> DefaultLightElements(const cMatrix3D &view) = 0;
  // The position of a light element's OpenGL light (the centroid of its points).
  virtual bool LightPosition(const cAtom &light, float out[3]) const = 0;

  // ---- what the photo render asks (answers for a light element, or a polygon element) ----------
  // The light's flags word (value 4: it casts no shadow) and its source radius (soft shadows).
  virtual bool LightShadowSource(const cAtom &light, int32_t &flags, float &radius) const
  {
    (void)light, (void)flags, (void)radius;
    return false;
  }
  // A polygon element as a mirror candidate: its vertex count, unit normal and first vertex.
  virtual bool MirrorFace(const cAtom &polygon, int32_t &vertexCount, float normal[3], float first[3]) const
  {
    (void)polygon, (void)vertexCount, (void)normal, (void)first;
    return false;
  }
  // Takes the polygon's vertices away (it then draws nothing, also in its own reflection) until
  // ShowPolygonVertices gives them back unchanged.
  virtual bool HidePolygonVertices(cAtom &polygon)
  {
    (void)polygon;
    return false;
  }
  virtual void ShowPolygonVertices(cAtom &polygon) { (void)polygon; }
};

// Installs the object (null: none) and answers the one it replaces.
cSceneLighting *SetSceneLighting(cSceneLighting *lighting);
cSceneLighting *SceneLighting();

// The lights of a scene walk, set as OpenGL lights: light i comes from the i-th light element of
// `walk` (the page walk's order) while i < maxLights; without any light element the three default
// lights are placed for `view`. Every light from the last one used up to light 7 is then disabled.
// Answers the number of lights set; 0 (nothing changed) without an installed interface. Lighting
// itself and the ambient colour are the caller's. Needs a current context.
int32_t SetupWalkLights(const std::vector<cAtom *> &walk, const cMatrix3D &view, int32_t maxLights);

// The light elements of a walk in walk order, or without any the three default lights placed for
// `view`; at most maxLights of them. Empty without an installed interface. Touches no OpenGL state.
std::vector<cAtom *> CollectWalkLights(const std::vector<cAtom *> &walk, const cMatrix3D &view, int32_t maxLights);

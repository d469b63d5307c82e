// What the 3D view's photographic render and panorama reach above the pages: the outside tracer
// and its settings form, the lit renderer of the panorama, the result viewer. The program installs
// them at start-up; a command that finds them missing traces it and does nothing.
#pragma once

#include "cWin.h"

#include <cstdint>
#include <string>

class cAtomList;
class cVIEW_PARAM3D;

class cView3DRenderServices {
public:
  virtual ~cView3DRenderServices() = default;
  // The outside tracer started by an earlier photographic render has not ended yet.
  virtual bool TracerRunning() = 0;
  // Ends it (true when it ended or there was none).
  virtual bool StopTracer() = 0;
  // The settings form "Qualité Rendu Photo"; true after OK with the values.
  virtual bool EditPhotoSettings(HWND view, uint32_t &flags, double &lightFactor, double &ambient, double &gamma) = 0;
  // Writes the scene file for the outside tracer and starts it.
  virtual void ExportAndStartTracer(HWND view, cAtomList &mainList, cAtomList &auxList, const cVIEW_PARAM3D &camera,
                                    uint32_t flags, int width, int height, double ambient, double lightFactor,
                                    double gamma) = 0;
  // The lit render of a camera into the view; a final render (not a screen test) of a panoramic
  // camera is saved as the result picture. True when it ended normally (not stopped, no error).
  virtual bool LitRender(HWND view, const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList,
                         bool finalRender) = 0;
};
cView3DRenderServices *SetView3DRenderServices(cView3DRenderServices *services); // answers the previous
cView3DRenderServices *View3DRenderServices();

// The photon renderer's settings file "RT.INI" in the program folder.
std::string RtIniPath();

// The panorama's two lighting values in section [renderer] of "RT.INI" (the photon renderer's
// settings file): a non-empty text replaces the value given.
void ReadPanoramaLight(float &ambient, int &kLight);
// Stores ambient in "%g" form and kLight as a whole number.
void WritePanoramaLight(float ambient, int kLight);
// The panorama form "Panoramique" over the four values; a width outside 32..8192 is refused with
// a message and the form shown again. False on Cancel.
bool AskPanoramaSettings(HWND view, int &width, bool &test, int &kLight, float &ambient);

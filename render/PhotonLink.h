// The studio's side of the photon renderer link: finding, stopping or starting mdlt_rt and
// sending it one scene (camera, materials, triangles, lights, sky picture) as framed records.
#pragma once

#include "cMatrix3D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class cAtomList;
class cColor3D;
class cVIEW_PARAM3D;

// Where the records go: one blocking request each, answered before the next.
class cPhotonSink {
public:
  virtual ~cPhotonSink() = default;
  virtual bool Send(uint32_t code, std::string_view data) = 0;
};

struct PhotonCamera {
  float eye[3] = {0, 0, 0}, dir[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  float aspect = 1, fovy = 45;
  int width = 1, height = 1; // the viewport
  float centreDistance = 0, upLength = 0; // |C - eye| and |T - C| before the directions are made unit
  // The inverse of model-view x projection, when there is one: the view's own rays, off-axis,
  // oblique and orthographic alike. `sendView` puts it on the link (record 130 before the scene).
  bool projected = false, sendView = false;
  float clipInverse[16] = {};
};

// The camera from the model-view matrix the last camera application kept, the projection matrix
// and the viewport (x, y, width, height), all row vectors in OpenGL memory order.
PhotonCamera ComputePhotonCamera(const cMatrix3D &modelView, const float projection[16], const float viewport[4]);

std::string PhotonInitRecord(int units);
std::string PhotonViewportRecord(int width, int height);
std::string PhotonCameraRecord(const PhotonCamera &camera, float nearDistance);
// The material's colour, specular, shininess, transmission, reflection, metal flag and texture
// file (the texture table's path for its id, bound first so the table knows it).
std::string PhotonMaterialRecord(const cColor3D &material);
// The same with the texture file already known (MaterialTextureFile's answer for its id).
std::string PhotonMaterialRecord(const cColor3D &material, const std::string &textureFile);
std::string PhotonBackplateRecord(const std::string &file);
// The texture file of a material's texture id (bound first so the table knows it), or "".
std::string MaterialTextureFile(const cColor3D &material);

// Sends one scene to the sink: 130 (when the camera says so), 100, 101, 102, (111), 108 "white", the material runs of 103/107
// captured through drawing mode 17, one 109 per light point, 110. The 3D view's GL context is
// current; `camera` was computed from it. False when the sink refused a record: nothing is sent
// after it (no 110 starts a render of part of the scene).
bool SendPhotonScene(cPhotonSink &sink, const PhotonCamera &camera, float nearDistance, int units,
                     cAtomList &mainList, cAtomList &auxList);

// How the studio asks the user and where it finds the renderer program.
struct PhotonLinkHooks {
  // The yes/no question of a busy renderer; true for yes.
  std::function<bool(const std::string &text)> askStop;
  // The error box.
  std::function<void(const std::string &text)> showError;
  // The renderer program: mdlt_rt beside the running studio.
  std::string programPath;
  int startWaitMs = 10000;
  int stopPollMs = 500;
};

// Finds the idle renderer (raised), stops a busy one when the user says yes, or starts the program
// and waits for its socket; nullptr when none could be had.
std::unique_ptr<cPhotonSink> FindOrStartPhotonRenderer(const PhotonLinkHooks &hooks);

// The photon render command: the current GL state gives the camera; false when no renderer window
// could be had (nothing sent).
bool SendSceneToPhotonRenderer(const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList,
                               const PhotonLinkHooks &hooks);

inline constexpr const char *kPhotonBusyQuestion =
    "Un rendu photographique est en cours de calcul.\nOK pour l'arr\xC3\xAAter ?";
inline constexpr const char *kPhotonStartError = "Cannot start MDLT_RT.EXE.\n\nPlease reinstall 64 bits Modelith.";

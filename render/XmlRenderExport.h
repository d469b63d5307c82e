// The photographic render: the scene of a 3D view written as "export.xml" for the outside path
// tracer `rt`, its settings form, the tracer's command line and the one tracer process kept.
#pragma once

#include "cWin.h"

#include <cstdint>
#include <filesystem>
#include <array>
#include <memory>
#include <string>
#include <vector>

class cAtom;
class cAtomList;
class cColor3D;
class cVIEW_PARAM3D;
struct CapturedTriangle;
struct cMatrix3D;

namespace mdlt {
class cChildProcess;
}

// The tracer process the main window keeps (one at most).
using cRendererSlot = std::unique_ptr<mdlt::cChildProcess>;

// Where the tracer lives and where the exchange files go. Empty fields: the program folder and the
// user's data folder. Tests point them at their own folders.
struct cRenderFolders {
  std::filesystem::path program; // holds `rt`
  std::filesystem::path data;    // "export.xml", "rndr.jpg", "TEMP.JPG", "RNDR.FSV"
};
void SetRenderFolders(const cRenderFolders &folders);
std::filesystem::path RenderProgramFolder();
// The user's data folder (made when missing), or the folder a test set.
std::filesystem::path RenderDataFolder();
// A file of the exchange folder: "rndr.jpg", "export.xml", ...
std::filesystem::path RenderExchangeFile(const char *name);

// The settings form "Qualité Rendu Photo" over the registry values "RT_Q", "RT_E", "RT_R" and
// "RT_GAMMA"; on OK stores and answers them (flags: bit 1 cull, bit 2 precision, bit 3 environment
// light, bits 8-15 inter-reflections).
bool EditPhotonRenderSettings(HWND owner, uint32_t &flags, double &lightFactor, double &ambient, double &gamma);

// One light of the export, in eye coordinates (before z is turned).
struct cXmlLight {
  float colour[3] = {0, 0, 0};
  float radius = 0;
  bool attenuated = false, spot = false;
  std::vector<std::array<float, 3>> points;
  float direction[3] = {0, 0, 0};
};
// The lights of an element list walk: kept light elements (at most 8), or the three default lights
// for `view` when there are none; positions and directions turned into eye coordinates.
std::vector<cXmlLight> XmlLightsFrom(const std::vector<cAtom *> &lights, const cMatrix3D &view);

// What the file needs besides the triangles.
struct cXmlSceneOptions {
  uint32_t flags = 0;   // as EditPhotonRenderSettings gives them
  float ambient = 0.3f; // ambient light (written when above 0.01)
  float lightFactor = 0.9f;
  int units = 2;                       // "UNITS"
  std::string backplate;               // the sky texture's path, or empty
  std::filesystem::path textureFolder; // where texture ids are looked for (empty: none is)
};

// The material table: sorted with cColor3D::Compare, equal materials share one entry.
class cXmlMaterials {
public:
  // The entry of a material (added when new).
  int Add(const cColor3D &material);
  int Find(const cColor3D &material) const; // -1 when absent
  const std::vector<cColor3D> &Entries() const { return entries; }

private:
  std::vector<cColor3D> entries;
};

// Writes the scene text for the triangles (in capture order; too-small ones are skipped): the
// declaration, materials, one mesh per run of equal materials, lights. False when the file cannot
// be written.
bool WriteXmlScene(const std::filesystem::path &file, const std::vector<const CapturedTriangle *> &triangles,
                   const std::vector<cXmlLight> &lights, const cXmlSceneOptions &options);
// A text as an XML character-data or attribute value: &, <, > and " escaped.
std::string XmlEscape(const std::string &text);

// The camera terms of the command line from the camera's view box (left, bottom, near, right,
// top, far) and pan values.
struct cRtCamera {
  double fov = 0;
  double offset[3] = {0, 0, 0};
};
cRtCamera RtCameraTerms(const float box[6], float panX, float panY);

// The argument vector of the tracer: the Windows command line split as its runtime splits it,
// with the program, the exchange files and the backplate path one word each.
std::vector<std::string> RtArguments(const std::filesystem::path &program, const std::filesystem::path &data,
                                     int width, int height, const cRtCamera &camera, uint32_t flags,
                                     const std::string &backplate, double gamma);
// The tracer `rt` of the program folder, found without regard to case; empty when absent.
std::filesystem::path FindRtProgram(const std::filesystem::path &folder);

// True while the kept process has not ended; an ended one is kept (for its exit code) but counts
// as not running.
bool IsChildProcessRunning(cRendererSlot &slot);
// Ends the kept process (SIGTERM, SIGKILL after 2000 ms) and forgets it; true when there was none
// or it ended.
bool TerminateChildProcess(cRendererSlot &slot);
// The tracer's picture may be taken: the kept process ended with 0 and "rndr.jpg" is newer than
// "export.xml".
bool RenderedPictureReady(cRendererSlot &slot);

enum class XmlExportResult { Started, TooBig, NoFile, NotStarted };
// Captures the lists as seen by the current OpenGL model-view, writes "export.xml" and starts the
// tracer into `slot` (a running one is ended first). Width or height 0: the viewport's.
XmlExportResult RunXmlRenderExport(HWND view, cAtomList *mainList, cAtomList *auxList, const cVIEW_PARAM3D &camera,
                                   uint32_t flags, int width, int height, double ambient, double lightFactor,
                                   double gamma, cRendererSlot &slot);

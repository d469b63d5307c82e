// "Rendu": the dialog through which the user runs the global-illumination tracer on a 3D page
// (method, direct and indirect percentages, antialiasing, panorama, red-cyan pair), follows its
// report lines and progress, adjusts brightness and contrast of the result and keeps it as
// rndr.jpg.
#pragma once

#include "EmbreeRT.h"
#include "HdrImage.h"
#include "cDlg.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class cAtomList;
class CIniString;

inline constexpr int kRayTraceTemplate = 176;
inline constexpr UINT kHdrResultMessage = WM_USER + 100; // 1124 to the parent: wParam 1, lParam the image

// The options word in the page INI and the registry.
struct cRayTraceSettings {
  int32_t flags = 0;
  int32_t kd = 100, ki = 100, kl = 100;
  bool autoClose = false;
};
// Reads the registry values, then section "0" of the page INI text (when given) over them;
// percentages above 10000 (unsigned) read as 100.
cRayTraceSettings ReadRayTraceSettings(int32_t defaultFlags, const std::string *pageIni);
// The page INI values as one text (decimal), written into `ini` (section "0").
void WriteRayTraceSettings(const cRayTraceSettings &s, CIniString *ini);

// "X": the saved result file taken into the image when it has the image's size; false otherwise
// (a file of another size, or no picture).
bool ReloadRenderedImage(cHdrImage &image, const std::string &path);

// The size of a render: test renders keep at most 200000 pixels (at least 4 a side); a full
// panorama is pano_width (when at least 32, else the viewport width) by half that.
void RenderSize(bool test, bool panorama, int viewportW, int viewportH, int panoWidth, int &w, int &h);

// The turn of the camera about its vertical axis for a pass of the red-cyan pair: by
// atan(e / distance) for the first pass (counter 2), by twice that the other way for the second
// (counter 1); e = 60 with UNITS 2, else 6.
void TurnCameraForAnaglyph(cVIEW_PARAM3D &camera, int counter);

class cDlg_RT1 : public cDlg {
public:
  // `activate` makes the view's context current with its camera applied (may be empty: no view).
  cDlg_RT1(HWND parent, std::string pageName, cAtomList *mainList, cAtomList *auxList, const cVIEW_PARAM3D &camera,
           bool antialias, bool notifyParent, const float *point1, std::function<bool()> activate,
           std::function<void()> keep = {});
  ~cDlg_RT1() override;
  const char *GetClassName() override { return "RT1_Dlg"; }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnCommand(int id, int code, HWND control) override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  bool OnInitDialog(HWND focus) override;
  void OnOK() override { StartRender(true); }
  void OnCancel() override;

  void StartRender(bool test);
  void EnableControls(bool idle);
  const cHdrImage *Image() const { return image.get(); }
  bool Busy() const { return worker.joinable(); }
  const cVIEW_PARAM3D &Camera() const { return camera; }

private:
  void OnProgress(WPARAM kind, LPARAM value);
  void DrawImage(int mask);
  // Writes the picture for the viewer; a failure is said once for each render.
  void SaveResult();
  void ReadViewport(int &w, int &h);
  HWND PageWindow() const; // the page whose information text holds the settings
  CIniString *PageIni();

  HWND parentWindow;
  std::string pageName;
  cAtomList *mainList, *auxList;
  cVIEW_PARAM3D camera;
  uint32_t options = 0;
  std::thread worker;
  bool stopPending = false;
  std::unique_ptr<cEmbreeRT> tracer;
  bool notifyParent;
  bool lastTest = true;
  int anaglyph = 0;
  bool turned = false; // the camera is turned for the pair; unturnedRotation is its own
  cMatrix3D unturnedRotation;
  std::unique_ptr<cHdrImage> image;
  bool saveFailureTold = false;
  bool hasPoint1 = false;
  float point1[3] = {0, 0, 0};
  std::function<bool()> activate;
  std::function<void()> keep;
  std::unique_ptr<CIniString> pageIni;
};

void RunRayTraceDialog(HWND parent, const std::string &pageName, cAtomList *mainList, cAtomList *auxList,
                       const cVIEW_PARAM3D &camera, bool antialias, bool notifyParent, const float *point1,
                       std::function<bool()> activate, std::function<void()> keep = {});

// "Rendu Silhouetté Ombré" (template 265): the settings of the shaded outline rendering; true on OK.
bool RunRenderMixDialog(HWND parent);

// Adds the renderers' dialogs and texts to the resource catalogue (once).
void EnsureRenderResources();

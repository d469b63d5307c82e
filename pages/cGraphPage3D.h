// The 3D graphic page: a graphic page with a camera, fog, a display style, a stack of four stored
// cameras and the camera path of its record. It draws its lists through the drawing modes in
// wireframe, hidden lines, pure colour or colour and lighting, culls groups against the view,
// sets up the scene's lights, and turns keypad keys, scroll bars and middle drags into camera
// moves. The interactive 3D view derives from it.
#pragma once

#include "cCameraPath.h"
#include "cFogParam.h"
#include "cGraphPage.h"
#include "cVIEW_PARAM3D.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct cBoundBox3D;

// The 3D page record's versions: 5001 is written, 5000 (without camera path) and 5001 are read.
inline constexpr int32_t kPage3DRecordVersion = 5001;
inline constexpr int32_t kPage3DRecordOldest = 5000;

// The box every new 3D page first looks at, and the one of an empty page's view on all.
inline constexpr float kDefaultSceneBox[6] = {-500, 0, -500, 500, 500, 500};

class cGraphPage3D : public cGraphPage {
public:
  cGraphPage3D();
  ~cGraphPage3D() override;

  int GetKind() override { return kPageKind3D; }
  const char *GetClassName() override { return "cGraphPage3D"; }
  bool OnCreate(CREATESTRUCT *create) override;
  bool OnSize(int type, int width, int height) override;

  // ---- graphic-page operations -------------------------------------------------------------------
  void ActivateGL() override;
  void SetRenderState() override;
  void ApplyView() override;
  void Render() override;
  bool PictureShowsLights() const override { return pictureShowsLights; }
  void ZoomToAtom(cAtom *element) override;
  void ZoomToRect(const RECT &rect) override;
  bool SelectInRect(uint32_t keys, const RECT &rect, int flag) override;
  bool OnViewKey(int key) override;
  bool OnViewAltKey(int key) override;
  void OnHScrollTrack(int position) override;
  void OnVScrollTrack(int position) override;
  bool OnMiddleDrag(uint32_t keys, int x, int y) override;
  bool OnMButtonUp(uint32_t keys, int x, int y) override;
  bool WritePage(cVirtualArc &archive) override;
  bool ReadPage(cVirtualArc &archive) override;
  // Requests 0, 2, 7, 27, 29 and 30; the others go to the graphic page.
  LRESULT OnPageRequest(int code, cPageRequest *request) override;

  // ---- operations of 3D pages (the view replaces some) -------------------------------------------
  // Walks the main list and the link views' scenes, culling groups by their cached boxes.
  virtual void DrawElements(uint32_t flags);
  virtual void ZoomExtents();
  virtual void ResetWorldMatrix();
  virtual void CenterOnCursor(float /*step*/) {}
  virtual bool NumbersVisible();

  // pan 0, target the box centre, r half its diagonal (at least 0.01): near r, distance 3r,
  // half-size r/3, far 10r; then the view applied and, with `redraw`, the page redrawn.
  void FitCamera(const float box[6], bool redraw);
  void FitCamera(const cBoundBox3D &box, bool redraw);
  // The camera step of the keypad keys: kinds ±1 left/right, ±2 down/up, ±3 closer/farther.
  void CameraStep(int kind, float factor);
  // Turns the camera to look at the plane of three points from the side its normal points to,
  // P0→P1 across the screen, fitted to the points; false (unchanged) for collinear points or in
  // plan view.
  bool LookAtPlane(const float p0[3], const float p1[3], const float p2[3]);
  // Fog, ambient colour and the scene's lights (or the three default lights) as OpenGL lights.
  void SetupLights();
  // The element numbers of the main list as labels on the plan.
  void DrawElementNumbers();
  // The construction values of the camera (also the empty page's view on all before the fit).
  void ResetCamera();
  // The page's tab name (its window text while it has no tab).
  std::string PageName();
  // The view's pixel size (1 x 1 when none is known).
  virtual void ViewportSize(int &width, int &height);

  // ---- movie recording (Page3DMovie.cpp) ---------------------------------------------------------
  // The key camera becomes the page's camera. Without a recording (and `finish` clear) starts one
  // and writes its first frame; with one, writes the frames that lead to the key camera; `finish`
  // ends the file and opens it. 0 done, 3 stopped (Esc or a failed write), 1 not started.
  int32_t RecordMovieFrames(bool finish, const cVIEW_PARAM3D &key);
  // The same with painting suppressed and the lit drawing mode 7 while it runs.
  int32_t RecordMovieStep(bool finish, const cVIEW_PARAM3D &key);

  // ---- fields -----------------------------------------------------------------------------------
  cVIEW_PARAM3D camera;
  cFogParam fog;
  cCameraPath cameraPath;
  std::array<cVIEW_PARAM3D, 4> cameraStack;
  bool flat = false;     // style 0: wireframe (else hidden lines); styles 6, 7: pure colour
  bool planView = false; // the view's plan view is on
  // The picture last rendered shows light markers (set by Render; cleared by the pictures made
  // with the markers hidden).
  bool pictureShowsLights = false;

protected:
  // Whether the page is in wireframe (style 0 with the flat flag).
  bool InWireframe() const { return renderStyle == 0 && flat; }
};

// a := a × b for float 3-vectors.
void Vec3Cross(float a[3], const float b[3]);

// The 2D graphic page: a sheet of paper in model units at a print scale, with a view centre and
// zoom, a page setup (printer, paper, margins) and a technical-drawing mode. It draws its main list
// with OpenGL, prints it into a 2D drawing device and reads and writes the 2D page record. The
// 2D view derives from it, and so does the library browser's 2D preview page.
#pragma once

#include "cDC.h"
#include "cGraphPage.h"
#include "cPageSetupDlg.h"
#include "cVIEW_PARAM2D.h"

#include <array>
#include <cstdint>
#include <string>

// Flags of the drawing device's page set-up (SetScale).
inline constexpr int32_t kPrintFlagGrid = 1;
inline constexpr int32_t kPrintFlagFrame = 4;
inline constexpr int32_t kPrintFlagPage = 8;
// Fill colour of a print (red 0, green 150, blue 200).
inline constexpr int32_t kPrintFillColour = 0xC89600;
// The PDF output's file in the user's data folder.
inline constexpr const char *kPdfOutputName = "2D2PDF.PDF";
// Command of the technical mode (kept by the 2D view in "2D_TECHMODE").
inline constexpr int kCmdTechnicalMode = 40251;

class cGraphPage2D : public cGraphPage {
public:
  cGraphPage2D();
  // Without reading the default page setup from the settings (preview pages, tests).
  explicit cGraphPage2D(cPageSetupDlg::NoDefault);
  ~cGraphPage2D() override;

  int GetKind() override { return kPageKind2D; }
  const char *GetClassName() override { return "cGraphPage2D"; }
  bool OnCreate(CREATESTRUCT *create) override;
  LRESULT OnPageRequest(int code, cPageRequest *request) override;
  bool WritePage(cVirtualArc &archive) override;
  bool ReadPage(cVirtualArc &archive) override;

  // ---- page operations -------------------------------------------------------------------------------
  void ActivateGL() override;
  void SetRenderState() override;
  void ApplyView() override;
  void Render() override;
  void ZoomToAtom(cAtom *element) override;
  virtual void ZoomExtents();
  void ZoomToRect(const RECT &rect) override;
  bool SelectInRect(uint32_t keys, const RECT &rect, int flag) override;
  bool OnViewKey(int key) override;
  bool OnMouseWheel(int delta, uint32_t keys, int x, int y) override;
  void OnHScrollTrack(int position) override;
  void OnVScrollTrack(int position) override;
  float GetScale() override;
  void PrintTo(cDC *device, bool grid) override;

  // ---- own operations --------------------------------------------------------------------------------
  // Scale, paper, margins, frame and printable area from the page setup; publishes the scale.
  void UpdateSheetFromPageSetup();
  // The whole sheet in view.
  void CenterSheet();
  // The paper sheet (when shown) with blending and line smoothing off, both put back afterwards.
  void DrawSheetBehind();
  // The main list: once, or in technical mode fills and plain outlines, then styled outlines.
  void DrawMainList();
  // The elements set aside and the groups opened for analysis, greyed by fog (nothing when both
  // lists are empty).
  void DrawFilteredListsFogged();
  // The model rectangle x0, y0, x1, y1 (any corner order) in view.
  void ShowRect(const float rect[4]);
  // The element's extent widened by a third of its width on each side in view, not drawn (what
  // ZoomToAtom shows before it redraws); false, nothing changed, without an element or extent.
  bool ShowAtom(cAtom *element);
  // Wheel zoom about window point (x, y) of the client area (y from the top): the model point
  // under it stays in place. False (nothing changed) without a current context or when a point
  // cannot be unprojected.
  bool ZoomAboutPoint(int x, int y, bool closer);
  // Model point under window point (x, y) of the client area (y from the top), through the
  // current projection; false when it cannot be unprojected.
  bool WindowToModel(int x, int y, double &mx, double &my);
  // A := A x B (A applied first, then B).
  static void Matrix2DfMultiply(cMatrix2Df &a, const cMatrix2Df &b);
  // The device's matrix multiplied by the scale matrix {sx, 0, 0, sy, 0, 0}.
  static void ScaleDCTransform(cDC *device, float sx, float sy);

  // ---- state -----------------------------------------------------------------------------------------
  // The view: zoom (viewHeight), scale, centre, sheet, printable offset and size, margins, frame.
  cVIEW_PARAM2D view;
  cPageSetupDlg pageSetup;
  bool sheetVisible = true;   // draw the paper sheet behind the elements
  bool technicalMode = true;  // fills and plain outlines first, styled outlines in a second pass
  // Scroll thumbs last set by ApplyView (0..100).
  int scrollThumbs[2] = {50, 50};

private:
  void InitialSheet();
};

// The 2D page record's technical-mode integer follows the graphic part from this version on.
inline constexpr int32_t kTechnicalModeFirstVersion = 53;

// Installs the page factory of the 2D kind (plain 2D pages); answers nothing.
void InstallPage2DFactory();

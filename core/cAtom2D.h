// Base of the 2D elements: the style operations every 2D kind answers, the shared transform and
// extent of any 2D kind, the process-wide style new 2D elements take and the highlight flag.
#pragma once

#include "cAtom.h"
#include "cColor2D.h"

#include <cstdint>

// The style that new 2D elements copy. Grey colours and zero bytes at program start; the first 2D
// view of a run sets its own defaults and the stored values over them, and the 2D colour dialog
// changes it.
struct c2DStyle {
  cColor2D lineColor;
  cColor2D fillColor;
  uint8_t lineStyle = 0; // 0 solid, 1 to 3 dash patterns
  uint8_t fillStyle = 0; // 0 solid, 1 to 6 hatches, 7 no fill
  uint8_t lineWidth = 0; // tenths
};
extern c2DStyle Current2DStyle;

// Set while the 2D view redraws the selected elements over the drawing in its highlight colour and
// stipple: 2D elements then draw only their outlines, without setting colours, fills or images.
extern bool HighlightPass;

// Draw flags of 2D elements on screen: 0 a single pass; the first pass of a two-pass page draw
// (fills and solid lines); the second pass (outlines only).
inline constexpr uint32_t kDraw2DFirstPass = 2;
inline constexpr uint32_t kDraw2DSecondPass = 4;

class cAtom2D : public cAtom {
public:
  // Any transform: the 2D part of the matrix goes to Transform2D.
  void TransformAll(const cMatrix3D &matrix) override;
  // Any extent: the 2D box starts from the 3D box's x and y limits (or empty when the 3D box is
  // marked empty), grows by ExtentPoints2D with the 2D part of `outer`, and goes back with z
  // limits 0 and the empty mark cleared.
  void ExtentAll(const cMatrix3D *outer, cBoundBox3D &box) override;

  // ---- the style operations (defaults: the current 2D style; setters do nothing) ------------
  virtual uint8_t GetLineStyle() { return Current2DStyle.lineStyle; }
  virtual uint8_t GetFillStyle() { return Current2DStyle.fillStyle; }
  virtual cColorMaterial *GetLineColor() { return &Current2DStyle.lineColor; }
  // The style's line colour: kinds without a fill colour answer it for their fill.
  virtual cColorMaterial *GetFillColor() { return &Current2DStyle.lineColor; }
  virtual uint8_t GetLineWidth() { return Current2DStyle.lineWidth; }
  virtual void SetLineStyle(uint8_t) {}
  virtual void SetFillStyle(uint8_t) {}
  virtual void SetLineColor(const cColorMaterial *) {}
  virtual void SetFillColor(const cColorMaterial *) {}
  virtual void SetLineWidth(uint8_t) {}
  virtual void SetFontSize(float) {}
  virtual float GetFontSize() { return 1.0f; }

protected:
  cAtom2D() = default;
};

// Grows a 2D extent box by a point: a box with max below min becomes that point.
void ExtentBoxAdd(cExtentBox2D &box, float x, float y);

// The line and fill bases of 2D elements: their style fields, stored style parts and the
// style operations of the kinds that keep their own style.
#pragma once

#include "cAtom2D.h"
#include "cColorMaterial.h"

#include <cstdint>

class cDC;

// A 2D element with a line colour, a line style and a line width.
class cAtomNonFilled2D : public cAtom2D {
public:
  uint8_t GetLineStyle() override { return lineStyle; }
  cColorMaterial *GetLineColor() override { return &lineColor; }
  uint8_t GetLineWidth() override { return lineWidth; }
  void SetLineStyle(uint8_t style) override { lineStyle = style; }
  void SetLineColor(const cColorMaterial *color) override;
  void SetLineWidth(uint8_t width) override { lineWidth = width; }

  // The element header, the line colour record, the line style byte and the width byte; false at
  // the first failed step.
  bool SaveStyle(cVirtualArc &arc);
  bool LoadStyle(cVirtualArc &arc);
  // Line colour, style and width from the current 2D style.
  void TakeCurrentLineStyle();
  // Header, line colour, line style and width of another element.
  void CopyLineStyle(const cAtomNonFilled2D &source);

  cColorMaterial lineColor;
  uint8_t lineStyle = 0; // 0 solid, 1 to 3 dashes
  uint8_t lineWidth = 0; // tenths

protected:
  cAtomNonFilled2D() = default;
};

// Adds a fill colour and a fill style.
class cAtomFilled2D : public cAtomNonFilled2D {
public:
  uint8_t GetFillStyle() override { return fillStyle; }
  cColorMaterial *GetFillColor() override { return &fillColor; }
  void SetFillStyle(uint8_t style) override { fillStyle = style; }
  void SetFillColor(const cColorMaterial *color) override;

  // The non-filled part, the fill colour record and the fill style byte. (Loading the filled part
  // is the kind's own.)
  bool SaveStyle(cVirtualArc &arc);
  // Line colour, line style, line width, fill colour and fill style to the device, in this order.
  void ApplyToDC(cDC &device);
  void TakeCurrentStyle();
  void CopyStyle(const cAtomFilled2D &source);

  cColorMaterial fillColor;
  uint8_t fillStyle = 0; // 0 solid, 1 to 6 hatches, 7 no fill

protected:
  cAtomFilled2D() = default;
};

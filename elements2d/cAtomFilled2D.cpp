// The stored style parts and the style copies of the line and fill bases.
#include "cAtomFilled2D.h"

#include "cColor3D.h"
#include "cDC.h"
#include "cVirtualArc.h"

// Keeps the line and fill style that 2D elements share, and stores, loads, copies and applies it.
// The fill class runs the line class's step first and then adds fill colour and fill style, so its
// stored record begins with the same fields as a line's. The take methods read the shared
// Current2DStyle, the copy methods another element.
void cAtomNonFilled2D::SetLineColor(const cColorMaterial *color) { cColor3D::CopyFrom(lineColor, color); }

bool cAtomNonFilled2D::SaveStyle(cVirtualArc &arc)
{
  return SaveHeader(arc) && SaveColorRecord(lineColor, arc) && arc.WriteValue<uint8_t>(lineStyle) &&
         arc.WriteValue<uint8_t>(lineWidth);
}

bool cAtomNonFilled2D::LoadStyle(cVirtualArc &arc)
{
  // Reads the fields in SaveStyle's order, so the two must change together; a failed read leaves
  // the earlier fields already overwritten.
  return LoadHeader(arc) && LoadColorRecord(lineColor, arc) && arc.ReadValue(lineStyle) && arc.ReadValue(lineWidth);
}

void cAtomNonFilled2D::TakeCurrentLineStyle()
{
  // Only the RGBA value is taken, while CopyLineStyle assigns the whole colour record.
  lineColor.Rgba() = Current2DStyle.lineColor.Rgba();
  lineStyle = Current2DStyle.lineStyle;
  lineWidth = Current2DStyle.lineWidth;
}

void cAtomNonFilled2D::CopyLineStyle(const cAtomNonFilled2D &source)
{
  CopyHeader(source);
  lineColor = source.lineColor;
  lineStyle = source.lineStyle;
  lineWidth = source.lineWidth;
}

void cAtomFilled2D::SetFillColor(const cColorMaterial *color) { cColor3D::CopyFrom(fillColor, color); }

bool cAtomFilled2D::SaveStyle(cVirtualArc &arc)
{
  return cAtomNonFilled2D::SaveStyle(arc) && SaveColorRecord(fillColor, arc) && arc.WriteValue<uint8_t>(fillStyle);
}

void cAtomFilled2D::ApplyToDC(cDC &device)
{
  device.SetLineColor(static_cast<int32_t>(lineColor.ColorRef()));
  device.SetLineStyle(lineStyle);
  device.SetLineWidth(lineWidth);
  device.SetFillColor(static_cast<int32_t>(fillColor.ColorRef()));
  device.SetFillStyle(fillStyle);
}

void cAtomFilled2D::TakeCurrentStyle()
{
  TakeCurrentLineStyle();
  fillColor.Rgba() = Current2DStyle.fillColor.Rgba();
  fillStyle = Current2DStyle.fillStyle;
}

void cAtomFilled2D::CopyStyle(const cAtomFilled2D &source)
{
  CopyLineStyle(source);
  fillColor = source.fillColor;
  fillStyle = source.fillStyle;
}

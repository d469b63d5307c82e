// The view of a 2D page onto its sheet: record, projection and sheet drawing.
#pragma once

#include "cVIEW_PARAM3D.h"

#include "cColor2D.h"

// Drawing scale (paper units per model unit) of the 2D view that last applied its projection;
// 1 at start. 2D elements derive their sizes in pixels from it.
extern float Current2DScale;

class cVIEW_PARAM2D : public cVIEW_PARAM {
public:
  static constexpr uint8_t kRecordTag = 101; // records with a tag <= 100 end before the colour

  cVIEW_PARAM2D();

  // Loads the 2D projection (gluOrtho2D about the centre, the viewport's aspect) and an identity
  // model-view; a scale below 2^-23 is set to 1 in the record. Always true.
  bool Apply() override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  // The sheet, the printer paper outline and the margin frame (a frame only while printing).
  void DrawSheet();

  float viewHeight = 253;              // visible height, paper units
  float scale = 1;                     // paper units per model unit
  float centre[2] = {148, 105};        // model units
  float sheet[2] = {296, 210};         // paper units
  float paperOffset[2] = {0, 0};       // from the page setup, never stored
  float paperSize[2] = {296, 210};     // from the page setup, never stored
  float margins[4] = {10, 10, 10, 10}; // left, bottom, right, top
  bool frameVisible = true;            // the margin frame is printed (black) rather than a grey guide
  cColor2D paperColour;                // white, alpha 255
};

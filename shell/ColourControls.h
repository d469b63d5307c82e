// Two coloured controls: a colour swatch that can show its brightness, and a trackbar whose
// channel is painted in a colour. Both are attached to existing controls (cWin::Subclass).
#pragma once

#include "cWin.h"
#include "WinCommCtrl.h"

#include <string>

class cStaticClr : public cWin {
public:
  // Paints the static with `colour`; with `showBrightness` the brightness is written over it.
  void SetColor(COLORREF colour, bool showBrightness);
  COLORREF Color() const { return colour; }
  bool OnDestroy() override;

  // "%d%%" of (R + G + B) x 100 / 765, truncated.
  static std::string BrightnessText(COLORREF colour);
  // Every channel the inverse of the swatch's when it is below 64 or above 150, else 255.
  static COLORREF TextColour(COLORREF colour);

private:
  COLORREF colour = 0;
  bool showBrightness = false;
};

class cTrackBarClr : public cWin {
public:
  // The channel, 2 pixels inside and without the thumb, is filled with `colour` after the
  // trackbar's own painting.
  void SetColor(COLORREF colour);
  COLORREF Color() const { return colour; }

private:
  COLORREF colour = CLR_NONE;
};

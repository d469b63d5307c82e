// The borderless picture shown while the program starts.
#pragma once

#include "cWin.h"

#include "WinGdi.h"

#include <string>

class CSplash {
public:
  CSplash() = default;
  virtual ~CSplash();
  CSplash(const CSplash &) = delete;
  CSplash &operator=(const CSplash &) = delete;

  // Shows the picture of `bitmapPath`, centred on the screen and top-most; false (and no window)
  // when the picture cannot be read.
  bool Show(const std::string &bitmapPath);
  // Removes the window and frees the picture (the window class stays registered for the run).
  void Destroy();

  HWND hWnd = nullptr;
  COLORREF colourKey = 0; // 0: none (the splash is opaque)
  int width = 0, height = 0;
  HBITMAP bitmap = nullptr;
  const char *className = "SPLASH";
};

// The splash picture of the program folder: "splash.bmp" in any case of its letters; empty when
// there is none.
std::string FindSplashBitmap(const std::string &folder);

// The splash being shown (null when none); CSplash::Destroy clears it.
extern CSplash *CurrentSplash;

// The texture preview of the material dialog and its warning about textures too big to draw.
#pragma once

#include "cWin.h"
#include "WinGdi.h"

#include <cstdint>
#include <memory>
#include <string>

class cDIBDC;

// The picture of a texture id at the size the texture layer gives it, kept until the id changes.
class cTexturePreview {
public:
  cTexturePreview();
  ~cTexturePreview();
  // Clears `box` and draws the texture's picture at its top-left, scaled to fit. The picture file:
  // the table entry's name (a description gives its image), else the file of the texture folder
  // whose name hashes to the id. Answers the picture drawn (null: none).
  const cDIBDC *Draw(HDC dc, const RECT &box, uint32_t textureId);
  // The picture of an id, loaded when the id changes (null: no texture or no picture).
  const cDIBDC *Picture(uint32_t textureId);
  int Loads() const { return loads; }

private:
  uint32_t loadedId = 0;
  std::unique_ptr<cDIBDC> dib;
  int loads = 0;
};

inline constexpr int kMaxPreviewTextureSide = 2048;
inline constexpr UINT_PTR kBigTextureTimer = 0x7E7;

// The warning of a texture wider or higher than 2048 pixels: the dialog's title becomes
// "BIG TEXTURE SIZE (max 2048)" while the window flashes 8 times, 500 ms apart, then the title
// comes back. Each texture is warned about once; the call never waits.
class cBigTextureWarning {
public:
  // Starts the warning for `textureId` unless that texture was warned about already.
  void Warn(HWND dialog, uint32_t textureId);
  // The dialog's timer `kBigTextureTimer`: the warning ends once the flashing has.
  void Tick(HWND dialog);
  void End(HWND dialog);
  bool Showing() const { return showing; }
  int intervalMs = 500; // between flashes (tests shorten it)

private:
  uint32_t warnedId = 0;
  bool showing = false;
  std::string title;
};

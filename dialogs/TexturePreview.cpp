// Drawing the material's texture in the material dialog.
#include "TexturePreview.h"

#include "cDIBDC.h"
#include "cDlg.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include "WinFlash.h"
#include "WinWindow.h"

#include <algorithm>

// Draws a texture's picture scaled into a box and shows a temporary warning in a dialog's title.
// Draw asks Picture for the image, which looks for a file only when the id differs from the last
// one. The warning runs from Warn through timer ticks to End, with `showing` and the saved title
// as its state.
cTexturePreview::cTexturePreview() = default;
cTexturePreview::~cTexturePreview() = default;

const cDIBDC *cTexturePreview::Picture(uint32_t textureId)
{
  if (!textureId)
    return nullptr;
  if (textureId == loadedId)
    return dib && !dib->IsEmpty() ? dib.get() : nullptr;
  // Recorded before the load, so an id whose file is missing or unreadable answers null on later
  // repaints without another search of the disk.
  loadedId = textureId;
  dib.reset();
  std::optional<std::string> path;
  if (const cTextureBind *bind = FindTextureBind(textureId))
    path = ResolveTextureFile(bind->fileName, false);
  if (!path)
    if (const std::optional<std::string> found = FindTextureFile(textureId, TextureFolder()))
      path = ResolveTextureFile(*found, false);
  if (!path)
    return nullptr;
  ++loads;
  auto loaded = std::make_unique<cDIBDC>();
  if (!loaded->LoadImageFile(*path, false))
    return nullptr;
  dib = std::move(loaded);
  return dib.get();
}

const cDIBDC *cTexturePreview::Draw(HDC dc, const RECT &box, uint32_t textureId)
{
  HBRUSH back = DialogBrush ? DialogBrush : GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &box, back);
  const cDIBDC *picture = Picture(textureId);
  if (!picture)
    return nullptr;
  const int width = box.right - box.left, height = box.bottom - box.top;
  // The smaller ratio fits both sides: a 400 x 200 picture in a 100 x 100 box gets 0.25 and is
  // drawn 100 x 50.
  const double scale = std::min(double(width) / picture->Width(), double(height) / picture->Height());
  BITMAPINFOHEADER info;
  info.biWidth = picture->Width();
  info.biHeight = picture->Height();
  SetStretchBltMode(dc, HALFTONE);
  StretchDIBits(dc, box.left, box.top, std::max(1, int(picture->Width() * scale)),
                std::max(1, int(picture->Height() * scale)), 0, 0, picture->Width(), picture->Height(),
                picture->Pixels(), &info, 0, SRCCOPY);
  return picture;
}

void cBigTextureWarning::Warn(HWND dialog, uint32_t textureId)
{
  if (textureId == warnedId || !IsWindow(dialog))
    return;
  warnedId = textureId;
  // A second warning during the first must not save the warning text as the title to bring back.
  if (!showing)
    title = GetWindowTextString(dialog);
  showing = true;
  SetWindowText(dialog, "BIG TEXTURE SIZE (max 2048)");
  mdlt::win::FLASHWINFO flash;
  flash.hwnd = dialog;
  flash.dwFlags = mdlt::win::FLASHW_ALL;
  flash.uCount = 8;
  flash.dwTimeout = DWORD(intervalMs);
  mdlt::win::FlashWindowEx(&flash);
  SetTimer(dialog, kBigTextureTimer, UINT(intervalMs));
}

void cBigTextureWarning::Tick(HWND dialog)
{
  if (!mdlt::win::IsWindowFlashing(dialog))
    End(dialog);
}

void cBigTextureWarning::End(HWND dialog)
{
  KillTimer(dialog, kBigTextureTimer);
  if (!showing)
    return;
  showing = false;
  SetWindowText(dialog, title.c_str());
  mdlt::win::FLASHWINFO stop;
  stop.hwnd = dialog;
  stop.dwFlags = mdlt::win::FLASHW_STOP;
  mdlt::win::FlashWindowEx(&stop);
}

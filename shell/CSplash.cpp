// The start-up picture: a top-most borderless window showing a bitmap file.
#include "CSplash.h"

#include "CaseFold.h"
#include "WinPaint.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

CSplash *CurrentSplash = nullptr;

namespace {

LRESULT SplashProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_CREATE: {
    const auto *create = reinterpret_cast<const CREATESTRUCT *>(lParam);
    SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create ? create->lpCreateParams : nullptr));
    return 0;
  }
  case WM_PAINT: {
    auto *splash = reinterpret_cast<CSplash *>(GetWindowLongPtr(h, GWLP_USERDATA));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc && splash && splash->bitmap) {
      HDC memory = CreateCompatibleDC(dc);
      HBITMAP old = SelectObject(memory, splash->bitmap);
      BitBlt(dc, 0, 0, splash->width, splash->height, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    EndPaint(h, &ps);
    return 0;
  }
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

} // namespace

CSplash::~CSplash() { Destroy(); }

bool CSplash::Show(const std::string &bitmapPath)
{
  Destroy();
  // A start-up picture of a few screens at most: a larger file is not shown.
  bitmap = bitmapPath.empty() ? nullptr : LoadBitmapFile(bitmapPath, 1ull << 24);
  if (!bitmap)
    return false;
  const SIZE size = GetBitmapSize(bitmap);
  width = size.cx;
  height = size.cy;
  if (!IsWindowClassRegistered(className))
    RegisterWindowClass(className, &SplashProc);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // No colour key is set: the splash is opaque and needs no layered window.
  hWnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, className, "Banner", WS_POPUP, x, y, width, height, nullptr,
                        0, this);
  if (!hWnd) {
    DeleteObject(bitmap);
    bitmap = nullptr;
    return false;
  }
  CurrentSplash = this;
  ShowWindow(hWnd, SW_SHOW);
  UpdateWindow(hWnd);
  return true;
}

void CSplash::Destroy()
{
  if (CurrentSplash == this)
    CurrentSplash = nullptr;
  if (hWnd && IsWindow(hWnd))
    DestroyWindow(hWnd);
  hWnd = nullptr;
  if (bitmap)
    DeleteObject(bitmap);
  bitmap = nullptr;
}

std::string FindSplashBitmap(const std::string &folder)
{
  std::error_code error;
  std::vector<std::string> found;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (mdlt::EqualsNoCase(name, "splash.bmp") && it->is_regular_file(error))
      found.push_back(name);
  }
  if (found.empty())
    return {};
  // The exact name first, then the first in byte order: the same file at every start.
  std::sort(found.begin(), found.end());
  const auto exact = std::find(found.begin(), found.end(), "splash.bmp");
  return folder + "/" + (exact != found.end() ? *exact : found.front());
}

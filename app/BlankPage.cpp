/*
 * Fills the page's client area with one flat colour on WM_PAINT, leaves other messages to the base
 * class, and registers the factory that makes such pages.
 */
#include "BlankPage.h"

#include "WinGdi.h"
#include "WinPaint.h"

bool cBlankPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT)
    return cPageWinBase::OnMessage(message, wParam, lParam);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hWnd, &paint);
  RECT client{};
  GetClientRect(hWnd, &client);
  HBRUSH brush = CreateSolidBrush(kind == kPageKind3D ? RGB(96, 96, 104) : RGB(255, 255, 255));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  EndPaint(hWnd, &paint);
  return true;
}

void cBlankPage::RefreshView()
{
  if (hWnd)
    InvalidateRect(hWnd, nullptr, true);
}

void InstallBlankPageFactories()
{
  // Captured by value: the factory can run after the loop variable is gone.
  for (int kind : {kPageKindNote})
    InstallPageFactory(kind, [kind] { return std::make_unique<cBlankPage>(kind); });
}

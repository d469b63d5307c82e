// The 2D view in a window with its own OpenGL context under a zoomed and panned view, with an
// injected clock, the transform forms answered from a queue and the beeps counted: the fixture of
// the 2D view's tests.
#pragma once

#include "DrawModes.h"
#include "Elements2D.h"
#include "GlProjection.h"
#include "MessageBoxes.h"
#include "QtTestFixture.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"
#include "cView2D.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <array>

#include <deque>
#include <string>
#include <vector>

namespace view2d_testing {

inline std::vector<cVertex2D> Square(float x, float y, float size)
{
  return {{x, y, 0, 0}, {x + size, y, 0, 0}, {x + size, y + size, 0, 0}, {x, y + size, 0, 0}};
}

class View2D : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements2D();
    RegisterWindowClass("TestView2DDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestView2DDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 200, 100, false);
    ShowWindow(view.hWnd, SW_SHOW);
    ASSERT_TRUE(view.MakeCurrent());
    // A zoomed and panned view.
    view.view.scale = 0.5f;
    view.view.centre[0] = 37;
    view.view.centre[1] = -12;
    view.view.viewHeight = 60;
    view.clock = [this] { return now; };
    view.ask = [this](HWND, const char *title, const char *, const std::vector<DialogTarget> &targets) {
      asked.push_back(title);
      if (answers.empty())
        return false; // Cancel
      std::vector<double> values = answers.front();
      answers.pop_front();
      for (size_t i = 0; i < targets.size() && i < values.size(); ++i) {
        if (auto *f = std::get_if<float *>(&targets[i]))
          **f = float(values[i]);
        else if (auto *b = std::get_if<bool *>(&targets[i]))
          **b = values[i] != 0;
      }
      return true;
    };
    view.beep = [this] { ++beeps; };
    view.Redraw();
  }
  void TearDown() override
  {
    SimulatedModifierKey = 0;
    SetKeyDown(VK_MENU, false);
    SetKeyDown(VK_SHIFT, false);
    SetKeyDown(VK_CONTROL, false);
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
  }

  cAtomPolyg2D *Add(const std::vector<cVertex2D> &vertices, bool selected = false)
  {
    cAtomPolyg2D *p = NewPolyg2D(int32_t(vertices.size()), vertices.data());
    view.MainList().Append(p);
    if (selected)
      p->Select(true);
    view.ComputeSelectionBox();
    return p;
  }

  // The window pixel (y from the top) of a model point.
  POINT Pixel(double x, double y)
  {
    EXPECT_TRUE(view.MakeCurrent());
    view.ApplyView();
    int32_t out[2] = {0, 0};
    EXPECT_TRUE(ProjectToPixel(x, y, 0, out));
    return POINT{out[0], out[1]};
  }

  // The colour (red, green, blue) the back buffer holds at a model point.
  std::array<int, 3> PixelColour(double x, double y)
  {
    const POINT p = Pixel(x, y);
    RECT client;
    GetClientRect(view.hWnd, &client);
    uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(p.x, client.bottom - 1 - p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }

  void RightClick(int x, int y, uint32_t keys = 0)
  {
    SendMessage(view.hWnd, WM_RBUTTONDOWN, MK_RBUTTON | keys, MAKELPARAM(x, y));
    SendMessage(view.hWnd, WM_RBUTTONUP, keys, MAKELPARAM(x, y));
  }

  void AddPoints(std::initializer_list<cVertex2D> list)
  {
    for (const cVertex2D &v : list)
      view.points.AddVertex(v);
  }

  cView2D view{cPageSetupDlg::NoDefault{}};
  HWND desk = nullptr;
  uint32_t now = 1000;
  std::deque<std::vector<double>> answers;
  std::vector<std::string> asked;
  int beeps = 0;
};

} // namespace view2d_testing

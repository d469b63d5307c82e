// A concrete graphic page for the tests: a 100 x 100 window on a desk window of its own, an OpenGL
// context from the process's back end, a view of the square (0, 0)-(10, 10) looking down -z, and
// a record of the page operations the protocol called.
#pragma once

#include "cGraphPage.h"

#include "GlBackend.h"
#include "MessageBoxes.h"
#include "WinGl.h"

#include <epoxy/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class cTestGraphPage : public cGraphPage {
public:
  ~cTestGraphPage() override
  {
    if (hWnd)
      DestroyWindow(hWnd);
    if (desk)
      DestroyWindow(desk);
  }

  // Makes the desk, the page window and the context; false (with `error`) when one fails.
  bool Open(std::string &error, int size = 100, int samples = 0)
  {
    RegisterWindowClass("TestGraphDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestGraphDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, size, size, nullptr, 0, nullptr);
    if (!CreatePageWindow(desk)) {
      error = "no page window";
      return false;
    }
    MoveWindow(hWnd, 0, 0, size, size, false);
    ShowWindow(hWnd, SW_SHOW);
    mdlt::cGlWindowSurface *surface = WindowGlSurface(hWnd);
    if (!surface) {
      error = "no surface";
      return false;
    }
    mdlt::GlContextRequest request;
    request.window = surface;
    request.width = size;
    request.height = size;
    request.samples = samples;
    glContext = mdlt::GlBackend().CreateContext(request, &error);
    if (!glContext || !glContext->MakeCurrent())
      return false;
    glViewport(0, 0, size, size);
    ApplyView();
    return true;
  }

  int GetKind() override { return kPageKind3D; }
  // cGraphPage
  bool IsEditView() override { return editView; }
  void ZoomToAtom(cAtom *) override {}
  void ActivateGL() override { calls.push_back("ActivateGL"); }
  void SetRenderState() override {}
  void ApplyView() override
  {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 10, 0, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void Render() override
  {
    calls.push_back("Render");
    if (draw)
      draw();
  }
  bool PaintRendersAfterSize() const override { return paintRendersAfterSize; }
  void ZoomToRect(const RECT &) override { calls.push_back("ZoomToRect"); }
  void BeginGripDrag() override { calls.push_back("BeginGripDrag"); }
  void GripDragMove() override { calls.push_back("GripDragMove"); }
  void EndGripDrag() override { calls.push_back("EndGripDrag"); }
  int32_t HitTestGrip(int, int) override { return grip; }
  bool SelectInRect(uint32_t keys, const RECT &rect, int flag) override
  {
    calls.push_back("SelectInRect");
    return cGraphPage::SelectInRect(keys, rect, flag);
  }
  void PickAtPoint(uint32_t keys) override
  {
    calls.push_back("PickAtPoint");
    cGraphPage::PickAtPoint(keys);
  }
  bool OnViewKey(int key) override { return Key("OnViewKey", key); }
  bool OnViewAltKey(int key) override { return Key("OnViewAltKey", key); }
  bool MoveCursorKey(int key) override { return Key("MoveCursorKey", key); }
  bool NudgeSelection(int key) override { return Key("NudgeSelection", key); }
  bool ScaleSelectionKey(int key) override { return Key("ScaleSelectionKey", key); }
  bool RotateSelectionKey(int key) override { return Key("RotateSelectionKey", key); }
  bool OnEditKey(int key) override { return Key("OnEditKey", key); }
  void OnEnterKey() override { calls.push_back("OnEnterKey"); }
  void Redraw() override { calls.push_back("Redraw"); }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_CHAR)
      characters.push_back(static_cast<char32_t>(wParam));
    return cGraphPage::OnMessage(message, wParam, lParam);
  }

  // Sends a mouse message at window point (x, y).
  void Mouse(UINT message, uint32_t keys, int x, int y) { SendMessage(hWnd, message, keys, MAKELPARAM(x, y)); }

  HWND desk = nullptr;
  bool editView = true;
  std::function<void()> draw;         // what Render draws, when set
  bool paintRendersAfterSize = false; // the page's paint draws the picture again after a new size
  int32_t grip = kGripNone;
  std::vector<std::string> calls;
  std::vector<char32_t> characters;
  std::vector<int> takenKeys; // keys whose handler answers true

private:
  bool Key(const char *what, int key)
  {
    // A modifier the on-screen keypad (or a scroll-bar line step) simulates shows in the call.
    calls.push_back(std::string(what) + " " + std::to_string(key) +
                    (SimulatedModifierKey ? " simulated " + std::to_string(SimulatedModifierKey) : ""));
    for (int k : takenKeys)
      if (k == key)
        return true;
    return false;
  }
};

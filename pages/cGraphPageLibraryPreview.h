// The library browser's preview pages: a reduced 3D or 2D graphic page that shows one element
// (owned), drawn with the caller's OpenGL context kept, turned by a middle drag (3D), and handing
// its element to the owner page by a right click, grabbed at the point under the cursor. They are
// never written to a document.
#pragma once

#include "cGraphPage2D.h"
#include "cGraphPage3D.h"
#include "cGlContext.h"

// Projection modes of the 3D preview (the options item "Projection vue" switches them).
inline constexpr int32_t kPreviewProjectionLeft = 1;
inline constexpr int32_t kPreviewProjectionRight = 2;

// What both preview pages share; `Page` is cGraphPage3D or cGraphPage2D.
class cLibraryPreview {
public:
  virtual ~cLibraryPreview() = default;
  // The page itself.
  virtual cGraphPage &Page() = 0;
  // A child window of `parent` over `rect` (parent client pixels) without scroll bars, with its
  // context; false when the window cannot be made.
  bool CreatePreviewWindow(HWND parent, const RECT &rect);
  // Replaces the element shown (taken; null: none) and fits the page to it; the caller's context
  // stays current.
  void SetElement(cAtom *element);
  cAtom *Element();
  // A context made for another size than its window surface has now (the browser lays the page
  // out before it shows, the surface follows when shown) is made again at the surface's size.
  void FollowSurfaceSize();

  HWND owner = nullptr;         // the page the right click delivers to
  bool attractionVolume = false; // 3D: the right click grabs the corners of the element's box

protected:
  // Runs `f` with the caller's OpenGL context and drawing mode given back afterwards.
  template <class F> static auto Kept(F &&f)
  {
    cGlContext kept;
    return f();
  }
  // The right click's delivery (see the .cpp).
  bool DeliverAt(int x, int y);
  virtual void Fit(cAtom *element) = 0;
  // The element's grab points under window point (x, y), into `point`; false when none.
  virtual bool GrabPoint(cAtom &element, int x, int y, float point[3]) = 0;
  // A copy of the element moved so that `point` becomes its origin.
  virtual cAtom *MovedClone(const cAtom &element, const float point[3]) = 0;
};

class cGraphPage3D_la : public cGraphPage3D, public cLibraryPreview {
public:
  cGraphPage3D_la();
  ~cGraphPage3D_la() override;

  const char *GetClassName() override { return "cGraphPage3D_la"; }
  cGraphPage &Page() override { return *this; }
  // Every message keeps the caller's context (the views draw into the one current).
  bool OnCreate(CREATESTRUCT *create) override { return Kept([&] { return cGraphPage3D::OnCreate(create); }); }
  bool OnSize(int type, int width, int height) override
  {
    return Kept([&] { return cGraphPage3D::OnSize(type, width, height); });
  }
  bool OnSetFocus(HWND losing) override { return Kept([&] { return cGraphPage3D::OnSetFocus(losing); }); }
  bool OnDestroy() override { return Kept([&] { return cGraphPage3D::OnDestroy(); }); }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    return Kept([&] { return cGraphPage3D::OnMessage(message, wParam, lParam); });
  }
  LRESULT OnAppMessage(WPARAM code, LPARAM lParam) override
  {
    return Kept([&] { return cGraphPage3D::OnAppMessage(code, lParam); });
  }
  void OnPaint(HDC device) override;
  bool OnRButtonDown(uint32_t keys, int x, int y) override;
  bool OnRButtonUp(uint32_t keys, int x, int y) override;
  bool OnMButtonDown(uint32_t keys, int x, int y) override;
  bool OnMouseMove(uint32_t keys, int x, int y) override;
  bool OnMiddleDrag(uint32_t keys, int x, int y) override;
  bool WritePage(cVirtualArc &) override { return false; }

  // Render style 0 with the render-colour flag, else 6; the projection mode (1 or 2).
  void SetColourFlag(bool colour);
  void SetProjection(int32_t mode);
  int32_t Projection() const { return camera.kind; }

protected:
  void Fit(cAtom *element) override;
  bool GrabPoint(cAtom &element, int x, int y, float point[3]) override;
  cAtom *MovedClone(const cAtom &element, const float point[3]) override;
};

class cGraphPage2D_la : public cGraphPage2D, public cLibraryPreview {
public:
  cGraphPage2D_la();
  ~cGraphPage2D_la() override;

  const char *GetClassName() override { return "cGraphPage2D_la"; }
  cGraphPage &Page() override { return *this; }
  // Every message keeps the caller's context (the views draw into the one current).
  bool OnCreate(CREATESTRUCT *create) override { return Kept([&] { return cGraphPage2D::OnCreate(create); }); }
  bool OnSize(int type, int width, int height) override
  {
    return Kept([&] { return cGraphPage2D::OnSize(type, width, height); });
  }
  bool OnSetFocus(HWND losing) override { return Kept([&] { return cGraphPage2D::OnSetFocus(losing); }); }
  bool OnDestroy() override { return Kept([&] { return cGraphPage2D::OnDestroy(); }); }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    return Kept([&] { return cGraphPage2D::OnMessage(message, wParam, lParam); });
  }
  LRESULT OnAppMessage(WPARAM code, LPARAM lParam) override
  {
    return Kept([&] { return cGraphPage2D::OnAppMessage(code, lParam); });
  }
  void OnPaint(HDC device) override;
  void Render() override;
  bool OnRButtonDown(uint32_t keys, int x, int y) override;
  bool OnRButtonUp(uint32_t keys, int x, int y) override;
  bool WritePage(cVirtualArc &) override { return false; }

  bool outline = true; // the second pass of black outlines

protected:
  void Fit(cAtom *element) override;
  bool GrabPoint(cAtom &element, int x, int y, float point[3]) override;
  cAtom *MovedClone(const cAtom &element, const float point[3]) override;
};

// The preview page of a window, or null (the scripts leave these pages out of their views).
cLibraryPreview *LibraryPreviewOf(HWND window);

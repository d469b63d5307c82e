// The library browser's preview pages: a reduced 3D or 2D graphic page that shows one element
// (owned), drawn with the caller's OpenGL context kept, turned by a middle drag (3D), and handing
// its element to the owner page by a right click, grabbed at the point under the cursor. They are
// never written to a document.
#pragma once

#include "cGraphPage2D.h"
#include "cGraphPage3D.h"
#include "cGlContext.h"

#include <functional>
#include <memory>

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
  // stays current. The page paints at once, or, with `paintNow` false, at its next paint.
  void SetElement(cAtom *element, bool paintNow = true);
  cAtom *Element();
  // A context made for another size than its window surface has now (the browser lays the page
  // out before it shows, the surface follows when shown) is made again at the surface's size.
  void FollowSurfaceSize();
  // A new page of this kind that takes over this page's window with its surface and context, as
  // a page made anew for that window is once the window is made and sized: all else (the element,
  // the view, the options, the pointer's state) is a new page's. This page is left as after the
  // end of its window. `beforeWindow` readies the new page before it hears of the window, as a
  // caller readies a new page before it makes its window. Null, this page unchanged, when it has
  // no window or no context.
  std::unique_ptr<cLibraryPreview> Renewed(const std::function<void(cLibraryPreview &)> &beforeWindow = nullptr);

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
  // A new page of this kind, without a window.
  virtual std::unique_ptr<cLibraryPreview> NewOfThisKind() const = 0;
  // The point nearest window point (x, y) among those `element` reports; false when none.
  bool NearestPointOf(cAtom &element, int x, int y, float point[3]);
  virtual void Fit(cAtom *element) = 0;
  // Fits the view to the element without drawing it (the next paint draws).
  virtual void FitView(cAtom *element) = 0;
  // The element's grab points under window point (x, y), into `point`; false when none.
  virtual bool GrabPoint(cAtom &element, int x, int y, float point[3]) = 0;
  // A copy of the element moved so that `point` becomes its origin.
  virtual cAtom *MovedClone(const cAtom &element, const float point[3]) = 0;
};

// What both preview pages add to their page kind: every message keeps the caller's context (the
// views draw into the one current), a right press only starts the drag test and its release
// delivers, the window goes with the page, and the page is never written.
template <class Base> class cLibraryPreviewPage : public Base, public cLibraryPreview {
public:
  using Base::Base;
  ~cLibraryPreviewPage() override
  {
    if (this->hWnd)
      DestroyWindow(this->hWnd);
  }
  cGraphPage &Page() override { return *this; }
  bool OnCreate(CREATESTRUCT *create) override { return Kept([&] { return Base::OnCreate(create); }); }
  bool OnSize(int type, int width, int height) override
  {
    return Kept([&] { return Base::OnSize(type, width, height); });
  }
  bool OnSetFocus(HWND losing) override { return Kept([&] { return Base::OnSetFocus(losing); }); }
  bool OnDestroy() override { return Kept([&] { return Base::OnDestroy(); }); }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    return Kept([&] { return Base::OnMessage(message, wParam, lParam); });
  }
  LRESULT OnAppMessage(WPARAM code, LPARAM lParam) override
  {
    return Kept([&] { return Base::OnAppMessage(code, lParam); });
  }
  // Unlike a view's, a press never asks the parent (the browser) for a drag delivery.
  bool OnRButtonDown(uint32_t, int x, int y) override
  {
    this->pressTime = this->clock();
    this->dragRect = RECT{x, y, x, y};
    return true;
  }
  bool OnRButtonUp(uint32_t, int x, int y) override
  {
    DeliverAt(x, y);
    return true;
  }
  bool WritePage(cVirtualArc &) override { return false; }
};

class cGraphPage3D_la : public cLibraryPreviewPage<cGraphPage3D> {
public:
  cGraphPage3D_la();

  const char *GetClassName() override { return "cGraphPage3D_la"; }
  void OnPaint(HDC device) override;
  bool OnMButtonDown(uint32_t keys, int x, int y) override;
  bool OnMouseMove(uint32_t keys, int x, int y) override;
  bool OnMiddleDrag(uint32_t keys, int x, int y) override;

  // Render style 0 with the render-colour flag, else 6; the projection mode (1 or 2).
  void SetColourFlag(bool colour);
  void SetProjection(int32_t mode);
  int32_t Projection() const { return camera.kind; }

protected:
  std::unique_ptr<cLibraryPreview> NewOfThisKind() const override { return std::make_unique<cGraphPage3D_la>(); }
  void Fit(cAtom *element) override;
  void FitView(cAtom *element) override;
  bool GrabPoint(cAtom &element, int x, int y, float point[3]) override;
  cAtom *MovedClone(const cAtom &element, const float point[3]) override;

private:
  // The camera fitted to the element's box (widened by a tenth across); false when it has none.
  bool FitCameraTo(cAtom &element);
};

class cGraphPage2D_la : public cLibraryPreviewPage<cGraphPage2D> {
public:
  cGraphPage2D_la();

  const char *GetClassName() override { return "cGraphPage2D_la"; }
  void OnPaint(HDC device) override;
  void Render() override;

  bool outline = true; // the second pass of black outlines

protected:
  std::unique_ptr<cLibraryPreview> NewOfThisKind() const override { return std::make_unique<cGraphPage2D_la>(); }
  void Fit(cAtom *element) override;
  void FitView(cAtom *element) override;
  bool GrabPoint(cAtom &element, int x, int y, float point[3]) override;
  cAtom *MovedClone(const cAtom &element, const float point[3]) override;
};

// The preview page of a window, or null (the scripts leave these pages out of their views).
cLibraryPreview *LibraryPreviewOf(HWND window);

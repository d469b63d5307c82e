// The library browser's preview pages in windows of their own: the element shown and fitted, the
// picture drawn with the caller's context kept, the right click's delivery grabbed at the point
// under the cursor (or at a corner of the box with the attraction volume), the refusals, and the
// colour flag and projection mode of the 3D preview.
#include "cGraphPageLibraryPreview.h"

#include "DrawModes.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "GlProjection.h"
#include "cGlContext.h"
#include "MessageBoxes.h"
#include "QtTestFixture.h"
#include "cAtomBox.h"
#include "cAtomPolyg2D.h"
#include "cMatrix3D.h"
#include "cMemArc.h"
#include "Vectors.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// The owner page's side of WM_USER+103: answers the query as told and keeps what it is given.
struct cOwner {
  bool accepts = true;
  std::vector<std::unique_ptr<cAtom>> received;
  std::vector<int> queries;
};
cOwner *TheOwner = nullptr;

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_PAGE_PLACE_REQUEST && TheOwner) {
    auto *request = reinterpret_cast<PlaceRequest *>(l);
    if (w == 2) {
      TheOwner->queries.push_back(2);
      if (TheOwner->accepts)
        request->value = -1;
    } else if (w == 1) {
      TheOwner->received.emplace_back(request->element);
      request->element = nullptr;
    }
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

cAtomBox *NewBox(float size)
{
  auto *box = new cAtomBox;
  cMatrix3D m;
  Matrix3DIdentity(m);
  Matrix3DScale(m, size, size, size);
  box->Transform3D(m);
  return box;
}

class LibraryPreview : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements2D();
    RegisterElements3D();
    TheOwner = &owner;
    RegisterWindowClass("TestPreviewDesk", OwnerProc);
    desk = CreateWindowEx(0, "TestPreviewDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, 0, nullptr);
    ownerWindow = CreateWindowEx(0, "TestPreviewDesk", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr);
  }
  void TearDown() override
  {
    page3.reset();
    page2.reset();
    DestroyWindow(ownerWindow);
    DestroyWindow(desk);
    TheOwner = nullptr;
    SimulatedModifierKey = 0;
  }
  void Open3D()
  {
    page3 = std::make_unique<cGraphPage3D_la>();
    ASSERT_TRUE(page3->CreatePreviewWindow(desk, RECT{10, 10, 110, 110}));
    ShowWindow(page3->hWnd, SW_SHOW);
    page3->owner = ownerWindow;
    // The clock moves on 1000 ms at each reading: no press is ever a fresh one.
    page3->clock = [t = uint32_t(0)]() mutable { return t += 1000; };
  }
  // The window point of model point p in the page's view (y from the top).
  POINT WindowPoint(cGraphPage &page, float x, float y, float z)
  {
    EXPECT_TRUE(page.MakeCurrent());
    RECT client{};
    GetClientRect(page.hWnd, &client);
    glViewport(0, 0, client.right, client.bottom);
    page.ApplyView();
    double p[3] = {x, y, z};
    EXPECT_TRUE(ProjectInPlace(p));
    return POINT{int(std::lround(p[0])), int(client.bottom - std::lround(p[1]))};
  }
  void RightClick(cGraphPage &page, POINT at)
  {
    SendMessage(page.hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    SendMessage(page.hWnd, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }

  cOwner owner;
  HWND desk = nullptr, ownerWindow = nullptr;
  std::unique_ptr<cGraphPage3D_la> page3;
  std::unique_ptr<cGraphPage2D_la> page2;
};

TEST_F(LibraryPreview, ShowsTheElementFittedAndDrawsItWithTheCallersContextKept)
{
  Open3D();
  EXPECT_EQ(LibraryPreviewOf(page3->hWnd), page3.get());
  EXPECT_EQ(LibraryPreviewOf(desk), nullptr);
  EXPECT_EQ(page3->Projection(), kPreviewProjectionLeft);
  EXPECT_EQ(page3->renderStyle, 6);

  // Another context is current while the preview shows and paints: it stays current.
  auto other = CreateBitmapGlContext(8, 8);
  ASSERT_TRUE(other && other->MakeCurrent());
  page3->SetElement(NewBox(10));
  ASSERT_NE(page3->Element(), nullptr);
  EXPECT_FLOAT_EQ(page3->camera.target[0], 5.0f);
  EXPECT_FLOAT_EQ(page3->camera.target[2], 5.0f);
  // The box widened by a tenth in x and y on each side: half the diagonal of 12 x 12 x 10.
  EXPECT_NEAR(page3->camera.zNear, std::sqrt(12.0 * 12 + 12 * 12 + 10 * 10) / 2, 1e-3);
  SendMessage(page3->hWnd, WM_PAINT, 0, 0);
  EXPECT_EQ(mdlt::GlBackend().Current().context, other->Binding().context);

  // The picture: the box covers the middle of the white window.
  ASSERT_TRUE(page3->MakeCurrent());
  glViewport(0, 0, 100, 100);
  page3->ApplyView();
  page3->Render();
  glFinish();
  unsigned char middle[3] = {}, corner[3] = {};
  glReadPixels(50, 50, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, middle);
  glReadPixels(1, 1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
  EXPECT_LT(middle[0] + middle[1] + middle[2], 3 * 250);

  // A new element replaces (and deletes) the old one; none empties the page.
  page3->SetElement(NewBox(4));
  EXPECT_EQ(page3->MainList().First()->next, nullptr);
  page3->SetElement(nullptr);
  EXPECT_EQ(page3->Element(), nullptr);
}

// Shown at the next paint (the browser's opening), the element is fitted at once and drawn by that
// paint only: the surface keeps what it had until then, and the caller's context stays current.
TEST_F(LibraryPreview, AnElementShownAtTheNextPaintIsFittedAtOnceAndDrawnByThePaint)
{
  const cVertex2D corners[4] = {{2, 3}, {14.5f, 3}, {14.5f, 6}, {2, 6}};
  for (const bool threeD : {true, false}) {
    SCOPED_TRACE(threeD ? "3D" : "2D");
    cGraphPage *page = nullptr;
    cLibraryPreview *preview = nullptr;
    if (threeD) {
      Open3D();
      if (HasFatalFailure())
        return;
      page = page3.get();
      preview = page3.get();
    } else {
      page2 = std::make_unique<cGraphPage2D_la>();
      ASSERT_TRUE(page2->CreatePreviewWindow(desk, RECT{0, 0, 100, 100}));
      ShowWindow(page2->hWnd, SW_SHOW);
      page2->sheetVisible = false;
      page = page2.get();
      preview = page2.get();
    }
    // The page's surface: how many of its pixels are unlike `rgb`.
    std::vector<unsigned char> pixels(100 * 100 * 3);
    auto unlike = [&](std::vector<unsigned char> rgb) {
      EXPECT_TRUE(page->MakeCurrent());
      glFinish();
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, 100, 100, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
      int count = 0;
      for (size_t i = 0; i < pixels.size(); i += 3)
        count += !std::equal(rgb.begin(), rgb.end(), pixels.begin() + i);
      return count;
    };
    ASSERT_TRUE(page->MakeCurrent());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(unlike({0, 255, 0}), 0);

    auto other = CreateBitmapGlContext(8, 8);
    ASSERT_TRUE(other && other->MakeCurrent());
    preview->SetElement(threeD ? static_cast<cAtom *>(NewBox(10)) : NewPolyg2D(4, corners), false);
    EXPECT_EQ(mdlt::GlBackend().Current().context, other->Binding().context) << "the caller's context kept";
    ASSERT_NE(preview->Element(), nullptr);
    if (threeD) {
      EXPECT_FLOAT_EQ(page3->camera.target[0], 5.0f);
      EXPECT_FLOAT_EQ(page3->camera.target[2], 5.0f);
      EXPECT_NEAR(page3->camera.zNear, std::sqrt(12.0 * 12 + 12 * 12 + 10 * 10) / 2, 1e-3);
    } else {
      // The polygon's box widened by a third of its width (12.5) on each side.
      const float margin = 12.5f / 3;
      EXPECT_FLOAT_EQ(page2->view.centre[0], 8.25f);
      EXPECT_FLOAT_EQ(page2->view.centre[1], 4.5f);
      EXPECT_NEAR(page2->view.viewHeight, (12.5f + 3 + 4 * margin) / 2 * page2->GetScale(), 1e-4);
    }
    EXPECT_EQ(unlike({0, 255, 0}), 0) << "nothing drawn before the paint";

    ASSERT_TRUE(other->MakeCurrent());
    SendMessage(page->hWnd, WM_PAINT, 0, 0);
    EXPECT_EQ(mdlt::GlBackend().Current().context, other->Binding().context);
    EXPECT_GT(unlike({255, 255, 255}), 0) << "the paint drew the element";
    const size_t corner = (100 + 1) * 3; // pixel (1, 1)
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin() + corner, pixels.begin() + corner + 3),
              (std::vector<unsigned char>{255, 255, 255}))
        << "on the window cleared white";
  }
}

TEST_F(LibraryPreview, RightClickDeliversACloneGrabbedAtThePointUnderTheCursor)
{
  Open3D();
  page3->SetElement(NewBox(10));
  RightClick(*page3, WindowPoint(*page3, 10, 10, 10));
  ASSERT_EQ(owner.received.size(), 1u);
  cBoundBox3D box;
  owner.received[0]->ExtentPoints(nullptr, box);
  EXPECT_NEAR(box.minX, -10, 1e-4);
  EXPECT_NEAR(box.maxX, 0, 1e-4);
  EXPECT_NEAR(box.maxZ, 0, 1e-4);
  EXPECT_NE(page3->Element(), owner.received[0].get()) << "the preview keeps its own";

  // Refusals: an owner that cannot take one now, a right drag, no element.
  struct Case {
    const char *what;
    bool accepts, drag, element;
  };
  for (const Case c : {Case{"refused", false, false, true}, Case{"dragged", true, true, true},
                       Case{"empty", true, false, false}}) {
    SCOPED_TRACE(c.what);
    owner.accepts = c.accepts;
    page3->SetElement(c.element ? NewBox(10) : nullptr);
    SimulatedModifierKey = 17;
    const POINT at = WindowPoint(*page3, 10, 10, 10);
    if (c.drag) {
      SendMessage(page3->hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
      SendMessage(page3->hWnd, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(at.x + 30, at.y));
      SendMessage(page3->hWnd, WM_RBUTTONUP, 0, MAKELPARAM(at.x + 30, at.y));
    } else {
      RightClick(*page3, at);
    }
    EXPECT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(SimulatedModifierKey, 0);
  }
}

TEST_F(LibraryPreview, AttractionVolumeGrabsTheCornerOfTheBoundingBox)
{
  Open3D();
  // A slab turned 45 degrees about z: the corner of its box at (max x, max y, max z) is none of
  // its points.
  for (const bool attraction : {false, true}) {
    SCOPED_TRACE(attraction);
    auto *slab = new cAtomBox;
    cMatrix3D m;
    Matrix3DIdentity(m);
    Matrix3DScale(m, 10, 10, 1);
    Matrix3DRotateZ(m, std::numbers::pi / 4);
    slab->Transform3D(m);
    page3->SetElement(slab);
    cBoundBox3D extent;
    page3->Element()->ExtentPoints(nullptr, extent);
    page3->attractionVolume = attraction;
    owner.received.clear();
    RightClick(*page3, WindowPoint(*page3, extent.maxX, extent.maxY, extent.maxZ));
    ASSERT_EQ(owner.received.size(), 1u);
    cBoundBox3D box;
    owner.received[0]->ExtentPoints(nullptr, box);
    const bool atCorner = std::fabs(box.maxX) < 1e-3 && std::fabs(box.maxY) < 1e-3 && std::fabs(box.maxZ) < 1e-3;
    EXPECT_EQ(atCorner, attraction);
  }
}

TEST_F(LibraryPreview, MiddleDragTurnsTheCameraAndTheOptionsChangeStyleAndProjection)
{
  Open3D();
  page3->SetElement(NewBox(10));
  const cMatrix3D before = page3->camera.rotation;
  SendMessage(page3->hWnd, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(50, 50));
  SendMessage(page3->hWnd, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(80, 50));
  SendMessage(page3->hWnd, WM_MBUTTONUP, 0, MAKELPARAM(80, 50));
  EXPECT_NE(0, std::memcmp(&before, &page3->camera.rotation, sizeof before)) << "turned";

  page3->SetColourFlag(true);
  EXPECT_EQ(page3->renderStyle, 0);
  page3->SetColourFlag(false);
  EXPECT_EQ(page3->renderStyle, 6);
  page3->SetProjection(kPreviewProjectionRight);
  EXPECT_EQ(page3->camera.kind, kViewObliqueRight);
  page3->SetProjection(kPreviewProjectionLeft);
  EXPECT_EQ(page3->camera.kind, kViewObliqueLeft);
}

TEST_F(LibraryPreview, TwoDimensionalPreviewDeliversMovedToTheGrabPoint)
{
  page2 = std::make_unique<cGraphPage2D_la>();
  ASSERT_TRUE(page2->CreatePreviewWindow(desk, RECT{0, 0, 120, 100}));
  ShowWindow(page2->hWnd, SW_SHOW);
  page2->owner = ownerWindow;
  page2->clock = [t = uint32_t(0)]() mutable { return t += 1000; };
  page2->sheetVisible = false;
  EXPECT_EQ(LibraryPreviewOf(page2->hWnd), page2.get());
  const cVertex2D corners[4] = {{2, 3}, {14.5f, 3}, {14.5f, 6}, {2, 6}};
  page2->SetElement(NewPolyg2D(4, corners));
  RightClick(*page2, WindowPoint(*page2, 14.5f, 6, 0));
  ASSERT_EQ(owner.received.size(), 1u);
  cBoundBox3D box;
  owner.received[0]->ExtentAll(nullptr, box);
  EXPECT_NEAR(box.minX, -12.5, 1e-4);
  EXPECT_NEAR(box.minY, -3, 1e-4);
  EXPECT_NEAR(box.maxX, 0, 1e-4);
}

// A page renewed over its window (the browser's next opening keeps the window, its surface and
// context) holds and draws what a page made anew for a window of that place does, whatever was
// done to the page and its context before: its record, options and pointer state, and the
// picture of the same element, byte for byte. Each change is first shown to make the page
// differ from a new one, so that a renewal that kept it would fail.
TEST_F(LibraryPreview, ARenewedPageHoldsAndDrawsWhatANewPageDoes)
{
  const RECT place{10, 10, 130, 110};
  const cVertex2D corners[4] = {{2, 3}, {14.5f, 3}, {14.5f, 6}, {2, 6}};
  // The element both pages show, set as the browser sets it (drawn by the next paint).
  const auto show = [&](cLibraryPreview &preview, bool threeD) {
    preview.SetElement(threeD ? static_cast<cAtom *>(NewBox(10)) : NewPolyg2D(4, corners), false);
    SendMessage(preview.Page().hWnd, WM_PAINT, 0, 0);
  };
  // What a page holds and shows: its record, what the record leaves out, its window's scroll
  // positions and its picture.
  const auto state = [&](cLibraryPreview &preview, bool threeD) {
    cGraphPage &page = preview.Page();
    cMemArc record;
    EXPECT_TRUE(threeD ? static_cast<cGraphPage3D &>(page).cGraphPage3D::WritePage(record)
                       : static_cast<cGraphPage2D &>(page).cGraphPage2D::WritePage(record));
    std::string bytes(reinterpret_cast<const char *>(record.Data()), record.Size());
    const auto add = [&](const auto &value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); };
    add(preview.attractionVolume);
    add(preview.owner);
    add(page.pressTime);
    add(page.dragRect);
    add(page.gripCode);
    add(page.renderStyle);
    add(page.renderStatePending);
    add(GetScrollPos(page.hWnd, SB_HORZ));
    add(GetScrollPos(page.hWnd, SB_VERT));
    if (!threeD)
      add(static_cast<cGraphPage2D_la &>(page).outline);
    RECT client{};
    GetClientRect(page.hWnd, &client);
    std::string pixels(size_t(client.right) * client.bottom * 4, '\0');
    EXPECT_TRUE(page.MakeCurrent());
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, client.right, client.bottom, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return std::make_pair(bytes, pixels);
  };
  // What the browser sets on a new page before its window is made.
  const auto ready = [](cLibraryPreview &preview) {
    if (auto *page2D = dynamic_cast<cGraphPage2D_la *>(&preview))
      page2D->sheetVisible = false;
  };
  const auto make = [&](bool threeD) -> std::unique_ptr<cLibraryPreview> {
    std::unique_ptr<cLibraryPreview> preview;
    if (threeD)
      preview = std::make_unique<cGraphPage3D_la>();
    else
      preview = std::make_unique<cGraphPage2D_la>();
    ready(*preview);
    EXPECT_TRUE(preview->CreatePreviewWindow(desk, place));
    ShowWindow(preview->Page().hWnd, SW_SHOW);
    return preview;
  };
  struct Case {
    const char *what;
    bool threeD;
    std::function<void(cLibraryPreview &)> change;
  };
  const Case cases[] = {
      {"turned by a middle drag", true, [](cLibraryPreview &preview) {
         HWND window = preview.Page().hWnd;
         preview.Page().clock = [t = uint32_t(0)]() mutable { return t += 1000; };
         SendMessage(window, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(50, 50));
         SendMessage(window, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(90, 70));
         SendMessage(window, WM_MBUTTONUP, 0, MAKELPARAM(90, 70));
       }},
      {"the other projection", true,
       [](cLibraryPreview &preview) { static_cast<cGraphPage3D_la &>(preview).SetProjection(kPreviewProjectionRight); }},
      {"the colour flag", true, [](cLibraryPreview &preview) { static_cast<cGraphPage3D_la &>(preview).SetColourFlag(true); }},
      {"the attraction volume and an owner", true, [&](cLibraryPreview &preview) {
         preview.attractionVolume = true;
         preview.owner = ownerWindow;
       }},
      {"a right drag begun", false, [](cLibraryPreview &preview) {
         SendMessage(preview.Page().hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
         SendMessage(preview.Page().hWnd, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(60, 40));
       }},
      {"no outlines", false, [](cLibraryPreview &preview) { static_cast<cGraphPage2D_la &>(preview).outline = false; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<cLibraryPreview> fresh = make(c.threeD);
    show(*fresh, c.threeD);
    const auto expected = state(*fresh, c.threeD);
    fresh.reset();
    ASSERT_GE(expected.second.size(), 8u);
    EXPECT_NE(expected.second.find_first_not_of(expected.second.substr(0, 4)), std::string::npos)
        << "the element is drawn";

    std::unique_ptr<cLibraryPreview> used = make(c.threeD);
    show(*used, c.threeD);
    ASSERT_TRUE(state(*used, c.threeD) == expected) << "two new pages agree";
    c.change(*used);
    show(*used, c.threeD);
    EXPECT_FALSE(state(*used, c.threeD) == expected) << "the change shows";

    HWND window = used->Page().hWnd;
    const mdlt::cGlRenderContext *context = used->Page().glContext.get();
    std::unique_ptr<cLibraryPreview> renewed = used->Renewed(ready);
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(renewed->Page().hWnd, window);
    EXPECT_EQ(renewed->Page().glContext.get(), context) << "the context kept";
    EXPECT_EQ(LibraryPreviewOf(window), renewed.get());
    EXPECT_EQ(used->Page().hWnd, nullptr);
    used.reset();
    EXPECT_TRUE(IsWindow(window));
    show(*renewed, c.threeD);
    const auto got = state(*renewed, c.threeD);
    EXPECT_TRUE(got.first == expected.first) << "the state differs from a new page's";
    EXPECT_TRUE(got.second == expected.second) << "the picture differs from a new page's";
  }
  // Without a window there is nothing to renew.
  cGraphPage3D_la windowless;
  EXPECT_EQ(windowless.Renewed(), nullptr);
}

} // namespace

// Painting with device contexts: the update region and WM_PAINT / WM_ERASEBKGND as a Windows
// program observes them, drawing that shows (inside and outside WM_PAINT), GDI results, questions
// asked while painting, and the owner-draw messages.
#include "QtMessageBox.h"
#include "WinMenu.h"
#include "ImageIO.h"
#include "WinPaint.h"
#include "WinShown.h"
#include "WinQt.h"

#include "QtTestFixture.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mdlt;
using namespace mdlt::win;

// What the painted window saw.
struct cPaintLog {
  std::vector<UINT> messages;      // WM_PAINT, WM_ERASEBKGND in order
  std::vector<PAINTSTRUCT> paints; // what BeginPaint gave
  bool eraseHandled = true;        // the answer to WM_ERASEBKGND
  bool callDefault = false;        // WM_PAINT goes to DefWindowProc
  bool ignore = false;             // WM_PAINT neither paints nor validates
  std::function<void(HWND, HDC)> draw;
};
cPaintLog gLog;

LRESULT PaintedProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  switch (m) {
  case WM_ERASEBKGND:
    gLog.messages.push_back(m);
    return gLog.eraseHandled ? 1 : 0;
  case WM_PAINT: {
    gLog.messages.push_back(m);
    if (gLog.callDefault)
      return DefWindowProc(h, m, w, l);
    if (gLog.ignore)
      return 0;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    gLog.paints.push_back(ps);
    if (gLog.draw)
      gLog.draw(h, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return DefWindowProc(h, m, w, l);
  }
}

COLORREF PixelOf(const QImage &image, int x, int y)
{
  const QColor c = image.pixelColor(x, y);
  return RGB(c.red(), c.green(), c.blue());
}

class WinPaint : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("PaintedWindow", &PaintedProc);
  }
  void SetUp() override
  {
    gLog = cPaintLog{};
    window = CreateWindowEx(0, "PaintedWindow", "p", WS_POPUP | WS_VISIBLE, 10, 10, 120, 80, nullptr, 0, nullptr);
    ASSERT_NE(window, nullptr);
    ProcessEvents(); // shown: the first paint is done
    gLog = cPaintLog{};
  }
  void TearDown() override { DestroyWindow(window); }
  QImage Screen() { return WidgetOfWindow(window)->grab().toImage(); }
  HWND window = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The update region and the messages

TEST_F(WinPaint, AWindowShownForTheFirstTimeIsPaintedWhole)
{
  HWND other = CreateWindowEx(0, "PaintedWindow", "q", WS_POPUP | WS_VISIBLE, 0, 0, 50, 40, nullptr, 0, nullptr);
  ProcessEvents();
  ASSERT_EQ(gLog.paints.size(), 1u);
  EXPECT_EQ(gLog.messages, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_EQ(gLog.paints[0].rcPaint.right, 50);
  EXPECT_EQ(gLog.paints[0].rcPaint.bottom, 40);
  DestroyWindow(other);
}

// The studio serves its companions once it is on screen: a window created hidden has had no
// paint on screen, whatever it was asked; shown, its first paint counts.
TEST_F(WinPaint, PaintsOnScreenCountOnlyWhileShown)
{
  EXPECT_GT(WindowPaintsOnScreen(window), 0u);
  HWND hidden = CreateWindowEx(0, "PaintedWindow", "h", WS_POPUP, 0, 0, 50, 40, nullptr, 0, nullptr);
  InvalidateRect(hidden, nullptr, true);
  UpdateWindow(hidden);
  ProcessEvents();
  EXPECT_EQ(WindowPaintsOnScreen(hidden), 0u);
  ShowWindow(hidden, SW_SHOW);
  ProcessEvents();
  EXPECT_EQ(WindowPaintsOnScreen(hidden), 1u);
  DestroyWindow(hidden);
}

struct cInvalidateCase {
  const char *name;
  std::vector<RECT> rects; // invalidated in turn (left == -1: the whole client area)
  bool erase;
  bool eraseHandled;
  std::vector<UINT> messages;
  RECT paint;
  BOOL fErase;
};

class WinPaintCases : public WinPaint, public ::testing::WithParamInterface<cInvalidateCase> {};

TEST_P(WinPaintCases, InvalidatedAreasArePaintedOnceFromTheLoop)
{
  const cInvalidateCase &c = GetParam();
  gLog.eraseHandled = c.eraseHandled;
  for (const RECT &r : c.rects)
    EXPECT_TRUE(InvalidateRect(window, r.left == -1 ? nullptr : &r, c.erase));
  EXPECT_TRUE(gLog.messages.empty()) << "WM_PAINT comes from the event loop, not from InvalidateRect";
  RECT update;
  EXPECT_TRUE(GetUpdateRect(window, &update, false));
  EXPECT_EQ(update.left, c.paint.left);
  EXPECT_EQ(update.bottom, c.paint.bottom);
  ProcessEvents();
  EXPECT_EQ(gLog.messages, c.messages);
  ASSERT_EQ(gLog.paints.size(), 1u);
  const PAINTSTRUCT &ps = gLog.paints[0];
  EXPECT_EQ(ps.rcPaint.left, c.paint.left);
  EXPECT_EQ(ps.rcPaint.top, c.paint.top);
  EXPECT_EQ(ps.rcPaint.right, c.paint.right);
  EXPECT_EQ(ps.rcPaint.bottom, c.paint.bottom);
  EXPECT_EQ(ps.fErase, c.fErase);
  EXPECT_FALSE(GetUpdateRect(window, &update, false)); // validated by BeginPaint
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WinPaintCases,
    ::testing::Values(
        cInvalidateCase{"WholeWithErase", {RECT{-1, 0, 0, 0}}, true, true, {WM_PAINT, WM_ERASEBKGND}, RECT{0, 0, 120, 80}, 0},
        cInvalidateCase{"RectWithoutErase", {RECT{10, 20, 30, 40}}, false, true, {WM_PAINT}, RECT{10, 20, 30, 40}, 0},
        cInvalidateCase{"EraseRefused", {RECT{0, 0, 5, 5}}, true, false, {WM_PAINT, WM_ERASEBKGND}, RECT{0, 0, 5, 5}, 1},
        cInvalidateCase{"TwoRectsOnePaint", {RECT{10, 10, 20, 20}, RECT{50, 5, 60, 30}}, false, true, {WM_PAINT},
                        RECT{10, 5, 60, 30}, 0},
        cInvalidateCase{"ClippedToTheClientArea", {RECT{100, 70, 300, 300}}, false, true, {WM_PAINT},
                        RECT{100, 70, 120, 80}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WinPaint, UpdateWindowPaintsAtOnceAndOnlyWhenSomethingIsInvalid)
{
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_TRUE(gLog.messages.empty());
  RECT r{0, 0, 10, 10};
  InvalidateRect(window, &r, false);
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_EQ(gLog.messages, std::vector<UINT>{WM_PAINT}); // before UpdateWindow returned
  ProcessEvents();
  EXPECT_EQ(gLog.messages.size(), 1u); // nothing left for the loop
}

// WM_SETREDRAW FALSE: what is invalidated meanwhile is not painted, neither by UpdateWindow nor by
// the loop, and stays invalid; TRUE lets the next update paint it.
TEST_F(WinPaint, RedrawOffKeepsInvalidAreasUnpaintedUntilRedrawIsOnAgain)
{
  EXPECT_EQ(SendMessage(window, WM_SETREDRAW, 0, 0), 0);
  RECT r{0, 0, 10, 10};
  InvalidateRect(window, &r, false);
  EXPECT_TRUE(UpdateWindow(window));
  ProcessEvents();
  EXPECT_TRUE(gLog.messages.empty());
  RECT pending{};
  EXPECT_TRUE(GetUpdateRect(window, &pending, false));
  EXPECT_EQ(SendMessage(window, WM_SETREDRAW, 1, 0), 0);
  EXPECT_TRUE(UpdateWindow(window));
  ASSERT_FALSE(gLog.messages.empty());
  EXPECT_EQ(gLog.messages.front(), WM_PAINT);
}

TEST_F(WinPaint, ValidateRectCancelsAndTheDefaultProcedureValidates)
{
  InvalidateRect(window, nullptr, false);
  EXPECT_TRUE(ValidateRect(window, nullptr));
  ProcessEvents();
  EXPECT_TRUE(gLog.messages.empty());

  gLog.callDefault = true;
  InvalidateRect(window, nullptr, false);
  ProcessEvents();
  EXPECT_EQ(gLog.messages, std::vector<UINT>{WM_PAINT});
  EXPECT_FALSE(GetUpdateRect(window, nullptr, false));
  ProcessEvents();
  EXPECT_EQ(gLog.messages.size(), 1u); // not asked again

  // A procedure that ignores WM_PAINT is not asked for ever.
  gLog = cPaintLog{};
  gLog.ignore = true;
  InvalidateRect(window, nullptr, false);
  ProcessEvents();
  ProcessEvents();
  EXPECT_EQ(gLog.messages, std::vector<UINT>{WM_PAINT});
}

TEST_F(WinPaint, AnAreaInvalidatedWhilePaintingIsPaintedAfterwards)
{
  int calls = 0;
  gLog.draw = [&](HWND h, HDC) {
    if (++calls == 1) {
      RECT again{0, 0, 4, 4};
      InvalidateRect(h, &again, false);
    }
  };
  InvalidateRect(window, nullptr, false);
  ProcessEvents();
  ProcessEvents();
  ASSERT_EQ(gLog.paints.size(), 2u);
  EXPECT_EQ(gLog.paints[1].rcPaint.right, 4);
  EXPECT_EQ(gLog.paints[1].rcPaint.bottom, 4);
}

TEST_F(WinPaint, PostedMessagesGoBeforeThePaint)
{
  std::vector<std::string> order;
  gLog.draw = [&](HWND, HDC) { order.push_back("paint"); };
  InvalidateRect(window, nullptr, false);
  RunLater([&] { order.push_back("posted"); });
  ProcessEvents();
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "paint"}));
}

// ---------------------------------------------------------------------------------------------
// What the drawing shows

TEST_F(WinPaint, PaintDrawingShowsAndIsClippedToTheUpdateRegion)
{
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  gLog.draw = [&](HWND h, HDC dc) {
    RECT all;
    GetClientRect(h, &all);
    FillRect(dc, &all, red); // only the invalid part changes
  };
  HDC dc = GetDC(window);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  RECT all{0, 0, 120, 80};
  FillRect(dc, &all, white);
  ReleaseDC(window, dc);
  RECT part{20, 10, 40, 30};
  InvalidateRect(window, &part, false);
  ProcessEvents();
  const QImage shown = Screen();
  EXPECT_EQ(PixelOf(shown, 20, 10), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(shown, 39, 29), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(shown, 40, 29), RGB(255, 255, 255)); // right edge excluded
  EXPECT_EQ(PixelOf(shown, 5, 5), RGB(255, 255, 255));
  DeleteObject(red);
  DeleteObject(white);
}

TEST_F(WinPaint, GetDcDrawingOutsidePaintShowsWithoutAPaint)
{
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT r{60, 40, 70, 50};
  EXPECT_TRUE(FillRect(dc, &r, blue));
  EXPECT_EQ(GetPixel(dc, 65, 45), RGB(0, 0, 255));
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  EXPECT_EQ(ReleaseDC(window, dc), 0); // given back once
  EXPECT_TRUE(gLog.messages.empty());
  EXPECT_EQ(PixelOf(Screen(), 65, 45), RGB(0, 0, 255));
  EXPECT_TRUE(gLog.messages.empty());
  DeleteObject(blue);
}

// A window's picture follows its size, small and large (a large one's pixels come straight from
// the system): what was drawn stays where it was, the new room is empty, and drawing reaches its
// last pixel.
TEST_F(WinPaint, APictureKeepsItsDrawingAsItsWindowGrowsAndShrinks)
{
  HDC dc = GetDC(window);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT drawn{60, 40, 70, 50};
  FillRect(dc, &drawn, blue);
  ReleaseDC(window, dc);
  const COLORREF empty = [this] {
    HDC probe = GetDC(window);
    const COLORREF c = GetPixel(probe, 5, 5); // never drawn
    ReleaseDC(window, probe);
    return c;
  }();
  for (const SIZE size : {SIZE{900, 700}, SIZE{1000, 760}, SIZE{200, 150}, SIZE{1000, 760}}) {
    SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 65, 45), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, size.cx - 1, size.cy - 1), empty);
    EXPECT_EQ(GetPixel(dc, size.cx / 2 + 1, size.cy - 2), empty);
    const RECT corner{size.cx - 3, size.cy - 3, size.cx, size.cy};
    FillRect(dc, &corner, red);
    EXPECT_EQ(GetPixel(dc, size.cx - 1, size.cy - 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, size.cx - 4, size.cy - 1), empty);
    ReleaseDC(window, dc);
    // Cleared again for the next size, which takes over the old corner.
    dc = GetDC(window);
    HBRUSH none = CreateSolidBrush(empty);
    FillRect(dc, &corner, none);
    DeleteObject(none);
    ReleaseDC(window, dc);
  }
  DeleteObject(blue);
  DeleteObject(red);
}

// A device-independent picture drawn 1:1: every pixel lands where it belongs, for 24-bit rows
// (read in groups of four pixels, and one by one at the end of a row: every width modulo four)
// and 32-bit ones, bottom-up and top-down, whole or in part. The padding at the end of each row
// holds a marker no pixel has: it never shows.
TEST_F(WinPaint, StretchDIBitsPlacesEveryPixelOfTheRows)
{
  auto colour = [](int x, int y) { return RGB(10 * x + 1, 20 * y + 3, 7 * x + 11 * y + 5); };
  constexpr uint8_t kPadding = 0xEE;
  struct {
    int bits, width;
    bool bottomUp;
    int srcX, srcY, srcWidth, srcHeight;
  } cases[] = {
      {24, 9, true, 0, 0, 9, 3},  {24, 9, false, 0, 0, 9, 3}, {24, 4, true, 0, 0, 4, 3},
      {24, 3, true, 0, 0, 3, 3},  {24, 5, true, 0, 0, 5, 3},  {24, 6, false, 0, 0, 6, 3},
      {24, 7, true, 0, 0, 7, 3},  {24, 7, false, 0, 0, 7, 3}, {24, 9, true, 2, 1, 6, 2},
      {32, 5, true, 0, 0, 5, 3},  {32, 5, false, 1, 0, 3, 3},
  };
  for (const auto &c : cases) {
    const int height = 3, bytes = c.bits / 8, stride = (c.width * bytes + 3) / 4 * 4;
    std::vector<uint8_t> rows(size_t(stride) * height, kPadding);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Picture row y (from the top) is stored last first in a bottom-up picture.
        uint8_t *pixel = rows.data() + size_t(stride) * size_t(c.bottomUp ? height - 1 - y : y) + size_t(x * bytes);
        const COLORREF want = colour(x, y);
        pixel[0] = uint8_t((want >> 16) & 0xFF); // blue
        pixel[1] = uint8_t((want >> 8) & 0xFF);
        pixel[2] = uint8_t(want & 0xFF);
      }
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = c.width;
    info.biHeight = c.bottomUp ? height : -height;
    info.biPlanes = 1;
    info.biBitCount = uint16_t(c.bits);
    struct cTarget {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, 16, 8);
      ~cTarget()
      {
        DeleteDC(dc);
        DeleteObject(bitmap);
      }
    } target;
    HDC dc = target.dc;
    SelectObject(dc, target.bitmap);
    ASSERT_EQ(StretchDIBits(dc, 1, 2, c.srcWidth, c.srcHeight, c.srcX, c.srcY, c.srcWidth, c.srcHeight, rows.data(),
                            &info, 0, SRCCOPY),
              height)
        << c.bits << " bits, " << c.width << " wide";
    for (int y = 0; y < c.srcHeight; ++y)
      for (int x = 0; x < c.srcWidth; ++x) {
        const COLORREF got = GetPixel(dc, 1 + x, 2 + y);
        EXPECT_EQ(got, colour(c.srcX + x, c.srcY + y))
            << c.bits << " bits, " << c.width << " wide, " << (c.bottomUp ? "bottom-up" : "top-down") << ", at "
            << x << ", " << y;
        for (const int shift : {0, 8, 16})
          EXPECT_NE((got >> shift) & 0xFF, kPadding) << "a padding byte in pixel " << x << ", " << y;
      }
    EXPECT_EQ(GetPixel(dc, 1 + c.srcWidth, 2), RGB(0, 0, 0)) << "nothing right of the picture";
    EXPECT_EQ(GetPixel(dc, 1, 2 + c.srcHeight), RGB(0, 0, 0)) << "nothing below it";
  }
}

// GDI's own rules, read back through GetPixel on a memory context.
TEST_F(WinPaint, GdiRectanglesLinesPixelsAndCopiesFollowGdi)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 20);
  HBITMAP first = SelectObject(dc, bitmap);
  EXPECT_NE(first, nullptr); // the context's own 1 x 1 bitmap
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));

  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT r{2, 2, 6, 6};
  FillRect(dc, &r, green);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 6, 6), RGB(0, 0, 0));

  HPEN white = GetStockPen(WHITE_PEN);
  EXPECT_NE(SelectObject(dc, white), nullptr); // the black pen it started with
  MoveToEx(dc, 0, 10, nullptr);
  LineTo(dc, 5, 10);
  EXPECT_EQ(GetPixel(dc, 0, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 4, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 5, 10), RGB(0, 0, 0)); // the end point is not drawn

  HBRUSH previous = SelectObject(dc, green);
  EXPECT_EQ(previous, GetStockBrush(WHITE_BRUSH));
  Rectangle(dc, 10, 10, 15, 15);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255)); // the pen's outline
  EXPECT_EQ(GetPixel(dc, 14, 14), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 255, 0));     // the brush inside
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 0));

  EXPECT_EQ(SetPixel(dc, 19, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(SetPixel(dc, 20, 0, RGB(1, 2, 3)), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);

  HDC copy = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(copy, 10, 10);
  SelectObject(copy, target);
  EXPECT_TRUE(BitBlt(copy, 0, 0, 4, 4, dc, 2, 2, SRCCOPY));
  EXPECT_EQ(GetPixel(copy, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(copy, 4, 4), RGB(0, 0, 0));

  SIZE size;
  EXPECT_TRUE(GetTextExtentPoint32(dc, "Mm", -1, &size));
  EXPECT_GT(size.cx, 0);
  RECT calc{0, 0, 0, 0};
  EXPECT_EQ(DrawText(dc, "ab", -1, &calc, DT_CALCRECT | DT_SINGLELINE), size.cy);
  EXPECT_GT(calc.right, 0);

  DeleteDC(copy);
  DeleteDC(dc);
  EXPECT_FALSE(FillRect(dc, &r, green)); // a deleted context draws nothing
  DeleteObject(green);
  DeleteObject(bitmap);
  DeleteObject(target);
}

// TextOut keeps the lines it laid out for the next drawing of the same text: drawn again, each
// text stands pixel for pixel where Qt's painter puts it, in two fonts.
// BitBlt of a whole picture, of a part of it and of a picture onto itself (overlapping): every
// pixel lands where it was moved to, the rest of the target stays.
TEST_F(WinPaint, BitBltMovesEveryPixelOfAWholePictureOrAPart)
{
  constexpr int kW = 7, kH = 5;
  const auto colour = [](int x, int y) { return RGB(30 * x + 5, 40 * y + 7, 200 - 9 * x - 11 * y); };
  HDC source = CreateCompatibleDC(nullptr);
  HBITMAP sourceBitmap = CreateCompatibleBitmap(source, kW, kH);
  SelectObject(source, sourceBitmap);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(SetPixel(source, x, y, colour(x, y)), colour(x, y));
  HDC target = CreateCompatibleDC(nullptr);
  HBITMAP targetBitmap = CreateCompatibleBitmap(target, 12, 9);
  SelectObject(target, targetBitmap);
  struct Case {
    const char *what;
    HDC from;
    int x, y, width, height, sx, sy;
  };
  for (const Case c : {Case{"whole", source, 3, 2, kW, kH, 0, 0}, Case{"part", source, 1, 1, 4, 3, 2, 1},
                       Case{"the whole size from inside", source, 0, 0, kW, kH, 2, 1},
                       Case{"onto itself", source, 2, 1, kW, kH, 0, 0}}) {
    SCOPED_TRACE(c.what);
    HDC to = c.from == source && std::string(c.what) == "onto itself" ? source : target;
    const int toW = to == source ? kW : 12, toH = to == source ? kH : 9;
    // What the target holds before, and the source's pixels (both read back before the copy).
    std::vector<COLORREF> before, from;
    for (int y = 0; y < toH; ++y)
      for (int x = 0; x < toW; ++x)
        before.push_back(GetPixel(to, x, y));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        from.push_back(colour(x, y));
    if (to == source) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(SetPixel(source, x, y, colour(x, y)), colour(x, y));
    }
    ASSERT_TRUE(BitBlt(to, c.x, c.y, c.width, c.height, c.from, c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < toH; ++y)
      for (int x = 0; x < toW; ++x) {
        const int fx = x - c.x + c.sx, fy = y - c.y + c.sy;
        const bool moved = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        // Beyond the source's edge: black.
        const COLORREF moving = moved && fx < kW && fy < kH ? from[size_t(fy * kW + fx)] : RGB(0, 0, 0);
        const COLORREF wanted = moved ? moving : (to == source ? colour(x, y) : before[size_t(y * toW + x)]);
        EXPECT_EQ(GetPixel(to, x, y), wanted) << x << "," << y;
      }
  }
  DeleteDC(source);
  DeleteDC(target);
  DeleteObject(sourceBitmap);
  DeleteObject(targetBitmap);
}

// Rows written into a picture context are every byte a SRCCOPY BitBlt of the same opaque picture
// writes; any other context, or a rectangle not wholly inside, is refused with nothing written.
TEST_F(WinPaint, PictureRowsWriteWhatABitBltOfAnOpaquePictureWrites)
{
  constexpr int kW = 7, kH = 5, kTW = 12, kTH = 9;
  HDC source = CreateCompatibleDC(nullptr);
  HBITMAP sourceBitmap = CreateCompatibleBitmap(source, kW, kH);
  SelectObject(source, sourceBitmap);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      SetPixel(source, x, y, RGB(30 * x + 5, 40 * y + 7, 200 - 9 * x - 11 * y));
  const QImage *from = QImageOfBitmap(sourceBitmap);
  ASSERT_TRUE(from);
  const auto target = [&](HDC &dc, HBITMAP &bitmap) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, kTW, kTH);
    SelectObject(dc, bitmap);
    for (int y = 0; y < kTH; ++y)
      for (int x = 0; x < kTW; ++x)
        SetPixel(dc, x, y, RGB(7 * x, 255 - 9 * y, 3 * x * y));
    return QImageOfBitmap(bitmap)->copy();
  };
  HDC blitted = nullptr, written = nullptr;
  HBITMAP blittedBitmap = nullptr, writtenBitmap = nullptr;
  const QImage before = target(blitted, blittedBitmap);
  target(written, writtenBitmap);
  int rows = 0;
  const auto copyRows = [&](int row, uint32_t *pixels) {
    ++rows;
    std::memcpy(pixels, from->constScanLine(row), kW * sizeof(uint32_t));
  };
  ASSERT_TRUE(BitBlt(blitted, 3, 2, kW, kH, source, 0, 0, SRCCOPY));
  ASSERT_TRUE(WritePictureRows(written, 3, 2, kW, kH, copyRows));
  EXPECT_EQ(rows, kH);
  EXPECT_EQ(*QImageOfBitmap(writtenBitmap), *QImageOfBitmap(blittedBitmap));
  EXPECT_NE(*QImageOfBitmap(writtenBitmap), before);

  HDC window = GetDC(this->window);
  struct Case {
    const char *what;
    HDC dc;
    int x, y, width, height;
  };
  for (const Case c : {Case{"past the right and bottom", written, kTW - kW + 1, kTH - kH + 1, kW, kH},
                       Case{"left of the picture", written, -1, 0, kW, kH}, Case{"no width", written, 0, 0, 0, kH},
                       Case{"a window's context", window, 0, 0, kW, kH}, Case{"no context", nullptr, 0, 0, kW, kH}}) {
    SCOPED_TRACE(c.what);
    const QImage held = QImageOfBitmap(writtenBitmap)->copy();
    rows = 0;
    EXPECT_FALSE(WritePictureRows(c.dc, c.x, c.y, c.width, c.height, copyRows));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(*QImageOfBitmap(writtenBitmap), held);
  }
  // With its origin moved, a BitBlt at (3, 2) lands elsewhere: the rows are not handed out.
  for (const auto &[what, setOrigin] :
       {std::pair<const char *, bool (*)(HDC, int, int, POINT *)>{"the viewport's origin moved", SetViewportOrgEx},
        {"the window's origin moved", SetWindowOrgEx}}) {
    SCOPED_TRACE(what);
    const QImage held = QImageOfBitmap(writtenBitmap)->copy();
    rows = 0;
    ASSERT_TRUE(setOrigin(written, 1, 1, nullptr));
    EXPECT_FALSE(WritePictureRows(written, 3, 2, kW, kH, copyRows));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(*QImageOfBitmap(writtenBitmap), held);
    setOrigin(written, 0, 0, nullptr);
  }
  ReleaseDC(this->window, window);
  for (HDC dc : {source, blitted, written})
    DeleteDC(dc);
  for (HBITMAP bitmap : {sourceBitmap, blittedBitmap, writtenBitmap})
    DeleteObject(bitmap);
}

TEST_F(WinPaint, TextOutDrawsEachTextAsThePainterDoesEveryTime)
{
  const QFont before = QApplication::font();
  QFont large = before;
  large.setPixelSize(23);
  large.setItalic(true);
  large.setBold(true);
  // Fonts that differ from the one before by one thing each, drawn in turns.
  QFont bigger = before, spaced = before, bold = before;
  bigger.setPointSizeF(before.pointSizeF() + 3);
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  bold.setWeight(QFont::Bold);
  const std::vector<std::string> texts{" OBJ00042", "Chaise \xC3\xA9t\xC3\xA9 (2)", "a\tb", "\xD8\xA8\xD8\xA7 x"};
  for (const QFont &font : {before, large, bigger, before, spaced, bold, before}) {
    QApplication::setFont(font);
    for (const std::string &text : texts) {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, 160, 40);
      SelectObject(dc, bitmap);
      const QImage *drawn = QImageOfBitmap(bitmap);
      ASSERT_NE(drawn, nullptr);
      QImage expected = drawn->copy();
      {
        QPainter p(&expected);
        p.setFont(font);
        p.setPen(QColor(10, 20, 200));
        p.drawText(QPoint(3, 5 + QFontMetrics(font).ascent()), QString::fromStdString(text));
      }
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(10, 20, 200));
      for (int time = 0; time < 2; ++time) {
        RECT all{0, 0, 160, 40};
        FillRect(dc, &all, GetStockBrush(BLACK_BRUSH));
        ASSERT_TRUE(TextOut(dc, 3, 5, text.c_str(), int(text.size())));
        EXPECT_EQ(*QImageOfBitmap(bitmap), expected) << text << " at drawing " << time;
      }
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
  }
  QApplication::setFont(before);
}

// ---------------------------------------------------------------------------------------------
// A question asked while painting is asked: the user answers it, not the default.

TEST_F(WinPaint, PictureFilesLoadAsBitmapsWithTheirTransparency)
{
  const std::string folder = ::testing::TempDir();
  // 3 x 2: red, green, blue / white, black, transparent.
  const uint8_t bgra[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255,
                          255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0};
  const std::string png = folder + "/picture.png", bmp = folder + "/picture.bmp";
  ASSERT_TRUE(mdlt::SaveImageFile(png, "PNG", bgra, 3, 2, 12));
  ASSERT_TRUE(mdlt::SaveImageFile(bmp, "BMP", bgra, 3, 2, 12));
  for (const std::string &path : {png, bmp}) {
    HBITMAP bitmap = LoadBitmapFile(path);
    ASSERT_NE(bitmap, nullptr) << path;
    EXPECT_EQ(GetBitmapSize(bitmap).cx, 3);
    EXPECT_EQ(GetBitmapSize(bitmap).cy, 2);
    EXPECT_EQ(GetBitmapPixel(bitmap, 0, 0), RGB(255, 0, 0)) << path;
    EXPECT_EQ(GetBitmapPixel(bitmap, 2, 0), RGB(0, 0, 255)) << path;
    EXPECT_EQ(GetBitmapPixel(bitmap, 0, 1), RGB(255, 255, 255)) << path;
    DeleteObject(bitmap);
  }
  // Composed on a background: the transparent pixel takes it, the others stay.
  HBITMAP composed = LoadBitmapFile(png, 1ull << 26, RGB(9, 8, 7));
  EXPECT_EQ(GetBitmapPixel(composed, 2, 1), RGB(9, 8, 7));
  EXPECT_EQ(GetBitmapPixel(composed, 1, 1), RGB(0, 0, 0));
  DeleteObject(composed);
  EXPECT_EQ(LoadBitmapFile(png, 5), nullptr); // more pixels than allowed
  EXPECT_EQ(LoadBitmapFile(folder + "/missing.bmp"), nullptr);
  const std::string text = folder + "/not-a-picture.bmp";
  FILE *f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("BM but not a bitmap", f);
  std::fclose(f);
  EXPECT_EQ(LoadBitmapFile(text), nullptr);
}

TEST_F(WinPaint, FontsGivenByWmSetFontWriteTheWindowsTextAndReadBack)
{
  NONCLIENTMETRICS metrics;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
  EXPECT_LT(metrics.lfMessageFont.lfHeight, 0); // a character height in pixels
  EXPECT_NE(metrics.lfMessageFont.lfFaceName[0], '\0');
  NONCLIENTMETRICS shortRecord;
  shortRecord.cbSize = 8;
  EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 8, &shortRecord, 0));

  LOGFONT small, large;
  small.lfHeight = -8;
  large.lfHeight = -30;
  large.lfWeight = 700;
  large.lfItalic = 1;
  HFONT smallFont = CreateFontIndirect(&small), largeFont = CreateFontIndirect(&large);
  ASSERT_NE(smallFont, nullptr);
  LOGFONT back;
  ASSERT_EQ(GetObject(largeFont, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -30);
  EXPECT_EQ(back.lfWeight, 700);
  EXPECT_EQ(back.lfItalic, 1);
  EXPECT_EQ(GetObject(largeFont, 4, &back), 0);

  RegisterWindowClass("FontWindow", &DefWindowProc);
  HWND window = CreateWindowEx(0, "FontWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 80, nullptr, 0, nullptr);
  HWND button = CreateWindowEx(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, window, 5, nullptr);
  EXPECT_EQ(SendMessage(window, WM_GETFONT, 0, 0), 0); // none given yet
  auto textHeight = [](HWND w) {
    HDC dc = GetDC(w);
    SIZE size;
    GetTextExtentPoint32(dc, "Hg", 2, &size);
    ReleaseDC(w, dc);
    return size.cy;
  };
  for (HWND w : {window, button}) {
    SendMessage(w, WM_SETFONT, reinterpret_cast<WPARAM>(smallFont), 1);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0)), smallFont);
    const int smallHeight = textHeight(window);
    SendMessage(w, WM_SETFONT, reinterpret_cast<WPARAM>(largeFont), 1);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0)), largeFont);
    if (w == window) {
      EXPECT_GT(textHeight(window), smallHeight + 10);
    }
    EXPECT_TRUE(WidgetOfWindow(w)->font().bold());
    // A dead or null font changes nothing.
    SendMessage(w, WM_SETFONT, 0, 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0)), largeFont);
  }
  DestroyWindow(window);
  EXPECT_TRUE(DeleteObject(smallFont));
  EXPECT_FALSE(DeleteObject(smallFont));
  EXPECT_EQ(GetObject(smallFont, sizeof back, &back), 0);
  DeleteObject(largeFont);
}

// No box opens inside a paint: its own event loop would paint other windows beneath it (the
// library browser's list read, boxed and repainted without end, and crashed in the re-entered
// paint). A question is answered with its closing answer, never one that goes ahead; an error box
// opens once the paint is over, and the same text from later paints (the box's loop paints the
// window again) is not shown again.
TEST_F(WinPaint, NoBoxOpensInsideAPaintAnErrorOpensOnceAfterIt)
{
  bool inPaint = false, boxDuringPaint = false;
  int answer = 0;
  std::vector<std::string> shown;
  cScopedMessageBoxPresenter presenter([&](const cMessageBoxRequest &request) {
    boxDuringPaint = boxDuringPaint || inPaint;
    shown.push_back(request.text);
    InvalidateRect(window, nullptr, true); // the box's own loop paints the window again
    ProcessEvents();
    return IDOK;
  });
  gLog.draw = [&](HWND, HDC) {
    inPaint = true;
    answer = ShowMessageBox("Continuer ?", "Question", MB_YESNO | MB_ICONQUESTION);
    ShowMessageBox("Damaged record", "Erreur", MB_OK);
    inPaint = false;
  };
  InvalidateRect(window, nullptr, true);
  for (int i = 0; i < 5; ++i)
    ProcessEvents();
  gLog.draw = nullptr;
  EXPECT_FALSE(boxDuringPaint);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(shown, std::vector<std::string>{"Damaged record"});
  EXPECT_GE(gLog.paints.size(), 2u) << "painted again while the box was up";
}

// ---------------------------------------------------------------------------------------------
// Owner draw

// An owner's drawing: the item filled with one colour when selected, another otherwise.
LRESULT FillItem(const DRAWITEMSTRUCT &di, COLORREF selected, COLORREF normal)
{
  HBRUSH b = CreateSolidBrush((di.itemState & ODS_SELECTED) ? selected : normal);
  FillRect(di.hDC, &di.rcItem, b);
  DeleteObject(b);
  return 1;
}

struct cOwnerLog {
  WPARAM measureId = 99, drawId = 99;
  MEASUREITEMSTRUCT measure;
  DRAWITEMSTRUCT draw;
};
cOwnerLog gOwner;

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_MEASUREITEM) {
    auto *mi = reinterpret_cast<MEASUREITEMSTRUCT *>(l);
    gOwner.measureId = w;
    gOwner.measure = *mi;
    mi->itemHeight = 21;
    return 1;
  }
  if (m == WM_DRAWITEM) {
    auto *di = reinterpret_cast<DRAWITEMSTRUCT *>(l);
    gOwner.drawId = w;
    gOwner.draw = *di;
    return FillItem(*di, RGB(0, 0, 128), RGB(255, 255, 255));
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(WinPaint, OwnerDrawMessagesCarryTheirRecordsAndDrawOnThePicture)
{
  RegisterWindowClass("OwnerWindow", &OwnerProc);
  HWND owner = CreateWindowEx(0, "OwnerWindow", "o", WS_POPUP, 0, 0, 50, 50, nullptr, 0, nullptr);
  HBITMAP picture = CreateCompatibleBitmap(nullptr, 30, 20);

  struct cCase {
    UINT type, id;
    WPARAM expectedWParam;
  };
  for (const cCase c : {cCase{ODT_LISTBOX, 7, 7}, cCase{ODT_MENU, 300, 0}}) {
    gOwner = cOwnerLog{};
    MEASUREITEMSTRUCT mi;
    mi.CtlType = c.type;
    mi.CtlID = c.id;
    mi.itemID = 3;
    mi.itemData = 0xABC;
    EXPECT_EQ(SendMeasureItem(owner, &mi), 1);
    EXPECT_EQ(gOwner.measureId, c.expectedWParam);
    EXPECT_EQ(gOwner.measure.itemData, 0xABCu);
    EXPECT_EQ(mi.itemHeight, 21u);

    DRAWITEMSTRUCT di;
    di.CtlType = c.type;
    di.CtlID = c.id;
    di.itemID = 3;
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = ODS_SELECTED;
    di.rcItem = RECT{0, 0, 30, 10};
    EXPECT_EQ(SendDrawItem(owner, picture, &di), 1);
    EXPECT_EQ(gOwner.drawId, c.expectedWParam);
    EXPECT_NE(gOwner.draw.hDC, nullptr);
    EXPECT_EQ(di.hDC, nullptr); // the context lives for the call only
    EXPECT_EQ(GetBitmapPixel(picture, 29, 9), RGB(0, 0, 128));
    EXPECT_EQ(GetBitmapPixel(picture, 29, 10), RGB(0, 0, 0));
  }
  DeleteObject(picture);
  DestroyWindow(owner);
}

// The owner's drawing of the item picture tests below: each item is one of these.
std::function<void(const DRAWITEMSTRUCT &)> gItemDrawing;

LRESULT ItemOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_DRAWITEM && gItemDrawing) {
    gItemDrawing(*reinterpret_cast<const DRAWITEMSTRUCT *>(l));
    return 1;
  }
  return DefWindowProc(h, m, w, l);
}

// An item drawn in the picture kept from item to item is every byte of the same item drawn in a
// new black picture, whatever the item before left there: nothing drawn, a part drawn, the whole
// written by rows or by BitBlt (with translucent pixels), read before drawing, another size, and an
// item drawn within another's drawing.
TEST_F(WinPaint, AKeptItemPictureShowsEachItemAsANewBlackPictureWould)
{
  RegisterWindowClass("ItemOwnerWindow", &ItemOwnerProc);
  HWND owner = CreateWindowEx(0, "ItemOwnerWindow", "o", WS_POPUP, 0, 0, 50, 50, nullptr, 0, nullptr);
  const auto pattern = [](int x, int y, int seed) {
    return 0xFF000000u | uint32_t((x * 37 + seed) & 0xFF) << 16 | uint32_t((y * 53 + seed * 3) & 0xFF) << 8 |
           uint32_t((x * y + seed) & 0xFF);
  };
  const auto writeRows = [&](HDC dc, int x, int y, int width, int height, int seed) {
    EXPECT_TRUE(WritePictureRows(dc, x, y, width, height, [&](int row, uint32_t *pixels) {
      for (int i = 0; i < width; ++i)
        pixels[i] = pattern(x + i, y + row, seed);
    }));
  };
  // A source picture with translucent and transparent pixels, for the BitBlts.
  HDC source = CreateCompatibleDC(nullptr);
  HBITMAP sourceBitmap = CreateCompatibleBitmap(source, 40, 16);
  SelectObject(source, sourceBitmap);
  {
    QImage *pixels = const_cast<QImage *>(QImageOfBitmap(sourceBitmap));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 40; ++x)
        pixels->setPixel(x, y, (pattern(x, y, 9) & 0x00FFFFFFu) | uint32_t((x * 29 + y * 7) % 256) << 24);
  }
  struct cItem {
    const char *what;
    int width, height;
    std::function<void(HDC, const RECT &)> draw;
  };
  const std::vector<cItem> items{
      {"every row written", 40, 16, [&](HDC dc, const RECT &) { writeRows(dc, 0, 0, 40, 16, 1); }},
      {"nothing drawn", 40, 16, [](HDC, const RECT &) {}},
      {"every row written again", 40, 16, [&](HDC dc, const RECT &) { writeRows(dc, 0, 0, 40, 16, 2); }},
      {"a part filled", 40, 16,
       [](HDC dc, const RECT &) {
         HBRUSH b = CreateSolidBrush(RGB(10, 200, 30));
         const RECT part{3, 2, 25, 11};
         FillRect(dc, &part, b);
         DeleteObject(b);
       }},
      {"every row written, then a pixel", 40, 16,
       [&](HDC dc, const RECT &) {
         writeRows(dc, 0, 0, 40, 16, 3);
         SetPixel(dc, 5, 5, RGB(1, 2, 3));
       }},
      {"a part's rows written", 40, 16, [&](HDC dc, const RECT &) { writeRows(dc, 2, 1, 30, 14, 4); }},
      {"every row written but the last", 40, 16, [&](HDC dc, const RECT &) { writeRows(dc, 0, 0, 40, 15, 8); }},
      {"the rows but their last pixel written", 40, 16, [&](HDC dc, const RECT &) { writeRows(dc, 0, 0, 39, 16, 9); }},
      {"a whole translucent picture blitted", 40, 16,
       [&](HDC dc, const RECT &) { EXPECT_TRUE(BitBlt(dc, 0, 0, 40, 16, source, 0, 0, SRCCOPY)); }},
      {"a part blitted", 40, 16,
       [&](HDC dc, const RECT &) { EXPECT_TRUE(BitBlt(dc, 4, 3, 20, 9, source, 0, 0, SRCCOPY)); }},
      {"a part blitted at the corner", 40, 16,
       [&](HDC dc, const RECT &) { EXPECT_TRUE(BitBlt(dc, 0, 0, 40, 12, source, 0, 0, SRCCOPY)); }},
      {"a pixel read, then every row written from it", 40, 16,
       [&](HDC dc, const RECT &) {
         const COLORREF seen = GetPixel(dc, 7, 7);
         EXPECT_TRUE(WritePictureRows(dc, 0, 0, 40, 16, [&](int, uint32_t *pixels) {
           for (int i = 0; i < 40; ++i)
             pixels[i] = 0xFF000000u | uint32_t(seen) | uint32_t(i);
         }));
       }},
      {"a text", 40, 16,
       [](HDC dc, const RECT &) {
         SetBkMode(dc, TRANSPARENT);
         SetTextColor(dc, RGB(255, 255, 0));
         TextOut(dc, 1, 1, "Ab", 2);
       }},
      {"another size, every row written", 30, 20, [&](HDC dc, const RECT &) { writeRows(dc, 0, 0, 30, 20, 5); }},
      {"another size, nothing drawn", 30, 20, [](HDC, const RECT &) {}},
      {"every row written, at the first size again", 40, 16,
       [&](HDC dc, const RECT &) { writeRows(dc, 0, 0, 40, 16, 6); }},
      {"rows written past the picture (refused)", 40, 16,
       [&](HDC dc, const RECT &) {
         EXPECT_FALSE(WritePictureRows(dc, 0, 0, 41, 16, [](int, uint32_t *) {}));
       }},
  };
  // The same drawing in a new picture, as each item was drawn before the picture was kept.
  const auto fresh = [&](const cItem &item) {
    HBITMAP picture = CreateCompatibleBitmap(nullptr, item.width, item.height);
    gItemDrawing = [&](const DRAWITEMSTRUCT &d) { item.draw(d.hDC, d.rcItem); };
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.rcItem = RECT{0, 0, item.width, item.height};
    SendDrawItem(owner, picture, &draw);
    QImage drawn = QImageOfBitmap(picture)->copy();
    DeleteObject(picture);
    return drawn;
  };
  cItemPicture kept;
  const auto drawKept = [&](const cItem &item) {
    gItemDrawing = [&](const DRAWITEMSTRUCT &d) { item.draw(d.hDC, d.rcItem); };
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.rcItem = RECT{0, 0, item.width, item.height};
    EXPECT_EQ(kept.Draw(owner, &draw, RGB(0, 0, 0)), 1);
    EXPECT_EQ(draw.hDC, nullptr);
    const QImage *image = QImageOfBitmap(kept.Picture());
    return image ? image->copy() : QImage();
  };
  for (int pass = 0; pass < 2; ++pass) // the second pass: each item after another than the first time
    for (size_t i = 0; i < items.size(); ++i) {
      const cItem &item = items[pass ? items.size() - 1 - i : i];
      SCOPED_TRACE(item.what);
      const QImage wanted = fresh(item);
      const QImage got = drawKept(item);
      ASSERT_EQ(got.size(), wanted.size());
      EXPECT_EQ(got.format(), wanted.format());
      EXPECT_EQ(std::memcmp(got.constBits(), wanted.constBits(), size_t(wanted.sizeInBytes())), 0);
    }

  // An item drawn within the drawing of another gets a picture of its own: the outer item keeps
  // what it drew before, and each ends as its own.
  const cItem &inner = items[0], &outerPart = items[3];
  const cItem outer{"rows written, then a part filled", 40, 16, [&](HDC dc, const RECT &r) {
                      writeRows(dc, 0, 0, 40, 16, 7);
                      outerPart.draw(dc, r);
                    }};
  const QImage innerWanted = fresh(inner), outerWanted = fresh(outer);
  QImage innerGot;
  int depth = 0;
  gItemDrawing = [&](const DRAWITEMSTRUCT &d) {
    if (depth > 0) {
      inner.draw(d.hDC, d.rcItem);
      return;
    }
    writeRows(d.hDC, 0, 0, 40, 16, 7);
    ++depth;
    DRAWITEMSTRUCT innerDraw;
    innerDraw.CtlType = ODT_LISTBOX;
    innerDraw.rcItem = RECT{0, 0, 40, 16};
    kept.Draw(owner, &innerDraw, RGB(0, 0, 0));
    innerGot = QImageOfBitmap(kept.Picture())->copy();
    --depth;
    outerPart.draw(d.hDC, d.rcItem);
  };
  DRAWITEMSTRUCT draw;
  draw.CtlType = ODT_LISTBOX;
  draw.rcItem = RECT{0, 0, 40, 16};
  kept.Draw(owner, &draw, RGB(0, 0, 0));
  EXPECT_EQ(innerGot, innerWanted);
  EXPECT_EQ(QImageOfBitmap(kept.Picture())->copy(), outerWanted);
  gItemDrawing = nullptr;
  DeleteDC(source);
  DeleteObject(sourceBitmap);
  DestroyWindow(owner);
}

// Rows written over the last writing into a kept item picture are told that the picture still
// holds what it left only while nothing else has changed it: not after a drawing, a reading that
// makes the pending fill, an item that drew nothing, another writing or another size; rows
// written into a memory context's picture are never named.
TEST_F(WinPaint, RowsWrittenOverTheLastAreToldWhetherThePictureStillHoldsWhatItLeft)
{
  RegisterWindowClass("ItemOwnerWindow", &ItemOwnerProc);
  HWND owner = CreateWindowEx(0, "ItemOwnerWindow", "o", WS_POPUP, 0, 0, 50, 50, nullptr, 0, nullptr);
  constexpr int kW = 20, kH = 6;
  const auto pattern = [](int x, int y, int seed) { return 0xFF000000u | uint32_t(x * 11 + y * 97 + seed * 7919); };
  cItemPicture kept;
  uint64_t left = 0;
  // Draws an item of `width` x kH whose owner runs `before`, then writes its rows over what the
  // last writing left (when `write`); answers whether the rows were told they hold it, and checks
  // that they then do.
  const auto item = [&](int width, int seed, int heldSeed, const std::function<void(HDC)> &before, bool write) {
    bool told = false;
    int notHeld = 0; // pixels of rows told they hold the last writing that do not
    gItemDrawing = [&](const DRAWITEMSTRUCT &d) {
      if (before)
        before(d.hDC);
      if (!write)
        return;
      EXPECT_TRUE(WritePictureRowsOver(d.hDC, 0, 0, width, kH, left, [&](uint32_t *pixels, ptrdiff_t stride, bool held) {
        told = held;
        for (int row = 0; row < kH; ++row)
          for (int x = 0; x < width; ++x) {
            uint32_t &pixel = pixels[row * stride + x];
            notHeld += held && pixel != pattern(x, row, heldSeed);
            pixel = pattern(x, row, seed);
          }
      }));
    };
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.rcItem = RECT{0, 0, width, kH};
    kept.Draw(owner, &draw, RGB(0, 0, 0));
    gItemDrawing = nullptr;
    EXPECT_EQ(notHeld, 0);
    return told;
  };
  HDC source = CreateCompatibleDC(nullptr);
  HBITMAP sourceBitmap = CreateCompatibleBitmap(source, kW, kH);
  SelectObject(source, sourceBitmap);
  struct cCase {
    const char *what;
    std::function<void()> between; // items drawn between the two writings
    std::function<void(HDC)> before; // what the second item's owner draws before its writing
    bool held;
  };
  const auto pixelSet = [](HDC dc) { SetPixel(dc, 3, 2, RGB(1, 2, 3)); };
  const auto partFilled = [](HDC dc) {
    const RECT part{1, 1, 5, 4};
    FillRect(dc, &part, GetStockBrush(WHITE_BRUSH));
  };
  const auto pixelRead = [](HDC dc) { GetPixel(dc, 0, 0); };
  const auto blitted = [&](HDC dc) { BitBlt(dc, 0, 0, kW, kH, source, 0, 0, SRCCOPY); };
  const auto rowsWritten = [&](HDC dc) {
    WritePictureRows(dc, 0, 0, kW, kH, [&](int row, uint32_t *pixels) {
      for (int x = 0; x < kW; ++x)
        pixels[x] = pattern(x, row, 1);
    });
  };
  const std::vector<cCase> cases{
      {"nothing between", nullptr, nullptr, true},
      {"a pixel set first", nullptr, pixelSet, false},
      {"a part filled first", nullptr, partFilled, false},
      {"a pixel read first", nullptr, pixelRead, false},
      {"a whole picture blitted first", nullptr, blitted, false},
      {"other rows written first", nullptr, rowsWritten, false},
      {"an item that drew nothing between", [&] { item(kW, 3, 0, nullptr, false); }, nullptr, false},
      {"an item of another size between", [&] { item(kW + 1, 3, 0, nullptr, true); }, nullptr, false},
  };
  for (const cCase &c : cases) {
    SCOPED_TRACE(c.what);
    left = 0; // the first writing names none
    EXPECT_FALSE(item(kW, 1, 0, nullptr, true));
    if (c.between)
      c.between();
    EXPECT_EQ(item(kW, 2, 1, c.before, true), c.held);
    const QImage *image = QImageOfBitmap(kept.Picture());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(kW - 1, kH - 1), pattern(kW - 1, kH - 1, 2));
  }
  // A memory context's picture: never named, so never told it holds anything.
  uint64_t memory = 0;
  for (int round = 0; round < 2; ++round) {
    bool told = false;
    EXPECT_TRUE(WritePictureRowsOver(source, 0, 0, kW, kH, memory, [&](uint32_t *, ptrdiff_t, bool held) { told |= held; }));
    EXPECT_FALSE(told);
    EXPECT_EQ(memory, 0u);
  }
  DeleteDC(source);
  DeleteObject(sourceBitmap);
  DestroyWindow(owner);
}

TEST_F(WinPaint, MenuCheckMarksAndPaintersDrawWhereTheContextDraws)
{
  HBITMAP picture = CreateCompatibleBitmap(nullptr, 16, 16);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, picture);
  HBRUSH white = GetStockBrush(WHITE_BRUSH);
  const RECT all{0, 0, 16, 16};
  FillRect(dc, &all, white);
  RECT box{0, 0, 16, 16};
  EXPECT_FALSE(DrawFrameControl(dc, &box, 4 /* a button */, 0));
  EXPECT_FALSE(DrawFrameControl(dc, nullptr, DFC_MENU, DFCS_MENUCHECK));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(GetPixel(dc, x, y), RGB(255, 255, 255)) << "nothing drawn for another kind";
  ASSERT_TRUE(DrawFrameControl(dc, &box, DFC_MENU, DFCS_MENUCHECK));
  // The tick's lowest point, in the menu-text colour; the corners untouched.
  const COLORREF ink = GetSysColor(COLOR_MENUTEXT);
  EXPECT_EQ(ink, RGB(QApplication::palette().color(QPalette::WindowText).red(),
                     QApplication::palette().color(QPalette::WindowText).green(),
                     QApplication::palette().color(QPalette::WindowText).blue()));
  EXPECT_EQ(GetPixel(dc, 6, 10), ink);
  for (POINT corner : {POINT{0, 0}, POINT{15, 0}, POINT{0, 15}, POINT{15, 15}})
    EXPECT_EQ(GetPixel(dc, corner.x, corner.y), RGB(255, 255, 255));
  DeleteDC(dc);
  EXPECT_FALSE(DrawFrameControl(dc, &box, DFC_MENU, DFCS_MENUCHECK));
  EXPECT_FALSE(PaintOnDc(dc, [](QPainter &) {}));

  // A painter on a window context draws on the window, and the drawing shows.
  HDC windowDc = GetDC(window);
  bool ran = false;
  EXPECT_TRUE(PaintOnDc(windowDc, [&](QPainter &p) {
    ran = true;
    p.fillRect(0, 0, 5, 5, QColor(0, 200, 0));
  }));
  ReleaseDC(window, windowDc);
  EXPECT_TRUE(ran);
  EXPECT_EQ(PixelOf(Screen(), 2, 2), RGB(0, 200, 0));
  EXPECT_NE(PixelOf(Screen(), 8, 8), RGB(0, 200, 0));
  // A bitmap made from an image holds a copy of it.
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(QColor(1, 2, 3));
  HBITMAP copy = CreateBitmapFromQImage(image);
  image.fill(QColor(9, 9, 9));
  ASSERT_TRUE(QImageOfBitmap(copy));
  EXPECT_EQ(QImageOfBitmap(copy)->size(), QSize(3, 2));
  EXPECT_EQ(GetBitmapPixel(copy, 2, 1), RGB(1, 2, 3));
  EXPECT_FALSE(CreateBitmapFromQImage(QImage()));
  DeleteObject(copy);
  EXPECT_FALSE(QImageOfBitmap(copy));
  DeleteObject(picture);
}

} // namespace

namespace {

std::vector<DRAWITEMSTRUCT> gButtonDraws;

LRESULT ButtonOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_DRAWITEM) {
    auto *di = reinterpret_cast<DRAWITEMSTRUCT *>(l);
    gButtonDraws.push_back(*di);
    return FillItem(*di, RGB(255, 0, 0), RGB(0, 255, 0));
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(WinPaint, OwnerDrawnButtonsAreDrawnByTheirParentOutsideQtsPaint)
{
  RegisterWindowClass("ButtonOwner", &ButtonOwnerProc);
  HWND owner = CreateWindowEx(0, "ButtonOwner", "o", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, 0, nullptr);
  HWND button = CreateWindowEx(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 40, 20, owner, 31, nullptr);
  gButtonDraws.clear();
  ProcessEvents(); // shown and exposed: a drawing pass is queued
  ProcessEvents(); // the pass: WM_DRAWITEM
  ASSERT_FALSE(gButtonDraws.empty());
  const DRAWITEMSTRUCT first = gButtonDraws.back();
  EXPECT_EQ(first.CtlType, ODT_BUTTON);
  EXPECT_EQ(first.CtlID, 31u);
  EXPECT_EQ(first.hwndItem, button);
  EXPECT_EQ(first.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(first.rcItem.right, 40);
  EXPECT_EQ(first.rcItem.bottom, 20);
  QWidget *w = WidgetOfWindow(button);
  EXPECT_EQ(PixelOf(w->grab().toImage(), 20, 10), RGB(0, 255, 0));

  // Pressed: drawn again selected.
  gButtonDraws.clear();
  static_cast<QAbstractButton *>(w)->setDown(true);
  emit static_cast<QAbstractButton *>(w)->pressed();
  ProcessEvents();
  ASSERT_FALSE(gButtonDraws.empty());
  EXPECT_EQ(gButtonDraws.back().itemAction, ODA_SELECT);
  EXPECT_TRUE(gButtonDraws.back().itemState & ODS_SELECTED);
  EXPECT_EQ(PixelOf(w->grab().toImage(), 20, 10), RGB(255, 0, 0));

  // An owner-drawn static the same way.
  HWND label = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 40, 30, 12, owner, 32, nullptr);
  gButtonDraws.clear();
  ProcessEvents();
  ProcessEvents();
  ASSERT_FALSE(gButtonDraws.empty());
  EXPECT_EQ(gButtonDraws.back().CtlType, ODT_STATIC);
  EXPECT_EQ(gButtonDraws.back().CtlID, 32u);
  EXPECT_EQ(PixelOf(WidgetOfWindow(label)->grab().toImage(), 5, 5), RGB(0, 255, 0));

  // Invalidating an owner-drawn control has its parent draw it again as a whole.
  for (HWND control : {button, label}) {
    gButtonDraws.clear();
    EXPECT_TRUE(InvalidateRect(control, nullptr, true));
    ProcessEvents();
    ASSERT_EQ(gButtonDraws.size(), 1u);
    EXPECT_EQ(gButtonDraws.back().hwndItem, control);
    EXPECT_EQ(gButtonDraws.back().itemAction, ODA_DRAWENTIRE);
  }
  DestroyWindow(owner);
}

} // namespace

namespace {

TEST_F(WinPaint, TheClientAreaBelowAMenuBarIsWhatADrawingAddresses)
{
  HMENU bar = CreateMenu();
  AppendMenu(bar, MF_STRING, 100, "&Fichier");
  ASSERT_TRUE(SetMenu(window, bar));
  ProcessEvents();
  RECT client;
  GetClientRect(window, &client);
  const int menuHeight = 80 - client.bottom;
  ASSERT_GT(menuHeight, 0);
  HDC dc = GetDC(window);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT corner{0, 0, 10, 10};
  FillRect(dc, &corner, red); // client coordinates: just below the menu bar
  ReleaseDC(window, dc);
  const QImage shown = WidgetOfWindow(window)->grab().toImage();
  EXPECT_EQ(PixelOf(shown, 5, menuHeight + 5), RGB(255, 0, 0));
  EXPECT_NE(PixelOf(shown, 5, menuHeight - 2), RGB(255, 0, 0)); // the menu bar stays
  DeleteObject(red);
}

} // namespace

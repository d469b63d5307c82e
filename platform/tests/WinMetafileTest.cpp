// Metafile contexts and the path, pen, font and picture calls of device contexts: what GDI refuses,
// the records written, the mapping of logical units, and the same calls painted on a picture.
#include "EmfWriter.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinGdi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace mdlt::win;
using mdlt::EmfType;

// Checks which calls GDI-style device contexts accept and what the accepted ones leave behind. For
// metafile contexts the tests draw, close the context and read the resulting EMF bytes back,
// either as a list of records or as header fields at fixed offsets. For memory contexts they draw
// into a selected bitmap and read single pixels. Refused calls are listed in tables beside
// accepted ones, and a refusal has to leave no record or return its failure value.
class WinMetafileTest : public mdlt::testing::QtTestFixture {};

// Ends the recording, so the context must not be used afterwards. The bytes are copied out before
// the metafile is deleted, which leaves the caller nothing to free.
std::vector<uint8_t> Close(HDC dc)
{
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  std::vector<uint8_t> bytes = EnhMetaFileBytes(metafile);
  DeleteEnhMetaFile(metafile);
  return bytes;
}

std::vector<uint32_t> Types(const std::vector<uint8_t> &bytes)
{
  std::vector<uint32_t> types;
  for (const auto &r : mdlt::ListEmfRecords(bytes))
    types.push_back(r.type);
  return types;
}

TEST_F(WinMetafileTest, PolyDrawRefusesWhatGdiRefusesAndDrawsNothingOfIt)
{
  const POINT p[6] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {6, 6}};
  struct Case {
    const char *what;
    std::vector<BYTE> types;
    bool accepted;
  };
  // A Bezier run takes points in threes, and only its last point may carry the close mark. No case
  // has more than four types, so the six shared points cover every one.
  const Case cases[] = {
      {"a move, lines and a close", {PT_MOVETO, PT_LINETO, PT_LINETO, BYTE(PT_LINETO | PT_CLOSEFIGURE)}, true},
      {"a whole Bezier run", {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, BYTE(PT_BEZIERTO | PT_CLOSEFIGURE)}, true},
      {"a Bezier run short of a point", {PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO}, false},
      {"a Bezier run cut by a move", {PT_MOVETO, PT_BEZIERTO, PT_MOVETO, PT_BEZIERTO}, false},
      {"a close mark inside a Bezier run", {PT_MOVETO, BYTE(PT_BEZIERTO | PT_CLOSEFIGURE), PT_BEZIERTO, PT_BEZIERTO}, false},
      {"a closed move", {BYTE(PT_MOVETO | PT_CLOSEFIGURE), PT_LINETO}, false},
      {"an unknown type", {PT_MOVETO, 8}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, "test");
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(BeginPath(dc));
    EXPECT_EQ(PolyDraw(dc, p, c.types.data(), int(c.types.size())), c.accepted);
    EndPath(dc);
    const std::vector<uint32_t> types = Types(Close(dc));
    // Both accepted cases start with a move, so a MoveToEx record shows that the drawing was
    // written. Some refused cases also start with valid points, such as the move and line before
    // the short Bezier run, so the types must all be checked before the first record is written.
    const bool drew = std::find(types.begin(), types.end(), uint32_t(EmfType::MoveToEx)) != types.end();
    EXPECT_EQ(drew, c.accepted);
  }
}

TEST_F(WinMetafileTest, OnlyMemoryMetafilesWithoutFrameAreMadeAndBitsAreCopiedWhole)
{
  const RECT frame{0, 0, 10, 10};
  EXPECT_EQ(CreateEnhMetaFileA(nullptr, "file.emf", nullptr, "x"), nullptr);
  EXPECT_EQ(CreateEnhMetaFileA(nullptr, nullptr, &frame, "x"), nullptr);
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, "x");
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 100, 50);
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  EXPECT_EQ(CloseEnhMetaFile(dc), nullptr); // the context died
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  // Stops the test here if the metafile is too small for the header reads below, which reach byte
  // 67.
  ASSERT_GT(size, 100u);
  std::vector<BYTE> buffer(size);
  EXPECT_EQ(GetEnhMetaFileBits(metafile, size - 1, buffer.data()), 0u); // too short: nothing
  EXPECT_EQ(GetEnhMetaFileBits(metafile, size, buffer.data()), size);
  EXPECT_EQ(mdlt::EmfU32(buffer, 40), 0x464D4520u); // the signature
  // The description "x\0\0" in UTF-16 after the header's fields.
  const uint32_t chars = mdlt::EmfU32(buffer, 60), at = mdlt::EmfU32(buffer, 64);
  // The count is in UTF-16 units: the x and two terminating zeros. Each unit is two bytes, so the
  // zeros start at offsets 2 and 4 from the text.
  ASSERT_EQ(chars, 3u);
  EXPECT_EQ(buffer[at], 'x');
  EXPECT_EQ(buffer[at + 2] | buffer[at + 4], 0);
  // Bounds (device pixels) and frame (0.01 mm) hold the line and its one-pixel pen.
  EXPECT_EQ(mdlt::EmfI32(buffer, 16), 100 + 1);
  // One pixel at 96 dpi is about 26.46 hundredths of a millimetre, so 101 pixels give 2672. The
  // tolerance of 30 allows for roughly one pixel of rounding.
  EXPECT_NEAR(mdlt::EmfI32(buffer, 32), (100 + 1) * 2646 / 100, 30);
  // A file holds the same bytes; a file that cannot be written gives no copy.
  const std::string path = (mdlt::testing::TestRoot() / "copy.emf").string();
  HENHMETAFILE copy = CopyEnhMetaFileA(metafile, path.c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(EnhMetaFileBytes(copy), std::vector<uint8_t>(buffer.begin(), buffer.end()));
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}), EnhMetaFileBytes(copy));
  EXPECT_EQ(CopyEnhMetaFileA(metafile, (mdlt::testing::TestRoot() / "no/such/folder.emf").string().c_str()), nullptr);
  EXPECT_TRUE(DeleteEnhMetaFile(copy));
  EXPECT_TRUE(DeleteEnhMetaFile(metafile));
  // A second delete must report failure, and the dead handle must then give a size of 0.
  EXPECT_FALSE(DeleteEnhMetaFile(metafile));
  EXPECT_EQ(GetEnhMetaFileBits(metafile, 0, nullptr), 0u);
}

TEST_F(WinMetafileTest, ObjectsAreCreatedOnceSelectedByIndexAndDeletedWithTheirHandle)
{
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, "x");
  HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(1, 2, 3));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(CreateHatchBrush(9, 0), nullptr);
  HBRUSH old = SelectObject(dc, brush);
  SelectObject(dc, old);
  SelectObject(dc, brush);
  SelectObject(dc, old);
  // The brush is deselected first and deleted while the context is still recording, so that the
  // deletion appears as a record in the metafile.
  DeleteObject(brush);
  const std::vector<uint8_t> bytes = Close(dc);
  const auto records = mdlt::ListEmfRecords(bytes);
  std::vector<int32_t> selected;
  size_t created = 0, deleted = 0;
  for (const auto &r : records) {
    created += r.type == uint32_t(EmfType::CreateBrushIndirect);
    deleted += r.type == uint32_t(EmfType::DeleteObject);
    // The object index follows the record's type and size, four bytes each, hence offset 8.
    if (r.type == uint32_t(EmfType::SelectObject))
      selected.push_back(mdlt::EmfI32(bytes, r.offset + 8));
  }
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(deleted, 1u);
  // Stock objects are not created in the file: their index is the stock number with the top bit
  // set. Created objects count from 1, because index 0 stands for the metafile itself.
  const int32_t white = int32_t(0x80000000u | WHITE_BRUSH);
  EXPECT_EQ(selected, (std::vector<int32_t>{1, white, 1, white}));
  // The handle count is a 16-bit field, so the mask drops the two bytes after it.
  EXPECT_EQ(mdlt::EmfU32(bytes, 56) & 0xFFFF, 2u); // handles: the metafile and the brush
}

TEST_F(WinMetafileTest, PensAreRefusedForBrushesTheyCannotPaintWith)
{
  const LOGBRUSH solid{BS_SOLID, RGB(0, 0, 255), 0}, hatched{BS_HATCHED, 0, HS_CROSS};
  const DWORD dashes[] = {10, 5};
  struct Case {
    DWORD style;
    const LOGBRUSH *brush;
    DWORD count;
    const DWORD *entries;
    bool made;
  };
  // The case with a count of 17 passes an array of only two entries, so the count must be refused
  // before the entries are read.
  const Case cases[] = {
      {PS_GEOMETRIC | PS_SOLID, &solid, 0, nullptr, true},
      {PS_GEOMETRIC | PS_USERSTYLE, &solid, 2, dashes, true},
      {PS_GEOMETRIC | PS_USERSTYLE, &solid, 0, nullptr, false}, // user style without entries
      {PS_GEOMETRIC | PS_SOLID, &solid, 2, dashes, false},     // entries without user style
      {PS_GEOMETRIC | PS_SOLID, &hatched, 0, nullptr, false},
      {PS_GEOMETRIC | PS_USERSTYLE, &solid, 17, dashes, false},
      {PS_GEOMETRIC | PS_SOLID, nullptr, 0, nullptr, false},
  };
  for (const Case &c : cases) {
    HPEN pen = ExtCreatePen(c.style, 10, c.brush, c.count, c.entries);
    EXPECT_EQ(pen != nullptr, c.made) << c.style << " " << c.count;
    if (pen)
      DeleteObject(pen);
  }
}

TEST_F(WinMetafileTest, PicturesPaintPathsInMetricUnitsWithYUpwards)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 100, 100);
  SelectObject(dc, bitmap);
  // 0.01 mm per unit, y upwards, the origin 50 pixels down: 1 mm is 96 / 25.4 pixels.
  SetMapMode(dc, MM_HIMETRIC);
  SetViewportOrgEx(dc, 0, 50, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH old = SelectObject(dc, brush);
  const LOGBRUSH none{BS_SOLID, RGB(255, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 1, &none, 0, nullptr);
  HPEN oldPen = SelectObject(dc, pen);
  // 500 units are 5 mm, or 18.9 pixels, so the square covers columns 0 to 18 and roughly rows 31
  // to 49. Row 60 would be red if y ran downwards, and column 22 lies just past the right edge.
  const POINT square[4] = {{0, 0}, {500, 0}, {500, 500}, {0, 500}}; // 5 mm: about 19 pixels
  const BYTE types[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, BYTE(PT_LINETO | PT_CLOSEFIGURE)};
  // Between BeginPath and EndPath the drawing only builds the path; the bitmap changes when
  // FillPath runs.
  BeginPath(dc);
  ASSERT_TRUE(PolyDraw(dc, square, types, 4));
  EndPath(dc);
  ASSERT_TRUE(FillPath(dc));
  EXPECT_EQ(GetBitmapPixel(bitmap, 9, 40), RGB(255, 0, 0));  // above the origin's row: y upwards
  EXPECT_EQ(GetBitmapPixel(bitmap, 9, 60), RGB(0, 0, 0));    // below it: nothing
  EXPECT_EQ(GetBitmapPixel(bitmap, 22, 40), RGB(0, 0, 0));   // beyond 5 mm
  EXPECT_FALSE(FillPath(dc)); // the path was used up
  // GDI objects should not be deleted while selected, so the old brush and pen go back first, and
  // the context is deleted before its bitmap.
  SelectObject(dc, old);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

TEST_F(WinMetafileTest, StretchedPicturesFollowTheRowOrderAndRefuseBadHeaders)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  SelectObject(dc, bitmap);
  // Two rows of one pixel, bottom-up: the first row in memory (blue) is the bottom.
  const uint8_t rows[8] = {255, 0, 0, 0, 0, 0, 255, 0};
  BITMAPINFOHEADER info;
  info.biWidth = 1;
  info.biHeight = 2;
  // The result counts source rows, 2, not the 4 rows painted. Each row is three colour bytes and
  // one of padding, and each fills two target rows: red in 0 and 1, blue in 2 and 3.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 1, 2, rows, &info, 0, SRCCOPY), 2);
  EXPECT_EQ(GetBitmapPixel(bitmap, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetBitmapPixel(bitmap, 1, 3), RGB(0, 0, 255));
  struct Case {
    int32_t width, height;
    uint16_t bits;
    int srcWidth, srcHeight;
  };
  // The first four cases each change one value of the accepted call. The others test the
  // arithmetic: 65536 x 65536 wraps to 0 in 32 bits, and INT32_MIN has no positive counterpart for
  // a top-down height. The pixel array holds only 8 bytes, so a refusal has to come before any
  // pixel is read.
  const Case refused[] = {{0, 2, 24, 1, 2}, {1, 0, 24, 1, 2}, {1, 2, 8, 1, 2}, {1, 2, 24, 2, 2},
                          {70000, 1, 24, 1, 1}, {65536, 65536, 24, 1, 1}, {1, INT32_MIN, 24, 1, 1}};
  for (const Case &c : refused) {
    BITMAPINFOHEADER bad;
    bad.biWidth = c.width;
    bad.biHeight = c.height;
    bad.biBitCount = c.bits;
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, c.srcWidth, c.srcHeight, rows, &bad, 0, SRCCOPY), 0)
        << c.width << " x " << c.height;
  }
  DeleteDC(dc);
  DeleteObject(bitmap);
}

} // namespace

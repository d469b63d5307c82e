// Pictures on 2D pages: bitmap placement, device drawing, records (old headers, damaged picture
// counts, truncation), the frame's record and placement, and its picks through a page double.
#include "Element2DTestSupport.h"

#include "AtomStream.h"
#include "Page3DLookup.h"
#include "PickContext.h"
#include "TestEnvironment.h"
#include "cAtomList.h"

#include <cstring>
#include <limits>
#include <memory>

using namespace elem2dtest;

namespace {

// Adds no members of its own; it gives the tests here their own suite name on top of whatever
// Element2DTest sets up.
class BitmapElement : public Element2DTest {};

// A small picture: 4 x 2 pixels, 24-bit rows.
cJPEG SmallPicture()
{
  // A row is 4 pixels of 3 bytes, 12 in total. That is already a multiple of four, so rows padded
  // to four bytes would have the same layout.
  std::vector<uint8_t> pixels(12 * 2, 0);
  // The largest value is 23 * 10 = 230, so the ramp fits in a byte without wrapping.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint8_t(i * 10);
  cJPEG jpeg;
  // ASSERT_TRUE can't be used here, because it returns without a value and this function returns a
  // picture. After a failure the caller still gets the jpeg, whatever state it is in.
  EXPECT_TRUE(jpeg.EncodeRGB(4, 2, pixels.data(), false));
  return jpeg;
}

// Parses one element from a byte buffer, and the caller owns the result. A null pointer means the
// record was refused, which is what the truncation and damaged-count tests look for. The archive
// gets the exact size of the vector, so a shortened vector is a shortened record.
std::unique_ptr<cAtom> Read(const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  return std::unique_ptr<cAtom>(ReadAtom(arc));
}

// Builds an element whose shared fields are set to recognisable values, so that a field lost in a
// record or a drawing shows up. It is a template because the bitmap and the frame both have these
// fields. The frame's page name, camera and render settings stay at their defaults until a test
// sets them.
template <typename T> std::unique_ptr<T> Filled()
{
  auto e = std::make_unique<T>();
  e->image = SmallPicture();
  e->frameColor.Rgba() = {10, 20, 30, 255};
  e->frameWidth = 5;
  // The first pair is where the x unit vector goes, the second pair where the y unit vector goes,
  // and the last pair is the origin. The square's corner (1, 1) thus lands on (3 - 0.5 + 7, 0.5 +
  // 2 + 8) = (9.5, 10.5).
  e->matrix = {3, 0.5, -0.5, 2, 7, 8};
  e->flags = cAtomBmp2D::kBorder | cAtomBmp2D::kKeyColour;
  return e;
}

} // namespace

TEST_F(BitmapElement, NewElementsTakeTheLineOfTheCurrentStyle)
{
  // The style has to be set before the element is built, since the constructor is what picks it
  // up.
  Current2DStyle.lineColor.Rgba() = {1, 2, 3, 4};
  Current2DStyle.lineWidth = 6;
  cAtomBmp2D bitmap;
  EXPECT_EQ(bitmap.frameColor.Rgba(), Current2DStyle.lineColor.Rgba());
  EXPECT_EQ(bitmap.frameWidth, 6);
  EXPECT_EQ(bitmap.flags, cAtomBmp2D::kBorder);
  EXPECT_EQ(bitmap.matrix, cMatrix2D{});
  // Compares addresses: the element hands out its own field, so a write through the returned
  // pointer changes frameColor directly.
  EXPECT_EQ(bitmap.GetLineColor(), &bitmap.frameColor);
  bitmap.SetLineWidth(9);
  EXPECT_EQ(bitmap.GetLineWidth(), 9);
  cAtom2DView3D frame;
  EXPECT_EQ(frame.camera.zoom, 0.01f);
  EXPECT_EQ(frame.renderType, 4);
  EXPECT_EQ(frame.renderQuality, 0);
}

TEST_F(BitmapElement, DevicesGetThePictureAndTheBorderWhenItIsOn)
{
  // No flags, the border bit alone, and the border bit with a second one. The expected calls for 3
  // are the same as for 1, so the second bit must not change what reaches the device.
  for (int32_t flags : {0, 1, 3}) {
    SCOPED_TRACE(flags);
    auto bitmap = Filled<cAtomBmp2D>();
    bitmap->flags = flags;
    cRecordingDC dc;
    // Nothing may be recorded in the second pass. The same recorder is then used for the first
    // pass, so the full comparison below starts from an empty list.
    bitmap->DrawToDC(&dc, kDraw2DSecondPass);
    EXPECT_TRUE(dc.calls.empty());
    bitmap->DrawToDC(&dc, 0);
    // The matrix is pushed before the picture and popped after the border, so the border can be
    // given as the plain corners of the unit square and still follow the picture.
    std::vector<std::string> expected = {"PushMatrix", "MultMatrix2D 3.000 0.500 -0.500 2.000 7.000 8.000",
                                         "DrawJpeg " + std::to_string(bitmap->image.Length())};
    // The colour 10, 20, 30 is listed with its last component first: 1E is 30, 14 is 20 and 0A is
    // 10.
    if (flags & 1)
      for (const char *line : {"LineColor 1E140A", "LineWidth 5", "LineStyle 0", "Begin 2", "Vertex 0.00 0.00 0x0",
                               "Vertex 1.00 0.00 0x0", "Vertex 1.00 1.00 0x0", "Vertex 0.00 1.00 0x0", "End"})
        expected.emplace_back(line);
    expected.emplace_back("PopMatrix");
    EXPECT_EQ(dc.calls, expected);
  }
}

TEST_F(BitmapElement, ExtentIsTheSquareUnderTheMatrices)
{
  auto bitmap = Filled<cAtomBmp2D>();
  cExtentBox2D own, outer;
  // With a null matrix the extent comes from the element's own matrix alone.
  bitmap->ExtentPoints2D(nullptr, own);
  // Corners (7, 8), (10, 8.5), (9.5, 10.5), (6.5, 10).
  EXPECT_FLOAT_EQ(own.minX, 6.5f);
  EXPECT_FLOAT_EQ(own.maxX, 10);
  EXPECT_FLOAT_EQ(own.minY, 8);
  EXPECT_FLOAT_EQ(own.maxY, 10.5f);
  // Maps x to 2x + 1 and y to 2y - 1, so the box 6.5..10 by 8..10.5 becomes 14..21 by 15..20.
  const cMatrix2D twice{2, 0, 0, 2, 1, -1};
  bitmap->ExtentPoints2D(&twice, outer);
  EXPECT_FLOAT_EQ(outer.minX, 14);
  EXPECT_FLOAT_EQ(outer.maxX, 21);
  EXPECT_FLOAT_EQ(outer.minY, 15);
  EXPECT_FLOAT_EQ(outer.maxY, 20);
  // Moving the element must give the same box as passing the matrix from outside. This also shows
  // that the earlier call left the element alone: had it applied the matrix for good, minX would
  // now be 2 * 14 + 1 = 29.
  bitmap->Transform2D(twice);
  cExtentBox2D moved;
  bitmap->ExtentPoints2D(nullptr, moved);
  EXPECT_FLOAT_EQ(moved.minX, 14);
  EXPECT_FLOAT_EQ(moved.maxY, 20);
}

TEST_F(BitmapElement, RecordsOfBothKindsReadBackAndClone)
{
  auto bitmap = Filled<cAtomBmp2D>();
  auto frame = Filled<cAtom2DView3D>();
  frame->camera.distance = 42;
  frame->camera.kind = 5;
  frame->pageName = "Kitchen 3D";
  frame->renderType = 7;
  frame->renderQuality = 2;
  // Both elements go through the base class, so one set of checks covers the shared part of the
  // two records.
  for (cAtomBmp2D *e : {static_cast<cAtomBmp2D *>(bitmap.get()), static_cast<cAtomBmp2D *>(frame.get())}) {
    SCOPED_TRACE(e->TypeId());
    const std::vector<uint8_t> bytes = SaveBytes(*e);
    std::unique_ptr<cAtom> read = Read(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->TypeId(), e->TypeId());
    auto *back = static_cast<cAtomBmp2D *>(read.get());
    EXPECT_EQ(back->image.Bytes(), e->image.Bytes());
    EXPECT_EQ(back->matrix, e->matrix);
    EXPECT_EQ(back->flags, e->flags);
    EXPECT_EQ(back->frameWidth, 5);
    // Saving the element again and comparing bytes also covers stored fields that are not compared
    // one by one here, such as the frame's camera.
    EXPECT_EQ(SaveBytes(*back), bytes);
    std::unique_ptr<cAtom> clone(e->Clone());
    EXPECT_EQ(SaveBytes(*clone), bytes);
    // Tries each proper prefix, from the empty buffer up to one byte short of the full record.
    // None may yield an element, wherever the cut falls.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
      // Asks for an allocation no larger than the cut record, so that a memory checker can notice
      // a read past its end.
      part.shrink_to_fit();
      EXPECT_FALSE(Read(part)) << "cut at " << cut;
    }
  }
  // The loop saw the frame as a bitmap, so the fields that only a frame has are checked here. The
  // dynamic_cast also proves that the reader built a frame and not a plain bitmap.
  std::unique_ptr<cAtom> frameBack = Read(SaveBytes(*frame));
  auto *f = dynamic_cast<cAtom2DView3D *>(frameBack.get());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pageName, "Kitchen 3D");
  EXPECT_EQ(f->camera.distance, 42);
  EXPECT_EQ(f->camera.kind, 5);
  EXPECT_EQ(f->renderType, 7);
  EXPECT_EQ(f->renderQuality, 2);

  // A page name longer than 64 characters keeps its first 64.
  frame->pageName = std::string(80, 'p');
  // The name goes through both saving and reading before it is compared, so the check holds
  // whichever of the two shortens it.
  std::unique_ptr<cAtom> longName = Read(SaveBytes(*frame));
  ASSERT_TRUE(longName);
  EXPECT_EQ(static_cast<cAtom2DView3D *>(longName.get())->pageName, std::string(64, 'p'));
}

TEST_F(BitmapElement, PictureByteCountsAreCheckedBeforeReading)
{
  auto bitmap = Filled<cAtomBmp2D>();
  // An unusual flags value makes its place in the record easy to find by a byte search.
  bitmap->flags = 0x7A;
  const std::vector<uint8_t> bytes = SaveBytes(*bitmap);
  // The flags as four little-endian bytes, followed by the number 100 in the same form. Searching
  // for both together makes a chance match much less likely than searching for the flags alone.
  const uint8_t flagsAndMarker[] = {0x7A, 0, 0, 0, 100, 0, 0, 0};
  auto found = std::search(bytes.begin(), bytes.end(), std::begin(flagsAndMarker), std::end(flagsAndMarker));
  ASSERT_NE(found, bytes.end());
  // The picture's byte count follows the flags and the marker, 4 + 4 = 8 bytes after the start of
  // the match.
  const size_t countAt = size_t(found - bytes.begin()) + 8;
  const int32_t n = int32_t(bitmap->image.Length());
  struct Case {
    int32_t count;
    bool loads;
  };
  // The true count loads. One more than the stored bytes, negative counts and very large ones must
  // be refused and not lead to a read or an allocation of that size.
  const Case cases[] = {
      {n, true}, {n + 1, false}, {-1, false}, {std::numeric_limits<int32_t>::min(), false},
      {std::numeric_limits<int32_t>::max(), false}, {1 << 30, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<uint8_t> changed = bytes;
    // Copied bytewise because the offset need not be aligned for an int32_t. Each case patches a
    // fresh copy of the good record.
    std::memcpy(&changed[countAt], &c.count, 4);
    EXPECT_EQ(bool(Read(changed)), c.loads);
  }
  // An empty picture is stored with count 0 and reads back empty.
  cAtomBmp2D empty;
  std::unique_ptr<cAtom> read = Read(SaveBytes(empty));
  ASSERT_TRUE(read);
  EXPECT_EQ(static_cast<cAtomBmp2D *>(read.get())->image.Length(), 0u);
}

TEST_F(BitmapElement, HeadersBeforeVersion52HaveNoFlagsAndKeepTheBorder)
{
  auto bitmap = Filled<cAtomBmp2D>();
  bitmap->flags = 0x7A;
  const std::vector<uint8_t> bytes = SaveBytes(*bitmap); // no name, no text, rotation 0
  const uint8_t flagsAndMarker[] = {0x7A, 0, 0, 0, 100, 0, 0, 0};
  const size_t flagsAt = size_t(std::search(bytes.begin(), bytes.end(), std::begin(flagsAndMarker),
                                            std::end(flagsAndMarker)) - bytes.begin());
  // A failed search returns the end, which makes flagsAt equal to the size. Stopping here keeps
  // the iterator arithmetic below inside the buffer.
  ASSERT_LT(flagsAt, bytes.size());
  // Version 51: the rotation is a float, and no flags follow the header.
  std::vector<uint8_t> old(bytes.begin(), bytes.begin() + ptrdiff_t(flagsAt - 9));
  // The byte at offset 4 carries the version that decides how the header is read.
  old[4] = 51;
  old.insert(old.end(), {0, 0, 0, 0, 0}); // float rotation 0, no text
  // Resuming four bytes after the start of the flags leaves them out, so the marker 100 comes
  // straight after the old header.
  old.insert(old.end(), bytes.begin() + ptrdiff_t(flagsAt + 4), bytes.end());
  std::unique_ptr<cAtom> read = Read(old);
  ASSERT_TRUE(read);
  auto *back = static_cast<cAtomBmp2D *>(read.get());
  // The element was saved with 0x7A, so finding kBorder here shows that the default was kept.
  EXPECT_EQ(back->flags, cAtomBmp2D::kBorder);
  EXPECT_EQ(back->image.Bytes(), bitmap->image.Bytes());
  EXPECT_EQ(back->matrix, bitmap->matrix);
}

TEST_F(BitmapElement, FramesSpanTheRectangleOfTwoPoints)
{
  // An empty m is passed on as a null matrix, and an empty expected means that the function must
  // return null.
  struct Case {
    const char *name;
    cVertex2D a, b;
    std::optional<cMatrix2D> m;
    std::optional<cMatrix2D> expected; // none: no frame
  };
  // In the scaled case the size 3 by 4 becomes 3 * 2 = 6 by 4 * 0.5 = 2, while the corner stays at
  // the untransformed (1, 2) and the translation plays no part. In the mirrored case x becomes -1
  // and -4; the smaller belongs to the second point, so the corner takes that point's own x, 4.
  const Case cases[] = {
      {"first point lower left", V(1, 2), V(4, 6), {}, cMatrix2D{3, 0, 0, 4, 1, 2}},
      {"first point upper right", V(4, 6), V(1, 2), {}, cMatrix2D{3, 0, 0, 4, 1, 2}},
      {"mixed corners", V(4, 2), V(1, 6), {}, cMatrix2D{3, 0, 0, 4, 1, 2}},
      {"scaled for the size only", V(1, 2), V(4, 6), cMatrix2D{2, 0, 0, 0.5, 10, 10}, cMatrix2D{6, 0, 0, 2, 1, 2}},
      {"mirrored: corner from the other point", V(1, 2), V(4, 6), cMatrix2D{-1, 0, 0, 1, 0, 0},
       cMatrix2D{3, 0, 0, 4, 4, 2}},
      {"no width", V(1, 2), V(1, 6), {}, {}},
      {"no height", V(1, 2), V(5, 2), {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const cVertex2D points[2] = {c.a, c.b};
    std::unique_ptr<cAtom2DView3D> frame(NewAtom2DView3D(points, c.m ? &*c.m : nullptr));
    // Stops on a mismatch, so that c.expected is dereferenced below only when it holds a matrix.
    ASSERT_EQ(bool(frame), bool(c.expected));
    if (frame) {
      EXPECT_EQ(frame->matrix, *c.expected);
    }
  }
}

namespace {

// RecordPoint is a free function without state of its own, so the points go to a variable shared
// by the tests below. It has to be cleared before each pick, or points from earlier ones would be
// counted too.
std::vector<std::array<float, 3>> picked;
bool RecordPoint(float x, float y, float z, uint32_t)
{
  picked.push_back({x, y, z});
  return true;
}

// Knows a single page, "Scene", which has no elements, and answers null for other names. It logs
// the names it is asked for, so a test can tell that the lookup took place.
class FakePages : public cPage3DLookup {
public:
  cAtomList *Find3DPageElements(const std::string &name) override
  {
    asked.push_back(name);
    return name == "Scene" ? &page : nullptr;
  }
  void NoteLastPicked3DPoint(const float point[3]) override { last.assign(point, point + 3); }
  std::vector<float> last;
  cAtomList page;
  std::vector<std::string> asked;
};

} // namespace

TEST_F(BitmapElement, PicksReportCornersOrNothingByPageAndPicture)
{
  FakePages pages;
  // pages is a local, so the pointer handed over here is good only until this test returns.
  cPage3DLookup *old = SetPage3DLookup(&pages);
  cGlProjection unit;
  const cMatrix3D identity;
  const int32_t viewport[4] = {0, 0, 100, 100};
  unit.Capture(identity.m, identity.m, viewport);
  // The unit square's corners under the matrix from Filled, in the order in which the border is
  // drawn. The values are whole numbers and halves, which a float holds exactly, so they can be
  // compared for equality.
  const std::vector<std::array<float, 3>> corners = {{7, 8, 0}, {10, 8.5f, 0}, {9.5f, 10.5f, 0}, {6.5f, 10, 0}};

  struct Case {
    const char *name;
    std::string page;
    bool picture;
    size_t expected; // 0: nothing, 4: the corners
  };
  // A missing page gives the corners with or without a picture. When the page is found the picture
  // decides: without one nothing is reported.
  const Case cases[] = {
      {"missing page", "Gone", true, 4},
      {"missing page, no picture", "Gone", false, 4},
      {"page, no picture", "Scene", false, 0},
      {"page, pick outside the picture", "Scene", true, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = Filled<cAtom2DView3D>();
    frame->pageName = c.page;
    if (!c.picture)
      frame->image.SetBytes({});
    picked.clear();
    cPickToken token = PushPickContext(99, 99, RecordPoint, &unit); // far from the frame
    frame->EnumPoints();
    PopPickContext(token);
    EXPECT_EQ(pages.asked.back(), c.page); // asked at each use
    ASSERT_EQ(picked.size(), c.expected);
    if (c.expected == 4) {
      EXPECT_EQ(picked, corners);
    }
  }
  // A bitmap reports its corners whatever the pages.
  picked.clear();
  cPickToken token = PushPickContext(0, 0, RecordPoint, &unit);
  // The temporary element lives until the end of this statement, which is long enough for the
  // pick.
  Filled<cAtomBmp2D>()->EnumPoints();
  PopPickContext(token);
  EXPECT_EQ(picked, corners);
  SetPage3DLookup(old);
}

TEST_F(BitmapElement, ImageFilesArePlacedByOneOrTwoPoints)
{
  const std::filesystem::path dir = mdlt::testing::MakeTempDir("bitmap2d");
  const std::string file = (dir / "Garden photo.jpg").string();
  ASSERT_TRUE(SmallPicture().SaveFile(file)); // 4 x 2 pixels
  Current2DScale = 0.5f;                      // 0.4 world units a pixel
  struct Case {
    const char *name;
    std::vector<cVertex2D> points;
    cMatrix2D expected;
  };
  // At 0.4 units a pixel the 4 x 2 picture measures 1.6 by 0.8. Two points set the size as well as
  // the place: at 1.5 a pixel it is 6 by 3, so it keeps its proportions and does not fill the 8 by
  // 2 box exactly. Points only 0.001 apart fall back to the scale of the view.
  const Case cases[] = {
      {"no point", {}, {1.6, 0, 0, 0.8, 0, 0}},
      {"one point", {V(3, 4)}, {1.6, 0, 0, 0.8, 3, 4}},
      {"three points: the first", {V(3, 4), V(9, 9), V(0, 0)}, {1.6, 0, 0, 0.8, 3, 4}},
      // (8 / 4 + 2 / 2) / 2 = 1.5 a pixel, from the lower-left corner.
      {"two points", {V(9, 6), V(1, 4)}, {6, 0, 0, 3, 1, 4}},
      {"two points too close: the scale of the view", {V(1, 1), V(1.001f, 1.001f)}, {1.6, 0, 0, 0.8, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<cAtomBmp2D> bitmap(NewBmp2DFromImageFile(int32_t(c.points.size()), c.points.data(), file));
    ASSERT_TRUE(bitmap);
    // The name is the file name without its folder, in upper case and with the extension kept.
    EXPECT_STREQ(bitmap->Name(), "GARDEN PHOTO.JPG");
    EXPECT_GT(bitmap->image.Length(), 0u);
    // The scales come from fractions such as 0.4 that binary numbers can't hold exactly, hence the
    // tolerance. The off-diagonal terms must be exactly zero, since the picture is neither turned
    // nor skewed.
    EXPECT_NEAR(bitmap->matrix.m00, c.expected.m00, 1e-5);
    EXPECT_NEAR(bitmap->matrix.m11, c.expected.m11, 1e-5);
    EXPECT_EQ(bitmap->matrix.m01, 0);
    EXPECT_EQ(bitmap->matrix.m10, 0);
    EXPECT_NEAR(bitmap->matrix.tx, c.expected.tx, 1e-6);
    EXPECT_NEAR(bitmap->matrix.ty, c.expected.ty, 1e-6);
  }
  // A long base name leaves the element unnamed; a file that is no picture gives nothing.
  const std::string longName = (dir / (std::string(31, 'a') + ".jpg")).string();
  ASSERT_TRUE(SmallPicture().SaveFile(longName));
  std::unique_ptr<cAtomBmp2D> unnamed(NewBmp2DFromImageFile(0, nullptr, longName));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->Name(), nullptr);
  const std::string text = (dir / "notes.jpg").string();
  // The extension says picture but the bytes are text, so the refusal has to come from the
  // contents. The file is closed before the call so that its bytes are on disk.
  FILE *f = std::fopen(text.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("not a picture at all", f);
  std::fclose(f);
  EXPECT_EQ(NewBmp2DFromImageFile(0, nullptr, text), nullptr);
  EXPECT_EQ(NewBmp2DFromImageFile(0, nullptr, (dir / "missing.jpg").string()), nullptr);
  std::filesystem::remove_all(dir);
}

namespace {
// Logs which dialog was asked for and returns a preset answer without touching the element. The
// results of Edit can therefore be traced back to the answers alone.
class FakePictureDialogs : public cPicture2DDialogs {
public:
  bool EditBitmap(void *, cAtomBmp2D &) override
  {
    calls.emplace_back("bitmap");
    return answer;
  }
  int32_t RenderFrame(void *, cAtom2DView3D &frame, bool newElement) override
  {
    calls.emplace_back((newElement ? "new frame " : "frame ") + frame.pageName);
    return frameAnswer;
  }
  bool answer = false;
  int32_t frameAnswer = 0;
  std::vector<std::string> calls;
};
} // namespace

TEST_F(BitmapElement, EditingOpensTheDialogOfTheKind)
{
  cAtomBmp2D bitmap;
  cAtom2DView3D frame;
  frame.pageName = "Scene";
  EXPECT_EQ(bitmap.Edit(nullptr, nullptr), 0); // no dialogs installed
  FakePictureDialogs dialogs;
  // The former dialogs are kept and put back at the end, because the fake is a local of this test.
  cPicture2DDialogs *old = SetPicture2DDialogs(&dialogs);
  // A refused bitmap dialog gives 0 and an accepted one gives 2, while the frame's number is
  // passed through as it is.
  EXPECT_EQ(bitmap.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(frame.Edit(nullptr, nullptr), 0);
  dialogs.answer = true;
  EXPECT_EQ(bitmap.Edit(nullptr, nullptr), 2);
  // The frame's dialog answers for itself: 1 changed, 2 changed and to be given its true scale;
  // the view's points mean a new frame.
  dialogs.frameAnswer = 1;
  EXPECT_EQ(frame.Edit(nullptr, nullptr), 1);
  dialogs.frameAnswer = 2;
  // Serves only as a non-null address: its presence turns the logged call into "new frame".
  int points = 0;
  EXPECT_EQ(frame.Edit(nullptr, &points), 2);
  // Five entries for six calls to Edit, since the first came before the dialogs were installed.
  EXPECT_EQ(dialogs.calls,
            (std::vector<std::string>{"bitmap", "frame Scene", "bitmap", "frame Scene", "new frame Scene"}));
  SetPicture2DDialogs(old);
}

TEST_F(BitmapElement, ArcsReportCentreStartAndEnd)
{
  cGlProjection unit;
  const cMatrix3D identity;
  const int32_t viewport[4] = {0, 0, 100, 100};
  unit.Capture(identity.m, identity.m, viewport);
  cAtomArc2D arc;
  arc.matrix = {0, 2, -2, 0, 3, 4}; // radius 2, starting straight up from (3, 4)
  // A quarter turn in radians, rounded to float. The end point therefore carries a small error and
  // is compared with a tolerance, unlike the centre and the start.
  arc.sweep = 1.5707964f;
  picked.clear();
  cPickToken token = PushPickContext(0, 0, RecordPoint, &unit);
  arc.EnumPoints();
  PopPickContext(token);
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_EQ(picked[0], (std::array<float, 3>{3, 4, 0}));
  EXPECT_EQ(picked[1], (std::array<float, 3>{3, 6, 0}));
  EXPECT_NEAR(picked[2][0], 1, 1e-6); // a quarter turn on: (-2, 0) from the centre
  EXPECT_NEAR(picked[2][1], 4, 1e-6);
}

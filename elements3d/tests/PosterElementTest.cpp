// The poster POSTER3D: its width from the picture, its turn to the eye, the outline traced from a
// picture with a plain background, its size under transforms and in its form, and hostile records.
#include "PointElementTestSupport.h"

#include "GlTestFixture.h"
#include "SurfaceElementServices.h"
#include "TestEnvironment.h"
#include "cAtomPoster3D.h"
#include "cDIB32.h"
#include "cMemArc.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace pointtest;

namespace {

// Puts the eye of the current camera somewhere for one scope.
class cEyeScope {
public:
  // Saves all the view matrices, not just the eye, so whatever a test changes inside the scope is
  // undone at its end.
  cEyeScope(float x, float y, float z) : old(CurrentViewMatrices)
  {
    CurrentViewMatrices.eye[0] = x;
    CurrentViewMatrices.eye[1] = y;
    CurrentViewMatrices.eye[2] = z;
  }
  ~cEyeScope() { CurrentViewMatrices = old; }

private:
  cViewMatrices old;
};

// Draws the poster in mode 7 and returns the last primitive sent, or null if there was none. The
// pointer refers into the trap, so it must not be used after the next call with the same trap.
const LoggedPrimitive *Drawn(cAtom &poster, cSequenceTrap &trap)
{
  trap.Clear();
  cModeScope scope(7, trap);
  poster.Draw(0);
  return trap.primitives.empty() ? nullptr : &trap.primitives.back();
}

// Measures the width as the spread of signed horizontal distances from the vertical axis through
// the origin. This only works for a poster whose foot is at the origin: corners at x = -34 and 34
// give 68.
double Width(const LoggedPrimitive &p)
{
  double lo = 1e30, hi = -1e30;
  for (const LoggedVertex &v : p.vertices) {
    const double d = std::hypot(v.x, v.z) * (v.x < 0 || (v.x == 0 && v.z < 0) ? -1 : 1);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return hi - lo;
}

// The shoelace area of the outline in the picture's unit square.
double OutlineArea(const std::vector<cVertex2D> &outline)
{
  double sum = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    // The modulo joins the last point to the first. A unit square sums to 2 or -2 depending on its
    // winding, and the absolute value and the halving make both 1.
    const cVertex2D &a = outline[i], &b = outline[(i + 1) % outline.size()];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return std::fabs(sum) / 2;
}

// Stands in for the size dialog: it records the size it was shown and returns the prepared answer,
// where an empty one means that no size was given.
class cSizeForm : public cSurfaceDialogs {
public:
  int32_t EditGrid(cAtomGrid3D &, void *) override { return 0; }
  std::optional<double> PosterSize(float size, void *) override
  {
    shown = size;
    return answer;
  }
  std::optional<double> answer;
  float shown = 0;
};

} // namespace

TEST(PosterDrawing, WidthComesFromThePictureAspect)
{
  cEyeScope eye(0, 50, 1000);
  // The texture table is shared between tests, so it is emptied here and again at the end.
  // Otherwise an entry left behind could change the aspect used.
  ClearTextureTable();
  cSequenceTrap trap;
  cAtomPoster3D plain(V(0, 0, 0), 170);
  const LoggedPrimitive *p = Drawn(plain, trap);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->kind, "Polygon");
  EXPECT_NEAR(Width(*p), 68, 1e-4) << "without a texture: 0.4 size";
  cAtomPoster3D tall(V(0, 0, 0), 170);
  tall.material.SetTextureId(4242);
  TextureTableAt(4242) = std::make_unique<cTextureBind>(4242, "tall.png");
  // The width is the size times the aspect: 170 * 0.5 = 85.
  FindTextureBind(4242)->aspect = 512.0f / 1024.0f;
  p = Drawn(tall, trap);
  ASSERT_TRUE(p);
  EXPECT_NEAR(Width(*p), 85, 1e-4) << "a 512 x 1024 picture";
  tall.material.SetTextureId(4343); // not in the table: a factor of 1
  p = Drawn(tall, trap);
  ASSERT_TRUE(p);
  EXPECT_NEAR(Width(*p), 170, 1e-4);
  EXPECT_EQ(trap.Sequence(), "Element Push Mult MaterialFit Planes N Polygon V4 End Pop");
  ClearTextureTable();
}

TEST(PosterDrawing, TurnsToEveryEyeAndSkipsViewsFromAbove)
{
  const cVertex3D foot = V(10, 2, -5);
  cAtomPoster3D poster(foot, 100);
  cBoundBox3D fixed;
  // Taken before any eye is set. The loop compares the box from every drawn view with this one,
  // because the extent must not depend on the camera.
  poster.ExtentPoints(nullptr, fixed);
  cSequenceTrap trap;
  struct Eye {
    double angle, ey; // direction about the vertical and vertical component of the unit eye direction
    bool drawn;
  } eyes[] = {{0, 0, true},     {0.7, 0.3, true},  {2.0, -0.5, true}, {3.1, 0.89, true},
              {-1.2, 0, true},  {-2.6, -0.89, true}, {1.0, 0.95, false}, {0, 1, false}, {0, -1, false}};
  for (const Eye &e : eyes) {
    // Makes (dx, ey, dz) a unit vector, with the angle running from +z toward +x. The heights 0.89
    // and 0.95 lie on either side of the limit of 0.9 above which the poster is not drawn.
    const double h = std::sqrt(1 - e.ey * e.ey);
    const double dx = h * std::sin(e.angle), dz = h * std::cos(e.angle);
    cEyeScope eye(float(foot.x + 300 * dx), float(foot.y + 300 * e.ey), float(foot.z + 300 * dz));
    const LoggedPrimitive *p = Drawn(poster, trap);
    // A skipped view sends nothing at all, not even the element start. Leaving here also keeps the
    // eyes straight above and below, where h is 0, away from the divisions by h.
    if (!e.drawn) {
      EXPECT_EQ(trap.Sequence(), "") << "angle " << e.angle << " height " << e.ey;
      continue;
    }
    ASSERT_TRUE(p) << e.angle;
    ASSERT_EQ(p->vertices.size(), 4u);
    // Corners (0,0) (1,0) (1,1) (0,1), counter-clockwise seen from the front: the face's normal
    // is horizontal and turned to the eye.
    const LoggedVertex &a = p->vertices[0], &b = p->vertices[3], &d = p->vertices[1];
    // u is the bottom edge from corner 0 to corner 1 and v the left edge from corner 0 to corner
    // 3. Swapping them would turn the normal to the back.
    const double ux = d.x - a.x, uy = d.y - a.y, uz = d.z - a.z, vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= n; // right × up: the front
    ny /= n;
    nz /= n;
    EXPECT_NEAR(ny, 0, 1e-6);
    // dx / h is the sine of the angle, which is the eye direction with its vertical part removed.
    // The poster turns about the vertical only and never tilts.
    EXPECT_NEAR(nx, dx / h, 1e-5) << e.angle;
    EXPECT_NEAR(nz, dz / h, 1e-5) << e.angle;
    EXPECT_NEAR((a.x + d.x) / 2, foot.x, 1e-4) << "centred on the foot";
    EXPECT_NEAR((a.z + d.z) / 2, foot.z, 1e-4);
    EXPECT_NEAR(a.y, foot.y, 1e-5);
    EXPECT_NEAR(b.y - a.y, 100, 1e-4);
    cBoundBox3D box;
    poster.ExtentPoints(nullptr, box);
    EXPECT_EQ(box.minX, fixed.minX);
    EXPECT_EQ(box.maxZ, fixed.maxZ);
  }
  EXPECT_FLOAT_EQ(fixed.maxX - fixed.minX, 40) << "0.4 size";
  EXPECT_FLOAT_EQ(fixed.maxY - fixed.minY, 100);
  // The eye on the foot: the default direction (0.57735, ...), within 0.9 vertically: drawn.
  cEyeScope eye(foot.x, foot.y, foot.z);
  EXPECT_TRUE(Drawn(poster, trap));
}

TEST(PosterPoints, SizeFollowsTheVerticalOfTheTransform)
{
  cAtomPoster3D poster(V(1, 2, 3), 170);
  cMatrix3D scale;
  Matrix3DScale(scale, 2, 2, 2);
  poster.Transform3D(scale);
  EXPECT_FLOAT_EQ(poster.size, 340);
  EXPECT_FLOAT_EQ(poster.foot.z, 6);
  // A quarter turn about x lays the vertical along z: same length, the foot turned.
  cMatrix3D turn;
  turn(1, 1) = 0;
  turn(1, 2) = 1;
  turn(2, 1) = -1;
  turn(2, 2) = 0;
  turn(3, 1) = 0;
  // The scale acts after the turn, when the segment lies along z, so halving y leaves its length
  // at 340. If it were applied before the turn, the size would come out as 170.
  Matrix3DScale(turn, 1, 0.5, 1);
  poster.Transform3D(turn);
  EXPECT_NEAR(poster.size, 340, 1e-3) << "the turned vertical segment";
  cMatrix3D squash;
  Matrix3DScale(squash, 1, 0.25, 1);
  cAtomPoster3D upright(V(0, 0, 0), 100);
  upright.Transform3D(squash);
  EXPECT_FLOAT_EQ(upright.size, 25);
  // Even a point set holding exactly the poster's foot gets the answer false.
  EXPECT_FALSE(upright.MovePoints(Points({V(0, 0, 0)}).get(), cVector3D{1, 1, 1}));
}

TEST(PosterForm, SizesFromTheFormBecomeTheDefault)
{
  cSizeForm form;
  cSurfaceDialogs *old = SetSurfaceDialogs(&form);
  cAtomPoster3D poster(V(0, 0, 0), 170);
  // Starts without a stored default, so that the size check after the refused answers shows that
  // none of them wrote one.
  RegDeleteValue("Poster3D_size");
  form.answer = std::nullopt;
  EXPECT_EQ(poster.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(form.shown, 170);
  // NaN is in the list because it fails every ordered comparison, so a plain test for "too small"
  // would let it through.
  for (double small : {0.005, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
    form.answer = small;
    EXPECT_EQ(poster.Edit(nullptr, nullptr), 0) << small;
    EXPECT_EQ(poster.size, 170);
  }
  EXPECT_LE(RegValueSize("Poster3D_size"), 0) << "nothing stored";
  form.answer = 42.5;
  EXPECT_EQ(poster.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(poster.size, 42.5f);
  EXPECT_EQ(RegValueSize("Poster3D_size"), 8) << "an 8-byte double";
  double stored = 0;
  EXPECT_TRUE(RegReadBinary("Poster3D_size", &stored, 8));
  // The default is stored as a double while the poster holds a float. 42.5 is exact in both, so
  // the comparisons can be exact.
  EXPECT_EQ(stored, 42.5);
  RegDeleteValue("Poster3D_size");
  SetSurfaceDialogs(nullptr);
  EXPECT_EQ(poster.Edit(nullptr, nullptr), 0) << "without the dialogs";
  // Puts back the dialogs that were set before the test, since the setting is shared by all tests.
  SetSurfaceDialogs(old);
}

TEST(PosterRecord, SavedAndReadBackEqualAndHostileRecordsRefused)
{
  RegisterElements3D();
  // The fields get values other than zero, flags included, so that one lost in saving, loading or
  // cloning shows up in the byte comparisons.
  cAtomPoster3D poster(V(1, 2, 3, 0x10), 55);
  poster.reserved = 7;
  poster.outlineTexture = 99;
  for (int i = 0; i < 5; ++i) {
    cVertex2D v;
    v.x = 0.1f * float(i);
    v.y = 0.5f;
    v.flags = i == 3 ? kVertexContourStart : 0;
    poster.outline.push_back(v);
  }
  const std::vector<uint8_t> bytes = SaveRecord(poster);
  auto back = LoadRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(SaveRecord(*back), bytes);
  std::unique_ptr<cAtom> copy(poster.Clone());
  EXPECT_EQ(SaveRecord(*copy), bytes);
  // The fields after the material: version byte, reserved, size, foot (16), texture id, count.
  const size_t tail = 1 + 4 + 4 + 16 + 4 + 4 + 5 * 12;
  // The offsets are counted back from the end, so the length of what precedes the version byte
  // need not be known. The tail is 93 bytes: 33 up to the first point, then five points of 12. The
  // size follows the version and the reserved field, 1 + 4 = 5, and the count comes at 9 + 16 + 4
  // = 29.
  const size_t version = bytes.size() - tail, sizeAt = version + 5, footAt = version + 9,
               countAt = version + 29, firstPoint = version + 33;
  // Copies the good record and overwrites one value, so each case has a single fault. The type of
  // the argument sets how many bytes change, which is why the literals are cast.
  auto with = [&](size_t at, auto value) {
    std::vector<uint8_t> b = bytes;
    std::memcpy(b.data() + at, &value, sizeof value);
    return b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // A count of 6 needs 72 bytes where 60 are left. Adding 4 to an offset hits the y of the foot or
  // of the first outline point.
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
  } cases[] = {
      {"version 99", with(version, uint8_t(99))},
      {"negative count", with(countAt, int32_t(-1))},
      {"count beyond the bytes", with(countAt, int32_t(6))},
      {"huge count", with(countAt, int32_t(0x7FFFFFFF))},
      {"NaN size", with(sizeAt, nan)},
      {"infinite foot", with(footAt + 4, inf)},
      {"NaN outline point", with(firstPoint + 4, nan)},
      {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
  };
  for (const Case &c : cases)
    EXPECT_FALSE(LoadRecord(c.record)) << c.what;
  // Two points take 24 of the 60 bytes. The 36 left over are no error, because a reader cannot
  // tell them from the next record.
  auto fewer = LoadRecord(with(countAt, int32_t(2)));
  ASSERT_TRUE(fewer) << "a shorter outline leaves bytes behind, as any record followed by another";
  EXPECT_EQ(dynamic_cast<cAtomPoster3D &>(*fewer).outline.size(), 2u);
}

// A disc on a plain background: the outline follows the disc.
class PosterOutline : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    ClearTextureTable();
    // The pictures are written to and read from a temporary folder, apart from the real textures.
    SetTextureFolder(mdlt::testing::MakeTempDir("poster-textures").string());
  }
  void TearDown() override
  {
    // Drops the textures the test registered while the base fixture is still up.
    ClearTextureTable();
    GlTestFixture::TearDown();
  }
  // Paints a red disc on white, saves it in the texture folder and registers it under the id made
  // from its name, so that the poster can find the picture by id alone.
  uint32_t Disc(const std::string &name, int width, int height, double cx, double cy, double r)
  {
    cDIB32 image;
    EXPECT_TRUE(image.Create(width, height));
    uint8_t *p = image.Pixels();
    // The pointer moves on by 4 bytes per pixel and is not reset per row, which relies on rows
    // that follow each other without padding.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x, p += 4) {
        // Tests the centre of the pixel, half a pixel in from its corner, so the disc is not
        // shifted against (cx, cy).
        const bool in = std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r;
        p[0] = in ? 30 : 255; // blue
        p[1] = in ? 40 : 255;
        p[2] = in ? 200 : 255;
        p[3] = 255;
      }
    EXPECT_TRUE(image.SaveFile(TextureFolder() + name));
    const uint32_t id = TextureIdFromName(name);
    TextureTableAt(id) = std::make_unique<cTextureBind>(id, name);
    return id;
  }
};

TEST_F(PosterOutline, DiscTracesAnOutlineOfItsAreaWithinAPixel)
{
  const int W = 96, H = 64;
  const double r = 20;
  // The disc covers x from 20 to 60 and y from 10 to 50, so plain background surrounds it on all
  // sides.
  const uint32_t id = Disc("disc.png", W, H, 40, 30, r);
  cAtomPoster3D poster(V(0, 0, 0), 170);
  cColor3D material;
  material.SetTextureId(int(id));
  // Setting a material with a new texture id is what starts the trace. The id is kept in
  // outlineTexture, so the poster knows which picture it last dealt with.
  poster.SetColor(&material, 0);
  EXPECT_EQ(poster.outlineTexture, int32_t(id));
  EXPECT_EQ(poster.material.GetTextureId(), int(id));
  ASSERT_GT(poster.outline.size(), 8u);
  // Outline points are fractions of the picture, so W * H turns the area into pixels. The disc has
  // about 1257 and the tolerance, its circumference times one pixel, is about 126.
  const double area = OutlineArea(poster.outline) * W * H;
  EXPECT_NEAR(area, std::numbers::pi * r * r, 2 * std::numbers::pi * r) << "within a one-pixel band";
  for (const cVertex2D &v : poster.outline) {
    EXPECT_GE(v.x, 0);
    EXPECT_LE(v.x, 1);
  }
  EXPECT_NEAR(poster.Width(), 170.0 * W / H, 1e-3) << "the traced picture is loaded, its aspect known";
  // Drawn as the outline: one general polygon of every outline point.
  cEyeScope eye(0, 0, 100);
  cSequenceTrap trap;
  const LoggedPrimitive *p = Drawn(poster, trap);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->kind, "Contour");
  EXPECT_EQ(p->vertices.size(), poster.outline.size());
  // The same texture again is not traced again; another one that cannot be read keeps the outline.
  poster.outline.resize(3);
  // Cutting the outline to three points leaves a mark: a new trace would bring back more than
  // eight.
  poster.SetColor(&material, 0);
  EXPECT_EQ(poster.outline.size(), 3u);
  // No picture exists for this id. The outline stays as it was, but outlineTexture still takes the
  // new id.
  material.SetTextureId(5151);
  poster.SetColor(&material, 0);
  EXPECT_EQ(poster.outline.size(), 3u);
  EXPECT_EQ(poster.outlineTexture, 5151);
}

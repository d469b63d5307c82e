// The tube element: the style word and path it hands to the generator, the volume and closure of
// what it draws, its extent, transforms, records (hostile ones included), dump and edit.
#include "ElementRecording.h"
#include "RecordBytes.h"
#include "SolidsServices.h"
#include "TraceCapture.h"
#include "AtomStream.h"
#include "cAtomTube3D.h"
#include "cConstruct.h"
#include "UserMessages.h"
#include "cMemArc.h"
#include "cTubeContext.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tubetest;

const double kPi = 3.14159265358979323846;
// A regular n-gon of radius 1 has the area n / 2 x sin(2 pi / n); with n = 16 this is about 3.061,
// against 3.142 for the circle. The tests multiply it by the radius squared.
const double kRound16Area = 8 * std::sin(kPi / 8); // the 16-gon of radius 1

cVertex3D V(float x, float y, float z)
{
  return cVertex3D{x, y, z, 0, 0};
}

std::unique_ptr<cAtomTube3D> Tube(std::vector<cVertex3D> points, float radius, int32_t flags)
{
  // The returned pointer owns the element. Create also works out the normal, which the normal
  // tests read without any further call.
  return std::unique_ptr<cAtomTube3D>(cAtomTube3D::Create(int32_t(points.size()), points.data(), radius, flags));
}

double PathLength(const std::vector<cVertex3D> &p, bool closed)
{
  double l = 0;
  // Written as i + 1 < size so that an empty path gives zero instead of wrapping around.
  for (size_t i = 0; i + 1 < p.size(); ++i)
    l += Len(Sub({p[i + 1].x, p[i + 1].y, p[i + 1].z}, {p[i].x, p[i].y, p[i].z}));
  // The closing segment reads the first and last points, so a closed path must not be empty.
  if (closed)
    l += Len(Sub({p[0].x, p[0].y, p[0].z}, {p.back().x, p.back().y, p.back().z}));
  return l;
}

// ---- what goes to the generator -----------------------------------------------------------------

TEST(TubeElement, StyleWordFollowsPointCountClosureAndNormalMode)
{
  const std::vector<cVertex3D> two{V(0, 0, 0), V(0, 3, 0)}, three{V(0, 0, 0), V(2, 0, 0), V(2, 2, 0)};
  struct Case {
    const char *what;
    const std::vector<cVertex3D> &points;
    int32_t flags;
    int32_t style;
    bool closed, square;
  } cases[] = {
      {"default angle joins with caps", three, 0x212, 0x212, false, false},
      {"2 points: raw joins whatever the join kind", two, 0x214, 0x211, false, false},
      {"2 points: the closed and square bits are ignored", two, 0x1F0213, 0x211, false, false},
      {"no normal mode: 0x100", three, 0x13, 0x113, false, false},
      {"closed path: no caps", three, 0x100212, 0x202, true, false},
      {"square section, round joins", three, 0x10214, 0x214, false, true},
  };
  // The style is the flag word without the element's own bits. 0x100212 loses the closed bit and,
  // having no ends, the caps bit 0x10, leaving 0x202. 0x13 has no normal mode and gains 0x100.
  // With two points there is no corner to join, so the last digit becomes 1: 0x214 turns into
  // 0x211.
  for (const Case &c : cases) {
    auto tube = Tube(c.points, 1, c.flags);
    EXPECT_EQ(tube->GeneratorStyle(), c.style) << c.what;
    EXPECT_EQ(tube->ClosedPath(), c.closed) << c.what;
    EXPECT_EQ(tube->SquareSection(), c.square) << c.what;
  }
}

TEST(TubeElement, PathGetsDirectionPointsAtBothEndsOrTheClosingMidpoint)
{
  // The extra points mirror the neighbour through each end, so the end segments carry on straight:
  // 2 x (0,0,0) - (2,0,0) = (-2,0,0) in front and 2 x (2,4,0) - (2,0,0) = (2,8,0) behind.
  auto open = Tube({V(0, 0, 0), V(2, 0, 0), V(2, 4, 0)}, 1, 0x212);
  EXPECT_EQ(open->GeneratorPath(), (std::vector<double>{-2, 0, 0, 0, 0, 0, 2, 0, 0, 2, 4, 0, 2, 8, 0}));
  // The ring is cut at the middle of its closing segment, (1,2,0), between the last point (2,4,0)
  // and the first (0,0,0). The drawn run starts and ends there, so the seam falls on a straight
  // stretch and both original end points remain ordinary corners.
  auto closed = Tube({V(0, 0, 0), V(2, 0, 0), V(2, 4, 0)}, 1, 0x100212);
  EXPECT_EQ(closed->GeneratorPath(),
            (std::vector<double>{2, 4, 0, 1, 2, 0, 0, 0, 0, 2, 0, 0, 2, 4, 0, 1, 2, 0, 2, 4, 0}));
}

TEST(TubeElement, NormalFromTheFirstThreePointsOrTheSegmentDirection)
{
  // With two points the normal is X when |dy| is at least |dx| and greater than |dz|, and Y
  // otherwise. The four segments here cover both results and both ties, which fall on different
  // sides.
  EXPECT_EQ(Tube({V(0, 0, 0), V(0, 5, 1)}, 1, 0x212)->normal, (cVector3D{1, 0, 0})); // mostly vertical
  EXPECT_EQ(Tube({V(0, 0, 0), V(1, 1, 0)}, 1, 0x212)->normal, (cVector3D{1, 0, 0})); // |dy| = |dx|
  EXPECT_EQ(Tube({V(0, 0, 0), V(0, 1, 1)}, 1, 0x212)->normal, (cVector3D{0, 1, 0})); // |dy| = |dz|
  EXPECT_EQ(Tube({V(0, 0, 0), V(3, 1, 0)}, 1, 0x212)->normal, (cVector3D{0, 1, 0}));
  auto tube = Tube({V(0, 0, 0), V(1, 0, 0), V(1, 0, 1)}, 1, 0x212);
  // Only the axis is checked, because the sign of a normal taken from three points depends on the
  // order of the sides in the product.
  EXPECT_NEAR(std::fabs(tube->normal.y), 1, 1e-6);
  // Collinear first points keep the normal the tube had.
  tube->normal = {0, 0, 1};
  // The points are assigned directly, so the normal has to be updated by an explicit call. The
  // fourth point would define a plane, but only the first three are looked at.
  tube->points = {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(2, 5, 0)};
  tube->UpdateNormal();
  EXPECT_EQ(tube->normal, (cVector3D{0, 0, 1}));
  EXPECT_EQ(cAtomTube3D().radius, 0.0f);
}

// ---- closed forms -------------------------------------------------------------------------------

TEST(TubeElement, VolumeIsSectionAreaTimesCentrelineForAngleJoinsAndClosedRings)
{
  // The zigzag is 4 + sqrt(10) + 5 + 6, about 18.16 long. An angle join cuts both segments at the
  // mitre plane, so what the inner side of a corner loses the outer side gains, and the volume is
  // the section area times this length.
  const std::vector<cVertex3D> zigzag{V(0, 0, 0), V(4, 0, 0), V(4, 3, 1), V(7, 3, 5), V(7, 9, 5)};
  const std::vector<cVertex3D> ring{V(0, 0, 0), V(6, 0, 0), V(6, 0, 4), V(3, 2, 7), V(0, 0, 4)};
  struct Case {
    const char *what;
    // The two-point row binds this reference to a temporary, which the brace initialisation of the
    // aggregate keeps alive as long as the array.
    const std::vector<cVertex3D> &points;
    float radius;
    int32_t flags;
    // The square section reaches the radius to each side of the centre, so its side is 2 r and its
    // area 4 r squared: 0.25 at radius 0.25, which makes the first row's volume about 4.54.
    double sectionArea;
    bool closed;
  } cases[] = {
      {"square, angle joins, caps", zigzag, 0.25f, 0x11212, 4 * 0.25 * 0.25, false},
      {"round, angle joins, caps", zigzag, 0.25f, 0x212, kRound16Area * 0.25 * 0.25, false},
      {"square closed ring", ring, 0.5f, 0x111212, 4 * 0.5 * 0.5, true},
      {"round closed ring", ring, 0.5f, 0x100212, kRound16Area * 0.5 * 0.5, true},
      {"2 points, raw and round", {V(1, 2, 3), V(4, 6, 3)}, 1.0f, 0x10213, kRound16Area, false},
  };
  for (const Case &c : cases) {
    // A new recording for each row, made before the drawing so that it receives the calls and
    // starts with its counters at zero.
    Recording r;
    auto tube = Tube(c.points, c.radius, c.flags);
    tube->Draw(0);
    const std::vector<Triangle> triangles = r.trap.Triangles();
    const double expected = c.sectionArea * PathLength(c.points, c.closed);
    // The sign is dropped: this test is about size and closure. The signed volume is compared in
    // the round join test at the end.
    EXPECT_NEAR(std::fabs(Volume(triangles)), expected, 1e-4 * expected) << c.what;
    EXPECT_EQ(OpenEdges(triangles), 0) << c.what << ": a closed mesh";
    // Two-sided drawing has to be switched on and off exactly once, so that the setting does not
    // leak into whatever is drawn next.
    EXPECT_EQ(r.trap.twoSidedOn, 1) << c.what;
    EXPECT_EQ(r.trap.twoSidedOff, 1) << c.what;
  }
}

TEST(TubeElement, TextureCoordinatesOnlyForATexturedMaterialInTheShadedModes)
{
  for (int32_t mode : {0, 7}) {
    for (int32_t texture : {0, 3}) {
      Recording r(mode);
      auto tube = Tube({V(0, 0, 0), V(4, 0, 0), V(4, 3, 0)}, 0.5f, 0x212);
      tube->material.SetTextureId(texture);
      tube->Draw(0);
      // Four combinations, and only mode 7 with a texture may send coordinates; a texture in mode
      // 0 and an untextured tube in mode 7 must not.
      EXPECT_EQ(r.trap.texCoords > 0, mode == 7 && texture != 0) << "mode " << mode << ", texture " << texture;
    }
  }
  // The texture mode is static state that outlives the tube, so it is put back for the tests that
  // follow.
  cTubeContext::SetTextureMode(0);
}

// ---- drawings sent again ---------------------------------------------------------------------------

// Every call a drawing makes, with its arguments' bytes, in order (the element's own material and
// two-sided calls left out: they are not the generator's).
class CallLog : public cGlTrapCall {
public:
  std::string log;
  int texCoords = 0;
  bool BeginElement(cAtom *) override { return true; }
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  // Upper and lower case tell paired calls apart: P and p for push and pop, V and v for the two
  // vertex calls. Without the letter, two different calls with the same argument bytes would look
  // alike.
  void PushMatrix() override { Add('P', nullptr, 0); }
  void PopMatrix() override { Add('p', nullptr, 0); }
  void LoadIdentity() override { Add('I', nullptr, 0); }
  // The parameter is really a pointer, so the size is written out; sizeof m would give the size of
  // the pointer.
  void MultMatrix(const double m[16]) override { Add('M', m, 16 * sizeof(double)); }
  void BeginTriangleStrip() override { Add('S', nullptr, 0); }
  void BeginTriangles() override { Add('T', nullptr, 0); }
  void BeginTriangleFan() override { Add('F', nullptr, 0); }
  void BeginContour() override { Add('C', nullptr, 0); }
  void BeginPolygon() override { Add('G', nullptr, 0); }
  void End() override { Add('E', nullptr, 0); }
  void Normal(const float n[3]) override { Add('N', n, 3 * sizeof(float)); }
  void TexCoord(double s, double t) override
  {
    const double st[2] = {s, t};
    Add('X', st, sizeof st);
    ++texCoords;
  }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    // The contour mark is stored as a fourth double so that the logged block has no padding, whose
    // bytes could differ between equal calls.
    const double v[4] = {x, y, z, newContour ? 1.0 : 0.0};
    Add('V', v, sizeof v);
  }
  void Vertex3fv(const float p[3]) override { Add('v', p, 3 * sizeof(float)); }

private:
  void Add(char op, const void *data, size_t size)
  {
    // Arguments are logged as raw bytes, so equal logs mean bit-equal numbers. Even 0.0 and -0.0
    // differ here, although they compare equal as floats.
    log += op;
    log.append(static_cast<const char *>(data), size);
  }
};

// What the generator itself sends for the tube as it stands, drawn as Draw hands it over.
std::string GeneratedCalls(const cAtomTube3D &tube, bool textured)
{
  // The generator writes to whatever trap is current. It is exchanged for the log during the run
  // and restored at the end, so the function can be called between drawings without disturbing
  // them.
  CallLog trap;
  cGlTrapCall *previous = CurrentTrap;
  CurrentTrap = &trap;
  cTubeContext &context = cTubeContext::Create();
  cTubeContext::SetTextureMode(textured ? 0x10001 : 0);
  // Style and texture mode live in the shared context rather than in the arguments, so both have
  // to be set before the extrusion starts.
  context.style = tube.GeneratorStyle();
  const std::vector<double> path = tube.GeneratorPath();
  // The path already includes the added end points: three open points give five here, and a closed
  // triangle gives seven. An empty path gives zero, and the round branch then sends nothing.
  const int32_t m = int32_t(path.size() / 3);
  if (tube.SquareSection()) {
    // The corners of a square of half side 1 with one outward normal per edge. Multiplying by the
    // radius turns (-1, 1) into (-0.25, 0.25) for the radius of 0.25 used below; the normals keep
    // unit length.
    const double unit[8] = {-1, 1, -1, -1, 1, -1, 1, 1}, normals[8] = {-1, 0, 0, -1, 1, 0, 0, 1};
    double contour[8];
    for (int k = 0; k < 8; ++k)
      contour[k] = unit[k] * tube.radius;
    // The normal is stored in floats while the generator takes doubles, so the widening has to
    // happen here in the same way as in the drawing for the logs to match.
    const double up[3] = {tube.normal.x, tube.normal.y, tube.normal.z};
    ExtrudeContour(4, contour, normals, up, m, path.data());
  } else if (m > 0) {
    ExtrudeCylinder(m, path.data(), 0, tube.radius);
  }
  cTubeContext::SetTextureMode(0);
  CurrentTrap = previous;
  return trap.log;
}

std::string DrawnCalls(cAtomTube3D &tube, int *texCoords = nullptr)
{
  CallLog trap;
  cGlTrapCall *previous = CurrentTrap;
  CurrentTrap = &trap;
  tube.Draw(0);
  CurrentTrap = previous;
  // Drawing may leave the texture mode on. It is cleared so that the next run, drawn or generated,
  // starts from the same state.
  cTubeContext::SetTextureMode(0);
  if (texCoords)
    *texCoords = trap.texCoords;
  return trap.log;
}

// The logs' sizes and the first byte where they part, not the logs.
testing::AssertionResult SameCalls(const std::string &drawn, const std::string &generated)
{
  if (drawn == generated)
    return testing::AssertionSuccess();
  size_t i = 0;
  // If one log is the beginning of the other, the loop stops at the shorter length, and that is
  // the position reported.
  while (i < drawn.size() && i < generated.size() && drawn[i] == generated[i])
    ++i;
  return testing::AssertionFailure() << "drawn " << drawn.size() << " bytes, generated " << generated.size()
                                     << ", first difference at byte " << i;
}

// A tube drawn again sends, byte for byte, what the generator sends for it as it is now: at the
// first drawing, at the next, and after each change of what its triangles come from.
TEST(TubeElement, EveryDrawingSendsWhatTheGeneratorSendsForTheTubeAsItIs)
{
  std::vector<cVertex3D> wander;
  // X and Z repeat while Y climbs by 0.3 at each step, so no two points coincide and the corners
  // vary: i = 1 gives (0.7, 0.3, 1.8), and i = 2 gives (1.4, 0.6, 1.2).
  for (int i = 0; i < 24; ++i)
    wander.push_back(V(float(i % 5) * 0.7f, float(i) * 0.3f, float((i * 7) % 4) * 0.6f));
  const struct Case {
    const char *name;
    std::vector<cVertex3D> points;
    int32_t flags;
  } cases[] = {
      {"wandering, angle", wander, 0x212},
      {"wandering, cut, caps", wander, 0x213 | 0x10},
      {"wandering, round", wander, 0x214},
      {"wandering, raw, square", wander, 0xF0211},
      {"wandering, cut, square, edge normals", wander, 0xF0213},
      {"straight run, cut", {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)}, 0x213},
      {"turning back, round", {V(0, 0, 0), V(1, 0, 0), V(0, 0, 0), V(1, 0, 1)}, 0x214},
      {"repeated points, cut", {V(0, 0, 0), V(1, 0, 0), V(1, 0, 0), V(1, 1, 0), V(1, 1, 0), V(2, 1, 1)}, 0x213},
      {"closed ring, cut", {V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0)}, 0x213 | cAtomTube3D::kClosedPath},
      {"closed ring, round, square", {V(0, 0, 0), V(2, 0, 0), V(2, 2, 1), V(0, 2, 0)}, 0xF0214 | cAtomTube3D::kClosedPath},
      {"two points", {V(0, 0, 0), V(0, 3, 0)}, 0x213},
  };
  // The draw mode is a global that the loops below overwrite, so its value is kept and put back at
  // the end.
  const int32_t previousMode = CurrentDrawMode;
  for (const Case &c : cases) {
    for (int32_t mode : {0, 6}) {
      CurrentDrawMode = mode;
      auto tube = Tube(c.points, 0.25f, c.flags);
      EXPECT_TRUE(SameCalls(DrawnCalls(*tube), GeneratedCalls(*tube, false))) << c.name << ", first drawing, mode " << mode;
      // The second drawing of an unchanged tube must send the complete run again, whether it is
      // worked out anew or repeated from a stored one.
      EXPECT_TRUE(SameCalls(DrawnCalls(*tube), GeneratedCalls(*tube, false))) << c.name << ", drawn again, mode " << mode;
      // Most changes write the fields directly without telling the tube, so Draw itself has to
      // notice them. The join kind steps on through t.flags % 4 + 1, taking 2 to 3 and 4 back to
      // 1, so it differs each time. The sign change turns an x of 0 into -0.0, which compares
      // equal yet has other bits; a comparison by value would miss it. Two points suffice for the
      // indices used.
      const std::function<void(cAtomTube3D &)> changes[] = {
          [](cAtomTube3D &t) { t.points[1].x += 0.125f; },
          [](cAtomTube3D &t) { t.points.push_back(V(-1, 4, 2)); },
          [](cAtomTube3D &t) { t.radius *= 2; },
          [](cAtomTube3D &t) { t.flags = (t.flags & ~cAtomTube3D::kJoinMask) | (t.flags % 4 + 1); },
          [](cAtomTube3D &t) { t.flags ^= cAtomTube3D::kEndCaps; },
          [](cAtomTube3D &t) { t.normal = cVector3D{0.6f, 0, 0.8f}; },
          [](cAtomTube3D &t) { t.points[0].x = t.points[0].x == 0 ? -0.0f : -t.points[0].x; },
          [](cAtomTube3D &t) {
            cMatrix3D turn;
            Matrix3DTranslate(turn, 0.5, -2, 1);
            t.Transform3D(turn);
          },
      };
      int k = 0;
      for (const auto &change : changes) {
        // The changes add up on the same tube, so later ones also run on a path that has already
        // been moved, lengthened and thickened.
        change(*tube);
        EXPECT_TRUE(SameCalls(DrawnCalls(*tube), GeneratedCalls(*tube, false))) << c.name << ", change " << k << ", mode " << mode;
        EXPECT_TRUE(SameCalls(DrawnCalls(*tube), GeneratedCalls(*tube, false)))
            << c.name << ", change " << k << " drawn again, mode " << mode;
        ++k;
      }
    }
    // A textured tube in a shaded mode sends the texture coordinates of each drawing's own run.
    CurrentDrawMode = 7;
    // A new tube is used, as the one above has been through the changes and no longer has the
    // case's path.
    auto textured = Tube(c.points, 0.25f, c.flags);
    textured->material.SetTextureId(3);
    EXPECT_TRUE(SameCalls(DrawnCalls(*textured), GeneratedCalls(*textured, true))) << c.name << ", textured";
    EXPECT_TRUE(SameCalls(DrawnCalls(*textured), GeneratedCalls(*textured, true))) << c.name << ", textured again";
    int texCoords = 0;
    DrawnCalls(*textured, &texCoords);
    // Equal logs alone would not show that the drawn tube was textured, so some coordinates must
    // really have been sent.
    EXPECT_GT(texCoords, 0) << c.name;
  }
  CurrentDrawMode = previousMode;
}

// ---- self-intersection -----------------------------------------------------------------------------

// CGAL's verdict on the triangles ("yes", "no" or "invalid"), through the oracle program.
std::string SelfIntersects(const std::vector<Triangle> &triangles)
{
  // The process number keeps test processes running side by side from overwriting each other's
  // input.
  const std::filesystem::path input =
      std::filesystem::temp_directory_path() / ("tube-self-intersect-" + std::to_string(getpid()) + ".txt");
  {
    // The block closes the stream, so the file is completely written before the oracle program
    // opens it.
    std::ofstream out(input);
    // Seventeen significant digits bring a double back exactly, so the text adds no crossings
    // through rounding.
    out.precision(17);
    // Each segment places its join ring in its own frame: corners that agree within rounding are
    // made one, as a mesh would share them.
    std::vector<P3> welded;
    // Returns the first earlier point closer than 1e-9, or keeps the new one as a reference for
    // later corners. The search is linear in the points kept, which suits the short paths used
    // here.
    auto weld = [&welded](P3 p) {
      for (const P3 &q : welded)
        if (Len(Sub(p, q)) < 1e-9)
          return q;
      welded.push_back(p);
      return p;
    };
    std::vector<Triangle> kept;
    for (Triangle t : triangles) {
      for (P3 &p : t)
        p = weld(p);
      // Welding can collapse a thin triangle to a line or a point. The length of this product is
      // twice the area, so triangles without a real area are left out, and the count is written
      // only after that.
      if (Len(Cross(Sub(t[1], t[0]), Sub(t[2], t[0]))) > 1e-12)
        kept.push_back(t);
    }
    out << kept.size() << "\n";
    for (const Triangle &t : kept)
      for (const P3 &p : t)
        out << p[0] << " " << p[1] << " " << p[2] << "\n";
  }
  // The quotes keep a path with blanks in one piece when the shell splits the command.
  const std::string command = std::string("'") + MDLT_CGAL_SELF_INTERSECT + "' < '" + input.string() + "'";
  FILE *pipe = popen(command.c_str(), "r");
  std::string answer;
  // If the program cannot be started or prints nothing, the answer stays empty, which differs from
  // "no" and so fails the test instead of passing it.
  if (pipe) {
    char line[64] = {};
    if (fgets(line, sizeof line, pipe))
      answer = line;
    pclose(pipe);
  }
  // With this variable set, the triangles are copied to the path it names before the temporary
  // file is removed, so a failing shape can be looked at afterwards.
  if (const char *keep = std::getenv("KEEP_TUBE_SOUP"))
    std::filesystem::copy_file(input, keep, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(input);
  // The line read still carries its newline, which would spoil the comparison with "no".
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
    answer.pop_back();
  return answer;
}

// Corners from 10° to 170° between segments of 10, at a radius whose inner mitre (r / tan(θ/2),
// 11.4 r at 10°) stays within half of each segment: the capped tube never cuts itself, whether its
// joins are angle, cut or round, round or square.
TEST(TubeElement, CapturedTubesDoNotIntersectThemselvesAtAnyCorner)
{
  for (int32_t flags : {0x212, 0x11212, 0x213, 0x11213, 0x214, 0x11214}) {
    // Visits 10, 50, 90, 130 and 170 degrees. This is the angle between the two segments and not
    // the turn of the path, so 10 is the sharpest corner and 170 is nearly straight.
    for (int degrees = 10; degrees <= 170; degrees += 40) {
      const double theta = degrees * kPi / 180;
      const std::vector<cVertex3D> path{V(10, 0, 0), V(0, 0, 0),
                                        V(float(10 * std::cos(theta)), float(10 * std::sin(theta)), 0)};
      Recording r;
      // At 10 degrees the inner mitre reaches 0.4 / tan(5 degrees), about 4.6, along each segment,
      // just under half of its length of 10. A larger radius or shorter segments would break the
      // condition stated above.
      Tube(path, 0.4f, flags)->Draw(0);
      EXPECT_EQ(SelfIntersects(r.trap.Triangles()), "no") << degrees << "°, flags " << std::hex << flags;
    }
  }
}

// ---- fewer than two points, extent --------------------------------------------------------------

TEST(TubeElement, FewerThanTwoPointsDrawAndMeasureNothing)
{
  for (size_t n : {0u, 1u}) {
    cAtomTube3D tube;
    tube.radius = 1;
    // The points are filled in directly because the case needs a tube of zero or one point with an
    // otherwise usable radius.
    tube.points.assign(n, V(1, 2, 3));
    Recording r;
    tube.Draw(0);
    EXPECT_TRUE(r.trap.Vertices().empty()) << n;
    cBoundBox3D box;
    tube.ExtentPoints(nullptr, box);
    // The box must keep its empty mark; a box around the single point would give a size to an
    // element that draws nothing.
    EXPECT_TRUE(box.empty) << n;
    // The record reads back.
    auto again = Read(Saved(tube));
    ASSERT_NE(again, nullptr) << n;
    EXPECT_EQ(static_cast<cAtomTube3D &>(*again).points.size(), n);
  }
}

TEST(TubeElement, ExtentHoldsEveryDrawnVertexAndFollowsTheCallersMatrix)
{
  auto tube = Tube({V(0, 0, 0), V(4, 0, 0), V(4, 3, 2), V(-1, 3, 2)}, 0.5f, 0x212);
  cBoundBox3D box;
  tube->ExtentPoints(nullptr, box);
  // An empty box has no meaningful limits, so the comparisons below need this to hold first.
  ASSERT_FALSE(box.empty);
  Recording r;
  tube->Draw(0);
  // The box may be larger than the tube but not smaller. The margin of 1e-5 only covers float
  // rounding.
  for (const P3 &p : r.trap.Vertices()) {
    EXPECT_GE(p[0], box.minX - 1e-5);
    EXPECT_LE(p[0], box.maxX + 1e-5);
    EXPECT_GE(p[1], box.minY - 1e-5);
    EXPECT_LE(p[1], box.maxY + 1e-5);
    EXPECT_GE(p[2], box.minZ - 1e-5);
    EXPECT_LE(p[2], box.maxZ + 1e-5);
  }
  // A straight square hull: the box is the path's box grown by the radius across it.
  auto straight = Tube({V(0, 0, 0), V(10, 0, 0)}, 1, 0x212);
  cBoundBox3D line;
  straight->ExtentPoints(nullptr, line);
  // Along the path the box ends at the end points themselves, 0 and 10: the flat caps add nothing
  // there, and the radius counts only across the path.
  EXPECT_NEAR(line.minX, 0, 1e-5);
  EXPECT_NEAR(line.maxX, 10, 1e-5);
  EXPECT_NEAR(line.minY, -1, 1e-5);
  EXPECT_NEAR(line.maxZ, 1, 1e-5);
  cMatrix3D shift;
  Matrix3DTranslate(shift, 0, 100, 0);
  cBoundBox3D moved;
  // The matrix is applied to the measured points and leaves the tube alone: Y from -1 to 1 becomes
  // 99 to 101.
  straight->ExtentPoints(&shift, moved);
  EXPECT_NEAR(moved.minY, 99, 1e-4);
  EXPECT_NEAR(moved.maxY, 101, 1e-4);
}

// ---- transforms, moves, copies --------------------------------------------------------------------

TEST(TubeElement, TransformMovesThePathAndRecomputesTheNormal)
{
  auto tube = Tube({V(0, 0, 0), V(1, 0, 0), V(1, 0, 1)}, 1, 0x212);
  cMatrix3D turn;
  Matrix3DRotateX(turn, kPi / 2);
  Matrix3DTranslate(turn, 5, 0, 0);
  tube->Transform3D(turn);
  // The third point starts at (1, 0, 1). The quarter turn about X carries its Z into Y, and the
  // shift takes X from 1 to 6. The signs of Y and of the normal depend on the direction of the
  // turn, so only their sizes are checked.
  EXPECT_NEAR(tube->points[2].x, 6, 1e-6);
  EXPECT_NEAR(std::fabs(tube->points[2].y), 1, 1e-6);
  EXPECT_NEAR(std::fabs(tube->normal.z), 1, 1e-6);

  cConstruct3D at;
  // A few ten-thousandths off the stored point, so the match has to work within a tolerance rather
  // than by equality.
  cVector3D p{6.0002f, tube->points[2].y, 0.0003f};
  at.AddPoint(0, p, false, false);
  EXPECT_TRUE(tube->MovePoints(&at, cVector3D{0, 0, 2}));
  EXPECT_NEAR(tube->points[2].z, 2, 1e-6);
  cVector3D far{50, 50, 50};
  // The earlier pick is removed first, so that only the distant position is left and the result
  // must say that nothing was moved.
  at.Clear();
  at.AddPoint(0, far, false, false);
  EXPECT_FALSE(tube->MovePoints(&at, cVector3D{0, 0, 2}));
}

TEST(TubeElement, CloneAndRecordKeepPathRadiusFlagsAndNormal)
{
  auto tube = Tube({V(0, 0, 0), V(1, 0, 0), V(1, 2, 0), V(3, 2, 1)}, 0.75f, 0x110214);
  // Flags and id are set on an inner point to values other than zero, so that losing them in the
  // copy or the record would show.
  tube->points[1].flags = 7;
  tube->points[1].id = 9;
  tube->material.SetTextureId(4);
  std::unique_ptr<cAtom> copy(tube->Clone());
  auto &c = static_cast<cAtomTube3D &>(*copy);
  EXPECT_EQ(c.normal, tube->normal);
  const std::vector<uint8_t> bytes = Saved(*tube);
  // Comparing the saved bytes covers the fields that go into the record without naming each one.
  EXPECT_EQ(Saved(c), bytes);
  auto read = Read(bytes);
  ASSERT_NE(read, nullptr);
  auto &t = static_cast<cAtomTube3D &>(*read);
  // Saving has to mark the section as open, because a record of the current version without the
  // mark is read as closed.
  EXPECT_EQ(t.flags, 0x110214) << "an open section stays open through save and load";
  tube->flags |= cAtomTube3D::kClosedSection;
  auto closed = Read(Saved(*tube));
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(static_cast<cAtomTube3D &>(*closed).flags, 0x110214 | cAtomTube3D::kClosedSection);
  EXPECT_EQ(t.radius, 0.75f);
  ASSERT_EQ(t.points.size(), 4u);
  EXPECT_EQ(t.points[1].id, 9);
  EXPECT_EQ(t.normal, tube->normal);
  cVertex3D v;
  // The vertex's id is the return value and its position comes back through the pointer. Index 4
  // is one past the last of four points and gives 0 below.
  EXPECT_EQ(t.GetVertex(1, &v), 9);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(t.GetVertex(4, &v), 0);
  t.SetVertexId(3, 12);
  EXPECT_EQ(t.points[3].id, 12);
  EXPECT_EQ(t.VertexCount(), 4);
}

// ---- hostile and older records ------------------------------------------------------------------

TEST(TubeElement, DamagedRecordsAreRefusedAndOlderOnesConverted)
{
  auto tube = Tube({V(0, 0, 0), V(1, 0, 0), V(1, 2, 0)}, 0.5f, 0x212);
  const std::vector<uint8_t> good = Saved(*tube);
  // The offsets are counted back from the end, where the record holds version, count, three points
  // of 16 bytes, flags and radius: 4 + 4 + 48 + 4 + 4 = 64 bytes. A field added after the version,
  // or another number of points, shifts them.
  const size_t radiusAt = good.size() - 4, flagsAt = good.size() - 8, pointsAt = flagsAt - 3 * 16,
               countAt = pointsAt - 4, versionAt = countAt - 4;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *what;
    // The point rows address single coordinates: 16 + 4 is the Y of the second point, and 32 + 8
    // the Z of the third.
    size_t at;
    int32_t asInt;
    float asFloat;
    bool isFloat;
  } refused[] = {
      {"version 99", versionAt, 99, 0, false},
      {"version 102", versionAt, 102, 0, false},
      {"negative count", countAt, -1, 0, false},
      {"count beyond the record", countAt, 1 << 28, 0, false},
      {"count one too many", countAt, 4, 0, false},
      {"NaN radius", radiusAt, 0, nan, true},
      {"infinite radius", radiusAt, 0, inf, true},
      {"NaN point", pointsAt + 16 + 4, 0, nan, true},
      {"infinite point", pointsAt + 32 + 8, 0, -inf, true},
  };
  // A count of 4 asks for 64 bytes where only 56 are left, flags and radius included. The count 1
  // << 28 times 16 bytes is 2 to the 32nd, which wraps to zero in 32 bits, so a size check done in
  // that width would let it pass.
  for (const Case &c : refused) {
    // Each row damages a new copy, so a refusal can only come from that one field.
    std::vector<uint8_t> bytes = good;
    if (c.isFloat)
      Put(bytes, c.at, c.asFloat);
    else
      Put(bytes, c.at, c.asInt);
    EXPECT_EQ(Read(bytes), nullptr) << c.what;
  }
  // Thirteen cuts from the version on. Steps of 5 over fields of 4 bytes make the end fall inside
  // fields as well as between them.
  for (size_t cut = versionAt; cut < good.size(); cut += 5)
    EXPECT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + long(cut))), nullptr) << "cut at " << cut;

  struct Old {
    int32_t stored, loaded;
  } older[] = {{0x1212, 0x101212}, {0x212, 0x1212}, {0x11214, 0x111214}};
  // In version 100 bit 0x1000 stands for a closed path: 0x1212 loads with 0x100000 added. Without
  // that bit the path stays open and only 0x1000 is set, so 0x212 becomes 0x1212.
  for (const Old &o : older) {
    std::vector<uint8_t> bytes = good;
    Put(bytes, versionAt, int32_t(100));
    Put(bytes, flagsAt, o.stored);
    auto read = Read(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<cAtomTube3D &>(*read).flags, o.loaded) << std::hex << o.stored;
  }
  std::vector<uint8_t> current = good;
  // The same word that gained the closed path bit under version 100 must come through unchanged
  // under the current one.
  Put(current, flagsAt, int32_t(0x1212));
  auto read = Read(current);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(static_cast<cAtomTube3D &>(*read).flags, 0x1212) << "version 101 keeps its path open";
  // Records written before open sections were kept carry no mark: they read closed, as always.
  Put(current, flagsAt, int32_t(0x212));
  read = Read(current);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(static_cast<cAtomTube3D &>(*read).flags, 0x1212);
}

// ---- dump, edit, point comparison ---------------------------------------------------------------

TEST(TubeElement, DumpListsPointsCountRadiusFlagsAndNormal)
{
  auto tube = Tube({V(0, 0, 0), V(1.5f, 0, 0)}, 0.25f, 0x212);
  tube->points[1].flags = 3;
  tube->points[1].id = 4;
  // The capture has to exist before Dump runs, since the text is read from what it collected.
  mdlt::testing::cTraceCapture trace;
  tube->Dump();
  const std::string text = trace.Text();
  EXPECT_NE(text.find("Tube3D"), std::string::npos) << text;
  // Coordinates have two decimals and tabs between them, followed by the point's flags and id in
  // that order.
  EXPECT_NE(text.find("1.50\t0.00\t0.00 (3, 4)"), std::string::npos) << text;
  // The flags appear in hexadecimal without a prefix, so 0x212 is listed as 212.
  EXPECT_NE(text.find("points count = 2, radius = 0.25,  flags = 212"), std::string::npos) << text;
  EXPECT_NE(text.find("UP=0.00\t1.00\t0.00"), std::string::npos) << text;
}

TEST(TubeElement, EditShowsTheDiameterAndTakesTheDialogsValuesOnOk)
{
  auto tube = Tube({V(0, 0, 0), V(1, 0, 0), V(1, 1, 0)}, 0.5f, 0x212);
  EXPECT_EQ(tube->Edit(nullptr, nullptr), 0) << "no dialog installed";
  float shown = 0;
  // The dialog holds this variable by reference, so the same function first answers with cancel
  // and later with OK.
  bool ok = false;
  TubeDialogFn old = SetTubeDialog([&](void *, float &diameter, int32_t &flags) {
    // The dialog overwrites its arguments even when it is cancelled, so Edit must give it copies
    // and store them only on OK.
    shown = diameter;
    diameter = 3;
    flags = 0x10214;
    return ok;
  });
  EXPECT_EQ(tube->Edit(nullptr, nullptr), 0);
  // The dialog works with the diameter: radius 0.5 is shown as 1, and the 3 it returns is stored
  // as radius 1.5.
  EXPECT_EQ(shown, 1.0f);
  EXPECT_EQ(tube->radius, 0.5f);
  EXPECT_EQ(tube->flags, 0x212);
  ok = true;
  EXPECT_EQ(tube->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(tube->radius, 1.5f);
  EXPECT_EQ(tube->flags, 0x10214);
  // The installed function refers to local variables of this test, so the former one must be back
  // before they go out of scope.
  SetTubeDialog(std::move(old));
}

TEST(TubeElement, SamePointWithinTwoToTheMinus23OnEveryAxis)
{
  const double ref[3] = {1, -2, 3};
  const double step = std::ldexp(1.0, -23);
  // A difference of exactly one step still counts as the same point, so the limit is inclusive;
  // two steps on a single axis do not. These values are exact in double, so rounding does not blur
  // the limit. NaN has to fail, which a test written as "not farther than" gets wrong.
  const double same[3] = {1 + step, -2 - step, 3}, off[3] = {1, -2, 3 + 2 * step}, nan[3] = {std::nan(""), -2, 3};
  EXPECT_TRUE(SamePoint3d(ref, ref));
  EXPECT_TRUE(SamePoint3d(same, ref));
  EXPECT_FALSE(SamePoint3d(off, ref));
  EXPECT_FALSE(SamePoint3d(nan, ref));
}

} // namespace

// Round joins: at a corner turning by phi the outer half of the section stops square to each
// segment (against a mitre it loses M tan(phi / 2), M the outer half-section's first moment about
// the centre line), and five turns of phi / 10 about the axis through the corner square to the
// turn's plane carry it on to the mitre from each side. A turn by a of a plane region about an axis
// in its plane, its points joined to their turned copies by straight lines, sweeps M sin a (the
// map (p, t) -> (1 - t) p + t R p has the Jacobian r sin a). The inner halves meet at the mitre, as
// in an angle join (section area x centre line). Paths in and across the horizontal plane, round
// (16 sides, a corner on the turn's plane) and square sections.
TEST(TubeElement, RoundJoinedTubesAreClosedTwoManifoldAndSweepTheirHandVolume)
{
  const double r = 0.5, s8 = std::sin(kPi / 8);
  // The first moment of half the 16-gon about the diameter through two of its corners, about 0.641
  // r cubed, a little under the half disc's 2/3 r cubed.
  const double roundMoment = r * r * r * s8 * (1 + 2 * std::cos(kPi / 8) + 2 * std::cos(kPi / 4) + 2 * std::cos(3 * kPi / 8)) / 3;
  const float c60 = float(4 * std::cos(kPi / 3)), s60 = float(4 * std::sin(kPi / 3));
  const double right = kPi / 2, third = kPi / 3;
  const struct {
    const char *what;
    std::vector<cVertex3D> points;
    bool closed;
    // The angle by which the path changes direction at each corner, not the angle between the
    // segments. Flat closed rings must add up to a full turn: four right angles, or three times
    // 120 degrees. Open paths list only their inner corners.
    std::vector<double> turns;
  } paths[] = {
      {"square ring", {V(0, 0, 0), V(4, 0, 0), V(4, 4, 0), V(0, 4, 0)}, true, {right, right, right, right}},
      {"upright square ring", {V(0, 0, 0), V(0, 0, 4), V(4, 0, 4), V(4, 0, 0)}, true, {right, right, right, right}},
      {"triangle ring", {V(0, 0, 0), V(4, 0, 0), V(c60, s60, 0)}, true, {2 * third, 2 * third, 2 * third}},
      {"right angle, caps", {V(0, 0, 0), V(4, 0, 0), V(4, 4, 0)}, false, {right}},
      {"upward right angle, caps", {V(0, 0, 0), V(4, 0, 0), V(4, 0, 4)}, false, {right}},
      {"60 degree turn, caps", {V(0, 0, 0), V(4, 0, 0), V(4 + c60, s60, 0)}, false, {third}},
      {"120 degree turn, caps", {V(0, 0, 0), V(4, 0, 0), V(4 - c60, s60, 0)}, false, {2 * third}},
  };
  for (const auto &path : paths)
    for (const bool square : {false, true}) {
      // The outer half of the square section is 2 r wide and r deep with its centroid at r / 2,
      // hence the moment 2 r x r x r / 2 = r cubed, or 0.125 at this radius.
      const double area = square ? 4 * r * r : kRound16Area * r * r, moment = square ? r * r * r : roundMoment;
      double expected = area * PathLength(path.points, path.closed);
      for (double phi : path.turns)
        expected += moment * (10 * std::sin(phi / 10) - 2 * std::tan(phi / 2));
      Recording recording;
      // A closed ring has no ends, so it gets the closed path bit where an open one gets caps;
      // either way the surface can be closed.
      const int32_t flags = 0x200 | cTubeContext::kJoinRound | (path.closed ? cAtomTube3D::kClosedPath : cAtomTube3D::kEndCaps) |
                            (square ? cAtomTube3D::kSquareSection | cAtomTube3D::kClosedSection : 0);
      Tube(path.points, float(r), flags)->Draw(0);
      const std::vector<Triangle> triangles = recording.trap.Triangles();
      SCOPED_TRACE(std::string(path.what) + (square ? ", square section" : ", round section"));
      // Taken without fabs, so the triangles must face outward as well as enclose the right
      // amount.
      EXPECT_NEAR(Volume(triangles), expected, 1e-6 * expected);
      EXPECT_EQ(OpenEdges(triangles), 0);
      const cEdgeUse use = EdgeUse(triangles);
      // Checked in addition to closure, since edges that cancel in pairs do not alone show that
      // just two triangles meet at each.
      EXPECT_EQ(use.repeated, 0);
      EXPECT_EQ(use.slivers, 0);
    }
}

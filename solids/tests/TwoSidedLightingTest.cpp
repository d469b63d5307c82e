// Elements lit on both sides shade the same whatever front faces the element drawn before them
// left (the page begins its lit scene with clockwise ones, a box sets counter-clockwise ones), and
// under a light from the viewer their visible sides are lit, not left to the ambient light.
#include "DrawModes.h"
#include "LitPictureFixture.h"
#include "PrimitiveTestSupport.h"
#include "cAtomArc3D.h"
#include "cAtomCone3D.h"
#include "cAtomList.h"
#include "cAtomMesh3D.h"
#include "cAtomPolygBezier3D.h"
#include "cAtomPolyh3D.h"
#include "cAtomPrism3D.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomSurfSpline3D.h"
#include "cAtomTube3D.h"
#include "cConstruct.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint8_t kGrey = 200;
// Red value of a pixel no element reached. Even a side left to the ambient light stays apart from
// it, at about 40 of 255.
constexpr int kBackground = 0;

cVertex3D P(float x, float y, float z)
{
  cVertex3D v{};
  v.x = x, v.y = y, v.z = z;
  return v;
}

// Gives each drawing a known starting front face, the state under test, and reads the result back
// as plain numbers that can be compared pixel by pixel.
class TwoSidedLighting : public cLitPictureFixture {
protected:
  // A light from the viewer: every side seen faces it, so only a side lit with the wrong normal is
  // left to the ambient light.
  cScene Scene() const override { return {kWidth, kHeight, 4, 3, {0, 0, 1, 0}, 35, -30, {0, 0, 0}}; }
  void TearDown() override
  {
    // The front face is context state and outlives a drawing, so the OpenGL default goes back
    // before the base fixture tears down.
    glFrontFace(GL_CCW);
    cLitPictureFixture::TearDown();
  }
  // The element drawn lit after front faces were left `frontFace`; red channel per pixel.
  std::vector<int> Drawn(cAtom &element, GLenum frontFace)
  {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Set directly before the draw, so this is the state the element inherits.
    glFrontFace(frontFace);
    element.Draw(0);
    glFinish();
    Capture();
    std::vector<int> red;
    // Each pixel takes four bytes with red first. Red alone is enough because the elements are
    // grey, with three equal channels.
    for (size_t i = 0; i < pixels.size(); i += 4)
      red.push_back(pixels[i]);
    return red;
  }
};

template <class T> void Grey(T &element)
{
  cColor3D grey;
  grey.r = grey.g = grey.b = kGrey;
  element.SetColor(&grey, 0);
}

} // namespace

TEST_F(TwoSidedLighting, ElementsShadeAlikeAfterEitherFrontFaceAndLightTheirSeenSides)
{
  ASSERT_TRUE(SetDrawMode(kModeLit)) << "the lit drawing mode is not installed";
  // The factories run one at a time inside the loop, and the caller owns the element each returns.
  struct Case {
    const char *what;
    std::function<cAtom3D *()> make;
  };
  const Case cases[] = {
      {"prism",
       [] {
         // The first three points are the lower triangle, the last three the same triangle one
         // unit higher.
         const cVertex3D v[6] = {P(-1, 0, -1), P(1.5f, 0, -1), P(-1, 0, 1.5f),
                                 P(-1, 1, -1), P(1.5f, 1, -1), P(-1, 1, 1.5f)};
         return cAtomPrism3D::CreateFromPoints(6, v);
       }},
      {"polyhedron",
       [] {
         cConstruct3D face;
         for (const cVertex3D &v : {P(-2, 0, -2), P(-2, 0, 2), P(2, 0, 2), P(2, 0, -2)})
           face.points[face.count++] = v;
         return cAtomPolyh3D::CreateFromPoints(face);
       }},
      {"Bezier surface",
       [] {
         // Three rows of three points with x and z running over -2, 0, 2. Only the middle point is
         // raised, to y = 1, so the surface bulges and its normals vary.
         std::vector<cVertex3D> g;
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 3; ++c)
             g.push_back(P(2 * float(c) - 2, (r == 1 && c == 1) ? 1.0f : 0, 2 * float(r) - 2));
         // Points 3 and 6 begin the second and third rows; the first row needs no mark here.
         g[3].flags = kVertexContourStart;
         g[6].flags = kVertexContourStart;
         return cAtomSurfBezier3D::CreateFromRows(int32_t(g.size()), g.data());
       }},
      {"spline surface",
       [] {
         cAtomList lines;
         for (int i = 0; i < 3; ++i) {
           const std::vector<cVertex3D> points = {P(-1.5f, 0, float(i) - 1), P(-0.5f, 0.3f, float(i) - 1),
                                                  P(0.5f, 0.3f, float(i) - 1), P(1.5f, 0, float(i) - 1)};
           cAtomSplineLine3D *line = cAtomSplineLine3D::Create(false, 4, 4, points.data());
           line->selectionNumber = i + 1;
           lines.Append(line);
         }
         return cAtomSurfSpline3D::CreateFromSelection(lines);
       }},
      {"arc sector",
       [] {
         auto *arc = new cAtomArc3D;
         arc->m_matrix = primtest::MakeMatrix({1.5, 0, 0, 0, 0, -1.5, 0, 1.5, 0}); // in the xz plane
         arc->m_u1 = 4.0f;
         arc->m_flags = cAtomArc3D::kFlagSector;
         return arc;
       }},
      {"cone",
       [] {
         auto *cone = new cAtomCone3D;
         cone->m_matrix = primtest::MakeMatrix({1.2, 0, 0, 0, 0, -1.2, 0, 1.5, 0}, 0, -0.5, 0);
         cone->m_kr2 = 0.4f;
         return cone;
       }},
      {"Bezier polygon",
       [] {
         // The last point repeats the first to close the outline.
         const cVertex3D v[4] = {P(-2.5f, 0, -2), P(3, 0, -2.5f), P(1, 0, 3), P(-2.5f, 0, -2)};
         return cAtomPolygBezier3D::Create(4, v);
       }},
      {"closed spline line",
       [] {
         const cVertex3D v[5] = {P(-1.5f, 0, -1), P(1.5f, 0, -1.5f), P(1.5f, 0, 1), P(-1, 0, 1.5f), P(-1.5f, 0, -1)};
         cAtomSplineLine3D *line = cAtomSplineLine3D::Create(false, 4, 5, v);
         line->flags = cAtomSplineLine3D::kModeClosed;
         return line;
       }},
      {"tube",
       [] {
         const cVertex3D v[3] = {P(-2, 0, 0), P(0, 0, 0.5f), P(2, 0, 0)};
         return cAtomTube3D::Create(3, v, 0.6f, 0x212);
       }},
      {"free mesh",
       []() -> cAtom3D * {
         // A closed tetrahedron whose four faces are all wound with their right-hand normals
         // pointing inward. Face 0 2 1, the bottom, gives +y, towards vertex 3. The outer sides
         // seen are thus the clockwise ones.
         auto *mesh = new cAtomMesh3D;
         const bool read = mesh->ReadPly(
             "ply\nformat ascii 1.0\nelement vertex 4\nproperty double x\nproperty double y\n"
             "property double z\nelement face 4\nproperty list uchar uint vertex_indices\nend_header\n"
             "-2 -1 -2\n2 -1 -2\n-2 -1 2\n-1 2 -1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
         // ASSERT_TRUE would not compile here, since it returns without a value and this lambda
         // returns a pointer.
         EXPECT_TRUE(read);
         return mesh;
       }},
  };
  for (const Case &c : cases) {
    std::unique_ptr<cAtom3D> element(c.make());
    ASSERT_TRUE(element) << c.what;
    Grey(*element);
    // The same element is drawn twice with only the inherited front face changed, so a difference
    // in shade comes from that state.
    const std::vector<int> afterClockwise = Drawn(*element, GL_CW);
    const std::vector<int> afterCounterClockwise = Drawn(*element, GL_CCW);
    int covered = 0, differing = 0, lit = 0;
    for (size_t i = 0; i < afterClockwise.size(); ++i) {
      // A pixel is skipped only when both pictures leave it empty. One drawn in a single picture
      // still counts as covered, and normally as differing.
      if (afterClockwise[i] == kBackground && afterCounterClockwise[i] == kBackground)
        continue;
      ++covered;
      differing += std::abs(afterClockwise[i] - afterCounterClockwise[i]) > 8;
      // The ambient light alone gives 0.2 of the grey; a seen side lit from the viewer well more.
      lit += afterClockwise[i] > int(0.35 * kGrey);
    }
    // At least 961 of the 19200 pixels must be covered. Without this an element that drew nothing
    // would pass, as both checks below hold at zero.
    EXPECT_GT(covered, kWidth * kHeight / 20) << c.what;
    // Two percent may differ: with 5000 pixels covered, up to 100.
    EXPECT_LE(differing, covered / 50) << c.what << ": shades with what was drawn before";
    EXPECT_GE(lit, covered * 9 / 10) << c.what << ": sides lit as if turned away";
  }
}

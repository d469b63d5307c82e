// Every 3D element kind's geometry as the OBJ export writes it (drawing mode 16, the capture the
// exporters share), read back by a checker of our own: each face wound counter-clockwise seen
// from the side its normals point to; a kind that encloses a volume closed 2-manifold with the
// volume of its closed form; open kinds wound alike, with boundary edges only at their border.
#include "MeshCheck.h"

#include "../../shell/tests/ArithmeticEvaluator.h"

#include "DrawModes.h"
#include "ProgramFolder.h"
#include "ScriptTestSupport.h"
#include "ScriptedElements.h"
#include "cAtomLuaObj3D.h"
#include "cAtomArc3D.h"
#include "cAtomBool3D.h"
#include "cAtomBox.h"
#include "cAtomCone3D.h"
#include "cAtomCorpus3D.h"
#include "cAtomCsg3D.h"
#include "cAtomFun3D.h"
#include "cAtomGrid3D.h"
#include "cAtomIndex3D.h"
#include "cAtomLua3D.h"
#include "cAtomMesh3D.h"
#include "cAtomPolyg3D.h"
#include "cAtomPoster3D.h"
#include "cAtomPrism3D.h"
#include "cAtomRota3D1.h"
#include "cAtomSphere.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomText3D.h"
#include "cAtomTorus3D.h"
#include "cAtomTube3D.h"
#include "cAtomWalls3D.h"
#include "KitchenTools.h"
#include "CapturedTriangle.h"
#include "cGlFunc.h"
#include "cGlTrapOBJ.h"
#include "cGlTrapTriangle.h"
#include "TestEnvironment.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

cVertex3D Pt(float x, float y, float z, uint16_t flags = 0)
{
  cVertex3D v{};
  v.x = x, v.y = y, v.z = z, v.flags = flags;
  return v;
}

// The element's faces as the OBJ export writes them.
std::string ExportedObj(cAtom &element)
{
  RegisterOglDrawModes();
  cMemArc obj, mtl;
  cObjOutputs outputs{&obj, &mtl};
  EXPECT_TRUE(SetDrawMode(16, 0, &outputs));
  element.Draw(0);
  SetDrawMode(16);
  return std::string(reinterpret_cast<const char *>(obj.Data()), obj.Size());
}

// The triangles of the triangle capture (drawing mode 11), which the tracers and the tracer scene
// file receive, each with its three normals.
meshcheck::cObjMesh CapturedTriangleMesh(cAtom &element)
{
  RegisterOglDrawModes();
  meshcheck::cObjMesh mesh;
  const cDrawModeState saved = SaveDrawModeState();
  EXPECT_TRUE(SetDrawMode(11));
  element.Draw(0);
  auto component = [](uint32_t packed, int shift) {
    int32_t f = int32_t((packed >> shift) & 0x3FF);
    return double(f & 0x200 ? f - 0x400 : f) / 510;
  };
  for (const CapturedTriangle *t = TriangleTrap().TakeTriangles(); t; t = t->next) {
    meshcheck::cObjMesh::Face face;
    for (int i = 0; i < 3; ++i) {
      face.v.push_back(int(mesh.v.size()));
      face.vn.push_back(int(mesh.vn.size()));
      mesh.v.push_back({t->p[i][0], t->p[i][1], t->p[i][2]});
      mesh.vn.push_back({component(t->normals[i], 0), component(t->normals[i], 10), component(t->normals[i], 20)});
    }
    mesh.faces.push_back(face);
  }
  RestoreDrawModeState(saved);
  return mesh;
}

// The triangles of the function mode's deliveries (drawing mode 17) as the photon renderer's link
// and the lit render make them: each filled primitive a fan from its first vertex.
meshcheck::cObjMesh *solidDeliveredMesh = nullptr;
void CollectSolidDelivery(GlFuncAccess *access)
{
  const int32_t n = GlFuncVertexCount(access);
  if (access->func->Kind() < 4 || !solidDeliveredMesh)
    return;
  meshcheck::cObjMesh &mesh = *solidDeliveredMesh;
  for (int32_t i = 2; i < n; ++i) {
    meshcheck::cObjMesh::Face face;
    for (int32_t k : {0, i - 1, i}) {
      const TrapVertex &v = GlFuncVertex(access, k);
      face.v.push_back(int(mesh.v.size()));
      face.vn.push_back(int(mesh.vn.size()));
      mesh.v.push_back({v.x, v.y, v.z});
      mesh.vn.push_back({v.nx, v.ny, v.nz});
    }
    mesh.faces.push_back(face);
  }
}
meshcheck::cObjMesh DeliveredTriangleMesh(cAtom &element)
{
  RegisterOglDrawModes();
  meshcheck::cObjMesh mesh;
  solidDeliveredMesh = &mesh;
  const cDrawModeState saved = SaveDrawModeState();
  EXPECT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&CollectSolidDelivery)));
  element.Draw(0);
  RestoreDrawModeState(saved);
  solidDeliveredMesh = nullptr;
  return mesh;
}

// The faces of the DXF export (drawing mode 15): 3DFACE entities and the closed 3D POLYLINE faces
// (whose vertices carry no flags, unlike a wire's), without normals.
meshcheck::cObjMesh DxfFaceMesh(cAtom &element)
{
  RegisterOglDrawModes();
  cMemArc arc;
  const cDrawModeState saved = SaveDrawModeState();
  EXPECT_TRUE(SetDrawMode(15, 0, &arc));
  element.Draw(0);
  RestoreDrawModeState(saved);
  std::istringstream in(std::string(reinterpret_cast<const char *>(arc.Data()), arc.Size()));
  std::vector<std::pair<int, std::string>> groups;
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r')
      value.pop_back();
    groups.push_back({std::stoi(code), value});
  }
  meshcheck::cObjMesh mesh;
  auto point = [&](size_t from, int base) {
    meshcheck::P3 p{0, 0, 0};
    for (size_t g = from + 1; g < groups.size() && groups[g].first != 0; ++g)
      for (int a = 0; a < 3; ++a)
        if (groups[g].first == base + 10 * a)
          p[size_t(a)] = std::stod(groups[g].second);
    return p;
  };
  auto has = [&](size_t from, int wanted) {
    for (size_t g = from + 1; g < groups.size() && groups[g].first != 0; ++g)
      if (groups[g].first == wanted)
        return true;
    return false;
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].first != 0)
      continue;
    meshcheck::cObjMesh::Face face;
    auto add = [&](const meshcheck::P3 &p) {
      if (!face.v.empty() && mesh.v.back() == p)
        return;
      face.v.push_back(int(mesh.v.size()));
      face.vn.push_back(-1);
      mesh.v.push_back(p);
    };
    if (groups[g].second == "3DFACE") {
      for (int c = 0; c < 4; ++c)
        add(point(g, 10 + c));
    } else if (groups[g].second == "POLYLINE") {
      size_t k = g + 1;
      for (; k < groups.size() && !(groups[k].first == 0 && groups[k].second == "SEQEND"); ++k)
        if (groups[k].first == 0 && groups[k].second == "VERTEX") {
          if (has(k, 70))
            break; // a wire
          add(point(k, 10));
        }
      if (k < groups.size() && groups[k].second != "SEQEND")
        continue;
    } else {
      continue;
    }
    if (face.v.size() >= 3)
      mesh.faces.push_back(face);
  }
  return mesh;
}

// How many faces of `faces` are wound against the face of `reference` on the same corners (three
// or four of them, positions rounded to 0.01), and how many found one.
struct cWindingAgreement {
  size_t matched = 0, reversed = 0;
};
cWindingAgreement AgreementWith(const meshcheck::cObjMesh &reference, const meshcheck::cObjMesh &faces)
{
  using Key = std::array<long long, 3>;
  auto key = [](const meshcheck::P3 &p) {
    return Key{std::llround(p[0] * 100), std::llround(p[1] * 100), std::llround(p[2] * 100)};
  };
  auto corners = [&](const meshcheck::cObjMesh &m, const meshcheck::cObjMesh::Face &f) {
    std::vector<Key> loop;
    for (int i : f.v)
      if (loop.empty() || loop.back() != key(m.v[size_t(i)]))
        loop.push_back(key(m.v[size_t(i)]));
    while (loop.size() > 1 && loop.front() == loop.back())
      loop.pop_back();
    return loop;
  };
  std::map<std::vector<Key>, std::vector<Key>> known; // sorted corners -> the loop as wound
  for (const auto &f : reference.faces) {
    std::vector<Key> loop = corners(reference, f), sorted = loop;
    std::sort(sorted.begin(), sorted.end());
    if (loop.size() >= 3 && loop.size() <= 4)
      known[sorted] = loop;
  }
  cWindingAgreement a;
  for (const auto &f : faces.faces) {
    std::vector<Key> loop = corners(faces, f), sorted = loop;
    std::sort(sorted.begin(), sorted.end());
    const auto it = known.find(sorted);
    if (loop.size() < 3 || loop.size() > 4 || it == known.end())
      continue;
    ++a.matched;
    // The same cycle: the successor of the first corner is the same in both.
    const std::vector<Key> &r = it->second;
    const size_t at = size_t(std::find(r.begin(), r.end(), loop[0]) - r.begin());
    if (r[(at + 1) % r.size()] != loop[1])
      ++a.reversed;
  }
  return a;
}

// The sum of the faces' area vectors (Newell's normals as wound): the same for two tessellations of
// one surface wound alike, opposite when one is turned inside out.
meshcheck::P3 AreaVector(const meshcheck::cObjMesh &mesh)
{
  meshcheck::P3 sum{0, 0, 0};
  for (const auto &f : mesh.faces)
    for (size_t i = 0; i < f.v.size(); ++i) {
      const meshcheck::P3 &a = mesh.v[size_t(f.v[i])], &b = mesh.v[size_t(f.v[(i + 1) % f.v.size()])];
      sum[0] += (a[1] - b[1]) * (a[2] + b[2]) / 2;
      sum[1] += (a[2] - b[2]) * (a[0] + b[0]) / 2;
      sum[2] += (a[0] - b[0]) * (a[1] + b[1]) / 2;
    }
  return sum;
}

struct SolidCase {
  const char *name;
  std::function<cAtom *()> make;
  bool closed;
  double volume = kAny;   // closed form (relative tolerance `tolerance`), kAny: only positive
  double tolerance = 0.02;
  double boundary = kAny; // open kinds: the border's length, kAny: not checked
  // Touching parts of their own (the panels of a cabinet): only the faces' winding is checked.
  bool assembly = false;
  // Closed but for its floor (walls): the boundary lies at the lowest height only, and the volume
  // (the missing floor at height 0 adds nothing to it) is checked as for a closed kind.
  bool openFloor = false;
  // Open kinds with a side to show: every face turned towards it (zero: not checked).
  meshcheck::P3 facing{0, 0, 0};
};

template <class T> T *Placed(T *element, double sx, double sy, double sz)
{
  Matrix3DScale(element->m_matrix, sx, sy, sz);
  return element;
}

// The element turned over by a mirroring transform, as the mirror command applies it.
template <class T> T *Mirrored(T *element, double sx, double sy, double sz)
{
  cMatrix3D mirror;
  Matrix3DScale(mirror, sx, sy, sz);
  element->Transform3D(mirror);
  return element;
}

// A font of the table whose outlines are captured into a cache folder of the test's own.
cLogFont *Sans()
{
  static cLogFont *font = [] {
    SetFontCacheFolder(mdlt::testing::MakeTempDir("solids-fontcache"));
    auto *f = new cLogFont;
    std::strncpy(f->lfFaceName, "DejaVu Sans", 31);
    f->lfWeight = 400;
    cFontTable::Add(f);
    return f;
  }();
  return font;
}

std::vector<SolidCase> Cases()
{
  std::vector<SolidCase> c;
  c.push_back({"box", [] { return Placed(new cAtomBox, 2, 3, 4); }, true, 24, 1e-4});
  c.push_back({"sphere", [] { return Placed(new cAtomSphere, 2, 2, 2); }, true, 4.0 / 3 * kPi * 8, 0.03});
  c.push_back({"cylinder", [] { return Placed(new cAtomCylinder, 1, 1, 1); }, true, 2 * kPi, 0.03});
  c.push_back({"torus", [] {
                 auto *t = new cAtomTorus3D;
                 t->m_ringRadius = 2, t->m_tubeRadius = 0.5f;
                 return t;
               },
               true, 2 * kPi * kPi * 2 * 0.25, 0.05});
  c.push_back({"prism from outline", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(2, 0, 0), Pt(2, 2, 0), Pt(0, 2, 0), Pt(0, 2, 3)};
                 return cAtomPrism3D::CreateFromOutline(5, v);
               },
               true, 12, 1e-4});
  c.push_back({"prism concave", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(4, 0, 0), Pt(4, 4, 0), Pt(2, 1, 0), Pt(0, 4, 0), Pt(0, 4, 2)};
                 return cAtomPrism3D::CreateFromOutline(6, v);
               },
               true, 2 * (16 - 6), 1e-4});
  c.push_back({"prism clockwise outline", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(0, 2, 0), Pt(2, 2, 0), Pt(2, 0, 0), Pt(2, 0, 3)};
                 return cAtomPrism3D::CreateFromOutline(5, v);
               },
               true, 12, 1e-4});
  c.push_back({"disc", [] { return Placed(new cAtomArc3D, 1, 1, 1); }, false, kAny, 0, 2 * kPi});
  for (float ratio : {1.0f, 0.5f, 0.0f}) {
    c.push_back({ratio == 1 ? "cone cylinder" : ratio == 0 ? "cone pointed" : "cone frustum", [ratio] {
                   auto *cone = new cAtomCone3D;
                   cone->m_kr2 = ratio;
                   return cone;
                 },
                 true, kPi / 3 * (1 + ratio + ratio * ratio), 0.03});
  }
  c.push_back({"cone sector", [] {
                 auto *cone = new cAtomCone3D;
                 cone->m_u1 = float(kPi);
                 cone->m_flags = cAtomCone3D::kFlagConeSector;
                 return cone;
               },
               true, kPi / 2, 0.03});
  c.push_back({"revolution", [] {
                 // A cylinder of radius 1 and height 2 about the y axis: profile, then the axis.
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(1, 0, 0), Pt(1, 2, 0), Pt(0, 2, 0), Pt(0, 0, 0), Pt(0, 2, 0)};
                 return cAtomRota3D1::CreateFromProfile(6, v, 36, 2 * kPi);
               },
               true, 2 * kPi, 0.02});
  c.push_back({"revolution of a profile drawn clockwise", [] {
                 const cVertex3D v[] = {Pt(0, 2, 0), Pt(1, 2, 0), Pt(1, 0, 0), Pt(0, 0, 0), Pt(0, 0, 0), Pt(0, 2, 0)};
                 return cAtomRota3D1::CreateFromProfile(6, v, 36, 2 * kPi);
               },
               true, 2 * kPi, 0.02});
  // A partial turn is open at its two ends: the border is the profile at both ends.
  c.push_back({"revolution half turn", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(1, 0, 0), Pt(1, 2, 0), Pt(0, 2, 0), Pt(0, 0, 0), Pt(0, 2, 0)};
                 return cAtomRota3D1::CreateFromProfile(6, v, 36, kPi);
               },
               false, kAny, 0, 8});
  for (int32_t join : {1, 2, 4}) {
    c.push_back({join == 1 ? "tube raw joins" : join == 2 ? "tube angle joins" : join == 3 ? "tube cut joins" : "tube round joins",
                 [join] {
                   const cVertex3D v[] = {Pt(0, 0, 0), Pt(4, 0, 0), Pt(4, 4, 0)};
                   return cAtomTube3D::Create(3, v, 0.5f, 0x200 | cAtomTube3D::kEndCaps | join);
                 },
                 join != 1, kAny});
    c.push_back({join == 1 ? "closed tube raw joins" : join == 2 ? "closed tube angle joins" : join == 3 ? "closed tube cut joins" : "closed tube round joins",
                 [join] {
                   const cVertex3D v[] = {Pt(0, 0, 0), Pt(4, 0, 0), Pt(4, 4, 0), Pt(0, 4, 0)};
                   return cAtomTube3D::Create(4, v, 0.5f, 0x200 | cAtomTube3D::kClosedPath | join);
                 },
                 join != 1, kAny});
  }
  c.push_back({"polygon", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(3, 0, 0), Pt(3, 2, 0), Pt(0, 2, 0)};
                 return cAtomPolyg3D::Create(4, v);
               },
               false, kAny, 0, 10});
  c.push_back({"grid", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(1, 0, 0), Pt(2, 0, 0), Pt(0, 1, 0, 0x4000), Pt(1, 1, 0.5f), Pt(2, 1, 0),
                                        Pt(0, 2, 0, 0x4000), Pt(1, 2, 0), Pt(2, 2, 0)};
                 return cAtomGrid3D::CreateFromRows(9, v);
               },
               false, kAny, 0, kAny});
  c.push_back({"bezier surface", [] {
                 std::vector<cVertex3D> v;
                 for (int r = 0; r < 4; ++r)
                   for (int k = 0; k < 4; ++k)
                     v.push_back(Pt(float(k), float(r), (k == 1 || k == 2) && (r == 1 || r == 2) ? 1.0f : 0.0f,
                                    k == 0 && r > 0 ? 0x4000 : 0));
                 return cAtomSurfBezier3D::CreateFromRows(int32_t(v.size()), v.data());
               },
               false, kAny, 0, kAny});
  // A profiled slab on a square: by default an open border along the open path (no caps), its
  // border the path and the ring at the top; closed and capped, a solid.
  for (int32_t flags : {int32_t(cAtomFun3D::kNoTop | cAtomFun3D::kNoBottom | cAtomFun3D::kOpen), 0}) {
    c.push_back({flags ? "profiled border" : "profiled slab", [flags] {
                   const cVertex3D v[] = {Pt(0, 0, 0), Pt(100, 0, 0), Pt(100, 100, 0), Pt(0, 100, 0)};
                   cAtomFun3D *slab = cAtomFun3D::CreateFromPoints(4, v);
                   slab->text = "5,5|0,10";
                   slab->flags = flags;
                   return slab;
                 },
                 flags == 0, kAny});
  }
  // Two walls 250 high, 25 thick, on the left of their line: the footprint is 400 x 25 + 25 x 300
  // + the 25 x 25 corner.
  c.push_back({"walls", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(400, 0, 0), Pt(400, 0, 300)};
                 return cAtomWalls3D::CreateFromPoints(3, v);
               },
               false, 250.0 * 18125, 1e-3, 1500, false, true});
  // A closed room 400 x 300 (outside) with a door through to the floor and a window.
  c.push_back({"room with a door and a window", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(400, 0, 0), Pt(400, 0, 300), Pt(0, 0, 300)};
                 cAtomWalls3D *walls = cAtomWalls3D::CreateFromPoints(4, v);
                 walls->flags |= cAtomWalls3D::kClosed;
                 auto opening = [](int32_t segment, float position, float sill, float width, float height) {
                   WallOpening o;
                   o.segment = segment, o.position = position, o.sill = sill, o.width = width, o.height = height;
                   return o;
                 };
                 walls->openings.push_back(opening(0, 50, 0, 90, 210));
                 walls->openings.push_back(opening(1, 50, 90, 100, 120));
                 return walls;
               },
               false, kAny, 0, kAny, false, true});
  c.push_back({"cabinet body", [] { return cAtomCorpus3D::Create("1 2", 60, 72, 56); }, false, kAny, 0, kAny, true});
  c.push_back({"prism mesh", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(2, 0, 0), Pt(2, 2, 0), Pt(0, 2, 0), Pt(0, 2, 3)};
                 return cAtomMesh3D::CreatePrismMesh(5, v);
               },
               true, 12, 1e-3});
  c.push_back({"pyramid mesh", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(2, 0, 0), Pt(2, 2, 0), Pt(0, 2, 0), Pt(1, 1, 3)};
                 return cAtomMesh3D::CreatePyramidMesh(5, v);
               },
               true, 4, 1e-3});
  c.push_back({"boolean box", [] { return cAtomBool3D::CreatePrimitive(1, 0); }, true, 1, 1e-4});
  c.push_back({"boolean cylinder", [] { return cAtomBool3D::CreatePrimitive(2, 0); }, true, kPi, 0.03});
  c.push_back({"boolean cone", [] { return cAtomBool3D::CreatePrimitive(3, 0); }, true, kAny});
  c.push_back({"boolean sphere", [] { return cAtomBool3D::CreateSphere(12, 16, 1); }, true, 4.0 / 3 * kPi, 0.06});
  c.push_back({"boolean torus", [] { return cAtomBool3D::CreateTorus(12, 16, 2, 0.5f); }, true, 2 * kPi * kPi * 0.5, 0.1});
  c.push_back({"indexed extrusion", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(2, 0, 0), Pt(2, 2, 0), Pt(0, 2, 0), Pt(0, 2, 3)};
                 return cAtomIndex3D::CreateExtrusion(5, v);
               },
               true, 12, 1e-4});
  c.push_back({"indexed extrusion, outline drawn clockwise", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(0, 2, 0), Pt(2, 2, 0), Pt(2, 0, 0), Pt(2, 0, 3)};
                 return cAtomIndex3D::CreateExtrusion(5, v);
               },
               true, 12, 1e-4});
  // The poster stands upright facing the eye: its border is the picture's frame, 170 high.
  c.push_back({"poster", [] { return new cAtomPoster3D(Pt(0, 0, 0), 170); }, false, kAny, 0, kAny});
  // A closed square profile 1 x 1 swept 5 along z, with the faces on both ends: a closed box; the
  // same profile drawn the other way round.
  for (bool reversed : {false, true}) {
    c.push_back({reversed ? "swept grid with end faces, profile reversed" : "swept grid with end faces", [reversed] {
                   std::vector<cVertex3D> v = {Pt(0, 0, 0), Pt(1, 0, 0), Pt(1, 1, 0), Pt(0, 1, 0), Pt(0, 0, 0)};
                   if (reversed)
                     std::reverse(v.begin(), v.end());
                   v.push_back(Pt(0, 0, 0, 0x4000));
                   v.push_back(Pt(0, 0, 2.5f)); // a straight path: the columns' faces have no area
                   v.push_back(Pt(0, 0, 5));
                   return cAtomGrid3D::CreateSweep(int32_t(v.size()), v.data(),
                                                   cAtomGrid3D::kFirstColumnFace | cAtomGrid3D::kLastColumnFace);
                 },
                 true, 5, 1e-4});
  }
  // Solid letters, each a closed solid with its holes: the inner edges of the stems, cut by the
  // bars, join the caps without a crack.
  c.push_back({"solid text", [] {
                 auto *t = new cAtomText3D;
                 t->text = "HEob8";
                 t->font = Sans();
                 t->flags = cAtomText3D::kFlagSolid;
                 return t;
               },
               true, kAny});
  // Mirrored placements (a negative scale): the solids stay wound outward.
  c.push_back({"box mirrored", [] {
                 auto *box = Placed(new cAtomBox, 2, 3, 4);
                 cMatrix3D mirror;
                 Matrix3DScale(mirror, -1, 1, 1);
                 box->Transform3D(mirror); // the box keeps its own mirrored flag
                 return box;
               },
               true, 24, 1e-4});
  c.push_back({"sphere mirrored", [] { return Placed(new cAtomSphere, -2, 2, 2); }, true, 4.0 / 3 * kPi * 8, 0.03});
  c.push_back({"cylinder mirrored", [] { return Placed(new cAtomCylinder, 1, -1, 1); }, true, 2 * kPi, 0.03});
  c.push_back({"torus mirrored", [] {
                 auto *t = Placed(new cAtomTorus3D, 1, 1, -1);
                 t->m_ringRadius = 2, t->m_tubeRadius = 0.5f;
                 return t;
               },
               true, 2 * kPi * kPi * 2 * 0.25, 0.05});
  c.push_back({"indexed extrusion mirrored", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(2, 0, 0), Pt(2, 2, 0), Pt(0, 2, 0), Pt(0, 2, 3)};
                 cAtomIndex3D *mesh = cAtomIndex3D::CreateExtrusion(5, v);
                 cMatrix3D mirror;
                 Matrix3DScale(mirror, 1, -1, 1);
                 mesh->Transform3D(mirror);
                 return mesh;
               },
               true, 12, 1e-4});
  // A disc and cones mirrored by the mirror command (which keeps their own mirrored flag).
  c.push_back({"disc mirrored", [] { return Mirrored(new cAtomArc3D, 1, 1, -1); }, false, kAny, 0, 2 * kPi});
  // A mirroring matrix set as it is (as a script's matrix setter does), no flag of its own kept.
  c.push_back({"disc given a mirroring matrix", [] { return Placed(new cAtomArc3D, -1, 1, 1); }, false, kAny, 0, 2 * kPi});
  c.push_back({"cone frustum mirrored", [] {
                 auto *cone = new cAtomCone3D;
                 cone->m_kr2 = 0.5f;
                 return Mirrored(cone, -1, 1, 1);
               },
               true, kPi / 3 * 1.75, 0.03});
  c.push_back({"cone pointed mirrored", [] {
                 auto *cone = new cAtomCone3D;
                 cone->m_kr2 = 0;
                 return Mirrored(cone, 1, 1, -1);
               },
               true, kPi / 3, 0.03});
  c.push_back({"cone sector mirrored", [] {
                 auto *cone = new cAtomCone3D;
                 cone->m_u1 = float(kPi);
                 cone->m_flags = cAtomCone3D::kFlagConeSector;
                 return Mirrored(cone, 1, -1, 1);
               },
               true, kPi / 2, 0.03});
  c.push_back({"revolution mirrored", [] {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(1, 0, 0), Pt(1, 2, 0), Pt(0, 2, 0), Pt(0, 0, 0), Pt(0, 2, 0)};
                 cAtomRota3D1 *r = cAtomRota3D1::CreateFromProfile(6, v, 36, 2 * kPi);
                 Matrix3DScale(r->m_matrix, -1, 1, 1);
                 return r;
               },
               true, 2 * kPi, 0.02});
  // Kitchen linear pieces along a run from (0, 0) to (200, 0) with the room on its left (+z), as the
  // tool turns every run: the plinth (set 5 back, a foot 2.5 deep, up to 10), the pelmet (2.5 back,
  // 5 high, a lip 2.5 deep) and the cornice (4 high) show the room their front and the floor their
  // underside.
  struct Linear {
    const char *name;
    int code;
    float altitude;
    double boundary;
  };
  for (const Linear &l : {Linear{"kitchen plinth", 1, 10, 400 + 2 * 12.5},
                          Linear{"kitchen pelmet", 5, 200, 400 + 2 * 7.5},
                          Linear{"kitchen cornice", 6, 200, 400 + 2 * (1.9 + std::sqrt(0.02) + 3.9)}}) {
    SolidCase k{l.name, [l]() -> cAtom * {
                  const std::vector<OutlineVertex> run = {{0, 0, 0, 0}, {200, 0, 0, 0}};
                  return BuildLinearFromOutline(l.code, run, l.altitude, 4, 2.5f, 0.5f, 1, "");
                },
                false, kAny, 0, l.boundary};
    k.facing = {0, -1, 1};
    c.push_back(k);
  }
  // A script element without its script draws its extent box.
  c.push_back({"script element's extent box", [] {
                 auto *e = new cAtomLua3D;
                 Matrix3DScale(e->m_matrix, 2, 3, 1);
                 e->extent[2] = 4;
                 return e;
               },
               true, 24, 1e-4});
  return c;
}

TEST(SolidGeometry, EveryKindIsWoundWithItsNormalsAndClosedWhereItEnclosesAVolume)
{
  cArithmeticEvaluator evaluator; // the profiled slab's profile numbers
  SetExpressionEvaluator(&evaluator);
  for (const SolidCase &k : Cases()) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<cAtom> element(k.make());
    if (!element) {
      ADD_FAILURE() << k.name << " was not made";
      continue;
    }
    const meshcheck::cMeshReport r = meshcheck::CheckMesh(meshcheck::ReadObj(ExportedObj(*element)), 1e-3, k.facing);
    EXPECT_GT(r.faces, 0u) << k.name;
    EXPECT_EQ(r.facingAway, 0u) << k.name << ": " << r.Text();
    EXPECT_EQ(r.againstNormal, 0u) << k.name << ": " << r.Text();
    EXPECT_EQ(r.zeroArea, 0u) << k.name << ": " << r.Text();
    if (k.assembly)
      continue;
    EXPECT_EQ(r.sameWayEdges, 0u) << k.name << ": " << r.Text();
    EXPECT_EQ(r.tJunctions, 0u) << k.name << ": " << r.Text();
    if (k.openFloor) {
      EXPECT_EQ(r.nonManifoldEdges, 0u) << k.name << ": " << r.Text();
      EXPECT_NEAR(r.boundaryHighest, r.lowest, 1e-3) << k.name << ": " << r.Text();
      EXPECT_GT(r.volume, 0) << k.name << ": " << r.Text();
      if (!std::isnan(k.volume)) {
        EXPECT_NEAR(r.volume, k.volume, k.tolerance * k.volume) << k.name << ": " << r.Text();
      }
      if (!std::isnan(k.boundary)) {
        EXPECT_NEAR(r.boundaryLength, k.boundary, 0.02 * k.boundary) << k.name << ": " << r.Text();
      }
    } else if (k.closed) {
      EXPECT_TRUE(r.Closed()) << k.name << ": " << r.Text();
      EXPECT_GT(r.volume, 0) << k.name << ": " << r.Text();
      if (!std::isnan(k.volume)) {
        EXPECT_NEAR(r.volume, k.volume, k.tolerance * k.volume) << k.name << ": " << r.Text();
      }
    } else {
      EXPECT_EQ(r.nonManifoldEdges, 0u) << k.name << ": " << r.Text();
      if (!std::isnan(k.boundary)) {
        EXPECT_NEAR(r.boundaryLength, k.boundary, 0.02 * k.boundary) << k.name << ": " << r.Text();
      }
    }
  }
  SetExpressionEvaluator(nullptr);
}

// What the renderers receive (the triangle capture of the tracers and the tracer scene file, the
// function mode's deliveries of the photon link and the lit render) and the DXF export's faces,
// for every kind: each triangle wound with its normals and the closed kinds' volumes positive;
// the DXF faces, which carry no normal, wound as the OBJ export winds them.
TEST(SolidGeometry, EveryRendererAndTheDxfExportReceiveEachKindWoundWithItsNormals)
{
  cArithmeticEvaluator evaluator;
  SetExpressionEvaluator(&evaluator);
  for (const SolidCase &k : Cases()) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<cAtom> element(k.make());
    if (!element) {
      ADD_FAILURE() << k.name << " was not made";
      continue;
    }
    const bool solid = k.closed && !k.assembly;
    for (const bool delivered : {false, true}) {
      const meshcheck::cMeshReport r = meshcheck::CheckMesh(delivered ? DeliveredTriangleMesh(*element) : CapturedTriangleMesh(*element));
      const char *mode = delivered ? "function mode" : "triangle capture";
      EXPECT_GT(r.faces, 0u) << mode;
      EXPECT_EQ(r.againstNormal, 0u) << mode << ": " << r.Text();
      if (solid && !std::isnan(k.volume)) {
        EXPECT_NEAR(r.volume, k.volume, k.tolerance * k.volume) << mode << ": " << r.Text();
      } else if (solid) {
        EXPECT_GT(r.volume, 0) << mode << ": " << r.Text();
      }
    }
    const meshcheck::cObjMesh dxf = DxfFaceMesh(*element);
    const meshcheck::cMeshReport d = meshcheck::CheckMesh(dxf);
    EXPECT_GT(d.faces, 0u) << "DXF";
    if (solid && !std::isnan(k.volume)) {
      EXPECT_NEAR(d.volume, k.volume, k.tolerance * k.volume) << "DXF: " << d.Text();
    } else if (solid) {
      EXPECT_GT(d.volume, 0) << "DXF: " << d.Text();
    }
    // Faces on the same corners wound alike, and the whole turned the same way (for a surface
    // drawn as one polygon, which the OBJ export tessellates, the only faces to compare).
    const meshcheck::cObjMesh obj = meshcheck::ReadObj(ExportedObj(*element));
    // No OBJ face names a vertex twice (a reader splitting it into triangles would make one of no
    // area).
    size_t repeated = 0;
    for (const auto &f : obj.faces) {
      std::vector<int> corners = f.v;
      std::sort(corners.begin(), corners.end());
      repeated += std::adjacent_find(corners.begin(), corners.end()) != corners.end() ? 1 : 0;
    }
    EXPECT_EQ(repeated, 0u) << "OBJ faces naming a vertex twice";
    const cWindingAgreement a = AgreementWith(obj, dxf);
    EXPECT_EQ(a.reversed, 0u) << "of " << a.matched << " DXF faces found among the OBJ's";
    const meshcheck::P3 dxfArea = AreaVector(dxf), objArea = AreaVector(obj);
    const meshcheck::P3 difference = meshcheck::Sub(dxfArea, objArea);
    EXPECT_LE(std::sqrt(meshcheck::Dot(difference, difference)), 1e-3 * std::max(1.0, d.area))
        << "DXF area vector " << dxfArea[0] << ", " << dxfArea[1] << ", " << dxfArea[2] << ", the OBJ's " << objArea[0]
        << ", " << objArea[1] << ", " << objArea[2];
    EXPECT_TRUE(a.matched > 0 || meshcheck::Dot(objArea, objArea) > 0) << "no DXF face to compare with the OBJ's";
  }
  SetExpressionEvaluator(nullptr);
}

// The shapes scripted mesh elements build (the module's commands), each a closed solid wound
// outward: a box and a capped cylinder.
class ScriptedSolids : public ScriptFixture {
protected:
  void SetUp() override
  {
    InstallScriptedElements();
    ScriptFixture::SetUp();
    previousFolder = ProgramFolder();
    folder = std::filesystem::path(MDLT_TEST_BINARY_DIR) / "solid-shapes";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "fabric");
    std::ofstream(folder / "fabric" / "formes.LUA") << R"(
local function type(build) return {OnTransfo = function(e) e:clear() build(e) end} end
return {
  boite = type(function(e) e:call("box") end),
  cylindre = type(function(e) e:call("cylinder", {0, 0, 0}, {0, 2, 0}, 0.5, "tb", 24) end),
}
)";
    SetProgramFolder(folder.string());
    ClearModuleCache();
  }
  void TearDown() override
  {
    SetProgramFolder(previousFolder);
    ScriptFixture::TearDown();
  }
  std::string previousFolder;
  std::filesystem::path folder;
};

TEST_F(ScriptedSolids, ShapeCommandsBuildClosedSolidsWoundOutward)
{
  struct Case {
    const char *type;
    double volume;
  } cases[] = {{"boite", 1}, {"cylindre", kPi * 0.25 * 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    lua_State *L = lua.State();
    const std::string chunk = std::string("local e = Atom('LOBJ3D', 'fabric/formes', '") + c.type + "') e:refresh() return e";
    ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
    auto *e = dynamic_cast<cAtomLuaObj3D *>(LuaToAtom(L, -1));
    lua_settop(L, 0);
    ASSERT_TRUE(e);
    const meshcheck::cMeshReport r = meshcheck::CheckMesh(meshcheck::ReadObj(ExportedObj(*e)));
    EXPECT_GT(r.faces, 0u);
    EXPECT_EQ(r.againstNormal, 0u) << r.Text();
    EXPECT_EQ(r.zeroArea, 0u) << r.Text();
    EXPECT_TRUE(r.Closed()) << r.Text();
    EXPECT_NEAR(r.volume, c.volume, 0.03 * c.volume) << r.Text();
  }
}

} // namespace

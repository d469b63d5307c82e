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
#include "BooleanTool.h"
#include "SolidsServices.h"
#include "ObjImport.h"
#include "cAtomList.h"
#include "cAtomRepeat3D.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfSpline3D.h"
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
#include "CaptureHooks.h"
#include "MeshOfSelection.h"
#include "View3DShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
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
  // Corners closer than 0.01, which a conversion into one mesh element shares (small letters).
  bool finerThanAMesh = false;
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
  {
    SolidCase text{"solid text", [] {
                     auto *t = new cAtomText3D;
                     t->text = "HEob8";
                     t->font = Sans();
                     t->flags = cAtomText3D::kFlagSolid;
                     return t;
                   },
                   true, kAny};
    text.finerThanAMesh = true;
    c.push_back(text);
  }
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
  // ---- cut joins and cut solids ----
  // Tubes with cut joins: at each corner the inner half of the section stops at the mitre plane
  // and the outer half at the plane through the corner square to the mitre, so each corner loses
  // twice the wedge between the two planes: 4 x (the outer half-section's first moment about the
  // centre line). For the 16-sided section of radius r (a corner on the turn's plane) that moment
  // is r^3 sin(pi/8) (1 + 2 cos(pi/8) + 2 cos(pi/4) + 2 cos(3 pi/8)) / 3, the area 8 r^2 sin(pi/8);
  // for the square section of half-side r, r^3 and 4 r^2. The volume is the area times the centre
  // line's length less the corners.
  {
    const double r = 0.5, s8 = std::sin(kPi / 8);
    const double roundArea = 8 * r * r * s8;
    const double roundMoment = r * r * r * s8 * (1 + 2 * std::cos(kPi / 8) + 2 * std::cos(kPi / 4) + 2 * std::cos(3 * kPi / 8)) / 3;
    const double squareArea = 4 * r * r, squareMoment = r * r * r;
    struct CutTube {
      const char *name;
      bool closedPath, square;
      double volume;
      int32_t normals = 0x200; // one normal per section point; 0x100 one per section edge
    };
    for (const CutTube &t : {CutTube{"tube cut joins", false, false, roundArea * 8 - 4 * roundMoment},
                             CutTube{"closed tube cut joins", true, false, roundArea * 16 - 16 * roundMoment},
                             CutTube{"closed tube cut joins, facet normals", true, false, roundArea * 16 - 16 * roundMoment, 0x100},
                             CutTube{"square tube cut joins", false, true, squareArea * 8 - 4 * squareMoment},
                             CutTube{"closed square tube cut joins", true, true, squareArea * 16 - 16 * squareMoment}}) {
      c.push_back({t.name, [t, r] {
                     const cVertex3D v[] = {Pt(0, 0, 0), Pt(4, 0, 0), Pt(4, 4, 0), Pt(0, 4, 0)};
                     const int32_t flags = t.normals | 3 | (t.closedPath ? cAtomTube3D::kClosedPath : cAtomTube3D::kEndCaps) |
                                           (t.square ? cAtomTube3D::kSquareSection | cAtomTube3D::kClosedSection : 0);
                     return cAtomTube3D::Create(t.closedPath ? 4 : 3, v, float(r), flags);
                   },
                   true, t.volume, 1e-3});
    }
  }
  // Cut elements: a base and the tools cut out of it, tools grown by 1.0001 about their centres.
  {
    const double g = 1.0001;
    struct Cut {
      const char *name;
      std::vector<cVertex3D> base;
      std::vector<std::vector<cVertex3D>> tools;
      double volume;
    };
    const double hole36 = 18 * std::sin(kPi / 18) * g * g; // the 36-sided section of radius 1
    const std::vector<cVertex3D> cube = {Pt(0, 0, 0), Pt(4, 4, 4)};
    // An L of two convex parts: [0, 4] x [0, 2] and [0, 2] x [0, 4], 3 high.
    const std::vector<cVertex3D> ell = {Pt(0, 0, 0), Pt(4, 0, 0), Pt(4, 2, 0), Pt(2, 2, 0), Pt(2, 4, 0), Pt(0, 4, 0), Pt(0, 0, 3)};
    for (const Cut &k : {Cut{"cut box with a square hole through it", cube, {{Pt(1, 1, -1), Pt(3, 3, 5)}}, 64 - 4 * g * g * 4},
                         Cut{"cut box notched along an edge", cube, {{Pt(3, 3, -1), Pt(5, 5, 5)}}, 64 - 4 * g * g},
                         Cut{"cut box with a round hole through it", cube, {{Pt(2, 2, -1), Pt(2, 2, 5), Pt(3, 2, 5)}}, 64 - 4 * hole36},
                         Cut{"cut box with a blind pocket and a crossing hole", cube,
                             {{Pt(1, 1, 2), Pt(3, 3, 5)}, {Pt(-1, 1.5f, 0.5f), Pt(5, 2.5f, 1.5f)}},
                             // the pocket 2 x 2 x 2 (from 2 to 4 within the box), the hole 4 x 1 x 1
                             64 - (2 * g) * (2 * g) * (4 - (3.5 - 1.5 * g)) - 4 * g * g},
                         Cut{"cut L-shaped solid with a pocket across its parts", ell, {{Pt(1, 1, 1), Pt(3, 3, 2)}},
                             36 - ((2 * g) * (2 * g) - (1 + 2 * (g - 1)) * (1 + 2 * (g - 1))) * g}}) {
      c.push_back({k.name, [k]() -> cAtom * {
                     InstallCsgKernel();
                     cAtomCsg3D *cut = cAtomCsg3D::Create(0, int32_t(k.base.size()), k.base.data(), nullptr);
                     for (const std::vector<cVertex3D> &tool : k.tools)
                       if (cut && !cut->AddShape(int32_t(tool.size()), tool.data(), true, nullptr))
                         ADD_FAILURE() << "a tool of " << k.name << " was not made";
                     if (cut)
                       cut->Rebuild();
                     return cut;
                   },
                   true, k.volume, 1e-4});
    }
  }
  // Boolean mesh elements made by the outside tool from the unit box and the same box moved by
  // half its side on every axis (they share a cube of 1/8). The two parts of the exclusive or meet
  // along the edges of that cube: only their winding is checked.
  for (const char op : {cAtomBool3D::kDifference, cAtomBool3D::kUnion, cAtomBool3D::kIntersection, cAtomBool3D::kExclusive}) {
    const double volume = op == '-' ? 0.875 : op == '+' ? 1.875 : op == '*' ? 0.125 : 1.75;
    SolidCase k{op == '-' ? "boolean difference" : op == '+' ? "boolean union" : op == '*' ? "boolean intersection" : "boolean exclusive or",
                [op]() -> cAtom * {
                  const cBooleanToolSettings previous = SetBooleanToolSettings(
                      {MDLT_CUT_PROGRAM, 10000, 500, mdlt::testing::MakeTempDir("solids-boolean")});
                  std::unique_ptr<cAtomBool3D> a(cAtomBool3D::CreatePrimitive(1, 0)), b(cAtomBool3D::CreatePrimitive(1, 0));
                  cMatrix3D half;
                  Matrix3DIdentity(half);
                  Matrix3DTranslate(half, 0.5, 0.5, 0.5);
                  b->Transform3D(half);
                  cAtomBool3D *result = cAtomBool3D::BooleanWith(*a, *b, op);
                  SetBooleanToolSettings(previous);
                  return result;
                },
                true, volume, 1e-6};
    k.assembly = op == '^';
    c.push_back(k);
  }
  // The other kitchen linear pieces along the same run: the round and the bevel mouldings, the
  // cornices of each profile and the wall strip; the worktops' edges (with their top) around a
  // worktop of 200 x 60.
  for (const int code : {2, 102, 202, 302, 3, 4, 106, 206, 306, 406, 11}) {
    SolidCase k{"", [code]() -> cAtom * {
                  std::vector<OutlineVertex> run = {{0, 0, 0, 0}, {200, 0, 0, 0}};
                  if (code % 100 == 2)
                    run = {{0, 0, 0, 0}, {200, 0, 0, 0}, {200, 60, 0, 0}, {0, 60, 0, 0}};
                  return BuildLinearFromOutline(code, run, 90, 4, 2.5f, 0.5f, 1, "");
                },
                false, kAny, 0, kAny};
    static std::deque<std::string> names;
    names.push_back("kitchen linear piece " + std::to_string(code));
    k.name = names.back().c_str();
    c.push_back(k);
  }
  // A repeat of a unit box, three copies two apart; a spline surface lofted across three spline
  // lines; a cube read from OBJ text (the imported mesh element).
  c.push_back({"repeat of a box", []() -> cAtom * {
                 const cVertex3D v[] = {Pt(0, 0, 0), Pt(2, 0, 0)};
                 return cAtomRepeat3D::Create(Placed(new cAtomBox, 1, 1, 1), 2, v, 3);
               },
               true, 3, 1e-4});
  c.push_back({"spline surface", []() -> cAtom * {
                 cAtomList rows;
                 for (int r = 0; r < 3; ++r) {
                   const cVertex3D v[] = {Pt(0, float(r), 0), Pt(1, float(r), r == 1 ? 0.5f : 0), Pt(2, float(r), 0), Pt(3, float(r), 0)};
                   cAtomSplineLine3D *line = cAtomSplineLine3D::Create(false, 4, 4, v);
                   line->selectionNumber = r + 1;
                   rows.Append(line);
                 }
                 return cAtomSurfSpline3D::CreateFromSelection(rows);
               },
               false, kAny, 0, kAny});
  c.push_back({"imported mesh", []() -> cAtom * {
                 std::istringstream cube("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                         "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n");
                 return ImportWavefrontObj(cube, {}, 0);
               },
               true, 1, 1e-4});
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

// The two conversions of a selection, each of the element alone: into one mesh element (its faces
// read from the mesh's own lists) and into polygon elements (their group exported). Every kind
// that encloses a volume, strips, fans and mirrored kinds among them, gives a closed mesh wound
// outward with the element's volume.
TEST(SolidGeometry, ASelectionConvertedIntoAMeshOrPolygonsStaysAClosedSolidWoundOutward)
{
  cArithmeticEvaluator evaluator;
  SetExpressionEvaluator(&evaluator);
  RegisterOglDrawModes();
  InstallCaptureHooks();
  for (const SolidCase &k : Cases()) {
    if (!k.closed || k.assembly || k.openFloor)
      continue;
    SCOPED_TRACE(k.name);
    cAtomList selection;
    cAtom *element = k.make();
    if (!element) {
      ADD_FAILURE() << k.name << " was not made";
      continue;
    }
    element->selectionNumber = 1;
    selection.Append(element);
    std::unique_ptr<cAtomMesh3D> converted(MeshOfSelection(selection));
    std::unique_ptr<cAtom> polygons(SelectionToPolygons(selection));
    if (!converted || !polygons) {
      ADD_FAILURE() << (converted ? "" : "no mesh ") << (polygons ? "" : "no polygons");
      continue;
    }
    meshcheck::cObjMesh faces;
    for (const cVector3D &p : converted->vertices)
      faces.v.push_back({p.x, p.y, p.z});
    for (const cMeshFace3D &f : converted->faces) {
      meshcheck::cObjMesh::Face face;
      for (const auto index : f.indices) {
        face.v.push_back(int(index));
        face.vn.push_back(-1);
      }
      faces.faces.push_back(face);
    }
    for (const bool mesh : {true, false}) {
      if (mesh && k.finerThanAMesh)
        continue;
      const meshcheck::cMeshReport r =
          meshcheck::CheckMesh(mesh ? faces : meshcheck::ReadObj(ExportedObj(*polygons)), 2e-3);
      const char *form = mesh ? "mesh" : "polygons";
      EXPECT_TRUE(r.Closed()) << form << ": " << r.Text();
      if (!std::isnan(k.volume)) {
        EXPECT_NEAR(r.volume, k.volume, k.tolerance * k.volume) << form << ": " << r.Text();
      } else {
        EXPECT_GT(r.volume, 0) << form << ": " << r.Text();
      }
    }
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
  -- a module group: two boxes side by side, a gap between them
  rangee = {OnTransfo = function(e)
    local list = e:getAtomList()
    if list:listHead() then return end
    list:listAddTail(Atom('BOX3D', {0, 0, 0}, {1, 1, 1}))
    list:listAddTail(Atom('BOX3D', {2, 0, 0}, {1, 2, 1}))
  end},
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

// Scripted elements judged as a whole, part by part (faces meeting at a vertex): each part that
// encloses a volume closed 2-manifold and wound outward, the open parts wound one way, no face
// turned to the back (-z), with no crack inside them. The test frame module (its moulding with
// panel and skirt, jambs, holed panel; the block, the rod and the cut closed), the shipped window
// module, which a legacy window element becomes when its document loads, and a module group of two
// boxes.
TEST_F(ScriptedSolids, ScriptedModulesAreClosedWhereTheyEncloseAVolumeAndFaceTheFront)
{
  const std::filesystem::path shipped = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR).parent_path() / "data_files" / "fabric";
  std::filesystem::copy_file(std::filesystem::path(MDLT_SCRIPTED_TESTDATA) / "fabric" / "cadre.LUA", folder / "fabric" / "cadre.LUA");
  std::filesystem::copy_file(shipped / "fenetre.lua", folder / "fabric" / "fenetre.lua");
  ClearModuleCache();
  struct Case {
    const char *chunk;
    size_t closedParts;
  } cases[] = {
      {"return Atom('LOBJ3D', 'fabric/cadre', 'cadre', Mat3():scale(1, 1.5, 0.1))", 3},
      {"return Atom('LOBJ3D', 'fabric/fenetre', 'fenetre', Mat3():scale(1.2, 1.5, 1))", 2}, // the frame and the pane
      {"return Atom('LGROUP3D', 'fabric/formes', 'rangee', Mat3():translate(0, 0, 5))", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chunk);
    lua_State *L = lua.State();
    ASSERT_EQ(luaL_dostring(L, (std::string("local e = (function() ") + c.chunk + " end)() e:refresh() return e").c_str()), LUA_OK)
        << lua_tostring(L, -1);
    cAtom *e = LuaToAtom(L, -1);
    lua_settop(L, 0);
    ASSERT_TRUE(e);
    const std::vector<meshcheck::cObjMesh> parts = meshcheck::SplitParts(meshcheck::ReadObj(ExportedObj(*e)));
    EXPECT_FALSE(parts.empty());
    size_t closed = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      SCOPED_TRACE("part " + std::to_string(i));
      const meshcheck::cMeshReport r = meshcheck::CheckMesh(parts[i]);
      EXPECT_GT(r.faces, 0u);
      EXPECT_EQ(r.againstNormal, 0u) << r.Text();
      EXPECT_EQ(r.zeroArea, 0u) << r.Text();
      EXPECT_EQ(r.sameWayEdges, 0u) << r.Text();
      EXPECT_EQ(r.nonManifoldEdges, 0u) << r.Text();
      EXPECT_EQ(r.tJunctions, 0u) << r.Text();
      if (r.boundaryEdges == 0) {
        ++closed;
        EXPECT_GT(r.volume, 0) << r.Text();
        continue;
      }
      // Upright faces (the skirt's walls) turn to neither side: only faces turned down count.
      size_t back = 0;
      for (const meshcheck::cObjMesh::Face &f : parts[i].faces) {
        meshcheck::P3 n{0, 0, 0}; // Newell's normal
        for (size_t k = 0; k < f.v.size(); ++k) {
          const meshcheck::P3 &a = parts[i].v[size_t(f.v[k])], &b = parts[i].v[size_t(f.v[(k + 1) % f.v.size()])];
          n = {n[0] + (a[1] - b[1]) * (a[2] + b[2]), n[1] + (a[2] - b[2]) * (a[0] + b[0]), n[2] + (a[0] - b[0]) * (a[1] + b[1])};
        }
        back += n[2] < -1e-6 * std::sqrt(meshcheck::Dot(n, n));
      }
      EXPECT_EQ(back, 0u) << r.Text();
    }
    EXPECT_EQ(closed, c.closedParts);
  }
}

} // namespace

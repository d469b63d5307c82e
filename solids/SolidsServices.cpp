// The services the solids folder installs into the folders below it.
#include "SolidsServices.h"

#include "AtomTypes.h"
#include "PointElementServices.h"
#include "SceneLighting.h"
#include "cAtomAnimator3D.h"
#include "cAtomBool3D.h"
#include "cAtomGround3D.h"
#include "cAtomPolyg3D.h"
#include "cAtomRepeat3D.h"
#include "cAtomMulti3D.h"
#include "cAtomSpot3D.h"
#include "cAtomText3D.h"
#include "cAtomRota3D1.h"
#include "cAtomCorpus3D.h"
#include "cAtomTube3D.h"
#include "cCutPolyg3D.h"

#include <map>
#include <vector>

namespace {

// Adapts the solids elements to the cutter and lighting interfaces, and registers factories that
// create elements by type id. The lighting methods take a plain cAtom, find the concrete class by
// dynamic_cast and answer false, or do nothing, when it does not match. One state outlives a call:
// the vertices taken from a polygon by HidePolygonVertices, which wait in a map until
// ShowPolygonVertices puts them back.
class cPlanarPolygonCutter final : public cPolygonCutter {
public:
  bool Cut(const cVertex3D *subject, int subjectCount, const cVertex3D *other, int otherCount, int op,
           std::vector<cVertex3D> &out) override
  {
    clipper::cCutPolyg3D cutter(subjectCount, subject);
    return cutter.Cut(otherCount, other, out, op);
  }
};

class cElementSceneLighting final : public cSceneLighting {
public:
  bool IsLight(const cAtom &element) const override { return element.TypeId() == ATOM_SPOT3D; }
  bool SetupLight(cAtom &element, int32_t n) override
  {
    // The class decides here, whereas IsLight goes by the type id alone.
    auto *light = dynamic_cast<cAtomSpot3D *>(&element);
    if (!light)
      return false;
    light->SetupGLLight(n);
    return true;
  }
  int32_t SetupDefaultLights(const cMatrix3D &view) override
  {
    // The :: is needed: without it the name finds this member, which would call itself without
    // end.
    const int32_t count = ::SetupDefaultLights(view);
    for (int32_t i = 0; i < count; ++i)
      StaticLight(i).SetupGLLight(i);
    return count;
  }
  bool DrawSky(cAtom &element, const cVIEW_PARAM3D &camera) override
  {
    auto *sky = dynamic_cast<cAtomSky3D *>(&element);
    if (!sky)
      return false;
    DrawSkyBackground(*sky, camera);
    return true;
  }
  bool PlaceScenery(cAtom &element, float halfSize, float centreX, float centreZ) override
  {
    auto *ground = dynamic_cast<cAtomGround3D *>(&element);
    if (!ground)
      return false;
    ground->halfSize = halfSize;
    ground->centreX = centreX;
    ground->centreZ = centreZ;
    return true;
  }
  std::vector<cAtom *> DefaultLightElements(const cMatrix3D &view) override
  {
    std::vector<cAtom *> lights;
    // Runs before the loop because its count bounds the StaticLight indices. The list points at
    // those lights themselves, so the caller must not delete them.
    const int32_t count = ::SetupDefaultLights(view);
    for (int32_t i = 0; i < count; ++i)
      lights.push_back(&StaticLight(i));
    return lights;
  }
  bool LightPosition(const cAtom &element, float out[3]) const override
  {
    const auto *light = dynamic_cast<const cAtomSpot3D *>(&element);
    if (!light)
      return false;
    const cVector3D c = light->Centroid();
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
    return true;
  }
  bool LightShadowSource(const cAtom &element, int32_t &flags, float &radius) const override
  {
    const auto *light = dynamic_cast<const cAtomSpot3D *>(&element);
    if (!light)
      return false;
    flags = light->flags;
    radius = light->radius;
    return true;
  }
  bool MirrorFace(const cAtom &element, int32_t &vertexCount, float normal[3], float first[3]) const override
  {
    const auto *polygon = dynamic_cast<const cAtomPolyg3D *>(&element);
    if (!polygon)
      return false;
    vertexCount = int32_t(polygon->vertices.size());
    normal[0] = polygon->normal.x;
    normal[1] = polygon->normal.y;
    normal[2] = polygon->normal.z;
    // A polygon without vertices still answers true with its normal, but leaves first unwritten,
    // so callers must check vertexCount before reading it. A polygon hidden by HidePolygonVertices
    // reports 0 here.
    if (vertexCount > 0) {
      first[0] = polygon->vertices[0].x;
      first[1] = polygon->vertices[0].y;
      first[2] = polygon->vertices[0].z;
    }
    return true;
  }
  bool HidePolygonVertices(cAtom &element) override
  {
    auto *polygon = dynamic_cast<cAtomPolyg3D *>(&element);
    // A second hide is refused, because swapping again would bring the stored vertices back into
    // the polygon. The false also tells the caller that this call hid nothing.
    if (!polygon || hidden.count(polygon))
      return false;
    // The new map entry starts empty, so the swap empties the polygon and stores its vertices
    // without copying them.
    hidden[polygon].swap(polygon->vertices);
    return true;
  }
  void ShowPolygonVertices(cAtom &element) override
  {
    auto *polygon = dynamic_cast<cAtomPolyg3D *>(&element);
    // A null polygon maps to end(), so a wrong element type and a polygon that was never hidden
    // leave by the same return.
    const auto it = polygon ? hidden.find(polygon) : hidden.end();
    if (it == hidden.end())
      return;
    // Swap before erase: the entry holds the only copy of the vertices. Whatever was put into the
    // polygon while it was hidden goes away with the entry.
    polygon->vertices.swap(it->second);
    hidden.erase(it);
  }

private:
  // Keyed by address, so a polygon must stay alive and in place between hide and show.
  std::map<cAtomPolyg3D *, std::vector<cVertex3D>> hidden; // vertices of the mirrors being drawn
};

} // namespace

void InstallPlanarCutter()
{
  // Static because only the address is handed over, so the object has to outlive this call.
  static cPlanarPolygonCutter cutter;
  SetPolygonCutter(&cutter);
}

void RegisterSolidsElements()
{
  // Each factory returns a fresh element from new, and the type id must match the class built, as
  // loaders of that id get this object.
  RegisterAtomClass(ATOM_GROUND3D, [] { return new cAtomGround3D; });
  RegisterAtomClass(ATOM_SKY3D, [] { return new cAtomSky3D; });
  RegisterAtomClass(ATOM_SPOT3D, [] { return new cAtomSpot3D; });
  RegisterAtomClass(ATOM_MULTI3D, [] { return new cAtomMulti3D; });
  RegisterAtomClass(ATOM_MESH3D, [] { return new cAtomMesh3D; });
  RegisterAtomClass(ATOM_BOOL3D, [] { return new cAtomBool3D; });
  RegisterAtomClass(ATOM_TEXT3D, [] { return new cAtomText3D; });
  RegisterAtomClass(ATOM_REPEAT, [] { return new cAtomRepeat3D; });
  RegisterAtomClass(ATOM_ANIM3D, [] { return new cAtomAnimator3D; });
  RegisterAtomClass(ATOM_TUBE3D, [] { return new cAtomTube3D; });
  RegisterAtomClass(ATOM_ROT3D, [] { return new cAtomRota3D1; });
  RegisterAtomClass(ATOM_CORPUS3D, [] { return new cAtomCorpus3D; });
}

void InstallSceneLighting()
{
  // Being static, it also keeps the hidden vertices from one call to the next.
  static cElementSceneLighting lighting;
  SetSceneLighting(&lighting);
}

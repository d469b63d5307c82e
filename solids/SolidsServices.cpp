// The services the solids folder installs into the folders below it.
#include "SolidsServices.h"

#include "AtomTypes.h"
#include "PointElementServices.h"
#include "SceneLighting.h"
#include "cAtomBool3D.h"
#include "cAtomGround3D.h"
#include "cAtomMulti3D.h"
#include "cAtomSpot3D.h"
#include "cCutPolyg3D.h"

namespace {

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
    auto *light = dynamic_cast<cAtomSpot3D *>(&element);
    if (!light)
      return false;
    light->SetupGLLight(n);
    return true;
  }
  int32_t SetupDefaultLights(const cMatrix3D &view) override
  {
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
};

} // namespace

void InstallPlanarCutter()
{
  static cPlanarPolygonCutter cutter;
  SetPolygonCutter(&cutter);
}

void RegisterSolidsElements()
{
  RegisterAtomClass(ATOM_GROUND3D, [] { return new cAtomGround3D; });
  RegisterAtomClass(ATOM_SKY3D, [] { return new cAtomSky3D; });
  RegisterAtomClass(ATOM_SPOT3D, [] { return new cAtomSpot3D; });
  RegisterAtomClass(ATOM_MULTI3D, [] { return new cAtomMulti3D; });
  RegisterAtomClass(ATOM_MESH3D, [] { return new cAtomMesh3D; });
  RegisterAtomClass(ATOM_BOOL3D, [] { return new cAtomBool3D; });
}

void InstallSceneLighting()
{
  static cElementSceneLighting lighting;
  SetSceneLighting(&lighting);
}

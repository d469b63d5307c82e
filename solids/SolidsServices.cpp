// The services the solids folder installs into the element folders below it.
#include "SolidsServices.h"

#include "PointElementServices.h"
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

} // namespace

void InstallPlanarCutter()
{
  static cPlanarPolygonCutter cutter;
  SetPolygonCutter(&cutter);
}

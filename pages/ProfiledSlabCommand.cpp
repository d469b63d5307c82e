// 40261: the checks on the construction points, then the maker of the dialog folder.
#include "ProfiledSlabCommand.h"

#include "MessageBoxes.h"
#include "Planes.h"
#include "TraceOutput.h"
#include "cView3D.h"

#include <cmath>
#include <utility>

namespace {
ProfiledSlabMaker installedMaker;
constexpr float kCoplanarTolerance = 0.01f;
} // namespace

ProfiledSlabMaker SetProfiledSlabMaker(ProfiledSlabMaker maker) { return std::exchange(installedMaker, std::move(maker)); }

void RunProfiledSlabCommand(cView3D &view)
{
  cConstruct3D &points = view.points;
  cPlane3D plane;
  // The count is tested first, so the plane is never sought without points.
  if (points.count < 1 || !PolygonPlane3D(plane, points.count, points.points))
    return;
  for (int32_t i = 0; i < points.count; ++i) {
    const cVertex3D &p = points.points[i];
    // With the plane z = 0, a point at z = 0.005 passes and one at z = 0.02 ends the command with
    // the message.
    if (std::fabs(plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d) > kCoplanarTolerance) {
      myErrorMsg("%s", "Les points ne sont pas tous coplanaires !"); // message 40083
      return;
    }
  }
  if (!points.CheckCoincident(false))
    return;
  // Tested before the call, because calling an empty std::function throws.
  if (!installedMaker) {
    TracePrintf("prism with a profiled border (40261): the dialog is not installed\n");
    return;
  }
  // A null element means the dialog was cancelled, and nothing is added to the view.
  if (cAtom *element = installedMaker(view.hWnd, points))
    view.AddAtom(element);
}

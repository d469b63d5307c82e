// The seams of the point elements and the 3D dimension defaults.
#include "PointElementServices.h"

#include "cRegistry.h"

#include <cmath>
#include <utility>

namespace {
// Keeps the installed cutter, dialogs and call runner as plain pointers, which start null and are
// not owned here, and the one set of dimension defaults. The setters hand back the previous
// pointer so that a caller can restore it later.
cPolygonCutter *g_cutter = nullptr;
cPointElementDialogs *g_dialogs = nullptr;
NamedCallRunner g_namedCallRunner = nullptr;
} // namespace

cPolygonCutter *SetPolygonCutter(cPolygonCutter *cutter)
{
  return std::exchange(g_cutter, cutter);
}
cPolygonCutter *PolygonCutter()
{
  return g_cutter;
}

cPointElementDialogs *SetPointElementDialogs(cPointElementDialogs *dialogs)
{
  return std::exchange(g_dialogs, dialogs);
}
cPointElementDialogs *PointElementDialogs()
{
  return g_dialogs;
}

NamedCallRunner SetNamedCallRunner(NamedCallRunner runner)
{
  return std::exchange(g_namedCallRunner, runner);
}
NamedCallRunner NamedCallRunnerHook()
{
  return g_namedCallRunner;
}

cDimensionDefaults &DimensionDefaults()
{
  static cDimensionDefaults defaults;
  return defaults;
}

void LoadDimensionDefaults()
{
  cDimensionDefaults &d = DimensionDefaults();
  int32_t flags = d.flags;
  // Bit 0 is masked off, so a stored 7 becomes 6.
  if (RegReadBinary("DIM3D_FLAGS", &flags, sizeof flags))
    d.flags = flags & ~1;
  double size = d.size;
  // Tested after narrowing, because a finite double such as 1e300 does not fit a float. Zero is
  // accepted.
  if (RegReadBinary("DIM3D_SIZE", &size, sizeof size) && std::isfinite(float(size)) && size >= 0)
    d.size = float(size); // a damaged value keeps the default
}

void SaveDimensionDefaults()
{
  const cDimensionDefaults &d = DimensionDefaults();
  const int32_t flags = d.flags;
  // Widened to double to match the eight bytes the loader reads.
  const double size = d.size;
  RegWriteBinary("DIM3D_FLAGS", &flags, sizeof flags);
  RegWriteBinary("DIM3D_SIZE", &size, sizeof size);
}

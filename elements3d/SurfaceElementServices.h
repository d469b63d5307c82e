// The dialogs of the grid and poster elements, installed by the dialog folder; without them their
// Edit changes nothing.
#pragma once

#include <cstdint>
#include <optional>

class cAtomGrid3D;

class cSurfaceDialogs {
public:
  virtual ~cSurfaceDialogs() = default;
  // "Maille" on the grid's face flags, isolating the shown faces when asked: 1 after OK, 0 after
  // Cancel.
  virtual int32_t EditGrid(cAtomGrid3D &grid, void *parentWindow) = 0;
  // "Imposter": the size as typed, nullopt on Cancel.
  virtual std::optional<double> PosterSize(float size, void *parentWindow) = 0;
};
// Installs the dialogs and answers the ones they replace.
cSurfaceDialogs *SetSurfaceDialogs(cSurfaceDialogs *dialogs);
cSurfaceDialogs *SurfaceDialogs();

// The installable commands' targets put aside for a scope and installed again after it: a test
// that looks at the main window without a target gets none, whatever another test of the same
// program installed before it (the studio's wiring installs them all for the process).
#pragma once

#include "MainCommands.h"

#include <utility>
#include <vector>

class cCommandTargetsAside {
public:
  cCommandTargetsAside()
  {
    for (int id : kInstallableCommands)
      kept.emplace_back(id, InstallMainCommandTarget(id, nullptr));
  }
  ~cCommandTargetsAside()
  {
    for (auto &[id, target] : kept)
      InstallMainCommandTarget(id, std::move(target));
  }
  cCommandTargetsAside(const cCommandTargetsAside &) = delete;
  cCommandTargetsAside &operator=(const cCommandTargetsAside &) = delete;

private:
  std::vector<std::pair<int, cMainCommandTarget>> kept;
};

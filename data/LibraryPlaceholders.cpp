// The stand-ins of library objects without graphic data.
#include "LibraryPlaceholders.h"

#include "LibraryStorage.h"
#include "cAtomBox.h"
#include "cMatrix3D.h"

#include <utility>

// Makes the element shown for an object without graphic data: a scaled box for 3D, or what the 2D
// maker returns. The installed lambda keeps its own `text2D`, which therefore outlives the
// installing call.
cAtom *MakeLibraryPlaceholder(bool is3D, const std::string &name, const cTextPlaceholderMaker &text2D)
{
  if (!is3D)
    return text2D ? text2D(name) : nullptr;
  auto *box = new cAtomBox;
  cMatrix3D scale;
  Matrix3DIdentity(scale);
  Matrix3DScale(scale, 10.0, 10.0, 10.0);
  box->Transform3D(scale);
  return box;
}

void InstallLibraryPlaceholders(cTextPlaceholderMaker text2D)
{
  SetLibraryPlaceholderMaker([text2D = std::move(text2D)](bool is3D, const std::string &name) {
    return MakeLibraryPlaceholder(is3D, name, text2D);
  });
}

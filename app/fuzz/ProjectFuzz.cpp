// Reads arbitrary bytes as a project file for its elements: the envelope (header, font records,
// page kinds and names) and page records holding element groups. Every input must end in a
// clean true or false without reading past the data, leaking or allocating without bound.
#include "AtomStream.h"
#include "FuzzSupport.h"
#include "UserMessages.h"
#include "MessageBox.h"
#include "ProjectFile.h"
#include "cAtomList.h"
#include "cMemArc.h"
#include "GroupPageDouble.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const bool installed = [] {
  mdlt::testing::SilenceDiagnostics();
  SetErrorBoxHandler([](std::string_view, std::string_view) {});
  mdlt::SetMessageBoxPresenter([](const mdlt::cMessageBoxRequest &request) { return mdlt::MessageBoxDefaultAnswer(request.style); });
  for (int kind : {2, 3, 4})
    InstallPageFactory(kind, [kind] { return std::make_unique<cGroupPageDouble>(kind); });
  return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16384)
    return 0;
  (void)installed;
  cMemArc arc(data, static_cast<uint32_t>(size));
  cAtomList group;
  ReadDocumentElements(arc, group, false);
  // Every group made is a 2D or 3D page's, named, at the head in reverse page order.
  for (cAtom *a = group.First(); a; a = a->next)
    if (a->TypeId() != ATOM_GROUP || (a->classWord != 2 && a->classWord != 3))
      std::abort();
  return 0;
}

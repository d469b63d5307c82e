// libFuzzer entry over project files read as the studio reads them, through the studio's own
// wiring: the real 2D and 3D page readers, the font block and the texture block (see
// ProjectReadCheck.h). Its corpus is replayed by app_tests (ProjectReadReplay).
#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "MessageBox.h"
#include "ProjectReadCheck.h"
#include "StudioStart.h"
#include "UserMessages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Wires the studio before the first input (not at start-up: the fuzz program holds every target,
// and only this one runs with the studio's wiring).
bool InstallStudio()
{
  WireStudioServices();
  mdlt::testing::SilenceDiagnostics();
  SetErrorBoxHandler([](std::string_view, std::string_view) {});
  mdlt::SetMessageBoxPresenter([](const mdlt::cMessageBoxRequest &request) { return mdlt::MessageBoxDefaultAnswer(request.style); });
  // Textures a document carries are written here, never into the program's folder; the folder
  // goes when the run ends.
  SetTextureFolder(mdlt::testing::FuzzScratchFolder("modelith-fuzz-textures"));
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const bool installed = InstallStudio();
  (void)installed;
  apptest::CheckProjectRead(data, size);
  return 0;
}

// The prism dialogs: "Prisme" (the prism's options and the resolution of a picked Bezier span) and
// "Prisme Droit à Bordure Profilée" (the profiled slab, with the named profiles of "profil.txt").
#pragma once

#include "WinMessages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using mdlt::win::HWND;

class cAtomFun3D;
class cAtomPrism3D;
class cConstruct3D;
struct cVertex3D;

// The resource text compiled into the program (resources/prism.res).
std::string_view PrismResourceText();
inline constexpr int kPrismDialog = 189, kPrismProfilDialog = 297;

// One named profile: "<A>" in the name enables the A field, "<B>" the B field.
struct cNamedProfile {
  std::string name;
  std::string profile;
  double H = 10, A = 1, B = 1, C = 0;
  friend bool operator==(const cNamedProfile &, const cNamedProfile &) = default;
};

// The seven profiles used when "profil.txt" holds none.
std::vector<cNamedProfile> BuiltInProfiles();
// "profil.txt" of the program folder (its reads and writes go to the user's copy).
std::string ProfileFilePath();
// Sections "0", "1", ... up to the first without a Name or a Profil, at most 100; a missing or
// empty H, A, B or C keeps its default. Empty for a missing file.
std::vector<cNamedProfile> LoadProfiles(const std::string &file);
// Every profile into the section of its index (empty values delete their key); sections beyond
// the list stay as they are.
bool SaveProfiles(const std::string &file, const std::vector<cNamedProfile> &profiles);

// The prism's resolution field as stored: below 8 gives 0, above 64 gives 1, otherwise itself.
int PrismResolution(int typed);

// "Prisme" on the prism; with `bezierVertex` (the picked base vertex starting a Bezier span) the
// resolution field edits its low flag byte. 1 after OK, 0 after Cancel.
int32_t RunPrismDialog(cAtomPrism3D &prism, cVertex3D *bezierVertex, HWND owner);

// A new profiled slab from the construction points, run in creation mode; the slab after OK (the
// caller owns it), null after Cancel or when no slab can be built from the points.
cAtomFun3D *RunPrismProfilDialog(HWND owner, const cConstruct3D &points);
// The same dialog in editing mode: every change applies to the slab at once.
void EditPrismProfil(cAtomFun3D &slab, HWND owner);

// Installs the slab's edit dialog and the 3D view's maker of profiled slabs.
void InstallPrismDialogs();

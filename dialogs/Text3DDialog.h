// The 3D text dialog "Texte" (resource 225): the text, font and extrusion of a 3D text, for its
// edit and for new texts from the 3D view.
#pragma once

#include <cstdint>
#include <string>

class cAtom;
class cAtomText3D;
class cLogFont;
struct cVertex3D;

inline constexpr int kText3DDialog = 225;

// What the dialog shows and gives back. Height and depth are the run's defaults.
struct cText3DValues {
  std::string text; // UTF-8; empty: no text
  cLogFont *font = nullptr;
  double height = 10.0;
  double depth = 1.0;
  bool extrude = true;
};

// The run's defaults: height 10, depth 1, extrusion on at start; every OK updates them (the depth
// only for new texts).
cText3DValues &Text3DDefaults();

// Runs the dialog over `owner`; true on OK with `values` replaced. While editing, height and depth
// cannot be changed. OK with an empty text closes at once; otherwise a height not above 2^-23 or
// a negative depth beeps and keeps the dialog open.
bool RunText3DDialog(void *owner, cText3DValues &values, bool creation);

// The element's edit: text, font and extrusion; 1 on OK, 0 on cancel.
int32_t EditText3D(cAtomText3D &text, void *owner);
// A new 3D text at `at`: the dialog in creation mode, then the element scaled by the height (and
// the depth when extruded); null on cancel.
cAtom *NewText3D(const cVertex3D &at, void *owner = nullptr);
// The element from the dialog's values (what NewText3D builds after OK).
cAtomText3D *MakeText3D(const cText3DValues &values, const cVertex3D &at);

// Installs the element's edit and the creation factory's 3D text.
void InstallText3DDialog();

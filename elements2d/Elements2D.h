// The 2D element kinds of this folder, their registration with the element factory, and the
// builders behind the script creation keywords "LINE2D", "POLYG2D" and "TEXT2D".
#pragma once

#include "cAtomArcDim2D.h"
#include "cAtomDim2D.h"
#include "cAtomArc2D.h"
#include "cAtomBmp2D.h"
#include "cAtomLine2D.h"
#include "cAtomPolyg2D.h"
#include "cAtomText2D.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Registers POLYG2D, TEXT2D and LINE2D with CreateAtom. The program's main and the tests call it
// once (a static registrar in a static library would be dropped by the linker); calling it again
// changes nothing.
void RegisterElements2D();

// "LINE2D" (points [, ends]): null for fewer than two points; otherwise a new polyline whose
// marker flags become `ends` (1 arrow at the start, 2 arrow at the end, 4 round ends).
cAtomLine2D *ScriptNewLine2D(const std::vector<cVertex2D> &points, int64_t ends);
// "POLYG2D" (points): null for fewer than three points.
cAtomPolyg2D *ScriptNewPolyg2D(const std::vector<cVertex2D> &points);
// "TEXT2D" (text [, size]): the text at the origin with the current font and flags 0, scaled to
// `size` points (the default text size when no size is given) at the drawing scale of the 2D view
// applied last.
cAtomText2D *ScriptNewText2D(const std::string &text, std::optional<int64_t> size);
// The text that stands for a 2D library object without graphic data: its name at the origin, in
// the current font at the size of new 2D texts (as "TEXT2D" without a size makes it).
inline cAtomText2D *NewNameText2D(const std::string &name) { return ScriptNewText2D(name, std::nullopt); }

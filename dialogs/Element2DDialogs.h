// The edit dialogs of the 2D elements (linear and angle dimensions, polylines, the bitmap's form),
// the table dialog with its parameters, and the polygon cut's choice. InstallElement2DDialogs puts
// them behind the 2D elements' and the 2D views' dialog seams.
#pragma once

#include "WinMessages.h"

#include <cstdint>
#include <functional>
#include <string>

using mdlt::win::HWND;

class cAtomBmp2D;
class cAtomDim2D;
class cAtomLine2D;
class cAtomTable2D;
class cConstruct2D;

// ---- dimensions ---------------------------------------------------------------------------------

// "Cotation" over the dimension; `parent` (the view, or null) is asked to redraw after each
// "Appliquer". Every way out applies the fields, so the answer is always true.
bool RunDim2DDialog(HWND parent, cAtomDim2D &dimension);
// "Cotation d'angle": `unitBits` (0x00, 0x40, 0x80 or 0xC0) in and out; `keep` tells whether
// "Garder ces valeurs" was checked. True on OK.
bool RunArcDim2DDialog(HWND parent, int32_t &unitBits, bool &keep);

// ---- polyline ------------------------------------------------------------------------------------

// The segment action the polyline dialog last applied (0 none, 1 insert, 2 remove); for the run.
int &LineSegmentAction();
// "Ligne" over the line; `points` are the view's construction points (null when the parent is no
// view): with exactly two, the segment between them may be inserted or removed. True on OK.
bool RunLine2DDialog(HWND parent, cAtomLine2D &line, cConstruct2D *points);

// ---- bitmap -------------------------------------------------------------------------------------

// "Image": the border and key-colour flags and a one-time request to edit the picture outside,
// which `editImage` carries out. True after OK (the flags written back).
bool RunBitmapForm(cAtomBmp2D &bitmap, const std::function<void(cAtomBmp2D &)> &editImage);

// ---- table --------------------------------------------------------------------------------------

// "Table" over the table element; `fontOption` 1 lets the font chooser pick a size (new tables).
// On OK the element's text, counts, font, colours and header flags are replaced; true on OK.
bool RunTable2DDialog(HWND parent, cAtomTable2D &table, int fontOption);
// A cell text as the table text can hold it: '|' and characters below 0x20 removed, at most 254
// bytes, never cut inside a UTF-8 character.
std::string TableCellText(const std::string &text);
// The width entry of a column: `pixels` wide at `charWidth` pixels a character, the three
// characters of margin taken off. A stored width within 0.2 of it is kept; the magnitude is never
// below 0.0001, so that the sign tells the alignment alone.
double TableColumnWidth(int pixels, int charWidth, double stored, bool rightAligned);

// ---- polygon cut --------------------------------------------------------------------------------

// The cut option kept for the run (-1 before the first choice).
int &CutOption();
// "Coupe": 0 remove the inside, 1 remove the outside, 3 merge the contours; -1 when cancelled.
int RunCutDialog(HWND parent);

// Installs the dimension, picture, table and 2D element dialogs.
void InstallElement2DDialogs();

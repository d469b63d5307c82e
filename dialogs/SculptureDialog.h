// "Sculpture", the edit dialog of the cut element: shapes of the view's construction points added
// as solids or tools, and the tools stepped through, deleted or extracted as cut elements of their
// own. InstallSculptureDialog puts it behind the cut element's dialog seam.
#pragma once

#include "WinMessages.h"

#include <cstdint>

using mdlt::win::HWND;

class cAtomCsg3D;
class cAtomList;
class cConstruct3D;

// Runs the dialog over the cut element with the view's window and construction points (either may
// be null): 1 after "+" or a change, 2 after "--", 0 when nothing changed.
int32_t RunSculptureDialog(HWND parent, cAtomCsg3D &cut, cConstruct3D *points);

// Removes tool `k` (1-based) of the element; the highlighted tool steps back when it is now past
// the end. The element is rebuilt. False for a k out of range.
bool DeleteCutTool(cAtomCsg3D &cut, int32_t k);
// Tool `k` as a new cut element at the head of `pageList`, taken off `cut`; both are rebuilt and
// the new one is placed by the element's matrix. Without a page list nothing changes (the tool
// stays). Answers the new element or null.
cAtomCsg3D *ExtractCutTool(cAtomCsg3D &cut, int32_t k, cAtomList *pageList);

void InstallSculptureDialog();

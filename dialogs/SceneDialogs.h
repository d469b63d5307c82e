// The dialogs that bring 3D scenes into 2D pages: their resources, and "Rendu Symbole 3D" (the 2D
// symbol of a 3D page).
#pragma once

#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cWin.h"

#include <string_view>

class cAtom;
class cGraphPage3D;

std::string_view SceneResourceText();
// Adds the text to the resource catalogue once; every dialog of this family calls it first.
void EnsureSceneResources();

inline constexpr int kSymbol2DDialog = 196, kRenderLinesDialog = 192, kRenderVectDialog = 145;
inline constexpr int kNoScene3DString = 40005, kHiddenLinesString = 40036, kColouredString = 40037,
                     kPreviewClickString = 40057, kPreviewKeysString = 40058;

// The choices of "Rendu Symbole 3D" once it ended with OK.
struct cSymbol2DChoice {
  cGraphPage3D *page = nullptr;
  bool selectionOnly = false, topView = true, insideVolume = false, colourise = false;
};
// Runs the dialog over `parent`; false when it was cancelled (or found no page).
bool RunSymbol2DDialog(HWND parent, cSymbol2DChoice &choice);
// The frame of the cut: the top view, or the page camera's rotation with its preset turn.
cMatrix3D Symbol2DMatrix(const cGraphPage3D &page, bool topView);
// Cuts the page as chosen into a new element placed with its extent's centre on (x, y) after
// `placement` (the 2D user frame's, when active); null when the cut gave nothing (a beep).
cAtom *BuildSymbol2D(HWND statusWindow, const cSymbol2DChoice &choice, float x, float y, const cMatrix2D *placement);
// The dialog, then the symbol: the 2D view's "Rendu 3D &Symboles 2D...".
cAtom *Symbol2DFromPage3DDialog(HWND parent, float x, float y, const cMatrix2D *placement);

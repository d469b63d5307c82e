// The dialogs of the 2D view's creation and output commands that belong to folders above the
// pages: the new text, the 2D symbol of a 3D page, the hidden-line drawing of a 3D selection and
// the print dialog. The program installs them at start-up; a command that finds them missing
// traces its name and changes nothing. (The label dialog is the label element's own,
// cLabel2DDialog.)
#pragma once

#include "cMatrix2D.h"
#include "cWin.h" // the window vocabulary

#include <cstdint>
#include <string>

class cAtom;
class cGraphPage2D;
class cLogFont;

class cView2DCreationDialogs {
public:
  virtual ~cView2DCreationDialogs() = default;
  // "Texte" in creation mode, starting from `font` (the current font): out the text, its flags and
  // its font. True on OK.
  virtual bool AskNewText2D(HWND window, std::string &text, int32_t &flags, cLogFont *&font) = 0;
  // "Rendu Symbole 3D": a new element (a group, or the single element the cut gave), centred on
  // (x, y) after the frame's placement matrix when `placement` is given; owned by the caller. Null
  // when cancelled or when the cut gave nothing.
  virtual cAtom *Symbol2DFromPage3D(HWND window, float x, float y, const cMatrix2D *placement) = 0;
  // "Rendu Filaire Sélection 3D": the hidden-line drawing of a 3D page's selection with its origin
  // at the selection's centre, owned by the caller; null when cancelled or empty.
  virtual cAtom *RenderSelectionLines(HWND window) = 0;
  // "Imprimer": prints the page through its page setup's printer.
  virtual void RunPrintDialog(HWND window, cGraphPage2D &page) = 0;
};
cView2DCreationDialogs *SetView2DCreationDialogs(cView2DCreationDialogs *dialogs); // answers the previous
cView2DCreationDialogs *View2DCreationDialogs();

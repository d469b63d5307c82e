// The 2D text dialog "Texte" (edit and creation) and the label dialog "Label".
#pragma once

#include "cAtomLabel2D.h"
#include "View2DCreationDialogs.h"

#include <cstdint>
#include <string>

class cLogFont;

// Flags of a 2D text the dialog writes: alignment (0 left, 1 right, 2 centre) and wider spacing.
inline constexpr int32_t kText2DAlignMask = 0x3, kText2DWideSpacing = 0x300;

// Every lone CR (one not followed by LF) becomes a blank; answers whether there was one.
bool SoftBreaksToBlanks(std::string &text);
// The text rebuilt from the lines an edit shows: a line ending in a blank gets a lone CR in its
// place (a soft break), any other line but the last gets CR LF.
std::string TextFromShownLines(const std::vector<std::string> &lines);

// "Texte" over `owner` on a text (lone CRs shown as blanks), a font (null: the current one) and
// flags. In creation mode the font and flags start from the stored defaults, "&Par défaut" can
// store them and the font chooser offers sizes. True on OK: the text (tabs as blanks), the font
// and the flags (alignment and spacing only) are replaced.
bool RunText2DDialog(HWND owner, std::string &text, cLogFont *&font, int32_t &flags, bool creation);

// The label dialog: the last label text (at most 127 characters) and frame choices of the run,
// shown and kept by every label edit and new label.
class cStudioLabel2DDialog : public cLabel2DDialog {
public:
  // A label with a text makes it and its choices the last ones; the dialog shows the last ones;
  // OK gives them back and keeps them.
  bool EditLabel2D(void *parentWindow, std::string &text, bool &frame, bool &circleEnd) override;
};

// The 2D view's creation dialogs: the new text; the symbol, hidden-line and print dialogs are
// still to come (they trace and change nothing).
class cStudioView2DCreationDialogs : public cView2DCreationDialogs {
public:
  bool AskNewText2D(HWND window, std::string &text, int32_t &flags, cLogFont *&font) override;
  cAtom *Symbol2DFromPage3D(HWND window, float x, float y, const cMatrix2D *placement) override;
  cAtom *RenderSelectionLines(HWND window) override;
  void RunPrintDialog(HWND window, cGraphPage2D &page) override;
};

// The last label text and choices (the label dialog's memory; tests reset it).
struct cLastLabel {
  std::string text;
  bool frame = false, circleEnd = false;
};
cLastLabel &LastLabel();

// Installs the label dialog and the 2D views' creation dialogs.
void InstallTextLabelDialogs();

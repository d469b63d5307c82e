// Dialogs from in-memory templates (the Windows DLGTEMPLATE / DLGITEMTEMPLATE layout): the item
// record writer, the reader, modal and modeless creation, the dialog manager's default answers.
#pragma once

#include "WinWindow.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt::win {

// Writes a template word by word, exactly in the Windows in-memory layout: texts as UTF-16 with
// their zero (from UTF-8), items aligned on 32 bits from the template's start, class atoms as
// 0xFFFF + atom, class names as UTF-16 texts. Every writer of dialogs (resources,
// generated dialogs, script dialogs) goes through this one.
class cDialogTemplateWriter {
public:
  // Starts the header on an empty template: style (DS_SETFONT is added), extended style, item
  // count 0, position and size in dialog units, no menu, the default class, the title (null: a
  // single 0), the font point size and face.
  void Begin(DWORD style, DWORD exStyle, const char *title, int16_t x, int16_t y, int16_t cx, int16_t cy,
             int16_t pointSize, std::string_view face = "Ms Shell Dlg");
  // Appends one control and counts it: WS_CHILD and WS_VISIBLE are always added. `classAtom` is
  // used when `className` is empty (0x80 button, 0x81 edit, 0x82 static, 0x83 list box,
  // 0x84 scroll bar, 0x85 combo box). Answers false (and writes nothing) before Begin or past 65535 items.
  bool AddItem(DWORD style, DWORD exStyle, const char *text, WORD classAtom, std::string_view className, int16_t x,
               int16_t y, int16_t cx, int16_t cy, WORD id);
  const std::vector<uint16_t> &Words() const { return words; }
  int ItemCount() const;
  void Clear();

private:
  void PutText(const char *text);
  std::vector<uint16_t> words;
  size_t countIndex = 0; // word index of the item count; 0 = Begin not called
  bool begun = false;
};

// One control of a template, as read back.
struct cDialogItem {
  DWORD style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  std::string className; // "BUTTON" ... for atoms, or the class name given
  std::string text;      // UTF-8; an ordinal text (0xFFFF + number) gives "#<number>"
};

struct cDialogTemplate {
  DWORD style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string title;
  int16_t pointSize = 8;
  std::string face;
  std::vector<cDialogItem> items;
};

// Reads a template; std::nullopt with a reason when it is cut short or malformed (every read
// is bounds-checked: templates may come from scripts).
std::optional<cDialogTemplate> ReadDialogTemplate(const uint16_t *words, size_t count, std::string *error);

// Runs a modal dialog: creates it (WM_SETFONT and WM_INITDIALOG to the dialog procedure with
// `param`), disables the owner, shows it and runs an event loop until EndDialog; then destroys it
// and enables the owner again. Answers the EndDialog result, -1 when the dialog could not be
// created, and 0 when the dialog (or its owner) was destroyed without EndDialog: the loop ends then.
intptr_t DialogBoxIndirectParam(const uint16_t *words, size_t count, HWND owner, DLGPROC proc, LPARAM param);
// Creates a modeless dialog; null on failure.
HWND CreateDialogIndirectParam(const uint16_t *words, size_t count, HWND owner, DLGPROC proc, LPARAM param);
// Ends a modal dialog with `result` (hides it; its loop returns). Also hides a modeless one.
bool EndDialog(HWND dialog, intptr_t result);
// The dialog manager's procedure: the dialog procedure first (nonzero = handled), then the default
// answers (WM_CLOSE becomes IDCANCEL, DM_GETDEFID ...).
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog units to pixels with the dialog's font (x × average width / 4, y × height / 8).
bool MapDialogRect(HWND dialog, RECT *rect);
// The dialog base units of a font (average character width, height), in pixels.
SIZE DialogBaseUnits(std::string_view face, int pointSize);
// The program's dialog base units (the 8-point dialog font here, which stands for the system
// font): average character width in the low word, height in the high word.
LONG GetDialogBaseUnits();

} // namespace mdlt::win
